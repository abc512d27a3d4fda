#include "ClsGraphConfig.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "QVDateTime.h"

namespace {

constexpr double SecondsPerDay = 86400.0;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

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

int PointIndexFromStyle(int32_t style) {
    if (style > 7)
        return style - 4;
    if (style == 6 || style == 7)
        return style - 3;
    return style;
}

std::string FixedText(double value, int decimals, int precision) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    decimals = std::clamp(decimals, 0, 18);
    precision = std::clamp(precision, 1, 18);
    char buffer[64];
    // Rounded to the precision first, as the fixed form only shows that many significant digits.
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    const double rounded = std::strtod(buffer, nullptr);
    const int exponent = value == 0 ? 0 : int(std::floor(std::log10(std::fabs(rounded))));
    if (exponent + 1 > precision) {
        std::snprintf(buffer, sizeof buffer, "%.*E", precision - 1, value);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
    std::string text = buffer;
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-')
        text.erase(0, 1); // no "-0.00"
    return text;
}

std::string HashDot00(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    if (text.find_first_not_of("-0.") == std::string::npos)
        return ".00";
    if (text.rfind("0.", 0) == 0)
        text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0)
        text.erase(1, 1);
    return text;
}

std::string GeneralText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::optional<double> ParseReal(std::string_view text) {
    std::string s(Trimmed(text));
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    if (s.find('.') == std::string::npos) {
        const size_t comma = s.find(',');
        if (comma != std::string::npos && s.find(',', comma + 1) == std::string::npos)
            s[comma] = '.';
    }
    if (s.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int32_t> ParseInt(std::string_view text) {
    std::string_view s = Trimmed(text);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

TColor ContrastColor(TColor color) {
    return (uint32_t(color) & 0xFFFFFF) > 8421503u ? 0x000000 : 0xFFFFFF;
}

std::string TimeOfDayText(double dateTime) {
    const double fraction = dateTime - std::floor(dateTime);
    int64_t ms = int64_t(std::llround(fraction * 86400000.0));
    if (ms >= 86400000)
        ms = 86399999;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d:%03d", int(ms / 3600000), int(ms / 60000 % 60),
                  int(ms / 1000 % 60), int(ms % 1000));
    return buffer;
}
