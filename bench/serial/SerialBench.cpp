// The receive path of a serial port on a pseudo-terminal: the peer writes into the master, the
// port's reader thread reads the slave and calls its handler.
// BM_SerialThroughput: bytes per second from the peer's writes to the handler, for peer writes of
// the given size. BM_SerialLatency: time from the peer's one-byte write to the handler's call,
// with its median and 99th percentile as counters (microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "ClsComPort.h"
#include "PtyPeers.h"

namespace {
using Clock = std::chrono::steady_clock;

// What the handler saw, for the benchmark thread to wait on.
struct TArrivals {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t bytes = 0;
    Clock::time_point last;

    void Add(int length) {
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(mutex);
            bytes += std::size_t(length);
            last = now;
        }
        changed.notify_one();
    }
    // Waits until total bytes arrived in all; false after a generous limit (a stuck line).
    bool WaitTotal(std::size_t total) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return bytes >= total; });
    }
};

TComSettings Line(const std::string& port) {
    TComSettings settings;
    settings.Port = port;
    settings.BaudRate = 115200;
    return settings;
}

void BM_SerialThroughput(benchmark::State& state) {
    const std::size_t writeSize = std::size_t(state.range(0));
    constexpr std::size_t PerIteration = 256 * 1024;
    TPtyPair pty;
    TArrivals arrivals;
    TComPort port([&](const uint8_t*, int length) { arrivals.Add(length); }, nullptr);
    port.Open(Line(pty.SlavePath));
    const std::vector<uint8_t> chunk = Pattern(writeSize);
    std::size_t expected = 0;
    for (auto _ : state) {
        for (std::size_t sent = 0; sent < PerIteration; sent += writeSize)
            WriteAllTo(pty.Master, chunk.data(), chunk.size());
        expected += (PerIteration + writeSize - 1) / writeSize * writeSize;
        if (!arrivals.WaitTotal(expected)) {
            state.SkipWithError("bytes did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(expected));
}
BENCHMARK(BM_SerialThroughput)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

void BM_SerialLatency(benchmark::State& state) {
    TPtyPair pty;
    TArrivals arrivals;
    TComPort port([&](const uint8_t*, int length) { arrivals.Add(length); }, nullptr);
    port.Open(Line(pty.SlavePath));
    std::vector<double> latencies;
    const uint8_t byte = 0x55;
    for (auto _ : state) {
        const Clock::time_point written = Clock::now();
        WriteAllTo(pty.Master, &byte, 1);
        if (!arrivals.WaitTotal(latencies.size() + 1)) {
            state.SkipWithError("byte did not arrive");
            break;
        }
        Clock::time_point handled;
        {
            std::lock_guard lock(arrivals.mutex);
            handled = arrivals.last;
        }
        const double seconds = std::chrono::duration<double>(handled - written).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1e6);
    }
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
}
BENCHMARK(BM_SerialLatency)->UseManualTime()->Iterations(5000);
} // namespace

BENCHMARK_MAIN();
