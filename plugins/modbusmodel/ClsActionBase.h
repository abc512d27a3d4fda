// What the action engines of a unit share: links to the unit's lists, the group and value lookup,
// and text formatting.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ClsParamValue.h"
#include "TTList.h"

class TDeviceBase;
class TDeviceXML;
class TMBParamList;
class TReadProp;
struct TIOList;
struct TPropValue;

// One parameter group of a unit: one property row; a list-group row has one value per block.
struct __TParamValues {
    __TParamValues() = default;
    __TParamValues(const __TParamValues&) = delete;
    __TParamValues& operator=(const __TParamValues&) = delete;
    ~__TParamValues() {
        for (TParamValue* v : Values)
            delete v;
    }
    int32_t Row = 0; // row number of the parameter plus the model's row base
    int32_t ParamType = 0;
    uint8_t ListGroup = 0;
    TMBParamList* Param = nullptr;
    TParamValue Value;           // the value of a plain row
    TTList<TParamValue*> Values; // the values of a list-group row, owned, one per block
};

// The fields of the shared I/O record the engines use, reached through the unit.
struct TIOListAccess {
    TParamValue* (*Value)(const TIOList* io) = nullptr;
    void (*SetReadMode)(TIOList* io, int32_t mode) = nullptr;
    void (*SetUse)(TIOList* io, uint8_t use) = nullptr; // the record's first flag
    void (*SetUnit)(TIOList* io, const std::string& unit) = nullptr;
};

// The unit's read threads, reached through the unit. Make creates a thread, appends it to the
// unit's list and returns it; Free destroys a thread the engine has taken out of that list.
struct TReadPropAccess {
    TReadProp* (*Make)(void* object) = nullptr;
    void* Object = nullptr;
    int (*GetCurrentKey)(TReadProp* thread) = nullptr;
    bool (*SetRun)(TReadProp* thread, bool run) = nullptr;
    void (*AddReadItem)(TReadProp* thread, int function, int address, int quantity, int mode, int key,
                        const std::string& name, TParamValue* value) = nullptr;
    void (*Free)(TReadProp* thread) = nullptr;
};

// The common message boxes, installed by the unit (the engines own no widgets).
struct TActionMessages {
    void (*ShowMsgBox)(void* object, const std::string& text, const std::string& caption,
                       const std::string& caption2) = nullptr;
    bool (*MsgBoxOkCancel)(void* object, const std::string& text, const std::string& ok,
                           const std::string& cancel, int waitMs, int layout) = nullptr;
    void* Object = nullptr;
};

// Rule data an engine cannot apply (a number that is none, a missing value, a loop of rules); the
// rule is skipped.
class EActionRule : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TActionBase {
public:
    TActionBase() = default;
    virtual ~TActionBase() = default;
    TActionBase(const TActionBase&) = delete;
    TActionBase& operator=(const TActionBase&) = delete;

    // The group of parameter index (row = index + row base); the groups are sorted by row.
    __TParamValues* FindItem(int index) const;
    // The first I/O whose value is the group's embedded value.
    TIOList* FindIOList(const __TParamValues* group) const;
    TIOList* FindIOList(const TParamValue* value) const;
    // The first I/O showing that value takes the unit text.
    void SetIOListUnit(const TParamValue* value, const std::string& text);

    // The value of parameter index, found by the parameter each value carries: the value of that
    // block for a list-group parameter (block -1: its first block). Throws EActionRule when the
    // unit has none.
    TParamValue* ParamValue(int index, int block = -1) const;
    // A group's value for one block: the embedded value of a plain group; throws EArrayBounds for a
    // block outside a list-group row.
    static TParamValue* GroupValue(__TParamValues& group, int block);
    // Every value of a group: the embedded value, or each block's value.
    static std::vector<TParamValue*> GroupValues(__TParamValues& group);
    // The working row of parameter index, null when the model has none.
    TPropValue* WorkRow(int index) const;
    // The entry of the shown list standing for that parameter and block (block -1: its first);
    // -1 when the parameter is not shown.
    int ShownKey(int index, int block) const;

    // printf-style formatting with one integer, at most 4,095 characters; the empty text on error.
    static std::string FormatText(std::string_view format, int32_t arg);
    // True when the format holds exactly one conversion and that one takes an integer.
    static bool HasOneIntConversion(std::string_view format);
    // Digit groups of a pattern such as 00.00: pattern 00.00 and 5678 give 56.78.
    static std::string FormatDecimal(const std::string& pattern, int32_t number);
    static bool Contains(const std::vector<int64_t>& items, int64_t value);
    // A number text; throws EActionRule for one that is none.
    static double ToFloat(std::string_view text);
    // Truncation toward zero, held inside the 64-bit range (NaN gives 0).
    static int64_t Trunc(double value);
    // 10 to the power n, for decimals from files (held to 0..18).
    static double Pow10(int n);

    int32_t ModelIndex = -1;
    std::string ModelName;
    TDeviceBase* Model = nullptr;              // not owned
    TDeviceXML* Device = nullptr;              // not owned
    TTList<__TParamValues*>* Groups = nullptr; // the unit's groups, sorted by row
    TTList<TParamValue*>* Values = nullptr;    // the unit's values; each carries its parameter
    TTList<TIOList*>* IOList = nullptr;        // the unit's I/Os
    TTList<TReadProp*>* ReadProps = nullptr;   // parameter actions only
    TReadPropAccess ReadAccess;                // parameter actions only
    TReadProp* LastReadProp = nullptr;         // the thread of the last one-time read
    uint8_t Offline = 0;
    TIOListAccess IOAccess;
    TActionMessages Messages;
};
