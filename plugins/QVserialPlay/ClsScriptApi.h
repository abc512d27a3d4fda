// The plug-in's script API as the scripts see it: the enumerations and the routine declarations in
// the order a device registers them, each routine with the dispatcher that serves it. The script
// engine's tests register the same table.
#pragma once

namespace ScriptApi {

// Name and Members are plain text; Members holds the whole list in one comma-separated string, so
// the position in that string is the only order the members have.
struct TEnum {
    const char* Name;
    const char* Members;
};

// The order of entries matters, because TRoutine::EnumsBefore counts from the front of this table.
// A count of 4 covers TraceResult, TSourceRWType, TSignalType and TParamType, which Add_DAQIO
// needs; an entry put in ahead of these would push TParamType out of that count.
inline constexpr TEnum Enums[] = {
    {"TraceResult", "ICO_NONE, ICO_NORMAL, ICO_ERROR, ICO_WARNING, ICO_INFO"},
    {"TSourceRWType", "srtNone, srtWrite, srtRead, srtReadWrite, srtReadContinue, srtReadContinueCallback"},
    {"TSignalType", "stAnalog, stDigital, stString, stVideo"},
    {"TParamType",
     "patList, patInt8, patUInt8, patInt16, patUInt16, patInt32, patUInt32, patFloat, patString, "
     "patBool, patBit, patBitList, patWordBit, patArray"},
    {"TPropChangeResult",
     "crSuccess, crInputError, crRangeError, crShowAbout, crUpdate, crWaitIn, crColorDlg, "
     "crListAbsent, crListChange, crSuccessUpdate"},
    {"TPropType", "ptCategory, ptRunOut, ptBool, ptEdit, ptCombobox, ptReadEdit, ptReadRunOut, ptColorEdit, "
                  "ptLimitColor, ptComboEdit, ptDateTime, ptChkEdit, ptChkCombo, ptReadList, ptMaskEdit"},
    {"TParamPropType", "pptCategory, pptGroup, pptParameter, pptExecute, pptSimple"},
    {"TCommWriteMode", "cwAddTx, csDirectTx"},
};

// Tells whoever registers the table which group of handlers serves a routine; the table itself
// holds no function pointers.
enum TDispatcher { dGeneral, dTags, dProperties, dComm };

struct TRoutine {
    // A count from the front of Enums, not an index: 1 means TraceResult alone, 8 means the whole
    // table. It must reach the last enumeration that Syntax names.
    int EnumsBefore; // how many of Enums are registered before it
    TDispatcher Dispatcher;
    // The complete declaration, default values included, such as enable:integer=1. Long ones are
    // built from adjacent literals that the language joins, so the blank at the end of a piece
    // keeps two words apart.
    const char* Syntax;
};

// The counts never fall from one entry to the next (1, 4, 7, 8), so enumerations and routines can
// be registered in a single pass. A new routine belongs where its count keeps that order:
// SetCommWrite names TCommWriteMode, the eighth enumeration, and therefore stands among the
// entries with 8.
inline constexpr TRoutine Routines[] = {
    {1, dGeneral, "procedure _TRACE(icon : TraceResult; msg: string)"},
    {1, dGeneral, "procedure _TRACE1(icon : TraceResult; a_Level : Integer; msg: string)"},
    {4, dTags,
     "function Add_DAQIO(name: string; signalType : TSignalType; paramType : TParamType; rwMode : "
     "TSourceRWType; "
     "decimal : integer; minrange, maxrange : single; unit, descript: string) : Integer"},
    {4, dTags, "procedure SetIOListType(ioindex : Integer; name: string; value : Integer)"},
    {4, dTags, "function GetUseDAQIO(Sender : integer; io_index : Integer) : Integer"},
    {7, dProperties, "function AddPropCategory(name: string) : Integer"},
    {7, dProperties, "function AddPropGroup(name: string) : Integer"},
    {7, dProperties,
     "function AddPropList(name: string; signalType : TSignalType; paramType : TParamType; rwMode : "
     "TSourceRWType; decimal : integer; minrange, maxrange : single; unit, descript: string) : Integer"},
    {7, dProperties,
     "function SetPropList(propindex : Integer; name: string; signalType : TSignalType; paramType : "
     "TParamType; "
     "rwMode : TSourceRWType; decimal : integer; minrange, maxrange : single; unit, descript: string; "
     "enable:integer=1) : Integer"},
    {7, dProperties, "procedure SetPropListType(propindex : Integer; name: string; value : Integer)"},
    {7, dProperties, "procedure SetPropertyReadOnly(propindex, readonly : Integer)"},
    {7, dProperties,
     "procedure SetPropertyRange(propindex, decimal : Integer; minrange, maxrange : single; unit : string)"},
    {7, dProperties, "procedure SetPropertyUnit(propindex : Integer; unit : string)"},
    {7, dProperties, "function GetPropertyValue(propindex : Integer) : Variant"},
    {7, dProperties,
     "procedure SetPropertyValue(propindex : Integer; value : string; decimal : integer; unit : string)"},
    {7, dGeneral, "procedure AddDevicePopup(name: string)"},
    {7, dGeneral, "procedure AddUnitPopup(name: string)"},
    {8, dComm, "procedure SetCommResult(aUnit : Integer; txBuffer: array; size : Integer)"},
    {8, dComm,
     "function  SetPropWrite(aTxUnit, prop_index : Integer; txBuffer: array; size, frametime, timeout, "
     "interval, "
     "aWriteResult : Integer) : boolean"},
    {8, dComm,
     "function  SetCommWrite(aTxUnit, io_index : Integer; txBuffer: array; size, frametime, timeout, "
     "interval, "
     "aWriteResult : Integer; aTxMode : TCommWriteMode = cwAddTx) : boolean"},
    {8, dComm,
     "procedure SetIODAQData(aTxUnit, ioIndex : integer; value : double; decimal : integer; msg : string; "
     "commok : boolean)"},
};

} // namespace ScriptApi
