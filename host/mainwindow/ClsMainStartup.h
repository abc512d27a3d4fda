// The start-up of the host, run once from the event loop: progress on the splash, the run mode's
// tool screen, the plug-in scan, the view manager, the wiring of the windows (THostWiring), the new
// project, the project of the command line, the updater. A run-mode definition given on the
// command line takes its own, shorter road. A part of the main window: the windows and objects it
// sets up are the window's. Main thread only.
#pragma once
#include <string>

#include "PinzLoader.h"

class TfrmMain;
struct THostHandlers;

class TMainStartup {
public:
    explicit TMainStartup(TfrmMain& window);

    void StartSequence();
    // Shows (or hides) the run mode's tool screen docked in the window; whether it is shown.
    bool ShowToolScreen(bool show);

private:
    // A progress line on the splash, in the run modes that show one.
    void ShowLoadingText(const std::string& text);
    void ScanPlugins();
    // The main window's handlers as the parts get them.
    THostHandlers HostHandlers();
    void RunDefinitionBranch();

    TfrmMain& FMain;
    // The scanned libraries, kept loaded until the project of the command line has loaded its own.
    TPinzKeptLibraries FScanned;
};
