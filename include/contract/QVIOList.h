// The record of one I/O (tag) that the owning plug-in fills and the host's lists, the views and the
// data-map reader share. The owning plug-in creates, keeps current and frees it; everyone else
// borrows it.
#pragma once
#include <cstdint>
#include <string>

#include "QVClosure.h"
#include "QVGuid.h"
#include "QVListValue.h"
#include "TTList.h"

class QVariant;
struct TLinkIOData;
class TMBParamList;
class TParamValue;

enum TSourceRWType : int32_t {
    srtNone = 0,
    srtWrite = 1,
    srtRead = 2,
    srtReadWrite = 3,
    srtReadContinue = 4,
    srtReadContinueCallback = 5,
};

enum TSignalType : int32_t {
    stAnalog = 0,
    stDigital = 1,
    stString = 2,
    stVideo = 3,
};

enum TParamType : int32_t {
    patList = 0,
    patInt8 = 1,
    patUInt8 = 2,
    patInt16 = 3,
    patUInt16 = 4,
    patInt32 = 5,
    patUInt32 = 6,
    patFloat = 7,
    patString = 8,
    patBool = 9,
    patBit = 10,
    patBitList = 11,
    patWordBit = 12,
    patArray = 13,
};

// Only I/Os that are read have data maps.
inline bool HasDataMap(TSourceRWType access) {
    return access >= srtRead && access <= srtReadContinueCallback;
}

struct TIOList;
// Result of a tag write: (result 1 ok / 0 failed, reserved 0, the written value).
using TIOWriteResult = TClosure<void(int result, int reserved, const QVariant& value)>;
// Write callback of a tag: (I/O, wait flag, value, caller's result closure); 1 when queued.
using TIOSetWriteEvent = TClosure<int(TIOList* io, int wait, const QVariant& value, TIOWriteResult result)>;
// Result of a register block write: (answer length, flag, answer bytes as a variant array).
using TMBWriteResult = TClosure<void(int length, int flag, const QVariant& bytes)>;
// Register block write: (slave, address, item type, length, data, result, wait flag, flag, time-out ms).
using TMBWriteEvent = TClosure<int(int slave, int address, int itemType, int length, const uint8_t* data,
                                   TMBWriteResult result, int wait, int flag, int timeoutMs)>;
// Answer of a register read: (length, data, sequence), as the request engine gives it (a failure:
// length 1 and the error-code byte, or -1 and no data).
using TMBReadAnswer = TClosure<void(int32_t length, const uint8_t* data, int32_t sequence)>;
// Next step of a queued request; called with 0.
using TMBReadNext = TClosure<void(int32_t reserved)>;
// Register read of a unit for other plug-ins (command 69): (function, first register, count,
// reserved, answer, failure); the answer comes on the main thread.
using TMBReadEvent = TClosure<void(int function, int address, int quantity, TMBReadNext reserved,
                                   TMBReadAnswer answer, TMBReadAnswer failure)>;

struct TIOList {
    uint8_t Use = 0;           // first flag: the owning unit sets 1 at creation and at identification
    uint8_t Flag2 = 0;
    int32_t InUse = 0;         // 1: the tag is switched on
    std::string SourceName;    // the owner's name of the source ("CH1.PV")
    void* DataMap = nullptr;   // the poller's data map while the tag is acquired
    int32_t DecimalPoint = 0;
    int32_t DataType = 0;      // the model parameter's data type
    int32_t UserGroup = 0;
    TMBParamList* Param = nullptr; // model parameter, not owned
    uint8_t AutoDecimal = 0;
    int32_t ReadMode = 1;
    double Min = 0;
    double Max = 0;
    const TTList<unsigned char>* WriteData = nullptr; // fixed write bytes, not owned
    TParamValue* Value = nullptr;                     // the owner's value record, not owned
    int32_t* StateCell = nullptr;                     // -1 after a failed identification
    TIOSetWriteEvent OnWrite;
    TMBWriteEvent OnBlockWrite;
    std::string Description;
    std::string ScriptName;
    std::string ReadExpression;
    std::string WriteExpression;
    int32_t ReadDecimals = -1;
    int32_t WriteDecimals = -1;
    int32_t IONumber = 0;      // within its device: 0, 1, 2, ...
    int32_t* Active = nullptr; // owned by the owning plug-in; non-zero while the I/O is active
    GUID Guid;                 // its text names the I/O's data map
    bool HasGuid = false;
    std::string TagName;
    TSignalType SignalType = stAnalog;
    TTList<TListTypeValue>* ValueList = nullptr; // named values of a list-type I/O, or none
    TSourceRWType Access = srtNone;
    std::string Unit;
    std::string UserUnit; // shown instead of Unit when not empty
    TParamType ParamType = patList;
    int32_t Decimals = 0; // DAQTextInPlaceOfValue and DAQTextOnly mark an I/O whose samples are texts
    int32_t ByteOrder = 0; // 0 normal, 1 inverse, 2 customised (the scripted devices' tags)
    // The host's rows that stand for the I/O, null while it has none: its tag in the tag list and
    // its channel in the I/O list. Only the host's lists set and clear them, on the main thread.
    TLinkIOData* TagRow = nullptr;
    TLinkIOData* ChannelRow = nullptr;
};
