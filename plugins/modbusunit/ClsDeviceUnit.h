// One Modbus slave of a device: its address and settings, its model, a value record per model
// parameter grouped into property rows, its I/O list, its write and read threads, its action
// engines, its unit poller, the connect/identification steps and the read-all and write-all
// passes. Every public operation runs on the main thread unless it says otherwise.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsActions.h"
#include "ClsDeviceModelAction.h"
#include "ClsGroupPropAction.h"
#include "ClsMbmCommProc.h"
#include "QVClosure.h"
#include "QVParamChange.h"
#include "TTList.h"

class TDeviceBase;
class TDeviceUnit;
class TDeviceXML;
class QVLua_Runner;
class TMBParamList;
class TParamValue;
class TPinzQV;
class TqzTrace;
class TReadProp;
class TUnitSteps;
class TWriteProp;
struct TIOList;
struct TPropValue;

// What the unit hands its write thread.
struct TUnitWriteContext {
    TDeviceXML* Device = nullptr;
    TDeviceBase* Model = nullptr;
    TMbmCommProc* CommProc = nullptr;
    TTList<TParamValue*>* Values = nullptr;
    uint32_t* Address = nullptr;
    std::atomic<int32_t>* ConnectStatus = nullptr;
};

// Host-side views of a unit, set by the device plug-in; each is optional and called on the main
// thread.
struct TUnitHostHooks {
    TClosure<void()> RepaintNode;                        // the unit's tree node
    TClosure<void(bool locked)> LockGrid;                // no value can be edited while locked
    TClosure<void(const bool* enables, int count)> Menu; // the unit popup menu's 12 items
    // The progress meter: shown, maximum, value, caption.
    TClosure<void(bool shown, int maximum, int value, const std::string& caption)> Progress;
    TClosure<void(void* device)> RefreshGrid;   // shows the unit's rows anew
    TClosure<void(int running)> RunCompleted;   // 1 when a pass starts, 0 when it ends
    TRowsRefreshedEvent RowsRefreshed;          // after a full row refresh, with the groups
    // Tag list of the host: (link record, clear flag, I/O list or null).
    TClosure<void(void* tagList, int clear, TTList<TIOList*>* ios)> TagList;
    // Confirmation of an action's re-read: true for OK.
    TClosure<bool(const std::string& text, const std::string& ok, const std::string& cancel, int waitMs,
                  int layout)>
        Confirm;
};

// The kept property UI pins of a unit: the device plug-in's property-UI manager of the unit.
// Main thread.
class TUnitPropPins {
public:
    virtual ~TUnitPropPins() = default;
    // Loads and configures the pin of a plain file name (the manager finds it in its folder) with
    // the unit's settings, closures and the device's owner information. Mode 2: the pin stands in
    // for the unit poller; the manager first gets the device's tag-list closure, and the state cell
    // the pin returns also becomes the state cell of the unit's link record. The state cell the pin
    // returned, or null.
    virtual int32_t* LoadPin(TDeviceUnit& unit, const std::string& name, int mode) = 0;
    virtual void DAQRun(int mode) = 0;
    virtual void DAQStop(int mode) = 0;
    virtual void SendLogStream(void* stream) = 0;
};

// What the device plug-in gives a unit for its property tools; set after creation.
struct TUnitToolHost {
    TUnitPropPins* Pins = nullptr; // null: kept pins open nothing
    void* WriteClosure = nullptr;  // address of the unit's register-write closure (codes 42, 43)
    void* RemoveClosure = nullptr; // address of the closure that removes a tool pin later (code 29)
    int PinType = 0;               // the device plug-in's type number
};

// The port lock and unlock closures handed to property tools.
using TPortLockEvent = TClosure<void()>;
using TPortUnLockEvent = TClosure<void(bool force)>;

class TDeviceUnit {
public:
    // Connection states.
    enum : int32_t { csConnectFail = -1, csNotConnected = 0, csConnectedOk = 1, csConnecting = 2 };
    // Action states of a value record set by the passes.
    enum : int32_t { asNone = 0, asDone = 1, asFailed = 2 };
    static constexpr int MenuItemCount = 12;
    static constexpr const char* LogSource = "MBM Device";
    static constexpr const char* UnitPinFile = "QVnodeCell";

    // Chooses the model with the project's versions and model name and builds the value table.
    TDeviceUnit(TDeviceXML* device, uint32_t address, int32_t hwVer, int32_t swVer, int32_t modelIndex,
                const std::string& modelName, void* tagList, TMbmCommProc* commProc);
    ~TDeviceUnit();
    TDeviceUnit(const TDeviceUnit&) = delete;
    TDeviceUnit& operator=(const TDeviceUnit&) = delete;

    // Value table and I/O list.
    TTList<TIOList*>* SetDevice(bool makeIOList);
    void MakeIOList();
    void ClearIOList();
    void ClearParamValues();
    void BuildValueList();
    TReadProp* MakeReadProp();
    void SetCommProc(TMbmCommProc* commProc);
    // The value of parameter index (block -1: a plain row, or the first block).
    TParamValue* ValueOf(int paramIndex, int block = -1) const;
    // The value sets of a model's shown parameters, appended to groups (a list-group row keeps one
    // value per block), and the flat list of their values in order.
    static void BuildParamGroups(TDeviceBase* model, TTList<__TParamValues*>& groups);
    static void FlattenParamGroups(const TTList<__TParamValues*>& groups, TTList<TParamValue*>& values);
    // The model of the device that fits the versions and the identification text (the last model
    // whose check text and versions fit), null when none does.
    static TDeviceBase* FindModel(const TDeviceXML& device, int hwVer, int swVer, const std::string& text);
    // The parameter rows of a model's working rows from value sets: enabled, greyed and marked by
    // each value's state, the values of read ones shown (a list-group row shows the block its owner
    // row selects). With a pass running every row is disabled.
    static void ShowGroupRows(TTList<TPropValue*>& rows, TTList<__TParamValues*>& groups, bool passRunning);
    // One of the sheet's unit rows (read-only when asked), and the model name a unit shows: its
    // own, else the model's name at its model index.
    static void SetUnitRow(TTList<TPropValue*>& rows, int i, const std::string& text, bool readOnly);
    static std::string ModelNameText(const TDeviceBase* model, const std::string& name, int32_t index);

    // Connect, identification, model choice.
    void SetConnect(bool connect);
    void StartConnectCheck();
    // The selected unit's page after its model's rows were made anew: its settings and values again.
    void ShowRenewedRows();
    // Outcome of the identification; any thread (handed to the main thread when called elsewhere).
    void SetConnectCheckResult(int result, const std::string& modelText, int hwVer, int swVer);
    void SetConnectStatus(int32_t state);
    void GetDeviceBase(int hwVer, int swVer, const std::string& modelText);
    void SetDeviceBase(TDeviceBase* model, bool makeIOList);
    void SetAddress(uint32_t address);
    void StopReadProps(bool stop);
    // Enables of the 12 popup items; all off when asked.
    std::array<bool, MenuItemCount> MenuEnables(bool allOff) const;
    void UpdateUnitMenu(bool allOff);
    void RepaintNode();

    // Read-all and write-all passes.
    void StartReadAll();
    void RequestReadAll(uint32_t noConfirm);
    void StartWriteAll();
    // The bytes the write-all pass sends for a value: one register (single set: a single write of
    // bytes[0] * 256 + bytes[1]) or the whole multi-register value in the parameter's word order.
    // False when the data type has no write value.
    static bool WriteAllData(const TMBParamList& p, const TParamValue& v, std::vector<uint8_t>& bytes,
                             bool& single);

    // Decodes one read answer into the value of pass row *row (or into value). Advances *row past
    // the row (or the bit group) when advance is set. False when the unit has no pass list yet or
    // the row is outside it.
    bool SetReadResult(int length, const uint8_t* data, bool advance, int* row, TParamValue* value = nullptr);
    // The pass list's value of row i; null outside the list.
    TParamValue* PassValue(int row) const;
    TMBParamList* PassParam(int row) const;
    int PassCount() const;

    // Property rows.
    void SetDevicePropData();
    void SetDevicePropData2(int paramIndex);

    // Unit poller.
    void LoadUnitPin(const std::string& path);
    void FreeMbUnit();
    void SetDAQStopNotice(bool run, int mode);
    void SetDAQRunMode(bool run, int mode);
    void SendLogStream(void* stream);
    // The unit poller's answer to code 74 (a record of the poller), null without a poller.
    void* GetHostValue74();

    // Property tools. Modes 0 and 3 run a tool library once (modal); modes 1 and 2 keep it as a
    // property UI pin. name must be a plain file name; false when nothing was opened.
    bool OpenPropTool(int mode, const std::string& name);
    // The model's unit tool ("DLLUnitFile"), by its switches; force opens it regardless.
    void OpenUnitTool(int force);
    // The library of a modal tool: a plain name in the program's plug-in folder, else in the program
    // folder; empty when refused or not found.
    static std::string ToolPath(const std::string& name);
    // The port lock closures handed to tools and kept pins; they live as long as the unit.
    TPortLockEvent* LockClosure() { return &FLockClosure; }
    TPortUnLockEvent* UnLockClosure() { return &FUnLockClosure; }

    // Settings and state (the device plug-in and the unit poller read and set them).
    uint8_t FUseUnit = 1;
    TDeviceXML* FDevice = nullptr;
    TDeviceBase* FDeviceBase = nullptr;
    uint32_t FAddress = 0;
    uint32_t FInterval = 1000;
    uint32_t FFrameTime = 30;
    TTList<__TParamValues*> FParamGroups; // owned
    TTList<TParamValue*> FParamValues;    // views of the groups' values
    TTList<TIOList*> FIOList;             // owned
    TMbmCommProc* FCommProc = nullptr;
    std::string FUnitName;
    std::string FVersion;
    int32_t FHWVer = -1;
    int32_t FSWVer = -1;
    int32_t FModelIndex = -1;
    std::string FModelName;
    std::atomic<int32_t> FConnectStatus{csNotConnected};
    uint8_t FDAQMode = 0;
    uint8_t FNotConnectedMark = 0;
    uint8_t FReading = 0;
    uint8_t FWriting = 0;
    uint8_t FWriteBusy = 0;
    uint8_t FDelReadPropBusy = 0;
    uint32_t FValuesRead = 0;
    uint32_t FNoConfirm = 0;
    double FProgress = 0;
    int32_t* FUnitPinState = nullptr;
    void* FTagList = nullptr;
    uint8_t FIdentSeen = 0;
    uint8_t FIOListAnnounced = 0;
    TqzTrace* FMsgLog = nullptr;
    TDeviceUnit* FSelectedUnit = nullptr;
    uint8_t* FBusyRef = nullptr;
    TUnitHostHooks FHooks;
    TUnitToolHost FToolHost;
    std::atomic<int32_t> FErrorCount{0}; // failed requests of passes and identification
    std::vector<int32_t> FUserGroups;

    TParamAction FParamAction;
    TGroupPropAction FGroupPropAction;
    TDeviceModelAction FModelAction;
    TWriteProp* WriteProp() const { return FWriteProp.get(); }
    TTList<TReadProp*>& ReadProps() { return FReadProps; }
    TUnitSteps& Steps() { return *FSteps; }

    // One row of a pass: the parameter and the unit's value of it (of its block).
    struct TPassRow {
        TMBParamList* Param = nullptr;
        TParamValue* Value = nullptr;
    };

    // A line for the host's message window (level, text), when the host gave a message log.
    void Message(int level, const std::string& text) const;
    // The unit poller stores the value a write of word gave an I/O that is being acquired in its
    // data map; the value as the tag shows it, empty when the I/O has no map.
    std::string StoreWrittenValue(TIOList* io, uint16_t word);

private:
    // Steps of the passes (main thread).
    void OnNextReadProc(int32_t reserved);
    void OnCommReadResult(int32_t length, const uint8_t* data, int32_t sequence);
    void OnCommReadFailResult(int32_t length, const uint8_t* data, int32_t sequence);
    void OnReadAllDone();
    void OnReadAllFail();
    void ConfirmReadAll();
    void OnNextWriteProc(int32_t reserved);
    void OnWritePassItemDone(int32_t length, const uint8_t* data, int32_t sequence);
    void OnWritePassItemFail(int32_t length, const uint8_t* data, int32_t sequence);
    void EndWriteAll();
    void StartScriptPass();
    void OnReadItemsNext(int step, int function, int address, int quantity);
    void OnReadItemsOk(int step, int status);
    void OnReadItemsFail();
    void OnReadItemsProp(int length, unsigned char* data, bool advance, int* row);
    void ScheduleReadItemsNext();
    void HandToScript(const std::function<void(QVLua_Runner&)>& call);
    void CloseReadItems();
    void EndPass(bool ok);
    void RunParamActions();
    void ShowProgress(int value, const std::string& caption);
    void BuildPassList();
    void MarkFailed(int row);

    // Connect steps (main thread).
    void ConnectCheckOk(const std::string& modelText, int hwVer, int swVer);
    void ConnectCheckFail(int result, const std::string& modelText, int hwVer, int swVer);
    void ConnectCheckEnd();
    void StartConnectReads();
    void Disconnect();
    std::string PortName() const;
    // A command to the unit poller; the reply's third parameter (null without a poller).
    void* SendUnitPin(int code, const std::string& text, void* param1 = nullptr, void* param3 = nullptr);
    void LockPort();
    void UnLockPort(bool force);

    // Table building.
    void AddParamValue(TMBParamList* p, int block);
    void WireEngines();
    void FreeReadProps();

    std::unique_ptr<TWriteProp> FWriteProp;
    TTList<TReadProp*> FReadProps; // owned
    std::unique_ptr<TUnitSteps> FSteps;
    std::unique_ptr<TUnitWriteContext> FWriteContext;
    std::vector<TPassRow> FPassList;
    int32_t FCurItem = 0;
    int32_t FRetryCount = 0;
    uint8_t FScriptOpen = 0;
    uint8_t FScriptReported = 0;
    void* FUnitPinLib = nullptr;
    TPinzQV* FUnitPin = nullptr;
    void (*FDeleteUnitPin)(TPinzQV*) = nullptr;
    TPortLockEvent FLockClosure;
    TPortUnLockEvent FUnLockClosure;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0); // calls handed to the main thread check it
    // Counts the disconnections: a check result handed to the main thread before one is dropped.
    std::atomic<uint32_t> FDisconnects{0};
};
