// What the action engines of a unit share: links to the unit's lists and the group lookup.
#pragma once
#include <cstdint>
#include <string>

#include "ClsParamValue.h"
#include "TTList.h"

class TDeviceBase;
class TDeviceXML;
class TMBParamList;
class TReadProp;
struct TIOList;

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
    TTList<TParamValue*> Values; // the values of a list-group row, owned
};

// The two fields of the shared I/O record the engines use, reached through the unit.
struct TIOListAccess {
    TParamValue* (*Value)(const TIOList* io) = nullptr;
    void (*SetReadMode)(TIOList* io, int32_t mode) = nullptr;
};

// The common message boxes, installed by the unit (the engines own no widgets).
struct TActionMessages {
    void (*ShowMsgBox)(void* object, const std::string& text, const std::string& caption,
                       const std::string& caption2) = nullptr;
    bool (*MsgBoxOkCancel)(void* object, const std::string& text, const std::string& ok,
                           const std::string& cancel, int waitMs, int layout) = nullptr;
    void* Object = nullptr;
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

    int32_t ModelIndex = -1;
    std::string ModelName;
    TDeviceBase* Model = nullptr;              // not owned
    TDeviceXML* Device = nullptr;              // not owned
    TTList<__TParamValues*>* Groups = nullptr; // the unit's groups
    TTList<TParamValue*>* Values = nullptr;    // the unit's flat values, one per model parameter
    TTList<TIOList*>* IOList = nullptr;        // the unit's I/Os
    TTList<TReadProp*>* ReadProps = nullptr;   // parameter actions only
    uint8_t Offline = 0;
    TIOListAccess IOAccess;
    TActionMessages Messages;
};
