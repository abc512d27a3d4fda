// Constants of the scripted serial-device plug-in: identity, defaults, limits, page rows and the
// trace category of its lines.
#pragma once
#include <cstdint>

#include "ClsTrace.h"

namespace SerialPlay {
inline constexpr int32_t KindID = 96;
inline constexpr const char* Name = "Script Device";
inline constexpr const char* LogSource = "Script Device"; // source of the message-log lines

inline constexpr int DefaultFrameTimeMs = 40;
inline constexpr int DefaultIntervalMs = 1000;
// A failed tag read is repeated at most this often in a row within one pass.
inline constexpr int MaxReadRepeats = 3;
// Data bytes of a CAN record; its length nibble may claim up to 15.
inline constexpr int CanDataBytes = 8;
inline constexpr int CanRecordBytes = 20;
// Characters of a value record's text the script's message fills (the 32nd stays the terminator).
inline constexpr int MessageChars = 31;
// Unit address and device name of the value log's channel headers and row lists.
inline constexpr int32_t LogUnitAddress = 1;

// Trace category of the plug-in's lines.
inline constexpr int TraceCategory = 3;

// The IO wizard types a script chooses.
enum TIOWizardType : int32_t {
    iwScriptTags = 0, // the script's own tag definitions
    iwPLCTags = 1,    // station, device code and address per tag
    iwManualTags = 2, // tags of the manual tag manager
};

// The fixed rows that open every unit page.
enum TUnitRow : int {
    urGeneral = 0,
    urName = 1,
    urAbout = 2,
    urFrameTime = 3,
    urInterval = 4,
    urFirstScriptRow = 5,
};
// Language texts 31 to 35 rename the fixed rows.
inline constexpr int FirstUnitRowText = 31;
// Texts of the tag managers and editors beyond the designed ones: the managers' captions, the
// script-variable and offset columns, the access kinds (write, read, read/write, read continuously),
// the list type, the byte orders (normal, inverse, customize) and the list's value column.
enum : int {
    txTagManager = 36,
    txPLCTagManager = 37,
    txScriptVariable = 38,
    txOffset = 39,
    txFirstAccess = 40, // 40 to 43
    txListType = 44,
    txFirstValueCal = 45, // 45 to 47
    txValue = 48,
};

// Placement kind id of a placement text that names none.
inline constexpr const char* DefaultPlacement = "96";
} // namespace SerialPlay

// One trace line of this plug-in: place, level, category and a printf text.
#define SP_TRACE_CAT(level, category, method, ...)                                                           \
    do {                                                                                                     \
        TraceSetPlace(__LINE__, method, __FILE_NAME__);                                                      \
        TraceWriteCat(level, category, __VA_ARGS__);                                                         \
    } while (0)
#define SP_TRACE(level, method, ...) SP_TRACE_CAT(level, SerialPlay::TraceCategory, method, __VA_ARGS__)

namespace SerialPlay {
// The plug-in's identity for the shell.
inline constexpr const char* Version = "1.0.0.1";
inline constexpr const char* Description = "Script Device Plugin Library";
inline constexpr const char* TypeText = "Script Device";
inline constexpr const char* Date = "2018.07.20";
inline constexpr int32_t TreeRole = 2; // a script device
inline constexpr const char* FormCaption = "Script Device";
inline constexpr const char* IconResource = ":/QVserialPlay/icon.png";
inline constexpr const char* PictureResource = ":/QVserialPlay/picture.png";
} // namespace SerialPlay
