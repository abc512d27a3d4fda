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
#include "ClsHostCommands.h"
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
class TMainDocking;
class TMainLanguages;
class TMainLaunchers;
class TMainLayouts;
class TMainStartup;
class TMessageRelay;
class TPageOwnerDraw;
class TPinzFileList;
class TPowerWatch;
class TPrjWatchdog;
class TRunControl;
class TProjectSession;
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
    static constexpr int32_t NoAutoStep = 4; // TRunControl::NoAutoStep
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
    QDockWidget* Panel(TPanel panel) const { return FPanels[panel]; }
    QDockWidget* CreateToolPanel(const std::string& caption, int, int dock, int imageIndex);
    void DockPluginWindow(QWidget* control, int show);
    void FreeObject(QWidget* object, QWidget* tree);

    // ---- start-up
    void TimerInitTimer();
    void UpdatesAgain();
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

    // ---- languages (the part of the window that is TMainLanguages) and window details
    // Writes the loaded texts to a CSV file; false when it cannot be written.
    bool ExportLanguageCsv(const std::string& path);
    void actRestoreExecute();
    void SafeSetFocus(QWidget* edit);
    void OnLoginState(bool loggedIn, const std::string& user, const std::string& role);
    void OnDelDAQSource(TLinkIOData* source);
    void OnConnectReenable(bool hasNode);
    std::string MainText(int entry) const;
    // The entry, or the fallback when the language has none.
    std::string MainText(int entry, const char* fallback) const;

    // ---- acquisition (FormMainRun.cpp): the commands, handed to the run control
    void setDAQConnect(bool on);
    void SetDAQRun(bool on);
    void setDAQLog(bool on, TToolLogDone status, void* owner);
    void OnLogCommand(int code, const std::string& fileName);
    void actConnectExecute();
    void actDAQRunExecute();
    void actDAQLogExecute();
    void actLogBufferExecute(QAction* chosen);
    // An elapsed log time as the log display shows it: "DD HH:MM:SS".
    static std::string ElapsedText(int64_t seconds);

    // ---- layouts
    void ApplyBuiltInLayout(int choice);
    void StoreProjectLayout();
    void OnViewWindowMoved(QWidget* window);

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
    // The host's state apart from the window (host/session): the commands the actions follow, the
    // run control and the project session.
    std::unique_ptr<THostCommands> commands;
    std::unique_ptr<TRunControl> runControl;
    std::unique_ptr<TProjectSession> projectSession;
    std::unique_ptr<TRunUI> runUI;
    TProjectFile* projectFile; // the project session's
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
    TPrjWatchdog*& watchdog;                 // the run control's
    QSystemTrayIcon* trayIcon = nullptr;     // mode 0 only
    double logTime = 0;
    bool& initDone;     // the project session's: the start-up is through
    TMainConfig config; // LastPath, ShowMode, TrayIcon, WorkMonitor, CheckUpdate
    std::string updaterPath;
    int32_t loginState = 0;
    bool& projectModified; // the project session's
    bool destroying = false;
    std::string xprFile;
    std::string titleText;
    std::string versionText;
    std::string buildText;
    int32_t& autoStep; // the run control's
    std::string defaultLayoutFile;
    int32_t runMode = 0;
    // The property of a panel's menu entries that holds the panel.
    static constexpr const char* PanelProperty = "Panel";
    // Whether mode is one of modes (run modes).
    static bool ModeIn(int32_t mode, std::initializer_list<int32_t> modes);
    std::string runTitle;
    std::string commandArg;
    std::string commandFile;
    int32_t& logSaveState; // the run control's
    std::string layoutFile;
    std::string layoutError; // why daqlayout.xml could not be read at start-up
    bool closeBlocked = false;
    bool closeAccepted = false;
    int32_t& connectState; // the run control's
    bool dualMonitor = false;

    // ---- the run control's timer of one step of the automatic chain (host/session/ClsRunControl.h),
    // and the system's power events, which the run control's power-watch hook tells
    QTimer* TimerFileOpenDoIt = nullptr;
    TPowerWatch* powerWatch = nullptr;

    // ---- launchers, outside programs, help and login (FormMainTools.cpp; the launchers are
    // TMainLaunchers')
    // Starts a program of the program folder with an argument list and runs the event loop until
    // it has ended; false (after a message line) when it is missing or does not start.
    bool RunAndWait(const std::string& program, const QStringList& arguments);
    void actConfigExecute();
    TToolBase* modbusEditor = nullptr;             // the Modbus editor's holder, in toolList once loaded
    QAction* miToolMbEdtior = nullptr;             // the Tools menu's entry of actToolMbEdtior
    std::shared_ptr<TConfigOptions> configOptions; // the options dialog's record, made on first use

    // ---- layouts and work spaces (FormMainLayout.cpp; the commands are TMainLayouts')
    void miSaveClick();
    void miDelClick();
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
    QIcon Image(int index) const;

    // FormMainStartup.cpp (the start-up is TMainStartup's)
    void Splash(const std::string& text);
    void MessageLine(const std::string& text, int level = 2);

    // FormMainClose.cpp
    bool AskSaveOnClose();

    // FormMainProject.cpp
    // The project session's hooks: the dialogs, questions, caption and layout of the window.
    void BuildProjectSession();
    void SetProjectCaption(const std::string& path, bool marked);

    // Mode-dependent behaviour: the plain host (mode 0, or a tool-screen mode whose tool is missing).
    bool PlainHost() const { return runMode == 0 || FToolScreenMissing; }

    TSplashCalls FSplash;
    QDockWidget* FPanels[PanelCount] = {};
    std::vector<QIcon> FImages;
    std::unique_ptr<TMessageRelay> FMessageRelay;
    bool FStarting = false;
    bool FCloseRequested = false; // a close came while the start-up ran
    bool FToolScreenMissing = false;
    bool FFormShown = false;

    // ---- acquisition (FormMainRun.cpp)
    // The actions follow the commands, the switches and displays what the run control shows.
    void BuildRunControl();
    QAction* FCommandActions[hcCommandCount] = {};
    QToolButton* FCommandButtons[hcCommandCount] = {};
    QTimer* FTrayCycle = nullptr;
    int FTrayFrame = 0;

    // The parts of the window with commands of their own.
    friend class TMainDocking;
    friend class TMainLayouts;
    friend class TMainLanguages;
    friend class TMainLaunchers;
    friend class TMainStartup;
    std::unique_ptr<TMainDocking> FDocking;
    std::unique_ptr<TMainLayouts> FLayouts;
    std::unique_ptr<TMainLanguages> FLanguages;
    std::unique_ptr<TMainLaunchers> FLaunchers;
    std::unique_ptr<TMainStartup> FStartup;
};
