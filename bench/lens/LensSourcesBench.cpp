// The analysis program's database sources and project file, on SQLite files written once into a
// temporary folder:
//   BM_ConnectAndList     connecting to a database of 1,000 tables and listing them (p50_ms);
//   BM_BuildSource/1000000  building a database source (the module copied and reconnected, its
//                      fields read) from a table of 1,000,000 rows; BM_BuildSource/0 the same on
//                      an empty table of the same columns. No row is read, so the two match
//                      (ratio_to_empty, goal about 1);
//   BM_SaveProject, BM_ReopenProject  a project of 50 windows and 10 sources (5 data files, 5
//                      database sources with protected passwords): written whole, and read back
//                      with its sources reconnected and rebuilt (p50_ms each).
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ClsDBModule.h"
#include "ClsDBSource.h"
#include "ClsProjectFile.h"
#include "ClsProjectSources.h"
#include "common/TempFolder.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace lens;

double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// One folder serves every benchmark of the program. It is made at the first call and kept until
// the program exits, so the database files and the project written into it stay in place between
// benchmarks.
const TTempFolder& Folder() {
    static const TTempFolder folder("qv-bench-lenssources-");
    return folder;
}

// Runs a whole script in one call, since sqlite3_exec takes the statements of the string in turn.
// A failing statement ends the program, because timings on a half-filled database would mean
// nothing.
void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
        std::abort();
    }
    sqlite3_close(db);
}

// Makes the tables t0 to t999 at the first call and returns the same path afterwards. The single
// transaction spares SQLite a commit for each of the 1,000 statements.
const std::string& ManyTables() {
    static const std::string path = [] {
        const std::string p = (Folder().path / "tables.db").string();
        std::string sql = "BEGIN;";
        for (int i = 0; i < 1000; ++i)
            sql += "CREATE TABLE \"t" + std::to_string(i) + "\" (\"id\" INTEGER, \"v\" REAL);";
        Exec(p, sql + "COMMIT;");
        return p;
    }();
    return path;
}

// Makes two tables with the same columns at the first call, so that only the number of rows
// differs between them. The recursive query starts at 1 and adds i + 1 while i is below 1,000,000:
// the row 999,999 still yields 1,000,000, which yields nothing more.
const std::string& Rows() {
    static const std::string path = [] {
        const std::string p = (Folder().path / "rows.db").string();
        Exec(p, "CREATE TABLE \"big\" (\"id\" INTEGER, \"level\" REAL, \"note\" TEXT);"
                "CREATE TABLE \"empty\" (\"id\" INTEGER, \"level\" REAL, \"note\" TEXT);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                "INSERT INTO \"big\" SELECT i, i * 0.5, 'row ' || i FROM n;");
        return p;
    }();
    return path;
}

// Points XDG_CONFIG_HOME at the temporary folder, replacing a value already set, so that code
// looking there in this process does not reach the user's own settings. Both project benchmarks
// call it before their first save, as either may be run alone; the static makes the change happen
// once.
void ConfigFolder() {
    static const bool set = [] {
        return setenv("XDG_CONFIG_HOME", (Folder().path / "config").c_str(), 1) == 0;
    }();
    (void)set;
}

void BM_ConnectAndList(benchmark::State& state) {
    const std::string path = ManyTables();
    std::vector<double> ms;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        // The clock covers making the module, connecting and listing. The module is destroyed at
        // the end of the loop body, after the time is taken, so closing it is not counted.
        TDBModule module;
        module.Connection = {"SQLite", "", 0, "", "", path};
        module.Connect();
        if (module.GetTableList().size() != 1000) {
            state.SkipWithError("not 1,000 tables");
            return;
        }
        ms.push_back(MsSince(start));
        // SetIterationTime takes seconds, while the list holds milliseconds.
        state.SetIterationTime(ms.back() / 1000);
    }
    state.counters["p50_ms"] = Percentile(ms, 0.5);
}
BENCHMARK(BM_ConnectAndList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Carries the median of the empty-table run over to the 1,000,000-row run. It stays 0 when the
// empty run was filtered out, and the ratio is then left out. This needs Arg(0) to be registered
// before Arg(1000000).
double EmptyP50 = 0;

void BM_BuildSource(benchmark::State& state) {
    const bool big = state.range(0) > 0;
    TDBModule given;
    given.Connection = {"SQLite", "", 0, "", "", Rows()};
    given.Connect();
    given.GetTableList();
    // OpenTable takes an index, and the file holds just two tables, so a name that is not at 0
    // must be at 1; the order of the list does not matter. With the list big, empty, the large run
    // opens 0, and the empty run opens 0 and then 1.
    given.OpenTable(given.TableList[0] == "big" ? 0 : 1);
    if (!big)
        given.OpenTable(given.TableList[0] == "empty" ? 0 : 1);
    std::vector<double> ms;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        // The null stands where BM_ReopenProject passes the saved fields of a project. The source
        // is released after the time is taken.
        const std::unique_ptr<TDBData_List> source = BuildDBSource(given, nullptr);
        if (source->Fields.size() != 3) {
            state.SkipWithError("not three fields");
            return;
        }
        ms.push_back(MsSince(start));
        state.SetIterationTime(ms.back() / 1000);
    }
    const double p50 = Percentile(ms, 0.5);
    state.counters["p50_ms"] = p50;
    if (!big)
        EmptyP50 = p50;
    else if (EmptyP50 > 0)
        state.counters["ratio_to_empty"] = p50 / EmptyP50;
}
BENCHMARK(BM_BuildSource)
    ->Arg(0)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// Alternates five file sources of types 0 to 4 with five database sources of type 5, all on the
// table of Rows(). Calling this before the timed loop also gets that database written outside the
// measured time.
std::vector<TProjectSource> Sources() {
    std::vector<TProjectSource> sources;
    for (int i = 0; i < 5; ++i) {
        TProjectSource file;
        file.Type = i % 5;
        file.File = "/data/plant/run " + std::to_string(i) + ".qdf";
        sources.push_back(file);
        TProjectSource db;
        db.Type = 5;
        db.Connection = {"SQLite", "", 0, "reader", "secret " + std::to_string(i), Rows()};
        db.Table = "big";
        // Three fields for each of the five database sources make the 15 that BM_ReopenProject
        // expects.
        db.Fields = {{"id", "Id", 3}, {"level", "Level " + std::to_string(i), 6}, {"note", "", 1}};
        sources.push_back(db);
    }
    return sources;
}

// Adds 50 windows of 20 tags each, 1,000 tags in all. ID cycles through 0 to 4 and TabIndex
// through 0 to 2, as many values as SaveOnce writes workspace names; window 7 gets ID 2 and
// TabIndex 1.
void WriteWindows(pugi::xml_node uiList) {
    for (int w = 0; w < 50; ++w) {
        pugi::xml_node ui = uiList.append_child("UI");
        ui.append_child("ID").text().set(w % 5);
        ui.append_child("TabIndex").text().set(w % 3);
        ui.append_child("Caption").text().set(("Window " + std::to_string(w)).c_str());
        pugi::xml_node tags = ui.append_child("Tags");
        for (int t = 0; t < 20; ++t) {
            pugi::xml_node tag = tags.append_child("Tag");
            tag.append_attribute("Name").set_value(("channel " + std::to_string(t)).c_str());
            tag.append_attribute("Color").set_value(0x204080 + t);
        }
    }
}

// Builds a new document each time and writes it over the same bench.qlp. An empty result means
// success, otherwise it is the error text of the step that failed. The elements are taken after
// Create, and all of them are filled before Save.
std::string SaveOnce(const std::vector<TProjectSource>& sources) {
    TProjectDocument document;
    document.Create();
    const TProjectElements e = document.Elements();
    std::string error;
    if (!WriteDataFiles(e.DataFiles, sources, &error))
        return error;
    WriteLayoutData(e.General, QByteArray(4096, 'L'));
    WriteWorkSpaces(e.WorkSpace, {"Main", "Trends", "Alarms"});
    WriteWindows(e.UIList);
    if (!document.Save((Folder().path / "bench.qlp").string(), &error))
        return error;
    return {};
}

void BM_SaveProject(benchmark::State& state) {
    ConfigFolder();
    const std::vector<TProjectSource> sources = Sources();
    std::vector<double> ms;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        const std::string error = SaveOnce(sources);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        ms.push_back(MsSince(start));
        state.SetIterationTime(ms.back() / 1000);
    }
    state.counters["p50_ms"] = Percentile(ms, 0.5);
}
BENCHMARK(BM_SaveProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Saves the project once before the timing, so it does not depend on BM_SaveProject having run.
void BM_ReopenProject(benchmark::State& state) {
    ConfigFolder();
    if (!SaveOnce(Sources()).empty()) {
        state.SkipWithError("the project was not saved");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        TProjectDocument document;
        std::string error;
        if (!document.Load((Folder().path / "bench.qlp").string(), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const TProjectElements e = document.Elements();
        size_t fields = 0;
        for (const TProjectSource& source : ReadDataFiles(e.DataFiles)) {
            // File sources are passed over: their paths are made up, and only the database sources
            // are rebuilt here.
            if (source.Type != 5)
                continue;
            TDBModule module;
            module.Connection = source.Connection;
            module.TableName = source.Table;
            // The built source is a temporary that dies with this statement, and the module dies
            // with the loop body, so here their release is part of the measured time, unlike in
            // BM_BuildSource.
            fields += BuildDBSource(module, &source.Fields)->Fields.size();
        }
        QByteArray layout;
        ReadLayoutData(e.General, layout);
        const size_t windows = ReadUIEntries(e.UIList).size();
        // 5 database sources of 3 fields give 15. The counts are compared before the time is
        // recorded, so an incomplete project never yields a figure.
        if (fields != 15 || windows != 50 || ReadWorkSpaces(e.WorkSpace).size() != 3) {
            state.SkipWithError("the project did not come back whole");
            return;
        }
        ms.push_back(MsSince(start));
        state.SetIterationTime(ms.back() / 1000);
    }
    state.counters["p50_ms"] = Percentile(ms, 0.5);
}
BENCHMARK(BM_ReopenProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
