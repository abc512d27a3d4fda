// Stop latency through the Modbus unit while it polls: a "Nuv Series" unit polls every I/O item of
// a simulated drive at its frame time, ten speed writes are queued, and the stop item (the
// decelerating stop) is written. The latency is the time from that write to the simulator's
// receipt of the stop frame (the arrival time in its request log, on the same monotonic clock).
// Each stop comes after a random pause, at any point of the polling's frame. Over Modbus TCP on
// 127.0.0.1 and Modbus RTU at 115200 Bd on a socat pty pair. Each run prints
// median_us and p99_us; the ratio lines give p99 over the unit's frame time (the goal is at most
// 1.0: the stop waits for the frame on the wire only).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "BenchRatio.h"
#include "DriveRoad.h"

namespace {

constexpr int Samples = 40; // stops a run
constexpr int Queued = 10;  // speed writes ahead of each stop

struct TCount {
    int Done = 0;
    void On(int, int, const QVariant&) { ++Done; }
};

void BM_UnitStop(benchmark::State& state) {
    const auto line = state.range(0) == 0 ? TDriveRoad::TLine::Tcp : TDriveRoad::TLine::Rtu;
    TDriveRoad road(line, {"--unit", "1:base"});
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    TIOList* stop = road.IO("Slow Stop", true);
    if (!stop || !road.Poll()) {
        state.SkipWithError("no stop item or no polling");
        return;
    }
    std::vector<double> latencies;
    uint32_t round = 0;
    std::mt19937 random(46);
    std::uniform_int_distribution<int> pause(0, 2 * road.FrameTimeMs());
    for (auto _ : state) {
        for (int sample = 0; sample < Samples; ++sample) {
            // A pause of up to two frame times while only the polling runs: the stop meets the
            // polling at any point of its frame.
            QElapsedTimer paused;
            paused.start();
            const int ms = pause(random);
            WaitIdle([&] { return paused.elapsed() >= ms; }, ms + 1000);
            road.Sim->Control().Log();
            TCount writes;
            for (int i = 0; i < Queued; ++i)
                road.MBWrite(-1, 2, 2, SpeedBlock(100 + i, 5000 + round, 100, 100), 1, i, &writes);
            const std::string last = SpeedPdu(SpeedBlock(100 + Queued - 1, 5000 + round, 100, 100));
            ++round;
            TCount stopped;
            const int64_t queued = MonotonicUs();
            stop->OnWrite(stop, 1, QVariant(1), MakeClosure<TIOWriteResult, &TCount::On>(&stopped));
            if (!WaitIdle([&] { return writes.Done == Queued && stopped.Done == 1; })) {
                state.SkipWithError("the writes did not end");
                return;
            }
            int64_t arrived = -1;
            for (const TDriveLogged& l : road.LoggedUntil(last))
                if (arrived < 0 && l.Unit == 1 && l.Pdu == "050017FF00")
                    arrived = l.Us;
            if (arrived < 0) {
                state.SkipWithError("the stop did not reach the drive");
                return;
            }
            latencies.push_back(double(arrived - queued));
        }
    }
    state.counters["median_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
    state.counters["frame_us"] = road.FrameTimeMs() * 1000.0;
}
BENCHMARK(BM_UnitStop)
    ->ArgName("rtu")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// p99 over the frame time, the median of the repetitions of one run.
void PrintStopRatio(const TRatioReporter& reporter, const std::string& what, const std::string& run) {
    const auto p99 = reporter.Median(run, Counter("p99_us"));
    const auto frame = reporter.Median(run, Counter("frame_us"));
    if (!p99 || !frame || *frame <= 0)
        return;
    std::printf("ratio %s = %.3f\n", what.c_str(), *p99 / *frame);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    int qtArgc = 1;
    char name[] = "bench_motion_drive";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    PrintStopRatio(reporter, "unit_stop_tcp", "BM_UnitStop/rtu:0/iterations:1/real_time");
    PrintStopRatio(reporter, "unit_stop_rtu", "BM_UnitStop/rtu:1/iterations:1/real_time");
    benchmark::Shutdown();
    return 0;
}
