/*
 * Turns the first argument into a run mode and the rest into an argument text, then carries the
 * mode out. The constructor parses, creates the tool and calls LaunchMode, which names the mode's
 * library, creates the main window and ends in HandOver, where the window gets tool, arguments and
 * title. Per-mode values come from the RunModes table. The window borrows the tool through a raw
 * pointer, so the destructor takes that pointer back before the tool goes, and the tool goes
 * before the window.
 */
#include "ClsCommandParam.h"

#include <QAction>
#include <algorithm>
#include <cctype>

#include "ClsInstanceMark.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "QVPaths.h"

// A row's position is its run mode, so a row added in the middle would shift the numbers used in
// SwitchOrder and LaunchMode. Titles become a std::string and must not be null, hence the "" of
// mode 3. The same holds for the instance names of modes 9 and 11 to 15, which go to
// IsAlreadyRunning.
const TRunModeInfo RunModes[RunModeCount] = {
    {"-pquorvista", "Quorvista", nullptr, nullptr, "Quorvista"},
    {"-popvestraleditor", "opVestral Studio", "tools\\QV_HMITool.dll", nullptr, "opVestral"},
    {"-popvestralconfig", "opVestral Studio", "tools\\QV_HMITool.dll", nullptr, "opVestral"},
    {"-popvestralrunner", "", "tools\\QV_HMITool.dll", nullptr, "opVestral"},
    {"-pzqlvnpracfg", "ZQL-VNPRA Configure", "tools\\QV_zqlvnpraConfigure.dll", nullptr, nullptr},
    {"-pzqlht63cfg", "ZQL-HT63 Configure", "tools\\QV_zqlht63Configure.dll", nullptr, nullptr},
    {"-ptonfalkmng", "Tonfalk Manager", nullptr, nullptr, nullptr},
    {"-pktrcfg", "KTR Configure", "tools\\QV_ktrConfigure.dll", nullptr, nullptr},
    {"-pzelta", "Quorvista for ZELTA", "tools\\QV_Zelta.dll", nullptr, "Quorvista for ZELTA"},
    {"-phorvanti", "Horvanti", "tools\\QV_HorvantiApp.dll", "HorvantiApp", "Horvanti"},
    {"-popkinara", "opKinara", "tools\\QV_Travicon.dll", nullptr, "opKinara"},
    {"-poplumiro", "opLumiro", "tools\\QV_Lumiro.dll", "LumiroApp", "opLumiro"},
    {"-popremora", "opRemora", "tools\\QV_opRemora.dll", "opRemoraApp", "opRemora"},
    {"-popkinaranc", "opKinara NC", "tools\\QV_Travicon.dll", "opKinaraNCApp", "opKinara NC"},
    {"-popgwendt", "opTrevane", "tools\\QV_Gwendt.dll", "GwendtApp", "opTrevane"},
    {"-poppellory", "opSkelda", "tools\\QV_Pellory.dll", "PelloryApp", "opSkelda"},
};

namespace {

// The order in which the switches are compared.
constexpr int32_t SwitchOrder[RunModeCount] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 13, 12, 11, 14, 15};
// A first argument holding this and no switch selects mode 0.
constexpr const char* PlainHostWord = "-opkinara";

// A macro, because __LINE__ has to expand where the trace is written; a function would record its
// own line. The do-while makes the two calls one statement, so it can stand after an if without
// braces.
#define QV_TRACE_CAT(level, category, method, ...)                                                           \
    do {                                                                                                     \
        TraceSetPlace(__LINE__, method, __FILE_NAME__);                                                      \
        TraceWriteCat(level, category, __VA_ARGS__);                                                         \
    } while (0)

// The unsigned char parameter matters: tolower is undefined for the negative values a plain char
// can hold.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    // For blank or empty text the early return is needed, since substr at npos would throw.
    // Otherwise " a b " gives begin 1 and last 3, so 3 characters, "a b".
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The arguments from first on, each followed by one blank, trimmed.
std::string Joined(const std::vector<std::string>& arguments, std::size_t first) {
    // A first index at or past the end gives an empty text, so a lone switch has an empty
    // argument.
    std::string line;
    for (std::size_t i = first; i < arguments.size(); ++i)
        line += arguments[i] + " ";
    return Trimmed(line);
}

} // namespace

// The first argument decides. {"-POPLUMIRO", "/p/A.xpr"} gives mode 11 and "/p/A.xpr", because the
// switch is compared in lower case. {"/p/A.xpr"} alone is no switch, so the mode stays 10 and the
// whole list becomes the argument.
int32_t TCommandParam::getRunParam(const std::vector<std::string>& arguments, std::string& argument) {
    argument.clear();
    std::string runSwitch = RunModes[DefaultRunMode].Switch;
    int32_t mode = DefaultRunMode;
    QV_TRACE_CAT(0, 1, "TCommandParam::getRunParam", "run mode count : %d",
                 static_cast<int>(arguments.size()));
    if (!arguments.empty()) {
        // The arguments come split as the system hands them: a path with blanks is one argument.
        const std::string first = Lower(arguments.front());
        // The whole argument must equal the switch, so "-popkinaranc" gives 13 and is not taken
        // for the "-popkinara" of mode 10. As the switches all differ, the order of comparison
        // does not change the result.
        const int32_t* match = std::find_if(std::begin(SwitchOrder), std::end(SwitchOrder),
                                            [&](int32_t m) { return first == RunModes[m].Switch; });
        if (match != std::end(SwitchOrder)) {
            mode = *match;
            runSwitch = RunModes[mode].Switch;
            argument = Joined(arguments, 1);
        } else if (first.find(PlainHostWord) != std::string::npos) {
            // The word may stand anywhere in the first argument. That argument is then used up as
            // a switch and left out of the argument text.
            mode = 0;
            runSwitch = first;
            argument = Joined(arguments, 1);
        } else {
            argument = Joined(arguments, 0); // case kept: paths are case-sensitive here
        }
    }
    QV_TRACE_CAT(0, 1, "TCommandParam::getRunParam", "run mode : %s, %s, rnu mode=%d", runSwitch.c_str(),
                 argument.c_str(), mode);
    return mode;
}

TCommandParam::TCommandParam(const std::vector<std::string>& arguments, TMainWindowFactory createMainWindow)
    : FCreateMainWindow(std::move(createMainWindow)) {
    // LaunchMode reads RunMode, Argument and HMITool, so these are set before it runs. The tool
    // keeps a pointer to this object's RunMode and therefore must not outlive it.
    RunMode = getRunParam(arguments, Argument);
    Argument2 = Argument;
    HMITool = std::make_unique<TQVHMITool>();
    HMITool->RunMode = &RunMode;
    LaunchMode();
    // Runs after LaunchMode, so UserDataFolder is still empty while the main window is created. It
    // is filled even when LaunchMode stopped because the program is already running.
    if (const char* word = RunModes[RunMode].FolderWord; word)
        UserDataFolder = GetLocalAppDataDir(word);
}

TCommandParam::~TCommandParam() {
    QV_TRACE_CAT(0, 1, "TCommandParam::~TCommandParam", "App Destroy 4/5");
    // The window must let go of the tool here, or it would hold a dangling pointer after the reset
    // below.
    if (FMainWindow)
        FMainWindow->SetRunModeTool(nullptr);
    HMITool.reset(); // unloads the tool while the main window and its actions still exist
    if (FMainWindow) {
        FMainWindow->CloseWindow();
        FMainWindow.reset();
    }
    QV_TRACE_CAT(0, 1, "TCommandParam::~TCommandParam", "App Destroy 5/5");
}

bool TCommandParam::IsAlreadyRunning(const std::string& mapping) {
    auto mark = std::make_unique<TInstanceMark>();
    // The mark lives in a local pointer until it is known to be taken. In the other cases it is
    // destroyed on return and FMark stays as it was.
    const TInstanceMark::TResult result = mark->Take(mapping);
    if (result == TInstanceMark::TResult::HeldElsewhere) {
        QV_TRACE(2, "TCommandParam::IsAlreadyRunning", "already running : %s", mapping.c_str());
        return true;
    }
    if (result == TInstanceMark::TResult::Taken)
        FMark = std::move(mark);
    return false; // without a runtime folder the program starts unmarked
}

void TCommandParam::CreateMainWindow() {
    if (FCreateMainWindow)
        FMainWindow = FCreateMainWindow();
}

void TCommandParam::BindHMIAction(bool checkWhenLoaded) {
    if (!FMainWindow)
        return;
    HMITool->CheckAction = FMainWindow->HMIAction();
    // Mode 3 loads its library before the window and its action exist, so the checked state is
    // caught up here.
    if (checkWhenLoaded && HMITool->CheckAction && HMITool->IsLoaded())
        HMITool->CheckAction->setChecked(true);
}

// InitMode and Title are set before the window test, so they can be read without a main window.
// The title follows RunMode, not initMode, which differ in mode 2.
void TCommandParam::HandOver(int32_t initMode) {
    InitMode = initMode;
    Title = RunModes[RunMode].Title;
    if (!FMainWindow)
        return;
    // Tool and arguments go over first, so the window already has them when InitRunMode runs.
    FMainWindow->SetRunModeTool(HMITool.get());
    FMainWindow->SetArguments(Argument, Argument2);
    FMainWindow->InitRunMode(initMode, Title);
}

void TCommandParam::LaunchMode() {
    const TRunModeInfo& info = RunModes[RunMode];
    switch (RunMode) {
    case 0:
        // The help file of this mode has no counterpart here.
        CreateMainWindow();
        // The last argument is the wait flag: the start goes on without waiting for the updater.
        RunShell(UpdaterProgram, {}, false);
        break;
    case 1:
    case 2:
        CreateMainWindow();
        HMITool->SetFileName(info.ToolLibrary);
        BindHMIAction(false);
        break;
    case 3:
        // The library is named before it is loaded, and loaded with the argument before the main
        // window is created. BindHMIAction(true) below makes up for the action missing at that
        // time.
        HMITool->SetFileName(info.ToolLibrary);
        HMITool->LoadLibrary(Argument);
        CreateMainWindow();
        BindHMIAction(true);
        break;
    case 6:
        CreateMainWindow();
        break;
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        // Tested before anything is created for the mode. A second instance leaves here without
        // library name or window, and since HandOver is skipped, InitMode stays 10 and Title stays
        // empty.
        if (IsAlreadyRunning(info.Mapping)) {
            AlreadyRunning = true;
            ShowMsgBox(AlreadyRunningText, "OK");
            return; // no main window
        }
        HMITool->SetFileName(info.ToolLibrary);
        CreateMainWindow();
        break;
    default: // 4, 5, 7, 8 and 10
        HMITool->SetFileName(info.ToolLibrary);
        CreateMainWindow();
        break;
    }
    // Mode 2 is initialised as mode 1, while RunMode itself stays 2.
    HandOver(RunMode == 2 ? 1 : RunMode);
}
