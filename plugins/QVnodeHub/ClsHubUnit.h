// The device plug-in's side of one unit: the unit itself (owned), its tree node and link record,
// its property plug-ins, and the roads by which values are written to it (grid edits, tag writes,
// register writes of other plug-ins, writes by parameter index). Every road checks the unit's
// state and the model's write permission, and a refused write tells its caller. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "ClsPropUIManage.h"
#include "ClsPropValue.h"
#include "QVIOList.h"

class QVariant;
class TDeviceUnit;
class TMBParamList;
struct TLinkData;

// Write-state notifier of the host (command 79): (item, state 0 ask, 1 failed, 2 done).
using TWriteStateEvent = TClosure<int(int item, int state)>;
// Value write by parameter index (command 75): (parameter index, value); 1 when queued.
using TWritePropValueEvent = TClosure<int(int paramIndex, const QVariant& value)>;

class THubUnit {
public:
    static constexpr int TimeoutMs = 2000;

    THubUnit(std::unique_ptr<TDeviceUnit> unit, void* node);
    ~THubUnit();
    THubUnit(const THubUnit&) = delete;
    THubUnit& operator=(const THubUnit&) = delete;

    TDeviceUnit& Unit() const { return *FUnit; }
    // Installs the tag write callbacks into the unit's I/Os (after the I/O list was made).
    void HookIOs();

    // The parameter whose register is at the address (the model's relative address), or -1.
    int ParamAt(int address) const;
    // Whether the parameter may be written now (the model's write permission rules).
    bool MayWrite(int paramIndex, int64_t value);

    int IOSetWrite(TIOList* io, int wait, const QVariant& value, TIOWriteResult result);
    int SetMBWrite(int slave, int address, int itemType, int length, const uint8_t* data, TMBWriteResult result,
                   int wait, int flag, int timeoutMs);
    int WritePropValue(int paramIndex, const QVariant& value);
    TPropChangeResult OnPropertyChange(TPropValue* row, int index, TPropChangeType type, void* buff);

    TMBWriteEvent* MBWriteClosure() { return &FMBWrite; }
    TWritePropValueEvent* WritePropValueClosure() { return &FWritePropValue; }

    void* Node = nullptr;
    TLinkData* Link = nullptr;
    TWriteStateEvent OnWriteState;
    TPropChangeEvent OnPropChangeResult;
    TPropUIManage PropUI;

private:
    void OnTagWritten(TIOList* io, int ok, void* job, const QVariant& value, TIOWriteResult result);
    void OnGridWriteOk(int32_t length, const uint8_t* data, int32_t sequence);
    void OnGridWriteFail(int32_t length, const uint8_t* data, int32_t sequence);
    TPropChangeResult UnitRowChange(TPropValue* row, int index, TPropChangeType type);

    std::unique_ptr<TDeviceUnit> FUnit;
    TMBWriteEvent FMBWrite;
    TWritePropValueEvent FWritePropValue;
    int FCurItem = -1;
};
