// The drive family's figures. Stop latency through the Modbus unit while it polls: a "Nuv Series" unit polls
// every I/O item of a simulated drive at its frame time, ten speed writes are queued, and the stop item (the
// decelerating stop) is written. The latency is the time from that write to the simulator's
// receipt of the stop frame (the arrival time in its request log, on the same monotonic clock).
// Each stop comes after a random pause, at any point of the polling's frame. Over Modbus TCP on
// 127.0.0.1 and Modbus RTU at 115200 Bd on a socat pty pair. Each run prints
// median_us and p99_us; the ratio lines give p99 over the unit's frame time (the goal is at most
// 1.0: the stop waits for the frame on the wire only). The same from the drive class of the motion
// tool (control_stop_tcp, control_stop_rtu), and one refresh of its Control window with the I/O
// Control grid's repaint as a share of the 100 ms poll period (control_refresh, goal below 0.05),
// and one refresh of the I/O Status grid with its repaint in the same way (iostatus_refresh).
// The program transfers on RTU at 115200 Bd (8N1, the road's line): the 64-block write of the
// whole program and its 32-block read against the bare wire time of their frames (download_rtu,
// read_rtu: wire time over elapsed time, goal at least 0.5), and the decelerating stop pressed while
// the 64-block write runs, p99 over the unit's frame time (transfer_stop, goal at most 1.0).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "BenchRatio.h"
#include "ClsMDeviceNuv.h"
#include "FormMsg.h"
#include "DriveRoad.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "MotionRoad.h"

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

// Stop latency from the Control window: the drive class's decelerating stop while its unit polls the
// drive and ten speed writes of the drive class are queued, to the simulator's receipt of the stop.
void BM_ControlStop(benchmark::State& state) {
    const auto line = state.range(0) == 0 ? TDriveRoad::TLine::Tcp : TDriveRoad::TLine::Rtu;
    TMotionRoad road(line, {"--unit", "1:base"});
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    auto* device = dynamic_cast<TVX_DeviceNuv*>(road.Add());
    if (!device || !road.Road.Poll()) {
        state.SkipWithError("no drive device or no polling");
        return;
    }
    device->m_SpeedPPS = true;
    std::vector<double> latencies;
    std::mt19937 random(47);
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
            const int64_t pressed = MonotonicUs();
            device->StopSlow();
            int64_t arrived = -1;
            for (const TDriveLogged& l : road.Until(last))
                if (arrived < 0 && l.Unit == 1 && l.Pdu == "050017FF00")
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
BENCHMARK(BM_ControlStop)
    ->ArgName("rtu")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One refresh of the Control window from the drive's values with the I/O Control grid's repaint,
// offscreen, against the 100 ms poll period.
constexpr double PollPeriodUs = 100000.0;

void BM_ControlRefresh(benchmark::State& state) {
    TMotionRoad road(TDriveRoad::TLine::Tcp, {"--unit", "1:base"});
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    TMotionBase* device = road.Add();
    if (!device || !road.Road.Poll()) {
        state.SkipWithError("no drive device or no polling");
        return;
    }
    TfrmControl control;
    control.setLocals(&road.Texts, "");
    control.setMotionBase(device);
    control.activate(true);
    control.QWidget::show();
    TfrmIOControl grid;
    grid.setLocals(&road.Texts, "");
    grid.setMotionBase(device);
    grid.resize(300, 200);
    grid.QWidget::show();
    WaitIdle([&] { return device->ReadMapData(); }, 5000);
    QElapsedTimer clock;
    int64_t spentNs = 0;
    for (auto _ : state) {
        clock.start();
        device->UpdateControl();
        grid.Update();
        grid.repaint();
        spentNs += clock.nsecsElapsed();
    }
    state.counters["share"] =
        state.iterations() ? spentNs / 1000.0 / double(state.iterations()) / PollPeriodUs : 0;
}
BENCHMARK(BM_ControlRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One IOUpdate of the drive with the I/O Status grid's repaint, offscreen, against the poll period.
void BM_IOStatusRefresh(benchmark::State& state) {
    TMotionRoad road(TDriveRoad::TLine::Tcp, {"--unit", "1:base"});
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    TMotionBase* device = road.Add();
    if (!device || !road.Road.Poll()) {
        state.SkipWithError("no drive device or no polling");
        return;
    }
    device->ReadEndParameters();
    TfrmIOStatus grid;
    grid.setLocals(&road.Texts, "");
    grid.setMotionBase(device);
    grid.activate(true);
    grid.resize(900, 420);
    grid.QWidget::show();
    WaitIdle([&] { return device->ReadMapData(); }, 5000);
    QElapsedTimer clock;
    int64_t spentNs = 0;
    for (auto _ : state) {
        clock.start();
        grid.Update();
        grid.repaint();
        spentNs += clock.nsecsElapsed();
    }
    state.counters["share"] =
        state.iterations() ? spentNs / 1000.0 / double(state.iterations()) / PollPeriodUs : 0;
}
BENCHMARK(BM_IOStatusRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bits of one character on the transfer's serial line (8N2).
constexpr double LineBits = 11.0;
// RTU bytes of a 40-register block write and its answer, of an 80-register read and its answer.
constexpr double BlockWriteBytes = 89 + 8, BlockReadBytes = 8 + 165;

bool TransferDone(TVX_DeviceNuv* device) {
    return WaitIdle([&] { return !device->Transfer().Running() && !IsMsgShowing(); }, 60000);
}

void BM_ProgramTransferRtu(benchmark::State& state) {
    const bool read = state.range(0) == 1;
    const int baud = int(state.range(1));
    TMotionRoad road(TDriveRoad::TLine::Rtu,
                     {"--unit", "1:base", "--baud", std::to_string(baud), "--stop", "2"});
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    auto* device = dynamic_cast<TVX_DeviceNuv*>(road.Add());
    if (!device) {
        state.SkipWithError("no drive device");
        return;
    }
    device->ModelChange();
    double elapsedUs = 0;
    int transfers = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (read)
            device->ReadProgram();
        else
            device->ClearProgram(true, -1);
        if (!TransferDone(device)) {
            state.SkipWithError("the transfer did not end");
            return;
        }
        elapsedUs += clock.nsecsElapsed() / 1000.0;
        ++transfers;
    }
    const double wireUs = (read ? 32 * BlockReadBytes : 64 * BlockWriteBytes) * LineBits / baud * 1e6;
    state.counters["wire_us"] = wireUs;
    state.counters["elapsed_us"] = transfers ? elapsedUs / transfers : 0;
}
BENCHMARK(BM_ProgramTransferRtu)
    ->ArgNames({"read", "baud"})
    ->ArgsProduct({{0, 1}, {115200, 38400}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The decelerating stop pressed at random points of a 64-block write, to the drive's receipt.
void BM_TransferStop(benchmark::State& state) {
    TMotionRoad road(TDriveRoad::TLine::Rtu, {"--unit", "1:base"});
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    auto* device = dynamic_cast<TVX_DeviceNuv*>(road.Add());
    if (!device) {
        state.SkipWithError("no drive device");
        return;
    }
    device->ModelChange();
    std::vector<double> latencies;
    std::mt19937 random(48);
    const int frame = std::max(1, road.Road.FrameTimeMs());
    std::uniform_int_distribution<int> pause(0, 2 * frame);
    for (auto _ : state) {
        for (int sample = 0; sample < 10; ++sample) {
            road.Road.Sim->Control().Log();
            device->ClearProgram(true, -1);
            QElapsedTimer paused;
            paused.start();
            const int ms = 3 * frame + pause(random);
            WaitIdle([&] { return paused.elapsed() >= ms; }, ms + 1000);
            const int64_t pressed = MonotonicUs();
            device->StopSlow();
            if (!TransferDone(device)) {
                state.SkipWithError("the transfer did not end");
                return;
            }
            int64_t arrived = -1;
            for (const TDriveLogged& l : road.Until("050017FF00"))
                if (arrived < 0 && l.Unit == 1 && l.Pdu == "050017FF00")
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
    state.counters["frame_us"] = frame * 1000.0;
}
BENCHMARK(BM_TransferStop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wire time over elapsed time of a transfer run.
void PrintWireRatio(const TRatioReporter& reporter, const std::string& what, const std::string& run) {
    const auto wire = reporter.Median(run, Counter("wire_us"));
    const auto elapsed = reporter.Median(run, Counter("elapsed_us"));
    if (!wire || !elapsed || *elapsed <= 0)
        return;
    std::printf("ratio %s = %.3f\n", what.c_str(), *wire / *elapsed);
    std::fflush(stdout);
}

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
    PrintStopRatio(reporter, "control_stop_tcp", "BM_ControlStop/rtu:0/iterations:1/real_time");
    PrintStopRatio(reporter, "control_stop_rtu", "BM_ControlStop/rtu:1/iterations:1/real_time");
    PrintWireRatio(reporter, "download_rtu",
                   "BM_ProgramTransferRtu/read:0/baud:115200/iterations:3/real_time");
    PrintWireRatio(reporter, "read_rtu", "BM_ProgramTransferRtu/read:1/baud:115200/iterations:3/real_time");
    PrintWireRatio(reporter, "download_rtu_38400",
                   "BM_ProgramTransferRtu/read:0/baud:38400/iterations:3/real_time");
    PrintWireRatio(reporter, "read_rtu_38400",
                   "BM_ProgramTransferRtu/read:1/baud:38400/iterations:3/real_time");
    PrintStopRatio(reporter, "transfer_stop", "BM_TransferStop/iterations:1/real_time");
    if (const auto share = reporter.Median("BM_ControlRefresh/real_time", Counter("share")))
        std::printf("ratio control_refresh = %.4f\n", *share);
    if (const auto share = reporter.Median("BM_IOStatusRefresh/real_time", Counter("share")))
        std::printf("ratio iostatus_refresh = %.4f\n", *share);
    benchmark::Shutdown();
    return 0;
}
