// The two-axis controller's figures. Stop latency while polling: the unit polls all 69 items of a
// simulated "KTR-7R/7T" controller at its frame time over a pty pair at 115200 Bd, a 48-block clear
// of program memory runs, and after a random pause the device class's decelerating stop (or its
// emergency stop) is pressed; the latency is the time from the press to the simulator's receipt of
// the stop frame (its request log, on the same monotonic clock). The ratio lines give p99 over the
// unit's frame time (goal at most 1.0: the stop waits only for the frame on the wire). One refresh
// at the polling rate (ReadMapData over every item, UpdateControl, IOUpdate and the offscreen
// repaint of the Control window, the I/O control panel and the I/O status window) against the
// polling period (goal at most 0.2). And the time of encoding 200 program rows with 20 circle
// steps, each with its deceleration point.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <cstdio>
#include <random>

#include "BenchRatio.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsPropValue.h"
#include "QVNumText.h"
#include "DriveRoad.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormMsg.h"
#include "MotionRoad.h"

namespace {

constexpr int Samples = 20;
const std::string ResetPdu = "0600000C01";

// Closes the modal message boxes (the emergency stop's notice that the transfer ended).
struct TBoxCloser {
    QTimer Timer;
    TBoxCloser() {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget()))
                box->done(TfrmMsg::mrOk);
        });
        Timer.start();
    }
};

std::unique_ptr<TMotionRoad> OpenRoad(TDriveRoad::TLine line) {
    return std::make_unique<TMotionRoad>(line, std::vector<std::string>{"--unit", "1"}, "KTR7R.dev",
                                         std::vector<int>{1}, SimKtr7rProgram);
}

void BM_Ktr7rStop(benchmark::State& state) {
    const bool emergency = state.range(0) == 1;
    auto road = OpenRoad(TDriveRoad::TLine::Rtu);
    if (!road->Error().empty()) {
        state.SkipWithError(road->Error().c_str());
        return;
    }
    auto* device = dynamic_cast<TVX_DeviceKTR_7R*>(road->Add());
    if (!device || !road->Road.Poll()) {
        state.SkipWithError("no controller device or no polling");
        return;
    }
    device->NotifyCommState(3);
    device->m_OnCommState = {}; // the polling goes on during the clear
    TfrmControl form;
    form.setLocals(&road->Texts, "");
    form.setMotionBase(device);
    form.cbbAxis->setCurrentIndex(0);
    TBoxCloser closer;
    const std::string stopPdu = emergency ? "85000BFF00" : "0600000501";
    std::vector<double> latencies;
    std::mt19937 random(71);
    std::uniform_int_distribution<int> pause(0, 2 * std::max(1, road->Road.FrameTimeMs()));
    for (auto _ : state) {
        for (int sample = 0; sample < Samples; ++sample) {
            road->Road.Sim->Control().Log();
            device->m_ProgSynced = true;
            device->ClearProgram(true, -1);
            QElapsedTimer paused;
            paused.start();
            const int ms = pause(random);
            WaitIdle([&] { return paused.elapsed() >= ms; }, ms + 1000);
            const int64_t pressed = MonotonicUs();
            emergency ? device->SetEmgStop() : device->StopSlow();
            int64_t arrived = -1;
            for (const TDriveLogged& l : road->Until(stopPdu)) {
                if (arrived < 0 && l.Pdu == stopPdu)
                    arrived = l.Us;
            }
            if (arrived < 0) {
                state.SkipWithError("the stop did not reach the controller");
                return;
            }
            latencies.push_back(double(arrived - pressed));
            if (!WaitIdle([&] { return !device->m_Transferring && device->m_TransferMode == 0; }, 30000)) {
                state.SkipWithError("the clear did not end");
                return;
            }
            if (emergency) {
                // The broadcast holds the unit's queue for the slaves (80 ms): the next sample
                // starts once the reset that follows it has reached the controller.
                device->Reset();
                road->Until(ResetPdu);
            }
        }
    }
    state.counters["median_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
    state.counters["frame_us"] = road->Road.FrameTimeMs() * 1000.0;
}
BENCHMARK(BM_Ktr7rStop)
    ->ArgName("emergency")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Ktr7rRefresh(benchmark::State& state) {
    auto road = OpenRoad(TDriveRoad::TLine::Tcp);
    if (!road->Error().empty()) {
        state.SkipWithError(road->Error().c_str());
        return;
    }
    TMotionBase* device = road->Add();
    if (!device || !road->Road.Poll()) {
        state.SkipWithError("no controller device or no polling");
        return;
    }
    device->NotifyCommState(3);
    device->ReadEndParameters();
    TfrmControl control;
    control.setLocals(&road->Texts, "");
    control.setMotionBase(device);
    control.activate(true);
    control.QWidget::show();
    TfrmIOControl panel;
    panel.setLocals(&road->Texts, "");
    panel.setMotionBase(device);
    panel.resize(300, 200);
    panel.QWidget::show();
    TfrmIOStatus status;
    status.setLocals(&road->Texts, "");
    status.setMotionBase(device);
    status.activate(true);
    status.resize(900, 460);
    status.QWidget::show();
    WaitIdle([&] { return device->ReadMapData(); }, 5000);
    const TPropValue* interval = device->NodeRow(4);
    const double periodUs = 1000.0 * std::max(1, interval ? TextToIntDef(interval->Value, 100) : 100);
    QElapsedTimer clock;
    int64_t spentNs = 0;
    for (auto _ : state) {
        clock.start();
        device->ReadMapData();
        device->UpdateControl();
        device->IOUpdate();
        control.repaint();
        panel.repaint();
        status.repaint();
        spentNs += clock.nsecsElapsed();
    }
    state.counters["period_us"] = periodUs;
    state.counters["share"] =
        state.iterations() ? spentNs / 1000.0 / double(state.iterations()) / periodUs : 0;
}
BENCHMARK(BM_Ktr7rRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Ktr7rEncode(benchmark::State& state) {
    TVX_DeviceKTR_7R::TArcSpeeds speeds;
    speeds.Multiplier = 1;
    speeds.Accel = speeds.Decel = 100;
    speeds.Start = 100;
    speeds.Drive = {1000, 2000, 4000, 8000};
    std::vector<TVX_DeviceKTR_7R::TProgData> rows(200);
    int circles = 0;
    for (int n = 0; n < 200;) {
        auto& r = rows[size_t(n)];
        if (circles < 20 && n % 10 == 0) {
            const bool full = circles % 2 == 0;
            r.CmdX = full ? 5 : 6;
            if (full)
                r.ValueX = {1000 + circles, 1, 1, 0, 0};
            else
                r.ValueX = {1000, 2000, 0, 0, 1, 2, 0, 0};
            ++circles;
            n += TVX_DeviceKTR_7R::RowsOf(r.CmdX);
        } else {
            r.CmdX = 1;
            r.ValueX = {n * 10, 0, 0, 0, 0};
            r.CmdY = 2;
            r.ValueY = {-n, 1, 0, 0, 0};
            ++n;
        }
    }
    std::array<uint8_t, 1600> image{};
    for (auto _ : state) {
        image.fill(0xFF);
        for (int n = 0; n < 200;) {
            auto& r = rows[size_t(n)];
            r.EncCmdX = r.CmdX;
            r.EncCmdY = r.CmdY;
            r.EncValueX = r.ValueX;
            r.EncValueY = r.ValueY;
            TVX_DeviceKTR_7R::EncodeRow(image.data(), n, r, speeds, nullptr);
            n += TVX_DeviceKTR_7R::IsTwoAxis(r.CmdX) ? TVX_DeviceKTR_7R::RowsOf(r.CmdX) : 1;
        }
        benchmark::DoNotOptimize(image);
    }
    state.counters["circles"] = circles;
}
BENCHMARK(BM_Ktr7rEncode)->Unit(benchmark::kNanosecond);

void PrintStopRatio(const TRatioReporter& reporter, const std::string& what, const std::string& run) {
    const auto p99 = reporter.Median(run, Counter("p99_us"));
    const auto median = reporter.Median(run, Counter("median_us"));
    const auto frame = reporter.Median(run, Counter("frame_us"));
    if (!p99 || !frame || *frame <= 0)
        return;
    std::printf("ratio %s = %.3f\n", what.c_str(), *p99 / *frame);
    if (median)
        std::printf("# %s: median %.0f us, p99 %.0f us, frame %.0f us\n", what.c_str(), *median, *p99,
                    *frame);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    int qtArgc = 1;
    char name[] = "bench_motion_ktr7r";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    PrintStopRatio(reporter, "7R stop latency p99 / frame time",
                   "BM_Ktr7rStop/emergency:0/iterations:1/real_time");
    PrintStopRatio(reporter, "7R emergency stop latency p99 / frame time",
                   "BM_Ktr7rStop/emergency:1/iterations:1/real_time");
    if (const auto share = reporter.Median("BM_Ktr7rRefresh/real_time", Counter("share"))) {
        std::printf("ratio 7R refresh / polling period = %.4f\n", *share);
        if (const auto period = reporter.Median("BM_Ktr7rRefresh/real_time", Counter("period_us")))
            std::printf("# polling period (the unit's interval row) %.0f us\n", *period);
    }
    if (const double ns = reporter.Ns("BM_Ktr7rEncode"); ns > 0)
        std::printf("time 7R encode of 200 rows with 20 circle steps = %.1f us\n", ns / 1000.0);
    benchmark::Shutdown();
    return 0;
}
