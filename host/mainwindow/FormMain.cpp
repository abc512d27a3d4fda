// Creation, settings, the drop-down menus, the tray icon and the run-mode set-up of the main window.
#include "FormMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "ClsLayoutFiles.h"
#include "ClsLocals.h"
#include "ClsMainDocking.h"
#include "ClsMainIcons.h"
#include "ClsMainLanguages.h"
#include "ClsMainLaunchers.h"
#include "ClsMainLayouts.h"
#include "ClsMainStartup.h"
#include "ClsMainTexts.h"
#include "ClsMessageRelay.h"
#include "ClsMonitor.h"
#include "ClsPageOwnerDraw.h"
#include "ClsPinzMgr.h"
#include "ClsProjectFile.h"
#include "ClsProjectSession.h"
#include "ClsPrjWatchdog.h"
#include "ClsQzTrace.h"
#include "ClsRunControl.h"
#include "ClsRunUI.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "ClsWorkSpaceManager.h"
#include "QVPaths.h"
#include "QVsplash.h"

// The values fill TSplashCalls by position, so their order must stay that of its fields: Show,
// Hide, Loading.
TSplashCalls SplashLibraryCalls() {
    return {QV_ShowSplash, QV_HideSplash, QV_LoadingMsg};
}

namespace {
// The styled drop-down menus: colours of the menus' design (red, green, blue).
constexpr const char* DropDownStyle =
    "QMenu { background: #FAFAFA; color: #00156E; border: 1px solid #B8C5DE; }"
    "QMenu::item { padding: 2px 16px 2px 30px; }"
    "QMenu::item:selected { background: #CBD5E6; }"
    "QMenu::item:disabled { color: #D8C5DE; }"
    "QMenu::separator { height: 1px; background: #C5C5C5; margin: 3px 4px 3px 30px; }"
    "QMenu::icon { padding-left: 6px; }";
} // namespace

// Several members are references into the run control and the project session, so those two must
// be built first. Members are initialised in the order the class declares them, not in the order
// of this list; moving a reference above its owner in the header would bind it through an empty
// pointer.
TfrmMain::TfrmMain(QWidget* owner, TSplashCalls splash)
    : QMainWindow(owner), commands(std::make_unique<THostCommands>()),
      runControl(std::make_unique<TRunControl>(*commands)),
      projectSession(std::make_unique<TProjectSession>(*commands, *runControl)),
      projectFile(&projectSession->File()), watchdog(runControl->Watchdog),
      initDone(projectSession->InitDone), projectModified(projectSession->Modified),
      autoStep(runControl->AutoStep), logSaveState(runControl->LogSaveState),
      connectState(runControl->ConnectState), FSplash(splash),
      FDocking(std::make_unique<TMainDocking>(*this)), FLayouts(std::make_unique<TMainLayouts>(*this)),
      FLanguages(std::make_unique<TMainLanguages>(*this)),
      FLaunchers(std::make_unique<TMainLaunchers>(*this)), FStartup(std::make_unique<TMainStartup>(*this)) {
    // FormCreate
    BuildForm();
    // watchdog is a reference to the run control's own pointer, so this assignment sets it there
    // too.
    watchdog = TPrjWatchdog::Instance();
    CreateDropDownMenus();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    hmiTool = nullptr;
    messageLog.reset();
    ReadConfig();
    MoveFormToMonitor(this, GetCursorMonitorIndex());
    btnLogin->hide();
    closeBlocked = closeAccepted = destroying = false;
    commands->SetEnabled(hcProjectSaveAs, false);
    btnSaveasPrj->setIcon(Image(9));
    trayIcon = nullptr;
    // Moved out of sight rather than hidden, because a hidden widget cannot take the focus that
    // the mouse handlers send to it.
    Edit1->move(-100, -100);
    logSaveState = 0;
    loginState = 0;
    actLogin->setEnabled(false);
    actLogin->setVisible(false);
    updaterPath = ProgramFile("Revamper");
    // Without the updater the command stays available and says what is missing.
    btnUpdate->setIcon(Image(
        QFileInfo(QString::fromStdString(updaterPath)).isExecutable() ? 40 : MainIcons::imgUpdateMissing));
    actSetUser->setEnabled(false);
    actSetUser->setVisible(false);
    actAddFavriot->setVisible(false);
    pinzFiles = std::make_unique<TPinzFileList>();
    timeTool = std::make_unique<TQVTimeTool>(nullptr, actTimeUtil);
    // The run control gets a plain pointer while the window keeps the ownership, so the destructor
    // must clear this pointer before it frees the tool.
    runControl->TimeTool = timeTool.get();
    messageTool = std::make_unique<TQVMessageTool>(nullptr, actMessageUtil);
    pageOwnerDraw = new TPageOwnerDraw(pgMainMenu);
    pageOwnerDraw->SetActiveColor(QColor(0x2E, 0x2E, 0x2E));
    pageOwnerDraw->SetHotColor(QColor(0x53, 0x53, 0x53));
    actHMI->setVisible(false);
    // Needs the dock site and the scroll box, so it has to come after BuildForm.
    workSpaces = std::make_unique<TWorkSpaceManager>(LMDDockSite1, LMDScrollBox1);
    dualMonitor = false;
    FLayouts->LoadLayoutNames();
    FLayouts->ConnectLayoutCommands();
    // The Tools group: Display, Data Analysis, the Modbus editor and the script-device editor.
    btnModBusEditor->show();
    btnScriptEditor->show();
    btnUserManager->hide();
    FMessageRelay = std::make_unique<TMessageRelay>();
}

TfrmMain::~TfrmMain() {
    // FormDestroy
    if (destroying)
        return;
    // From here on the order matters: settings are written while the window still has its
    // geometry, the run control is disconnected before the tool libraries go, and the objects that
    // others point to are released late. The run control itself is a member and outlives this
    // whole body.
    setUpdatesEnabled(false);
    destroying = true;
    WriteConfig();
    runControl->DisconnectWait();
    // Unloads from the last entry to the first, and only then destroys the holders with the clear
    // below.
    for (auto it = toolList.rbegin(); it != toolList.rend(); ++it)
        if (*it && (*it)->IsLoaded())
            (*it)->UnloadLibrary();
    toolList.clear();
    FLaunchers->ForgetHMILink();
    // Only the library is unloaded; the tool object belongs to the command line and is not deleted
    // here.
    if (hmiTool && hmiTool->IsLoaded())
        hmiTool->UnloadLibrary();
    FreeDockedForms();
    delete trayIcon;
    trayIcon = nullptr;
    runControl->TimeTool = nullptr;
    timeTool.reset();
    messageTool.reset();
    workSpaces.reset();
    runUI.reset();
    locals.reset();
    languageItems.clear();
    languageActions.clear();
    pinzFiles.reset();
    messageLog.reset();
    TPrjWatchdog::Free();
    // Written through the reference, so the run control, which is destroyed later, does not keep a
    // pointer to the freed watchdog.
    watchdog = nullptr;
    // Takes back one override cursor, if one is still set, such as the busy cursor from the
    // constructor.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// ---- the command line's part

void TfrmMain::SetRunModeTool(TQVHMITool* tool) {
    if (!tool)
        FLaunchers->ForgetHMILink(); // the command line unloads the tool next
    // The old tool loses its link to the action while hmiTool still points at it; the assignment
    // below would drop the last way to reach it from here.
    if (!tool && hmiTool)
        hmiTool->CheckAction = nullptr;
    hmiTool = tool;
    runControl->HMITool = tool;
}

void TfrmMain::SetArguments(const std::string& argument, const std::string& copy) {
    commandArg = argument;
    commandFile = copy;
}

// Goes through closeEvent, so FormCloseQuery can still refuse.
void TfrmMain::CloseWindow() {
    close();
}

// ---- settings

void TfrmMain::ReadConfig() {
    config.Read(TMainConfig::FilePath());
}

// The monitor is worked out from the frame's left edge at the moment of writing. A failed write is
// only traced, so it does not hold up the end of the program.
void TfrmMain::WriteConfig() {
    config.WorkMonitor = WorkMonitorOf(CurrentMonitors(), frameGeometry().left());
    if (!config.Write(TMainConfig::FilePath()))
        QV_TRACE(2, "TfrmMain::WriteConfig", "config.ini not written : %s", TMainConfig::FilePath().c_str());
}

void TfrmMain::CreateDropDownMenus() {
    // Each menu is a child of the window, which frees it; setMenu does not pass ownership to the
    // button.
    const auto styled = [this](const char* name, QToolButton* button) {
        auto* menu = new QMenu(this);
        menu->setObjectName(name);
        menu->setStyleSheet(DropDownStyle);
        button->setMenu(menu);
        return menu;
    };
    menuLanguage = styled("menuLanguage", btnLangs);
    menuView = styled("menuView", btnTools);
    struct TViewItem {
        const char* Caption;
        QAction* Action;
        int Image;
        MainIcons::TPanelPicture Picture;
    };
    using namespace MainIcons;
    // The table gives the menu's order, which is also that of viewMenuItems but not that of
    // TPanel: Property is entry 0 here, while pProp is 5.
    const TViewItem items[] = {
        {"Property", actProp, 0, ppProperty},      {"SUI", actSUI, 2, ppSupportDevice},
        {"My System", actMySystem, 4, ppMySystem}, {"Project", actProject, 6, ppProject},
        {"IO List", actIOList, 8, ppIOList},       {"Runtime UI", actRuiList, 10, ppRunUI},
        {"DAQ List", actDAQList, 12, ppDAQList},   {"Message", actMessage, 14, ppMessage}};
    for (const TViewItem& item : items) {
        QAction* a = menuView->addAction(MainIcons::PanelImage(item.Picture), item.Caption);
        a->setObjectName(QString("mi") + item.Action->objectName());
        a->setProperty("ImageIndex", item.Image);
        // The entry only forwards to the window's action, so the handler is connected in one
        // place.
        connect(a, &QAction::triggered, item.Action, &QAction::trigger);
        viewMenuItems.push_back(a);
    }
    menuLayout = styled("menuLayout", btnLayout);
    QAction* standard = menuLayout->addAction("Standard");
    standard->setObjectName("miStandard");
    connect(standard, &QAction::triggered, Action12, &QAction::trigger);
    QAction* runtime = menuLayout->addAction("Runtime");
    runtime->setObjectName("miRuntime");
    // As designed, Runtime runs the handler of Action12 with its own tag.
    connect(runtime, &QAction::triggered, Action14, &QAction::trigger);
    QAction* separator = menuLayout->addSeparator();
    QAction* save = menuLayout->addAction("Save");
    save->setObjectName("miLayoutSave");
    connect(save, &QAction::triggered, miSave, &QAction::trigger);
    QAction* del = menuLayout->addAction("Delete");
    del->setObjectName("miLayoutDelete");
    connect(del, &QAction::triggered, miDel, &QAction::trigger);
    // The separator counts as an entry: Save is at index 3, not 2.
    layoutMenuItems = {standard, runtime, separator, save, del};
    btnTimeInfo->setIcon(Image(34));
    btnTimeInfo->setIconSize(QSize(24, 24));
    btnTimeInfo->setProperty("ImageIndex", 34);
}

// Runs in mode 0 only. In the other modes trayIcon stays null, which is why its users test it
// first. The icon starts hidden and appears when the window is minimised into the tray.
void TfrmMain::CreateTrayIcon() {
    trayIcon = new QSystemTrayIcon(windowIcon().isNull() ? Image(0) : windowIcon(), this);
    trayIcon->setObjectName("trayIcon");
    trayIcon->setContextMenu(PopupMenuTray);
    trayIcon->setToolTip(windowTitle());
    trayIcon->hide();
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            actRestoreExecute();
    });
}

void TfrmMain::InitRunMode(int32_t mode, const std::string& title) {
    runTitle = title;
    runMode = mode;
    // The texts have to exist before the language menu is built and before the splash line below,
    // since MainText returns an empty string without them.
    locals = std::make_unique<TClsLocals>(runMode, ProgramFolder() + "/");
    FLanguages->BuildLanguageMenu(locals->GetConfigLanguage());
    if (runMode == 0) {
        CreateTrayIcon();
    } else {
        // The actions themselves remain in the other modes; only their keyboard shortcuts are
        // taken away.
        for (QAction* a : {actProjectSave, actProjectOpen, actProjectNew})
            a->setShortcut({});
        // Must happen before show, because changing the window flags of a visible window hides it.
        if (runMode == 3)
            setWindowFlag(Qt::FramelessWindowHint, true);
    }
    InitDocking();
    Splash(MainText(mtStarting) + ".");
    // The timer can fire only once the event loop runs, so the start-up sequence begins after this
    // method has shown the window.
    TimerInit->start();
    show();
}

// ---- window events

void TfrmMain::showEvent(QShowEvent* e) {
    // FormShow
    QMainWindow::showEvent(e);
    // The minimum is applied at the first show only, each side on its own: 700 by 900 becomes 800
    // by 900. Later shows, such as coming back from the tray, keep the size the user chose.
    if (!FFormShown) {
        FFormShown = true;
        if (height() < MinHeight || width() < MinWidth)
            resize(std::max(width(), MinWidth), std::max(height(), MinHeight));
    }
    // Modes not listed get the blue style: mode 8 is dark, mode 3 is blue. The choice is made
    // again at each show, so it follows the current runMode.
    static constexpr int DarkModes[] = {0, 1, 4, 8, 9, 10, 11, 12, 13, 14, 15};
    const bool dark = std::find(std::begin(DarkModes), std::end(DarkModes), runMode) != std::end(DarkModes);
    LMDDockSite1->setProperty("DockStyle", dark ? "VS2012Dark" : "VS2012Blue");
    LMDDockSite1->setProperty("SiteBackground", dark ? QColor(0x2D, 0x2D, 0x30) : QColor(0x29, 0x39, 0x55));
    LMDDockSite1->update();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

void TfrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimising hides the window into the tray, only where the desktop has one to come back from.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && config.TrayOnMinimize && trayIcon &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon->show();
        // Hiding waits for the next pass of the event loop, so the window is not hidden in the
        // middle of its own state change.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

// A press that reaches the window itself hit no control, so the focus is taken away from whichever
// edit box had it.
void TfrmMain::mousePressEvent(QMouseEvent* e) {
    QMainWindow::mousePressEvent(e);
    Edit1->setFocus();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    // A click on the work-space fill or the first work space's box leaves the focus nowhere else.
    if (e->type() == QEvent::MouseButtonPress &&
        (watched == pnlWorkSpace || (LMDScrollBox1 && watched == LMDScrollBox1->viewport())))
        Edit1->setFocus();
    // The click is not consumed; the watched widget still receives it.
    return QMainWindow::eventFilter(watched, e);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    // Takes a drag with URLs of whatever kind; dropEvent later keeps just those that are local
    // files.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    std::vector<std::string> files;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    // With no local file among the URLs the drop is left unaccepted and nothing is opened.
    if (!files.empty()) {
        e->acceptProposedAction();
        DropFiles(files);
    }
}

void TfrmMain::actRestoreExecute() {
    if (trayIcon)
        trayIcon->hide();
    // The window was minimised before it was hidden, so a plain show would bring it back still
    // minimised.
    showNormal();
    raise();
    activateWindow();
}

std::string TfrmMain::MainText(int entry) const {
    if (!locals)
        return {};
    const TTList<std::string>& texts = locals->Texts(lsMain);
    // An entry outside the list gives an empty string instead of reading past it: with a count of
    // 50, entry 49 is the last one and 50 yields nothing.
    return entry >= 0 && entry < texts.count ? texts[entry] : std::string();
}

// The fallback also replaces an entry that exists but is empty. It must not be null, as a
// std::string is made from it.
std::string TfrmMain::MainText(int entry, const char* fallback) const {
    std::string text = MainText(entry);
    return text.empty() ? std::string(fallback) : text;
}

// The call may be absent, since TSplashCalls starts with null pointers; the text is then dropped.
// The pointer passed on is valid only during the call.
void TfrmMain::Splash(const std::string& text) {
    if (FSplash.Loading)
        FSplash.Loading(text.c_str());
}

// Lines sent while there is no message log, as during construction or late in the destructor, are
// dropped without notice.
void TfrmMain::MessageLine(const std::string& text, int level) {
    if (messageLog)
        messageLog->Send(level, LogSource, text);
}
