// The analysis program's settings from config.ini beside it: the colours the chart windows give
// their series in turn, and the monitor the main window was closed on. The file is the host's
// too: it is opened for each read and each write, never held, so keys the host wrote meanwhile
// stay.
#pragma once
#include <string>

#include "ClsColorText.h"
#include "TTList.h"

namespace lens {

class TProgramConfig {
public:
    // The nine default colours.
    TProgramConfig();
    TProgramConfig(const TProgramConfig&) = delete;
    TProgramConfig& operator=(const TProgramConfig&) = delete;

    // Section Config, key WorkMonitorAnal (default 0) into MonitorIndex; section GraphColor, when
    // it has any key, replaces GraphColors: one colour per key, read by the numbers 0, 1, ...
    // whatever the keys are named (default clBlack, black for a text that is no colour).
    void ReadConfig(const std::string& path);
    // Writes MonitorIndex to WorkMonitorAnal; false when the file cannot be written.
    bool WriteMonitor(const std::string& path) const;

    void SetDefaultColors();

    TTList<TColor> GraphColors;
    int MonitorIndex = 0;
};

} // namespace lens
