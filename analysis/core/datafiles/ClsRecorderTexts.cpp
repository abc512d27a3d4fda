/*
 * Turns the numeric codes of recorder data into display texts and tells error codes from
 * measurements. The input and unit functions index constant tables, and the variant decides the
 * sign, the degree mark or the out-of-range text. RecorderCodeText asks RecorderValueCode first,
 * so both work from the same code list.
 */
#include "ClsRecorderTexts.h"

#include <cmath>

namespace lens {

namespace {

// Input types; the plus-minus sign stands as "±" where the variant takes it.
constexpr const char* InputNames[RecorderInputTypes] = {
    "TC-B", "TC-C",  "TC-E",   "TC-G", "TC-J",  "TC-K",   "TC-L",   "TC-L(Russia)", "TC-N",
    "TC-P", "TC-R",  "TC-S",   "TC-T", "TC-U",  "JPT100", "DPT100", "DPT50",        "CU100",
    "CU50", "±60mV", "±200mV", "±2V",  "±1~5V", "±5V",    "±10V",   "0~20mA",       "4~20mA"};

// Units; codes 0 to 2 are the degree letters, written with the variant's mark before them.
constexpr const char* UnitNames[RecorderUnits] = {
    "C",     "F",     "K",     "Kcal/m3", "Kcal",  "cal",   "j",      "Btu",   "i",     "ml",    "t",
    "gal",   "lb",    "oz",    "barrel",  nullptr, "%",     "Wt%",    "mass%", "Vol%",  "ppm",   "ppb",
    "mol",   nullptr, "lx",    "cd",      "lm",    "cd/m2", "rpm",    "Hz",    "m2/s",  "cp",    "V",
    "mV",    "uV",    "kV",    "Ohm",     "mOhm",  "uOhm",  "s",      "us",    "VA",    "W",     "kW",
    "MW",    "Var",   "kVar",  "MVar",    "mA",    "A",     "kg/cm2", "Pa",    "kPa",   "MPa",   "N/m2",
    "N/mm2", "inH20", "mmH20", "bar",     "Torr",  "mmHg",  "mmAq",   "psi",   nullptr, "User0", "User1",
    "User2", "User3", "User4", "User5",   "User6", "User7", "User8",  "User9"};

// RecorderValueCode returns 0 for a measurement, so 0 must stay out of this list.
constexpr struct {
    int32_t Code;
    const char* Text;
} ValueCodes[] = {{-260000000, "BURN"},
                  {-250000000, "BURN"},
                  {-240000000, "NONE"},
                  {-220000000, "LLLL"},
                  {-210000000, "HHHH"}};

} // namespace

std::string RecorderInputName(int code, TRecorderTextVariant variant) {
    if (code < 1 || code > RecorderInputTypes)
        return {};
    std::string name = InputNames[code - 1];
    // The sign takes more than one byte in UTF-8, so the length to cut comes from the literal
    // itself: "±1~5V" becomes "+/-1~5V".
    if (variant == TRecorderTextVariant::ChannelList && name.rfind("±", 0) == 0)
        name = "+/-" + name.substr(std::string("±").size());
    return name;
}

std::string RecorderUnitText(int code, TRecorderTextVariant variant) {
    if (code < 0 || code >= RecorderUnits)
        return variant == TRecorderTextVariant::ChannelList ? EightBlanks : "";
    // Codes 15, 23 and 63 are gaps inside the table and give blanks for each variant, unlike codes
    // outside it.
    if (!UnitNames[code])
        return EightBlanks;
    if (code <= 2)
        return (variant == TRecorderTextVariant::Windows ? "`" : "'") + std::string(UnitNames[code]);
    return UnitNames[code];
}

int32_t RecorderValueCode(double value) {
    // Whole numbers from -2^63 up to, not including, 2^63 convert without undefined behaviour.
    if (!std::isfinite(value) || !(value >= -9223372036854775808.0) || !(value < 9223372036854775808.0))
        return 0;
    const int64_t whole = int64_t(std::trunc(value));
    // Only the low half counts: 4044967296.0 is 2^32 - 250000000, so it reads as -250000000 and is
    // "BURN". The truncation before it gives -250000000.7 the same code.
    const auto low = int32_t(uint32_t(uint64_t(whole)));
    for (const auto& code : ValueCodes)
        if (code.Code == low)
            return low;
    return 0;
}

std::string RecorderCodeText(double value) {
    const int32_t code = RecorderValueCode(value);
    for (const auto& entry : ValueCodes)
        if (code != 0 && entry.Code == code)
            return entry.Text;
    return {};
}

} // namespace lens
