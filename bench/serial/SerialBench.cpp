// The receive path of a serial port on a pseudo-terminal: the peer writes into the master, the
// port's reader thread reads the slave and calls its handler.
// BM_SerialThroughput: bytes per second from the peer's writes to the handler, for peer writes of
// the given size. BM_SerialLatency: time from the peer's one-byte write to the handler's call,
// with its median and 99th percentile as counters (microseconds).
#include <benchmark/benchmark.h>

#include "ClsComPort.h"
#include "PtyPeers.h"
#include "SerialBenchLoops.h"

namespace {
TComSettings Line(const std::string& port) {
    TComSettings settings;
    settings.Port = port;
    settings.BaudRate = 115200;
    return settings;
}

void BM_SerialThroughput(benchmark::State& state) {
    TPtyPair pty;
    TArrivals arrivals;
    TComPort port([&](const uint8_t*, int length) { arrivals.Add(length); }, nullptr);
    port.Open(Line(pty.SlavePath));
    RunThroughput(state, pty.Master, arrivals);
}
BENCHMARK(BM_SerialThroughput)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

void BM_SerialLatency(benchmark::State& state) {
    TPtyPair pty;
    TArrivals arrivals;
    TComPort port([&](const uint8_t*, int length) { arrivals.Add(length); }, nullptr);
    port.Open(Line(pty.SlavePath));
    RunLatency(state, pty.Master, arrivals);
}
BENCHMARK(BM_SerialLatency)->UseManualTime()->Iterations(5000);
} // namespace

BENCHMARK_MAIN();
