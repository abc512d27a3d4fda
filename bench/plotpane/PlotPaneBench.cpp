// The graph window under load, offscreen:
//   BM_ViewReplot/N   one replot of the graph window holding N points in view, drawn without point
//                     marks (adaptive sampling), against BM_BareReplot/N, a bare QCustomPlot with the
//                     same data; repeated and interleaved, the last lines give the ratios of the medians
//                     (1,000,000 / 10,000 for each, and window / bare).
//   BM_EventDelay     the lateness of a 10 ms probe timer on the main thread while 10 series are fed
//                     at 100 Hz from data maps a second process writes (update interval 100 ms, a
//                     one-minute window), for 60 s or --event_seconds=N: p50_ms and p99_ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "EventDelay.h"
#include "ClsChartPlot.h"
#include "FormViewer.h"
#include "QVDateTime.h"
#include "QVGuid.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "datamap/DataMapPeers.h"

namespace {

// Probe time in seconds. main overwrites it from --event_seconds before any benchmark runs, and
// keeps it at 1 or more.
int EventSeconds = 60;

// Values of a slow sine with noise, keys one unit apart.
QVector<QCPGraphData> Points(int count) {
    QVector<QCPGraphData> data(count);
    // Keys rise with the index, so callers may pass the data to the series as already sorted. One
    // wave spans about 31,416 points: 10,000 points show roughly a third of it, 1,000,000 about 32
    // waves. Values stay between 10 and 93.
    for (int i = 0; i < count; ++i)
        data[i] = QCPGraphData(i, 50 + 40 * std::sin(i / 5000.0) + (i % 7) * 0.5);
    return data;
}

// A tag that needs no project behind it. IO.Active and Record.IO point at members of the same
// object, so a copied or moved TTag would still refer to the old one. Keep each at a fixed
// address.
struct TTag {
    TIOList IO;
    int32_t Active = 1;
    TLinkIOData Record;
    explicit TTag(const std::string& name) {
        IO.TagName = name;
        IO.Guid = NewGuid();
        IO.HasGuid = true;
        IO.Access = srtRead;
        IO.Active = &Active;
        IO.Decimals = 2;
        Record.Kind = likIO;
        Record.IO = &IO;
    }
};

void BM_ViewReplot(benchmark::State& state) {
    QWidget host;
    host.resize(1000, 700);
    host.show();
    TfrmViewer window(&host);
    window.setGeometry(0, 0, 990, 690);
    window.Config().ShowPoint = false;
    window.Config().XAxisMode = xmBuffer;
    TTag tag("load");
    TLinkIOData2* row = window.AddTagRow(&tag.Record, 0x00FF00);
    // The points go straight into the series, with no data map or acquisition involved. The true
    // says they are already sorted by key, which spares a sort.
    row->Series->data()->set(Points(int(state.range(0))), true);
    // The range spans every key, so all N points are in view and the replot has to deal with the
    // full load.
    window.Chart()->xAxis->setRange(0, double(state.range(0)));
    window.RefreshChart();
    for (auto _ : state)
        window.Chart()->replot(QCustomPlot::rpImmediateRefresh);
    state.counters["points"] = double(state.range(0));
}
// The argument and MinTime become part of the run's name, as in
// BM_ViewReplot/10000/min_time:2.000. main looks the results up by that text, so change both
// together.
BENCHMARK(BM_ViewReplot)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareReplot(benchmark::State& state) {
    QCustomPlot plot;
    plot.resize(990, 600);
    plot.show();
    QCPGraph* graph = plot.addGraph();
    graph->setPen(QPen(Qt::green));
    graph->data()->set(Points(int(state.range(0))), true);
    plot.xAxis->setRange(0, double(state.range(0)));
    // A fixed range that holds all values of Points (10 to 93), so nothing is clipped.
    plot.yAxis->setRange(-50, 200);
    plot.replot();
    for (auto _ : state)
        plot.replot(QCustomPlot::rpImmediateRefresh);
    state.counters["points"] = double(state.range(0));
}
BENCHMARK(BM_BareReplot)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Drives the writer process by text commands: make for each map, one feed for all of them, then
// stop and quit. The maps are made before their rows are added, and the probe starts only once
// window and writer both run.
void BM_EventDelay(benchmark::State& state) {
    TMapDump writer({}, QV_GRAPH_MAP_WRITER);
    if (writer.greeting != std::vector<std::string>{"ready"}) {
        state.SkipWithError("the map writer did not start");
        return;
    }
    QWidget host;
    host.resize(1000, 700);
    host.show();
    TfrmViewer window(&host);
    window.setGeometry(0, 0, 990, 690);
    window.SetUpdateInterval(100);
    window.Config().ShowPoint = false;
    // Held by pointer, because the rows receive the address of each Record and a growing vector
    // would otherwise move the tags.
    std::vector<std::unique_ptr<TTag>> tags;
    std::string feed = "feed 100";
    for (int i = 0; i < 10; ++i) {
        tags.push_back(std::make_unique<TTag>("series " + std::to_string(i)));
        const std::string guid = GuidToText(tags.back()->IO.Guid);
        if (writer.Command("make " + guid) != std::vector<std::string>{"ok"}) {
            state.SkipWithError("a map was not made");
            return;
        }
        // Only the red and blue bytes step, by 0x10 each, so the ten colours run from 0x00FF00 to
        // 0x90FF90 without a carry into green.
        window.AddTagRow(&tags.back()->Record, 0x00FF00 + i * 0x100010);
        feed += " " + guid;
    }
    // The window starts first; if it fails, the feed command is not sent at all.
    if (!window.DAQRun() || writer.Command(feed) != std::vector<std::string>{"ok"}) {
        state.SkipWithError("no run");
        return;
    }
    std::vector<double> lateness;
    for (auto _ : state)
        lateness = ProbeEventDelay(EventSeconds);
    // The reply is kept because it carries the number of records written, read below from the text
    // after "records ".
    const std::vector<std::string> stop = writer.Command("stop");
    window.DAQStop();
    writer.Command("quit");
    state.counters["p50_ms"] = Percentile(lateness, 0.50);
    state.counters["p99_ms"] = Percentile(lateness, 0.99);
    state.counters["max_ms"] = Percentile(lateness, 1.0);
    state.counters["points"] = double(window.Row(0)->Series->dataCount());
    if (!stop.empty() && stop[0].rfind("records ", 0) == 0)
        state.counters["records"] = std::stod(stop[0].substr(8));
}
// One run of a minute is the measurement: no repetitions.
BENCHMARK(BM_EventDelay)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

// Both sides of each ratio are registered in milliseconds, so the unit cancels out.
double RealTimePerIteration(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime();
}

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a value the caller has already set. The platform must be chosen
    // before QApplication is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    // Takes the option out of argv, so that neither QApplication nor RunRatioBenchmarks gets to
    // see it.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--event_seconds=", 16) == 0) {
            // Text that is not a number gives 0 from atoi and so becomes 1 second.
            EventSeconds = std::max(1, std::atoi(argv[i] + 16));
            // Moves the later arguments down by one together with the closing null pointer: with
            // argc 3 and i 1, two pointers move, argv[2] and the null.
            std::memmove(argv + i, argv + i + 1, sizeof(char*) * size_t(argc - i));
            --argc;
            // The next argument now stands at this index and has to be looked at too.
            --i;
        }
    QApplication app(argc, argv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    const char* view10k = "BM_ViewReplot/10000/min_time:2.000";
    const char* view1m = "BM_ViewReplot/1000000/min_time:2.000";
    reporter.PrintRatio("graph window replot, 1,000,000 / 10,000 points (goal <= 5)", view1m, view10k,
                        RealTimePerIteration);
    reporter.PrintRatio("bare QCustomPlot replot, 1,000,000 / 10,000 points",
                        "BM_BareReplot/1000000/min_time:2.000", "BM_BareReplot/10000/min_time:2.000",
                        RealTimePerIteration);
    reporter.PrintRatio("replot at 1,000,000 points, graph window / bare QCustomPlot", view1m,
                        "BM_BareReplot/1000000/min_time:2.000", RealTimePerIteration);
    benchmark::Shutdown();
    return 0;
}
