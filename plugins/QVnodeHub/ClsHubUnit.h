// The device plug-in's side of one unit: the unit itself (owned), its tree node and link record,
// its property plug-ins, and the roads by which values are written to it (grid edits, tag writes,
// register writes of other plug-ins, writes by parameter index). Every road checks the unit's
// state and the model's write permission, and a refused write tells its caller. Main thread only.
#pragma once
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include <QPointer>

#include "ClsDeviceUnit.h"
#include "ClsMbmCommProc.h"
#include "ClsPropUIManage.h"
#include "ClsPropValue.h"
#include "QVIOList.h"
#include "QVParamChange.h"

class QChar;
class QLabel;
class QVariant;
class TClsValueList;
class TDeviceUnit;
class TMBParamList;
class TParamValue;
class TReadProp;
struct TLinkData;
struct TRowRange;
namespace pugi {
class xml_node;
}

// Write-state notifier of the host (command 79): (item, state 0 ask, 1 failed, 2 done).
using TWriteStateEvent = TParamChangeEvent;
// Value write by parameter index (command 75): (parameter index, value); 1 when queued.
using TWritePropValueEvent = TClosure<int(int paramIndex, const QVariant& value)>;
// Row write with actions (command 105): (block, row index, value, choice index).
using TWritePropValueActionEvent = TClosure<void(int block, int row, const QVariant& value, int choice)>;
// The register read for other plug-ins (command 69) is TMBReadEvent of the I/O record's header; its
// answers are the request engine's.
static_assert(std::is_same_v<TMBReadAnswer, TCommResultEvent> && std::is_same_v<TMBReadNext, TCommNextEvent>);

// A parameter row of the model: the parameter, the block of its list group (-1 outside one) and
// the unit's value of it.
struct THubRow {
    TMBParamList* Param = nullptr;
    int Block = -1;
    int Pos = -1; // position in the unit's value list
    TParamValue* Value = nullptr;
    explicit operator bool() const { return Param && Value; }
};

class THubUnit : public TUnitPropPins {
public:
    static constexpr int TimeoutMs = 2000;

    THubUnit(std::unique_ptr<TDeviceUnit> unit, void* node);
    ~THubUnit() override;
    THubUnit(const THubUnit&) = delete;
    THubUnit& operator=(const THubUnit&) = delete;

    TDeviceUnit& Unit() const { return *FUnit; }
    // Installs the tag write callbacks into the unit's I/Os (after the I/O list was made).
    void HookIOs();

    // The writable parameter whose register is at the address (the model's relative address), or
    // -1; kind 1 or 2 asks for a coil or a register parameter only, 0 for either.
    int ParamAt(int address, int kind = 0) const;
    // Whether a write of the value to the item at the address goes ahead of the queued writes.
    bool IsStopItem(int address, int kind, uint16_t value) const;
    // Whether the parameter may be written now (the model's write permission rules).
    bool MayWrite(int paramIndex, int64_t value);

    int IOSetWrite(TIOList* io, int wait, const QVariant& value, TIOWriteResult result);
    int SetMBWrite(int slave, int address, int itemType, int length, const uint8_t* data, TMBWriteResult result,
                   int wait, int flag, int timeoutMs);
    int WritePropValue(int paramIndex, const QVariant& value);
    TPropChangeResult OnPropertyChange(TPropValue* row, int index, TPropChangeType type, void* buff);

    void WritePropValueAction(int block, int row, const QVariant& value, int choice);
    // 1 when a write of the row was started, 0 when it cannot be written, else the host's refusal.
    int SetWriteItem(int row);

    void MBRead(int function, int address, int quantity, TCommNextEvent reserved, TCommResultEvent answer,
                TCommResultEvent failure);

    TMBWriteEvent* MBWriteClosure() { return &FMBWrite; }
    TMBReadEvent* MBReadClosure() { return &FMBRead; }
    TWritePropValueEvent* WritePropValueClosure() { return &FWritePropValue; }
    TWritePropValueActionEvent* WritePropValueActionClosure() { return &FWritePropValueAction; }
    void SetRowsRefreshed(const TRowsRefreshedEvent& event);
    TRowsRefreshedEvent RowsRefreshed() const { return FUnit->FHooks.RowsRefreshed; }

    // Property grid: the parameter of a row, the hint line, the key filter and the host's queries.
    THubRow RowOf(int row) const;
    void HookRowEnter();
    void OnRowEnter(TPropValue* row, int index);
    void OnRowKeyPress(QChar& key) const;
    TRowRange GetRowRange(int row);
    int GetPropGroup(int row) const;
    void FillReportTable(void* table);
    std::string GetReportCellText(int node, int column) const;
    const std::string& AllowedChars() const { return FAllowedChars; }
    // The last value of the property page that the unit refused to send, taken once: why (the write
    // thread's word: "range error", "not a number", ...), the value and the row's range, if any.
    struct TRefusal {
        std::string Why, Value, Range;
    };
    bool TakeRefusal(TRefusal& refusal);

    // Deferred jobs on the unit's step timer.
    void SetRunProc_PropAct(int row);
    void SetRunProc_DelReadProp(TReadProp* thread);
    void ApplyModelActions(int start);
    int PendingPropActs() const { return static_cast<int>(FPropActs.size()); }
    int PendingDelReadProps() const { return static_cast<int>(FDelReadProps.size()); }
    void ClearJobs();

    // Property tools of the unit (modes 0 and 3 run once, 1 and 2 are kept by PropUI), and the
    // project's property-UI settings.
    bool OpenPropTool(int mode, const std::string& name);
    // The unit's kept pins are PropUI's.
    int32_t* LoadPin(TDeviceUnit& unit, const std::string& name, int mode) override;
    void DAQRun(int mode) override { PropUI.DAQRunAll(mode); }
    void DAQStop(int mode) override { PropUI.DAQStopAll(mode); }
    void SendLogStream(void* stream) override { PropUI.SendLogCommand(stream); }
    void ReadPropUIConfig(pugi::xml_node node, int value);
    void WritePropUIConfig(pugi::xml_node node);
    void AddTagListPins();
    void* GetHostValue74() const;

    void* Node = nullptr;
    TLinkData* Link = nullptr;
    TWriteStateEvent OnWriteState;
    TPropChangeEvent OnPropChangeResult;
    TPropUIManage PropUI;
    QPointer<QLabel> HintLine;          // the device window's hint line
    void* Tree = nullptr;               // the host's device tree
    const void* TagListEvent = nullptr; // address of the host's tag-list closure (command 30)

private:
    enum : int { skPropAct = 100, skDelReadProp, skWriteDone, skUnlock };

    TClsValueList* Grid() const;
    std::string HintLead() const;
    void SetHint(bool failed, const std::string& caption);
    void SetKeyFilter(bool on);
    void ApplyEnableListChange(const THubRow& entered);
    void OnRunProcTimer_PropAct();
    void OnRunProcTimer_DelReadProp();
    void OnWriteItemDone();
    int NonIOPosition(int paramIndex, int block) const;
    void OnTagWritten(TIOList* io, int ok, void* job, const QVariant& value, TIOWriteResult result);
    void OnCommTxResult(int32_t length, const uint8_t* data, int32_t sequence);
    void OnCommTxFailResult(int32_t length, const uint8_t* data, int32_t sequence);
    TPropChangeResult UnitRowChange(TPropValue* row, int index, TPropChangeType type);
    TPropChangeResult ChoiceRowChange(TPropValue* row, int index, TPropChangeType type, const THubRow& r);
    bool ReadyForSelect() const;
    void SelectBlock(int block, bool sync);

    std::unique_ptr<TDeviceUnit> FUnit;
    TMBWriteEvent FMBWrite;
    TMBReadEvent FMBRead;
    TRemovePinEvent FRemovePin; // a tool's request to remove a kept pin later
    TWritePropValueEvent FWritePropValue;
    TWritePropValueActionEvent FWritePropValueAction;
    int FCurItem = -1;  // parameter index of the outstanding grid write
    int FCurBlock = -1; // its list-group block
    int FCurPos = -1;   // its value-list position, as the write-state notifier is told it
    std::string FAllowedChars;
    std::optional<TRefusal> FRefusal;
    std::vector<int32_t> FPropActs;
    std::vector<TReadProp*> FDelReadProps;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0); // grid handlers check it
};
