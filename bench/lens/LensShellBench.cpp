// bin/QuorLens started as the user starts it, offscreen, on a program folder of its own and in a
// private runtime folder of this process (its instance mark, hand-over socket and traces):
//   BM_StartToShown    from the process start to its main window shown, past the start-up timer
//                      (the line "QuorLens: ready"); each instance is then killed;
//   BM_HandOverRoundTrip  from a second start's process start, with one path as its argument, to
//                      the first instance's drop-file timer taking that path (its trace line).
// Each gives p50_ms and p99_ms over its iterations. Figures only.
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "LensProcess.h"
#include "common/ProgramFolderCopy.h"
#include "common/TempFolder.h"
#include "common/TraceListener.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

void Report(benchmark::State& state, const std::vector<double>& ms) {
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
}

struct TFolder {
    TFolder() { MakeProgramFolderCopy(QV_BIN_DIR, Temp.path, false); }
    std::string Path() const { return Temp.path.string(); }
    TTempFolder Temp{"qv-bench-lens-"};
};

void BM_StartToShown(benchmark::State& state) {
    const TFolder folder;
    std::vector<double> ms;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        TLensProcess first({}, folder.Path());
        if (!first.Ready()) {
            state.SkipWithError("QuorLens did not get ready");
            return;
        }
        ms.push_back(MsSince(start));
        state.SetIterationTime(ms.back() / 1000);
        first.Signal(SIGKILL);
        first.Ended();
    }
    Report(state, ms);
}
BENCHMARK(BM_StartToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HandOverRoundTrip(benchmark::State& state) {
    const TFolder folder;
    TTraceListener traces;
    TLensProcess first({}, folder.Path());
    if (!first.Ready()) {
        state.SkipWithError("QuorLens did not get ready");
        return;
    }
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        const std::string path = "/data/bench run " + std::to_string(++n) + ".qdf";
        traces.Drain();
        const TClock::time_point start = TClock::now();
        TLensProcess second({QString::fromStdString(path)}, folder.Path());
        if (!traces.WaitFor("pending file " + path)) {
            state.SkipWithError("the path did not arrive");
            return;
        }
        ms.push_back(MsSince(start));
        state.SetIterationTime(ms.back() / 1000);
        second.Ended();
    }
    Report(state, ms);
}
BENCHMARK(BM_HandOverRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
