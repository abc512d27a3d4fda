// Constants of the Modbus device plug-in: identity, command codes, menu items and texts.
#pragma once
#include <cstdint>

namespace NodeHub {
inline constexpr int32_t KindID = 8;
inline constexpr const char* Name = "ModBus Device";
inline constexpr const char* Version = "1.0.0.1";
inline constexpr const char* Description = "ModBus Device Plugin Library";
inline constexpr const char* Date = "2009.03.10";
inline constexpr int32_t Category = 0;
inline constexpr int32_t TreeRole = 0;
inline constexpr int32_t MasterKindID = 2;
inline constexpr int32_t SerialPortKindID = 0;
inline constexpr int32_t TcpPortKindID = 1;

inline constexpr const char* FormCaption = "ModBus Device";
inline constexpr const char* FormHeader = " ModBus Device";
// Language texts 98 to 105 of the section: the information form (caption, tabs, header, labels).
inline constexpr int InfoFormTextBase = 98;
// Texts 106 to 109: the mask and user-group lists' column titles and their move buttons.
enum : int { txDescriptionColumn = 106, txNameColumn = 107, txMoveUp = 108, txMoveDown = 109 };
// The scan windows' texts: captions, buttons (start and stop 96 and 97, OK and Cancel 23 and 24)
// and list headers (model and version 36 and 40); the copy form's check buttons; the value list's
// clipboard item.
enum : int {
    txScanOk = 23,
    txScanCancel = 24,
    txScanModel = 36,
    txScanVersion = 40,
    txScanStart = 96,
    txScanStop = 97,
    txUnitScan = 110,
    txAutoScan = 111,
    txScanNo = 112,
    txScanAddress = 113,
    txScanBaud = 114,
    txCheckAll = 115,
    txUncheckAll = 116,
    txClipboard = 117,
    txPage = 118, // the report preview's page indicator
};

// Sources of the message-log lines.
inline constexpr const char* LogSource = "MbDevice";
inline constexpr const char* ScanLogSource = "MBM Scan";

// Unit plug-in created per unit, by plain file name in the plug-in folder.
inline constexpr const char* UnitPinFile = "QVnodeCell.so";
inline constexpr const char* PropPinFolder = "plugin/prop";

// Host command codes answered by the device plug-in.
enum TCode : int32_t {
    cdInit = 0,
    cdAddDevice = 1,
    cdAddUnit = 2,
    cdStatusPanel = 3,
    cdGrid = 4,
    cdSelectNode = 5,
    cdDelete = 6,
    cdDevicePaths = 7,
    cdDeviceRecords = 8,
    cdUnitInfo = 9,
    cdUnitNodes = 10,
    cdPopupMenu = 11,
    cdLanguage15 = 15,
    cdLanguage16 = 16,
    cdValue17 = 17,
    cdLogStream = 18,
    cdModelName = 20,
    cdUnitTree = 22,
    cdUnitPinState = 23,
    cdProgress = 24,
    cdModelList = 26,
    cdRename = 27,
    cdResume = 28,
    cdTagList = 30,
    cdDeselect = 31,
    cdOwner37 = 37,
    cdOwner38 = 38,
    cdUnitMenuInfo = 48,
    cdMsgLog = 51,
    cdRunMode = 60,
    cdBroadcast = 64,
    cdLocals = 66,
    cdIOList = 67,
    cdMBWrite = 68,
    cdWriteCall = 69,
    cdInterval = 70,
    cdAddress = 71,
    cdUnitAdded = 73,
    cdHostValue74 = 74,
    cdWritePropValue = 75,
    cdReportTable = 76,
    cdWriteState = 79,
    cdRowsRefreshed = 80,
    cdValue82 = 82,
    cdDeviceData = 84,
    cdTagList86 = 86,
    cdUseUnit = 88,
    cdWritePropValueAction = 105,
    cdPropGroup = 106,
    cdPauseResume = 107,
    cdRowRange = 109,
    cdParamCopy = 121,
};

// Tags of the device menu's items (the action each one runs).
enum TDeviceTag : int {
    dtAddUnit = 0,
    dtDelete = 1,
    dtUnitScan = 2,
    dtAutoScan = 3,
    dtReadAll = 4,
    dtParamCopy = 5,
    dtReport = 6,
    dtScript = 7
};
// Tags of the unit menu's items.
enum TUnitTag : int {
    utDelete = 0,
    utChange = 1,
    utCopy = 2,
    utMask = 3,
    utUserGroup = 4,
    utReadAll = 5,
    utWriteAll = 6,
    utSaveValues = 8,
    utConnect = 9
};

// One item of a pop-up menu as built.
struct TMenuItemDef {
    const char* Caption; // "-" for a separator
    int Tag;             // -1 for a separator
    bool Enabled;
    bool Visible;
    int LangText; // index into the language texts, -1 none
};

inline constexpr TMenuItemDef DeviceMenuItems[] = {
    {"Delete", dtDelete, true, true, 42},
    {"Add Unit", dtAddUnit, true, true, 41},
    {"-", -1, true, true, -1},
    {"Address Scan Device...", dtUnitScan, true, true, 0},
    {"Scan Auto Device...", dtAutoScan, true, false, 44},
    {"Read All Device Paramters", dtReadAll, true, true, 1},
    {"Parameter Copy...", dtParamCopy, true, true, 2},
    {"-", -1, true, true, -1},
    {"Report ModBus Mapping Table...", dtReport, true, true, 7},
    {"I/O Scritp", dtScript, true, true, 28},
};

inline constexpr TMenuItemDef UnitMenuItems[] = {
    {"Delete", utDelete, false, true, 42},
    {"Change", utChange, false, true, 43},
    {"-", -1, true, true, -1},
    {"Copy Property", utCopy, false, false, 2},
    {"Parameter Mask...", utMask, false, true, 45},
    {"User Group...", utUserGroup, false, true, 58},
    {"-", -1, true, true, -1},
    {"Read AllParameters", utReadAll, true, true, 3},
    {"Write All Paramters", utWriteAll, false, false, 4},
    {"-", -1, true, true, -1},
    {"Save Parameter Value", utSaveValues, false, true, 31},
    {"Connect", utConnect, true, true, 32},
};

inline constexpr int DeviceMenuCount = sizeof(DeviceMenuItems) / sizeof(DeviceMenuItems[0]);
inline constexpr int UnitMenuCount = sizeof(UnitMenuItems) / sizeof(UnitMenuItems[0]);

// Texts of the plug-in's language list used outside the menus.
inline constexpr int TextRangeHint = 5;
inline constexpr int TextMissingUserFile = 81;
inline constexpr int TextParamCopyCaption = 2;
inline constexpr int TextOutOfRange = 119;
inline constexpr int TextNotSent = 120;

// Defaults of the project's unit attributes.
inline constexpr int32_t DefaultInterval = 1000;
inline constexpr int32_t BroadcastAddress = 240;
// A unit's address is the slave byte of its requests; a refused one leaves the first address.
inline constexpr const char* UnitAddressMin = "0";
inline constexpr const char* UnitAddressMax = "255";
inline constexpr uint32_t DefaultUnitAddress = 1;
// The repeat interval's row has no maximum; a project's value must fit the interval's 32 bits.
inline constexpr const char* IntervalMax = "2147483647";
} // namespace NodeHub
