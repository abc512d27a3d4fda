// The main window's settings in config.ini beside the program, section "Config": read once at
// creation, three of them written back at shut-down. Other keys and lines of the file stay as they
// are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TMonitorArea;

struct TMainConfig {
    static constexpr const char* Section = "Config";

    std::string LastPath;        // folder of the open and save dialogs
    int32_t ShowMode = 1;        // device tree view: 0 text, 1 small icons, 2 large icons
    bool TrayOnMinimize = false; // "TrayIcon" non-zero: minimising hides into the tray
    int32_t WorkMonitor = 0;     // the monitor that held the window
    bool CheckUpdate = false;    // the start-up runs the updater and waits for it

    // The file the settings live in (DataFile rule).
    static std::string FilePath();
    // Missing file or keys give the defaults.
    void Read(const std::string& path);
    // LastPath, ShowMode and WorkMonitor; false when the file cannot be written.
    bool Write(const std::string& path) const;
};

// The monitor holding a window whose left edge is at left: 0 with one monitor, else the highest
// index whose monitor's left edge is at or left of it, 0 when there is none.
int32_t WorkMonitorOf(const std::vector<TMonitorArea>& monitors, int left);
