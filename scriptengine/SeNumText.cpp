/*
 * Turns numbers into script text and back through std::to_chars and std::from_chars. Both parsers
 * trim blanks, settle the sign and then insist that the whole rest is a number, answering nullopt
 * otherwise.
 */
#include "SeNumText.h"

#include <charconv>
#include <cmath>

namespace SeNumText {

namespace {

// The cast keeps bytes from 0x80 up out of the comparison: as negative chars they would count as
// blanks, and UTF-8 text would lose its ends.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string FloatToText(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char buffer[64];
    // 15 digits hide binary noise: 0.1 + 0.2 gives "0.3".
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, r.ptr);
    const size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    // to_chars writes 1e+20 and 2.5e-07; dropping the plus and the leading zeros leaves "1E20" and
    // "2.5E-7".
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'))
        exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0')
        exponent.erase(0, 1);
    return mantissa + "E" + (negative ? "-" : "") + exponent;
}

std::optional<int64_t> ParseInt(std::string_view text) {
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // The sign is already taken, so it stands before the prefix: "-$10" is -16.
    int base = 10;
    if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X") || text.starts_with("&H") ||
               text.starts_with("&h")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    // Only decimals are held to the signed range; hexadecimal may fill all 64 bits, so
    // "$FFFFFFFFFFFFFFFF" is -1. The negative limit is one higher to admit INT64_MIN.
    if (base == 10 && magnitude > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX)))
        return std::nullopt;
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

std::optional<double> ParseFloat(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // An overflow such as "1E999" sets ec, and trailing characters leave ptr short of the end;
    // both are refused.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string IntToHex(int64_t value, int digits) {
    uint64_t bits = uint64_t(value);
    // -1 becomes FFFFFFFF, while -2147483649 keeps its 64 bits as FFFFFFFF7FFFFFFF.
    if (value < 0 && value >= INT32_MIN)
        bits &= 0xFFFFFFFFu;
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Runs at least once, so that 0 yields "0".
    do {
        out.insert(out.begin(), hex[bits & 15]);
        bits >>= 4;
    } while (bits != 0);
    if (int(out.size()) < digits)
        out.insert(0, size_t(digits) - out.size(), '0');
    return out;
}

} // namespace SeNumText
