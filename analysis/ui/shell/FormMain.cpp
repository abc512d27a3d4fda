// The main window's life: creation in its order, the start-up timer, the settings, the hand-over
// of a second start, the About box and the close with its question.
#include "FormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

#include "ClsEntryPoint.h"
#include "ClsLensImages.h"
#include "ClsLensLocals.h"
#include "ClsMonitor.h"
#include "ClsPageOwnerDraw.h"
#include "ClsTrace.h"
#include "ClsWorkSpaceManager.h"
#include "FormMsg.h"
#include "FormRUI.h"
#include "FormWindows.h"
#include "QVPaths.h"
#include "QVsplash.h"

// Q_INIT_RESOURCE declares an external function, so it has to stand outside any namespace; this
// wrapper stays at global scope for that reason. The constructor calls it before it opens a ":/"
// path, because resources linked in from a static library are not registered by themselves.
static void InitLensResources() {
    Q_INIT_RESOURCE(Lens);
}

namespace lens {

namespace {

// ReadConfig and WriteConfig both take the path from here, so the settings are read from and
// written to the same file.
std::string ConfigPath() {
    return DataFile("config.ini");
}

// Takes either kind of slash: "C:\work/run.prj" gives "run.prj". A path without a slash comes back
// whole, and one ending in a slash gives an empty name.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

TSplashCalls SplashLibraryCalls() {
    return {QV_ShowSplash};
}

// The order matters. The controls exist before the settings, panels and texts that work on them;
// CreatePanels runs before ApplyLanguage and before the connections to frmWindows. WorkSpaces
// stays null here: TimerInitTimer makes it after the first show.
TfrmMain::TfrmMain(TSplashCalls splash, QWidget* owner) : QMainWindow(owner), FSplash(splash) {
    InitLensResources();
    CreateControls();
    // 1. the About box's picture
    QFile logo(QStringLiteral(":/QuorLens/ID_BMP_LOGO"));
    if (logo.open(QIODevice::ReadOnly))
        LogoStream.setData(logo.readAll());
    // The data goes in before this call, since QBuffer ignores setData while it is open. Without
    // the resource the buffer opens empty, and About still has a valid device to pass on.
    LogoStream.open(QIODevice::ReadOnly);
    // 2. the settings start with the default colours (the session's)
    // 3. the command strip's tabs
    FTabDrawer = new TPageOwnerDraw(pgMainMenu);
    FTabDrawer->SetActiveColor(QColor(46, 46, 46));
    FTabDrawer->SetHotColor(QColor(83, 83, 83));
    // 4. config.ini
    ReadConfig();
    // 5. the monitor under the mouse pointer
    Session.Config.MonitorIndex = GetCursorMonitorIndex();
    // The index just taken from the mouse pointer replaces whatever ReadConfig left in
    // MonitorIndex, so the window opens where the user is working.
    MoveFormToMonitor(this, Session.Config.MonitorIndex);
    // 6.
    Edit1->move(-100, -100);
    // 7. the tool panels
    CreatePanels();
    // 8.-10. the language texts
    Locals = std::make_unique<TClsLocals>();
    setLocals();
    ApplyLanguage();
    // 11.
    actSpaceDel->setEnabled(false);
    LayoutStream.clear();

    ApplyWindowClasses();
    // The viewport is watched besides the window because mouse and drop events in a scroll area
    // arrive at its viewport. The window filters its own events too, so one handler serves all
    // three.
    for (QWidget* clickable : {static_cast<QWidget*>(this), pnlAnalFill, LMDScrollBox1->viewport()})
        clickable->installEventFilter(this);
    connect(&TimerInit, &QTimer::timeout, this, &TfrmMain::TimerInitTimer);
    connect(&Session, &TLensSession::ProjectStateChanged, this, &TfrmMain::ShowProjectState);

    // The message box takes HTML. Escaping comes before the line breaks are replaced, or the
    // inserted tags would be escaped as well: "a<b", a line break and "c" become "a&lt;b<br>c".
    ShowError = [](const std::string& text) {
        ShowMsgBox(QString::fromStdString(text)
                       .toHtmlEscaped()
                       .replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                       .toStdString(),
                   "OK");
    };
    connect(btnNewProject, &QToolButton::clicked, this, &TfrmMain::actNewExecute);
    connect(btnOpenProject, &QToolButton::clicked, this, &TfrmMain::btnOpenProjectClick);
    connect(btnDBConnect, &QToolButton::clicked, this, &TfrmMain::btnDBConnectClick);
    // Ctrl+N as the new-project button, while that button is enabled.
    auto* newShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(newShortcut, &QShortcut::activated, this, [this] {
        if (btnNewProject->isEnabled())
            actNewExecute();
    });
    connect(btnSaveProject, &QToolButton::clicked, this, &TfrmMain::btnSaveProjectClick);
    connect(btnSaveasProject, &QToolButton::clicked, this, &TfrmMain::btnSaveasProjectClick);
    connect(btnAddScreen, &QToolButton::clicked, this, &TfrmMain::btnAddScreenClick);
    connect(actSpaceAdd, &QAction::triggered, this, &TfrmMain::btnAddScreenClick);
    connect(btnDelScreen, &QToolButton::clicked, this, &TfrmMain::btnDelScreenClick);
    connect(actSpaceDel, &QAction::triggered, this, &TfrmMain::btnDelScreenClick);
    connect(LMDSpeedButton2, &QToolButton::clicked, this, &TfrmMain::actSpaceEditExecute);
    connect(actSpaceEdit, &QAction::triggered, this, &TfrmMain::actSpaceEditExecute);
    // These three buttons trigger the view actions, whose data names the panel to show, so button
    // and action share the path through OnViewAction.
    connect(LMDSpeedButton9, &QToolButton::clicked, actFileList, &QAction::trigger);
    connect(LMDSpeedButton1, &QToolButton::clicked, actDAQList, &QAction::trigger);
    connect(LMDSpeedButton3, &QToolButton::clicked, actWindows, &QAction::trigger);
    connect(LMDSpeedButton4, &QToolButton::clicked, frmWindows, &TfrmWindows::Cascade);
    connect(LMDSpeedButton6, &QToolButton::clicked, frmWindows, &TfrmWindows::TileVertical);
    connect(LMDSpeedButton5, &QToolButton::clicked, frmWindows, &TfrmWindows::TileHorizontal);
    connect(btnAbout, &QToolButton::clicked, this, &TfrmMain::About);
    connect(btnOpenFile, &QToolButton::clicked, this, &TfrmMain::btnOpenFileClick);
    connect(actOpen, &QAction::triggered, this, &TfrmMain::btnOpenFileClick);
    // TimerDropFileTimer is reached in two ways: from the session when dropped files are due, and
    // from FOpenRetry, a single-shot timer that has to be started again for each further try.
    connect(&Session, &TLensSession::DropFilesDue, this, &TfrmMain::TimerDropFileTimer);
    FOpenRetry.setSingleShot(true);
    FOpenRetry.setInterval(TLensSession::DropFileDelayMs);
    connect(&FOpenRetry, &QTimer::timeout, this, &TfrmMain::TimerDropFileTimer);
    LMDScrollBox1->setAcceptDrops(true);
    LMDScrollBox1->viewport()->setAcceptDrops(true);
    connect(btnVer, &QPushButton::clicked, this, &TfrmMain::About);
}

// A window destroyed without a close event still closes its analysis windows here; FClosed keeps
// FormClose from running twice. The position is saved while the window still has one.
TfrmMain::~TfrmMain() {
    if (!FClosed)
        FormClose();
    WriteConfig();
    WorkSpaces.reset(); // its own lists; the panels belong to the dock site
}

// Gives null before the texts are loaded, so callers test the result and bring their own fallback.
const std::string* TfrmMain::MainText(int index) const {
    return Locals ? TextAt(Locals->GetMainList(), index) : nullptr;
}

void TfrmMain::ReadConfig() {
    Session.Config.ReadConfig(ConfigPath());
}

// Takes the highest-numbered monitor whose left edge is not right of the window's. With left edges
// at 0 and 1920, a window at x = 2000 gives 1 and one at x = 100 gives 0. A single monitor, or no
// match, gives 0.
void TfrmMain::WriteConfig() {
    const std::vector<TMonitorArea> monitors = CurrentMonitors();
    int index = 0;
    if (monitors.size() > 1)
        for (int i = int(monitors.size()) - 1; i >= 0; --i)
            if (monitors[size_t(i)].Bounds.left() <= x()) {
                index = i;
                break;
            }
    Session.Config.MonitorIndex = index;
    if (!Session.Config.WriteMonitor(ConfigPath()))
        QV_TRACE(2, "TfrmMain::WriteConfig", "config.ini not written : %s", ConfigPath().c_str());
}

// A window gets a show event again after being hidden, so FStarted limits the start-up work to the
// first one.
void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FStarted) {
        FStarted = true;
        TimerInit.start();
    }
}

// The manager must exist before the windows list receives it and before the command line is
// opened. StartupFinished goes out last, when both are done.
void TfrmMain::TimerInitTimer() {
    TimerInit.stop();
    btnVer->setText(QString::fromLatin1(VersionText));
    WorkSpaces = std::make_unique<TWorkSpaceManager>(this, LMDScrollBox1);
    WorkSpaces->OnHeaderPopup = [this](QDockWidget* panel) { HeaderPopup(panel); };
    frmWindows->SetWorkSpaceManager(WorkSpaces.get());
    for (QDockWidget* panel : {pnlAnalSpace, pnlDataFiles, pnlScreens, pnlToolDAQList, pnlToolDBList})
        WatchDock(panel);
    OpenCommandLine();
    emit StartupFinished();
}

// Runs on the session's ProjectStateChanged and once from setLocals. The save button's enabled
// state and its image change together here; the save-as button is not touched.
void TfrmMain::ShowProjectState() {
    setWindowTitle(QString::fromStdString(Session.Caption()));
    const bool modified = Session.Modified();
    btnSaveProject->setEnabled(modified);
    SetImage(btnSaveProject, modified ? biSave : biSaveOff);
}

void TfrmMain::HandOverReceived(const QString& text) {
    QV_TRACE(0, "TfrmMain::WndProc", "hand-over taken %s", text.toUtf8().constData());
    Session.HandOver(text.toStdString());
    // The second start has ended; the window comes forward where the window system lets it.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TfrmMain::OpenCommandLine() {
    Session.OpenCommandLine(ProgramArguments());
}

void TfrmMain::About() {
    if (FSplash.Show)
        FSplash.Show(qApp, 0, VersionText, BuildText, &LogoStream, 0xFFFFFF, 0);
}

// The panel travels in the action's data as a QObject pointer; an action without one does nothing.
// Raising is needed besides showing, because a panel may lie behind another in the same tab group.
void TfrmMain::OnViewAction(QAction* action) {
    if (auto* panel = qobject_cast<QDockWidget*>(action->data().value<QObject*>())) {
        panel->show();
        panel->raise();
    }
}

// True lets the close go on. An unmodified project asks nothing, Cancel keeps the window open, OK
// runs the save command, and any other answer closes without saving. The file name is escaped
// because the message is HTML; the question text goes in as it is.
bool TfrmMain::FormCloseQuery() {
    if (!Session.Modified())
        return true;
    const std::string name = FileNameOf(Session.ProjectPath());
    // A named empty string lets the reference below bind to an existing object in both cases,
    // without a copy.
    const std::string empty;
    const std::string& question = MainText(41) ? *MainText(41) : empty;
    const std::string text = "<p><b><font size=\"2\" color=\"#00B050\">" +
                             QString::fromStdString(name).toHtmlEscaped().toStdString() +
                             "</font></b></p><p>&nbsp;</p>" + question;
    const int answer =
        MsgBoxChoice(text, MainText(24) ? *MainText(24) : "OK", MainText(25) ? *MainText(25) : "Cancel", 3, 0,
                     MainText(8) ? *MainText(8) : "Close");
    if (answer == TfrmMsg::mrCancel)
        return false;
    if (answer == TfrmMsg::mrOk)
        btnSaveProjectClick();
    return true;
}

// Counting down keeps the remaining indices right if a window leaves the list as it closes.
// OnPosChanged is cleared first so that closing reports no more moves. frmWindows is null
// afterwards, while the other panels live on.
void TfrmMain::FormClose() {
    FClosed = true;
    for (int i = Session.Windows.count - 1; i >= 0; --i) {
        TFormRUI* window = Session.Windows[i];
        window->OnPosChanged = nullptr;
        window->close();
    }
    delete frmWindows;
    frmWindows = nullptr;
}

// Once FClosed is set a further close is accepted at once, so the question is not asked again and
// the windows are not closed twice.
void TfrmMain::closeEvent(QCloseEvent* event) {
    if (FClosed) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LMDScrollBox1->viewport() && FileDropEvent(event))
        return true;
    // A click on an empty area moves the focus to Edit1, which the constructor placed outside the
    // visible area, and so takes it from the control that had it. The click itself is passed on.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == this || watched == pnlAnalFill || watched == LMDScrollBox1->viewport()) &&
        Edit1->isEnabled())
        Edit1->setFocus();
    return QMainWindow::eventFilter(watched, event);
}

} // namespace lens
