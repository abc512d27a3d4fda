// The floating values outside the finite numbers, as the tests of conversions and calculations use them.
#pragma once
#include <limits>

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();
