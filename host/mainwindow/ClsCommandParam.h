// The host's command-line object: reads the command line, picks the run mode, makes the
// single-instance test of the modes that have one, points the run-mode tool at the mode's library
// and creates and initialises the main window for the mode.
#pragma once
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsRunShell.h"

class QAction;
class TInstanceMark;
class TQVHMITool;

// One run mode: its switch, the main window's title, the tool library (relative to the program
// folder), the single-instance name and the word of the per-user data folder; null where the mode
// has none.
struct TRunModeInfo {
    const char* Switch;
    const char* Title;
    const char* ToolLibrary;
    const char* Mapping;
    const char* FolderWord;
};

inline constexpr int RunModeCount = 16;
inline constexpr int DefaultRunMode = 10; // the default edition
// Indexed by run mode.
extern const TRunModeInfo RunModes[RunModeCount];

// The main window as the command line sets it up (the main window implements it).
class TRunModeWindow {
public:
    virtual ~TRunModeWindow() = default;
    // The action that shows and hides the run-mode tool (actHMI).
    virtual QAction* HMIAction() = 0;
    // The run-mode tool, owned by the command line; null clears it.
    virtual void SetRunModeTool(TQVHMITool* tool) = 0;
    virtual void SetArguments(const std::string& argument, const std::string& copy) = 0;
    virtual void InitRunMode(int32_t mode, const std::string& title) = 0;
    virtual void CloseWindow() = 0;
};

// Creates the main window; the command line owns it from then on.
using TMainWindowFactory = std::function<std::unique_ptr<TRunModeWindow>()>;

class TCommandParam : public QObject {
public:
    inline static const char* const AlreadyRunningText = "This program is already running.";
    inline static const char* const UpdaterProgram = "Revamper.exe";

    // arguments: the program's arguments without the program name. Without a factory everything
    // but the main window is done (the mode's title, library and argument stay readable).
    explicit TCommandParam(const std::vector<std::string>& arguments,
                           TMainWindowFactory createMainWindow = {});
    ~TCommandParam() override;
    TCommandParam(const TCommandParam&) = delete;
    TCommandParam& operator=(const TCommandParam&) = delete;

    // The run mode of an argument list and its argument (a project or run-mode definition path).
    static int32_t getRunParam(const std::vector<std::string>& arguments, std::string& argument);
    // true when another holder has the single-instance mark of the name; else this object holds it
    // from now on.
    bool IsAlreadyRunning(const std::string& mapping);
    // The outside programs of the program folder (ClsRunShell.h).
    static bool RunShell(const std::string& file, const QStringList& parameters, bool wait) {
        return ::RunShell(file, parameters, wait);
    }
    static std::string ProgramPath(const std::string& file) { return ShellProgramPath(file); }

    int32_t RunMode = DefaultRunMode;
    std::string Argument;
    std::string Argument2;
    std::unique_ptr<TQVHMITool> HMITool;
    bool AlreadyRunning = false;
    std::string UserDataFolder; // with a trailing '/', empty when the mode has no folder word
    // The mode and title the main window is initialised with.
    int32_t InitMode = DefaultRunMode;
    std::string Title;

    TRunModeWindow* MainWindow() const { return FMainWindow.get(); }

private:
    void LaunchMode();
    void CreateMainWindow();
    void BindHMIAction(bool checkWhenLoaded);
    void HandOver(int32_t initMode);

    TMainWindowFactory FCreateMainWindow;
    std::unique_ptr<TRunModeWindow> FMainWindow;
    std::unique_ptr<TInstanceMark> FMark;
};
