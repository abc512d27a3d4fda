// Whole numbers from floating values that came from outside (a user's text, a file, a device's
// reply): the value truncated or rounded, or nothing when it is NaN, infinite or outside the target
// type's range. A plain conversion of such a value is undefined and gives an arbitrary number.
#pragma once
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

class QVariant;

// The value truncated toward zero, when it fits T.
template <std::integral T> std::optional<T> TruncTo(double value) {
    // 2^digits is exact in a double: the first whole number past T's maximum.
    constexpr double Past = double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    constexpr double Lowest = std::numeric_limits<T>::is_signed ? -Past : 0.0;
    const double whole = std::trunc(value);
    if (!(whole >= Lowest && whole < Past)) // NaN fails both
        return std::nullopt;
    return static_cast<T>(whole);
}

// The value rounded to the nearest whole number (halves away from zero, as lround), when it fits T.
template <std::integral T> std::optional<T> RoundTo(double value) {
    return TruncTo<T>(std::round(value));
}

// The truncated value, or fallback when it does not fit T.
template <std::integral T> T TruncOr(double value, T fallback) {
    return TruncTo<T>(value).value_or(fallback);
}

// The rounded value, or fallback when it does not fit T.
template <std::integral T> T RoundOr(double value, T fallback) {
    return RoundTo<T>(value).value_or(fallback);
}

// A whole number handed over in a QVariant (a script's reply, a cell's value): an integer as it is,
// a floating value truncated when it fits 64 bits, a text that reads as a whole number; anything
// else none. QVariant's own toInt rounds a double without a check.
std::optional<int64_t> VariantWhole(const QVariant& value);
