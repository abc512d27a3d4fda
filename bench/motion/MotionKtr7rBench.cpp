// The two-axis controller's figures. Stop latency while polling: the unit polls all 69 items of a
// simulated "KTR-7R/7T" controller at its frame time over a pty pair at 115200 Bd, a 48-block clear
// of program memory runs, and after a random pause the device class's decelerating stop (or its
// emergency stop) is pressed; the latency is the time from the press to the simulator's receipt of
// the stop frame (its request log, on the same monotonic clock). The ratio lines give p99 over the
// unit's frame time (goal at most 1.0: the stop waits only for the frame on the wire). One refresh
// at the polling rate (ReadMapData over every item, UpdateControl, IOUpdate and the offscreen
// repaint of the Control window, the I/O control panel and the I/O status window) against the
// polling period (goal at most 0.2). And the time of encoding 200 program rows with 20 circle
// steps, each with its deceleration point. The program download (48 blocks, 1600 bytes) and upload
// (16 reads of 50 registers) over a pty pair at 38400 and 115200 Bd against their wire time at the
// port's rate (bytes x 10 bits / baud, 3.5-character gaps and the unit's frame time per request;
// goal at most 1.5 each), and the open of a .vkp file of 200 rows with 20 circle steps, its
// reading, checks and encoding.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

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

// The line's rate goes with the serial line only: the simulator refuses it beside --tcp.
std::unique_ptr<TMotionRoad> OpenRoad(TDriveRoad::TLine line, const std::string& baud = "115200") {
    std::vector<std::string> options{"--unit", "1"};
    if (line == TDriveRoad::TLine::Rtu)
        options.insert(options.end(), {"--baud", baud});
    return std::make_unique<TMotionRoad>(line, options, "KTR7R.dev", std::vector<int>{1}, SimKtr7rProgram);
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

// 200 rows with 20 circle steps (full circles and half circles) between ABS and INC steps.
std::vector<TVX_DeviceKTR_7R::TProgData> CircleRows(int* count = nullptr) {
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
    if (count)
        *count = circles;
    return rows;
}

TVX_DeviceKTR_7R::TArcSpeeds BenchSpeeds() {
    TVX_DeviceKTR_7R::TArcSpeeds speeds;
    speeds.Multiplier = 1;
    speeds.Accel = speeds.Decel = 100;
    speeds.Start = 100;
    speeds.Drive = {1000, 2000, 4000, 8000};
    return speeds;
}

void BM_Ktr7rEncode(benchmark::State& state) {
    const TVX_DeviceKTR_7R::TArcSpeeds speeds = BenchSpeeds();
    int circles = 0;
    std::vector<TVX_DeviceKTR_7R::TProgData> rows = CircleRows(&circles);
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

// Download (what 0) or upload (1) of the whole program at a baud rate, against its wire time.
void BM_Ktr7rProgram(benchmark::State& state) {
    const int baud = int(state.range(0));
    const bool upload = state.range(1) == 1;
    auto road = OpenRoad(TDriveRoad::TLine::Rtu, std::to_string(baud));
    if (!road->Error().empty()) {
        state.SkipWithError(road->Error().c_str());
        return;
    }
    auto* device = dynamic_cast<TVX_DeviceKTR_7R*>(road->Add());
    if (!device) {
        state.SkipWithError("no controller device");
        return;
    }
    device->NotifyCommState(3);
    device->ReadEndParameters();
    std::vector<TVX_DeviceKTR_7R::TProgData> rows = CircleRows();
    for (size_t n = 0; n < rows.size(); ++n)
        *device->m_ProgDataList[n] = rows[n];
    TBoxCloser closer;
    const auto finished = [&] {
        return WaitIdle([&] { return !device->m_Transferring && device->m_TransferMode == 0; }, 60000) &&
               device->m_ProgSynced;
    };
    if (upload) {
        device->DownloadProgram();
        if (!finished()) {
            state.SkipWithError("the download for the upload did not end");
            return;
        }
    }
    std::vector<double> times;
    for (auto _ : state) {
        for (int sample = 0; sample < 5; ++sample) {
            QElapsedTimer clock;
            clock.start();
            upload ? device->UploadProgram() : device->DownloadProgram();
            if (!finished()) {
                state.SkipWithError("the transfer did not end");
                return;
            }
            times.push_back(double(clock.nsecsElapsed()) / 1000.0);
            WaitIdle([] { return false; }, 20);
        }
    }
    // RTU frames, 10 bits a character: a block write asks 9 + n bytes and is answered in 8; a read
    // of 50 registers asks 8 and is answered in 105.
    const double character = 10.0 * 1e6 / baud;
    const double gaps = 2 * 3.5 * character;
    const double frame = road->Road.FrameTimeMs() * 1000.0;
    double wire = 0;
    if (upload) {
        wire = 16 * ((8 + 105) * character + gaps + frame);
    } else {
        for (int b = 1; b <= 48; ++b)
            wire += (9 + (b % 3 == 0 ? 36 : 32) + 8) * character + gaps + frame;
    }
    state.counters["median_us"] = Percentile(times, 0.5);
    state.counters["wire_us"] = wire;
}
BENCHMARK(BM_Ktr7rProgram)
    ->ArgNames({"baud", "upload"})
    ->Args({38400, 0})
    ->Args({38400, 1})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Opening a .vkp of 200 rows with 20 circle steps: the document read and checked, then every row
// encoded into the program image.
void BM_Ktr7rOpenFile(benchmark::State& state) {
    std::vector<TVX_DeviceKTR_7R::TFileRow> file;
    for (const auto& r : CircleRows())
        file.push_back({r.CmdX, r.CmdY, r.ValueX, r.ValueY});
    const std::string text = TVX_DeviceKTR_7R::ProgramFileText(file, 1, {});
    const auto path =
        std::filesystem::temp_directory_path() / ("bench_ktr7r_" + std::to_string(getpid()) + ".vkp");
    std::ofstream(path, std::ios::binary) << text;
    const TVX_DeviceKTR_7R::TArcSpeeds speeds = BenchSpeeds();
    std::array<uint8_t, 1600> image{};
    std::vector<TVX_DeviceKTR_7R::TFileRow> rows;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        bool parameters = false;
        std::string model, error;
        if (!TVX_DeviceKTR_7R::ReadProgramFile(bytes.str(), rows, parameters, model, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        image.fill(0xFF);
        for (int n = 0; n < 200;) {
            TVX_DeviceKTR_7R::TProgData r;
            r.EncCmdX = rows[size_t(n)].CmdX;
            r.EncCmdY = rows[size_t(n)].CmdY;
            r.EncValueX = rows[size_t(n)].ValueX;
            r.EncValueY = rows[size_t(n)].ValueY;
            TVX_DeviceKTR_7R::EncodeRow(image.data(), n, r, speeds, nullptr);
            n += TVX_DeviceKTR_7R::IsTwoAxis(r.EncCmdX) ? TVX_DeviceKTR_7R::RowsOf(r.EncCmdX) : 1;
        }
        benchmark::DoNotOptimize(image);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_Ktr7rOpenFile)->Unit(benchmark::kNanosecond);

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
    for (const int baud : {38400, 115200})
        for (const int upload : {0, 1}) {
            const std::string run = "BM_Ktr7rProgram/baud:" + std::to_string(baud) +
                                    "/upload:" + std::to_string(upload) + "/iterations:1/real_time";
            const auto median = reporter.Median(run, Counter("median_us"));
            const auto wire = reporter.Median(run, Counter("wire_us"));
            if (!median || !wire || *wire <= 0)
                continue;
            std::printf("ratio 7R program %s at %d / wire time = %.3f\n", upload ? "upload" : "download",
                        baud, *median / *wire);
            std::printf("# 7R program %s at %d: median %.0f us, wire time %.0f us\n",
                        upload ? "upload" : "download", baud, *median, *wire);
        }
    if (const double ns = reporter.Ns("BM_Ktr7rOpenFile"); ns > 0)
        std::printf("time 7R open of a .vkp of 200 rows with 20 circle steps = %.1f us\n", ns / 1000.0);
    benchmark::Shutdown();
    return 0;
}
