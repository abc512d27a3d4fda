// The launchers of the main window against stand-in programs (scripts that write down their
// arguments) and probe tool libraries in a program folder of the test's own; the manual through a
// URL handler of the test; the about box, the options dialog; login with an accounts file made by
// an independent PBKDF2 (Python's hashlib).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "../../common/TraceListener.h"
#include "../pinz/PinzHost.h"
#include "../system/SystemHost.h"
#include "CallLog.h"
#include "ClsLocals.h"
#include "ClsMainTexts.h"
#include "ClsToolBase.h"
#include "FormConfig.h"
#include "FormDAQList.h"
#include "FormLogin.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "MainHost.h"

namespace fs = std::filesystem;

namespace {

// Records what the desktop is asked to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // The slot is passed by name and looked up through the meta-object, so Open must stay a public
    // slot of a Q_OBJECT class. The registration holds for the whole process, which is why the
    // destructor takes it back.
    TUrlRecorder() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~TUrlRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<std::string> Opened;
public slots:
    void Open(const QUrl& url) { Opened.push_back(url.toLocalFile().toStdString()); }
};

// Matches part anywhere inside a line, so a short text such as "Create" is found in "ToolHooks
// Create" too. An empty list gives false.
bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// Counts matches that do not overlap: the search goes on behind the last hit, so "aa" is found
// twice in "aaaa". part must not be empty, since the step forward is its length.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// An account line as the README's command makes one, by Python's own PBKDF2 (the password from
// standard input where the README asks for it).
std::string AccountLine(const std::string& id, const std::string& password, const std::string& role,
                        int iterations = 100000) {
    // Builds id=pbkdf2-sha256$iterations$salt$hash$role. The salt is drawn anew on each run, so
    // two calls with the same values give different lines; tests must use the returned text and
    // not compare it with a fixed one.
    QProcess python;
    // With -c Python sees "-c" as argv[0], so the id, the role and the iterations arrive as
    // argv[1], argv[2] and argv[3]. Their order here must match the script.
    python.start("/usr/bin/python3",
                 {"-c",
                  "import base64,getpass,hashlib,os,sys; s=os.urandom(16); n=int(sys.argv[3]); "
                  "h=hashlib.pbkdf2_hmac(\"sha256\",sys.stdin.readline().rstrip(\"\\n\").encode(),s,n); "
                  "print(\"%s=pbkdf2-sha256$%d$%s$%s$%s\"%(sys.argv[1],n,base64.b64encode(s).decode(),"
                  "base64.b64encode(h).decode(),sys.argv[2]))",
                  QString::fromStdString(id), QString::fromStdString(role), QString::number(iterations)});
    // readline in the script ends at this newline and rstrip removes it again, so the hash covers
    // the password alone.
    python.write(QByteArray::fromStdString(password + "\n"));
    python.closeWriteChannel();
    // EXPECT and not ASSERT, because an ASSERT needs a function that returns void. After a failure
    // the function still returns whatever was printed.
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // print ends the line with a newline; trimmed removes it so that callers can place the line in
    // a file themselves.
    return python.readAllStandardOutput().trimmed().toStdString();
}

// Whether a hidden action would work once shown (a hidden action reads as disabled).
bool EnabledWhenShown(QAction* action) {
    // The old visibility is kept and put back, so the check can be made in the middle of a test
    // without changing the menu for later steps.
    const bool visible = action->isVisible();
    action->setVisible(true);
    const bool enabled = action->isEnabled();
    action->setVisible(visible);
    return enabled;
}

// Gives each test its own program folder and, after Start, a host with the main window. What the
// window reads while it is made, such as users.ini or the files that decide the tools menu, must
// be in the folder before Start; programs and libraries looked up at launch may come later. Tests
// that need a fresh window for each case make their own folder and host instead.
class MainTools : public ::testing::Test {
protected:
    void SetUp() override {
        MainTestApp();
        // Taking the log also empties it, so calls recorded before this test do not count in its
        // checks.
        CallLogTake();
    }
    void TearDown() override {
        // A test may not have called Start, and Main() goes through Host, so Host and its window
        // are checked first. The answer must be lined up before the reset below, which closes the
        // window.
        if (Host && Host->Window() && Main().projectModified && !Main().closeAccepted)
            AnswerNextChoice(5); // the Modbus editor's panel marks the project
        // The host goes before Folder, whose files it uses, and before the log is taken, so that
        // calls made by tools as they are let go are dropped as well.
        Host.reset();
        CallLogTake();
    }
    void Start() {
        Host = std::make_unique<TMainHost>(std::vector<std::string>{"-pquorvista"});
        // An ASSERT inside a helper leaves only the helper: the test is marked as failed, but its
        // body runs on.
        ASSERT_TRUE(Host->Started());
    }
    // Valid only after Start, since it goes through Host without a check.
    TfrmMain& Main() { return Host->Main(); }

    // A stand-in program: it writes its argument count and its arguments (each ended by a zero
    // byte) to <name>.args beside itself; with wait it first marks <name>.started and waits for
    // <name>.go.
    void AddStandIn(const std::string& name, bool wait = false) {
        // For the arguments --check and "two words" the file holds "2", a newline, then "--check"
        // and "two words", each with its zero byte. It is written as .tmp and renamed at the end,
        // so whoever waits for .args never reads half of it.
        std::string script = "#!/bin/sh\ndir=$(dirname \"$0\")\n";
        if (wait)
            script += ": > \"$dir/" + name + ".started\"\nwhile [ ! -e \"$dir/" + name +
                      ".go\" ]; do sleep 0.02; done\n";
        script += "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$dir/" +
                  name + ".tmp\" && mv \"$dir/" + name + ".tmp\" \"$dir/" + name + ".args\"\n";
        Folder.Write(name, script);
        fs::permissions(Folder.File(name), fs::perms::owner_all);
    }
    // The arguments a stand-in was started with, once it wrote them.
    std::vector<std::string> ArgumentsOf(const std::string& name) {
        // The launchers may return before the program has run, so the file is waited for, up to 10
        // seconds.
        EXPECT_TRUE(WaitUntil([&] { return Folder.Exists(name + ".args"); }, 10000)) << name;
        const std::string text = Folder.Read(name + ".args");
        const size_t line = text.find('\n');
        std::vector<std::string> arguments;
        // With the text "2\n--check\0two words\0" (20 bytes) at starts at 2, the first zero is at
        // 9, the next argument starts at 10 and ends at 19, and at becomes 20, which ends the
        // loop. An empty argument comes out as an empty string, and "0\n" gives an empty list.
        for (size_t at = line + 1; at < text.size();) {
            const size_t end = text.find('\0', at);
            arguments.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        // The count comes from the shell's own $#, apart from the splitting above, so a lost or
        // extra argument shows up here.
        EXPECT_EQ(text.substr(0, line), std::to_string(arguments.size()));
        return arguments;
    }
    // A probe tool library under a name of the tools folder.
    std::string AddTool(const std::string& probe, const std::string& name) {
        const std::string path = Folder.File("tools/" + name);
        // copy_file makes no folders and refuses an existing target: tools/ must be there already,
        // and a name can be added only once in a test. With a copy, IsMapped on the returned path
        // speaks of this test's library alone.
        fs::copy_file(QV_HOST_PROBE_DIR "/tools/" + probe + ".so", path);
        return path;
    }
    // Looks the panel up by its object name below the main window; null as long as none was made.
    QDockWidget* EditorPanel() { return Main().findChild<QDockWidget*>("pnlTool_ModBus_Editor"); }
    void UseLanguage(const std::string& name) {
        // Goes through the menu items as a user would, so the window changes its texts too. A name
        // that no item carries triggers nothing and fails at the check below.
        for (QAction* item : Main().languageItems)
            if (item->text().toStdString() == name)
                item->trigger();
        ASSERT_EQ(Main().locals->Language(), name);
    }

    TMainFolder Folder;
    std::unique_ptr<TMainHost> Host;
};

} // namespace

// ---- outside programs

TEST_F(MainTools, EachLauncherStartsItsProgramFromTheProgramFolder) {
    struct TCase {
        const char* Program;
        std::function<void(TfrmMain&)> Launch;
    };
    const TCase cases[] = {{"Lingmaker", [](TfrmMain& m) { m.actLang->trigger(); }},
                           {"Measurix", [](TfrmMain& m) { m.Action9->trigger(); }},
                           {"QuorLens", [](TfrmMain& m) { m.btnDataAnalysis->click(); }},
                           {"Scriptorel", [](TfrmMain& m) { m.btnScriptEditor->click(); }},
                           {"Revamper", [](TfrmMain& m) { m.actUpdate->trigger(); }}};
    Start();
    for (const TCase& c : cases)
        AddStandIn(c.Program);
    Main().actUpdate->setEnabled(true); // decided when the window is made; the stand-in came later
    // A launcher that failed would add to the message text, so an unchanged text after all
    // launches shows that none of them complained.
    const std::string before = Host->MessageText();
    for (const TCase& c : cases) {
        c.Launch(Main());
        // The program is started by its name alone: an empty list means that it ran and was given
        // no arguments.
        EXPECT_TRUE(ArgumentsOf(c.Program).empty()) << c.Program;
    }
    EXPECT_EQ(Host->MessageText(), before);
}

TEST_F(MainTools, AMissingOrNotExecutableProgramStartsNothingAndSaysSoOnce) {
    Start();
    // The script would write Measurix.args if anything ran it, for instance by way of a shell; the
    // last check of the test looks for that file.
    Folder.Write("Measurix", "#!/bin/sh\n: > \"$(dirname \"$0\")/Measurix.args\"\n"); // not executable
    // A folder with the program's name is no program: it is reported like a missing one, with "not
    // on this machine".
    fs::create_directory(Folder.File("Scriptorel"));
    // The name on the left is the one the box must show below the program folder. "Revamper.exe"
    // and "../Revamper" both have to come out as Revamper there, so the .exe ending and the
    // leading folder are dropped.
    const std::vector<std::pair<std::string, std::function<void()>>> launches = {
        {"Lingmaker", [&] { Main().actLang->trigger(); }},
        {"Measurix", [&] { Main().Action9->trigger(); }},
        {"Scriptorel", [&] { Main().btnScriptEditor->click(); }},
        {"Revamper", [&] { Main().RunAndWait("Revamper.exe", {}); }},
        {"Revamper", [&] { Main().RunAndWait("../Revamper", {}); }}, // never above the program folder
    };
    for (const auto& [program, launch] : launches) {
        // The answer is lined up before the launch because the box is modal and launch() returns
        // only once it is closed. The returned string receives the text of the box.
        const auto box = AnswerNextChoice(TfrmMsg::mrOk);
        launch();
        EXPECT_NE(box->find(Folder.File(program)), std::string::npos) << program << ": " << *box;
        EXPECT_NE(box->find(program == "Measurix" ? "could not be started" : "not on this machine"),
                  std::string::npos)
            << *box;
    }
    const std::string text = Host->MessageText();
    // One launch, one line in the messages: a program named twice would mean that the same failure
    // was reported twice. Revamper is launched twice above and so is expected twice.
    for (const char* program : {"Lingmaker", "Measurix", "Scriptorel"})
        EXPECT_EQ(Count(text, Folder.File(program)), 1u) << program << "\n" << text;
    EXPECT_EQ(Count(text, Folder.File("Revamper")), 2u) << text;
    EXPECT_FALSE(Folder.Exists("Measurix.args"));
}

TEST_F(MainTools, EachCommandWhoseFileIsMissingNamesItInABox) {
    struct TCase {
        const char* Command;
        const char* Missing; // below the program folder
        std::function<void(TfrmMain&)> Run;
    };
    const TCase cases[] = {
        {"Help", "document/USER-GUIDE.html", [](TfrmMain& m) { m.btnHelp->click(); }},
        {"Update", "Revamper", [](TfrmMain& m) { m.btnUpdate->click(); }},
        {"Data Analysis", "QuorLens", [](TfrmMain& m) { m.btnDataAnalysis->click(); }},
        {"Log View", "QuorLens", [this](TfrmMain& m) {
             // Without a log that runs, Log View opens the last one saved.
             const std::string last = Folder.File("TempLog/last.qdf");
             // The stream is a temporary and is closed at the end of this statement, so the file
             // is complete before Log View is clicked.
             std::ofstream(last) << "a saved log";
             m.frmDAQList->Logger().LastSavedFile = last;
             m.btnLogView->click();
         }},
        {"Modbus Editor", "tools/QVmbEditor.so", [](TfrmMain& m) { m.btnModBusEditor->click(); }},
        {"Script Device Editor", "Scriptorel", [](TfrmMain& m) { m.btnScriptEditor->click(); }},
        {"Time Information", "tools/QV_TimeTool.so", [](TfrmMain& m) { m.btnTimeInfo->click(); }},
    };
    Start();
    // The folder of the test comes with a document folder; without it Help has neither a manual
    // nor the user guide to open.
    fs::remove_all(Folder.File("document"));
    Main().frmDAQList->Logger().TempLogDir = Folder.File("TempLog/");
    fs::create_directories(Folder.File("TempLog"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Command);
        // Guards the table itself: if a file were present, the case would test something other
        // than the missing file.
        ASSERT_FALSE(fs::exists(Folder.File(c.Missing)));
        const auto box = AnswerNextChoice(TfrmMsg::mrOk);
        c.Run(Main());
        ASSERT_TRUE(WaitUntil([&] { return !box->empty(); }, 10000)) << "no box";
        EXPECT_NE(box->find("not on this machine"), std::string::npos) << *box;
        EXPECT_NE(box->find(Folder.File(c.Missing)), std::string::npos) << *box;
    }
    // A launch that failed must leave no trace: the time action is not checked, no editor is kept
    // and no wait cursor stays on.
    EXPECT_FALSE(Main().actTimeUtil->isChecked());
    EXPECT_EQ(Main().modbusEditor, nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainTools, RunAndWaitReturnsWhenTheProgramEndsWhileTheWindowKeepsPainting) {
    Start();
    AddStandIn("Revamper", true);
    int paints = 0;
    // Only watches: returning false lets each event go on to the dock site. It overrides a virtual
    // method and has no signals or slots, so it can be a local struct without Q_OBJECT.
    struct TPaintCounter : QObject {
        int* Paints;
        explicit TPaintCounter(int* paints) : Paints(paints) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++*Paints;
            return false;
        }
    } counter(&paints);
    Main().LMDDockSite1->installEventFilter(&counter);
    // -1 stays if the program was never let go by the timer; 0 would mean that it was let go after
    // the full time without a paint. Either fails the check for more than 0.
    int paintsWhileWaiting = -1;
    int rounds = 0;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (!Folder.Exists("Revamper.started"))
            return;
        // Asks for a repaint, since an unchanged window has no reason to paint. The paint itself
        // comes with a later round of the event loop.
        Main().LMDDockSite1->update();
        // The program is let go once the window painted during the wait (or after 10 s of rounds).
        if ((paints > 0 || ++rounds > 1000) && !Folder.Exists("Revamper.go")) {
            paintsWhileWaiting = paints;
            Folder.Write("Revamper.go", "");
        }
    });
    poke.start(10);
    paints = 0;
    EXPECT_TRUE(Main().RunAndWait("Revamper.exe", {"--check", "two words"}));
    poke.stop();
    EXPECT_GT(paintsWhileWaiting, 0);
    // It returned after the program had written its arguments and ended.
    ASSERT_TRUE(Folder.Exists("Revamper.args"));
    EXPECT_EQ(ArgumentsOf("Revamper"), (std::vector<std::string>{"--check", "two words"}));
}

TEST_F(MainTools, LogViewHandsTheSnapshotPathToTheAnalyserAsOneArgument) {
    Start();
    AddStandIn("QuorLens");
    // Blanks, both kinds of quotes, $(x), a semicolon and an asterisk would each be split or
    // expanded if the path went through a shell. The final slash belongs to the name, because the
    // logger puts "temp_" directly behind TempLogDir.
    const std::string folder = Folder.File("Temp Log 'one' \"two\" $(x);*/");
    fs::create_directories(folder);
    TDAQLogger& logger = Main().frmDAQList->Logger();
    logger.TempLogDir = folder;
    Main().commands->SetChecked(hcLog, true); // a log runs: Log View hands over a snapshot of it
    Main().actLogView->trigger();
    Main().commands->SetChecked(hcLog, false);
    const std::vector<std::string> arguments = ArgumentsOf("QuorLens");
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0], logger.CurrentFileName);
    // rfind with position 0 looks only at the start, so this asks whether the path begins with the
    // log folder and "temp_".
    EXPECT_EQ(arguments[0].rfind(folder + "temp_", 0), 0u) << arguments[0];
    EXPECT_TRUE(fs::is_regular_file(arguments[0]));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- tool libraries

TEST_F(MainTools, TheModbusEditorDocksItsPanelOnceAndShowsItAgainAfterItWasClosed) {
    const std::string library = AddTool("ToolHooks", "QVmbEditor.so");
    Start();
    Main().btnModBusEditor->click(); // the ribbon works though the menu entry is hidden
    QDockWidget* panel = EditorPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle().toStdString(), "ModBus Editor");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(Main().LMDDockSite1->dockWidgetArea(panel), Qt::NoDockWidgetArea);
    ASSERT_EQ(Main().toolList.size(), 1u);
    // toolList owns the editor and modbusEditor only points to it, so the pointer is good no
    // longer than the entry in the list.
    EXPECT_EQ(Main().modbusEditor, Main().toolList[0].get());
    EXPECT_EQ(Main().modbusEditor->ToolPanel, panel);
    // The tool gets the address of the window's run mode, not a copy, so it sees later changes
    // without being told.
    EXPECT_EQ(Main().modbusEditor->RunMode, &Main().runMode);
    EXPECT_TRUE(IsMapped(library));
    // Taking the log here also empties it; the last line of the test can then show that the second
    // opening created nothing new.
    EXPECT_TRUE(Contains(CallLogTake(), "ToolHooks Create"));
    SaveMainShot(Main(), "main-modbus-editor.png");

    Main().LMDDockSite1->removeDockWidget(panel); // undocked
    panel->close();
    ASSERT_EQ(Main().LMDDockSite1->dockWidgetArea(panel), Qt::NoDockWidgetArea);
    Main().actToolMbEdtior->trigger();
    // The same pointer as before: closing only hid the panel, and the action docks and shows it
    // again instead of making another.
    EXPECT_EQ(EditorPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(Main().LMDDockSite1->dockWidgetArea(panel), Qt::NoDockWidgetArea);
    EXPECT_EQ(Main().toolList.size(), 1u);
    EXPECT_FALSE(Contains(CallLogTake(), "Create"));
}

TEST_F(MainTools, TheModbusEditorWithoutItsLibraryMakesNoPanelAndSaysSo) {
    Start();
    // The second round shows that a failed load leaves nothing behind that would silence the next
    // attempt: each try brings its own box and its own line in the messages.
    for (int round = 0; round < 2; ++round) {
        const auto box = AnswerNextChoice(TfrmMsg::mrOk);
        Main().actToolMbEdtior->trigger();
        EXPECT_NE(box->find(Folder.File("tools/QVmbEditor.so")), std::string::npos) << *box;
    }
    EXPECT_EQ(EditorPanel(), nullptr);
    EXPECT_TRUE(Main().toolList.empty());
    EXPECT_EQ(Main().modbusEditor, nullptr);
    // With its panel the editor marks the project as changed; without one there is nothing to
    // save.
    EXPECT_FALSE(Main().projectModified);
    EXPECT_EQ(Count(Host->MessageText(), Folder.File("tools/QVmbEditor.so")), 2u) << Host->MessageText();
}

TEST_F(MainTools, TheTimeMessageAndHMIActionsShowAndHideTheirTools) {
    struct TCase {
        const char* Library;
        // A pointer to a member, and a function for the tool, let the table be built before Start
        // has made the window.
        QAction* TfrmMain::*Action;
        std::function<TToolBase&(TfrmMain&)> Tool;
    };
    const TCase cases[] = {
        {"QV_TimeTool.so", &TfrmMain::actTimeUtil, [](TfrmMain& m) -> TToolBase& { return *m.timeTool; }},
        {"QV_MessageTool.so", &TfrmMain::actMessageUtil,
         [](TfrmMain& m) -> TToolBase& { return *m.messageTool; }},
        {"QV_HMIProbe.so", &TfrmMain::actHMI, [](TfrmMain& m) -> TToolBase& { return *m.hmiTool; }}};
    std::map<std::string, std::string> paths;
    for (const TCase& c : cases)
        paths[c.Library] = AddTool("ToolHooks", c.Library);
    Folder.Write("tools/QV_MSGTool.so", ""); // shows the message tool's menu entry
    Start();
    // The name is given in Windows form; the library loaded for it is tools/QV_HMIProbe.so, so the
    // backslash and the .dll ending are translated.
    Main().hmiTool->SetFileName("tools\\QV_HMIProbe.dll");
    Main().actHMI->setVisible(true); // hidden in the menu of the plain host
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Library);
        QAction* action = Main().*c.Action;
        TToolBase& tool = c.Tool(Main());
        ASSERT_TRUE(action->isVisible());
        for (int round = 0; round < 2; ++round) { // shown again after a hide: a fresh instance
            action->trigger();
            EXPECT_TRUE(tool.IsLoaded());
            EXPECT_TRUE(action->isChecked());
            EXPECT_TRUE(IsMapped(paths[c.Library]));
            // Each take empties the log, so finding "Create" in the second round means that the
            // library was created again and not just shown.
            EXPECT_TRUE(Contains(CallLogTake(), "ToolHooks Create"));
            action->trigger();
            EXPECT_FALSE(tool.IsLoaded());
            EXPECT_FALSE(action->isChecked());
            // Hiding unloads the library from the process and does not merely hide its window.
            // Pointers into it must not be used after this.
            EXPECT_FALSE(IsMapped(paths[c.Library]));
            EXPECT_TRUE(Contains(CallLogTake(), "Disconnect"));
        }
    }
}

TEST_F(MainTools, TheDeviceTreeHoldsTheHMIClosureOnlyWhileTheToolIsShown) {
    const std::string library = AddTool("ToolHooks", "QV_HMIProbe.so");
    Start();
    Main().hmiTool->SetFileName("tools\\QV_HMIProbe.dll");
    Main().actHMI->setVisible(true);
    Main().actHMI->trigger();
    ASSERT_TRUE(Main().hmiTool->IsLoaded());
    // A copy of the closure, which leads into the tool's library. It may be called only until the
    // tool is hidden below; after that its code is no longer mapped.
    const auto link = Main().frmMySystem->HMILink;
    ASSERT_TRUE(link);
    EXPECT_TRUE(link == Main().hmiTool->DeviceLinkHook);
    CallLogTake();
    // Calls through the tree's copy and looks for the call in the probe's log, which shows that
    // the closure reaches the loaded library. The 2 passed here is the 2 at the end of the logged
    // line.
    link(nullptr, 2);
    EXPECT_TRUE(Contains(CallLogTake(), "ToolHooks#0 DeviceLink 0 2"));

    Main().actHMI->trigger(); // hidden: the library is gone and so is the tree's copy
    EXPECT_FALSE(IsMapped(library));
    EXPECT_FALSE(Main().frmMySystem->HMILink);

    // Shown again, then the command line lets the tool go as the program ends.
    Main().actHMI->trigger();
    ASSERT_TRUE(Main().frmMySystem->HMILink);
    Main().SetRunModeTool(nullptr);
    EXPECT_FALSE(Main().frmMySystem->HMILink);
}

TEST_F(MainTools, TheToolsMenuShowsTheEntriesOfThePresentFiles) {
    struct TCase {
        // Empty files are enough, as only their presence counts. Upper and lower case make no
        // difference: tools/mbeditor/NODEFORGE shows the editor's entry.
        std::vector<std::string> Files;
        bool Editor, Time, Message;
    };
    const TCase cases[] = {
        {{}, false, false, false},
        {{"tools/MbEditor/NodeForge", "tools/QV_TimeTool.so", "tools/QV_MSGTool.so"}, true, true, true},
        {{"tools/mbeditor/NODEFORGE", "tools/qv_msgtool.so"}, true, false, true},
        {{"tools/QV_MessageTool.so"}, false, false, false}};
    for (const TCase& c : cases) {
        TMainFolder folder;
        for (const std::string& file : c.Files)
            folder.Write(file, "");
        // The entries are decided as the window is made, so each case needs a host of its own,
        // started after its files are written. It is declared after the folder and so goes first.
        TMainHost host({"-pquorvista"});
        ASSERT_TRUE(host.Started());
        TfrmMain& main = host.Main();
        SCOPED_TRACE(::testing::PrintToString(c.Files));
        const QList<QAction*> entries = main.miTools->actions();
        ASSERT_GT(entries.size(), 2);
        EXPECT_EQ(entries[1], main.miToolMbEdtior);
        EXPECT_EQ(entries[1]->text(), main.actToolMbEdtior->text());
        EXPECT_EQ(entries[1]->isVisible(), c.Editor);
        EXPECT_EQ(main.actTimeUtil->isVisible(), c.Time);
        EXPECT_EQ(main.actMessageUtil->isVisible(), c.Message);
        // Hiding concerns the menu entry alone: the action stays enabled, so the ribbon button
        // that shares it keeps working.
        EXPECT_TRUE(main.actToolMbEdtior->isEnabled());
    }
}

// ---- help, about, options

TEST_F(MainTools, HelpOpensTheManualOfTheLanguageWhenItIsThere) {
    struct TCase {
        const char* Language;
        std::vector<std::string> Manuals;
        // Null means that nothing is opened and a box names the user guide. English with only
        // Manual_Korean.pdf is such a case: a manual in another language is not taken instead.
        const char* Opened;
    };
    // Without the manual of the language, the user guide; without that, a box names it.
    const TCase cases[] = {{"Korean", {"Manual_Korean.pdf", "Manual_English.pdf"}, "Manual_Korean.pdf"},
                           {"English", {"Manual_Korean.pdf", "Manual_English.pdf"}, "Manual_English.pdf"},
                           {"English", {"Manual_Korean.pdf", "USER-GUIDE.html"}, "USER-GUIDE.html"},
                           {"English", {"Manual_Korean.pdf"}, nullptr},
                           {"Korean", {"Manual_English.pdf"}, nullptr}};
    Start();
    // Declared after Start and local to the test, so the handler is gone before TearDown closes
    // the host.
    TUrlRecorder urls;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Language);
        fs::remove_all(Folder.File("document"));
        for (const std::string& manual : c.Manuals)
            Folder.Write("document/" + manual, "%PDF-1.4\n");
        UseLanguage(c.Language);
        // An answer is lined up only where a box is due; when a manual opens there is no box to
        // answer.
        const auto box = c.Opened ? nullptr : AnswerNextChoice(TfrmMsg::mrOk);
        Main().actHelp->trigger();
        if (box) {
            EXPECT_NE(box->find(Folder.File("document/USER-GUIDE.html")), std::string::npos) << *box;
        }
        const std::vector<std::string> expected =
            c.Opened ? std::vector<std::string>{Folder.File(std::string("document/") + c.Opened)}
                     : std::vector<std::string>{};
        // exchange hands over the recorded paths and leaves the list empty, so each case is
        // compared with its own openings only.
        EXPECT_EQ(std::exchange(urls.Opened, {}), expected);
    }
}

TEST_F(MainTools, AboutShowsTheSplashLibrarysBoxWithTheVersion) {
    Start();
    // Drops the calls made by the splash screen at the start, so that only those of the about box
    // remain.
    TakeSplashCalls();
    OnNextModal([](QWidget* box) { box->close(); });
    Main().actAbout->trigger();
    EXPECT_EQ(TakeSplashCalls(), (std::vector<std::string>{"show 0|Version 3.4.1|Build by 2022.10.05|none"}));
}

TEST_F(MainTools, TheOptionsDialogTakesTheMainTexts) {
    Start();
    // The texts are copied out while the dialog is open and compared after it has closed, when its
    // widgets can no longer be relied on.
    std::string ok, label;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmConfig*>(modal);
        ASSERT_NE(dialog, nullptr);
        ok = dialog->btnOk->text().toStdString();
        label = dialog->lblProjectOpen->text().toStdString();
        // The choice made here has to arrive in configOptions after accept; the last check reads
        // the same 2 there.
        dialog->cbxProjectOpen->setCurrentIndex(2);
        dialog->accept();
    });
    Main().actConfigExecute(); // the action is hidden
    EXPECT_EQ(ok, Main().MainText(mtOk));
    EXPECT_EQ(label, Main().MainText(71));
    ASSERT_NE(Main().configOptions, nullptr);
    EXPECT_EQ(Main().configOptions->ProjectOpen, 2);
}

// ---- login

TEST_F(MainTools, TheLoginActionFollowsTheAccountsFile) {
    struct TCase {
        const char* Name;
        std::string Text;
        bool Shown;
        // A part of the start-up message, naming the account and the field that was refused, or
        // null where no message is checked.
        const char* Message;
    };
    const TCase cases[] = {
        {"no file", "", false, nullptr},
        {"one account", "[Users]\n" + AccountLine("alice", "pw", "operator") + "\n", true, nullptr},
        {"too few iterations", "[Users]\n" + AccountLine("bob", "pw", "admin", 1000) + "\n", false,
         "bob: iterations"},
        {"not Base64", "[Users]\ncarol=pbkdf2-sha256$100000$@@@$AAAAAAAAAAAAAAAAAAAAAA==$x\n", false,
         "carol: salt"},
        {"other section", "[Config]\n" + AccountLine("dave", "pw", "admin") + "\n", false, nullptr}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainFolder folder;
        // An empty text stands for no accounts file at all, not for an empty file.
        if (!c.Text.empty())
            folder.Write("users.ini", c.Text);
        TMainHost host({"-pquorvista"});
        ASSERT_TRUE(host.Started());
        EXPECT_EQ(host.Main().actLogin->isVisible(), c.Shown);
        EXPECT_EQ(host.Main().actLogin->isEnabled(), c.Shown);
        if (c.Message) {
            EXPECT_TRUE(host.SawMessage(c.Message)) << host.MessageText();
        }
    }
}

TEST_F(MainTools, TheRightPasswordLogsInAndTheQuestionLogsOut) {
    // bob comes first in the file, so alice can log in only if the account is found by its id and
    // not taken from the first line.
    Folder.Write("users.ini", "[Users]\n" + AccountLine("bob", "other", "viewer") + "\n" +
                                  AccountLine("alice", "Open sesame 1", "operator") + "\n");
    Start();
    ASSERT_TRUE(Main().actLogin->isVisible());
    bool reentered = false;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmLogin*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Label1->text().toStdString(), Main().MainText(54));
        Main().actLogin->trigger(); // while the dialog is open: nothing
        // loginState is 0 when logged out, 1 when logged in and 2 while the login dialog or the
        // logout question is open. Still being at 2 with this dialog on top shows that the second
        // trigger opened nothing.
        reentered = QApplication::activeModalWidget() == dialog && Main().loginState == 2;
        dialog->MaskEdit1->setText("alice");
        dialog->MaskEdit2->setText("Open sesame 1");
        dialog->LMDButton2->click();
    });
    Main().actLogin->trigger();
    EXPECT_TRUE(reentered);
    EXPECT_EQ(Main().loginState, 1);
    const QString logout = QString::fromStdString(Main().MainText(mtLogout));
    // The menu text carries three leading blanks and the tool tip does not, so the two are
    // compared separately.
    EXPECT_EQ(Main().miFile->actions().value(0)->text(), "   " + logout);
    EXPECT_EQ(Main().actLogin->toolTip(), logout);
    EXPECT_TRUE(EnabledWhenShown(Main().actSetUser));

    // The question: Cancel stays logged in, OK logs out; Login meanwhile does nothing.
    for (const bool ok : {false, true}) {
        std::string asked;
        // Set back for each round, or the true from the login would hide a question that never
        // appeared.
        reentered = false;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<TfrmMsg*>(modal);
            ASSERT_NE(box, nullptr);
            Main().actLogin->trigger();
            reentered = QApplication::activeModalWidget() == box && Main().loginState == 2;
            asked = box->lbMsg->text().toStdString();
            (ok ? box->btnOk : box->btnCancel)->click();
        });
        Main().actLogin->trigger();
        EXPECT_TRUE(reentered);
        EXPECT_NE(asked.find(Main().MainText(56)), std::string::npos) << asked;
        // Cancel comes first in the loop and leaves the state at 1, which the second round needs
        // in order to be asked again.
        EXPECT_EQ(Main().loginState, ok ? 0 : 1);
    }
    EXPECT_EQ(Main().loginState, 0);
    EXPECT_EQ(Main().actLogin->text(), "   " + QString::fromStdString(Main().MainText(mtLogin)));
    EXPECT_EQ(Main().actLogin->toolTip(), QString::fromStdString(Main().MainText(mtLogin)));
    EXPECT_FALSE(EnabledWhenShown(Main().actSetUser));
}

TEST_F(MainTools, AWrongPasswordOrCancelStaysLoggedOutAndNeverShowsThePassword) {
    Folder.Write("users.ini", "[Users]\n" + AccountLine("alice", "Right horse 7", "operator") + "\n");
    Start();
    struct TCase {
        const char* Id;
        const char* Password;
        bool Cancel;
        const char* Line;
    };
    // A wrong password, an empty one, an unknown id with a password that is right for alice, and
    // the right pair given up with Cancel. An unknown id gets the same wording as a wrong
    // password.
    const TCase cases[] = {{"alice", "Wrong horse 7", false, "Login failed : alice"},
                           {"alice", "", false, "Login failed : alice"},
                           {"mallory", "Right horse 7", false, "Login failed : mallory"},
                           {"alice", "Right horse 7", true, "Login cancelled"}};
    // The listener must be live before the first login, so that whatever the attempts write to the
    // trace is among the lines drained at the end.
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Id) + "/" + c.Password);
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmLogin*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->MaskEdit1->setText(c.Id);
            dialog->MaskEdit2->setText(c.Password);
            (c.Cancel ? dialog->LMDButton1 : dialog->LMDButton2)->click();
        });
        Main().actLogin->trigger();
        EXPECT_EQ(Main().loginState, 0);
        EXPECT_FALSE(EnabledWhenShown(Main().actSetUser));
        EXPECT_TRUE(Host->SawMessage(c.Line)) << Host->MessageText();
    }
    const std::vector<std::string> lines = trace.Drain();
    // "horse" is part of both the right and the wrong password, so one search covers each password
    // typed above, in the message window and in the trace.
    for (const char* secret : {"horse"}) {
        EXPECT_EQ(Host->MessageText().find(secret), std::string::npos);
        EXPECT_FALSE(Contains(lines, secret));
    }
}

#include "MainToolsTest.moc"
