// Constants of the motion-card plug-in: identity, pages, tags and the card's start-up values.
#pragma once
#include <cstdint>

namespace CardLink {
inline constexpr int32_t KindID = 13;
inline constexpr const char* Name = "KTR-4Q";
inline constexpr const char* Version = "1.0.0.1";
inline constexpr const char* Description = "KTR-4Q Plugin Library";
inline constexpr const char* Date = "2016.10.27";
inline constexpr const char* FormCaption = "KTR-4Q";
inline constexpr const char* IconResource = ":/QVcardLink/icon.png";
inline constexpr const char* PictureResource = ":/QVcardLink/picture.png";

// Command codes this plug-in answers that the contract header leaves unnamed.
inline constexpr int32_t CodeTagList = 67;        // the tag list of a card node
inline constexpr int32_t CodeCommandClosure = 68; // the command closure of a card node
inline constexpr int32_t CodeParamChange = 79;    // the parameter-change report closure

inline constexpr int MaxCards = 16; // card ids 0 to 15
inline constexpr const char* CardText = "KTR-4Q(ID=%d)";
inline constexpr const char* SdkVersion = "2.0";

// Rows of the general page.
enum GeneralRow : int {
    grGeneral = 0,
    grName = 1,
    grSdkVer = 2,
    grAbout = 3,
    grDevicesCategory = 4,
    grDevices = 5,
    grConfig = 6,
};

// Language texts of the section: the general page's rows 0 to 6, the pick dialog's OK and Cancel,
// the axis page's "Config" and "PCI ID" rows and its axis headings ("%1" the axis letter). The axis
// rows keep the card's register names.
enum Text : int {
    txGeneralRows = 0, // 0 to 6
    txPickOk = 7,
    txPickCancel = 8,
    txAxisConfig = 9,
    txPciId = 10,
    txAxisHeading = 11,
};

// The axis page: "Config", "PCI ID", then 18 rows per axis from row 2.
inline constexpr int AxisPageConfig = 0;
inline constexpr int AxisPagePciId = 1;
inline constexpr int AxisPageFirst = 2;
inline constexpr int AxisRows = 18;
inline constexpr int AxisPageRows = AxisPageFirst + 4 * AxisRows; // 74
// Row k of an axis block.
enum AxisRow : int {
    arCategory = 0,
    arRange = 1,
    arSCurve = 2,
    arAcAc = 3,
    arDcAc = 4,
    arAcc = 5,
    arDec = 6,
    arStartSpeed = 7,
    arDriveSpeed = 8,
    arPulse = 9,
    arCenter = 10,
    arEndPoint = 11,
    arDecPoint = 12,
    arLpCounter = 13,
    arEpCounter = 14,
    arCompPlus = 15,
    arCompMinus = 16,
    arAccOffset = 17,
};

inline constexpr int TagCount = 179;
inline constexpr int BitTagCount = 167; // tags 0 to 166 are register bits

// Acquisition.
inline constexpr int SampleIntervalMs = 10;
// The parameter-change report of a row.
inline constexpr int ParamChangeTaken = 2;
inline constexpr int ParamChangeRefused = 0;

// The pause after the card-wide command word 0x8000 at connect, in microseconds.
inline constexpr int ResetPauseUs = 100;
// The S-curve jogs drive this many pulses in their direction.
inline constexpr int32_t SJogPulses = 268435455;
} // namespace CardLink
