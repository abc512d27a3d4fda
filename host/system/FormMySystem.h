// "My System": the host's device tree window. It shows the project's tree of plug-in objects (ports,
// masters, devices, units, tool-like plug-ins) and is the only place where the host creates,
// configures, connects and frees the objects of a project; it owns the plug-in manager. Building
// the tree (System element, adding devices and units) and taking it down (deleting, freeing,
// changing) are in FormMySystemLoad.cpp, FormMySystemAdd.cpp and FormMySystemDelete.cpp.
#pragma once
#include <QWidget>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClsDeviceTreePort.h"
#include "QVDeviceTree.h"
#include "QVSortCycle.h"
#include "_HPinDevice.h"

class QDockWidget;
class QFrame;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class TClsLocals;
class TClsValueList;
class TfrmDevNodeList;
class TPinzFileList;
class TPinzMgr;
class TRunUI;
class TSystemTreeModel;
class TSystemTreeView;
struct TIOList;
struct TLinkDevice;
struct TSystemNode;

class TfrmMySystem : public QWidget, public TDeviceTreePort {
    Q_OBJECT
public:
    // Entries of the "MySystem" section.
    enum TText {
        txCaption = 0,
        txAdd = 1,
        txDelete = 2,
        txConnected = 4,
        txDisconnected = 5,
        txName = 6,
        txAddress = 7,
        txStatus = 8,
        txAction = 9,
        txMaxLabel = 13,
        txConnecting = 15,
        txChange = 16,
        txShow = 17,
        txShowText = 18,
        txShowIcon16 = 19,
        txShowIcon32 = 20,
        txReconnecting = 21,
        txDeleteAsk = 22,
        txOk = 23,
        txCancel = 24,
        txAddingUnits = 25,
        txLoading = 26,
        txFreeing = 27,
        txNotUsed = 28,
        txExpandAll = 29,
        txCollapseAll = 30,
        txEmptyTree = 31 // how the first device comes into an empty tree
    };
    static constexpr int PassThroughKind = 200;
    static constexpr const char* LogSource = "MySystem";

    explicit TfrmMySystem(QWidget* owner = nullptr);
    ~TfrmMySystem() override;

    // Language and host objects.
    void SetLocals(const TTList<std::string>& texts);
    void SetAddUnitTexts(const TTList<std::string>& texts);
    void SetInterfaceTexts(const TTList<std::string>& texts);
    void SetPinTextNode(pugi::xml_node node);
    void SetMessages(TqzTrace* messageLog);
    void SetOwnerCallback(TTreeModifiedEvent modified) override;
    void SetRuiAddCallback(TViewAddEvent handler, QWidget* projectWindow);
    void SetNodeEventHandler(TUnitAddedEvent handler) { OnNodeEvent = handler; }
    void SetShowMode(int32_t* mode) override;
    void SetDeviceLists(const TTList<TLinkDevice*>* library, const TTList<TLinkDevice*>* user) override;

    // The project's System element.
    void SaveSystem(const std::string& projectPath, pugi::xml_node parent, TSystemNode* node = nullptr) override;
    void LoadSystem(const std::string& projectPath, pugi::xml_node system) override;
    // The settings the plug-ins refused while the last project loaded (values outside their
    // ranges); each was told in the message window. A project with refusals is not connected by
    // itself.
    int RefusedSettings() const override { return FRefusedSettings; }
    void LoadPinFile(pugi::xml_node element, TSystemNode* parentNode, TLinkData* parentRecord);
    int LoadXprFile(const std::string& path, TPinzFileList& files);
    void setVirtualDevIOListToPin(TSystemNode* first);

    // Adding.
    TLinkData* AddDevice(TLinkData* item, int pathMode, TTList<TDAQUseUnit>* units);
    TAddDeviceEntry AddDeviceEntry() override;
    TSystemNode* setAddNewDevice3(int alternative, TLinkData* item, TLinkData* attach);
    void AddUnitsFromList(TSystemNode* device, const TTList<TDAQUseUnit>& units);
    void AddAutoUnit(TSystemNode* device);
    void AddUnitsByDialog(TSystemNode* device, bool virtualUnits);
    void btnAddClick();

    // Deleting, freeing, changing.
    void btnDelClick();
    void btnChangeClick();
    void Clear(bool keepSelection) override;

    // Connection and acquisition.
    bool ShowConnectProgress(bool on) override;
    bool UpdateConnectProgress() override;
    int ConnectProgressValue() const override;
    int ConnectProgressMaximum() const override;
    std::string FailedConnections() const override;
    bool getConnectCmdCompltedStatus(TSystemNode* node) const;
    bool SetDAQRun(bool on, TDaqRunType type) override;
    void SendDelDAQSource(intptr_t sourceId) override; // a tag's record, as a kind-83 record to every node's plug-in
    bool IsEmpty() const override;

    // Node tests.
    static bool DeletableAsPart(const TLinkData* link);
    static bool AcceptsUnits(const TLinkData* link);
    static bool CanChange(const TLinkData* link);

    // Selection.
    void SetNodeSelect(TSystemNode* node);

    TPinzMgr& PinzMgr() override { return *FPinzMgr; }
    QWidget* TreeWidget() override;
    TSystemTreeModel& Model() { return *FModel; }
    TSystemTreeView& Tree() { return *vst; }
    TDeviceTree& DeviceTree();
    TSystemNode* LastSelected() const { return FLastSelected; }
    bool Connected() const { return FConnected; }
    bool Running() const { return FRunning; }
    const TTList<TIOList*>& AllIOs() const { return FAllIOs; }
    // Looks a header up by path in the device library's lists, without regard to case.
    TDeviceXMLData* FindDeviceHeader(const std::string& path) const;
    QWidget* MenuBar() const;
    QPushButton* AddButton() const { return btnAdd; }
    QPushButton* DeleteButton() const { return btnDel; }
    QPushButton* ChangeButton() const { return btnChange; }
    QProgressBar* ConnectProgress() const { return prgConnect; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Commands sent to plug-in objects.
    TPinDevice Send(TPinzQV* object, int code, void* p1 = nullptr, void* p2 = nullptr, std::string text = {},
                    void* p3 = nullptr);
    void SendHostObjects(TPinzQV* object, void* unitNode = nullptr);
    void SendTreeClosures(TPinzQV* object);                // 37 and 38
    void SendHandlers(TPinzQV* object, TLinkData* record); // 30 and 73
    void KeepAnswers(TLinkData* record, bool progress);    // 20 to 23 (and 24)
    // The node's connection state as code 22 answers it; null when the plug-in keeps none for it.
    const int32_t* StatusOf(TPinzQV* object, void* node);
    void* TreeFor(const TPinzQV* object);
    void* PinTextNode() const;
    void* HostBox() const;

    // Records and nodes.
    std::unique_ptr<TLinkData> NewRecord(TPinzQV* object, TLinkData* parent);
    TSystemNode* NewNode(TSystemNode* parent, std::unique_ptr<TLinkData> record, bool checked);
    void SetRecordHeader(TLinkData* record, TDeviceXMLData* header);
    int IconIndex(TDeviceXMLData* header);
    void ClearIcons();
    TSystemNode* NodeOfRecord(const TLinkData* record) const;
    TLinkData* FindKindBelow(TLinkData* attach, int32_t kind) const;
    int NextDynamicID() const;
    void LoadPassThrough(int parentId, int dynamicId);
    void ReportIOs(TLinkData* record, void* ioList);
    void KeepIOs(const TLinkData* record, void* ioList);
    void NotifyAdded(TLinkData* record);
    void NotifyEvent(TLinkData* record, int event);
    void Modified();
    void TakeFocus();
    void LogMessage(const std::string& text);
    // Asks a plug-in for the values it refused in ReadConfig; one message each.
    void CollectRefusals(TPinzQV* object);

    // Loading steps.
    void LoadDevices(TSystemNode* node, TSystemNode* parentNode, TLinkData* record, pugi::xml_node property);
    void LoadToolUnits(TSystemNode* node, TLinkData* record);
    void LoadUnits(TSystemNode* device);
    TSystemNode* KeepUnloaded(pugi::xml_node element, TSystemNode* parentNode);
    TDeviceXMLData* PropertyFileHeader(pugi::xml_node property);
    void SaveLevel(pugi::xml_node element, TSystemNode* level);
    void VirtualConnect(TSystemNode* node);

    // Adding steps.
    int PathChoice(TDeviceXMLData* header) const;
    TSystemNode* NewUnitNode(TSystemNode* device, const std::string& name, int32_t modelIndex,
                             TLinkData* parentRecord, bool withCommands);
    void AddUnitsOfHeader(TSystemNode* device, TTList<TDAQUseUnit>* units);
    std::vector<TDAQUseUnit> ExistingUnits(TSystemNode* device) const;
    static void* UnitIOList(const TPinDevice& answer, const TLinkData* record);
    // 11 (keeping the popup menu), 17, 82, 51 (with the node when it is a unit's).
    void SendNodeObjects(TPinzQV* object, TSystemNode* node, TLinkData* record, bool unit);
    void PrepareUnitDialog(TfrmDevNodeList& dialog, TSystemNode* device, TTList<TDAQUseUnit>& existing);
    void RemoveFailedAdd(TSystemNode* first, int32_t kind);

    // Freeing.
    void vstFreeNode(TSystemNode* node);
    void ClimbAfterDelete(TSystemNode* parent);
    void UnloadPassThrough(TPinzQV* object);

    // Widgets and their handlers.
    void BuildForm();
    void ApplyShowMode(int mode);
    void ApplyTexts();
    void vstChange();
    void vstChecking(TSystemNode* node, Qt::CheckState state);
    void ApplyCheck(TSystemNode* node, bool checked);
    void SetUsePin(TSystemNode* node, bool checked);
    void vstHeaderClick(int column);
    void vstDblClick(const QModelIndex& index);
    void ShowNodeMenu(const QPoint& at);
    void EnableButtons(TSystemNode* node);
    void OnViewRunClosure(int argument, int);
    TPropChangeResult OnPinzResult(void* buff, int index);
    static void OnAddCommand(void* self, int);
    static void OnDeleteCommand(void* self, int);
    static void OnChangeCommand(void* self, int);

    std::unique_ptr<TPinzMgr> FPinzMgr;
    TSystemTreeModel* FModel = nullptr;
    TSystemTreeView* vst = nullptr;
    QFrame* pnlMenu = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnChange = nullptr;
    QToolButton* btnShow = nullptr;
    QFrame* pnlPorgress = nullptr;
    QProgressBar* prgConnect = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupActionBar1 = nullptr;
    QTimer* TimerDeleteDev = nullptr;
    QTimer* TimerRefreshDAQList = nullptr;
    QTimer* TimerLive = nullptr; // repaints the live cells while connected

    TTList<TIOList*> FAllIOs;                                               // not owned
    std::unordered_map<const TLinkData*, std::vector<TIOList*>> FRecordIOs; // each record's share of FAllIOs
    TSystemNode* FDiscarding = nullptr; // a node taken back at once, freed without telling its plug-in
    pugi::xml_node FPinTextNode;
    TTList<std::string> FTexts;
    TTList<std::string> FAddUnitTexts;
    TTList<std::string> FInterfaceTexts;
    TqzTrace* FMessageLog = nullptr;
    int FRefusedSettings = 0;
    const TTList<TLinkDevice*>* FLibraryDevices = nullptr;
    const TTList<TLinkDevice*>* FUserDevices = nullptr;
    QWidget* FProjectWindow = nullptr;
    uint8_t FConnected = 0;
    uint8_t FRunning = 0;
    uint8_t FClearing = 0;
    uint8_t FCollapseBlock = 0;
    bool FInSelect = false;
    int32_t FFreeCounter = 0;
    int32_t FFreeTotal = 0;
    int32_t FOwnShowMode = 1;
    int32_t* FShowMode = &FOwnShowMode;
    TSystemNode* FLastSelected = nullptr;
    std::vector<QPixmap> ImageList16;
    std::vector<QPixmap> ImageList32;
    TResumeEvent FViewRunClosure;
    TSortCycle FSort;
    bool FXprLoaded = false;
};
