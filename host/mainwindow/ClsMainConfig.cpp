/*
 * Moves the main window's settings between a plain struct and an ini file, and finds the monitor a
 * window belongs to from its left edge.
 */
#include "ClsMainConfig.h"

#include "ClsIniFile.h"
#include "ClsMonitor.h"
#include "QVPaths.h"

std::string TMainConfig::FilePath() {
    return DataFile("config.ini");
}

void TMainConfig::Read(const std::string& path) {
    const TIniFile ini(path);
    LastPath = ini.ReadString(Section, "LastPath", "");
    ShowMode = ini.ReadInteger(Section, "ShowMode", 1);
    TrayOnMinimize = ini.ReadInteger(Section, "TrayIcon", 0) != 0;
    WorkMonitor = ini.ReadInteger(Section, "WorkMonitor", 0);
    CheckUpdate = ini.ReadBool(Section, "CheckUpdate", false);
}

bool TMainConfig::Write(const std::string& path) const {
    TIniFile ini(path);
    try {
        // The try covers this call alone, so the two numbers below are written even when the
        // folder name is refused.
        ini.WriteString(Section, "LastPath", LastPath);
    } catch (const std::invalid_argument&) {
        // a folder name with a line break cannot be stored; the old value stays
    }
    ini.WriteInteger(Section, "ShowMode", ShowMode);
    ini.WriteInteger(Section, "WorkMonitor", WorkMonitor);
    return ini.UpdateFile();
}

int32_t WorkMonitorOf(const std::vector<TMonitorArea>& monitors, int left) {
    if (monitors.size() <= 1)
        return 0;
    // Later matches overwrite earlier ones. With left edges 0 and 1920, a window at 2000 gives 1
    // and one at 1919 gives 0; at -5 nothing matches and 0 remains.
    int32_t found = 0;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].Bounds.left() <= left)
            found = int32_t(i);
    return found;
}
