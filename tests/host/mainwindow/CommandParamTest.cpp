// The command line: the run mode and argument of argument lists, the two trace lines, what each
// run mode sets up (tool library, main window mode and title, the run-mode tool's action, the tool
// loaded first in mode 3, the updater of mode 0), the refusal of a second instance, and starting
// outside programs of the program folder without a shell.
#include <QAction>
#include <QLabel>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../../common/TraceListener.h"
#include "../../common/WaitEvents.h"
#include "../pinz/PinzHost.h"
#include "CallLog.h"
#include "ClsCommandParam.h"
#include "ClsInstanceMark.h"
#include "ClsToolBase.h"
#include "FormMsg.h"
#include "QVPaths.h"

namespace fs = std::filesystem;

namespace {

// One row of the table below. Arguments begins with the switch, without the program's own name.
// Name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct TArgsCase {
    const char* Name;
    std::vector<std::string> Arguments;
    int32_t Mode;
    std::string Argument;
};

class RunParam : public ::testing::TestWithParam<TArgsCase> {};

TEST_P(RunParam, GivesTheModeAndTheArgument) {
    const TArgsCase& c = GetParam();
    // Filled beforehand so that the rows expecting an empty argument prove that getRunParam
    // overwrites the string rather than leaving it alone.
    std::string argument = "stale";
    EXPECT_EQ(TCommandParam::getRunParam(c.Arguments, argument), c.Mode);
    EXPECT_EQ(argument, c.Argument);
}

// Only the first argument can choose a mode. An unknown one gives 10, and then nothing is dropped:
// "-Unknown" and "Plant.QVP" come back joined by one blank with their case kept. The word opkinara
// anywhere inside the first argument gives 0, yet "-popkinara" gives 10 and "-POPKINARANC" 13, so
// a full switch of the table has to win over the word it contains, and a longer switch over its
// shorter beginning.
INSTANTIATE_TEST_SUITE_P(
    Lists, RunParam,
    ::testing::Values(
        TArgsCase{"None", {}, 10, ""},
        TArgsCase{"ProjectPathWithCapitalsAndBlanks",
                  {"Plants/My Plant/Line A.qvp"},
                  10,
                  "Plants/My Plant/Line A.qvp"},
        TArgsCase{
            "UnknownFirstArgumentKeepsTheWholeLine", {"-Unknown", "Plant.QVP"}, 10, "-Unknown Plant.QVP"},
        TArgsCase{"PlainHost", {"-pquorvista"}, 0, ""},
        TArgsCase{
            "SwitchInCapitalsWithProject", {"-PQuorVista", "Plants/Line A.qvp"}, 0, "Plants/Line A.qvp"},
        TArgsCase{"RestJoinedWithOneBlank", {"-popremora", "My", "Plant.qvp"}, 12, "My Plant.qvp"},
        TArgsCase{"DefaultEditionSwitch", {"-popkinara"}, 10, ""},
        TArgsCase{"LongerSwitchIsItsOwn", {"-POPKINARANC", "a.xpr"}, 13, "a.xpr"},
        TArgsCase{"PlainHostWord", {"-opkinara", "Plants/A.qvp"}, 0, "Plants/A.qvp"},
        TArgsCase{"PlainHostWordInside", {"x-OpKinara-y"}, 0, ""},
        TArgsCase{"SwitchOnlyAsFirst", {"Plant.qvp", "-pquorvista"}, 10, "Plant.qvp -pquorvista"}),
    [](const ::testing::TestParamInfo<TArgsCase>& info) { return std::string(info.param.Name); });

// Every switch of the table, written in mixed case, selects its own mode.
TEST(RunParamTable, EverySwitchInAnyCaseSelectsItsMode) {
    // The position in RunModes is the mode itself, so reordering the table changes the numbers and
    // breaks this test.
    for (int mode = 0; mode < RunModeCount; ++mode) {
        std::string written = RunModes[mode].Switch;
        // Raises each second character, starting with the first: "-popremora" becomes
        // "-pOpReMoRa". The cast to unsigned char keeps toupper defined for characters outside
        // ASCII.
        for (std::size_t i = 0; i < written.size(); i += 2)
            written[i] = char(std::toupper(static_cast<unsigned char>(written[i])));
        std::string argument;
        EXPECT_EQ(TCommandParam::getRunParam({written, "Dir/File.qvp"}, argument), mode) << written;
        EXPECT_EQ(argument, "Dir/File.qvp");
    }
}

TEST(RunParamTrace, WritesTheCountAndTheChoice) {
    // Has to listen before getRunParam runs, as the lines are written during that call.
    TTraceListener listener;
    ASSERT_TRUE(listener.Live());
    std::string argument;
    TCommandParam::getRunParam({"-POPREMORA", "My Plant.qvp"}, argument);
    const std::vector<std::string> lines = listener.Collect("run mode", "rnu mode=");
    ASSERT_EQ(lines.size(), 2u);
    // Text up to the first bar is the message; the fields after it are looked at separately. The
    // count of 2 includes the switch, and the second line shows the switch in lower case although
    // it was given in capitals.
    EXPECT_EQ(lines[0].substr(0, lines[0].find('|')), "run mode count : 2");
    EXPECT_EQ(lines[1].substr(0, lines[1].find('|')), "run mode : -popremora, My Plant.qvp, rnu mode=12");
    EXPECT_NE(lines[1].find("|14|Quorvista "), std::string::npos);
    EXPECT_NE(lines[1].find("|1|0|-1|"), std::string::npos) << "category 1, level 0: " << lines[1];
}

// The main window as the command line sees it, recording what it is told.
struct TRecordingWindow : TRunModeWindow {
    // An action that is not checkable stays unchecked whatever it is told, so without this the
    // checks on the loaded tool's action could not succeed.
    explicit TRecordingWindow(std::vector<std::string>& log) : Log(log) { Action.setCheckable(true); }
    QAction* HMIAction() override { return &Action; }
    // A null tool is logged under its own word, which lets a test see the detaching at the end as
    // a step apart from the handing over at the start.
    void SetRunModeTool(TQVHMITool* tool) override {
        Tool = tool;
        Log.push_back(tool ? "tool" : "tool none");
    }
    // Both strings are logged with a bar between them, so a test can tell which was which; the
    // start passes the same argument twice.
    void SetArguments(const std::string& a, const std::string& b) override {
        Log.push_back("args " + a + "|" + b);
    }
    void InitRunMode(int32_t mode, const std::string& title) override {
        Log.push_back("init " + std::to_string(mode) + " " + title);
    }
    void CloseWindow() override { Log.push_back("close"); }
    // Refers to the fixture's vector, so the window's entries stand in one sequence with the
    // "create" that the factory writes.
    std::vector<std::string>& Log;
    QAction Action;
    TQVHMITool* Tool = nullptr;
};

// Gives each test its own program folder and a log of what the main window was told. Start builds
// the object under test; the window comes into being only if that object calls the factory, so an
// empty Log means that no window was asked for.
class RunModeStart : public ::testing::Test {
protected:
    void SetUp() override {
        // The result is dropped on purpose: calls left from an earlier test would otherwise turn
        // up in CallsAtCreation.
        CallLogTake();
        // Per-user folders go below the test's program folder.
        if (const char* saved = std::getenv("XDG_DATA_HOME"))
            SavedDataHome = saved;
        // Has to be set before Start, since the user folder is worked out and created while
        // TCommandParam is being built.
        setenv("XDG_DATA_HOME", (Folder.Path() + "/home-data").c_str(), 1);
    }
    void TearDown() override {
        if (SavedDataHome)
            setenv("XDG_DATA_HOME", SavedDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    // The factory runs inside the constructor of TCommandParam. It takes the tool's calls first
    // and logs "create" afterwards, which separates what happened before the window from what
    // follows.
    std::unique_ptr<TCommandParam> Start(const std::vector<std::string>& args) {
        return std::make_unique<TCommandParam>(args, [this] {
            auto window = std::make_unique<TRecordingWindow>(Log);
            Window = window.get();
            CallsAtCreation = CallLogTake();
            Log.push_back("create");
            return window;
        });
    }
    // The stream is a temporary, closed at the end of its statement, so the script is complete
    // before chmod. The mode is set explicitly because a newly written file has no execute
    // permission; false leaves it at 0644 for the refusal test.
    void WriteProgram(const std::string& name, const std::string& body, bool executable = true) {
        const fs::path path = fs::path(Folder.Path()) / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), executable ? 0755 : 0644);
    }
    bool WaitForFile(const fs::path& path) {
        return WaitWithEvents([&] { return fs::exists(path); }, 10000, 10);
    }

    // Declared first, so it is built before the other members and destroyed after them.
    THostApp App;
    TProgramFolder Folder;
    std::vector<std::string> Log;
    TRecordingWindow* Window = nullptr;
    std::vector<std::string> CallsAtCreation; // the tool's calls before the main window existed
    // Without a value the variable was unset at the start, and TearDown removes it again. An empty
    // string is a value of its own and is put back as such.
    std::optional<std::string> SavedDataHome;
};

TEST_F(RunModeStart, EachModeSetsUpItsToolLibraryAndInitialisesTheMainWindow) {
    for (int mode = 0; mode < RunModeCount; ++mode) {
        Log.clear();
        auto param = Start({RunModes[mode].Switch, "Plants/Line A.qvp"});
        EXPECT_FALSE(param->AlreadyRunning) << mode;
        ASSERT_NE(Window, nullptr) << mode;
        // Mode 2 has no initialisation of its own: the window is told 1 but still gets the title
        // of mode 2.
        const int32_t init = mode == 2 ? 1 : mode;
        const std::string title = RunModes[mode].Title;
        EXPECT_EQ(Log, (std::vector<std::string>{"create", "tool", "args Plants/Line A.qvp|Plants/Line A.qvp",
                                                 "init " + std::to_string(init) + " " + title}))
            << mode;
        EXPECT_EQ(Window->Tool, param->HMITool.get());
        // Compared by address: the tool points at the field inside param instead of keeping a
        // number, so it sees later changes but depends on param staying alive.
        EXPECT_EQ(param->HMITool->RunMode, &param->RunMode);
        const char* library = RunModes[mode].ToolLibrary;
        if (library) {
            std::string file = library + 6; // after "tools\"
            // Swaps the last four characters, the extension with its dot, for the shorter ".so". A
            // table entry therefore needs at least four characters after the folder, or the
            // position would wrap around and replace would throw.
            file.replace(file.size() - 4, 4, ".so");
            EXPECT_EQ(param->HMITool->LibraryPath, Folder.Path() + "/tools/" + file) << mode;
        } else {
            EXPECT_TRUE(param->HMITool->LibraryPath.empty()) << mode;
        }
        // Modes 1 to 3 tie the tool to the window's action; for the others CheckAction has to stay
        // null.
        const bool bound = mode >= 1 && mode <= 3;
        EXPECT_EQ(param->HMITool->CheckAction, bound ? &Window->Action : nullptr) << mode;
        // Cleared so that the check in the next round proves that its own start made a window, not
        // that an earlier one had.
        Window = nullptr;
    }
}

TEST_F(RunModeStart, ModeTwoRunsTheMainWindowAsModeOneAndTheEndClosesItAfterTheTool) {
    auto param = Start({"-popvestralconfig"});
    EXPECT_EQ(param->InitMode, 1);
    EXPECT_EQ(Log.back(), "init 1 opVestral Studio");
    // Drops the start's entries, leaving only what the destructor does: the window loses its tool
    // first and is told to close afterwards.
    Log.clear();
    param.reset();
    EXPECT_EQ(Log, (std::vector<std::string>{"tool none", "close"}));
}

TEST_F(RunModeStart, ModeThreeLoadsTheToolWithTheArgumentBeforeTheMainWindow) {
    // The library has to lie in the folder before Start, because the constructor already loads it.
    Folder.AddTool("ToolPlain", "QV_HMITool.so");
    auto param = Start({"-popvestralrunner", "Screens/Line A.xpr"});
    const std::vector<std::string>& calls = CallsAtCreation;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ToolPlain Create parent=- type=5 noform=0");
    EXPECT_NE(calls[1].find("code=53"), std::string::npos);
    // The blank at the end of the searched text makes sure that the argument stops there and
    // nothing was appended to it.
    EXPECT_NE(calls[1].find("text=Screens/Line A.xpr "), std::string::npos) << calls[1];
    EXPECT_TRUE(param->HMITool->IsLoaded());
    EXPECT_TRUE(Window->Action.isChecked()) << "actHMI shows the tool as loaded";
    EXPECT_EQ(Log.front(), "create");
    param.reset();
    EXPECT_FALSE(Window->Action.isChecked()) << "the tool is unloaded while the action still exists";
}

TEST_F(RunModeStart, AModeWithAFolderWordGetsItsUserFolder) {
    // Since XDG_DATA_HOME points below this test's own folder, the directory found here was
    // created by this start. A mode without a folder word leaves the field empty.
    auto plain = Start({"-pquorvista"});
    EXPECT_EQ(plain->UserDataFolder, GetLocalAppDataDir("Quorvista"));
    EXPECT_TRUE(fs::is_directory(plain->UserDataFolder));
    auto tonfalk = Start({"-ptonfalkmng"});
    EXPECT_TRUE(tonfalk->UserDataFolder.empty());
}

TEST_F(RunModeStart, ModeZeroStartsTheUpdaterOfTheProgramFolderOnly) {
    const fs::path ran = fs::path(Folder.Path()) / "revamper.ran";
    // The script writes the number of its arguments to a ".part" file and renames it when done. A
    // rename within one folder is atomic, so once WaitForFile sees the name, the count is already
    // inside.
    WriteProgram("revamper", "printf '%s\\n' \"$#\" > \"" + ran.string() + ".part\"; mv \"" + ran.string() +
                                 ".part\" \"" + ran.string() + "\"\n");
    auto param = Start({"-pquorvista"});
    ASSERT_TRUE(WaitForFile(ran)) << "found without regard to case and started";
    std::ifstream in(ran);
    std::string count;
    std::getline(in, count);
    EXPECT_EQ(count, "0") << "no arguments";
}

TEST_F(RunModeStart, RunShellPassesArgumentsAsTheyAreAndWaitsWithTheEventLoop) {
    const fs::path out = fs::path(Folder.Path()) / "args.txt";
    const fs::path go = fs::path(Folder.Path()) / "go";
    // Writes its arguments one a line, then waits (bounded) for the test's sign.
    WriteProgram("Echoer", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.string() +
                               "\"\ni=0; while [ ! -e \"" + go.string() +
                               "\" ] && [ $i -lt 1000 ]; do i=$((i+1)); sleep 0.01; done\n");
    // This timer fires only while events are processed. It counts ticks once the program has
    // written its arguments, and the third one creates the file the script waits for. Should
    // RunShell block the thread, the script gives up after 1000 pauses of 0.01 s, about ten
    // seconds, and the checks fail instead of hanging.
    QTimer sign;
    int ticks = 0;
    QObject::connect(&sign, &QTimer::timeout, [&] {
        if (fs::exists(out) && ++ticks == 3)
            std::ofstream(go) << "go";
    });
    sign.start(5);
    // Each entry would change if a shell or a joined command line came between: the blank would
    // split, the quotes vanish, the substitution run, the semicolon start a second command, and
    // the empty argument get lost.
    const QStringList arguments = {"My Plant/Line A.qdf", "\"quoted\"", "$(touch pwned)", "; rm -rf x", ""};
    // The file is called "Echoer": the name is matched without regard to case, and ".exe" is
    // dropped.
    ASSERT_TRUE(TCommandParam::RunShell("ECHOER.exe", arguments, true));
    EXPECT_GE(ticks, 3) << "the event loop ran while the program did";
    EXPECT_TRUE(fs::exists(go));
    std::ifstream in(out);
    std::vector<std::string> lines;
    // The empty last argument was written as a bare line end, which getline returns as one more,
    // empty line; five arguments give five lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"My Plant/Line A.qdf", "\"quoted\"", "$(touch pwned)",
                                               "; rm -rf x", ""}));
    EXPECT_FALSE(fs::exists(fs::path(Folder.Path()) / "pwned"));
}

TEST_F(RunModeStart, RunShellStartsNothingMissingNotExecutableOrOutsideTheProgramFolder) {
    WriteProgram("Plain", "exit 0\n", false);
    EXPECT_FALSE(TCommandParam::RunShell("Plain", {}, true)) << "not executable";
    EXPECT_FALSE(TCommandParam::RunShell("Missing.exe", {}, true));
    // This program normally exists on the system, so refusing it shows that the path was looked up
    // below the program folder.
    EXPECT_FALSE(TCommandParam::RunShell("/bin/true", {}, true))
        << "absolute paths stay below the program folder";
    EXPECT_FALSE(TCommandParam::RunShell("", {}, false));
    // A folder usually carries execute permission too, so testing for that alone would let it
    // pass. The name is asked for in another case to make sure it is found first.
    fs::create_directories(fs::path(Folder.Path()) / "Tools");
    EXPECT_FALSE(TCommandParam::RunShell("tools", {}, false)) << "a folder is no program";
}

TEST_F(RunModeStart, ASecondInstanceIsToldAndGetsNoMainWindow) {
    // Holds the mark of mode 12 as another running program would, and has to keep it until the
    // refusal has been checked.
    auto other = std::make_unique<TInstanceMark>();
    ASSERT_EQ(other->Take("opRemoraApp"), TInstanceMark::TResult::Taken);
    std::string shown;
    QTimer closer;
    // Start does not return while the message is open, so the timer has to be running before it.
    // Each tick looks for the visible form, copies its text first and then closes it, which lets
    // the constructor finish.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (frmMsg && frmMsg->isVisible()) {
            shown = frmMsg->lbMsg->text().toStdString();
            frmMsg->reject();
        }
    });
    closer.start(5);
    auto param = Start({"-popremora", "Plant.qvp"});
    EXPECT_TRUE(param->AlreadyRunning);
    EXPECT_NE(shown.find(TCommandParam::AlreadyRunningText), std::string::npos) << shown;
    EXPECT_TRUE(Log.empty()) << "no main window is created";

    // The mark belongs to its holder: once it goes, the next start takes it.
    param.reset();
    closer.stop();
    other.reset();
    auto next = Start({"-popremora"});
    EXPECT_FALSE(next->AlreadyRunning);
    EXPECT_EQ(Log.back(), "init 12 opRemora");
}

} // namespace
