// The number reading shared by the two-axis controller's step editor and its program files.
#pragma once

#include <cstdint>
#include <optional>

// A leading decimal whole number (sign and digits); none without digits.
inline std::optional<int64_t> K7Leading(const char* text) {
    while (*text == ' ')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    if (*text < '0' || *text > '9')
        return std::nullopt;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9' && v < (int64_t(1) << 40); ++text)
        v = v * 10 + (*text - '0');
    return negative ? -v : v;
}
