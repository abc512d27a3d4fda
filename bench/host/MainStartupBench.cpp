// The time from creating the main window to the end of its start-up sequence (shown and enabled),
// offscreen and in one process. BM_StartWithPlugins: a program folder with the build's plug-ins and
// views and a project of one TCP/IP port, master, Modbus device (the sample power meter) and unit,
// given on the command line. BM_StartEmpty, the peer: the same host with an empty plug-in folder
// and no project. The last line gives the ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../../tests/common/MainWindowStart.h"
#include "../../tests/common/ProgramFolderCopy.h"
#include "BenchRatio.h"
#include "ClsComInterface.h"
#include "ClsCommandParam.h"
#include "ClsDeviceLibraryModel.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "QVDeviceTree.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own made from the build's; plugins: links to its plug-ins and views.
std::string MakeProgramFolder(bool plugins) {
    char pattern[] = "/tmp/qv-bench-host-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    MakeProgramFolderCopy(QV_BIN_DIR, root, plugins);
    return root.string();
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
    std::string Project = Full + "/Bench.qvp";

    TBench() {
        // The project is made once with the real windows and saved.
        TfrmMain* main = nullptr;
        bool started = false;
        std::unique_ptr<TCommandParam> param = StartHost(Full, {"-pquorvista"}, main, started);
        main->frmMySystem->ChooserFactory = [](QWidget*) { return std::make_unique<TNewTcpPortChooser>(); };
        TLinkData* item = nullptr;
        for (const TLinkDevice* d : main->frmRegister->LibraryDevices())
            if (d->Header->ProductName == "Sample Power Meter")
                item = d->Link.get();
        TTList<TDAQUseUnit> units;
        units.Add(TDAQUseUnit{"Meter 1", -1});
        if (!item || !main->frmMySystem->AddDevice(item, -1, &units))
            std::abort();
        main->FileDialog = [this](const std::string&, const std::string&, const std::string&,
                                  const std::string&, bool) { return Project; };
        if (!main->SaveCurrentProject())
            std::abort();
    }
    ~TBench() {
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
    Run(state, bench.Full, {"-pquorvista", bench.Project});
}

void BM_StartEmpty(benchmark::State& state) {
    Run(state, Bench().Empty, {"-pquorvista"});
}

BENCHMARK(BM_StartWithPlugins)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartEmpty)->Unit(benchmark::kMillisecond)->Iterations(3);

double RealTime(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime();
}
} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Bench();
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    reporter.PrintRatio("start-up with plug-ins and project / empty host", "BM_StartWithPlugins/iterations:3",
                        "BM_StartEmpty/iterations:3", RealTime);
    benchmark::Shutdown();
    return 0;
}
