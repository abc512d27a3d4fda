// One device model: what one model element of a device file says about a device variant, held
// for the units that use it, with its property sheet and its script binding.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ClsDeviceFile.h"
#include "ClsMBParamList.h"
#include "ClsValueActions.h"
#include "TTList.h"

namespace pugi {
class xml_node;
}
struct TPropValue;
class QVLua_Runner;
class TqzTrace;

// The file header record of a model.
struct TDevInfo {
    std::string FilePath;
    std::string Descript, CreateDate, FileCreation, ModifyDate, Modify, Revision;
    std::string Vendor, ProductName, MajorRev, MinorRev;
    int32_t MaxAddress = 1;
    int32_t ManualModelCheck = 0;
    int32_t ParameterCopy = 0;
    int32_t ParameterMask = 0;
    int32_t StartAddress = 0;
    int32_t ReadAllIO = 0;
    int32_t FrameInterval = 30;
    std::string DefaultPrx;
    int32_t AutoUnit = 0;
    int32_t AutoLoading = 0;
    int32_t DLLUnit = 0;
    std::string DLLUnitFile;
};

struct TBaseVer {
    int32_t SWVer = 0;
    int32_t HWVer = 0;
};

using TDeviceID = int32_t;

// One action of a model-code detail.
struct TAct {
    static constexpr int MaxEntries = 40;
    int32_t Index = 0; // parameter index
    int32_t Mode = 0;  // 1 positions, 2 name/value pairs, 3 decimal
    int32_t Count = 0;
    int32_t Values[MaxEntries] = {};
    std::string Names[MaxEntries];
    std::string ValueTexts[MaxEntries];
};

// One model-code rule (a segment of Model, or the whole-code rule of ModelAll).
struct TMBModelInfo {
    struct TDetail {
        std::string Name;
        int32_t ActMode = 0;
        int32_t Mode = 0;
        std::shared_ptr<TTList<TAct>> Actions; // absent while ActMode is 0
    };
    std::string Name;
    int32_t Type = 0;
    std::unique_ptr<TTList<TDetail>> Details;
};

struct TMBParaMaskList {
    int32_t Type = 0;
    std::string FullName;
    std::string DevName;
    uint8_t Hide = 0;     // set by the mask window
    uint8_t PrevHide = 0; // set by the mask window
    int32_t Addr = 0;     // relative to the start address
    int32_t Bit = 0;
};

// Registers or coils a unit may write without a parameter row, or send as a broadcast: the write
// kind of the register-write closure (1 coils, 2 registers; broadcast 3 coils, 4 registers) and
// the first and last address, relative to the start address. Stop: a broadcast of the range goes
// ahead of the unit's queued writes.
struct TWriteRange {
    int32_t Kind = 2;
    int32_t Start = 0;
    int32_t End = 0;
    uint8_t Stop = 0;
};

struct TMBUserGroupList {
    int32_t Type = 0;
    std::string FullName;
    std::string DevName;
    int32_t Value = 0;
    uint8_t Checked = 0;
    uint8_t PrevChecked = 0;
    int32_t Priority = 0;
};

// One entry of a parameter/UI list.
struct TParamUI {
    int32_t OwnerIndex = -1; // list-group block, -1 outside a list group
    int32_t ParamIndex = -1; // position in the parameters list
    int32_t Address = 0;
    std::string DefaultText; // only on the synthetic identification entry
    std::string BlockName;
    int32_t ShownPos = 0;
};

// A parameter list and its UI entries of the same length.
struct TParamUIList {
    TTList<TMBParamList*> Params; // not owned
    TTList<TParamUI> UI;
    void Clear() {
        Params.Clear();
        UI.Clear();
    }
    void Add(TMBParamList* p, const TParamUI& ui) {
        Params.Add(p);
        UI.Add(ui);
    }
};

// The runner library's and the script editor's exports, bound process-wide by name.
// The runner library is QV_ScriptHost.so in the plug-in folder, for every model and unit.
std::string LuaRunnerDllPath();
void* LoadLuaRunnerDll(const std::string& path);
void FreeLuaRunnerDll(void*& handle);
void* LoadScriptEditorDll(const std::string& path);
void FreeScriptEditorDll(void*& handle);

// Owners of a bound runner library and of a runner made by it.
struct TLuaDllClose {
    void operator()(void* handle) const;
};
struct TLuaRunnerDelete {
    void (*Delete)(QVLua_Runner*) = nullptr; // the export the runner was made with
    void operator()(QVLua_Runner* runner) const;
};

class TDeviceBase {
public:
    static constexpr int UnitRowCount = 8;

    explicit TDeviceBase(void* owner = nullptr);
    ~TDeviceBase();
    TDeviceBase(const TDeviceBase&) = delete;
    TDeviceBase& operator=(const TDeviceBase&) = delete;

    // Reads one model element; 1 when read. A model that fails keeps what it held before.
    int Load(const std::string& path, const pugi::xml_node& model);
    void Clear();
    // The text of the last failed Load; empty after a good one.
    const std::string& GetLoadError() const { return FLoadError; }

    // Reads one Param child into p; returns the list-group state for the next parameter.
    bool ReadParam(const pugi::xml_node& node, TMBParamList& p, bool groupOpen);
    void ReadAction(const pugi::xml_node& action, TValueActions& rules, const TMBParamList& p);
    // Reads the kind's attributes of one multi-action child into the multi-action made for it.
    void ReadMultiAction(const pugi::xml_node& child, const TMBParamList& p,
                         TValueActions::TActionMulti& multi);

    // Property sheet.
    void BuildPropSheet();
    void BuildParamRows();
    void AddParamRow(TMBParamList* p, TTList<TMBParamList*>& list, int& pos);

    // Script binding (main thread only). The runner library and the model's runner are bound
    // while a user needs them: a probe, an open read-items or write-items sequence, or a run.
    // SetLuaDll(false) releases them only when no sequence is open and no run is on; the
    // acquisition thread must have left the runner before SetDAQRun(false).
    void SetLuaDll(bool load);
    // Open: binds and returns the script's step count (-1 on a script error, 0 without a runner).
    // Close: ends this sequence's hold and releases when nothing else holds the runner.
    int SetOpenReadItems(bool open, const std::string& name, int number);
    int SetOpenWriteItems(bool open, const std::string& name, int number);
    void SetDAQRun(bool run);
    // The bound runner, null while none is bound; valid until the binding is released.
    QVLua_Runner* GetLuaRunner() const { return FLuaRunner.get(); }
    bool HasLuaDll() const { return FLuaDll != nullptr; }
    bool HasLuaScript() const;
    void EditLuaScript(bool unused = false);
    int GetOwnerListIndex(int n) const;
    int IndexOfParam(int row) const;
    bool SetPropSelect();
    void DeleteLastPropGroup();
    void SetLocalLanguage(TTList<std::string>* texts);

    // Identification.
    int32_t SWVer = 0;
    int32_t HWVer = 0;
    std::string Check;
    std::string PreDef;
    std::string Icon;
    std::string LuaText; // embedded script, or the linked file's content
    std::string LuaFile; // Device folder + FileLink, empty without a link
    TTList<TDeviceID> Supported;
    TTList<int> SyncProp;
    TTList<int> ActProp;
    uint8_t ModelAdapt = 0;
    std::unique_ptr<TMBParamList> ParamChk[2];
    uint8_t Support_ReadItems = 0;
    uint8_t Support_WriteItems = 0;
    uint8_t Support_IOsAll = 0;
    uint8_t Support_IORead = 0;
    uint8_t Support_RxBuff = 0;
    TTList<std::string>* LocalTexts = nullptr; // borrowed
    uint8_t DAQRun = 0;
    TqzTrace* MsgLog = nullptr; // borrowed; may be null
    std::unique_ptr<TDevInfo> DevInfo;
    TTList<TPropValue*>* DevInfoRows = nullptr; // borrowed: the host's device information rows
    TTList<TPropValue*> PropRows;               // definition rows, owned
    TTList<TPropValue*> WorkRows;               // working rows, owned
    // Told before working rows are freed (true) and once they are made anew (false): whoever shows
    // or keeps them lets go of them first.
    std::function<void(bool before)> OnRowsRenewed;
    TTList<TMBParamList*> Params;               // owned; bit records stand in for their groups
    TTList<TMBParamList*> IOList;               // I/O tags, not owned
    TTList<TMBModelInfo*> ModelInfos;           // Model segment rules, owned
    TTList<TBaseVer> Versions;
    TMBModelInfo ModelAll;
    TTList<std::string> ModelNames;
    TParamUIList ShownList;   // pair 1: every register-backed parameter, once per list-group block
    TParamUIList NonIOList;   // pair 2
    TParamUIList IOUIList;    // pair 3
    TParamUIList IdentList;   // pair 4: parameters of action kind 1
    TParamUIList ConnectList; // pair 5: parameters of action kind 2
    int32_t ScriptKind = 0;   // 0 none, 1 linked file read, 2 embedded text only
    uint8_t HasLuaSupport = 0;
    int32_t ModbusTCPPriority = 0;
    int32_t MaskAddr = -1;
    int32_t MaskOpen = -1;
    int32_t MaskClose = -1;
    TTList<TMBParaMaskList> Masks;
    int32_t UserGroupStart = 0;
    int32_t UserGroupNum = 0;
    TTList<TMBUserGroupList> UserGroups;
    int32_t RowBase = 0;
    TTList<TWriteRange> DirectWrites;    // DirectWrite
    int32_t BroadcastAddress = -1;       // Broadcast; -1 without one
    TTList<TWriteRange> BroadcastWrites; // what the broadcast may write

    // Whether count addresses from address lie in one range of the kind.
    static bool InRanges(const TTList<TWriteRange>& ranges, int kind, int address, int count);
    // The range of the kind that holds the whole write, or null.
    static const TWriteRange* RangeOf(const TTList<TWriteRange>& ranges, int kind, int address, int count);

private:
    struct TLoadWork;
    void ReadModel(const std::string& path, const pugi::xml_node& model, TLoadWork& work);
    void ReadIdentification(const pugi::xml_node& model);
    void ReadHeader(const std::string& path, const pugi::xml_node& model);
    void ReadScript(const pugi::xml_node& model);
    void ReadDeviceLists(const pugi::xml_node& device);
    void ReadMask(const pugi::xml_node& mask);
    void ReadUserGroup(const pugi::xml_node& group);
    void ReadWriteRanges(const pugi::xml_node& parent, int32_t kind, TTList<TWriteRange>& ranges);
    void ReadModelInfo(const pugi::xml_node& rule, TMBModelInfo& info);
    void ReadParams(const pugi::xml_node& model, TLoadWork& work);
    void ReadIOList(const pugi::xml_node& ioList);
    void BuildPairs(TLoadWork& work);
    void AddShown(int j, int ownerIndex, int address, const std::string& blockName);
    void SettleScript();
    void ProbeScript();
    using TOpenItems = int (QVLua_Runner::*)(bool, bool, const char*, const char*, int);
    int OpenSequence(bool open, uint8_t hold, TOpenItems openItems, const std::string& name, int number);
    void ReleaseLuaDll();
    void SwapContent(TDeviceBase& other);
    void ReadRegisterSet(const pugi::xml_node& node, TMBParamList& p, bool groupOpen);
    void ReadTypeValues(const pugi::xml_node& node, TMBParamList& p);
    void ReadBits(const pugi::xml_node& node, TMBParamList& p);
    static void ReadRange(const pugi::xml_node& child, TValueActions::TActionMinMaxRange& range);
    void AddBitRows(TMBParamList* p, TTList<TMBParamList*>& list, int& pos, int category);
    // A decimal count read at node for the parameter: above MaxDecimals it is cut to that, with a
    // warning that names the file and the parameter.
    int32_t BoundDecimals(const pugi::xml_node& node, const std::string& param, int32_t decimals) const;

    // Who holds the runner besides a probe: open sequences (bits of THold) and the run.
    enum THold : uint8_t { hReadItems = 1, hWriteItems = 2 };

    void* FOwner;
    std::string FLoadError;
    // The library before the runner: the runner goes first.
    std::unique_ptr<void, TLuaDllClose> FLuaDll;
    std::unique_ptr<QVLua_Runner, TLuaRunnerDelete> FLuaRunner;
    uint8_t FOpenItems = 0;
    TTList<TMBParamList*> FBitGroups; // bit groups replaced by their bit records; they keep the rules
};
