// The grid window under load, offscreen, with 10,000 tags whose data maps (a ring of 64 records
// each) graph_map_writer writes at 10 Hz in other processes (as many as the open-file limit asks):
//   BM_GridPass      the update passes of the running grid at an interval of 100 ms for
//                    --pass_seconds (10): p50_ms and p99_ms of a pass, from the start of its reads
//                    until the main thread applied its batch, and read_p50_ms, read_p99_ms of the
//                    worker's part (the reads and the rows' new values). Halfway between two passes
//                    the bare reader's GetData sweeps the same 10,000 maps in a process of its own
//                    (this program with --bare_sweeper): bare_p50_ms, bare_p99_ms, so that grid
//                    and bare meet the same moments of a shared machine;
//   BM_BareGetData   the bare reader's sweeps alone, every 100 ms: p50_ms and p99_ms of a sweep;
//   BM_PassReadHere  the grid's pass code alone (TGridPass::Read) on this thread every 100 ms.
//                    All repeated and interleaved; the ratio lines compare p50 and p99 of every
//                    pass with those of every sweep between the passes, over the whole run (the
//                    p99 of one repetition is only its slowest pass or two; grid / bare, goal
//                    <= 2); a last line gives the grid's p99 against the interval.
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
#include <iostream>
#include <memory>
#include <sstream>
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
int PassSeconds = 10;
int EventSeconds = 20;

// Every time of the run by what was timed, over all repetitions.
std::vector<double> AllApplied, AllReads, AllSweeps;

void Pool(std::vector<double>& all, const std::vector<double>& times) {
    all.insert(all.end(), times.begin(), times.end());
}

struct TTag {
    TIOList IO;
    int32_t Active = 1;
    TLinkIOData Record;
    TTag(int n, const GUID& guid) {
        IO.TagName = "tag " + std::to_string(n);
        IO.Guid = guid;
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
                Tags.push_back(std::make_unique<TTag>(i, NewGuid()));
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

using TClock = std::chrono::steady_clock;

// Runs sweep every interval from first until end; the time of each sweep but the first, ms.
std::vector<double> TimedSweeps(const std::function<void()>& sweep, TClock::time_point next,
                                TClock::time_point end) {
    std::vector<double> times;
    std::this_thread::sleep_until(next);
    for (bool first = true; next < end; first = false) {
        const auto start = TClock::now();
        sweep();
        if (!first)
            times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - start).count());
        next += std::chrono::milliseconds(IntervalMs);
        std::this_thread::sleep_until(next);
    }
    return times;
}

// The same from now for the pass seconds.
std::vector<double> TimedSweeps(const std::function<void()>& sweep) {
    const auto start = TClock::now();
    return TimedSweeps(sweep, start, start + std::chrono::seconds(PassSeconds));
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

// One sweep of the bare reader's GetData over every map; adds the bytes it was given.
void SweepAll(TReadMapFile& reader, int64_t& bytes) {
    for (int i = 0; i < TagCount; ++i) {
        int len = 0;
        benchmark::DoNotOptimize(reader.GetData(i, len));
        bytes += len;
    }
}

// The bare reader in a process of its own: this program again with --bare_sweeper (a reader keeps
// a descriptor per map, and the grid's and this one's 20,000 would pass the usual hard limit).
class TBareSweeper {
public:
    static TBareSweeper& Get() {
        static TBareSweeper sweeper;
        return sweeper;
    }
    bool Open() const { return open; }
    // Sweeps every interval from first until end in the other process; steady_clock is the same
    // clock there.
    bool Start(TClock::time_point first, TClock::time_point end) {
        return peer.Command("sweep " + std::to_string(first.time_since_epoch().count()) + " " +
                            std::to_string(end.time_since_epoch().count())) == std::vector<std::string>{"ok"};
    }
    // The times of those sweeps, ms, once they are done.
    std::vector<double> Times() {
        std::vector<double> times;
        const std::vector<std::string> lines = peer.Command("times");
        if (lines.size() == 1 && lines[0].rfind("times", 0) == 0) {
            std::istringstream in(lines[0].substr(5));
            for (double t; in >> t;)
                times.push_back(t);
        }
        return times;
    }

private:
    TBareSweeper() : peer({"--bare_sweeper"}, "/proc/self/exe") {
        std::string line = "open";
        for (const auto& tag : TFedMaps::Get().Tags)
            line += " " + GuidToText(tag->IO.Guid);
        open = peer.greeting == std::vector<std::string>{"ready"} &&
               peer.Command(line) == std::vector<std::string>{"ok"};
    }
    ~TBareSweeper() { peer.Command("quit"); }
    TMapDump peer;
    bool open = false;
};

// The other side of TBareSweeper, on standard input and output; every answer ends with "end":
//   open GUID...   opens a reader on the 10,000 maps: "ok" or "fail"
//   sweep FIRST END  sweeps in the background (steady-clock ticks): "ok", "fail" while one runs
//   times          waits for the sweeps: "times MS..."
//   quit
int RunBareSweeper() {
    std::vector<std::unique_ptr<TTag>> tags;
    TReadMapFile reader;
    std::thread sweeper;
    std::vector<double> times;
    std::cout << "ready\nend" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "open") {
            GUID guid{};
            for (std::string text; in >> text && GuidFromText(text, guid);) {
                tags.push_back(std::make_unique<TTag>(int(tags.size()), guid));
                reader.Add(&tags.back()->IO);
            }
            const bool open = tags.size() == TagCount && reader.Open(true) == TagCount;
            std::cout << (open ? "ok" : "fail") << "\nend" << std::endl;
        } else if (word == "sweep" && !sweeper.joinable()) {
            TClock::rep first = 0, end = 0;
            in >> first >> end;
            sweeper = std::thread([&, first, end] {
                int64_t bytes = 0;
                times = TimedSweeps([&] { SweepAll(reader, bytes); }, TClock::time_point(TClock::duration(first)),
                                    TClock::time_point(TClock::duration(end)));
            });
            std::cout << "ok\nend" << std::endl;
        } else if (word == "times") {
            if (sweeper.joinable())
                sweeper.join();
            std::cout << "times";
            for (double t : times)
                std::cout << ' ' << t;
            std::cout << "\nend" << std::endl;
        } else if (word == "quit") {
            break;
        } else {
            std::cout << "fail\nend" << std::endl; // unknown, or a sweep while one runs
        }
    }
    if (sweeper.joinable())
        sweeper.join();
    reader.Close();
    return 0;
}

void BM_GridPass(benchmark::State& state) {
    if (!TFedMaps::Get().Error().empty()) {
        state.SkipWithError(TFedMaps::Get().Error().c_str());
        return;
    }
    TBareSweeper& bare = TBareSweeper::Get();
    if (!bare.Open()) {
        state.SkipWithError("the bare reader's process did not open every map");
        return;
    }
    TRunningGrid grid;
    if (!grid.Running) {
        state.SkipWithError("the grid did not run");
        return;
    }
    std::vector<TViewPassTime> passes;
    std::vector<double> sweeps;
    for (auto _ : state) {
        // The grid's worker began its first pass in DAQRun: the sweeps start halfway to its second.
        const auto start = TClock::now();
        if (!bare.Start(start + std::chrono::milliseconds(IntervalMs / 2), start + std::chrono::seconds(PassSeconds))) {
            state.SkipWithError("the bare reader's process did not sweep");
            return;
        }
        RunEventLoop(PassSeconds * 1000);
        sweeps = bare.Times();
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
    Pool(AllApplied, applied);
    Pool(AllReads, reads);
    Pool(AllSweeps, sweeps);
    state.counters["p50_ms"] = Percentile(applied, 0.50);
    state.counters["p99_ms"] = Percentile(applied, 0.99);
    state.counters["read_p50_ms"] = Percentile(reads, 0.50);
    state.counters["read_p99_ms"] = Percentile(reads, 0.99);
    state.counters["bare_p50_ms"] = Percentile(sweeps, 0.50);
    state.counters["bare_p99_ms"] = Percentile(sweeps, 0.99);
    state.counters["passes"] = double(passes.size());
    state.counters["writers"] = double(TFedMaps::Get().Writers());
}
BENCHMARK(BM_GridPass)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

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
        times = TimedSweeps([&] { SweepAll(maps.Reader, bytes); });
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
    if (argc == 2 && std::strcmp(argv[1], "--bare_sweeper") == 0)
        return RunBareSweeper();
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
    // p50 and p99 of every pass and of every sweep between the passes, grid / bare.
    const auto printRatio = [](const char* what, const std::vector<double>& grid,
                               const std::vector<double>& bare, double p) {
        if (!grid.empty() && !bare.empty() && Percentile(bare, p) > 0)
            std::printf("ratio %s = %.3f\n", what, Percentile(grid, p) / Percentile(bare, p));
    };
    printRatio("grid pass p50 / bare GetData sweep p50, 10,000 maps (goal <= 2)", AllApplied, AllSweeps, 0.50);
    printRatio("grid pass p99 / bare GetData sweep p99, 10,000 maps (goal <= 2)", AllApplied, AllSweeps, 0.99);
    // The worker's part of a pass against the same sweep.
    printRatio("grid worker reads p50 / bare GetData sweep p50", AllReads, AllSweeps, 0.50);
    if (!AllApplied.empty())
        std::printf("grid pass p99 = %.2f ms of the %d ms interval (goal < %d), %zu passes, %zu sweeps\n",
                    Percentile(AllApplied, 0.99), IntervalMs, IntervalMs, AllApplied.size(), AllSweeps.size());
    benchmark::Shutdown();
    return 0;
}
