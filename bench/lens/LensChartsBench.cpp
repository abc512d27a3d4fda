// The vertical trend chart offscreen, on host data logs written once into a temporary folder:
//   BM_VerticalReplot/N  one replot of a vertical chart whose one channel of N records is all in
//                        view (adaptive sampling along the time axis up the plot, no point marks);
//                        the ratio of 1,000,000 to 10,000 closes the run ("ratio vertical replot
//                        1M/10k", goal at most 5).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchRatio.h"
#include "ClsChartPlot.h"
#include "LensChartRig.h"

namespace {

using namespace lensbench;

void BM_VerticalReplot(benchmark::State& state) {
    const int64_t records = state.range(0);
    TOpenLog log(Log(1, records));
    TChart chart(true);
    chart.Chart->Span = {int32_t(records / 3600 + 1), 0, 0}; // the whole channel in one page
    chart.Chart->AddChannels(log.All());
    chart.Chart->Chart1->replot();
    for (auto _ : state)
        chart.Chart->Chart1->replot(QCustomPlot::rpImmediateRefresh);
    state.counters["points"] = double(chart.Chart->SeriesOf(0)->dataCount());
}
BENCHMARK(BM_VerticalReplot)->Arg(10000)->Arg(Million)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    reporter.PrintRatio("vertical replot 1M/10k", "BM_VerticalReplot/1000000/min_time:2.000",
                        "BM_VerticalReplot/10000/min_time:2.000", RealTimePerIteration);
    benchmark::Shutdown();
    return 0;
}
