/*
 * Loads the chart colours and the monitor number from an ini file over built-in defaults, and
 * writes the monitor number back.
 */
#include "ClsProgramConfig.h"

#include "ClsIniFile.h"
#include "ClsTrace.h"

namespace lens {

namespace {

constexpr const char* ConfigSection = "Config";
constexpr const char* MonitorKey = "WorkMonitorAnal";
constexpr const char* ColorSection = "GraphColor";

// Yellow, lime, aqua, fuchsia, red, orange, light blue, silver, blue (0x00BBGGRR).
constexpr TColor DefaultColors[] = {0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x0000FF,
                                    0x4080FF, 0xFF8080, 0xC0C0C0, 0xFF0000};

} // namespace

TProgramConfig::TProgramConfig() {
    SetDefaultColors();
}

void TProgramConfig::SetDefaultColors() {
    GraphColors.Clear();
    for (const TColor color : DefaultColors)
        GraphColors.Add(color);
}

void TProgramConfig::ReadConfig(const std::string& path) {
    const TIniFile ini(path);
    MonitorIndex = ini.ReadInteger(ConfigSection, MonitorKey, 0);
    const size_t keys = ini.ReadSection(ColorSection).size();
    // Without colour keys the present list stays, be it the defaults or an earlier read, which is
    // why GraphColors is emptied after this check.
    if (keys == 0)
        return;
    GraphColors.Clear();
    for (size_t i = 0; i < keys; ++i) {
        // Keys named 0 and 2 give two rounds that ask for 0 and 1: the second colour is black and
        // key 2 is not read.
        const std::optional<TColor> color =
            StringToColor(ini.ReadString(ColorSection, std::to_string(i), "clBlack"));
        GraphColors.Add(color ? *color : 0);
    }
    for (int i = 0; i < GraphColors.count; ++i)
        QV_TRACE(0, "TfrmMain::ReadConfig", "%d, %s", i, ColorToString(GraphColors[i]).c_str());
}

bool TProgramConfig::WriteMonitor(const std::string& path) const {
    TIniFile ini(path);
    ini.WriteInteger(ConfigSection, MonitorKey, MonitorIndex);
    return ini.UpdateFile();
}

} // namespace lens
