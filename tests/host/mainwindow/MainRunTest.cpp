// Connect, Run and Log of the main window: a project on the real port, master and device plug-ins
// (TCP/IP port -> Modbus TCP master -> Modbus device with one unit of the sample meter) against
// bin/qvmodbussim, whose values a second process reads from the data maps; the recording probe
// (a device below the probe link) for the order of the connect, run and stop calls and for the
// connects that fail, hang or throw; the automatic chain of the run modes from the command line;
// the log schedule's commands; the power watch.
#include <QAction>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "../system/SystemHost.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsIOListModel.h"
#include "ClsLocals.h"
#include "ClsMainTexts.h"
#include "ClsPowerWatch.h"
#include "ClsRunControl.h"
#include "ClsProjectFile.h"
#include "ClsSystemTreeModel.h"
#include "ClsTagListModel.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormRegister.h"
#include "MainHost.h"
#include "ProgramPeer.h"
#include "QVIOList.h"
#include "QVPaths.h"
#include "QVProject.h"
#include "_HPinDevice.h"

namespace fs = std::filesystem;

namespace {

class MainRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MainTestApp();
        Sim = new TModbusSimPeer();
    }
    static void TearDownTestSuite() {
        delete Sim;
        Sim = nullptr;
    }
    void SetUp() override {
        ASSERT_GT(Sim->Port, 0) << Sim->Errors();
        for (const char* probe : {"SysProbeLink.so"})
            fs::create_symlink(fs::path(QV_SYSTEM_PROBE_DIR) / probe, Folder.File("Plugin/" + std::string(probe)));
        fs::create_symlink(fs::path(QV_MAIN_PROBE_DIR) / "RunProbe.so", Folder.File("Plugin/RunProbe.so"));
        fs::copy_file(fs::path(QV_MAIN_DATA_DIR) / "Device" / "RunProbe.dev", Folder.File("Device/RunProbe.dev"));
        DataFolder = Folder.File("data");
        fs::create_directories(DataFolder);
    }
    void TearDown() override { Stop(); }

    void Start(const std::vector<std::string>& arguments) {
        Stop();
        Host = std::make_unique<TMainHost>(arguments);
        ASSERT_TRUE(Host->Started());
        Main().frmMySystem->ChooserFactory = [this](QWidget*) {
            return std::unique_ptr<TComInterfaceChooser>(new TScriptedChooser(Script));
        };
        Main().FileDialog = [this](const std::string&, const std::string&, const std::string&, const std::string&,
                                   bool) { return std::exchange(NextFile, std::string()); };
    }
    void Stop() {
        if (Host && Host->Window() && Main().projectModified && !Main().closeAccepted)
            AnswerNextChoice(5);
        Host.reset();
    }
    TfrmMain& Main() { return Host->Main(); }

    TLinkData* LibraryItem(const std::string& product) {
        for (const TLinkDevice* d : Main().frmRegister->LibraryDevices())
            if (d->Header->ProductName == product)
                return d->Link.get();
        ADD_FAILURE() << product << " is not in the library";
        return nullptr;
    }
    // The sample meter with unit 1 on a new TCP/IP port to the simulator, its I/Os in the tag list,
    // and the project's data files in DataFolder, named by the rule (no dialog).
    void AddMeterProject(int runMode = 0) {
        Script.Answer = 1; // a new TCP/IP port
        TTList<TDAQUseUnit> units;
        units.Add({"1", -1});
        ASSERT_NE(Main().frmMySystem->AddDevice(LibraryItem("Sample Power Meter"), 1, &units), nullptr);
        TPinzQV* port = Main().frmMySystem->Model().Root()->Children.at(0)->Data->Pinz;
        ASSERT_EQ(port->KindID, 1);
        TPropValue* row = (*port->PropList)[7];
        row->SetValue(std::to_string(Sim->Port));
        ASSERT_EQ(port->PropertyChange(row, 7, pcTextCommitted, nullptr), crSuccess);
        TPinzQV* master = Main().frmMySystem->Model().Root()->Children.at(0)->Children.at(0)->Data->Pinz;
        TPropValue* protocol = (*master->PropList)[5];
        ASSERT_EQ(protocol->Choices().at(2), "ModBus TCP");
        protocol->ItemIndex = 2;
        master->PropertyChange(protocol, 5, pcChoicePicked, nullptr);
        // Each I/O goes to the tag list as a double click on its row puts it there.
        TfrmIOList& ioList = *Main().frmIOList;
        for (const auto& device : ioList.Model().Devices())
            for (const auto& channel : device->Channels) {
                const QModelIndex index = ioList.Model().IndexOf(channel.get());
                ioList.vst->expand(index.parent());
                ioList.vst->selectionModel()->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                ioList.vstDblClick();
            }
        ASSERT_GE(Main().frmDAQList->Model().Rows(TTagListModel::StandardGroup).size(), 4u);
        TProjectInfo* info = Main().frmProject->GetProjectInfo();
        info->Name = "Plant North";
        info->DataFolder = DataFolder;
        info->NameRule.Clear();
        for (int item : {3, 4, 1})
            info->NameRule.Add(item);
        info->RunMode = runMode;
    }
    std::string SaveAs(const std::string& name) {
        NextFile = Folder.File(name);
        Main().actProjectSave->trigger();
        EXPECT_EQ(Main().ProjectFileName(), Folder.File(name));
        return Folder.File(name);
    }
    // The recording probe below a probe link; mode 0 connects, 1 fails, 2 stays connecting.
    void AddProbe(int mode, bool throwOnStop = false) {
        Script.Answer = 0; // a new probe link
        ASSERT_NE(Main().frmMySystem->AddDevice(LibraryItem("Run Probe"), -1, nullptr), nullptr);
        void* module = dlopen(ProgramFile("Plugin/RunProbe.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr) << "the probe is loaded";
        reinterpret_cast<void (*)(int, int)>(dlsym(module, "RunProbeMode"))(mode, throwOnStop ? 1 : 0);
        ProbeLog = reinterpret_cast<int (*)(char*, int)>(dlsym(module, "RunProbeLog"));
        dlclose(module);
        ProbeCalls();
    }
    // The probe's calls since the last look.
    std::vector<std::string> ProbeCalls() {
        char text[8192] = {};
        ProbeLog(text, sizeof text);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string Text(int entry) { return Main().MainText(entry); }
    std::string Caption(QAction* a) { return a->text().toStdString(); }
    bool Connected() { return WaitUntil([&] { return Main().connectState == 2; }); }
    void PressConnect() { Main().btnConnect->click(); }
    bool ProjectCommandsEnabled() {
        return Main().actProjectOpen->isEnabled() && Main().actProjectNew->isEnabled() &&
               Main().actProjectList->isEnabled() && Main().btnProjectOpen->isEnabled();
    }
    bool Seen(const std::string& text) { return Host->SawMessage(text); }
    // Message lines in the order they came: the position of each text, or npos.
    size_t At(const std::string& text) { return Host->MessageText().find(text); }
    bool Logging() { return Main().actDAQLog->isChecked(); }
    std::vector<fs::path> DataFiles() {
        std::vector<fs::path> files;
        for (const fs::directory_entry& e : fs::directory_iterator(DataFolder))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    static TModbusSimPeer* Sim;
    TMainFolder Folder;
    TScriptedChooser::TScript Script;
    std::unique_ptr<TMainHost> Host;
    std::string NextFile;
    std::string DataFolder;
    int (*ProbeLog)(char*, int) = nullptr;
};
TModbusSimPeer* MainRun::Sim = nullptr;

TEST_F(MainRun, ConnectRunAndLogTheSampleMeterAgainstTheSimulator) {
    Start({"-pquorvista"});
    AddMeterProject();
    TfrmMain& m = Main();
    m.resize(1280, 800);

    PressConnect();
    ASSERT_TRUE(Connected()) << Host->MessageText();
    EXPECT_TRUE(Seen("Connect OK!")) << Host->MessageText();
    EXPECT_EQ(Caption(m.actConnect), "   " + Text(mtConnected));
    EXPECT_TRUE(m.actDAQRun->isEnabled() && m.btnDAQRun->isEnabled());
    EXPECT_FALSE(m.actProjectOpen->isEnabled() || m.actProjectList->isEnabled());
    EXPECT_FALSE(m.btnProjectOpen->isEnabled() || m.btnProjectList->isEnabled());
    EXPECT_TRUE(m.actProjectNew->isEnabled()) << "New says why it makes no project while connected";
    EXPECT_FALSE(m.prgConnect->isVisible());
    EXPECT_FALSE(m.actDAQLog->isEnabled()) << "Log only while running";

    m.btnDAQRun->click();
    ASSERT_TRUE(m.actDAQRun->isChecked());
    EXPECT_TRUE(Seen("Start Run!"));
    EXPECT_EQ(Caption(m.actDAQRun), "   " + Text(mtRunning));
    EXPECT_TRUE(m.actDAQLog->isEnabled());
    // Every tag is acquired: its data map is there for other processes to read.
    const auto& rows = m.frmDAQList->Model().Rows(TTagListModel::StandardGroup);
    EXPECT_TRUE(WaitUntil([&] {
        return std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row->IO->DataMap != nullptr; });
    }));

    // Log: the start time and the elapsed time; the buffer/file choice stays while logging.
    m.btnDAQLog->click();
    ASSERT_TRUE(WaitUntil([&] { return Seen("Log Start"); }));
    EXPECT_TRUE(m.pnlLogInfo->isVisible());
    EXPECT_TRUE(m.actLogTime->isVisible());
    EXPECT_EQ(Caption(m.actDAQLog), "   " + Text(mtLogging));
    EXPECT_EQ(m.lblLogTimeCaption->text().toStdString(), " " + Text(mtLogStartTime));
    EXPECT_EQ(m.lblLogTimeCaption2->text().toStdString(), " " + Text(mtLogElapsed));
    const QDateTime started = QDateTime::fromString(m.lblLogTime->text(), "MM-dd HH:mm:ss");
    EXPECT_TRUE(started.isValid()) << m.lblLogTime->text().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return m.lblLogTime2->text() != "00 00:00:00"; }, 10000));
    EXPECT_TRUE(m.lblLogTime2->text().startsWith("00 00:00:")) << m.lblLogTime2->text().toStdString();
    EXPECT_FALSE(m.actLogBuffer->isEnabled() || m.actLogFile->isEnabled());
    m.actLogFile->trigger();
    EXPECT_TRUE(m.actLogBuffer->isChecked());
    EXPECT_EQ(m.frmDAQList->Logger().StorageMode, 0);
    SaveMainShot(m, "main-running-logging.png");

    // Stopping Run while logging stops the log first; the file is saved once the thread closed it.
    m.btnDAQRun->click();
    EXPECT_FALSE(m.actDAQRun->isChecked());
    EXPECT_FALSE(Logging());
    ASSERT_TRUE(WaitUntil([&] { return Seen("Save Log : "); }, 20000)) << Host->MessageText();
    EXPECT_LT(At("Log Start"), At("Log Stop"));
    EXPECT_LT(At("Log Stop"), At("Stop Run!"));
    EXPECT_LT(At("Stop Run!"), At("Save Log : "));
    const std::string file = m.frmDAQList->Logger().CurrentFileName;
    EXPECT_TRUE(Seen("Save Log : " + file));
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(DataFolder));
    EXPECT_GT(fs::file_size(file), 0u);
    ASSERT_TRUE(WaitUntil([&] { return !m.pnlLogInfo->isVisible() && m.actLogBuffer->isEnabled(); }, 10000));
    m.actLogFile->trigger();
    EXPECT_EQ(m.frmDAQList->Logger().StorageMode, 1) << "the choice is free again";

    PressConnect();
    EXPECT_EQ(m.connectState, 0);
    EXPECT_TRUE(Seen("Disconnect"));
    EXPECT_TRUE(ProjectCommandsEnabled());
    EXPECT_EQ(Caption(m.actConnect), "   " + Text(mtConnect));
}

TEST_F(MainRun, ConnectingShowsTheProgressAndADottedCaptionAndASecondPressCancels) {
    Start({"-pquorvista"});
    AddProbe(2); // stays connecting
    TfrmMain& m = Main();
    m.resize(1280, 800);
    PressConnect();
    EXPECT_EQ(m.connectState, 1);
    EXPECT_TRUE(m.prgConnect->isVisibleTo(&m));
    EXPECT_TRUE(m.actConnect->isEnabled()) << "a second press cancels";
    EXPECT_FALSE(m.actProjectOpen->isEnabled() || m.actProjectNew->isEnabled() || m.actProjectList->isEnabled());
    const std::string connecting = "   " + Text(mtConnecting);
    std::set<std::string> captions;
    ASSERT_TRUE(WaitUntil([&] {
        captions.insert(Caption(m.actConnect));
        return captions.size() >= 4;
    }));
    for (const char* dots : {"", ".", "..", "..."})
        EXPECT_TRUE(captions.count(connecting + dots)) << "'" << connecting + dots << "'";
    EXPECT_EQ(m.btnConnect->text().toStdString().rfind(Text(mtConnecting), 0), 0u);
    SaveMainShot(m, "main-connecting.png");
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>{"Connect"});

    PressConnect();
    EXPECT_EQ(m.connectState, 0);
    EXPECT_FALSE(m.actConnect->isChecked());
    EXPECT_FALSE(m.prgConnect->isVisibleTo(&m));
    EXPECT_TRUE(ProjectCommandsEnabled());
    EXPECT_TRUE(Seen("Disconnect"));
    EXPECT_FALSE(Seen("Connect OK!"));
    EXPECT_EQ(ProbeCalls().back(), "Disconnect");
    // The next press connects afresh.
    PressConnect();
    EXPECT_EQ(m.connectState, 1);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>{"Connect"});
}

TEST_F(MainRun, ConnectAgainStopsAndDisconnectsInOrder) {
    Start({"-pquorvista"});
    AddProbe(0);
    TfrmMain& m = Main();
    PressConnect();
    ASSERT_TRUE(Connected());
    m.btnDAQRun->click();
    ASSERT_TRUE(m.actDAQRun->isChecked());
    EXPECT_EQ(ProbeCalls(), (std::vector<std::string>{"Connect", "DAQRun 0", "run started", "DAQRun 1", "run started"}));
    PressConnect();
    const std::vector<std::string> calls = ProbeCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "DAQStop 1") << "the second run type stops first";
    EXPECT_EQ(calls[1], "DAQStop 0");
    EXPECT_EQ(calls.back(), "Disconnect");
    EXPECT_EQ(m.connectState, 0);
    EXPECT_FALSE(m.actDAQRun->isChecked() || m.actDAQRun->isEnabled() || m.btnDAQRun->isEnabled());
    EXPECT_TRUE(ProjectCommandsEnabled());
    EXPECT_LT(At("Start Run!"), At("Disconnect"));
}

// "Connect OK!" only when every node that takes part is connected; else the failed ones by name.
TEST_F(MainRun, ConnectReportsTheNodesThatFailed) {
    struct TCase {
        int Mode;
        bool Ok;
    };
    for (const TCase& c : {TCase{0, true}, TCase{1, false}}) {
        Start({"-pquorvista"});
        AddProbe(c.Mode);
        PressConnect();
        ASSERT_TRUE(Connected()) << c.Mode;
        EXPECT_EQ(Seen("Connect OK!"), c.Ok) << Host->MessageText();
        EXPECT_EQ(Seen("Connect failed : "), !c.Ok);
        if (!c.Ok) {
            const std::string text = Host->MessageText();
            const std::string line = text.substr(text.find("Connect failed : "));
            EXPECT_NE(line.find("Run Probe"), std::string::npos) << line;
            EXPECT_EQ(line.find("Probe Link"), std::string::npos) << "the link did connect: " << line;
        }
        PressConnect();
        EXPECT_EQ(Main().connectState, 0);
    }
}

TEST_F(MainRun, ExceptionWhileConnectingRestoresTheDisconnectedState) {
    Start({"-pquorvista"});
    AddProbe(2, true); // connecting for ever; the stop of the cancel throws
    TfrmMain& m = Main();
    PressConnect();
    ASSERT_EQ(m.connectState, 1);
    PressConnect();
    EXPECT_EQ(m.connectState, 0);
    EXPECT_FALSE(m.actConnect->isChecked() || m.btnConnect->isChecked());
    EXPECT_TRUE(m.actConnect->isEnabled());
    EXPECT_FALSE(m.actDAQRun->isEnabled());
    EXPECT_TRUE(ProjectCommandsEnabled());
    EXPECT_FALSE(m.prgConnect->isVisibleTo(&m));
    EXPECT_EQ(Caption(m.actConnect), "   " + Text(mtConnect));
    EXPECT_EQ(ProbeCalls().back(), "Disconnect") << "the devices let go too";
    PressConnect();
    EXPECT_EQ(m.connectState, 1) << "and Connect works again";
}

// Run modes 1 to 3 of a project opened from the command line chain connect, run and log.
TEST_F(MainRun, RunModeOfTheProjectChainsConnectRunAndLog) {
    struct TCase {
        int RunMode;
        bool Runs;
        bool Logs;
    };
    for (const TCase& c : {TCase{1, false, false}, TCase{2, true, false}, TCase{3, true, true}}) {
        SCOPED_TRACE(c.RunMode);
        Start({"-pquorvista"});
        AddMeterProject(c.RunMode);
        const std::string path = SaveAs("Chain" + std::to_string(c.RunMode) + ".qvp");
        Start({"-pquorvista", path});
        TfrmMain& m = Main();
        ASSERT_TRUE(WaitUntil([&] { return m.autoStep == TfrmMain::NoAutoStep && m.connectState == 2; }, 20000))
            << Host->MessageText();
        if (c.Logs) {
            ASSERT_TRUE(WaitUntil([&] { return Seen("Log Start"); }));
        }
        EXPECT_TRUE(Seen("Connect OK!")) << Host->MessageText();
        EXPECT_FALSE(m.TimerFileOpenDoIt->isActive()) << "the chain has ended";
        EXPECT_EQ(m.actDAQRun->isChecked(), c.Runs);
        EXPECT_EQ(Seen("Start Run!"), c.Runs);
        EXPECT_EQ(Logging(), c.Logs);
        if (c.Runs) {
            EXPECT_LT(At("Connect OK!"), At("Start Run!"));
        }
        if (c.Logs) {
            EXPECT_LT(At("Start Run!"), At("Log Start"));
        }
        Stop(); // closing while connected disconnects and, while logging, waits for the log file
        if (c.Logs) {
            EXPECT_EQ(DataFiles().size(), 1u);
        }
    }
}

// Closing while connected disconnects in full; the wait for the log's file is only there while a
// log is written: without one the close runs no event loop of its own after the disconnect.
TEST_F(MainRun, ClosingWhileConnectedWithoutALogEndsAtOnce) {
    Start({"-pquorvista"});
    AddMeterProject();
    SaveAs("Closing.qvp"); // nothing to ask at the close
    TfrmMain& m = Main();
    PressConnect();
    ASSERT_TRUE(Connected()) << Host->MessageText();
    m.btnDAQRun->click();
    ASSERT_TRUE(m.actDAQRun->isChecked());
    // The deepest event loop the close ran events in, once Run had stopped (-1: none).
    const int base = QThread::currentThread()->loopLevel();
    int deepest = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!m.actDAQRun->isChecked() && !m.closeAccepted)
            deepest = std::max(deepest, QThread::currentThread()->loopLevel());
    });
    look.start(0);
    EXPECT_TRUE(Host->Close());
    look.stop();
    EXPECT_EQ(m.connectState, 0);
    EXPECT_FALSE(m.actDAQRun->isChecked()) << "stopped before the disconnect";
    EXPECT_LE(deepest, base) << "the close waited in a loop of its own without a log";
}

// The log schedule's commands: start, stop, start or go on in a new file, save what was written.
TEST_F(MainRun, ScheduleLogCommandsActAsTheirTableSays) {
    struct TCase {
        int Code;
        bool LoggingBefore;
        bool LoggingAfter;
        const char* Line; // a message line it writes, or none
        size_t NewFiles;  // data files it leaves
    };
    const TCase cases[] = {
        {1, false, true, "Log Start", 0}, {1, true, true, nullptr, 0},
        {2, false, false, nullptr, 0},     {2, true, false, "Save Log : ", 1},
        {3, false, true, "Log Start", 0},  {3, true, true, nullptr, 0},
        {4, false, false, nullptr, 0},     {4, true, true, "Splite Save Log : ", 1},
    };
    Start({"-pquorvista"});
    AddMeterProject();
    TfrmMain& m = Main();
    PressConnect();
    ASSERT_TRUE(Connected());
    m.btnDAQRun->click();
    ASSERT_TRUE(m.actDAQRun->isChecked());
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Code) + (c.LoggingBefore ? " logging" : " not logging"));
        if (c.LoggingBefore) {
            m.btnDAQLog->click();
            ASSERT_TRUE(WaitUntil([&] { return m.logSaveState == 1; }));
        }
        ASSERT_EQ(Logging(), c.LoggingBefore);
        const size_t files = DataFiles().size();
        const std::string before = Host->MessageText();
        m.OnLogCommand(c.Code, "");
        EXPECT_EQ(Logging(), c.LoggingAfter);
        if (c.Line) {
            EXPECT_TRUE(WaitUntil([&] { return Host->MessageText().find(c.Line, before.size()) != std::string::npos; }))
                << c.Line;
        }
        EXPECT_TRUE(WaitUntil([&] { return !m.frmDAQList->Logger().Busy(); }));
        EXPECT_EQ(DataFiles().size(), files + c.NewFiles);
        if (!c.Line) {
            for (const char* line : {"Log Start", "Log Stop", "Save Log : "})
                EXPECT_EQ(Host->MessageText().find(line, before.size()), std::string::npos) << line;
        }
        if (Logging()) {
            m.btnDAQLog->click();
            ASSERT_TRUE(WaitUntil([&] { return Seen("Save Log : ") && !m.frmDAQList->Logger().Busy(); }));
        }
        // The saved file's name stays up for two seconds with the log button off: the test ends
        // that display at once instead of waiting it out.
        if (auto* display = m.runControl->findChild<QTimer*>(QStringLiteral("TimerLogElasped"));
            display && display->isActive())
            display->start(0);
        ASSERT_TRUE(WaitUntil([&] { return m.actDAQLog->isEnabled(); }, 10000)) << "the log display has ended";
    }
}

TEST(MainRunText, ElapsedLogTimeReadsDaysHoursMinutesSeconds) {
    struct TCase {
        int64_t Seconds;
        const char* Text;
    };
    for (const TCase& c : {TCase{0, "00 00:00:00"}, TCase{59, "00 00:00:59"}, TCase{3600, "00 01:00:00"},
                           TCase{86399, "00 23:59:59"}, TCase{86400 + 2 * 3600 + 3 * 60 + 4, "01 02:03:04"},
                           TCase{100 * 86400 + 61, "100 00:01:01"}, TCase{-5, "00 00:00:00"}})
        EXPECT_EQ(TfrmMain::ElapsedText(c.Seconds), c.Text) << c.Seconds;
}

TEST(PowerWatch, SuspendNoticeIsPassedOnAndWakingIsNot) {
    MainTestApp();
    TPowerWatch watch(false);
    EXPECT_FALSE(watch.Available());
    int notices = 0;
    watch.OnSuspend = [&] { ++notices; };
    watch.SetConnected(true);
    watch.SetRunning(true);
    EXPECT_FALSE(watch.HoldsDelay() || watch.HoldsBlock()) << "nothing to hold without logind";
    watch.PrepareForSleep(false);
    EXPECT_EQ(notices, 0);
    watch.PrepareForSleep(true);
    EXPECT_EQ(notices, 1);
}

// The sleep notice: connected, the line and a disconnect; not connected, the line only.
TEST_F(MainRun, SleepNoticeDisconnectsAConnectedProject) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        Start({"-pquorvista"});
        AddProbe(0);
        if (connected) {
            PressConnect();
            ASSERT_TRUE(Connected());
        }
        ProbeCalls();
        Main().powerWatch->PrepareForSleep(true);
        const std::string text = Host->MessageText();
        const size_t line = text.find("OS Power apm suspend!");
        ASSERT_NE(line, std::string::npos);
        const size_t lineStart = text.rfind("\r\n", line);
        EXPECT_NE(text.substr(lineStart, line - lineStart).find("\terror\t"), std::string::npos) << "level 4";
        EXPECT_EQ(Main().connectState, 0);
        EXPECT_EQ(Seen("Disconnect"), connected);
        EXPECT_EQ(!ProbeCalls().empty(), connected);
    }
}

} // namespace
