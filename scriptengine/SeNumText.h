// Number and text conversions of the engine: '.' as the decimal separator whatever the locale.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace SeNumText {

// Up to 15 significant digits, the shortest form: "0.1", "1.5", "1E20", "-2.5E-7", "INF", "NAN".
std::string FloatToText(double value);
// Decimal with an optional sign, or hexadecimal as "$FF", "0xFF" or "&HFF"; blanks around allowed.
std::optional<int64_t> ParseInt(std::string_view text);
// Decimal number with '.', optional exponent; blanks around allowed.
std::optional<double> ParseFloat(std::string_view text);
// Upper-case hexadecimal digits, at least `digits` of them; negative values in two's complement of
// 32 bits when they fit, else 64.
std::string IntToHex(int64_t value, int digits);

} // namespace SeNumText
