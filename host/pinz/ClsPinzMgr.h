// The host's plug-in manager: scans the plug-in folder, loads libraries and creates their objects,
// hands out dynamic ids, connects, runs and stops through the pass-through objects, and unloads.
// Also the run-mode definition (.xpr) loader that each manager owns.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "PinzLoader.h"
#include "_HPinDevice.h"

class QBuffer;
class TXprMgr;

// One loaded object with the library it came from.
struct TPinList {
    std::string File; // file name without folder
    void* Module = nullptr;
    TPinzQV* Object = nullptr;
    TCreatePinzInstance Create = nullptr;
    TDeletePinzInstance Delete = nullptr;
};

// One scanned library (or one pin of a run-mode definition, whose object stays loaded).
struct TPinzLoadFiles {
    int32_t Kind = 0;
    std::string File; // relative to the plug-in folder
    std::string Name;
    int32_t NodeType = ntDevice;
    TPinzQV* Object = nullptr; // not owned
};

// A list of scanned libraries that owns its entries.
class TPinzFileList : public TTList<TPinzLoadFiles*> {
public:
    TPinzFileList() = default;
    ~TPinzFileList() override { FreeAll(); }
    void FreeAll();
};

// Receives the property-change reports of every object created with a form, as (buffer, index).
using TOwnerResultEvent = TClosure<TPropChangeResult(void* buff, int index)>;
// The common message box with OK and Cancel: true for OK.
using TMsgBoxEvent =
    TClosure<bool(const std::string& text, const std::string& ok, const std::string& cancel)>;
// The splash library's progress line (QV_LoadingMsg).
using TLoadingMsgFn = void (*)(const char* text);
// The manager's loading operation as lent to the run-mode loader.
using TPinzLoadEvent =
    TClosure<TPinzQV*(const std::string& file, int parentId, int dynamicId, TTreeNodeType nodeType,
                      pugi::xml_node node, bool noForm, void* hostParam)>;

class TPinzMgr {
public:
    TPinzMgr();
    ~TPinzMgr();
    TPinzMgr(const TPinzMgr&) = delete;
    TPinzMgr& operator=(const TPinzMgr&) = delete;

    // Loads every library of the plug-in folder once (node type 5, no form), records its kind and
    // name and unloads it again. The list's former entries are freed.
    void GetDevPinzList(TPinzFileList& files);
    // Loads a library and creates one object. file is a plain file name in the plug-in folder
    // (matched without regard to case; "X.dll" means X.so); parentId -1 for none.
    TPinzQV* LoadPinzDllFile(const std::string& file, int parentId, int dynamicId, TTreeNodeType nodeType,
                             pugi::xml_node node, bool noForm, void* hostParam);
    // Loads the first scanned library of the kind as a device node with a form.
    TPinzQV* LoadPinzDllFile2(const TPinzFileList& files, int kind, int parentId, int dynamicId, int unused,
                              pugi::xml_node node, void* hostParam);
    TPinzQV* GetPinz(int dynamicId) const;
    // -1 when nothing is loaded, else the largest dynamic id plus 1.
    int GetNextDynamicID() const;
    // Destroys one object (detached from its parent first) and its linked pass-through object.
    bool UnLoadPin(TPinzQV* object);
    void ClearPinzDll();
    // With a run-mode definition loaded its new-file command, else ClearPinzDll.
    void Reset();
    bool SetConnect(bool connect);
    bool SetDAQRun(bool run, TDaqRunType type);
    // While running: starts the pass-through objects whose run did not start because their device
    // was not connected (a port that was not there yet) and that are connected now; how many.
    int RunWaiting();

    std::string PluginDir; // the program folder's Plugin/ folder, with a trailing '/'
    int32_t LastDynamicID = 0;
    TOwnerResultEvent OwnerResult;
    std::unique_ptr<TXprMgr> XprMgr;
    std::string LoadingWord;
    TqzTrace* MessageLog = nullptr; // the host's message-log sender, not owned
    TLoadingMsgFn LoadingMsg = nullptr;
    TPinzKeptLibraries* KeepScanned = nullptr; // set: the scan's libraries stay loaded in it
    TMsgBoxEvent MsgBox; // unset: nothing is shown (the trace line is written all the same)
    TTList<TPinList*> PinList;

private:
    TPropChangeResult OnPropChangeResult(TPropValue* item, int index, TPropChangeType type, void* buff);
    int IndexOfObject(const TPinzQV* object) const;
    void DestroyEntry(int index);
    void ScanOne(const std::string& file, TPinzFileList& files);
    void ReportConnectError(TPinzQV* object, const char* error);
    std::vector<TPinzQV*> FRunWaiting; // pass-through objects a run did not start
};

// A window layout entry of a run-mode definition.
struct TXprLayout {
    std::string Name;
    int32_t Mode = 0;
    int32_t Pos = 0;
    int32_t Height = 0;
};

// One main-menu entry: its own visibility, then up to 30 item flags.
struct TXprMenu {
    uint8_t Show = 0;
    uint8_t Items[30] = {};
};
static_assert(sizeof(TXprMenu) == 31);

// The run-mode definition: fixed pins loaded as free-standing objects, user-interface options,
// and the file commands forwarded to the loaded objects.
class TXprMgr {
public:
    explicit TXprMgr(TPinzMgr* owner);
    ~TXprMgr();
    TXprMgr(const TXprMgr&) = delete;
    TXprMgr& operator=(const TXprMgr&) = delete;

    // Reads a definition (name relative to the program folder) and loads its pins into files.
    bool Load(const std::string& name, TPinzFileList& files);
    void OpenFile(const std::string& path);
    void SaveFile(const std::string& path);
    void NewFile();
    void SetDAQLog(bool on);

    bool Loaded = false;
    TTList<TXprLayout> Layouts;
    TTList<bool> Toolbar;
    TTList<TXprMenu> Menus;
    std::string Caption;
    std::string VersionText;
    std::string BuildText;
    std::string Description;
    std::string Extension;
    std::string Filter;
    TPinzLoadEvent LoadPin;
    std::unique_ptr<QBuffer> Logo; // the decoded LOGO picture at position 0; made by the first load with one
    TTList<TPinList*>* PinList = nullptr;
    std::string CurrentFile;
    bool HideSelection = false;
    QWidget* MainForm = nullptr; // sent with every Param record of a pin

private:
    void LoadPinNode(pugi::xml_node pin, int index, int total, TPinzFileList& files);
    void ReadUI(pugi::xml_node setUI);
    void ReadLogo(const std::string& text);
    void SendToAll(int32_t code, intptr_t param1, const std::string& text);

    TPinzMgr* Owner;
};
