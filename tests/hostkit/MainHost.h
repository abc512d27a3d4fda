// The main window's test host: a program folder of the test's own made from the build's (its
// plug-ins, views, language files, device library and config.ini), the command-line object that
// builds the real main window for a run mode, and a record of the splash library's calls on their
// way to the library.
#pragma once
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "../common/BinDirScope.h"
#include "../common/TempFolder.h"
#include "FormMain.h"
#include "HostKit.h"

class QWidget;
class TCommandParam;

// The build's program folder for one test; QV_BIN_DIR names it while it lives, and HOME (with the
// documents folder the message window and the logs write into) a fresh folder.
class TMainFolder {
public:
    // plugins: links to the build's plug-ins and views in Plugin/ (else Plugin/ is empty).
    explicit TMainFolder(bool plugins = true);
    ~TMainFolder();
    TMainFolder(const TMainFolder&) = delete;
    TMainFolder& operator=(const TMainFolder&) = delete;

    std::string Path() const { return Folder.path.string(); }
    std::string File(const std::string& name) const { return Path() + "/" + name; }
    // Writes a file of the folder.
    void Write(const std::string& name, const std::string& text) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    TTempFolder Folder{"qv-main-"};
    std::unique_ptr<TBinDirScope> BinDir;
    std::unique_ptr<THomeScope> Home;
};

// The splash library's calls since the last Take: "show <mode>|<first>|<second>|<picture>",
// "loading <text>", "hide".
std::vector<std::string> TakeSplashCalls();
TSplashCalls RecordingSplash();

class TMainHost {
public:
    // Builds the command line's objects and the main window for the arguments and waits for the
    // start-up to end (bounded); Started() tells whether it did.
    explicit TMainHost(const std::vector<std::string>& arguments, bool waitForStart = true);
    // Closes the window (answering questions as told before) and frees everything.
    ~TMainHost();
    TMainHost(const TMainHost&) = delete;
    TMainHost& operator=(const TMainHost&) = delete;

    bool WaitStarted();
    bool Started() const { return FStarted; }
    TfrmMain& Main() const { return *FWindow; }
    TfrmMain* Window() const { return FWindow; }
    TCommandParam& Param() const { return *FParam; }
    // The message window's lines (tab-separated cells), and whether one holds text.
    std::string MessageText() const;
    bool SawMessage(const std::string& text) const;
    // Requests the close as the window manager does; whether the window closed.
    bool Close();

private:
    std::unique_ptr<TCommandParam> FParam;
    TfrmMain* FWindow = nullptr;
    bool FStarted = false;
};

// The one application object and QV_BIN_DIR unset while no program folder is made.
void MainTestApp();
// Keeps a layout file the window wrote in the kept folder's layouts/ (for outside readers and as
// a seed of the layout files' fuzz target).
void KeepLayoutFile(const std::string& name, const std::string& text);
// Saves a widget's picture into the screenshot folder; the file's path.
std::string SaveMainShot(QWidget& widget, const std::string& name);
// Answers the next modal dialog (message box) with the button of the answer: 1 OK, 2 Cancel, 5 the
// third, 0 closing the box. The box's text lands in the string once it was answered.
std::shared_ptr<std::string> AnswerNextChoice(int answer);
