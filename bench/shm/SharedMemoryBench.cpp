// Round trips of the data-map writer's critical section: take the block's mutex, write one 57-byte
// value record into the mapped view, release the mutex. The writer loop is measured in this process;
// with the argument 1 a second process reads the record concurrently in the same way (take the mutex,
// copy 57 bytes, release), so every round trip competes with a reader in another process.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/BenchPeer.h"
#include "TfisSharedMemory.h"

namespace {

constexpr int RecordBytes = 57;
constexpr int StopOffset = 64; // the writer sets this byte to end the reader
constexpr int BlockBytes = 512;

std::unique_ptr<TfisSharedMemory> Component(const std::string& name) {
    auto memory = std::make_unique<TfisSharedMemory>();
    memory->SetShareName(name);
    memory->SetSize(BlockBytes);
    return memory;
}

[[noreturn]] void RunReader(const std::string& name, int readyFd) {
    auto memory = Component(name);
    char* view = nullptr;
    if (memory->OpenMemory())
        view = static_cast<char*>(memory->MapMemory());
    const char ready = view ? 'r' : 'x';
    if (write(readyFd, &ready, 1) != 1 || !view)
        _exit(1);
    char record[RecordBytes];
    bool stop = false;
    while (!stop && memory->RequestOwnership()) {
        std::memcpy(record, view, RecordBytes);
        stop = view[StopOffset] != 0;
        memory->ReleaseOwnership();
        benchmark::DoNotOptimize(record);
    }
    _exit(0);
}

void BM_LockWrite57Unlock(benchmark::State& state) {
    const std::string name = "bench_shm_" + std::to_string(getpid());
    auto writer = Component(name);
    char* view = nullptr;
    if (writer->CreateMemory())
        view = static_cast<char*>(writer->MapMemory());
    if (!view) {
        state.SkipWithError("cannot create the block");
        return;
    }
    const pid_t reader = state.range(0) ? StartBenchPeer([&](int readyFd) { RunReader(name, readyFd); }) : 0;
    if (reader < 0) {
        state.SkipWithError("cannot start the reader");
        return;
    }
    char record[RecordBytes];
    std::memset(record, 0x5A, sizeof record);
    for (auto _ : state) {
        writer->RequestOwnership();
        std::memcpy(view, record, RecordBytes);
        writer->ReleaseOwnership();
        ++record[0];
    }
    state.SetItemsProcessed(state.iterations());
    if (reader > 0) {
        writer->RequestOwnership();
        view[StopOffset] = 1;
        writer->ReleaseOwnership();
        waitpid(reader, nullptr, 0);
    }
}
BENCHMARK(BM_LockWrite57Unlock)->ArgName("reader")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
