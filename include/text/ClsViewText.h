// Number texts of the views and the analysis windows: the cells they show, the values users type
// and the numbers their layouts store.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Fixed-point text with precision significant digits and decimals places; exponent form when the
// whole part needs more digits than the precision.
std::string FixedText(double value, int decimals, int precision = 10);
// The shortest general form with up to 15 significant digits, "." as decimal point.
std::string GeneralText(double value);
// A real number written with "."; read with "." or "," as decimal point (blanks around allowed).
std::optional<double> ParseReal(std::string_view text);
// A whole decimal number; nullopt when the text is none.
std::optional<int32_t> ParseInt(std::string_view text);
// A whole number as users type it: decimal with an optional sign, or hexadecimal after "$" or
// "0x"; nullopt when the text is none or does not fit 64 bits.
std::optional<int64_t> ParseWhole(std::string_view text);
// The 32-bit integer of a decimal or hexadecimal ("$", "0x", up to 8 digits, read as the 32-bit
// pattern) text, else def.
int32_t StrToIntDef(std::string_view text, int32_t def);
// The value in upper-case hexadecimal with at least digits digits (negative values as their
// 32-bit pattern).
std::string IntToHex(int64_t value, int digits);
