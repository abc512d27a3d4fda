#include "ClsViewText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string_view TrimmedNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Strips a "$" or "0x" prefix; true when there was one.
bool HexPrefix(std::string_view& s) {
    if (!s.empty() && s.front() == '$') {
        s.remove_prefix(1);
        return true;
    }
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        return true;
    }
    return false;
}

template <typename T> std::optional<T> Whole(std::string_view s, int base) {
    if (s.empty() || s.front() == '+' || s.front() == '-')
        return std::nullopt;
    T value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace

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

std::string GeneralText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::optional<double> ParseReal(std::string_view text) {
    std::string s(TrimmedNumber(text));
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
    std::string_view s = TrimmedNumber(text);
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

std::optional<int64_t> ParseWhole(std::string_view text) {
    std::string_view s = TrimmedNumber(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const bool hex = HexPrefix(s);
    const auto magnitude = Whole<uint64_t>(s, hex ? 16 : 10);
    if (!magnitude)
        return std::nullopt;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (*magnitude > limit)
        return std::nullopt;
    return negative ? int64_t(0 - *magnitude) : int64_t(*magnitude);
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
    std::string_view s = TrimmedNumber(text);
    std::string_view digits = s;
    if (HexPrefix(digits)) {
        const auto value = digits.size() <= 8 ? Whole<uint32_t>(digits, 16) : std::nullopt;
        return value ? int32_t(*value) : def;
    }
    const auto value = ParseWhole(s);
    return value && *value >= INT32_MIN && *value <= INT32_MAX ? int32_t(*value) : def;
}

std::string IntToHex(int64_t value, int digits) {
    char buffer[32];
    if (value < 0 && value >= INT32_MIN)
        std::snprintf(buffer, sizeof buffer, "%0*X", digits, unsigned(uint32_t(value)));
    else
        std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buffer;
}
