// The main motion window: a container that is never shown. Its ribbon goes onto the host's main
// window, its function windows dock into the host's dock site; it owns the motion manager and the
// function windows, follows the host's connection and walks the connected devices through their
// read-out, and relays the host's device-tree events to the manager and the windows.
#pragma once
#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsPropValue.h"
#include "QVDeviceTree.h"
#include "TTList.h"
#include "ToolHostBlock.h"

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QDockWidget;
class QGroupBox;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TClsLocals;
class TClsValueList;
class TFormVXFunc;
class TMotionBase;
class TMotionManager;
class TRadioGroup;
class TfrmActionLogic;
class TfrmControl;
class TfrmDownload;
class TfrmIOControl;
class TfrmIOStatus;
class TfrmIOStatusGraph;
class TfrmProfile;
class Tfrm3DEmu;
class TfrmProgram;
class TfrmScanDevice;
class TqzTrace;
class TVXProjectFile;
class TfrmMotionPrjList;
namespace pugi {
class xml_node;
}

class TfrmMainVX : public QWidget {
public:
    static constexpr const char* VersionBase = "Version 1.5.1";
    static constexpr int BuildNumber = 8445;
    static constexpr const char* BuildText = "Build by 2024.05.16";
    // The panels of the host (block word 3), by index.
    static constexpr int HostPanelCount = 9;

    explicit TfrmMainVX(QWidget* owner = nullptr);
    ~TfrmMainVX() override;

    // ---- creation, start-up, docking, languages (FormMainTravicon.cpp)
    void TimerInitTimer();
    void setLocals(TClsLocals* locals);
    void SetHostPanel(int index, QDockWidget* panel);
    void SetHostObject(TqzTrace* sender);
    void SetRunClosure(const TToolFlagEvent& run);
    void DockIntoHost();
    // The host's panels for the motion editions, and for the NC edition (FormMainArrange.cpp).
    void ArrangeHostPanels();
    void ArrangeHostPanelsNC();
    // The arrangement's panel sizes for the site's size now; the arrangement follows the site's size
    // while it is fresh (until the user moves a separator or a layout is applied).
    void ApplyArrangedSizes();
    struct TArrangedSize {
        enum TKind { Half, Third, Message, Functions, WorkSpace, LeftColumn, RightColumn };
        QDockWidget* Panel;
        Qt::Orientation Orientation;
        TKind Kind;
    };
    std::vector<TArrangedSize> FArranged;
    QByteArray FArrangedState; // the layout applied last, when one was
    bool FArrangeFresh = false;
    // The site's size changed: the fresh arrangement or layout is made again for it.
    void FollowSiteSize();
    TToolMayClose* GetCloseRequestHandler() { return &FCloseRequest; }
    bool OnCloseRequest();
    void OnToolCommand(int tag);
    void FormDestroy();
    std::string VersionText() const;
    // The host's main window: the dock site's outermost ancestor.
    QWidget* HostWindow() const;

    // ---- ribbon and texts (FormMainRibbon.cpp)
    void ApplyLanguageTexts(pugi::xml_node root);
    void OnLanguageMenuClick(int index);
    const TTList<std::string>& Texts() const { return FTexts; }
    std::string Text(int n) const;

    // ---- connection supervision (FormMainConnect.cpp)
    void btnConnectClick();
    void TimerCheckConnectTimer();
    void TimerReadParamTimer();
    void TimerRunTimer();
    void btnRunClick();
    void SetUIState(int state);
    int UIState() const { return FUIState; }
    void SetLinkActive(bool active);
    void SetProjectButtonsLocked(bool locked);
    void StopAllConnects();
    void OnHostDAQRun();

    // ---- device-tree events and function windows (FormMainDevices.cpp)
    void OnDeviceTreeEvent(TLinkData* node, int kind);
    void SetHostTree(QWidget* tree);
    void SetPropertyList(TClsValueList* list);
    void SetStatusControl(QWidget* control);
    void SetTagRegisterCallback(const TToolIOListEntry& entry);
    void DockFunctionPanels(QMainWindow* site);
    void AttachDevice(bool enableConnect, TMotionBase* device);
    void ShowFunctionWindow(int kind);
    QDockWidget* ShowDockedForm(TFormVXFunc* form, Qt::DockWidgetArea area = Qt::NoDockWidgetArea);
    QDockWidget* CreateDockPanel(TFormVXFunc* form, const QString& caption);
    void DockInWorkArea(QDockWidget* panel);
    QDockWidget* FindDockPanel(const TFormVXFunc* form) const;
    TLinkData* FindChildOfKind(int kind, TLinkData* node) const;
    // The number of unit nodes on the node's line, as the selection counts them.
    int UnitCountOnLine(TLinkData* node) const;
    void UpdateFunctionForms();
    // The host property list's change event while it shows a motion device's rows: the node
    // plug-in's own change first, then the device (a preset shown by the Control window follows).
    TPropChangeResult OnPropertyListChange(TPropValue* item, int index, TPropChangeType type, void* data);
    // Hooks OnPropertyListChange into the host property list for the device (the host sets its own
    // handler again whenever it shows another node's rows).
    void HookPropertyList(TMotionBase* device);
    void OnControlDeviceEnable(TMotionBase* device, bool enabled);
    // Selects the node's record in the host's tree as a click would (the tree reports it back).
    bool SelectInHostTree(TLinkData* node);
    TLinkData* HostTreeSelection() const;
    TToolDeviceLinkHook* DeviceTreeEventClosure() { return &FDeviceTreeEvent; }
    TToolModifiedHook ModifiedHook();
    void MarkModified(QObject* sender);

    // ---- project commands (FormMainProject.cpp); each answers whether it was carried out
    bool btnProjectNewClick();
    bool btnProjectOpenClick();
    bool btnProjectSaveClick();
    bool btnSaveasPrjClick();
    void btnBrowseClick();
    bool LoadProject(const std::string& path);
    // The file the host hands over to open (the command line's); the caption names it after the
    // host's start-up has set its own.
    void OpenStartFile(const std::string& path);
    // The command line's file, when it is one for the module: a missing one is named in a message.
    void CheckStartFile();
    std::string FStartFile;
    void UpdateCaption(bool modified);
    std::string Caption() const;
    void OnProjectSave(pugi::xml_node root);
    void OnProjectLoad(pugi::xml_node root);
    // The save question of a modified project: false when the command ends (Cancel, or the save
    // did not happen).
    bool AskSaveProject();
    TVXProjectFile& ProjectFile() const { return *FProjectFile; }
    // The file dialogs (title, initial folder, filter, proposed name, save): the chosen path, empty
    // when cancelled. Null: the system's dialogs.
    std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&,
                              bool)>
        FileDialog;
    // Shows the project's folder with the file selected (the path of the file). Null: the desktop's
    // file manager.
    std::function<void(const std::string&)> ShowInFolder;
    std::string FLastProjectFolder;

    // ---- help, NC and keyboard commands (FormMainCommands.cpp)
    void btnHelpClick();
    // The manual for the current language below the program folder; empty when it is missing. A
    // missing manual is named in a message with the path it is looked for at.
    std::string ManualPath() const;
    std::string ManualName() const;
    // Language entries of the module's own messages (each with a %1 for the path).
    static constexpr int TextNoManual = 477, TextNoStartFile = 478;
    void btnNCConfigClick();
    void btnNCStartClick();
    void btnNCStopClick();
    void btnNCInitClick();
    // The application's shortcut keys: left Ctrl + N, O, S, F1 and F12 (the key goes on as well).
    void ApplicationEvents1ShortCut(const class QKeyEvent& key);
    bool LeftCtrlDown() const { return FLeftCtrl; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Opens a document file. Null: the desktop's viewer.
    std::function<void(const std::string&)> OpenDocument;

    // ---- controller search (FormMainSearch.cpp)
    void btnSearchClick();

    // ---- download mode (FormMainDownload.cpp)
    void btnDownloadClick();
    void LeaveDownloadMode();
    void btnCloseTabDownloadClick();
    void LMDSpeedButton2Click();
    void btnDownloadOpenClick();
    void btnDownloadSaveClick();
    void cgChecksChange();
    void btnDownloadDownClick();
    void CreateDownloadPanel();
    // The download file dialog: the chosen path, empty when cancelled.
    std::string ChooseDownloadFile(bool save);
    QByteArray FLayoutStream; // the dock layout from before download mode
    bool FWorkAreaHidden = false;

    // ---- layouts (FormMainLayouts.cpp)
    void LoadLayoutList();
    void cbbLayoutChange();
    // Applies the default layout when the sender's tag is 3 (the layout menu's Default item).
    void ApplyDefaultLayout(int senderTag);
    void SaveLayout();
    void DeleteLayouts();
    std::string FLayoutFileName;

    // ---- host objects and closures
    QMainWindow* FDockSite = nullptr;
    QDockWidget* FHostPanels[HostPanelCount] = {};
    QWidget* FHostRegisterTree = nullptr;
    QWidget* FHostTree = nullptr;
    TClsLocals* FLocals = nullptr;
    TqzTrace* FMsgLog = nullptr;
    TToolProjectEvent FOnHostLoad, FOnHostSave;
    TToolFlagEvent FOnProjectReset, FOnConnect, FOnRun;
    TToolIOListEntry FOnTagRegister;
    TToolDeviceTreeEntry FOnSearch;
    int32_t* FHostConnectState = nullptr;
    int32_t* FRunMode = nullptr;
    TClsValueList* FPropList = nullptr;
    // The list hooked, and the handler the host had given it (rows that are not the device's).
    QPointer<TClsValueList> FHookedList;
    TPropChangeEvent FHostPropChange;
    QWidget* FStatusControl = nullptr;

    // ---- state
    bool FDestroying = false;
    bool FEndParamsRead = false;
    bool FStarting = false;
    bool FModified = false;
    bool FLeftCtrl = false;
    int FConnectDots = 0;
    int FDeviceIndex = 0;
    int32_t FUIState = 0;
    QString FFontName;
    TTList<std::string> FTexts;
    TLinkData* FSelectedNode = nullptr;
    TMotionBase* FCurrentDevice = nullptr;
    TMotionManager* FManager = nullptr;
    struct TFuncDock {
        QDockWidget* Panel;
        TFormVXFunc* Form;
    };
    std::vector<TFuncDock> FDocks;

    // ---- function windows
    TfrmControl* frmControl = nullptr;
    TfrmIOStatus* frmIOStatus = nullptr;
    TfrmIOControl* frmIOControl = nullptr;
    TfrmIOStatusGraph* frmIOStatusGraph = nullptr;
    TfrmProfile* frmProfile = nullptr;
    Tfrm3DEmu* frm3DEmu = nullptr;
    TfrmProgram* frmProgram = nullptr;
    TfrmDownload* frmDownload = nullptr;
    TfrmActionLogic* frmActionLogic = nullptr;
    TfrmMotionPrjList* frmMotionPrjList = nullptr;
    TfrmScanDevice* frmScanDevice = nullptr;
    QDockWidget* m_PnlPrjList = nullptr;

    // ---- ribbon (FormMainRibbon.cpp builds it)
    QTabWidget* pgMainMenu = nullptr;
    QWidget *tabHome, *tabNC, *tabFunction, *tabView, *tabTools, *tabDownload, *tabHelp;
    QToolButton *btnProjectNew, *btnProjectOpen, *btnProjectSave, *btnSaveasPrj, *btnBrowse;
    QToolButton *btnSearch, *btnConnect, *btnRun, *btnDownload;
    QProgressBar* prgConnect = nullptr;
    TRadioGroup* rgCommMode = nullptr;
    QToolButton *LMDSpeedButton7, *LMDSpeedButton5, *LMDSpeedButton3, *btnNCInit, *btnNCConfig, *btnNCStart,
        *btnNCStop;
    QToolButton *btnControl, *btnIOStatus, *btnProfile, *btnIOStatusGraph, *btnTrace, *btnProgram, *btnLogic;
    QToolButton *btnGCodeEditor, *LMDSpeedButton4;
    QToolButton *btnLanguage, *btnLayout, *btnViewTool;
    QLabel* lbUserLayout = nullptr;
    QComboBox* cbbLayout = nullptr;
    QToolButton* btnToo[13] = {};
    QToolButton *btnCloseTabDownload, *LMDSpeedButton2, *btnDownloadOpen, *btnDownloadSave, *btnDownloadDown;
    QGroupBox* pnlDownloadChecks = nullptr; // the small panel "Download" around cgChecks
    QWidget* cgChecks = nullptr;
    QToolButton *btnHelp, *btnAbout, *btnVer;
    QMenu *LanguageMenu = nullptr, *LayoutMenu = nullptr, *ToolViewMenu = nullptr;
    std::vector<QLabel*> FGroupCaptions; // by the keys of FormMainRibbon.cpp
    QTimer *TimerInit, *TimerCheckConnect, *TimerReadParam, *TimerRun;

private:
    void BuildRibbon();
    void BuildDropDownMenus();
    QAbstractItemView* HostView() const;
    void Reselect();
    std::vector<TFormVXFunc*> ActivatedWindows() const;
    // what names the layout in a message ("the layout \"name\"", "the default layout").
    void ApplyLayout(const struct TMotionLayout& layout, const std::string& what);
    // Docks the panel into the area (as a tab behind the other when it is in that area), closed when
    // it is auto-hidden.
    void DockPanel(QDockWidget* panel, Qt::DockWidgetArea area, bool autoHide, QDockWidget* behind = nullptr);
    void CreateProjectListPanel();
    // The project dialogs (title entry, proposed name); the chosen path or empty.
    std::string ChooseProjectFile(int title, const std::string& proposed, bool save);
    // Saves to the path; chosen: a confirmed dialog's (the folder command and the last folder follow).
    bool SaveProjectTo(const std::string& path, bool chosen);
    void ArrangeCommonPanels(Qt::DockWidgetArea space);
    void ReportLayoutError(const std::string& error);

    std::unique_ptr<TVXProjectFile> FProjectFile;
    TToolDeviceLinkHook FDeviceTreeEvent;
    TToolMayClose FCloseRequest;
};
