// The scripted serial devices against the peer device of the sample protocol on a socat pty pair:
//
//   BM_ScriptTagReads  tag reads per second through the whole path: the cycle, the Pascal sample's
//                      CommDAQIORead, QVportLink, the pty, the peer, OnRxData byte by byte,
//                      SetIODAQData and the data map; frame time and interval 0
//   BM_PlainClientReads the same request and reply by a plain C++ client on the same pty
//   BM_IdleEngine      the processor time per second of a running engine whose units are not due
//
// Each is repeated, the runs interleaved at random; the last line is the ratio of the two read rates'
// medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "BenchRatio.h"
#include "ClsDaqMM.h"
#include "SerialPlayRig.h"

namespace {

constexpr int ReadsPerIteration = 100;
TSerialPlayRig* rig = nullptr;

// Records of one map this process reads back.
int TakeRecords(TClsDaqMM& map) {
    int length = 0;
    map.GetData(length);
    return length / DAQRecordBytes;
}

void BM_ScriptTagReads(benchmark::State& state) {
    TScriptUnit& unit = rig->Unit(0, 0);
    if (!rig->Connect()) {
        state.SkipWithError("the port did not connect");
        return;
    }
    rig->Run();
    TClsDaqMM map;
    if (!map.SetOpenMemory(false, unit.Tag(1)->Guid)) {
        state.SkipWithError("no data map");
        return;
    }
    for (auto _ : state) {
        int reads = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reads < ReadsPerIteration && std::chrono::steady_clock::now() < deadline) {
            reads += TakeRecords(map);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (reads < ReadsPerIteration) {
            state.SkipWithError("the reads stopped");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * ReadsPerIteration);
    map.CloseMap();
    rig->Stop();
    rig->PortObject()->Disconnect(); // the line is free for the plain client
}

// One request and its reply, checked as the sample checks it; false on a time-out or a bad reply.
bool PlainRead(int fd, const std::string& request, std::string& line) {
    if (write(fd, request.data(), request.size()) != ssize_t(request.size()))
        return false;
    line.clear();
    char c = 0;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 1000) != 1 || read(fd, &c, 1) != 1)
            return false;
        if (c == '\r')
            break;
        if (c == '!')
            line.clear();
        line += c;
    }
    const std::size_t star = line.rfind('*');
    return line.size() > 3 && line[0] == '!' && star != std::string::npos &&
           line.substr(star + 1) == AsciiChecksum(line.substr(1, star - 1));
}

void BM_PlainClientReads(benchmark::State& state) {
    const int fd = open(rig->Pair()->B.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (fd < 0 || tcgetattr(fd, &tio) != 0) {
        state.SkipWithError("the pty did not open");
        return;
    }
    cfmakeraw(&tio);
    cfsetspeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    const std::string body = "01RDD002";
    const std::string request = "$" + body + "*" + AsciiChecksum(body) + "\r";
    std::string line;
    for (auto _ : state) {
        for (int i = 0; i < ReadsPerIteration; ++i)
            if (!PlainRead(fd, request, line)) {
                state.SkipWithError("no reply");
                break;
            }
    }
    state.SetItemsProcessed(state.iterations() * ReadsPerIteration);
    close(fd);
}

void BM_IdleEngine(benchmark::State& state) {
    TSerialPlayRig idle;
    if (!idle.Ready()) {
        state.SkipWithError("no line");
        return;
    }
    idle.AddDevice("SampleAscii.pas");
    idle.AddUnit(0, "1", {1}, 3600 * 1000); // due in an hour
    if (!idle.Connect()) {
        state.SkipWithError("the port did not connect");
        return;
    }
    idle.Run();
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    idle.Stop();
}

} // namespace

BENCHMARK(BM_ScriptTagReads)->UseRealTime();
BENCHMARK(BM_PlainClientReads)->UseRealTime();
BENCHMARK(BM_IdleEngine)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(2);

int main(int argc, char** argv) {
    SerialPlayApp();
    TSerialPlayRig line;
    if (!line.Ready()) {
        std::fprintf(stderr, "the pty pair or the peer did not start\n");
        return 1;
    }
    line.AddDevice("SampleAscii.pas");
    line.AddUnit(0, "1", {1}, 0, 0); // interval and frame time at their smallest
    rig = &line;
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    reporter.PrintRatio("tag reads per second, script path / plain client", "BM_ScriptTagReads/real_time",
                        "BM_PlainClientReads/real_time", ItemsPerSecond);
    benchmark::Shutdown();
    return 0;
}
