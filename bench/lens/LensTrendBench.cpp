// The time-trend chart offscreen, on host data logs written once into a temporary folder:
//   BM_TrendReplot/N  one replot of a chart whose one channel of N records is all in view (adaptive
//                     sampling, no point marks); the ratio of 1,000,000 to 10,000 closes the run
//                     ("ratio replot 1M/10k", goal at most 5);
//   BM_AddChannel     a channel of 1,000,000 records from its record view to a drawn series;
//   BM_CursorMove     the data cursor moved across ten channels of 1,000,000 records each (per move);
//   BM_SavePdf, BM_GetPicture  the chart's PDF file and its picture with those ten channels in view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPicture>
#include <QScrollArea>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ClsChartPlot.h"
#include "ClsProgramConfig.h"
#include "ClsQdfReader.h"
#include "FormGraph.h"
#include "LensDataFiles.h"
#include "common/TempFolder.h"

namespace {

constexpr int64_t Million = 1000000;

const TTempFolder& Folder() {
    static const TTempFolder folder("qv-bench-lenstrend-");
    return folder;
}

// A log of channels x records (record i at DayTime(i)), written once per size.
const std::string& Log(int channels, int64_t records) {
    static std::map<std::pair<int, int64_t>, std::string> paths;
    std::string& path = paths[{channels, records}];
    if (path.empty()) {
        path = (Folder().path / ("log_" + std::to_string(channels) + "_" + std::to_string(records) + ".qdf"))
                   .string();
        lensdata::WriteLargeQdf(path, channels, records);
    }
    return path;
}

// The opened log and a channel node for each of its channels, as the channel list makes them.
struct TOpenLog {
    explicit TOpenLog(const std::string& path) : Read(lens::ReadQDFFile(path)) {
        if (!Read.Source.HostData)
            return;
        for (const auto& channel : Read.Source.HostData->Channels) {
            auto copy = std::make_unique<lens::TChData_Info>(*channel);
            copy->NodeKind = lens::nkChannel;
            auto node = std::make_unique<lens::TDAQData_Info>();
            node->Type = lens::stHostData;
            node->Object = copy.get();
            Copies.push_back(std::move(copy));
            Nodes.push_back(std::move(node));
        }
    }
    std::vector<lens::TDAQData_Info*> All() const {
        std::vector<lens::TDAQData_Info*> nodes;
        for (const auto& node : Nodes)
            nodes.push_back(node.get());
        return nodes;
    }
    lens::TSourceRead Read;
    std::vector<std::unique_ptr<lens::TChData_Info>> Copies;
    std::vector<std::unique_ptr<lens::TDAQData_Info>> Nodes;
};

// A shown chart in a work space.
struct TChart {
    TChart() {
        Box.setWidget(new QWidget);
        Box.resize(1000, 700);
        Box.show();
        Chart = new lens::TfrmGraph(&Box);
        Chart->TakeServices({&Palette, nullptr, {}, nullptr});
        Chart->resize(990, 690);
        Chart->show();
        QApplication::processEvents();
    }
    ~TChart() { delete Chart; }
    QScrollArea Box;
    lens::TProgramConfig Palette;
    lens::TfrmGraph* Chart = nullptr;
};

void BM_TrendReplot(benchmark::State& state) {
    const int64_t records = state.range(0);
    TOpenLog log(Log(1, records));
    TChart chart;
    chart.Chart->Span = {int32_t(records / 3600 + 1), 0, 0}; // the whole channel in one page
    chart.Chart->AddChannels(log.All());
    chart.Chart->Chart1->replot();
    for (auto _ : state)
        chart.Chart->Chart1->replot(QCustomPlot::rpImmediateRefresh);
    state.counters["points"] = double(chart.Chart->SeriesOf(0)->dataCount());
}
BENCHMARK(BM_TrendReplot)->Arg(10000)->Arg(Million)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AddChannel(benchmark::State& state) {
    TOpenLog log(Log(1, Million));
    TChart chart;
    for (auto _ : state) {
        chart.Chart->AddChannels(log.All());
        chart.Chart->Chart1->replot(QCustomPlot::rpImmediateRefresh);
        state.PauseTiming();
        chart.Chart->RemoveAllChannels();
        state.ResumeTiming();
    }
    state.counters["records"] = double(Million);
}
BENCHMARK(BM_AddChannel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CursorMove(benchmark::State& state) {
    TOpenLog log(Log(10, Million));
    TChart chart;
    chart.Chart->AddChannels(log.All());
    chart.Chart->SetCursorMode(1);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, double(Million));
    for (auto _ : state)
        chart.Chart->MoveCursorTo(lensdata::DayTime(at(random)));
    state.counters["channels"] = double(log.Nodes.size());
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The chart's output with ten channels of 1,000,000 records each in view: its PDF file and its
// picture (time and size).
void BM_SavePdf(benchmark::State& state) {
    TOpenLog log(Log(10, Million));
    TChart chart;
    chart.Chart->Span = {int32_t(Million / 3600 + 1), 0, 0};
    chart.Chart->AddChannels(log.All());
    const std::string path = (Folder().path / "chart.pdf").string();
    for (auto _ : state)
        if (!chart.Chart->SaveImage(path, true))
            state.SkipWithError("the PDF was not written");
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_SavePdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GetPicture(benchmark::State& state) {
    TOpenLog log(Log(10, Million));
    TChart chart;
    chart.Chart->Span = {int32_t(Million / 3600 + 1), 0, 0};
    chart.Chart->AddChannels(log.All());
    int64_t bytes = 0;
    for (auto _ : state)
        bytes = chart.Chart->GetPicture()->size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_GetPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

double RealTimePerIteration(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    QApplication app(argc, argv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    reporter.PrintRatio("replot 1M/10k", "BM_TrendReplot/1000000/min_time:2.000",
                        "BM_TrendReplot/10000/min_time:2.000", RealTimePerIteration);
    benchmark::Shutdown();
    return 0;
}
