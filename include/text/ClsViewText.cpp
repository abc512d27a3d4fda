#include "ClsViewText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

namespace {

constexpr long double Pow10L[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                  1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// The precision's significant digits of |value| as an integer and the power of ten of the first,
// as printf's "%.*e" rounds them; false where the cheap way cannot be sure (a value next to a half
// of the last digit, or outside the range where powers of ten are exact), left to to_chars.
bool SignificantDigits(double value, int precision, int64_t& digits, int& exponent) {
    const long double a = std::fabs(value);
    if (!(a >= 1e-15L && a < 1e17L) || precision > 17)
        return false;
    // the decimal exponent from the binary one (at most one too low; the rounds below correct it)
    int binary = 0;
    std::frexp(double(a), &binary);
    int e = int(std::floor((binary - 1) * 0.30102999566398120));
    for (int round = 0; round < 2; ++round) {
        const int s = precision - 1 - e;
        if (s < 0 || s >= int(std::size(Pow10L)))
            return false;
        const long double scaled = a * Pow10L[s]; // 64 bits: within 1e-9 of the exact product
        if (scaled >= Pow10L[precision]) {
            ++e;
            continue;
        }
        if (scaled < Pow10L[precision - 1]) {
            --e;
            continue;
        }
        // the whole part without a change of the rounding mode (scaled < 1e18 fits)
        int64_t whole = std::llrint(scaled);
        if (static_cast<long double>(whole) > scaled)
            --whole;
        const long double rest = scaled - static_cast<long double>(whole);
        if (std::fabs(rest - 0.5L) < 1e-6L)
            return false;
        digits = whole + (rest > 0.5L ? 1 : 0);
        if (static_cast<long double>(digits) >= Pow10L[precision]) { // 9.99... rounded up to 10.0
            digits /= 10;
            ++e;
        }
        exponent = e;
        return true;
    }
    return false;
}

} // namespace

std::string FixedText(double value, int decimals, int precision) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    decimals = std::clamp(decimals, 0, 18);
    precision = std::clamp(precision, 1, 18);
    // Rounded to the precision first, as the fixed form only shows that many significant digits;
    // the text is printf's ("%.*e", then "%.*f"), made without it: tables of millions of cells are
    // written with it.
    const bool negative = std::signbit(value);
    char digits[24];
    int n = 0, exponent = 0;
    char buffer[400];
    std::to_chars_result scientific{buffer, std::errc()};
    bool made = false;
    if (int64_t d = 0; value != 0 && SignificantDigits(value, precision, d, exponent)) {
        // the usual case: the rounded digits as one count of the last decimal, unless what the
        // decimals drop is exactly a half (then the binary value decides, below)
        const int drop = precision - 1 - exponent - decimals;
        if (exponent + 1 <= precision && drop >= 0) {
            uint64_t count = 0;
            bool half = false;
            if (drop <= 18) {
                static constexpr uint64_t Pow10U[] = {1ull,
                                                      10ull,
                                                      100ull,
                                                      1000ull,
                                                      10000ull,
                                                      100000ull,
                                                      1000000ull,
                                                      10000000ull,
                                                      100000000ull,
                                                      1000000000ull,
                                                      10000000000ull,
                                                      100000000000ull,
                                                      1000000000000ull,
                                                      10000000000000ull,
                                                      100000000000000ull,
                                                      1000000000000000ull,
                                                      10000000000000000ull,
                                                      100000000000000000ull,
                                                      1000000000000000000ull};
                const uint64_t unit = Pow10U[drop], rest = uint64_t(d) % unit;
                count = uint64_t(d) / unit;
                half = drop > 0 && rest * 2 == unit;
                if (drop > 0 && rest * 2 > unit)
                    ++count;
            }
            if (!half) {
                char text[48];
                int at = 0;
                if (negative && count != 0)
                    text[at++] = '-';
                char number[24];
                const int length = int(std::to_chars(number, number + sizeof number, count).ptr - number);
                const int width = std::max(length, decimals + 1); // a digit before the point
                const int zeros = width - length;
                for (int i = 0; i < width; ++i) {
                    if (i == width - decimals)
                        text[at++] = '.';
                    text[at++] = i < zeros ? '0' : number[i - zeros];
                }
                return std::string(text, size_t(at));
            }
        }
        n = precision;
        uint64_t u = uint64_t(d);
        for (int i = n - 1; i >= 0; --i, u /= 10)
            digits[i] = char('0' + u % 10);
        made = true;
    }
    if (!made) {
        scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                   precision - 1);
        const char* mark = scientific.ptr;
        while (mark > buffer && *(mark - 1) != 'e')
            --mark;
        if (mark > buffer && value != 0)
            std::from_chars(mark + (*mark == '+' ? 1 : 0), scientific.ptr, exponent);
        for (const char* c = buffer + (negative ? 1 : 0); c < scientific.ptr && *c != 'e'; ++c)
            if (*c != '.')
                digits[n++] = *c;
    }
    if (exponent + 1 > precision) {
        if (made)
            scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                       precision - 1);
        std::string text(buffer, scientific.ptr);
        if (const size_t e = text.find('e'); e != std::string::npos)
            text[e] = 'E';
        return text;
    }
    // The decimals take no more digits than the rounded value has: its digits, rounded further to
    // the decimals in decimal, are the fixed text, unless what is dropped is exactly a half (then
    // the binary value of the rounded number decides, below).
    const int after = precision - 1 - exponent; // the rounded value's digits after the point
    if (decimals <= after) {
        const int keep = n - (after - decimals); // digits of the rounded value kept
        bool half = false, up = false;
        if (keep >= 0 && keep < n) {
            up = digits[keep] >= '5';
            half = digits[keep] == '5';
            for (int i = keep + 1; half && i < n; ++i)
                half = digits[i] == '0';
        }
        if (!half) {
            // the kept digits: a count of the last decimal, rounded
            char kept[24];
            int k = 0;
            for (int i = 0; i < keep; ++i)
                kept[k++] = digits[i];
            if (up) {
                int i = k - 1;
                for (; i >= 0 && kept[i] == '9'; --i)
                    kept[i] = '0';
                if (i >= 0) {
                    ++kept[i];
                } else {
                    std::memmove(kept + 1, kept, size_t(k));
                    kept[0] = '1';
                    ++k;
                }
            }
            // left-padded with zeros to a digit before the point and the decimals
            char padded[48];
            const int width = std::max(k, decimals + 1);
            std::memset(padded, '0', size_t(width - k));
            std::memcpy(padded + (width - k), kept, size_t(k));
            int first = 0; // leading zeros of the whole part dropped, one kept
            while (first < width - decimals - 1 && padded[first] == '0')
                ++first;
            bool zero = true;
            for (int i = 0; i < width && zero; ++i)
                zero = padded[i] == '0';
            char text[52];
            int at = 0;
            if (negative && !zero)
                text[at++] = '-';
            for (int i = first; i < width - decimals; ++i)
                text[at++] = padded[i];
            if (decimals > 0) {
                text[at++] = '.';
                for (int i = width - decimals; i < width; ++i)
                    text[at++] = padded[i];
            }
            return std::string(text, size_t(at));
        }
    }
    if (made)
        scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                   precision - 1);
    double rounded = 0;
    std::from_chars(buffer, scientific.ptr, rounded);
    const auto fixed =
        std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    std::string text(buffer, fixed.ptr);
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
