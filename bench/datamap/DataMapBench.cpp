// Data maps: how many value records one writer appends per second, and how long a reader in another
// process takes to see a record after it was written.
//
// BM_AppendRecord: the writer's SetData of one 57-byte record into a map of the Modbus unit's size,
// alone (reader:0) or while a second process reads the map without pause (reader:1).
// BM_WriteToReaderDelay: the writer stamps each record with the monotonic clock and waits until the
// reader process, which polls the map without pause, reports the delay at which it got the record;
// the counters give the median and the 99th percentile in microseconds.
// The runs are repeated and interleaved; the last line gives the ratio of the median rates of the
// writer with a reader and alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../common/BenchPeer.h"
#include "BenchRatio.h"
#include "ClsDaqMM.h"
#include "ClsReadMapFile.h"
#include "ClsSharedMem.h"
#include "DAQData.h"
#include "QVIOList.h"

namespace {

constexpr int WaitMs = 10000;

int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A map of the Modbus unit's ring size with its writer.
struct TBenchMap {
    TBenchMap() {
        TDAQMapHeader header = TDAQMapHeader::Make(guid, DAQWriterNodeCell, DAQRingNodeCell);
        writer.SetNoBuffer(true);
        made = creator.MakeMapFile(header, false, "", true) && writer.SetOpenMemory(true, guid);
    }
    GUID guid = NewGuid();
    TSharedMem creator;
    TClsDaqMM writer;
    bool made = false;
};

// The reader process: polls the map through the reader library; with reportFd it writes the delay
// of every record it gets (the newest one of a read) to reportFd.
[[noreturn]] void RunReader(const GUID& guid, int readyFd, int reportFd) {
    TIOList io;
    io.Guid = guid;
    io.HasGuid = true;
    io.Access = srtRead;
    TReadMapFile maps;
    maps.Add(&io);
    const char ready = maps.Open(false) == 1 ? 'r' : 'x';
    if (write(readyFd, &ready, 1) != 1 || ready != 'r')
        _exit(1);
    for (;;) {
        int len = 0;
        const unsigned char* bytes = maps.GetData(0, len);
        if (len < DAQRecordBytes || reportFd < 0)
            continue;
        const int64_t seen = MonotonicNs();
        TDAQData newest;
        std::memcpy(&newest, bytes + len - DAQRecordBytes, sizeof newest);
        const int64_t delay = seen - static_cast<int64_t>(newest.Value);
        if (write(reportFd, &delay, sizeof delay) != sizeof delay)
            _exit(0);
    }
}

bool ReadWithin(int fd, void* into, size_t bytes) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, WaitMs) == 1 && read(fd, into, bytes) == static_cast<ssize_t>(bytes);
}

pid_t StartReader(const GUID& guid, int reportFd) {
    return StartBenchPeer([&](int readyFd) { RunReader(guid, readyFd, reportFd); });
}

void StopReader(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void BM_AppendRecord(benchmark::State& state) {
    TBenchMap map;
    const pid_t reader = state.range(0) != 0 && map.made ? StartReader(map.guid, -1) : 0;
    if (!map.made || reader < 0) {
        state.SkipWithError("cannot set up the map or the reader");
        return;
    }
    TDAQData record;
    for (auto _ : state) {
        record.Value += 1;
        benchmark::DoNotOptimize(map.writer.SetData(sizeof record, &record));
    }
    StopReader(reader);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendRecord)->ArgName("reader")->Arg(0)->Arg(1)->UseRealTime();

double Percentile(std::vector<int64_t>& values, double fraction) {
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[at] / 1000.0;
}

void BM_WriteToReaderDelay(benchmark::State& state) {
    TBenchMap map;
    int report[2] = {-1, -1};
    const pid_t reader = map.made && pipe(report) == 0 ? StartReader(map.guid, report[1]) : -1;
    if (reader < 0) {
        state.SkipWithError("cannot set up the map or the reader");
        return;
    }
    std::vector<int64_t> delays;
    TDAQData record;
    for (auto _ : state) {
        record.Value = static_cast<double>(MonotonicNs());
        int64_t delay = 0;
        if (!map.writer.SetData(sizeof record, &record) || !ReadWithin(report[0], &delay, sizeof delay)) {
            state.SkipWithError("the reader did not report");
            break;
        }
        delays.push_back(delay);
    }
    StopReader(reader);
    close(report[0]);
    close(report[1]);
    if (!delays.empty()) {
        state.counters["median_us"] = Percentile(delays, 0.5);
        state.counters["p99_us"] = Percentile(delays, 0.99);
    }
}
BENCHMARK(BM_WriteToReaderDelay)->Iterations(20000);

} // namespace

int main(int argc, char** argv) {
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    reporter.PrintRatio("data-map records per second, with a polling reader / alone",
                        "BM_AppendRecord/reader:1/real_time", "BM_AppendRecord/reader:0/real_time",
                        ItemsPerSecond);
    benchmark::Shutdown();
    return 0;
}
