// The figures of the CL and MT drive classes. Stop latency while the unit polls: a CL drive on Modbus
// RTU at 115200 Bd over a socat pty pair, its unit polling every I/O item at its frame time, ten
// speed writes of the drive class queued, then the immediate stop (the stop item) or, in broadcast
// mode, the broadcast stop coil to every drive. The latency runs from the call to the simulator's
// receipt of the stop frame (its request log, on the same monotonic clock); each stop comes after
// a random pause, at any point of the polling's frame. The ratio lines give p99 over the unit's
// frame time (goal at most 1.0 each). And one refresh of an MT's windows at the polling rate:
// ReadMapData over all items, UpdateControl, IOUpdate and the offscreen repaint of the Control
// window and the I/O Status window, against the unit's polling period (goal at most 0.2).
// The program transfers of both series over RTU on a pty pair at 38400 and 115200 Bd (8N1): the
// download of 256 steps in 64 blocks of 80 bytes and the program read in 32 requests, against the
// wire time of their frames at the line's rate, with the 3.5-character gaps ahead of every frame and
// the unit's frame time between requests (goal at most 1.5 each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "BenchRatio.h"
#include "ClsMDeviceNuvCC.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsProgramTransfer.h"
#include "ClsPropValue.h"
#include "DriveRoad.h"
#include "FormMsg.h"
#include "FormControl.h"
#include "FormIOStatus.h"
#include "MotionRoad.h"
#include "QVNumText.h"

namespace {

constexpr int Samples = 40; // stops a run
constexpr int Queued = 10;  // speed writes ahead of each stop

void BM_ClStop(benchmark::State& state) {
    const bool broadcast = state.range(0) == 1;
    TMotionRoad road(TDriveRoad::TLine::Rtu, {"--unit", "1:CL"}, "NuvCL.dev");
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    auto* device = dynamic_cast<TVX_DeviceNuv_CC*>(road.Add());
    if (!device || !road.Road.Poll()) {
        state.SkipWithError("no CL device or no polling");
        return;
    }
    if (!WaitIdle([&] { return device->LinkState() == 1; }, 10000)) {
        state.SkipWithError("the drive did not connect");
        return;
    }
    const std::string stopPdu = broadcast ? "850016FF00" : "050016FF00";
    const int stopUnit = broadcast ? 129 : 1;
    std::vector<double> latencies;
    std::mt19937 random(54);
    std::uniform_int_distribution<int> pause(0, 2 * road.Road.FrameTimeMs());
    uint32_t round = 0;
    for (auto _ : state) {
        for (int sample = 0; sample < Samples; ++sample) {
            QElapsedTimer paused;
            paused.start();
            const int ms = pause(random);
            WaitIdle([&] { return paused.elapsed() >= ms; }, ms + 1000);
            road.Road.Sim->Control().Log();
            for (int i = 0; i < Queued; ++i)
                device->WriteSpeedParameters(100 + i, 5000 + round, 100, 100);
            const std::string last = SpeedPdu(SpeedBlock(100 + Queued - 1, 5000 + round, 100, 100));
            ++round;
            device->m_Broadcast = broadcast;
            const int64_t pressed = MonotonicUs();
            device->StopImmediate();
            device->m_Broadcast = false;
            int64_t arrived = -1;
            for (const TDriveLogged& l : road.Until(last))
                if (arrived < 0 && l.Unit == stopUnit && l.Pdu == stopPdu)
                    arrived = l.Us;
            if (arrived < 0) {
                state.SkipWithError("the stop did not reach the drive");
                return;
            }
            latencies.push_back(double(arrived - pressed));
        }
    }
    state.counters["median_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
    state.counters["frame_us"] = road.Road.FrameTimeMs() * 1000.0;
}
BENCHMARK(BM_ClStop)
    ->ArgName("broadcast")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The unit's polling period: the mean time between the simulator's receipts of one read request
// (the first the log holds) in successive polling passes.
double MeasuredPollPeriodUs(TMotionRoad& road) {
    road.Road.Sim->Control().Log();
    std::vector<TDriveLogged> got;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        WaitIdle([] { return false; }, 50);
        const std::vector<TDriveLogged> more = ParsedDriveLog(road.Road.Sim->Control().Log());
        got.insert(got.end(), more.begin(), more.end());
    }
    std::string first;
    std::vector<int64_t> at;
    for (const TDriveLogged& l : got) {
        if (first.empty() && l.Unit == 1 && (l.Pdu.starts_with("03") || l.Pdu.starts_with("04")))
            first = l.Pdu;
        if (!first.empty() && l.Pdu == first)
            at.push_back(l.Us);
    }
    if (at.size() < 2)
        return 0;
    return double(at.back() - at.front()) / double(at.size() - 1);
}

void BM_MtRefresh(benchmark::State& state) {
    TMotionRoad road(TDriveRoad::TLine::Tcp, {"--unit", "1:MT"}, "NuvMT.dev");
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    auto* device = dynamic_cast<TVX_DeviceNuv_MT*>(road.Add());
    if (!device || !road.Road.Poll()) {
        state.SkipWithError("no MT device or no polling");
        return;
    }
    TfrmControl control;
    control.setLocals(&road.Texts, "");
    control.setMotionBase(device);
    control.activate(true);
    control.QWidget::show();
    device->ReadEndParameters();
    TfrmIOStatus status;
    status.setLocals(&road.Texts, "");
    status.setMotionBase(device);
    status.activate(true);
    status.resize(1100, 520);
    status.QWidget::show();
    WaitIdle([&] { return device->ReadMapData(); }, 5000);
    QElapsedTimer clock;
    int64_t spentNs = 0;
    for (auto _ : state) {
        clock.start();
        device->ReadMapData();
        device->UpdateControl();
        device->IOUpdate();
        control.repaint();
        status.repaint();
        spentNs += clock.nsecsElapsed();
    }
    state.counters["refresh_us"] = state.iterations() ? spentNs / 1000.0 / double(state.iterations()) : 0;
    state.counters["period_us"] = MeasuredPollPeriodUs(road);
}
BENCHMARK(BM_MtRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Series 0 CL, 1 MT; job 0 the download, 1 the read.
void BM_ProgramTransfer(benchmark::State& state) {
    const bool cl = state.range(0) == 0, read = state.range(1) == 1;
    const int baud = int(state.range(2));
    TMotionRoad road(TDriveRoad::TLine::Rtu, {"--unit", cl ? "1:CL" : "1:MT", "--baud", std::to_string(baud)},
                     cl ? "NuvCL.dev" : "NuvMT.dev");
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    auto* device = dynamic_cast<TProgramDrive*>(road.Add());
    if (!device || !WaitIdle([&] { return device->LinkState() == 1 && !device->m_Transferring; }, 20000)) {
        state.SkipWithError("the drive did not connect");
        return;
    }
    device->SetNodePolling(2);
    device->ReadProgram(); // the step records
    if (!WaitIdle([&] { return !device->Transfer().Running() && !IsMsgShowing(); }, 120000)) {
        state.SkipWithError("the first read did not end");
        return;
    }
    const std::vector<TProgramTransfer::TPasteData> program(256, {scPOS, {-123456}});
    double elapsedUs = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (read)
            device->ReadProgram();
        else if (!device->Transfer().DownloadProgram(program)) {
            state.SkipWithError("the download was refused");
            return;
        }
        if (!WaitIdle([&] { return !device->Transfer().Running() && !IsMsgShowing(); }, 120000)) {
            state.SkipWithError("the transfer did not end");
            return;
        }
        elapsedUs += double(clock.nsecsElapsed()) / 1000.0;
        ++runs;
    }
    // RTU frames: a 40-register write (89 bytes) and its answer (8); a read of 64 or 80 registers
    // (8) and its answer (5 + 2 x registers); 3.5 characters ahead of each frame; 10 bits a character.
    const int requests = read ? 32 : 64;
    const double bytes = read ? 8 + 5 + 2 * (cl ? 64 : 80) : 89 + 8;
    const double charUs = 10.0 / baud * 1e6;
    const double wireUs = requests * (bytes + 7) * charUs + (requests - 1) * road.Road.FrameTimeMs() * 1000.0;
    state.counters["wire_us"] = wireUs;
    state.counters["frame_us"] = road.Road.FrameTimeMs() * 1000.0;
    state.counters["elapsed_us"] = runs ? elapsedUs / runs : 0;
}
BENCHMARK(BM_ProgramTransfer)
    ->ArgNames({"mt", "read", "baud"})
    ->ArgsProduct({{0, 1}, {0, 1}, {38400, 115200}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PrintRatio(const TRatioReporter& reporter, const std::string& what, const std::string& run,
                const char* top, const char* bottom) {
    const auto a = reporter.Median(run, Counter(top));
    const auto b = reporter.Median(run, Counter(bottom));
    if (!a || !b || *b <= 0)
        return;
    std::printf("ratio %s = %.3f\n", what.c_str(), *a / *b);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    int qtArgc = 1;
    char name[] = "bench_motion_clmt";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    PrintRatio(reporter, "CL stop latency p99 / frame time", "BM_ClStop/broadcast:0/iterations:1/real_time",
               "p99_us", "frame_us");
    PrintRatio(reporter, "CL broadcast stop latency p99 / frame time",
               "BM_ClStop/broadcast:1/iterations:1/real_time", "p99_us", "frame_us");
    PrintRatio(reporter, "MT refresh / polling period", "BM_MtRefresh/real_time", "refresh_us", "period_us");
    for (const char* series : {"CL", "MT"})
        for (const int read : {0, 1})
            for (const int baud : {38400, 115200})
                PrintRatio(reporter,
                           std::string(series) + " program " + (read ? "read" : "download") + " at " +
                               std::to_string(baud) + " / wire time",
                           "BM_ProgramTransfer/mt:" + std::string(series == std::string("MT") ? "1" : "0") +
                               "/read:" + std::to_string(read) + "/baud:" + std::to_string(baud) +
                               "/iterations:3/real_time",
                           "elapsed_us", "wire_us");
    benchmark::Shutdown();
    return 0;
}
