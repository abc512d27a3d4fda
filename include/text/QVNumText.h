// Numbers in texts: typed property values and numbers read from XML files.
#pragma once
#include <cstdint>
#include <string_view>

// True when every character is a digit, '.' or '-' (an empty text passes).
bool IsNumericText(std::string_view text);
// Reads the three texts as base-10 integers (a non-numeric tail ends a number, no number reads 0)
// and tells whether minimum <= value <= maximum.
bool IsTextInRange(std::string_view value, std::string_view minimum, std::string_view maximum);
// A whole decimal number (optional sign, surrounding blanks allowed) that fits 32 bits, else def.
int32_t TextToIntDef(std::string_view text, int32_t def);
