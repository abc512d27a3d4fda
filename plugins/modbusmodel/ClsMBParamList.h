// One parameter definition of a device model: kind, register set, data type, range texts, value
// list, bits and rule set.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClsParamValue.h"
#include "ClsRegisterTypes.h"
#include "QVListValue.h"
#include "TTList.h"

class TValueActions;

// One bit of a bit group.
struct TMBBitItem {
    std::string Name;
    uint8_t Use = 0;
    std::string Off;
    std::string On;
    uint8_t Default = 0;
    std::string Description;
};

// Parameter kinds (PropType); the data types (ParamType) are the register types.
enum : int32_t { pkCategory = 0, pkListOwner = 1, pkRegister = 2, pkExecute = 3, pkRegisterNoIO = 5 };

class TMBParamList {
public:
    static constexpr int BitCount = 16;

    TMBParamList();
    ~TMBParamList();
    TMBParamList(const TMBParamList&) = delete;
    TMBParamList& operator=(const TMBParamList&) = delete;

    // Appends a choice with a rule set of the parameter's action kind.
    void AddListValue(const std::string& name, int32_t value);
    // Frees every choice with its rule set.
    void ClearValueList();
    // The six-digit Modbus reference of the first register or coil, from R, W and Address.
    void SetModbusNo();
    // Stores the action kind; makes or re-kinds the rule set (own, or of each choice of a List or Bool).
    void SetValueAct(uint32_t kind);
    // Uses another parameter's rule set without owning it (bit records of a bit group).
    void ShareActions(TValueActions* actions);
    // SigType 0, 1, 10 -> 0; 2, 3, 11 -> 1; 4, 12 -> 2; others stay.
    static int32_t NormaliseSigType(int32_t sigType);
    // The data type in force: the override, else the file's.
    int32_t EffectiveType() const { return ParamTypeOverride != 100 ? ParamTypeOverride : ParamType; }

    uint32_t ActionKind = 0; // ValueAct
    std::string Data;
    int32_t ParamIndex = 0;
    int32_t RowIndex = 0; // row base + index
    int32_t ListPos = 0;  // position in the model's shown list
    uint8_t IOMark = 0;
    std::string ExecutePath;
    TMBParamList* Owner = nullptr; // list-group owner in force, not owned
    int32_t PropType = 0;
    std::string Name;
    int32_t ModbusNo = 0;
    int32_t Address = 0; // relative to the model's start address
    int32_t R = 0;       // read function 1..4, 0 not readable
    int32_t W = 0;       // 0 not writable, 1 coil, 2 register
    int32_t SigType = 0;
    int32_t Size = 0;
    int32_t AddrUpDown = 0;
    uint8_t ListGroup = 0; // read inside an open list group
    int32_t ParamType = dtInt8;
    int32_t ParamTypeOverride = 100; // 100: none
    int32_t ValueInv = 1;
    TTList<TListTypeValue> ValueList;
    TValueActions* ValueActions = nullptr; // own rule set, or the group's for bit records
    TMBBitItem Bits[BitCount];
    int32_t BitNo = 0;
    TParamValue Min;
    TParamValue Max;
    TParamValue Default;
    int64_t DefaultNo = 0;
    std::string Unit;
    int32_t Decimal = 0;
    uint8_t AutoDecimal = 0;
    std::string Description;
    int32_t UsedBits = 0;
    int32_t FormMode = 0;
    uint8_t CheckRange = 1;
    int32_t DAQRunReading = 0;
    uint8_t Visible = 1;
    TTList<unsigned char> WData;
    int32_t UserGroup = 0;
    uint8_t StopItem = 0; // Stop: a write to it goes ahead of the unit's queued writes
    // Stop with a Mask: only the values whose masked bits are one of StopValues go ahead.
    uint16_t StopMask = 0;
    std::vector<uint16_t> StopValues;
    // Whether a write of the value goes ahead of the unit's queued writes.
    bool IsStopWrite(uint16_t value) const;

private:
    std::unique_ptr<TValueActions> FOwnActions;
};
