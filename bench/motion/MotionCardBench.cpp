// The four-axis card controller's figures, on the software card model under the card plug-in,
// which samples the card's 179 tags into data maps every 10 ms.
// - Refresh: one pass of ReadMapData over the 179 maps, UpdateControl and IOUpdate with the
//   offscreen repaint they cause (the Control window's six value labels and the I/O Status
//   window's grid at 900 x 420, as the drive family's figures), as a share of the 10 ms
//   sampling period (goal at most 0.2). Beside it the same pass with a fetch of only each map's
//   newest record (from the map's header) in place of ReadMapData's fetch of everything written
//   since the last read, as a ratio of the two passes (reported).
// - Stop latency: from the Control window's stop button to the model's access log holding the
//   decelerating-stop command, while the plug-in samples and an axis drives; p99 over 1 ms (goal
//   below 1: the command is carried out inside the call).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "BenchRatio.h"
#include "ClsReadMapFile.h"
#include "ClsIOStatusTree.h"
#include "FormIOStatus.h"
#include "Ktr4qRoad.h"

namespace {

constexpr double SamplingPeriodUs = 10000.0;

// The newest record of every map from its header, where the write index moved since the last
// pass; true when any map moved.
class TNewestFetch {
public:
    bool Read(TVX_DeviceKTR_4Q& device) {
        TReadMapFile& reader = *device.m_MapReader;
        FLast.resize(size_t(reader.Count()), -1);
        bool any = false;
        for (int i = 0; i < reader.Count(); ++i) {
            const TDAQMapHeader* h = reader.GetHeader(i);
            if (!h || h->WriteIndex == FLast[size_t(i)])
                continue;
            FLast[size_t(i)] = h->WriteIndex;
            TDAQData newest;
            std::memcpy(&newest, h->LastWrite, sizeof newest);
            if (newest.State != 0)
                device.m_Values.Store(i, newest);
            any = true;
        }
        return any;
    }

private:
    std::vector<int32_t> FLast;
};

// Runs events until the plug-in has sampled again (its map of tag 0 moved on).
bool NextSample(TKtr4qRoad& road) {
    const TDAQMapHeader* h = road.Device->m_MapReader->GetHeader(0);
    const int32_t before = h ? h->WriteIndex : -1;
    return WaitForEvents(
        [&] {
            const TDAQMapHeader* now = road.Device->m_MapReader->GetHeader(0);
            return now && now->WriteIndex != before;
        },
        2000);
}

void Refresh(benchmark::State& state, bool newest) {
    TKtr4qRoad road;
    if (!road.Ready) {
        state.SkipWithError("no card road");
        return;
    }
    road.Device->m_CommState = 2; // the manager's worker leaves the maps to this pass
    TfrmIOStatus status;
    status.setLocals(&road.Texts, "");
    status.setMotionBase(road.Device);
    status.activate(true);
    status.resize(900, 420);
    status.QWidget::show();
    road.Tick(1 | 8);
    road.Device->RunCW(); // values that change
    TNewestFetch fetch;
    QElapsedTimer clock;
    int64_t spentNs = 0;
    int64_t parts[4] = {};
    for (auto _ : state) {
        if (!NextSample(road)) {
            state.SkipWithError("the plug-in does not sample");
            break;
        }
        clock.start();
        const bool news = newest ? fetch.Read(*road.Device) : road.Device->ReadMapData();
        parts[0] += clock.nsecsElapsed();
        if (news) {
            road.Device->UpdateControl();
            parts[1] += clock.nsecsElapsed();
            road.Device->IOUpdate();
            parts[2] += clock.nsecsElapsed();
            // What the refresh leaves to repaint: the labels it writes and the status grid.
            for (QLabel* l : {road.Form.lbLogicPos, road.Form.lbLogicSpd, road.Form.lbRealPos,
                              road.Form.lbRealSpd, road.Form.lbRotSpd, road.Form.lbRunStatus})
                l->repaint();
            parts[3] += clock.nsecsElapsed();
            status.vst->viewport()->repaint();
        }
        spentNs += clock.nsecsElapsed();
    }
    road.Device->SetEmgStop();
    road.Device->m_CommState = 0;
    // Where a pass goes, cumulative: after the fetch, UpdateControl, IOUpdate, the labels' repaint.
    const char* const names[4] = {"fetch_us", "control_us", "iostatus_us", "labels_us"};
    for (int i = 0; i < 4; ++i)
        state.counters[names[i]] = state.iterations() ? parts[i] / 1000.0 / double(state.iterations()) : 0;
    state.counters["share"] =
        state.iterations() ? spentNs / 1000.0 / double(state.iterations()) / SamplingPeriodUs : 0;
}

void BM_CardRefresh(benchmark::State& state) {
    Refresh(state, false);
}
BENCHMARK(BM_CardRefresh)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CardRefreshNewest(benchmark::State& state) {
    Refresh(state, true);
}
BENCHMARK(BM_CardRefreshNewest)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

bool LogHasStop(TKtr4qRoad& road) {
    for (uint32_t i = 0; i < road.Host.Model.logCount(); ++i) {
        KTR4QMODEL_ACCESS e{};
        road.Host.Model.logEntry(i, &e);
        if (e.kind == KTR4QMODEL_LOG_WRITE && (e.value & 0xFF) == 0x26)
            return true;
    }
    return false;
}

void BM_CardStop(benchmark::State& state) {
    TKtr4qRoad road;
    if (!road.Ready) {
        state.SkipWithError("no card road");
        return;
    }
    road.Tick(2);
    std::vector<double> latencies;
    std::mt19937 random(58);
    std::uniform_int_distribution<int> pause(0, 20);
    for (auto _ : state) {
        for (int sample = 0; sample < 100; ++sample) {
            road.Form.btnContCW->click();
            // The stop meets the plug-in's sampling at any point of its period.
            QElapsedTimer paused;
            paused.start();
            const int ms = pause(random);
            WaitForEvents([&] { return paused.elapsed() >= ms; }, ms + 1000);
            road.Host.Model.logClear();
            road.Host.Model.logEnable(1);
            QElapsedTimer clock;
            clock.start();
            road.Form.btnContStop->click();
            const bool logged = LogHasStop(road);
            const double us = clock.nsecsElapsed() / 1000.0;
            road.Host.Model.logEnable(0);
            if (!logged) {
                state.SkipWithError("the stop did not reach the card");
                return;
            }
            latencies.push_back(us);
            WaitForEvents([&] { return road.Standing(); }, 20000);
        }
    }
    state.counters["median_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_CardStop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    int qtArgc = 1;
    char name[] = "bench_motion_card";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    const auto share = reporter.Median("BM_CardRefresh/iterations:200/real_time", Counter("share"));
    const auto newest = reporter.Median("BM_CardRefreshNewest/iterations:200/real_time", Counter("share"));
    if (share)
        std::printf("ratio 4Q refresh / sampling period = %.4f\n", *share);
    if (share && newest && *share > 0)
        std::printf("ratio 4Q refresh newest-record fetch / specified fetch = %.3f\n", *newest / *share);
    if (const auto p99 = reporter.Median("BM_CardStop/iterations:1/real_time", Counter("p99_us")))
        std::printf("ratio 4Q stop latency p99 / 1 ms = %.4f\n", *p99 / 1000.0);
    benchmark::Shutdown();
    return 0;
}
