// The acceleration and deceleration profile of four speed settings, and the number reading of the
// settings' texts.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

struct TProfilePoint {
    double Time;  // ms
    double Speed; // pulses per second
};

// The leading decimal number of a text (blanks and a sign before it; reading stops at the first
// other character; 0 when no number starts the text). Saturates at the 32-bit bounds.
int32_t LeadingNumber(std::string_view text);

// The profile over 20000 ms: (0, start), (accel, max), (20000 - decel, max), (20000, start).
std::array<TProfilePoint, 4> ProfilePoints(int64_t start, int64_t max, int64_t accel, int64_t decel);
