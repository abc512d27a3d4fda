/*
 * Puts the slave address and error code into a text that comes from outside the program, by
 * running snprintf on one checked conversion at a time. The main loop copies plain characters,
 * measures each conversion with SpecLength and removes its length modifiers with CleanSpec before
 * formatting. Whatever fails a check is copied out as written.
 */
#include "MbmText.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t MaxSpec = 16;  // "%-0#+ 64.64d" and its zero
constexpr int MaxWidth = 64;

bool IsIntConversion(char c) { return c && std::strchr("diuxXoc", c); }

// Reads the conversion at format[at] ('%'); returns its length, 0 when it does not finish.
size_t SpecLength(std::string_view f, size_t at, int& width, int& precision) {
    size_t i = at + 1;
    while (i < f.size() && std::strchr("-+ #0", f[i]))
        ++i;
    auto number = [&](int& value) {
        value = 0;
        // Reading stops once the value passes MaxWidth, so a long run of digits cannot overflow
        // the int: "%100d" stops at 100 and is then refused for its width.
        while (i < f.size() && f[i] >= '0' && f[i] <= '9' && value <= MaxWidth)
            value = value * 10 + (f[i++] - '0');
    };
    number(width);
    precision = 0;
    if (i < f.size() && f[i] == '.') {
        ++i;
        number(precision);
    }
    while (i < f.size() && std::strchr("hlLqjzt", f[i]))
        ++i;
    return i < f.size() ? i - at + 1 : 0;
}

// The conversion with its flags, width and precision, without length modifiers.
std::string CleanSpec(std::string_view spec) {
    // The arguments are plain ints, so "%ld" has to become "%d"; otherwise snprintf would read a
    // long that was not passed.
    std::string clean;
    for (char c : spec)
        if (!std::strchr("hlLqjzt", c))
            clean += c;
    return clean;
}

} // namespace

std::string MbmFormatCodes(std::string_view f, int slave, int code) {
    const int numbers[2] = {slave, code};
    int used = 0;
    std::string out;
    for (size_t at = 0; at < f.size();) {
        if (f[at] != '%') {
            out += f[at++];
            continue;
        }
        if (at + 1 < f.size() && f[at + 1] == '%') {
            out += '%';
            at += 2;
            continue;
        }
        int width = 0, precision = 0;
        const size_t length = SpecLength(f, at, width, precision);
        // An unfinished conversion has length 0 and takes the whole rest of the text with it,
        // which also ends the loop.
        const std::string_view spec = f.substr(at, length ? length : f.size() - at);
        const bool fits = length && IsIntConversion(spec.back()) && used < 2 && width <= MaxWidth &&
                          precision <= MaxWidth && spec.size() < MaxSpec;
        if (fits) {
            char buffer[2 * MaxWidth + 32];
            std::snprintf(buffer, sizeof buffer, CleanSpec(spec).c_str(), numbers[used++]);
            out += buffer;
        } else {
            out += spec;
        }
        at += spec.size();
    }
    return out;
}
