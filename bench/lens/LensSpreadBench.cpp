// The spreadsheet of the analysis program over host data logs of ten channels, written once into a
// temporary folder (1,000,000 and 1,000 records a channel):
//   BM_SpreadScroll/N   the window shown offscreen, 400 pages, a page per frame, painted (time per frame and
//                       frames per second); printed as "ratio scroll 1M/1k = ..." (goal <= 1.5);
//   BM_SpreadLastRow    the window scrolled to its last row and painted (p50_ms);
//   BM_SpreadCsv        the CSV export of the ten million-record channels (MB/s), against
//   BM_PlainWrite       writing the same bytes with a plain loop of line writes; "ratio csv/plain";
//   BM_SpreadFilter     the date filter over 1,000,000 records of one channel.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ClsQdfReader.h"
#include "FormSpread.h"
#include "LensDataFiles.h"
#include "common/TempFolder.h"

namespace {

using namespace lens;
using TClock = std::chrono::steady_clock;
constexpr int Channels = 10;

const TTempFolder& Folder() {
    static const TTempFolder folder("qv-bench-lensspread-");
    return folder;
}

// A host data log of ten channels, its node records as the channel list makes them.
struct TLog {
    explicit TLog(int64_t records) {
        const std::string path = (Folder().path / ("log" + std::to_string(records) + ".qdf")).string();
        lensdata::WriteLargeQdf(path, Channels, records);
        TSourceRead read = ReadQDFFile(path);
        if (!read.Source.HostData) {
            std::fprintf(stderr, "the log does not read\n");
            std::abort();
        }
        Source = std::move(read.Source.HostData);
        for (auto& channel : Source->Channels) {
            channel->NodeKind = nkChannel;
            auto entry = std::make_unique<TDAQData_Info>();
            entry->Type = stHostData;
            entry->Object = channel.get();
            entry->Name = path;
            Entries.push_back(std::move(entry));
        }
    }
    std::unique_ptr<TChData_List> Source;
    std::vector<std::unique_ptr<TDAQData_Info>> Entries;
};

const TLog& Log(int64_t records) {
    static const TLog million(1000000), thousand(1000);
    return records == 1000 ? thousand : million;
}

struct TShownSpread {
    explicit TShownSpread(const TLog& log) {
        Box.resize(1000, 700);
        Window = new TfrmSpread(&Box);
        Window->ShowMessage = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
        for (const auto& entry : log.Entries)
            Window->AddChannel(entry.get(), false);
        Box.show();
        Window->show();
        Window->resize(960, 640);
        QCoreApplication::processEvents();
    }
    ~TShownSpread() { delete Window; }
    QScrollBar* Bar() const { return Window->vst->verticalScrollBar(); }
    void Paint() const { Window->vst->viewport()->repaint(); }
    QScrollArea Box;
    TfrmSpread* Window = nullptr;
};

void BM_SpreadScroll(benchmark::State& state) {
    TShownSpread spread(Log(state.range(0)));
    QScrollBar* bar = spread.Bar();
    int64_t frames = 0;
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        spread.Paint();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
// A fixed number of frames: with repetitions run in turn, every repetition counts alike.
BENCHMARK(BM_SpreadScroll)
    ->Arg(1000000)
    ->Arg(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(400);

void BM_SpreadLastRow(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        TShownSpread spread(Log(1000000));
        const TClock::time_point start = TClock::now();
        spread.Window->vst->scrollToBottom();
        spread.Paint();
        const double took = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        ms.push_back(took);
        state.SetIterationTime(took / 1000);
    }
    state.counters["p50_ms"] = Percentile(ms, 0.5);
}
BENCHMARK(BM_SpreadLastRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

std::string CsvPath() {
    return (Folder().path / "spread.csv").string();
}

// The spreadsheet of the ten million-record channels, as the export takes it.
struct TCsvSpread {
    TCsvSpread() : Window(&Box) {
        for (const auto& entry : Log(1000000).Entries)
            Window.AddChannel(entry.get(), false);
    }
    bool Export(const std::string& path) {
        return Window.SaveRows(QString::fromStdString(path), TTableFormat::Csv).Written;
    }
    QScrollArea Box;
    TfrmSpread Window;
};

// The lines of the export, made once (before either benchmark, in whichever order they run).
const std::vector<std::string>& CsvLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> read;
        const std::string path = (Folder().path / "lines.csv").string();
        TCsvSpread spread;
        if (!spread.Export(path))
            return read;
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            read.push_back(line + '\n');
        return read;
    }();
    return lines;
}

void BM_SpreadCsv(benchmark::State& state) {
    TCsvSpread spread;
    int64_t bytes = 0;
    for (auto _ : state) {
        if (!spread.Export(CsvPath())) {
            state.SkipWithError("not written");
            return;
        }
        bytes += int64_t(std::filesystem::file_size(CsvPath()));
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SpreadCsv)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlainWrite(benchmark::State& state) {
    // The lines of the export, written again one by one.
    const std::vector<std::string>& lines = CsvLines();
    if (lines.empty()) {
        state.SkipWithError("no export to copy");
        return;
    }
    const std::string out = (Folder().path / "plain.csv").string();
    int64_t bytes = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        for (const std::string& line : lines)
            std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
        bytes += int64_t(std::filesystem::file_size(out));
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainWrite)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SpreadFilter(benchmark::State& state) {
    TSpreadGrid grid;
    grid.AddChannel(Log(1000000).Entries.front().get());
    const double start = lensdata::DayTime(100000), end = lensdata::DayTime(900000);
    for (auto _ : state) {
        grid.Search(start, end);
        benchmark::DoNotOptimize(grid.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SpreadFilter)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Log(1000000);
    CsvLines();
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    auto realTime = [](const benchmark::BenchmarkReporter::Run& run) { return run.GetAdjustedRealTime(); };
    reporter.PrintRatio("scroll 1M/1k", "BM_SpreadScroll/1000000/iterations:400/real_time",
                        "BM_SpreadScroll/1000/iterations:400/real_time", realTime);
    reporter.PrintRatio("csv/plain", "BM_SpreadCsv/iterations:1/real_time",
                        "BM_PlainWrite/iterations:1/real_time", realTime);
    benchmark::Shutdown();
    return 0;
}
