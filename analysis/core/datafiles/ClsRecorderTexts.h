// The recorders' channel texts and value codes, one table for every window: input-type names by
// code, unit texts by code, and the error codes a sample can hold in place of a measurement. The
// windows differ in three small points, named by the variant they ask for.
#pragma once
#include <cstdint>
#include <string>

namespace lens {

enum class TRecorderTextVariant {
    FileList,    // "'C", "±60mV"; no text for a unit code of 74 or more
    ChannelList, // "'C", "+/-60mV"; eight blanks for a unit code of 74 or more
    Windows,     // "`C", "±60mV"; no text for a unit code of 74 or more (each window has its rule)
};

inline constexpr int RecorderInputTypes = 27; // codes 1 to 27
inline constexpr int RecorderUnits = 74;      // codes 0 to 73
inline constexpr const char* EightBlanks = "        ";

// The name of an input-type code; empty for 0 and codes above 27.
std::string RecorderInputName(int code, TRecorderTextVariant variant);
// The text of a unit code.
std::string RecorderUnitText(int code, TRecorderTextVariant variant);

// The code a sample holds in place of a measurement, or 0 for a measurement: the value truncated
// toward zero to 64 bits, its low 32 bits as a signed number, compared with the five codes. NaN,
// the infinities and values beyond 64 bits are measurements.
int32_t RecorderValueCode(double value);
// "BURN", "NONE", "LLLL" or "HHHH" for a code; empty for a measurement.
std::string RecorderCodeText(double value);

} // namespace lens
