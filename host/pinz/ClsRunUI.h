// The view plug-in manager: finds the run-time view libraries (Plugin/*.rpu), creates view objects
// with their fixed ids, runs and stops them, forwards deleted data sources, binds the property
// grid to a view and unloads everything. Main thread only.
#pragma once
#include <QPixmap>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "ClsPinzMgr.h"
#include "ClsViewsPort.h"
#include "_HPinDevice.h"

class QScrollArea;
class TClsValueList;

// One view library found by the scan.
struct TRunPluginUI {
    std::string FileName; // inside the plug-in folder, without folder
    std::string TypeText; // the view's display name
    std::string Version;
    std::string Description;
    int32_t KindID = 0;
    TPinzQV* Pinz = nullptr; // the object created last from this library while it is loaded, else null
    QPixmap Icon;            // 32 x 32, white transparent
    int32_t ViewTag = 0;     // group of the view list: 0 first, 1 second
};

// One loaded view library with its one object.
struct TRunPinList {
    std::string FileName;
    void* Module = nullptr;
    TPinzQV* Pinz = nullptr;
    TCreatePinzInstance CreateFunc = nullptr;
    TDeletePinzInstance DeleteFunc = nullptr;
};

// A view's new title (its property row 1).
using TRuiRenameEvent = TClosure<void(const std::string& title)>;
// A view changed a property: (the manager, the row index).
using TPropModifiedEvent = TClosure<void(void* sender, int index)>;
// Whether a view may be deleted.
using TCanEditEvent = TClosure<bool()>;
// A view was created from the view list: (view, flag 0).
using TRuiAddedEvent = TClosure<void(TPinzQV* view, int flag)>;

class TRunUI : public TViewsPort {
public:
    // Kinds the manager knows by number.
    static constexpr int32_t SingleInstanceKind = 1020; // at most one loaded at a time
    static constexpr int32_t FormerKind = 1014;         // stored by older projects ...
    static constexpr int32_t FormerKindTarget = 1045;   // ... and created from this kind
    static constexpr int32_t FirstDynamicID = 100;      // view n (from 1) gets 100 + n

    // Scans the program's Plugin/ folder for "*.rpu" when scan is set.
    TRunUI(QWidget* mainForm, std::string loadingText, bool scan);
    ~TRunUI();
    TRunUI(const TRunUI&) = delete;
    TRunUI& operator=(const TRunUI&) = delete;

    // (Re)builds PluginUIList from the plain files of folder matching mask ("*.ext", any case).
    void GetRunPluginUIList(const std::string& folder, const std::string& mask);
    // Loads a library of PluginPath and creates its object; null when the file is missing, does not
    // load or the library refuses the object.
    TPinzQV* LoadRuiPin(const std::string& file, int parentId, QScrollArea* host, bool noForm,
                        pugi::xml_node config, int nodeType, int id);
    TPinzQV* GetPinzByID(int id) const;
    TRunPluginUI* GetRunPluginUI(int kind);
    // Creates a view by kind (projects); OnRuiAdded is not told.
    TPinzQV* NewRuiPin(int kind);
    // Creates a view from a list entry and tells OnRuiAdded.
    void AddRui(TRunPluginUI* entry);
    // Removes a loaded view from every list, deletes it through its library and unloads that;
    // false when the object is not loaded here.
    bool UnloadRuiPin(TPinzQV* view);
    // The same after OnCanEdit allowed it; false when it refuses.
    bool DeleteRuiPin(TPinzQV* view);
    int AddPinz(TPinzQV* view);
    bool HasPinz(TPinzQV* view) const;
    TPinzQV* GetPinzByKind(int kind) const;
    void ReadConfigAll();
    void SetDAQRun(bool run) override;
    bool ViewsRunning() const override { return DAQRunning; }
    // Sends a kind-83 record with the source once to every view object.
    void SetDelDAQSource(void* source);
    void ShowProperty(TClsValueList* grid, TPinzQV* view);
    int AddForm(QWidget* form);
    void ClearPinzDll() override;
    void FreeAll() { ClearPinzDll(); }

    std::string PluginPath; // the program's Plugin/ folder, with a trailing '/'
    QWidget* MainForm = nullptr;
    TTList<TRunPluginUI> PluginUIList;
    TActiveEvent OnActive;
    int32_t RuiCount = 0;
    bool DAQRunning = false;
    TPinzQV* PropPinz = nullptr;
    TRuiRenameEvent OnRuiRename;
    TPropModifiedEvent OnPropModified;
    TTList<TPinzQV*> PinzList; // the project's active views, not owned
    QScrollArea* RuiBox = nullptr;
    TTList<QWidget*> FormList; // view windows, not owned
    std::string LoadingText;
    TCanEditEvent OnCanEdit;
    std::vector<std::unique_ptr<TRunPinList>> RunPinList; // in load order
    TRuiAddedEvent OnRuiAdded;
    QPointer<TClsValueList> PropGrid;
    TLoadingMsgFn LoadingMsg = nullptr; // the splash library's progress line, when there is one
    TPinzKeptLibraries* KeepScanned = nullptr; // set: the scan's libraries stay loaded in it

private:
    TPropChangeResult OnChangeProp(TPropValue* item, int index, TPropChangeType type, void* buff);
    TPropChangeResult OnPropChangeResult(TPropValue* item, int index, TPropChangeType code, void* buff);
    void ScanOne(const std::string& file);
    TPinzQV* CreateView(TRunPluginUI& entry);
    // Takes a view out of PinzList, the entries, FormList and the grid.
    void Forget(TPinzQV* view);
    void UnbindGrid();
    void Destroy(std::unique_ptr<TRunPinList> record);
};
