// The host's main window on the sample project (bin/Sample/Sample.qvp: a TCP/IP port, master,
// Modbus device and the sample power meter with its nine tags), offscreen and in one process.
//   BM_StartWithPlugins  the time from creating the main window to the end of its start-up sequence
//                        (shown and enabled) with the build's plug-ins and views and the sample given
//                        on the command line (its run mode set to none, so nothing connects);
//   BM_StartEmpty        the peer: the same host with an empty plug-in folder and no project;
//   BM_EventDelayAcquiring  how late a 10 ms probe timer fires on the main thread (p50_ms, p99_ms,
//                        max_ms) while the sample acquires against bin/qvmodbussim at the unit's
//                        fastest interval (its run mode connects and runs it), the tag list shown;
//   BM_EventDelayOpen    the peer: the same host with the sample open and not connected.
// Each event-delay run probes for 5 s (--event_seconds=N). The last lines give the ratios.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../../tests/common/MainWindowStart.h"
#include "../../tests/common/ProgramFolderCopy.h"
#include "BenchRatio.h"
#include "ClsTagListModel.h"
#include "EventDelay.h"
#include "FormDAQList.h"
#include "FormMain.h"
#include "QVIOList.h"

namespace fs = std::filesystem;

namespace {

int EventSeconds = 5;

// A program folder of its own made from the build's; plugins: links to its plug-ins and views.
std::string MakeProgramFolder(bool plugins) {
    char pattern[] = "/tmp/qv-bench-host-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    MakeProgramFolderCopy(QV_BIN_DIR, root, plugins);
    return root.string();
}

// Runs the events until done holds or ms pass; whether it held.
bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The sample project's copy in folder under name, with the simulator's port and a run mode.
std::string CopySample(const std::string& folder, const std::string& name, int port, int runMode) {
    std::ifstream in(QV_BIN_DIR "/Sample/Sample.qvp", std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        if (at == std::string::npos)
            std::abort();
        text.replace(at, from.size(), to);
    };
    replace("<Port>15020</Port>", "<Port>" + std::to_string(port) + "</Port>");
    replace("<RunMode>2</RunMode>", "<RunMode>" + std::to_string(runMode) + "</RunMode>");
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs the event loop until the main window of the arguments has started (bounded); started
// outlives the window.
std::unique_ptr<TCommandParam> StartHost(const std::string& folder, const std::vector<std::string>& arguments,
                                         TfrmMain*& window, bool& started) {
    setenv("QV_BIN_DIR", folder.c_str(), 1);
    std::unique_ptr<TCommandParam> param = StartMainWindow(arguments, window, started);
    if (!started || !window || !window->isEnabled())
        std::abort();
    return param;
}

struct TBench {
    std::string Full = MakeProgramFolder(true);
    std::string Empty = MakeProgramFolder(false);
    QProcess Simulator;
    std::string Running; // the sample with its run mode: connects and runs
    std::string Open;    // the sample with run mode none

    TBench() {
        Simulator.start(QV_MODBUSSIM_PROGRAM, {"--port", "0"});
        QByteArray line;
        RunUntil(
            [&] {
                line += Simulator.readAllStandardOutput();
                return line.contains('\n') || Simulator.state() == QProcess::NotRunning;
            },
            20000);
        if (!line.startsWith("ready "))
            std::abort();
        const int port = std::stoi(line.mid(6).toStdString());
        Running = CopySample(Full, "SampleRunning.qvp", port, 2);
        Open = CopySample(Full, "SampleOpen.qvp", port, 0);
    }
    ~TBench() {
        Simulator.terminate();
        Simulator.waitForFinished(20000);
        std::error_code ignored;
        fs::remove_all(Full, ignored);
        fs::remove_all(Empty, ignored);
    }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

void Run(benchmark::State& state, const std::string& folder, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        TfrmMain* main = nullptr;
        bool started = false;
        std::unique_ptr<TCommandParam> param = StartHost(folder, arguments, main, started);
        state.PauseTiming();
        if (arguments.size() > 1 && main->ProjectFileName() != arguments[1])
            state.SkipWithError("the project did not open");
        param.reset(); // closes and frees the window
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_StartWithPlugins(benchmark::State& state) {
    TBench& bench = Bench();
    Run(state, bench.Full, {"-pquorvista", bench.Open});
}

void BM_StartEmpty(benchmark::State& state) {
    Run(state, Bench().Empty, {"-pquorvista"});
}

// Every tag of the list has a data map and its unit has written into it.
bool Acquiring(TfrmMain& main) {
    if (main.connectState != 2 || !main.actDAQRun->isChecked())
        return false;
    const auto& rows = main.frmDAQList->Model().Rows(TTagListModel::StandardGroup);
    for (const auto& row : rows)
        if (!row->IO->DataMap)
            return false;
    return !rows.empty();
}

void EventDelay(benchmark::State& state, const std::string& project, bool acquire) {
    TBench& bench = Bench();
    for (auto _ : state) {
        TfrmMain* main = nullptr;
        bool started = false;
        std::unique_ptr<TCommandParam> param = StartHost(bench.Full, {"-pquorvista", project}, main, started);
        main->resize(1280, 800);
        if (acquire && !RunUntil([main] { return Acquiring(*main); }, 30000)) {
            state.SkipWithError("the sample did not connect and run");
            break;
        }
        // A second of acquisition before the probe: the first samples and repaints are through.
        RunUntil([] { return false; }, 1000);
        const std::vector<double> lateness = ProbeEventDelay(EventSeconds);
        state.counters["p50_ms"] = Percentile(lateness, 0.50);
        state.counters["p99_ms"] = Percentile(lateness, 0.99);
        state.counters["max_ms"] = Percentile(lateness, 1.0);
        state.counters["samples"] = double(lateness.size());
        state.PauseTiming();
        param.reset(); // disconnects and closes
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_EventDelayAcquiring(benchmark::State& state) {
    EventDelay(state, Bench().Running, true);
}

void BM_EventDelayOpen(benchmark::State& state) {
    EventDelay(state, Bench().Open, false);
}

BENCHMARK(BM_StartWithPlugins)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartEmpty)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EventDelayAcquiring)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EventDelayOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

double RealTime(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime();
}

// Takes --event_seconds=N off the command line.
void TakeEventSeconds(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--event_seconds=", 16) == 0)
            EventSeconds = std::max(1, std::atoi(argv[i] + 16));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}
} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TakeEventSeconds(argc, argv);
    QApplication app(argc, argv);
    Bench();
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    reporter.PrintRatio("start-up with plug-ins and the sample / empty host", "BM_StartWithPlugins/iterations:3",
                        "BM_StartEmpty/iterations:3", RealTime);
    reporter.PrintRatio("event delay p99 acquiring / open", "BM_EventDelayAcquiring/iterations:1",
                        "BM_EventDelayOpen/iterations:1", Counter("p99_ms"));
    reporter.PrintRatio("event delay p50 acquiring / open", "BM_EventDelayAcquiring/iterations:1",
                        "BM_EventDelayOpen/iterations:1", Counter("p50_ms"));
    benchmark::Shutdown();
    return 0;
}
