// The time-trend chart offscreen, on host data logs written once into a temporary folder:
//   BM_TrendReplot/N  one replot of a chart whose one channel of N records is all in view (adaptive
//                     sampling, no point marks); the ratio of 1,000,000 to 10,000 closes the run
//                     ("ratio replot 1M/10k", goal at most 5);
//   BM_AddChannel     a channel of 1,000,000 records from its record view to a drawn series;
//   BM_CursorMove     the data cursor moved across ten channels of 1,000,000 records each (per move);
//   BM_SavePdf, BM_GetPicture  the chart's PDF file and its picture with those ten channels in view;
//   BM_TrendWheel/N   one mouse-wheel step (no key: the span and the value maximum) on a chart of
//                     three channels of N records each and its repaint; the ratio of 1,000,000 to
//                     10,000 closes the run ("ratio wheel 1M/10k", goal at most 2).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPicture>
#include <QScrollArea>
#include <QWheelEvent>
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
#include "LensChartRig.h"

namespace {

using namespace lensbench;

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
// Fixed iterations: repetitions run in turn then count alike.
BENCHMARK(BM_TrendReplot)->Arg(10000)->Arg(Million)->Unit(benchmark::kMillisecond)->Iterations(30);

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
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond)->Iterations(2000);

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

void BM_TrendWheel(benchmark::State& state) {
    const int64_t records = state.range(0);
    TOpenLog log(Log(3, records));
    TChart chart;
    chart.Chart->AddChannels(log.All());
    chart.Chart->Chart1->replot();
    QWidget* plot = chart.Chart->Chart1;
    const QPointF at(plot->width() / 2.0, plot->height() / 2.0);
    bool up = true;
    for (auto _ : state) {
        // a notch up, then one down: the span stays near its start
        QWheelEvent wheel(at, plot->mapToGlobal(at), {}, {0, up ? 120 : -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &wheel);
        up = !up;
        QApplication::processEvents(); // the queued repaint
        plot->repaint();
    }
    state.counters["points"] = double(chart.Chart->SeriesOf(0)->dataCount());
}
BENCHMARK(BM_TrendWheel)
    ->Arg(10000)
    ->Arg(Million)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->UseRealTime();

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
    reporter.PrintRatio("replot 1M/10k", "BM_TrendReplot/1000000/iterations:30",
                        "BM_TrendReplot/10000/iterations:30", RealTimePerIteration);
    reporter.PrintRatio("wheel 1M/10k", "BM_TrendWheel/1000000/iterations:40/real_time",
                        "BM_TrendWheel/10000/iterations:40/real_time", RealTimePerIteration);
    benchmark::Shutdown();
    return 0;
}
