// The grid window under load, offscreen, with 10,000 tags whose data maps (a ring of 64 records
// each) graph_map_writer writes at 10 Hz in other processes (as many as the open-file limit asks):
//   BM_GridPass      the update passes of the running grid at an interval of 100 ms for
//                    --pass_seconds (5): p50_ms and p99_ms of a pass, from the start of its reads
//                    until the main thread applied its batch, and read_p50_ms, read_p99_ms of the
//                    worker's part (the reads and the rows' new values);
//   BM_BareGetData   the bare reader's GetData over the same 10,000 maps every 100 ms: p50_ms and
//                    p99_ms of a sweep;
//   BM_PassReadHere  the grid's pass code alone (TGridPass::Read) on this thread every 100 ms. Both repeated and interleaved; the ratio lines compare the
//                    medians (grid / bare, goal <= 2) and give the grid's p99 against the interval.
//   BM_ScrollEventDelay  the lateness of a 10 ms probe timer on the main thread while the running
//                    grid scrolls a row every 20 ms, for --event_seconds (20): p50_ms, p99_ms
//                    (goal <= 100), max_ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "EventDelay.h"
#include "ClsGridPass.h"
#include "ClsReadMapFile.h"
#include "ClsViewWorker.h"
#include "DAQData.h"
#include "FormGridView.h"
#include "QVGuid.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "datamap/DataMapPeers.h"

namespace {

constexpr int TagCount = 10000;
constexpr int IntervalMs = 100;
constexpr int FeedHz = 10;
constexpr int RingRecords = 64;
int PassSeconds = 5;
int EventSeconds = 20;

struct TTag {
    TIOList IO;
    int32_t Active = 1;
    TLinkIOData Record;
    explicit TTag(int n) {
        IO.TagName = "tag " + std::to_string(n);
        IO.Guid = NewGuid();
        IO.HasGuid = true;
        IO.Access = srtRead;
        IO.SignalType = stAnalog;
        IO.Active = &Active;
        IO.Decimals = 2;
        Record.Kind = likIO;
        Record.IO = &IO;
    }
};

// The writer processes with the 10,000 maps they feed, made once for the program. A writer keeps
// two descriptors per map (the creator's and the writer's), so the maps are shared out over as
// many writers as the open-file limit asks.
class TFedMaps {
public:
    static TFedMaps& Get() {
        static TFedMaps maps;
        return maps;
    }
    const std::string& Error() const { return error; }
    std::vector<std::unique_ptr<TTag>> Tags;
    size_t Writers() const { return writers.size(); }

private:
    TFedMaps() {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        const int perWriter = std::max(1, int((limit.rlim_cur - 64) / 2));
        const std::string ring = " " + std::to_string(RingRecords * DAQRecordBytes);
        for (int first = 0; first < TagCount; first += perWriter) {
            auto writer = std::make_unique<TMapDump>(std::vector<std::string>{}, QV_GRAPH_MAP_WRITER);
            if (writer->greeting != std::vector<std::string>{"ready"}) {
                error = "a map writer did not start";
                return;
            }
            std::string feed = "feed " + std::to_string(FeedHz);
            for (int i = first; i < std::min(TagCount, first + perWriter); ++i) {
                Tags.push_back(std::make_unique<TTag>(i));
                const std::string guid = GuidToText(Tags.back()->IO.Guid);
                if (writer->Command("make " + guid + ring) != std::vector<std::string>{"ok"}) {
                    error = "map " + std::to_string(i) + " was not made";
                    return;
                }
                feed += " " + guid;
            }
            if (writer->Command(feed) != std::vector<std::string>{"ok"}) {
                error = "a feed did not start";
                return;
            }
            writers.push_back(std::move(writer));
        }
    }
    ~TFedMaps() {
        for (const auto& writer : writers) {
            writer->Command("stop");
            writer->Command("quit");
        }
    }
    std::vector<std::unique_ptr<TMapDump>> writers;
    std::string error;
};

// A shown grid window holding every fed tag, running at the interval.
struct TRunningGrid {
    QWidget Host;
    std::unique_ptr<TfrmGridView> Window;
    bool Running = false;
    TRunningGrid() {
        Host.resize(1000, 700);
        Host.show();
        Window = std::make_unique<TfrmGridView>(&Host);
        Window->setGeometry(0, 0, 990, 690);
        Window->show();
        Window->SetUpdateInterval(IntervalMs);
        for (const auto& tag : TFedMaps::Get().Tags)
            Window->AppendRow(&tag->Record);
        Window->SetConnected();
        Running = Window->DAQRun();
    }
    ~TRunningGrid() { Window->DAQStop(); }
};

void RunEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_GridPass(benchmark::State& state) {
    if (!TFedMaps::Get().Error().empty()) {
        state.SkipWithError(TFedMaps::Get().Error().c_str());
        return;
    }
    TRunningGrid grid;
    if (!grid.Running) {
        state.SkipWithError("the grid did not run");
        return;
    }
    std::vector<TViewPassTime> passes;
    for (auto _ : state) {
        RunEventLoop(PassSeconds * 1000);
        passes = grid.Window->PassTimes();
    }
    // The first pass reads what piled up before the run.
    if (!passes.empty())
        passes.erase(passes.begin());
    std::vector<double> reads, applied;
    for (const TViewPassTime& t : passes) {
        reads.push_back(t.Read);
        applied.push_back(t.Applied);
    }
    state.counters["p50_ms"] = Percentile(applied, 0.50);
    state.counters["p99_ms"] = Percentile(applied, 0.99);
    state.counters["read_p50_ms"] = Percentile(reads, 0.50);
    state.counters["read_p99_ms"] = Percentile(reads, 0.99);
    state.counters["passes"] = double(passes.size());
    state.counters["writers"] = double(TFedMaps::Get().Writers());
}
BENCHMARK(BM_GridPass)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Runs sweep every interval for the pass seconds; the time of each sweep but the first, ms.
std::vector<double> TimedSweeps(const std::function<void()>& sweep) {
    std::vector<double> times;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(PassSeconds);
    auto next = std::chrono::steady_clock::now();
    for (bool first = true; next < end; first = false) {
        const auto start = std::chrono::steady_clock::now();
        sweep();
        if (!first)
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        next += std::chrono::milliseconds(IntervalMs);
        std::this_thread::sleep_until(next);
    }
    return times;
}

// The reader of every fed map, opened.
struct TOpenReader {
    TReadMapFile Reader;
    bool Open = false;
    TOpenReader() {
        for (const auto& tag : TFedMaps::Get().Tags)
            Reader.Add(&tag->IO);
        Open = Reader.Open(true) == TagCount;
    }
    ~TOpenReader() { Reader.Close(); }
};

void BM_BareGetData(benchmark::State& state) {
    if (!TFedMaps::Get().Error().empty()) {
        state.SkipWithError(TFedMaps::Get().Error().c_str());
        return;
    }
    TOpenReader maps;
    if (!maps.Open) {
        state.SkipWithError("not every map opened");
        return;
    }
    std::vector<double> times;
    int64_t bytes = 0;
    for (auto _ : state)
        times = TimedSweeps([&] {
            for (int i = 0; i < TagCount; ++i) {
                int len = 0;
                benchmark::DoNotOptimize(maps.Reader.GetData(i, len));
                bytes += len;
            }
        });
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["records"] = double(bytes / DAQRecordBytes);
}
BENCHMARK(BM_BareGetData)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The grid's pass code alone (TGridPass::Read over the same maps, on this thread, every 100 ms),
// without the worker thread and the main thread's part.
void BM_PassReadHere(benchmark::State& state) {
    if (!TFedMaps::Get().Error().empty()) {
        state.SkipWithError(TFedMaps::Get().Error().c_str());
        return;
    }
    TOpenReader maps;
    if (!maps.Open) {
        state.SkipWithError("not every map opened");
        return;
    }
    std::vector<TGridRowRead> reads;
    for (const auto& tag : TFedMaps::Get().Tags) {
        TGridRowRead& read = reads.emplace_back();
        read.Slot = read.ReaderIndex = int(reads.size()) - 1;
        read.IO = &tag->IO;
        read.Active = tag->IO.Active;
        read.Signal = tag->IO.SignalType;
    }
    std::vector<TGridRowUpdate> updates;
    updates.reserve(reads.size());
    std::vector<double> times;
    for (auto _ : state)
        times = TimedSweeps([&] {
            updates.clear();
            TGridPass::Read(maps.Reader, reads, GridTickNow(), updates);
        });
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["p99_ms"] = Percentile(times, 0.99);
}
BENCHMARK(BM_PassReadHere)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ScrollEventDelay(benchmark::State& state) {
    if (!TFedMaps::Get().Error().empty()) {
        state.SkipWithError(TFedMaps::Get().Error().c_str());
        return;
    }
    TRunningGrid grid;
    if (!grid.Running) {
        state.SkipWithError("the grid did not run");
        return;
    }
    QScrollBar* bar = grid.Window->vst->verticalScrollBar();
    QTimer scroll;
    QObject::connect(&scroll, &QTimer::timeout, [&] {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->singleStep());
    });
    scroll.start(20);
    std::vector<double> lateness;
    for (auto _ : state)
        lateness = ProbeEventDelay(EventSeconds);
    state.counters["p50_ms"] = Percentile(lateness, 0.50);
    state.counters["p99_ms"] = Percentile(lateness, 0.99);
    state.counters["max_ms"] = Percentile(lateness, 1.0);
    state.counters["passes"] = double(grid.Window->Passes());
}
// One run is the measurement: no repetitions.
BENCHMARK(BM_ScrollEventDelay)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

// The writer and the reader keep descriptors per map: raise the limit on open files first (the
// writer inherits it), beyond the hard limit where the process may.
void RaiseOpenFileLimit() {
    constexpr rlim_t Wanted = 8 * TagCount;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= Wanted)
        return;
    rlimit raised{Wanted, std::max(Wanted, limit.rlim_max)};
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool TakeSeconds(const char* arg, const char* option, int& seconds) {
    const size_t n = std::strlen(option);
    if (std::strncmp(arg, option, n) != 0)
        return false;
    seconds = std::max(1, std::atoi(arg + n));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    for (int i = 1; i < argc; ++i)
        if (TakeSeconds(argv[i], "--event_seconds=", EventSeconds) ||
            TakeSeconds(argv[i], "--pass_seconds=", PassSeconds)) {
            std::memmove(argv + i, argv + i + 1, sizeof(char*) * size_t(argc - i));
            --argc;
            --i;
        }
    RaiseOpenFileLimit();
    QApplication app(argc, argv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    const std::string grid = "BM_GridPass/iterations:1/real_time";
    const std::string bare = "BM_BareGetData/iterations:1/real_time";
    reporter.PrintRatio("grid pass p50 / bare GetData sweep p50, 10,000 maps (goal <= 2)", grid, bare,
                        Counter("p50_ms"));
    reporter.PrintRatio("grid pass p99 / bare GetData sweep p99, 10,000 maps (goal <= 2)", grid, bare,
                        Counter("p99_ms"));
    // The worker's part of a pass against the same sweep.
    reporter.PrintRatio("grid worker reads p50 / bare GetData sweep p50", grid, bare,
                        [](const benchmark::BenchmarkReporter::Run& run) {
                            return Counter(run.counters.count("read_p50_ms") ? "read_p50_ms" : "p50_ms")(run);
                        });
    if (const auto p99 = reporter.Median(grid, Counter("p99_ms")))
        std::printf("grid pass p99 = %.2f ms of the %d ms interval (goal < %d)\n", *p99, IntervalMs,
                    IntervalMs);
    benchmark::Shutdown();
    return 0;
}
