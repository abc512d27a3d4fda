// The time-trend chart's settings record (edited in place by its settings dialog, stored by its
// layout) and its panel options in config.ini (section QLens).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace lens {

struct TReferenceLine {
    bool Shown = false;
    double Y = 0;
    int32_t Colour = 255; // red, as the platform's colour number
    int32_t Width = 2;
};

struct TGraphConfig {
    std::string Name;
    int32_t LineThick = 0;
    bool ShowPoint = false;
    int32_t PointStyle = 0;
    int32_t PointSize = 0;
    bool ShowData = false;
    int32_t DIAxis = 0;
    std::string LeftTitle;
    std::string RightTitle;
    bool LeftAuto = false;
    bool RightAuto = false;
    bool LeftInverted = false;
    bool RightInverted = false;
    std::array<TReferenceLine, 3> Lines; // upper limit, standard, lower limit
    int32_t LegendPosition = 3;          // 0 left, 1 right, 2 top, 3 bottom
    bool LegendCustom = false;
    int32_t LegendLeft = 0;
    int32_t LegendTop = 0;
    bool ReportDateTime = true;
};

// The three panel options of the chart windows.
struct TTrendOptions {
    bool ShowTagPanel = false;
    bool ShowTagChecked = false;
    bool ShowPoint = false;
};
// Section QLens of the file: a missing key reads 0, any other number than 0 sets the option.
TTrendOptions ReadTrendOptions(const std::string& iniPath);
// Writes the three keys as 1 or 0; false when the file cannot be written.
bool WriteTrendOptions(const std::string& iniPath, const TTrendOptions& options);

} // namespace lens
