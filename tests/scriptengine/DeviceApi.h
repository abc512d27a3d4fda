// The enumerations and routine declarations the scripted serial-device plug-in registers,
// exactly as the plug-in writes them.
#pragma once

struct TDeviceEnum {
    const char* Name;
    const char* Members;
};

inline const TDeviceEnum deviceEnums[] = {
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

inline const char* const deviceRoutines[] = {
    "procedure _TRACE(icon : TraceResult; msg: string)",
    "procedure _TRACE1(icon : TraceResult; a_Level : Integer; msg: string)",
    "function Add_DAQIO(name: string; signalType : TSignalType; paramType : TParamType; rwMode : "
    "TSourceRWType; "
    "decimal : integer; minrange, maxrange : single; unit, descript: string) : Integer",
    "procedure SetIOListType(ioindex : Integer; name: string; value : Integer)",
    "function GetUseDAQIO(Sender : integer; io_index : Integer) : Integer",
    "function AddPropCategory(name: string) : Integer",
    "function AddPropGroup(name: string) : Integer",
    "function AddPropList(name: string; signalType : TSignalType; paramType : TParamType; rwMode : "
    "TSourceRWType; "
    "decimal : integer; minrange, maxrange : single; unit, descript: string) : Integer",
    "function SetPropList(propindex : Integer; name: string; signalType : TSignalType; paramType : "
    "TParamType; "
    "rwMode : TSourceRWType; decimal : integer; minrange, maxrange : single; unit, descript: string; "
    "enable:integer=1) : Integer",
    "procedure SetPropListType(propindex : Integer; name: string; value : Integer)",
    "procedure SetPropertyReadOnly(propindex, readonly : Integer)",
    "procedure SetPropertyRange(propindex, decimal : Integer; minrange, maxrange : single; unit : string)",
    "procedure SetPropertyUnit(propindex : Integer; unit : string)",
    "function GetPropertyValue(propindex : Integer) : Variant",
    "procedure SetPropertyValue(propindex : Integer; value : string; decimal : integer; unit : string)",
    "procedure AddDevicePopup(name: string)",
    "procedure AddUnitPopup(name: string)",
    "procedure SetCommResult(aUnit : Integer; txBuffer: array; size : Integer)",
    "function  SetPropWrite(aTxUnit, prop_index : Integer; txBuffer: array; size, frametime, timeout, "
    "interval, "
    "aWriteResult : Integer) : boolean",
    "function  SetCommWrite(aTxUnit, io_index : Integer; txBuffer: array; size, frametime, timeout, "
    "interval, "
    "aWriteResult : Integer; aTxMode : TCommWriteMode = cwAddTx) : boolean",
    "procedure SetIODAQData(aTxUnit, ioIndex : integer; value : double; decimal : integer; msg : string; "
    "commok : boolean)",
};
