// Colour values as the stored texts carry them: 0x00BBGGRR numbers, colour constant names
// ("clRed", "clBtnFace") and hexadecimal numbers ("$00FF8000").
#pragma once
#include <cstdint>
#include <optional>
#include <string>

using TColor = int32_t;

// Reads a colour text: a constant name (any case), "$hex", "0xhex" or a decimal number.
std::optional<TColor> StringToColor(const std::string& text);
// The constant's name when the value has one, else "$" and eight upper-case hex digits.
std::string ColorToString(TColor color);
// The 24-bit 0x00BBGGRR value of a colour; system colours (0xFF0000nn) take their usual look,
// clNone and clDefault read as white.
uint32_t ColorToRGB(TColor color);
