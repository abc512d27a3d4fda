// The graph window's settings (TGraphConfig) with its limit lines, colour bands and themes, and the
// pure rules the window, its dialogs and its layout share: time windows, time formats, point
// styles and the number texts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClsViewText.h"

using TColor = int32_t;

// One limit line (0 upper, 1 standard, 2 lower).
struct TAuxLine {
    bool Show = false;
    double YValue = 0;
    TColor Color = 255;
    int32_t Width = 2;
    bool EachColor = false; // points beyond the line take ChangeColor (upper and lower lines)
    TColor ChangeColor = 0;
};

struct TQVColorBand {
    std::string Name;
    TColor Color = 8421504;
    double Start = 0;
    double Stop = 0;
    int32_t Transparent = 50; // percent
    int32_t Axis = 0;         // 0 left, 1 right
};

// Colours of the window.
struct TQVGraphTheme {
    TColor Background;     // chart and menu bar
    TColor Text;           // axis lines and labels, button texts
    TColor DataText;       // the data column of the tag list
    TColor Grid;           // grid lines
    TColor ListBackground; // the tag list
    TColor AlternateRow;   // every second row of the tag list
};

enum TAuxIndex : int { auxUpper = 0, auxStandard = 1, auxLower = 2, AuxLineCount = 3 };
enum TXAxisMode : int32_t { xmTime = 0, xmBuffer = 1 };

struct TGraphConfig {
    TGraphConfig(); // the defaults, with the two built-in themes and the window now to now + 1 min

    int32_t XAxisMode = xmTime;
    double XMin = 0;
    double XMax = 0;
    std::string XTitle;
    double LeftMin = -50;
    double LeftMax = 200;
    double RightMin = -50;
    double RightMax = 200;
    int32_t Hour = 0;
    int32_t Min = 1;
    int32_t Sec = 0;
    int32_t LineThick = 1;
    bool ShowPoint = true;
    int32_t PointStyle = 0; // the point-style value (see PointStyleFromIndex)
    int32_t PointSize = 2;
    double WindowStart = 0; // day-based date-times
    double WindowEnd = 0;
    int32_t Format_Idx = 2;
    bool ShowData = false;
    int32_t DIAxis = 30; // percent of the chart height for the digital axes
    bool ShowFlowTagName = false;
    bool ShowFlowTagValue = true;
    TAuxLine Aux[AuxLineCount];
    std::string LeftAxisTitle;
    std::string RightAxisTitle;
    double LeftGrid = 0; // label increment; 0 lets the chart choose
    double RightGrid = 0;
    bool LeftAxisAutomatic = false;
    bool RightAxisAutomatic = false;
    bool LeftInverted = false;
    bool RightInverted = false;
    std::vector<TQVColorBand> Bands;
    int32_t ThemeIndex = 0;
    std::vector<TQVGraphTheme> Themes;

    // Length of the time window in seconds.
    int64_t WindowSeconds() const { return int64_t(Hour) * 3600 + int64_t(Min) * 60 + Sec; }
    // Window end = now, start = end - the window (days).
    void SetWindowEndingNow(double now);
    // Window start = now, end = now + the window.
    void SetWindowStartingNow(double now);
    // The theme in use; the first theme when the index is outside the list.
    const TQVGraphTheme& Theme() const;
};

// The two built-in themes: 0 "Black", 1 "White".
std::vector<TQVGraphTheme> BuiltInThemes();
inline constexpr int ThemeCount = 2;

// A time window entered as hours, minutes and seconds: seconds and minutes carry into the next
// unit; hours are kept as they are (windows of days are allowed).
struct THms {
    int32_t Hour = 0;
    int32_t Min = 1;
    int32_t Sec = 0;
};
// Texts that are no whole number read as 0 hours, 1 minute, 0 seconds.
THms NormalizeTimeWindow(std::string_view hour, std::string_view min, std::string_view sec);
THms NormalizeTimeWindow(int64_t hour, int64_t min, int64_t sec);

// The digital axis share from its text: 30 when it is no whole number, cut to 0 to 100.
int32_t DigitalShareFromText(std::string_view text);

// The five time formats (index 0 to 4) and their texts in the system's notation
// ("dd:hh:nn", "hh:nn", "hh:nn:ss", "nn:ss", "nn:ss:zzz").
inline constexpr int TimeFormatCount = 5;
const char* TimeFormatText(int index);
// The design editor's four time-format items mapped to the five formats.
int EditorTimeFormat(int item);
// The system's date-time format in Qt's notation ("nn" minutes become "mm").
std::string QtTimeFormat(std::string_view format);
// "Time (" + format + ")" with every "nn" replaced by "mm".
std::string TimeAxisTitle(std::string_view format);

// Point styles: the dialog's item index (0 to 8) and the stored point-style value.
int32_t PointStyleFromIndex(int index);
int PointIndexFromStyle(int32_t style);

// The read-out form "#.00": "3.14" for 3.14159, ".50" for 0.5, "-.50" for -0.5.
std::string HashDot00(double value);

// The time of day of a day-based date-time as "hh:mm:ss:zzz".
std::string TimeOfDayText(double dateTime);

// Black for light colours (24-bit value above 8421503), else white.
TColor ContrastColor(TColor color);
