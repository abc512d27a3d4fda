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
#include <string>
#include <QTimer>
#include <random>
#include <unistd.h>

#include "BenchRatio.h"
#include "FormMsg.h"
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

// ---- program file download and program download against the wire

constexpr int Baud = 38400;

// The wire time of one text of n bytes (with its CR): the larger of the frame time and its bytes at
// 10 bits a byte.
double TextUs(size_t bytes) {
    return std::max(FrameMs * 1000.0, double(bytes) * 10.0 * 1e6 / Baud);
}
// A step write is answered "IXS OK" and waited for.
constexpr size_t StepReplyBytes = 7;

// A two-axis controller file of 64 steps, every command in turn on X and an ABS on Y.
std::string ControllerFile() {
    std::vector<std::string> lines(21, "KTR program");
    lines[0] = "KTR-NVD-V1-2";
    lines[6] = lines[14] = "1/0/1/0/1/0/1/0/1/0/1";
    lines[8] = lines[16] = "1/0/1/1/0/1/0/1/0/1/0/1/1/0/1/3";
    lines[10] = lines[18] = "3/200/300/100/1000/2000/3000/4000/10/20/30/50/500/-1000/70000/-70000/5/1/1";
    static const char* const commands[] = {"ABS/1500/6/24/32/64", "INC/-200/2/8/0/0", "NOP/ / / / / ",
                                           "HOM/ / / /32/16",     "IJP/3-12/ / / / ", "OUT/2-1/ / / / ",
                                           "OTP/3-1500/ / / / ",  "JMP/4/ / / / ",    "REP/10/ / / / ",
                                           "RPE/ / / / / ",       "TIM/250/ / / / ",  "END/ / / / / "};
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    for (int n = 0; n < 64; ++n)
        text +=
            std::to_string(n) + "/-/" + commands[n % 12] + "/-/ABS/" + std::to_string(n * 10) + "/2/8/32\r\n";
    return text;
}

// The longest time the main thread did not come back to its event loop while it lives.
class TStallMeter {
public:
    TStallMeter() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        timer.start(1);
    }
    double WorstUs() const { return double(worst) / 1000.0 - 1000.0; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
};

// Answers every question with OK and notes when the last was answered.
class TAnswerer {
public:
    TAnswerer() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget())) {
                answered = NowUs();
                box->done(TfrmMsg::mrOk);
            }
        });
        timer.start(1);
    }
    long long answered = 0;

private:
    QTimer timer;
};

// One transfer on a KTR-9B at 38400 Bd: arg 0 a controller file opened in step with the
// controller (44 parameter texts and 128 step writes), arg 1 the program downloaded (128 step
// writes); range(1) 1 with the read cycle running, 0 with it stopped. The wire-time limit counts
// the transfer's own texts heard by the simulator.
void BM_Ktr9Transfer(benchmark::State& state) {
    const bool file = state.range(0) == 0, running = state.range(1) == 1;
    TKtr9Road road("KTR-9B");
    if (!road.Ready()) {
        state.SkipWithError("no KTR-9B road");
        return;
    }
    road.SetPortBaud(Baud);
    if (running ? !road.Run(100) : !road.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    TVX_DeviceKTR_9& device = *road.Device;
    const std::string path = "/tmp/qvbench-ktr9-" + std::to_string(::getpid()) + ".nvd";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        const std::string text = ControllerFile();
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    std::vector<double> measured, limits, stalls;
    for (auto _ : state) {
        device.m_PgmOnline = 1;
        device.m_PgmModified = 0;
        road.Log();
        road.Heard.clear();
        TAnswerer answers;
        TStallMeter stall;
        const long long called = NowUs();
        const bool started =
            file ? device.OpenProgramFile(path) : (device.DownloadProgram(), device.m_PgmCmd != 0);
        if (!started || !WaitFor([&] { return device.m_PgmCmd == 0; }, 180000)) {
            state.SkipWithError("the transfer did not run to its end");
            break;
        }
        const long long ended = NowUs();
        road.Log();
        double limit = 0;
        int texts = 0;
        for (const std::string& l : road.Heard) {
            const std::string c = CommandOf(l);
            if (c == "STA" || MicrosOf(l) < called)
                continue;
            ++texts;
            limit += TextUs(c.size() + 1);
            // A step write (index 00-3F) waits for its reply; the indexed registers 79-7B do not.
            const size_t comma = c.find(',');
            const bool step = c.rfind("IXS ", 0) == 0 && comma != std::string::npos && comma > 5 &&
                              std::strtol(c.substr(5, comma - 5).c_str(), nullptr, 16) <= 0x3F;
            if (step)
                limit += double(StepReplyBytes) * 10.0 * 1e6 / Baud;
        }
        if (texts != (file ? 44 + 128 : 128)) {
            state.SkipWithError(("the simulator heard " + std::to_string(texts) + " texts").c_str());
            break;
        }
        measured.push_back(double(ended - std::max(called, answers.answered)));
        limits.push_back(limit);
        stalls.push_back(stall.WorstUs());
    }
    std::remove(path.c_str());
    road.StopCycle();
    if (measured.empty())
        return;
    state.counters["measured_ms"] = Percentile(measured, 0.5) / 1000.0;
    state.counters["wire_ms"] = Percentile(limits, 0.5) / 1000.0;
    state.counters["stall_ms"] = Percentile(stalls, 1.0) / 1000.0;
    state.counters["ratio"] = Percentile(limits, 0.5) / Percentile(measured, 0.5);
}
BENCHMARK(BM_Ktr9Transfer)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The connect sequence of a KTR-9B at 38400 Bd (VER, then the registers 72-7F of X and of Y, each
// answered before the next goes out), with the read cycle stopped (arg 0) or running (arg 1),
// against its wire time: per request the larger of the frame time and the bytes of the request and
// its reply (the unit's frame gap runs from one request to the next, the reply inside it).
void BM_Ktr9Connect(benchmark::State& state) {
    const bool running = state.range(0) == 1;
    TKtr9Road road("KTR-9B");
    if (!road.Ready()) {
        state.SkipWithError("no KTR-9B road");
        return;
    }
    road.SetPortBaud(Baud);
    if (running ? !road.Run(100) : !road.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    TVX_DeviceKTR_9& device = *road.Device;
    std::vector<double> measured, limits, stalls;
    for (auto _ : state) {
        road.Log();
        road.Heard.clear();
        TStallMeter stall;
        const long long called = NowUs();
        device.CheckConnect();
        if (!WaitFor([&] { return !device.m_Transferring; }, 60000) || device.LinkState() != 1) {
            state.SkipWithError("the connect did not end");
            break;
        }
        const long long ended = NowUs();
        road.Log();
        double limit = 0;
        for (const std::string& l : road.Heard) {
            const std::string c = CommandOf(l);
            if (c == "STA" || MicrosOf(l) < called)
                continue;
            // VER KTR9-V0103-2-000020, SCI 38400,8,N,1, IXR X72, 00000841 (each with its CR).
            const size_t reply = c == "VER" ? 24 : c == "SCI" ? 16 : 18;
            limit += TextUs(c.size() + 1 + reply); // the frame gap runs while the reply comes back
        }
        measured.push_back(double(ended - called));
        limits.push_back(limit);
        stalls.push_back(stall.WorstUs());
    }
    road.StopCycle();
    if (measured.empty())
        return;
    state.counters["measured_ms"] = Percentile(measured, 0.5) / 1000.0;
    state.counters["wire_ms"] = Percentile(limits, 0.5) / 1000.0;
    state.counters["stall_ms"] = Percentile(stalls, 1.0) / 1000.0;
    state.counters["ratio"] = Percentile(limits, 0.5) / Percentile(measured, 0.5);
}
BENCHMARK(BM_Ktr9Connect)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
    const char* const transfers[4][2] = {
        {"BM_Ktr9Transfer/0/0/iterations:1/real_time", "9B nvd open wire time / measured"},
        {"BM_Ktr9Transfer/0/1/iterations:1/real_time",
         "9B nvd open wire time / measured, read cycle running"},
        {"BM_Ktr9Transfer/1/0/iterations:1/real_time", "9B download wire time / measured"},
        {"BM_Ktr9Transfer/1/1/iterations:1/real_time",
         "9B download wire time / measured, read cycle running"}};
    const char* const connects[2][2] = {
        {"BM_Ktr9Connect/0/iterations:1/real_time", "9B connect wire time / measured"},
        {"BM_Ktr9Connect/1/iterations:1/real_time", "9B connect wire time / measured, read cycle running"}};
    for (const auto& [run, what] : connects)
        if (const auto ratio = reporter.Median(run, Counter("ratio")))
            std::printf("ratio %s = %.3f\n", what, *ratio);
    for (const auto& [run, what] : transfers) {
        if (const auto ratio = reporter.Median(run, Counter("ratio")))
            std::printf("ratio %s = %.3f\n", what, *ratio);
        if (const auto stall = reporter.Median(run, Counter("stall_ms")))
            std::printf("  longest main-thread stall %.1f ms\n", *stall);
    }
    benchmark::Shutdown();
    return 0;
}
