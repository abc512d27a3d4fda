// CPU time of the whole process per 1,000 samples while one unit polls 50 I/Os, one request each,
// at the minimum frame time (4 ms) against the libmodbus slave on 127.0.0.1: the acquisition
// thread, the master's engine, decoding on the main thread and the data-map writes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "ClsInterface.h"
#include "EngineLink.h"
#include "MbmPeers.h"

namespace {

void BM_UnitSamples(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench_nodecell";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TPeerProcess slave({QV_NODECELL_SLAVE, "0"}, "ready");
    if (!slave.Ready()) {
        state.SkipWithError("the slave did not start");
        return;
    }
    auto link = std::make_unique<TEngineLink>(std::stoi(slave.ReadyLine().substr(6)));
    TEngineLink* unit = link.get();
    unit->FrameTime = static_cast<int>(state.range(0));
    unit->Interval = 0;
    for (int i = 0; i < 50; ++i)
        unit->Items.push_back(HoldingIO(i + 1, "io" + std::to_string(i)));
    ClsInterface acquisition;
    acquisition.SetUnitLink(std::move(link));
    acquisition.Connect(nullptr);
    if (!acquisition.DAQRun(drFirst)) {
        state.SkipWithError("no maps");
        return;
    }
    for (auto _ : state) {
        const int64_t target = acquisition.SampleCount() + 1000;
        // Every answer is a posted event: the main thread sleeps until one comes.
        while (acquisition.SampleCount() < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    acquisition.DAQStop(drFirst);
    state.counters["samples_per_s"] =
        benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnitSamples)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
