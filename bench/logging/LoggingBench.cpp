// Logging speed, each against a peer in the same run:
// - a stop's save of 50 I/Os with 20,000 samples each: the log work sends code 18 to a device
//   plug-in whose buffers are the unit plug-in's value log (TClsIOAct), checks and closes the
//   temporary data file and moves it to its final name (BM_StopSave), against a plain std::ofstream
//   write of the same bytes into the same folder (BM_PlainWrite); bytes per second;
// - the message window offscreen: lines received, appended to the daily file and shown (the list
//   takes in what came once per update, BM_MessageWindow), against the bare open-append-close loop
//   of the same lines (BM_BareAppend); lines per second;
// - the main thread's event delay while another thread sends 1,000 lines a second
//   (BM_MessageBurstDelay: median_ms and p99_ms of a queued call's wait).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "BenchRatio.h"
#include "ClsCheckListCombo.h"
#include "ClsDAQLogger.h"
#include "ClsDailyMessageLog.h"
#include "ClsPinzMgr.h"
#include "FormLogData.h"
#include "FormMessages.h"
#include "QVProject.h"

namespace fs = std::filesystem;

namespace {

constexpr int IOs = 50;
constexpr int Samples = 20000;

fs::path Home() {
    static const fs::path home = [] {
        std::string pattern = (fs::temp_directory_path() / "qvbenchlogXXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return home;
}

// Runs the main thread's events, sleeping while there are none, until done holds.
void RunEvents(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

class TAlwaysOverwrite : public TLogDialogs {
public:
    bool ChooseSaveFile(const std::string&, int32_t&, std::string&) override { return false; }
    bool AskOverwrite(const std::string&, const std::string&, const std::string&) override { return true; }
    void ShowMessage(const std::string& text, const std::string&) override { Messages.push_back(text); }
    std::vector<std::string> Messages;
};

// The log work on the probe device plug-in with 50 channels.
struct TSaveRig {
    TSaveRig() {
        Mgr.PluginDir = QV_LOG_PROBE_DIR "/";
        Device = Mgr.LoadPinzDllFile("LogProbeA.so", -1, 0, ntFree, {}, false, nullptr);
        void* module = dlopen((Mgr.PluginDir + "LogProbeA.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        Setup = reinterpret_cast<void (*)(int)>(dlsym(module, "LogProbeSetup"));
        Collect = reinterpret_cast<int (*)(int)>(dlsym(module, "LogProbeCollect"));
        dlclose(module);
        if (Setup)
            Setup(IOs);
        Log.Dialogs = &Dialogs;
        Log.SetTempDir(0);
        Project.Name = "Bench";
        Project.DataFolder = (Home() / "data").string();
        Project.NameRule.Add(3);
        fs::create_directories(Project.DataFolder);
        Log.ProjectInfo = &Project;
        Log.GroupRows = [this](int group) {
            return group == 0 ? std::vector<TLogTarget>{{Device, &Node}} : std::vector<TLogTarget>{};
        };
    }
    ~TSaveRig() { Mgr.ClearPinzDll(); }
    bool Run(int32_t mode, const std::string& text = "Stop_") {
        int32_t got = -1;
        Result = &got;
        Log.StartLogThread(mode, text, MakeClosure<TLogStateEvent, &TSaveRig::On>(this));
        RunEvents([&] { return got >= 0 && !Log.Busy(); });
        return got == lrDone;
    }
    void On(int32_t, int32_t result) { *Result = result; }
    fs::path Final(const std::string& text = "Stop_") const {
        return fs::path(Project.DataFolder) / (text + "Bench.qdf");
    }

    TPinzMgr Mgr;
    TPinzQV* Device = nullptr;
    int Node = 0;
    void (*Setup)(int) = nullptr;
    int (*Collect)(int) = nullptr;
    TfrmLogData LogData;
    TDAQLogger Log{&LogData};
    TAlwaysOverwrite Dialogs;
    TProjectInfo Project;
    int32_t* Result = nullptr;
};

std::unique_ptr<TSaveRig> TheSaveRig;
TSaveRig& SaveRig() {
    if (!TheSaveRig)
        TheSaveRig = std::make_unique<TSaveRig>();
    return *TheSaveRig;
}

void BM_StopSave(benchmark::State& state) {
    TSaveRig& rig = SaveRig();
    if (!rig.Device || !rig.Collect) {
        state.SkipWithError("no probe device plug-in");
        return;
    }
    int64_t bytes = 0;
    int n = 0;
    for (auto _ : state) {
        // Each stop saves a new file, as the name rule makes them; the one before goes untimed.
        state.PauseTiming();
        const std::string text = "Stop" + std::to_string(n++) + "_";
        std::error_code ignored;
        fs::remove(rig.Final("Stop" + std::to_string(n - 2) + "_"), ignored);
        rig.Run(lmStart);
        rig.Collect(Samples);
        state.ResumeTiming();
        if (!rig.Run(lmStop, text)) {
            state.SkipWithError("the save failed");
            return;
        }
        bytes += static_cast<int64_t>(fs::file_size(rig.Final(text)));
    }
    state.SetBytesProcessed(bytes);
}

void BM_PlainWrite(benchmark::State& state) {
    TSaveRig& rig = SaveRig();
    if (!fs::exists(rig.Final())) { // the same bytes as the log's file
        rig.Run(lmStart);
        rig.Collect(Samples);
        rig.Run(lmStop);
    }
    std::string content;
    {
        std::ifstream in(rig.Final(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        content = all.str();
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path path = fs::path(rig.Project.DataFolder) / ("plain" + std::to_string(n++) + ".qdf");
        std::error_code ignored;
        fs::remove(fs::path(rig.Project.DataFolder) / ("plain" + std::to_string(n - 2) + ".qdf"), ignored);
        state.ResumeTiming();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        benchmark::DoNotOptimize(out.good());
    }
    state.SetBytesProcessed(static_cast<int64_t>(content.size()) * state.iterations());
}

// ---- the message window

std::unique_ptr<TfrmMessages> TheMessages;
TfrmMessages& Messages() {
    if (!TheMessages) {
        static const int32_t mode = 0;
        TheMessages = std::make_unique<TfrmMessages>();
        TheMessages->SetRunModePtr(&mode);
        TheMessages->cbxLevel->SetChecked(0, true); // every line is shown
        TheMessages->cbxLevelChange(0);
        TheMessages->resize(980, 300);
        TheMessages->show();
    }
    return *TheMessages;
}

std::string LineText(int64_t n) {
    return "2|QVnodeCell|unit 1 read " + std::to_string(n) + " answered in 4 ms|";
}

// One line, then the main thread's events: the line is appended to the daily file, and the list
// takes in, lays out, scrolls to and paints what came whenever its update is due.
void BM_MessageWindow(benchmark::State& state) {
    TfrmMessages& form = Messages();
    int64_t n = 0;
    for (auto _ : state) {
        form.ReceiveRecord(LineText(n++));
        QCoreApplication::processEvents();
    }
    form.ProcessPending();
    state.SetItemsProcessed(state.iterations());
}

void BM_BareAppend(benchmark::State& state) {
    const std::string file = Messages().MessageFolder() + "bare.log";
    const QLocale locale = QLocale::system();
    int64_t n = 0;
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTime();
        const std::string line =
            TDailyMessageLog::Line(2,
                                   (locale.toString(now.date(), QLocale::ShortFormat) + ' ' +
                                    locale.toString(now.time(), QLocale::LongFormat))
                                       .toStdString(),
                                   "QVnodeCell", "unit 1 read " + std::to_string(n++) + " answered in 4 ms");
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations());
}

// While a thread sends 1,000 lines a second, another posts a stamped call to the main thread every
// 2 ms; the wait of each call until the main thread runs it is the event delay.
void BM_MessageBurstDelay(benchmark::State& state) {
    TfrmMessages& form = Messages();
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        std::mutex lock;
        std::vector<double> delays;
        std::atomic<bool> done{false};
        std::atomic<int> pending{0};
        const auto start = Clock::now();
        const auto burst = std::chrono::seconds(2);
        std::thread sender([&] {
            TqzTrace trace(&form);
            for (int i = 0; Clock::now() - start < burst; ++i) {
                trace.SendFmt(2, "Burst", "line %d", i);
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000) * (i + 1));
            }
        });
        std::thread prober([&] {
            for (int i = 0; Clock::now() - start < burst; ++i) {
                const auto posted = Clock::now();
                ++pending;
                QMetaObject::invokeMethod(
                    &form,
                    [&, posted] {
                        std::lock_guard guard(lock);
                        delays.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                        --pending;
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_until(start + std::chrono::microseconds(2000) * (i + 1));
            }
            done = true;
        });
        RunEvents([&] { return done && pending == 0; });
        sender.join();
        prober.join();
        std::sort(delays.begin(), delays.end());
        state.counters["median_ms"] = delays.empty() ? 0 : delays[delays.size() / 2];
        state.counters["p99_ms"] = delays.empty() ? 0 : delays[delays.size() * 99 / 100];
        state.counters["probes"] = static_cast<double>(delays.size());
    }
}

BENCHMARK(BM_StopSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MessageWindow)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_BareAppend)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_MessageBurstDelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("HOME", Home().c_str(), 1); // the documents folder of the benchmark's own
    setenv("XDG_CONFIG_HOME", (Home() / ".config").c_str(), 1);
    QApplication app(argc, argv);
    TRatioReporter reporter;
    const bool ran = RunRatioBenchmarks(argc, argv, 3, reporter);
    if (ran) {
        reporter.PrintRatio("stop save of 50 I/Os x 20,000 samples, log / plain ofstream",
                            "BM_StopSave/iterations:5/real_time", "BM_PlainWrite/iterations:5/real_time",
                            [](const auto& run) { return run.counters.at("bytes_per_second").value; });
        reporter.PrintRatio("message lines, window / bare open-append-close",
                            "BM_MessageWindow/min_time:0.500/real_time",
                            "BM_BareAppend/min_time:0.500/real_time", ItemsPerSecond);
    }
    TheMessages.reset();
    TheSaveRig.reset(); // the probe is unloaded before the application goes
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(Home(), ignored);
    return ran ? 0 : 1;
}
