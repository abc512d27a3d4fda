/*
 * Keeps the graph's time window in step with its hour, minute and second settings and holds the
 * conversions its dialogs need. The constructor loads the themes and then sets a window from the
 * default duration. The other functions keep no state between calls: some bring entered numbers
 * into range, some map an index to a table entry with a fallback, and some format numbers, times
 * and titles.
 */
#include "ClsGraphConfig.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "QVDateTime.h"

namespace {

// Date-times count days while WindowSeconds() counts seconds: the default minute is 60 / 86400,
// about 0.00069 of a day.
constexpr double SecondsPerDay = 86400.0;

} // namespace

TGraphConfig::TGraphConfig() : Themes(BuiltInThemes()) {
    SetWindowStartingNow(DateTimeNow());
}

void TGraphConfig::SetWindowEndingNow(double now) {
    WindowEnd = now;
    WindowStart = now - double(WindowSeconds()) / SecondsPerDay;
}

void TGraphConfig::SetWindowStartingNow(double now) {
    WindowStart = now;
    WindowEnd = now + double(WindowSeconds()) / SecondsPerDay;
}

const TQVGraphTheme& TGraphConfig::Theme() const {
    // Static, so the reference returned for an empty Themes list stays valid after the call.
    static const std::vector<TQVGraphTheme> builtIn = BuiltInThemes();
    if (ThemeIndex >= 0 && ThemeIndex < int(Themes.size()))
        return Themes[size_t(ThemeIndex)];
    return Themes.empty() ? builtIn.front() : Themes.front();
}

std::vector<TQVGraphTheme> BuiltInThemes() {
    return {
        {0x000000, 0xFFFFFF, 65535, 12632256, 8421504, 5592405},      // "Black"
        {0xFFFFFF, 0x000000, 16711680, 0x000000, 0xFFFFFF, 12632256}, // "White"
    };
}

// Seconds carry first, so the minutes divided into hours already include them: 1 h 59 min 75 s
// becomes 2 h 0 min 15 s. Hours are capped before they are narrowed to 32 bits.
THms NormalizeTimeWindow(int64_t hour, int64_t min, int64_t sec) {
    min += sec / 60;
    sec %= 60;
    hour += min / 60;
    min %= 60;
    constexpr int64_t maxHours = std::numeric_limits<int32_t>::max();
    return {int32_t(std::min(hour, maxHours)), int32_t(min), int32_t(sec)};
}

THms NormalizeTimeWindow(std::string_view hour, std::string_view min, std::string_view sec) {
    const auto h = ParseInt(hour), m = ParseInt(min), s = ParseInt(sec);
    return NormalizeTimeWindow(std::max(0, h.value_or(0)), std::max(0, m.value_or(1)),
                               std::max(0, s.value_or(0)));
}

int32_t DigitalShareFromText(std::string_view text) {
    const int32_t share = ParseInt(text).value_or(30);
    return std::clamp(share, 0, 100);
}

const char* TimeFormatText(int index) {
    static const char* const formats[TimeFormatCount] = {"dd:hh:nn", "hh:nn", "hh:nn:ss", "nn:ss",
                                                         "nn:ss:zzz"};
    return index >= 0 && index < TimeFormatCount ? formats[index] : formats[2];
}

int EditorTimeFormat(int item) {
    // Item 3 gives index 4, "nn:ss:zzz"; index 3, "nn:ss", cannot be reached from an item.
    static const int formats[4] = {0, 1, 2, 4};
    return item >= 0 && item < 4 ? formats[item] : 2;
}

std::string QtTimeFormat(std::string_view format) {
    std::string out(format);
    for (size_t at = out.find("nn"); at != std::string::npos; at = out.find("nn", at + 2))
        out.replace(at, 2, "mm");
    return out;
}

std::string TimeAxisTitle(std::string_view format) {
    return "Time (" + QtTimeFormat(format) + ")";
}

int32_t PointStyleFromIndex(int index) {
    if (index > 4)
        return index + 4;
    if (index == 4)
        return 7;
    return index;
}

// Reverses PointStyleFromIndex, where index 4 is style 7 and index 8 is style 12. Styles without
// an item of their own can share one: 6 gives 3 and 8 gives 4.
int PointIndexFromStyle(int32_t style) {
    if (style > 7)
        return style - 4;
    if (style == 6 || style == 7)
        return style - 3;
    return style;
}

std::string HashDot00(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    // A value that rounds to zero loses its sign as well: -0.001 prints as "-0.00" and becomes
    // ".00".
    if (text.find_first_not_of("-0.") == std::string::npos)
        return ".00";
    if (text.rfind("0.", 0) == 0)
        text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0)
        text.erase(1, 1);
    return text;
}

TColor ContrastColor(TColor color) {
    return (uint32_t(color) & 0xFFFFFF) > 8421503u ? 0x000000 : 0xFFFFFF;
}

std::string TimeOfDayText(double dateTime) {
    // Because floor rounds down, a negative date-time also gives a fraction from 0 up: -0.25 gives
    // 0.75, which is 18:00.
    const double fraction = dateTime - std::floor(dateTime);
    int64_t ms = int64_t(std::llround(fraction * 86400000.0));
    // Rounding can reach a full day just before midnight; the cap then shows 23:59:59:999 instead
    // of hour 24.
    if (ms >= 86400000)
        ms = 86399999;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d:%03d", int(ms / 3600000), int(ms / 60000 % 60),
                  int(ms / 1000 % 60), int(ms % 1000));
    return buffer;
}
