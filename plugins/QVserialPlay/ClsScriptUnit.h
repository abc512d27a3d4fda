// One unit (station) of a scripted device: its tags with their PLC records, name, frame time and
// interval, connect state, the tags' data maps while acquisition runs, the write path from the host's
// tag displays to the script, the unit page, the tag managers, the value log and the project element
// (ClsScriptUnitConfig.cpp).
//
// Threads. The host's main thread configures, connects, runs and writes; the communication thread
// and the port's reader thread store samples (StoreSample) while the host's log thread writes the
// log. The maps are opened, written and closed under the unit's map lock; the log buffers are the
// value log's, under its lock.
#pragma once
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsIOAct.h"
#include "ClsPropValue.h"
#include "ClsScriptDevice.h"
#include "ClsTagTypeManager.h"
#include "ClsUnitStopwatch.h"
#include "LogRecords.h"
#include "QVDeviceTree.h"
#include "QVIOList.h"
#include "QVScriptDevice.h"

class TClsDaqMM;
class TClsValueList;
class TSharedMem;

class TScriptUnit {
public:
    // A unit of the device with a tag for each of the device's tag definitions.
    explicit TScriptUnit(TScriptDevice* device);
    ~TScriptUnit();
    TScriptUnit(const TScriptUnit&) = delete;
    TScriptUnit& operator=(const TScriptUnit&) = delete;

    // The handle the script sees for this unit.
    int Handle() const { return FHandle; }
    TScriptDevice* Device() const { return FDevice; }

    // A new tag for a position (the tag factory of the tag managers); in no list yet.
    TIOList* CreateIO(int index);

    // ---- project element (ClsScriptUnitConfig.cpp)
    // Reads a Unit element; a number that must be one and is not raises std::invalid_argument.
    void ReadConfig(pugi::xml_node unit);
    // Appends this unit's Unit element to the device element.
    void WriteConfig(pugi::xml_node device) const;

    // ---- connect and run
    void SetConnect(bool connect);
    void SetDAQRun(bool run, int type);
    bool addDAQRunIO(int tag);
    void clearDAQRunIO();
    // A value the script reported: the read expression, the tag's mark, the tag's map, and the log
    // when collecting. Nothing without an open map.
    void StoreSample(int index, TDAQData& record, bool collecting);
    // Data maps open now; whether the tag at index has one.
    int MapCount() const;
    bool HasMap(int index) const;

    // ---- writes
    // The write closure of every tag (the host's tag displays): the script's answer; 0 for manual tags.
    int callSetWrite(TIOList* tag, int mode, const QVariant& value, TIOWriteResult completion);
    // The lookup of this unit's writes: the tag at that index of this unit, whatever unit is named.
    TScriptTagHit GetWriteIO(int unit, int index);
    // Code 68: raw bytes for the unit, queued with index -1 and write flag 1.
    int SendRawWrite(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs,
                     TIOWriteResult completion);
    // Code 133: the same, ahead of the queued writes (stops).
    int SendUrgentWrite(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs,
                        TIOWriteResult completion);
    // Code 134: the same, a motion text that an urgent write drops while it waits.
    int SendMotionWrite(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs,
                        TIOWriteResult completion);
    // Code 75: does nothing.
    void ReadCallback(int code, const QVariant& value) {}
    const TScriptRawWriteEvent* RawWriteClosure() const { return &FRawWriteClosure; }
    const TScriptUrgentWriteEvent* UrgentWriteClosure() const { return &FUrgentWriteClosure; }
    const TScriptMotionWriteEvent* MotionWriteClosure() const { return &FMotionWriteClosure; }
    const TScriptReadCallbackEvent* ReadCallbackClosure() const { return &FReadCallbackClosure; }
    void SetWriteCheck(TScriptWriteCheckEvent check) { FWriteCheck = check; }
    TScriptWriteCheckEvent& WriteCheck() { return FWriteCheck; }

    // ---- the unit page
    void BuildPropList(TPropList& list);
    void SetPropValues(TPropList& list);
    // The host's grid calls OnValueListSelect when a row is entered; the unit lets go of it when it
    // ends (the handler's code leaves with the plug-in).
    void HookValueList();
    void OnValueListSelect(TPropValue* row, int index);
    TPropChangeResult OnPropertyChange(TPropValue* row, int index, TPropChangeType type);
    void OnPropWriteResult(int status, int detail, const QVariant& value);
    // Opens the unit's tag manager (PLC or manual by the device's IO wizard type), then renumbers
    // the tags.
    void OpenTagTypeEditor();
    // What the unit hands its tag manager: its lists, the tag factory, the host's callbacks and the
    // lock its changes run under.
    TTagManagerInput TagManagerInput();
    // Renumbers the tags after a manager closed: IO numbers by position, write closures, marks.
    void Renumber();
    void SetTagManagerFactory(TTagTypeManagerFactory factory) { FManagerFactory = std::move(factory); }
    // The lock the tag managers' changes run under (the plug-in's: the cycle's device lock).
    void SetTagEditGuard(TTagEditGuard guard) { FEditGuard = std::move(guard); }
    // Runs a change of the tag lists under that lock and the unit's map lock.
    void EditTags(const std::function<void()>& change);
    // The tag's value list of this unit's own (made empty when the tag has none or shares the
    // device's); it lives until the tag is freed.
    TTList<TListTypeValue>* OwnValueList(TIOList& tag);
    // Frees a tag that is in no list any more, with its own value list.
    void FreeTag(TIOList* tag);

    // ---- host records
    void GetUnitInfo(TPinUnitInfo& info);
    void SetInterval(int intervalMs);
    void SetLinkData(TLinkData* link);
    void SetNode(void* node) { FNode = node; }
    void* Node() const { return FNode; }
    void SetTree(void* tree) { FTree = tree; }
    void SetPropResult(TPropChangeEvent result) { FPropResult = result; }
    void SetHostBlock(void* block) { FHostBlock = block; }
    void SetTexts(const std::vector<std::string>* texts) { FTexts = texts; }
    void* LinkSlot() { return FLinkSlot; }

    // ---- value log (code 18)
    void SetSaveDataFile(const TLogCommandRecord& command);
    TClsIOAct& Log() { return FLog; }

    // ---- state
    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }
    int FrameTime() const { return FFrameTime; }
    int Interval() const { return FInterval; }
    void SetFrameTime(int ms) { FFrameTime = ms; }
    bool Use() const { return FUse; }
    void SetUse(bool use) { FUse = use; }
    int32_t ConnectState() const { return FConnectState; }
    int32_t* ConnectStateCell() { return &FConnectState; }
    int ReadTagCount() const { return FReadTagCount; }
    const std::string& ReadTagNames() const { return FReadTagNames; }
    TUnitStopwatch& Stopwatch() { return FStopwatch; }
    TTList<TIOList*>& Tags() { return FTags; }
    TTList<TPLCTagData*>& TagData() { return FTagData; }
    // The tag at a position, or null.
    TIOList* Tag(int index) const { return index >= 0 && index < FTags.count ? FTags.items[index] : nullptr; }
    // From other threads than the main thread (the tag managers change the lists there): whether
    // the tag exists, and its decimals while it has an open map.
    bool HasTag(int index) const;
    bool TagInUse(int index) const;
    std::optional<int32_t> MappedDecimals(int index) const;
    TPLCTagData* TagRecord(int index) const {
        return index >= 0 && index < FTagData.count ? FTagData.items[index] : nullptr;
    }
    // A read tag: any access but write only, switched on by its use flag or second use mark.
    static bool IsReadTag(const TIOList& tag) {
        return tag.Access != srtWrite && (tag.InUse == 1 || tag.Flag2 == 1);
    }

private:
    // The handler the unit sets on the host's grid.
    struct TEnterHook {
        TScriptUnit* Unit;
        void operator()(TPropValue* row, int index) const { Unit->OnValueListSelect(row, index); }
    };
    QPointer<QWidget> FHookedGrid;
    int QueueRawWrite(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs,
                      TIOWriteResult completion, TRawTxKind kind);
    void SetTagWrite(TIOList& tag);
    void DescribeChannel(int io, TLogChannel& channel);
    void RepaintNode();

    TScriptDevice* FDevice;
    int FHandle = 0;
    TTList<TPLCTagData*> FTagData; // owned
    TTList<TIOList*> FTags;        // owned
    int32_t FConnectState = 0;
    void* FHostBlock = nullptr;
    std::vector<std::unique_ptr<int32_t>> FTagStates; // the active word of every tag made here
    TPropChangeEvent FPropResult;
    std::string FName;
    mutable std::mutex FMapLock;
    std::vector<std::unique_ptr<TSharedMem>> FMaps;
    std::vector<std::unique_ptr<TClsDaqMM>> FWriters;
    int FFrameTime;
    int FInterval;
    TUnitStopwatch FStopwatch;
    TTagTypeManagerFactory FManagerFactory;
    TTagEditGuard FEditGuard;
    std::map<const TIOList*, std::unique_ptr<TTList<TListTypeValue>>> FOwnLists;
    std::unique_ptr<TTagTypeManager> FPLCManager;
    std::unique_ptr<TTagTypeManager> FManualManager;
    TLinkData* FLinkData = nullptr;
    const std::vector<std::string>* FTexts = nullptr;
    int FReadTagCount = 0;
    std::string FReadTagNames;
    TClsIOAct FLog;
    void* FLinkSlot[2] = {nullptr, nullptr};
    TScriptWriteCheckEvent FWriteCheck;
    bool FUse = true;
    void* FNode = nullptr;
    void* FTree = nullptr;
    TScriptRawWriteEvent FRawWriteClosure;
    TScriptUrgentWriteEvent FUrgentWriteClosure;
    TScriptMotionWriteEvent FMotionWriteClosure;
    TScriptReadCallbackEvent FReadCallbackClosure;
};
