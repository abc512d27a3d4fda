// The KTR-9A/9B serial controllers' figures. Stop latency of a KTR-9B: QVserialPlay's read cycle
// polls the unit (KTR9.pas on qvsim-ktr9, a socat pty pair, the port at 38400 Bd) while the device
// clears its program step by step; after a random pause StopSlow is called and the latency is the
// time from the call to the simulator's receipt of "STO X" (the arrival time in its log, on the
// same monotonic clock). The stop waits for the exchange that was on the wire (the command logged
// just before it, answered at once by the simulator) and the unit's frame time (50 ms); each sample
// is set against that bound. Each run prints median_us, p99_us, remaining_us (p99 of the exchanges'
// remaining time) and the ratio line gives the p99 of latency / (remaining exchange + frame time),
// the goal at most 1. Refresh of a KTR-9B: the 68 data maps QVserialPlay writes from the simulator
// read into the device (ReadMapData), then the Control window's readouts (UpdateControl) and the
// I/O status cells (IOUpdate); the ratio line sets the polling period of 100 ms against the mean
// refresh, the goal at least 20.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "BenchRatio.h"
#include "FormControl.h"
#include "FormIOStatus.h"
#include "Ktr9Road.h"

namespace {

constexpr int Samples = 40; // stops a run
constexpr int FrameMs = 50; // the device's frame time

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_Ktr9StopLatency(benchmark::State& state) {
    TKtr9Road road("KTR-9B");
    if (!road.Ready()) {
        state.SkipWithError("no KTR-9B road");
        return;
    }
    road.SetPortBaud(38400);
    if (!road.Run(100)) {
        state.SkipWithError("the read cycle did not start");
        return;
    }
    TVX_DeviceKTR_9& device = *road.Device;
    QComboBox axis;
    device.SetAxisCombo(&axis);
    std::vector<double> latencies, remaining, ratios;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> pause(0, 2 * FrameMs);
    for (auto _ : state) {
        for (int sample = 0; sample < Samples; ++sample) {
            if (device.m_PgmCmd == 0) { // a clear runs under every stop
                device.m_PgmOnline = 1;
                device.ClearProgram(true, -1);
            }
            QElapsedTimer paused;
            paused.start();
            const int ms = pause(random);
            WaitFor([&] { return paused.elapsed() >= ms; }, ms + 1000);
            road.Log();
            if (road.Heard.size() > 1) // the newest command may be the exchange on the wire
                road.Heard.erase(road.Heard.begin(), road.Heard.end() - 1);
            const long long called = NowUs();
            device.StopSlow();
            long long arrived = -1, before = called;
            const bool heard = WaitFor([&] {
                road.Log();
                before = called;
                for (const std::string& l : road.Heard) {
                    if (CommandOf(l) == "STO X" && MicrosOf(l) >= called) {
                        arrived = MicrosOf(l);
                        return true;
                    }
                    before = std::max(before, MicrosOf(l)); // the exchange on the wire, or the call
                }
                return false;
            });
            if (!heard) {
                state.SkipWithError("the stop did not reach the simulator");
                return;
            }
            const double latency = double(arrived - called);
            const double rest = double(before - called);
            latencies.push_back(latency);
            remaining.push_back(rest);
            ratios.push_back(latency / (rest + FrameMs * 1000.0));
        }
    }
    road.StopCycle();
    state.counters["median_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
    state.counters["remaining_us"] = Percentile(remaining, 0.99);
    state.counters["ratio"] = Percentile(ratios, 0.99);
}
BENCHMARK(BM_Ktr9StopLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr double PollPeriodUs = 100000;

void BM_Ktr9Refresh(benchmark::State& state) {
    TKtr9Road road("KTR-9B");
    if (!road.Ready() || !road.Run(100)) {
        state.SkipWithError("no KTR-9B road");
        return;
    }
    TVX_DeviceKTR_9& device = *road.Device;
    device.NotifyCommState(3);
    TfrmControl control;
    control.setLocals(&road.Texts, "");
    control.setMotionBase(&device);
    control.activate(true);
    device.InitIOSignalNames();
    TfrmIOStatus status;
    status.setLocals(&road.Texts, "");
    status.setMotionBase(&device);
    status.activate(true);
    road.SetRow(103, "0.72");
    road.SetRow(18, "1");
    road.SetRow(65, "1");
    device.SetMapActive(true);
    if (!WaitFor([&] { return device.ReadMapData() && device.m_Values.Sampled(67); }, 5000)) {
        state.SkipWithError("no values in the maps");
        return;
    }
    int64_t refreshes = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        device.ReadMapData();
        device.UpdateControl();
        device.IOUpdate();
        ++refreshes;
    }
    const double meanUs = double(clock.nsecsElapsed()) / 1000.0 / double(std::max<int64_t>(refreshes, 1));
    road.StopCycle();
    state.counters["refresh_us"] = meanUs;
    state.counters["ratio"] = PollPeriodUs / meanUs;
}
BENCHMARK(BM_Ktr9Refresh)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    int qtArgc = 1;
    char name[] = "bench_motion_ktr9";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    if (const auto ratio = reporter.Median("BM_Ktr9StopLatency/iterations:1/real_time", Counter("ratio")))
        std::printf("ratio 9B stop latency p99 / remaining exchange + frame time = %.3f\n", *ratio);
    if (const auto ratio = reporter.Median("BM_Ktr9Refresh/real_time", Counter("ratio")))
        std::printf("ratio 9B polling period / refresh = %.1f\n", *ratio);
    benchmark::Shutdown();
    return 0;
}
