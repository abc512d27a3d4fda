// The database chart on an SQLite table of 1,000,000 rows (ts text, three REAL columns, an index on
// ts), written once into a temporary folder:
//   BM_DbChartLoad     the chart's reload: the statement executed once and its rows read once into
//                      three series (the time parsed, the values converted);
//   BM_Sqlite3Step     the same statement stepped through the sqlite3 C API, the same four columns
//                      read (ratio dbchart load/sqlite3, goal at most 3);
//   BM_DbChartSearch   the period search over one day of the table, through the index;
//   BM_DbChartReplot   a replot with the 1,000,000 points of each of the three series in view.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QScrollArea>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "ClsChartPlot.h"
#include "ClsDBModule.h"
#include "ClsDataSources.h"
#include "ClsDBSource.h"
#include "FormDBGraph.h"
#include "common/TempFolder.h"

namespace {

using namespace lens;
constexpr int Rows = 1000000;

const TTempFolder& Folder() {
    static const TTempFolder folder("qv-bench-lensdbchart-");
    return folder;
}

const std::string& Table() {
    static const std::string path = [] {
        const std::string p = (Folder().path / "log.db").string();
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        const char* sql =
            "CREATE TABLE log (ts TEXT, a REAL, b REAL, c REAL);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
            "INSERT INTO log SELECT strftime('%Y-%m-%d %H:%M:%S', '2024-03-01', '+' || i || ' seconds'), "
            "i * 0.5, i % 100, 'x' FROM n;"
            "CREATE INDEX log_ts ON log (ts);";
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
            std::abort();
        }
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// The chart bound to a source of the table, its time field ts and the three value fields.
struct TChart {
    TChart() {
        TDBModule module;
        module.Connection.Provider = "SQLite";
        module.Connection.Database = Table();
        module.Connect();
        module.GetTableList();
        module.OpenTable(0);
        Source = BuildDBSource(module, nullptr);
        Box.resize(1000, 700);
        Window = new TfrmDBGraph(&Box);
        Window->resize(900, 600);
        Box.show();
        Window->show();
        Window->Config.TimeField = Source->Fields[0].get();
        Window->ApplyConfig();
        std::vector<TDAQData_Info*> nodes;
        for (size_t i = 1; i < 4; ++i) {
            auto node = std::make_unique<TDAQData_Info>();
            node->Type = stDatabase;
            node->Object = Source->Fields[i].get();
            nodes.push_back(node.get());
            Nodes.push_back(std::move(node));
        }
        Window->AddFields(nodes, false);
        Source->Module->SQL = "select * from log";
    }
    ~TChart() { delete Window; }
    std::unique_ptr<TDBData_List> Source;
    std::vector<std::unique_ptr<TDAQData_Info>> Nodes;
    QScrollArea Box;
    TfrmDBGraph* Window = nullptr;
};

// Made at its first use, gone before the application.
std::unique_ptr<TChart>& ChartSlot() {
    static std::unique_ptr<TChart> chart;
    return chart;
}

TChart& Chart() {
    if (!ChartSlot())
        ChartSlot() = std::make_unique<TChart>();
    return *ChartSlot();
}

void BM_DbChartLoad(benchmark::State& state) {
    TChart& chart = Chart();
    for (auto _ : state) {
        chart.Window->ReloadAll();
        if (chart.Window->Rows().Count() != Rows) {
            state.SkipWithError("not a million rows");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_DbChartLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Sqlite3Step(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Table().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "select * from log", -1, &statement, nullptr);
        double sum = 0;
        int64_t count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* ts = sqlite3_column_text(statement, 0);
            sum += double(ts ? ts[0] : 0) + sqlite3_column_double(statement, 1) +
                   sqlite3_column_double(statement, 2) + sqlite3_column_double(statement, 3);
            ++count;
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(sum);
        if (count != Rows) {
            state.SkipWithError("not a million rows");
            break;
        }
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Sqlite3Step)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DbChartSearch(benchmark::State& state) {
    TChart& chart = Chart();
    chart.Window->chkStart->setChecked(true);
    chart.Window->chkEnd->setChecked(true);
    chart.Window->dtStart->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    chart.Window->dtEnd->setDateTime(QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
    for (auto _ : state)
        chart.Window->Search();
    state.counters["rows"] = double(chart.Window->Rows().Count());
    chart.Window->chkStart->setChecked(false);
    chart.Window->chkEnd->setChecked(false);
    chart.Window->Search();
}
BENCHMARK(BM_DbChartSearch)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DbChartReplot(benchmark::State& state) {
    TChart& chart = Chart();
    chart.Window->ReloadAll();
    TChartPlot* plot = chart.Window->Chart1;
    plot->xAxis->setRange(chart.Window->FirstTime, chart.Window->LastTime);
    plot->replot(QCustomPlot::rpImmediateRefresh); // the block summary made once
    for (auto _ : state)
        plot->replot(QCustomPlot::rpImmediateRefresh);
    state.counters["points"] = double(Rows) * 3;
}
BENCHMARK(BM_DbChartReplot)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", (Folder().path / "config").c_str(), 1);
    QApplication app(argc, argv);
    Table();
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    reporter.PrintRatio(
        "dbchart load/sqlite3", "BM_DbChartLoad/real_time", "BM_Sqlite3Step/real_time",
        [](const benchmark::BenchmarkReporter::Run& run) { return run.GetAdjustedRealTime(); });
    benchmark::Shutdown();
    ChartSlot().reset();
    return 0;
}
