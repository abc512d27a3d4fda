// One scripted device: its script, found in the script folders and compiled in its dialect with the
// plug-in's script API, and what the script declared about itself (tag definitions, the unit page,
// menus, device information, the IO wizard type). Afterwards it makes every call into the script
// (ClsScriptDeviceCalls.cpp) and serves the routines the script calls (ClsScriptDeviceApi.cpp).
//
// Threads. One lock per device is held for every call into its script; the routines that send at
// once and wait for the reply release it while they wait, so that OnRxData can enter from the port's
// reader thread. Every call carries its own tag lookup and write flag (TScriptCall), and so does
// every frame it queues, so a write made while a read waits for its reply never bends the read's
// value into another tag. The handles the script sees (units, write results) are keys the device
// checks against its live units and the writes in progress: a stale or unknown one finds nothing.
#pragma once
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsPropValue.h"
#include "ClsScriptComm.h"
#include "QVDeviceTree.h"
#include "QVIOList.h"
#include "QVScriptDevice.h"
#include "QVScriptEngine.h"

class QMenu;
class QWidget;
class TClsValueList;
class TDeviceXMLData;
class TScriptUnit;
class TqzTrace;

// A tag found by a lookup: its unit, its position, and whether the unit keeps records for its log.
struct TScriptTagHit {
    TScriptUnit* Unit = nullptr;
    int Index = -1;
    bool Collecting = false;
    explicit operator bool() const { return Unit != nullptr; }
};
// (unit handle, tag index) to the tag.
using TScriptTagLookup = std::function<TScriptTagHit(int unit, int index)>;

// What one call into the script carries: the lookup its routines find tags with and the write flag
// (0 while a read runs: frames leave at once; 1 while a write runs: frames wait for the next cycle
// while acquisition runs).
struct TScriptCall {
    TScriptTagLookup Lookup;
    uint8_t WriteFlag = 0;
};

// The library callback of GetDeviceInfo (code 52): (record, copy, user).
using TScriptDeviceInfoEvent = std::function<void(TDeviceXMLData* record, bool copy, bool user)>;

class TScriptDevice {
public:
    // fileName: the script's file name without folder. Without noForms the fixed unit items and the
    // two menus are made. The script is loaded from the program's script folder when it is there,
    // but not compiled.
    TScriptDevice(const std::string& fileName, bool noForms);
    ~TScriptDevice();
    TScriptDevice(const TScriptDevice&) = delete;
    TScriptDevice& operator=(const TScriptDevice&) = delete;

    // ---- binding (ClsScriptDevice.cpp)
    // The project's Device element: its File is looked up in the script folders, loaded and run
    // asking for everything (once; a device with a script only takes the new name).
    void ReadConfig(pugi::xml_node device);
    void WriteConfig(pugi::xml_node device) const;
    // Registers the script API, compiles, runs the main body and asks the script what is asked for.
    bool ScriptRun(bool askTags, bool askProperties, bool askPopups);
    // The device information of the library scan, handed to the callback as (record, true, false).
    void GetDeviceInfo(const TScriptDeviceInfoEvent& callback);
    // The first existing candidate of the script folders for a plain file name; empty when there is
    // none (or the name holds a folder).
    std::string FindScriptFile(const std::string& fileName) const;
    // The dialect of an extension (".pas" …); empty for the engine's default.
    static std::string DialectOf(const std::string& fileName);

    void SetPinz(TPinzQV* plugin);
    void RefreshPortName(bool connected);
    void SetTexts(const std::vector<std::string>* texts);
    void SetDeviceInfo(TDeviceXMLData* record) { FDeviceInfo = record; }
    void SetNodeID(int id) { FNodeID = id; }
    // The device's node in the host's tree.
    void SetNode(void* node) { FNode = node; }
    void* Node() const { return FNode; }
    TDeviceXMLData* DeviceInfo() const { return FDeviceInfo; }
    void SetMessageLog(TqzTrace* log) { FMessageLog = log; }
    void SetComm(TScriptComm* comm) { FComm = comm; }
    TScriptComm* Comm() const { return FComm; }
    void SetPropResult(TPropChangeEvent result) { FPropResult = result; }
    void SetHostFolder(const std::string& folder) { FHostFolder = folder; }
    void SetRunMode(const int32_t* mode) { FRunMode = mode; }
    void SetCommResult(TScriptCommResultEvent event) { FCommResult = event; }
    void SetUnitRefresh(std::function<void()> refresh) { FUnitRefresh = std::move(refresh); }
    // The plug-in's property list (the page the host shows) and the host's grid and status panel.
    void SetPropList(TPropList* list) { FPropList = list; }
    TPropList* PropList() const { return FPropList; }
    void SetValueList(TClsValueList* grid) { FGrid = grid; }
    TClsValueList* ValueList() const { return FGrid; }
    void SetStatusPanel(QWidget* panel) { FStatusPanel = panel; }
    QWidget* StatusPanel() const { return FStatusPanel; }
    const std::vector<std::string>* Texts() const { return FTexts; }
    // The host's message closure (code 30), handed to the tag managers.
    void SetMessageClosure(TTagListEvent closure) { FMessageClosure = closure; }
    TTagListEvent MessageClosure() const { return FMessageClosure; }
    // The documents folder the last script folder is below; empty: the system's.
    void SetDocumentsFolder(const std::string& folder) { FDocumentsFolder = folder; }

    // The device information page: the record's own items with its values.
    void FillInfoPage(TPropList& list);
    TPropChangeResult OnDevicePropertyChange(TPropValue* item, int index, TPropChangeType type);
    // The property-IO index of a page position; -1 for none. GetPropIO takes a unit page position.
    int PropIndexToIO(int pageIndex) const;
    TIOList* GetPropIO(int unitPageIndex);
    // Code 81: one property IO's decimals, range and unit; false for an index outside them.
    bool SetPropRange(int ioIndex, int decimals, const std::string& unit, double maximum, double minimum);
    const TScriptPropRangeEvent* PropRangeClosure() const { return &FPropRangeClosure; }

    const std::string& FileName() const { return FFileName; }
    const std::string& ScriptFolder() const { return FScriptFolder; }
    const std::string& PortName() const { return FPortName; }
    const std::string& DeviceName() const;
    bool HasScript() const { return FEngine != nullptr; }
    bool Running() const { return FRunning; }
    int IOWizardType() const { return FIOWizardType; }
    const TTList<TIOList*>& TagDefinitions() const { return FTagDefs; }
    const TTList<TIOList*>& PropIOs() const { return FPropIOs; }
    TPropList& PropPage() { return FPropPage; }
    TPropList& FixedUnitItems() { return FFixedItems; }
    QMenu* DeviceMenu() const { return FDeviceMenu.get(); }
    QMenu* UnitMenu() const { return FUnitMenu.get(); }
    const QVScriptStringList& DevInfo() const { return *FDevInfo; }
    const QVScriptStringList& IOPLCDevice() const { return *FIOPLCDevice; }
    QVScriptEngine* Engine() const { return FEngine.get(); }

    // ---- units and handles
    int RegisterUnit(TScriptUnit* unit);
    void UnregisterUnit(int handle);
    // The live unit of this device with that handle, or null.
    TScriptUnit* FindUnit(int handle) const;
    // The lookup of continuous reception (set by the cycle at run start).
    void SetContinuousLookup(TScriptTagLookup lookup);
    TScriptTagLookup ContinuousLookup() const;

    // ---- entry points (ClsScriptDeviceCalls.cpp)
    bool Call_DAQIO(int unit, int index, int one, const std::string& unitName,
                    const TScriptTagLookup& lookup);
    bool Call_DAQIOPLC(int unit, int index, int station, const std::string& deviceCode, int address, int one,
                       const TScriptTagLookup& lookup);
    int NextDAQIOIndex(int unit, int index, const TScriptTagLookup& lookup = {});
    bool Call_DAQIOWrite(int unit, int index, const TScriptTagLookup& lookup, const QVariant& value,
                         const TTxCompletion& completion);
    bool Call_DAQIOWritePLC(int unit, int index, const TScriptTagLookup& lookup, const QVariant& value,
                            const TTxCompletion& completion, int station, const std::string& deviceCode,
                            int address);
    int SetUnitPropChange(int unit, int pagePosition, const TScriptTagLookup& lookup,
                          const TTxCompletion& completion, const std::string& text);
    int OnRxProtocol(int unit, const QVScriptValue& data, const TScriptCall& call);
    QVScriptValue GetRxData(const TScriptCall& call);
    void OnCommWriteStart(int index, const TScriptCall& call);
    void OnPropWriteStart(int index, const TScriptCall& call);
    void DAQStart(bool start, int tagCount, const std::string& tagNames);
    void OnDevicePopupClick(int tag);
    int OnUnitPopupClick(int tag);
    void SetIOInterval(int intervalMs);
    void SetFrametime(int frameTimeMs);
    bool CanAddUnit(int unitCount);
    // A raw frame of a unit: queued with index -1 and write flag 1, no interval; its reply goes to
    // the script and GetRxData's value to completion. An urgent one waits ahead of the queued writes
    // and drops the unit's queued motion ones.
    void AddRawTx(int unit, const uint8_t* bytes, int size, int frameTimeMs, int timeoutMs,
                  const TTxCompletion& completion, const TScriptTagLookup& lookup,
                  TRawTxKind kind = TRawTxKind::Ordinary);

    // Script values at the plug-in's edge; arrays nested deeper than MaxValueDepth arrive empty.
    static constexpr int MaxValueDepth = 32;
    static QVScriptValue ToScript(const QVariant& value, int depth = 0);
    static QVariant FromScript(const QVScriptValue& value, int depth = 0);

private:
    friend class TScriptCallScope;
    struct TMenuItem;

    // ---- binding
    void BuildFixedUnitItems();
    bool LoadScript(const std::string& path, bool fromProject);
    void RegisterApi();
    void ReportScriptError(const std::string& message, const std::string& position, const std::string& error);
    void AddPlacements(TDeviceXMLData& record) const;
    void RedrawGrid();
    void AddMenuItem(bool unitMenu, const std::string& name);

    // ---- calls
    // Calls a function of the running script under the device's lock, with call as its context.
    QVScriptResult CallScript(std::string_view function, std::initializer_list<QVScriptValue> args,
                              const TScriptCall& call);
    // An entry point without a failure path of its own: its error is traced with its name.
    QVScriptResult ExecuteBody();
    QVScriptResult CallTraced(std::string_view function, std::initializer_list<QVScriptValue> args,
                              const TScriptCall& call = {});
    int AddWriteHandle(const TTxCompletion& completion);
    void RemoveWriteHandle(int handle);
    TTxCompletion FindWriteHandle(int handle) const;
    void TraceError(const char* method, const char* text, const QVScriptResult& result, int index = -1);

    // ---- routines (ClsScriptDeviceApi.cpp)
    QVScriptValue callMethod(const std::string& name, const std::vector<QVScriptValue>& args);
    QVScriptValue callMethodIO(const std::string& name, const std::vector<QVScriptValue>& args);
    QVScriptValue callMethodProp(const std::string& name, const std::vector<QVScriptValue>& args);
    QVScriptValue callMethodComm(const std::string& name, const std::vector<QVScriptValue>& args);
    QVScriptValue SetIODAQData(const std::vector<QVScriptValue>& args);
    QVScriptValue SetCommWrite(const std::vector<QVScriptValue>& args, bool property);
    TIOList* NewIOList(const std::vector<QVScriptValue>& args, std::size_t first);
    void SetIOValues(TIOList& io, const std::vector<QVScriptValue>& args, std::size_t first);
    TTList<TListTypeValue>* ValueListOf(TIOList& io);
    // A mapped page position's property IO index, or -1.
    int MappedIO(const QVScriptValue& pageIndex) const;
    TPropValue* PageItem(const QVScriptValue& pageIndex);
    // The frame of an array (its first size elements, low 8 bits each), bounded by the array.
    std::vector<uint8_t> FrameOf(const QVScriptValue& array, int size, const char* method) const;
    // The context of the routine running on this thread, or null outside a call of this device.
    const TScriptCall* CurrentCall() const;
    // Runs send with the device's lock released when the current call holds it.
    void Unlocked(const std::function<void()>& send);

    std::string FScriptFolder;
    std::string FFileName;
    std::unique_ptr<QVScriptEngine> FEngine;
    bool FRunning = false;
    TDeviceXMLData* FDeviceInfo = nullptr;
    int FNodeID = 0;
    void* FNode = nullptr;
    TqzTrace* FMessageLog = nullptr;
    std::shared_ptr<QVScriptStringList> FDevInfo;
    std::shared_ptr<QVScriptStringList> FIOPLCDevice;
    const std::vector<std::string>* FTexts = nullptr;
    TTList<TIOList*> FPropIOs;             // owned
    std::vector<TPropValue*> FPropIOItems; // the page item of each property IO
    TTList<TIOList*> FTagDefs;             // owned
    std::vector<std::unique_ptr<TTList<TListTypeValue>>> FValueLists;
    TPropList FFixedItems; // owned
    TPropList FPropPage;   // owned
    int FCategoryNumber = 0;
    std::unique_ptr<QMenu> FDeviceMenu;
    std::unique_ptr<QMenu> FUnitMenu;
    TPinzQV* FPinz = nullptr;
    TScriptComm* FComm = nullptr;
    TPropChangeEvent FPropResult;
    int FIOWizardType = 0;
    std::function<void()> FUnitRefresh;
    std::string FHostFolder;
    const int32_t* FRunMode = nullptr;
    TScriptCommResultEvent FCommResult;
    std::string FPortName;
    std::string FDocumentsFolder;
    TPropList* FPropList = nullptr;
    TClsValueList* FGrid = nullptr;
    QWidget* FStatusPanel = nullptr;
    TTagListEvent FMessageClosure;
    TScriptPropRangeEvent FPropRangeClosure;

    std::mutex FScriptLock; // held for every call into the script

    mutable std::mutex FHandleLock; // units, writes in progress, the continuous lookup
    std::vector<std::pair<int, TScriptUnit*>> FUnits;
    std::vector<std::pair<int, TTxCompletion>> FWrites;
    TScriptTagLookup FContinuousLookup;
};
