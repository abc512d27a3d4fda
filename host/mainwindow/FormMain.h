// The host's main window: the ribbon (or the menu bar of a run-mode definition) at the top and one
// dock site below holding the host's tool windows (device tree, property panel, project, lists,
// messages) and the work spaces of the run-time views. It is set up for the run mode the command
// line chose, starts the host once the event loop runs (the plug-in scan, the wiring of the windows,
// the project given on the command line), opens and saves projects, applies the language texts and
// ends the host through its close query.
//
// The parts live in FormMain.cpp (creation, settings, the run-mode set-up, the tray),
// FormMainBuild.cpp (the designed controls), FormMainDocking.cpp (the tool windows and the dock
// site), FormMainStartup.cpp (the start-up sequence), FormMainClose.cpp (the close query and the
// end), FormMainProject.cpp (the project commands) and FormMainLocals.cpp (languages, menus of a
// run-mode definition, window details). FormMainRun.cpp holds connecting, running and logging,
// FormMainLayout.cpp the layouts and work spaces, FormMainTools.cpp the launchers of tools and
// programs, help and login. Main thread only.
#pragma once
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsCommandParam.h"
#include "ClsMainConfig.h"
#include "ClsMonitor.h"
#include "QVClosure.h"
#include "ToolHostBlock.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QIODevice;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TClsLocals;
class TMessageRelay;
class TPageOwnerDraw;
class TPinzFileList;
class TPowerWatch;
class TPrjWatchdog;
class TQVHMITool;
class TQVMessageTool;
class TQVTimeTool;
class TRunUI;
class TToolBase;
class TWorkSpaceManager;
class TfrmDAQList;
class TfrmIOList;
class TfrmMessages;
class TfrmMySystem;
class TfrmProp;
class TfrmProject;
class TfrmProjectList;
class TProjectFile;
class TfrmRUIList;
class TfrmRegister;
class TqzTrace;
class TqzTraceReceiver;
struct TLinkData;
struct TLinkIOData;
struct TConfigOptions;

// The splash library's calls as the main window makes them (tests watch them on their way).
struct TSplashCalls {
    void (*Show)(QApplication*, int32_t mode, const char* first, const char* second, QIODevice* picture,
                 int32_t colour, int32_t secondPicture) = nullptr;
    void (*Hide)() = nullptr;
    void (*Loading)(const char* text) = nullptr;
};
// The library's own exports.
TSplashCalls SplashLibraryCalls();

class TfrmMain : public QMainWindow, public TRunModeWindow {
    Q_OBJECT
public:
    // Fixed texts the project files carry.
    static constexpr const char* VersionText = "Version 3.4.1";
    static constexpr const char* BuildText = "Build by 2022.10.05";
    static constexpr const char* BuildNumber = "8254";
    static constexpr const char* LogSource = "Main";
    static constexpr int MinWidth = 800;
    static constexpr int MinHeight = 600;
    // Pending step of the automatic chain: none.
    static constexpr int32_t NoAutoStep = 4;
    // Panels in the order of the tool holder's slots; the tenth is the project list.
    enum TPanel : int {
        pSupportDev = 0,
        pProject,
        pMySystem,
        pIOList,
        pDAQList,
        pProp,
        pRui,
        pMessage,
        pDAQSpace,
        pProjectList,
        PanelCount
    };

    explicit TfrmMain(QWidget* owner = nullptr, TSplashCalls splash = SplashLibraryCalls());
    ~TfrmMain() override;

    // ---- the command line's part (TRunModeWindow)
    QAction* HMIAction() override { return actHMI; }
    void SetRunModeTool(TQVHMITool* tool) override;
    void SetArguments(const std::string& argument, const std::string& copy) override;
    void InitRunMode(int32_t mode, const std::string& title) override;
    void CloseWindow() override;

    // ---- creation and settings
    void ReadConfig();
    void WriteConfig();
    void LoadLayoutNames();
    void CreateDropDownMenus();
    void CreateTrayIcon();

    // ---- docking
    void InitDocking();
    void OnDockPanelShow(QAction* action);
    void FreeDockedForms();
    // The first arrangement of the dock site: what the plain host records in default.xml.
    void ArrangeDesignedLayout();
    QDockWidget* Panel(TPanel panel) const { return FPanels[panel]; }
    QDockWidget* CreateToolPanel(const std::string& caption, int, int dock, int imageIndex);
    void DockPluginWindow(QWidget* control, int show);
    void FreeObject(QWidget* object, QWidget* tree);

    // ---- start-up
    void TimerInitTimer();
    void ShowLoadingText(const std::string& text);
    void SharePropertyList();
    bool Starting() const { return FStarting; }
    // The tool screen of a tool-screen mode could not be shown: the host works as the plain host.
    bool ToolScreenMissing() const { return FToolScreenMissing; }

    // ---- shut-down
    bool FormCloseQuery();

    // ---- project commands
    void actProjectNewExecute();
    void actProjectOpenExecute();
    // true when the project was opened.
    bool OpenProject(const std::string& path);
    // Files dropped on the window: the first is opened.
    void DropFiles(const std::vector<std::string>& paths);
    void actProjectSaveExecute();
    void actSaveasPrjExecute();
    bool SaveCurrentProject();
    void ClearProject(bool closing);
    void OnProjectChanged(void* sender);
    void OnToolProjectLoad(pugi::xml_node node, const std::string& fileName);
    void OnToolProjectSave(pugi::xml_node node, const std::string& fileName);
    // The project file's current name; empty while the project was never saved.
    std::string ProjectFileName() const;

    // ---- languages, menus, window details
    void BuildLanguageMenu(const std::string& language);
    void OnLanguageItem(QAction* item);
    void OnLanguageAction(QAction* action);
    void ApplyLanguage();
    void SetLocals();
    void DistributeLocals();
    void SetFontCharset(const std::string& language);
    void SendViewLocals();
    // Writes the loaded texts to a CSV file; false when it cannot be written.
    bool ExportLanguageCsv(const std::string& path);
    void miLocalExportCSV1Click();
    void SetXprToolbar();
    void SetXprMenu();
    void actRestoreExecute();
    void SafeSetFocus(QWidget* edit);
    void OnLoginState(bool loggedIn, const std::string& user, const std::string& role);
    void OnDelDAQSource(TLinkIOData* source);
    void OnConnectReenable(bool hasNode);
    std::string MainText(int entry) const;
    // The entry, or the fallback when the language has none.
    std::string MainText(int entry, const char* fallback) const;
    // A message box for the user: the text and, below it in bold, what it is about.
    void ShowNotice(const std::string& text, const std::string& what);

    // ---- acquisition, layouts and launchers (FormMainRun.cpp)
    void setDAQConnect(bool on);
    void SetDAQRun(bool on);
    void setDAQLog(bool on, TToolLogDone status, void* owner);
    void OnLogCommand(int code, const std::string& fileName);
    void actConnectExecute();
    void actDAQRunExecute();
    void actDAQLogExecute();
    void ApplyBuiltInLayout(int choice);
    void StoreProjectLayout();
    void OnViewWindowMoved(QWidget* window);
    void OnToolAction(QAction* action);
    // Waits for the devices to let go: a disconnect and the end of the log saving.
    void DisconnectWait();

    // ---- designed controls
    QWidget* pnlTop = nullptr;
    QMenuBar* amDAQMainBar = nullptr;
    QToolBar* atbDAQMain = nullptr;
    QTabWidget* pgMainMenu = nullptr;
    QWidget* tabHome = nullptr;
    QWidget* tabView = nullptr;
    QWidget* tabTools = nullptr;
    QWidget* tabHelp = nullptr;
    QMainWindow* LMDDockSite1 = nullptr;
    QWidget* pnlWorkSpace = nullptr;
    QScrollArea* LMDScrollBox1 = nullptr;
    QPushButton* btnVer = nullptr;
    QPushButton* LMDButton1 = nullptr;
    QToolButton* LMDCaptionButtons1 = nullptr; // "Dual Monitor"
    QLineEdit* Edit1 = nullptr;                // focus sink, off screen
    QTimer* TimerInit = nullptr;
    QMenu* PopupMenuTray = nullptr;
    QComboBox* cbbLayout = nullptr;
    QProgressBar* prgConnect = nullptr;
    QWidget* pnlLogInfo = nullptr;
    QWidget* pnlUserInfo = nullptr;
    QLabel* lblUserInfo = nullptr;
    QLabel* lblLogTimeCaption = nullptr;
    QLabel* lblLogTime = nullptr;
    QLabel* lblLogTimeCaption2 = nullptr;
    QLabel* lblLogTime2 = nullptr;
    QToolButton *btnProjectNew = nullptr, *btnProjectOpen = nullptr, *btnProjectSave = nullptr,
                *btnSaveasPrj = nullptr, *btnProjectList = nullptr, *btnConnect = nullptr,
                *btnDAQRun = nullptr, *btnDAQLog = nullptr, *btnLogView = nullptr, *btnTools = nullptr,
                *btnLayout = nullptr, *btnLangs = nullptr, *btnTimeInfo = nullptr, *btnDataAnalysis = nullptr,
                *btnModBusEditor = nullptr, *btnScriptEditor = nullptr, *btnUserManager = nullptr,
                *btnUpdate = nullptr, *btnLogin = nullptr, *btnHelp = nullptr, *btnAbout = nullptr;
    QWidget* grpTools = nullptr; // the group of the Tools tab
    QMenu* miFile = nullptr;
    QMenu* miView = nullptr;
    QMenu* miRun = nullptr;
    QMenu* miTools = nullptr;
    QMenu* miWindow = nullptr;
    QMenu* miHelp = nullptr;
    QMenu* miLanguages = nullptr; // the Tools menu's language entry
    QMenu* miTrayLanguage = nullptr;
    QMenu* pm1 = nullptr;          // header menu of the work spaces
    QAction* miDAQSpace = nullptr; // the hidden Window-menu entry the tool panels go under

    // Actions.
    QAction *actProjectNew = nullptr, *actProjectOpen = nullptr, *actProjectSave = nullptr,
            *actSaveasPrj = nullptr, *actProjectList = nullptr, *actConnect = nullptr, *actDAQRun = nullptr,
            *actDAQLog = nullptr, *actLogView = nullptr, *actLogTime = nullptr, *actLogBuffer = nullptr,
            *actLogFile = nullptr, *actHMI = nullptr, *actLogin = nullptr, *actSetUser = nullptr,
            *actAddFavriot = nullptr, *actUpdate = nullptr, *actTimeUtil = nullptr, *actMessageUtil = nullptr,
            *actProp = nullptr, *actSUI = nullptr, *actMySystem = nullptr, *actProject = nullptr,
            *actIOList = nullptr, *actRuiList = nullptr, *actDAQList = nullptr, *actMessage = nullptr,
            *Action12 = nullptr, *Action13 = nullptr, *Action14 = nullptr, *actLayout = nullptr,
            *actToolMbEdtior = nullptr, *actHelp = nullptr, *actAbout = nullptr, *actExit = nullptr,
            *actRestore = nullptr, *actConfig = nullptr, *actLang = nullptr, *Action9 = nullptr,
            *Action10 = nullptr, *actStepAlign = nullptr, *actHorizAlign = nullptr, *actVertAlign = nullptr,
            *actDualMonitor = nullptr, *actTcpServer = nullptr, *actMessageWindow = nullptr,
            *miSave = nullptr, *miDel = nullptr, *miLocalExportCSV1 = nullptr, *miCsvToXml = nullptr;
    // The three drop-down menus and their items.
    QMenu* menuLanguage = nullptr;
    QMenu* menuView = nullptr;
    QMenu* menuLayout = nullptr;
    std::vector<QAction*> viewMenuItems;   // 8
    std::vector<QAction*> layoutMenuItems; // Standard, Runtime, a separator, Save, Delete
    std::vector<QAction*> languageItems;   // of menuLanguage
    std::vector<QAction*> languageActions; // of the Tools menu's language entry

    // ---- windows (owned by their panels; freed by FreeDockedForms)
    TfrmMySystem* frmMySystem = nullptr;
    TfrmProp* frmProp = nullptr;
    TfrmIOList* frmIOList = nullptr;
    TfrmRUIList* frmRUIList = nullptr;
    TfrmRegister* frmRegister = nullptr;
    TfrmMessages* frmMessages = nullptr;
    TfrmProject* frmProject = nullptr;
    TfrmDAQList* frmDAQList = nullptr;
    TfrmProjectList* frmProjectList = nullptr;

    // ---- owned objects and state
    std::unique_ptr<TRunUI> runUI;
    std::unique_ptr<TProjectFile> projectFile;
    // Asked before New, Open, Save and Save As; the project window's, which allows.
    std::function<bool()> projectChangeQuery;
    // The file dialogs of the project commands: the chosen path, empty when cancelled. save: a save
    // dialog (proposed: the name it starts with). Tests put their own answer here.
    std::function<std::string(const std::string& title, const std::string& folder, const std::string& filter,
                              const std::string& proposed, bool save)>
        FileDialog;
    std::unique_ptr<TClsLocals> locals;
    std::unique_ptr<TPinzFileList> pinzFiles;
    std::unique_ptr<TqzTrace> messageLog;
    std::vector<std::unique_ptr<TToolBase>> toolList;
    std::unique_ptr<TQVTimeTool> timeTool;
    std::unique_ptr<TQVMessageTool> messageTool;
    TQVHMITool* hmiTool = nullptr; // the command line's
    std::unique_ptr<TWorkSpaceManager> workSpaces;
    TPageOwnerDraw* pageOwnerDraw = nullptr; // owned by pgMainMenu
    TPrjWatchdog* watchdog = nullptr;
    QSystemTrayIcon* trayIcon = nullptr; // mode 0 only
    double logTime = 0;
    bool initDone = false;
    TMainConfig config; // LastPath, ShowMode, TrayIcon, WorkMonitor, CheckUpdate
    std::string updaterPath;
    int32_t loginState = 0;
    bool projectModified = false;
    bool destroying = false;
    std::string xprFile;
    std::string titleText;
    std::string versionText;
    std::string buildText;
    int32_t autoStep = NoAutoStep;
    std::string defaultLayoutFile;
    int32_t runMode = 0;
    // The property of a panel's menu entries that holds the panel.
    static constexpr const char* PanelProperty = "Panel";
    // Whether mode is one of modes (run modes).
    static bool ModeIn(int32_t mode, std::initializer_list<int32_t> modes);
    std::string runTitle;
    std::string commandArg;
    std::string commandFile;
    int32_t logSaveState = 0;
    std::string layoutFile;
    std::string layoutError; // why daqlayout.xml could not be read at start-up
    bool closeBlocked = false;
    bool closeAccepted = false;
    int32_t connectState = 0;
    bool dualMonitor = false;

    // ---- acquisition control (FormMainRun.cpp, FormMainPower.cpp)
    // The log thread's report of a step (command, status) and the end of the log display.
    void SetDAQLogState(int command, int status);
    void OnLogFinished();
    void OnSplitSaved(int command, int status);
    void actLogBufferExecute(QAction* chosen);
    void TimerConnectStatusTimer();
    void TimerLogElaspedTimer();
    void TimerFileOpenDoItTimer();
    // The system is about to sleep: connected, the host disconnects first.
    void OnPowerSuspend();
    // An elapsed log time as the log display shows it: "DD HH:MM:SS".
    static std::string ElapsedText(int64_t seconds);
    QTimer* TimerConnectStatus = nullptr; // 200 ms while connecting
    QTimer* TimerLogElasped = nullptr;    // the elapsed display, or the delayed end of the log display
    QTimer* TimerFileOpenDoIt = nullptr;  // one step of the automatic chain
    int32_t connectDots = 0;
    QDateTime logStartTime;
    TToolLogDone logStatusClosure; // told the log's progress: (owner, code)
    void* logStatusOwner = nullptr;
    TPowerWatch* powerWatch = nullptr; // a child of the window

    // ---- launchers, outside programs, help and login (FormMainTools.cpp)
    // Starts a program of the program folder with an argument list and runs the event loop until
    // it has ended; false (after a message line) when it is missing or does not start.
    bool RunAndWait(const std::string& program, const QStringList& arguments);
    void actLogViewExecute();
    void OnLogViewReady(int command, int status);
    void actToolMbEdtiorExecute();
    void actTimeUtilExecute();
    void actMessageUtilExecute();
    void actHMIExecute();
    void actHelpExecute();
    void actAboutExecute();
    void actLoginExecute();
    void actConfigExecute();
    void btnScriptEditorClick();
    void SetToolMenuItems();
    // Shown and enabled only when the accounts file holds an account.
    void SetLoginAction();
    TToolBase* modbusEditor = nullptr;             // the Modbus editor's holder, in toolList once loaded
    QAction* miToolMbEdtior = nullptr;             // the Tools menu's entry of actToolMbEdtior
    std::shared_ptr<TConfigOptions> configOptions; // the options dialog's record, made on first use

    // ---- layouts and work spaces (FormMainLayout.cpp)
    // Wires the layout, work-space, align, dual-monitor and ribbon commands; once, at creation.
    void ConnectLayoutCommands();
    void miSaveClick();
    void miDelClick();
    void ApplyUserLayout();
    // Before the header menu of a work-space panel pops up.
    void pnlDAQSpaceHeaderPopup(QDockWidget* panel);
    void AddWorkSpace1Click();
    void DelWorkSpace1Click();
    void ReName1Click();
    void LMDDockSite1Change();
    void actDualMonitorExecute();
    void LMDButton1Click();
    // The monitors the dual-monitor toggle spans (CurrentMonitors unless a test sets its own).
    std::function<std::vector<TMonitorArea>()> monitorList;
    QRect normalBounds; // the window before it spanned both monitors

signals:
    // The start-up sequence has run through and the window is there to be worked with.
    void StartupFinished();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // FormMainBuild.cpp
    void BuildForm();
    void BuildActions();
    void BuildMenuBar();
    void BuildRibbon();
    void BuildDockSite();
    void BuildTrayMenu();
    QAction* NewAction(const char* name, const char* caption, int image = -1);
    QToolButton* NewButton(QWidget* parent, const char* name, const char* caption, QAction* action,
                           int image);
    QIcon Image(int index) const;

    // FormMainDocking.cpp
    QDockWidget* NewPanel(TPanel panel, const char* name, const char* caption, int image);
    void PutIntoPanel(TPanel panel, QWidget* window);
    void BindHMITool();
    void ApplyModeBars();
    void WatchPanelClose(QDockWidget* panel);
    Qt::DockWidgetArea ShowSide(TPanel panel) const;
    bool LoadDefaultLayout();
    void SaveDefaultLayout();

    // FormMainStartup.cpp
    void StartSequence();
    // Shows (or hides) the run mode's tool screen docked in the window; whether it is shown.
    bool ShowToolScreen(bool show);
    void ScanPlugins();
    void WireTreeAndPanel();
    void WireViewsAndLists();
    void RunDefinitionBranch();
    void Splash(const std::string& text);
    void MessageLine(const std::string& text, int level = 2);

    // FormMainClose.cpp
    bool AskSaveOnClose();

    // FormMainProject.cpp
    // 1 save and go on, 0 go on without saving, -1 stop.
    int AskSaveQuestion();
    bool LoadProjectFile(const std::string& path);
    void SetProjectCaption(const std::string& path, bool marked);
    void EnableProjectCommands(bool enabled);
    void ShowProjectError(const std::string& text);
    // The project window and the project list in their panels, and the project file over the windows.
    void CreateProjectWindows();
    void WireProject();
    // A save of the project to path through the project file; false after a message when it fails.
    bool WriteProject(const std::string& path);
    // Writes the project to path and marks it saved there; false when it could not be written.
    bool WriteProjectAs(const std::string& path);
    // The save dialog of a run-mode definition and its save; the chosen path, empty when cancelled.
    std::string SaveDefinitionAs(int title);
    bool DefinitionLoaded() const;
    // Commands of a project being replaced: off while it loads, on again after.
    void EnableOpenCommands(bool enabled);
    std::string ChooseProjectFile(const std::string& title, const std::string& folder,
                                  const std::string& filter, const std::string& proposed, bool save);

    // FormMainLocals.cpp
    void SelectLanguage(int index);
    void CheckLanguageItem(int index);
    void ApplyActionTexts();
    void ApplyPanelTexts();

    // Mode-dependent behaviour: the plain host (mode 0, or a tool-screen mode whose tool is missing).
    bool PlainHost() const { return runMode == 0 || FToolScreenMissing; }

    TSplashCalls FSplash;
    QDockWidget* FPanels[PanelCount] = {};
    std::vector<QIcon> FImages;
    std::unique_ptr<TMessageRelay> FMessageRelay;
    bool FStarting = false;
    bool FCloseRequested = false; // a close came while the start-up ran
    bool FToolScreenMissing = false;
    bool FDockingDone = false;
    bool FFormShown = false;
    bool FLoadingProject = false; // the project file is being read: its new name stays
    std::string FToolProjectFile; // the run mode's tool's project, as the project window reads it

    // ---- acquisition control (FormMainRun.cpp)
    void BuildRunControl();
    void ConnectAll();
    void DisconnectAll();
    // What an exception in a connect or disconnect leaves: the disconnected state.
    void RestoreDisconnected(const std::string& error);
    // "Connect OK!", or the nodes whose connection failed.
    void ReportConnectResult();
    void SetSwitchText(QAction* action, QToolButton* button, int entry, const std::string& dots = {});
    void SetLogLabels(const std::string& caption, const std::string& caption2, const std::string& time,
                      const std::string& time2);
    void SetTrayState(int image, bool cycling);
    void StartLogTimer(int interval, bool finish);
    void ToolsSetDAQRun(bool on);
    void ToolsSetDAQLog(bool on);
    void ScheduleSetLogging(bool on);
    void CallLogStatus(int code);
    int32_t ProjectRunMode() const;
    QTimer* FTrayCycle = nullptr;
    int FTrayFrame = 0;
    bool FLogTimerFinishes = false; // TimerLogElasped ends the log display when it fires

    // FormMainTools.cpp
    // Starts a program of the program folder, not waiting; false after a message line naming it.
    bool StartProgram(const std::string& program, const QStringList& arguments);
    void ProgramMissing(const std::string& program);
    // Shows the tool when the click checked its action, else hides it.
    void ToggleTool(TToolBase& tool, QAction* action);
    // The device tree's copy of the run-mode tool's device-link closure, dropped before the tool's
    // library goes.
    void ForgetHMILink();

    // ---- layouts and work spaces (FormMainLayout.cpp)
    void ShowLayoutCaption();
    // Asks for a work-space name with the name proposed; false on Cancel.
    bool AskWorkSpaceName(const std::string& proposed, std::string& name);
    void ShowLayoutFileError(const std::string& error);
    QDockWidget* FHeaderPanel = nullptr; // the work-space panel whose header menu was opened
};
