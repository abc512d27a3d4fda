/*
 * Reads whole numbers from the start of a text without overflowing, and lays out the corner points
 * of a speed profile.
 */
#include "ClsProfilePoints.h"

#include <cctype>
#include <limits>

int32_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        minus = text[i++] == '-';
    int64_t v = 0;
    // One past the largest int32, so that -2147483648 can still be reached. Digits stop being
    // added once v gets there, which keeps v far inside int64 however long the text is.
    constexpr int64_t Limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (v < Limit)
            v = v * 10 + (text[i] - '0');
    v = minus ? -v : v;
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// The times rise from point to point only while accel + decel stays below 20000: 3000 and 5000
// give 0, 3000, 15000, 20000.
std::array<TProfilePoint, 4> ProfilePoints(int64_t start, int64_t max, int64_t accel, int64_t decel) {
    constexpr double Span = 20000;
    return {{{0, double(start)},
             {double(accel), double(max)},
             {Span - double(decel), double(max)},
             {Span, double(start)}}};
}
