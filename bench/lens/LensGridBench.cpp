// The database grid window and the reports of the analysis program, on an SQLite file of
// 1,000,000 rows of 4 columns written once into a temporary folder:
//   BM_GridFetchAll       the grid's model reading every row of SELECT * FROM t (every cell's text),
//   BM_Sqlite3Tool        the sqlite3 command-line tool running the same query on the same file,
//                         its output discarded; printed as "ratio grid/sqlite3 = ..." (goal <= 3);
//   BM_GridLastPage       the window opened on the table until its last page is painted (p50_ms);
//   BM_GridScroll         a page per frame, painted (frames per second), and the resident memory
//                         grown after scrolling end to end (rss_growth_mb, bounded);
//   BM_ReportPdf          a 1,000-page grid report written to PDF (pages per second);
//   BM_PreviewBuild       the preview built for a 100-page report (p50_ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchRatio.h"
#include "ClsDBModule.h"
#include "ClsGridModel.h"
#include "FormDBGrid.h"
#include "FormLensPrevReport.h"
#include "FormReportGrid.h"
#include "common/TempFolder.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace lens;
// The recursion in Table() spells the same 1,000,000 out in its SQL, so the two must change
// together. Ids run from 1 to Rows, which BM_GridLastPage relies on to recognise the last row.
constexpr int Rows = 1000000;

double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Made at first use and held until the process ends, so the database and the PDF stay reachable to
// every benchmark here.
const TTempFolder& Folder() {
    static const TTempFolder folder("qv-bench-lensgrid-");
    return folder;
}

// The static initialiser runs the SQL once per process, and later calls only return the path. The
// recursion counts i from 1 up to 1,000,000, so the last row holds level 500000.0 and the note
// "row 1000000". A failed statement aborts the run, since no benchmark could work on a partial
// table.
const std::string& Table() {
    static const std::string path = [] {
        const std::string p = (Folder().path / "million.db").string();
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        char* message = nullptr;
        if (sqlite3_exec(db,
                         "CREATE TABLE t (id INTEGER, level REAL, note TEXT, taken TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                         "INSERT INTO t SELECT i, i * 0.5, 'row ' || i, '2026-03-14 08:00:00' FROM n;",
                         nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
            std::abort();
        }
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// Connects to the file and only stores the statement. Callers pass the module on to a grid model
// or window, and keep it in a local declared first so that it outlives them.
std::unique_ptr<TDBModule> Module(const std::string& sql) {
    auto module = std::make_unique<TDBModule>();
    module->Connection.Provider = "SQLite";
    module->Connection.Database = Table();
    module->Connect();
    module->GetTableList();
    module->SQL = sql;
    return module;
}

// The second field of statm is the resident size in pages. With 4096-byte pages each one counts as
// 4 KB, so 5,000 pages give 20,000. If the file can't be read, the result is 0.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_GridFetchAll(benchmark::State& state) {
    const auto module = Module("SELECT * FROM t");
    for (auto _ : state) {
        // A new model for each pass puts the opening of the statement inside the measured time and
        // keeps rows held by an earlier model out of it.
        TGridModel model;
        model.Open(*module, module->SQL);
        if (model.rowCount() != Rows) {
            state.SkipWithError("not a million rows");
            return;
        }
        // Adding up the text lengths makes every one of the 4,000,000 cells produce its string,
        // and DoNotOptimize keeps that work from being dropped.
        qint64 characters = 0;
        for (int row = 0; row < Rows; ++row)
            for (int column = 0; column < 4; ++column)
                characters += model.data(model.index(row, column)).toString().size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_GridFetchAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Sqlite3Tool(benchmark::State& state) {
    for (auto _ : state) {
        QProcess tool;
        // The output goes straight to the null device, so no time is spent passing it through a
        // pipe to this process.
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.start(QStringLiteral("sqlite3"),
                   {QString::fromStdString(Table()), QStringLiteral("SELECT * FROM t;")});
        // False covers both a tool that could not be started and one still running after 120
        // seconds. The measured time includes starting the process.
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
            state.SkipWithError("sqlite3 did not run");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Sqlite3Tool)->UseRealTime()->Unit(benchmark::kMillisecond);

// The window on a box of its own, shown offscreen.
struct TShownGrid {
    TShownGrid() {
        Box.resize(1000, 700);
        Window = new TfrmDBGrid(&Box);
        Window->ShowMessage = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
        Box.show();
        Window->show();
        Window->resize(960, 640);
        // Delivers the pending show and resize events now, so they don't fall into a caller's
        // timing.
        QCoreApplication::processEvents();
    }
    // Window is a child of Box. Deleting it here, while Box still exists, detaches it, so Box
    // doesn't delete it a second time.
    ~TShownGrid() { delete Window; }
    QScrollBar* Bar() const { return Window->LMDDBGrid1->verticalScrollBar(); }
    // repaint() draws before it returns, whereas update() would only queue the drawing and leave
    // it out of the timing.
    void Paint() const { Window->LMDDBGrid1->viewport()->repaint(); }
    QScrollArea Box;
    TfrmDBGrid* Window = nullptr;
};

void BM_GridLastPage(benchmark::State& state) {
    const auto module = Module("SELECT * FROM t");
    std::vector<double> ms;
    for (auto _ : state) {
        TShownGrid grid;
        const TClock::time_point start = TClock::now();
        grid.Window->SetDBModule(*module);
        grid.Window->LMDDBGrid1->scrollToBottom();
        grid.Paint();
        ms.push_back(MsSince(start));
        // Manual time is given in seconds: 250 ms is passed as 0.25. Building the window before
        // the clock starts and the check below stay out of it.
        state.SetIterationTime(ms.back() / 1000);
        // Row indices start at 0 and ids at 1, so index 999,999 must hold 1,000,000.
        if (grid.Window->TagSource->data(grid.Window->TagSource->index(Rows - 1, 0)).toInt() != Rows) {
            state.SkipWithError("the last row is not there");
            return;
        }
    }
    state.counters["p50_ms"] = Percentile(ms, 0.5);
}
BENCHMARK(BM_GridLastPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridScroll(benchmark::State& state) {
    const auto module = Module("SELECT * FROM t");
    TShownGrid grid;
    // Taken with the empty window already shown, so the growth covers the opened table and the
    // scrolling but not the window itself.
    const long before = ResidentKb();
    grid.Window->SetDBModule(*module);
    QScrollBar* bar = grid.Bar();
    qint64 frames = 0;
    for (auto _ : state) {
        // Moves one page down per frame and returns to the top once the end is reached.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        grid.Paint();
        ++frames;
    }
    state.SetItemsProcessed(frames);
    // End to end, ten pages a frame, then the memory.
    bar->setValue(0);
    // setValue() clamps to the maximum, so the last step lands exactly on it and ends the loop.
    // These frames are not in the count given above.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 10 * bar->pageStep());
        grid.Paint();
    }
    state.counters["rss_growth_mb"] = double(ResidentKb() - before) / 1024.0;
    state.counters["kept_blocks"] = grid.Window->TagSource->MostKeptBlocks();
}
BENCHMARK(BM_GridScroll)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The header counts as one of the rows, so rows - 1 data lines follow. Line i = 3725 becomes
// "01:02:05,931.25"; the hour wraps to 00 after 24 hours.
QStringList ReportRows(int rows) {
    QStringList list{QStringLiteral("Time,Value")};
    for (int i = 1; i < rows; ++i)
        list.append(QStringLiteral("%1:%2:%3,%4")
                        .arg(i / 3600 % 24, 2, 10, QChar(u'0'))
                        .arg(i / 60 % 60, 2, 10, QChar(u'0'))
                        .arg(i % 60, 2, 10, QChar(u'0'))
                        .arg(i * 0.25, 0, 'f', 2));
    return list;
}

void BM_ReportPdf(benchmark::State& state) {
    // 36,997 lines, header included. The page count reported below comes from the report itself,
    // so a changed layout shows in the counter.
    const QStringList rows = ReportRows(37 * 1000 - 3);
    TfrmReportGrid report;
    // The report receives the list's address; the list is declared first and is therefore
    // destroyed after it.
    report.SetData(&rows);
    // Prepared once before the loop, so the passes time SavePdf alone, each writing to the same
    // path.
    report.Prepare();
    const int pages = report.PageCount();
    const QString path = QString::fromStdString((Folder().path / "report.pdf").string());
    for (auto _ : state)
        if (!report.SavePdf(path)) {
            state.SkipWithError("the PDF was not written");
            return;
        }
    state.counters["pages"] = pages;
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_ReportPdf)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreviewBuild(benchmark::State& state) {
    const QStringList rows = ReportRows(37 * 100 - 3);
    TfrmReportGrid report;
    report.SetData(&rows);
    std::vector<double> ms;
    int pages = 0;
    for (auto _ : state) {
        lens::TfrmPrevReport preview(&report);
        const TClock::time_point start = TClock::now();
        preview.show();
        QElapsedTimer bound;
        bound.start();
        // The preview is built from timer events, so the loop must keep processing them. It ends
        // when the timer has stopped and pages exist, or after 60 seconds. The 5 ms limit lets the
        // condition be tested again often.
        while ((preview.TimerPrev->isActive() || preview.QRPreview1->pageCount() == 0) &&
               bound.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ms.push_back(MsSince(start));
        state.SetIterationTime(ms.back() / 1000);
        pages = preview.QRPreview1->pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["p50_ms"] = Percentile(ms, 0.5);
}
BENCHMARK(BM_PreviewBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform when constructed. The final 0 leaves a
    // value already set in the environment in place.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Writes the table before any timing. BM_Sqlite3Tool asks for the path inside its loop and
    // would otherwise time the writing when run alone.
    Table();
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    // UseRealTime() adds "/real_time" to the names, so these must match the registrations. The
    // adjusted time is in each benchmark's own unit; both use milliseconds, which makes the
    // quotient a plain ratio.
    reporter.PrintRatio(
        "grid/sqlite3", "BM_GridFetchAll/real_time", "BM_Sqlite3Tool/real_time",
        [](const benchmark::BenchmarkReporter::Run& run) { return run.GetAdjustedRealTime(); });
    benchmark::Shutdown();
    return 0;
}
