// The main window's designed controls: actions, the classic menu bar, the ribbon, the dock site
// with its panels and the tray menu.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

#include "ClsMainDocking.h"
#include "ClsMainIcons.h"
#include "ClsMainLanguages.h"
#include "ClsMainLaunchers.h"
#include "ClsMainTexts.h"
#include "FormMain.h"

namespace {

// Builds one captioned group and appends it to the tab's row. The caller gets the group back, and
// through `buttons` the inner row that its controls go into. The tab must already have a
// QHBoxLayout, because the cast at the end is unchecked. A caller that reuses one pointer for
// several groups must finish filling a group before the next call, which overwrites the pointer.
QWidget* RibbonGroup(QWidget* tab, const char* name, const char* caption, QHBoxLayout*& buttons) {
    auto* group = new QWidget(tab);
    group->setObjectName(name);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(4, 2, 4, 0);
    column->setSpacing(0);
    auto* row = new QWidget(group);
    buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    // The button row has stretch 1 and the caption none, so spare height goes to the buttons and
    // the captions of neighbouring groups line up at the bottom.
    column->addWidget(row, 1);
    auto* label = new QLabel(QString::fromUtf8(caption), group);
    label->setObjectName(QString::fromLatin1(name) + "Caption");
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: #A0A0A0;");
    column->addWidget(label);
    static_cast<QHBoxLayout*>(tab->layout())->addWidget(group);
    return group;
}

// Paints the dock site's background in the colour its "SiteBackground" property holds. A style
// sheet would do it too, but it puts every panel under the site into a style that paints line edits
// from its own rules and ignores their palettes (the property grid's editors).
class TSiteBackground : public QObject {
public:
    using QObject::QObject;
    // Runs before the site's own paint handling. It reads the property at each paint, so a changed
    // colour shows at the next repaint without touching the filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto* site = qobject_cast<QWidget*>(watched)) {
                // The painter must be gone before this method returns, since a widget can have
                // only one active painter and the site's own paint event comes next. The if
                // block's scope ends it in time.
                QPainter painter(site);
                painter.fillRect(site->rect(), site->property("SiteBackground").value<QColor>());
            }
        // Returning false lets the event go on to the site, so whatever the site draws itself
        // lands on top of the fill.
        return false;
    }
};

// The designed controls' makers: an action or a ribbon button of the window, with its picture.
struct TMaker {
    // Parent of each action made here, and so its owner. It may be null when only Image() is used.
    QObject* Owner;
    // A reference, not a copy: the vector must outlive the maker, and icons have to be loaded
    // before the first Action() or Button() call, or the pictures come out empty.
    const std::vector<QIcon>& Images;

    // An index outside the list gives an empty icon instead of reading past the end. With 45
    // images, 44 is the last valid index, and 45 and -1 both return QIcon().
    QIcon Image(int index) const {
        return index >= 0 && index < int(Images.size()) ? Images[size_t(index)] : QIcon();
    }

    // The caption is read as UTF-8 because many captions are Korean literals. An image of -1
    // leaves the action with neither an icon nor an "ImageIndex" property; an index past the list
    // still records the property but shows an empty icon.
    QAction* Action(const char* name, const char* caption, int image = -1) const {
        auto* action = new QAction(QString::fromUtf8(caption), Owner);
        action->setObjectName(name);
        if (image >= 0) {
            action->setIcon(Image(image));
            action->setProperty("ImageIndex", image);
        }
        return action;
    }

    // Makes a ribbon button that stays separate from its action: text, icon and check are not
    // shared, so changing the action does not change the button. A null action leaves the click
    // for the caller to connect. With a null parent the button belongs to no one until it is added
    // to a row, whose widget then adopts it.
    QToolButton* Button(QWidget* parent, const char* name, const char* caption, QAction* action,
                        int image) const {
        auto* button = new QToolButton(parent);
        button->setObjectName(name);
        button->setText(QString::fromUtf8(caption));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setMinimumSize(58, 62);
        if (image >= 0) {
            button->setIcon(Image(image));
            button->setIconSize(QSize(24, 24));
            button->setProperty("ImageIndex", image);
        }
        // The button carries its own text and state; a click runs its action.
        if (action)
            QObject::connect(button, &QToolButton::clicked, action, [action] {
                // The button stays clickable while its action is disabled, so the state is tested
                // at the click. Qt also reports a hidden action as disabled, so a button over a
                // hidden action does nothing. The action is the connection's context object, which
                // drops the connection if the action is destroyed.
                if (action->isEnabled())
                    action->trigger();
            });
        return button;
    }
};

} // namespace

// Gives the rest of the window the same range-checked lookup. The owner can be null because
// looking up a picture creates no object.
QIcon TfrmMain::Image(int index) const {
    return TMaker{nullptr, FImages}.Image(index);
}

// Builds the window in a fixed order. Pictures come first because the makers read them, then the
// actions, which the menus, ribbon and tray all point to. The menu bar precedes the ribbon, which
// takes it into its own panel. FLanguages, FLaunchers and FDocking must exist beforehand, as the
// steps connect to them or call them. Run it once: a second run would append the pictures again
// and create every control anew.
void TfrmMain::BuildForm() {
    for (int i = 0; i < MainIcons::ImageCount; ++i)
        FImages.push_back(MainIcons::Image(i));
    setObjectName("frmMain");
    setWindowTitle("Loading...");
    resize(952, 629);
    setMinimumSize(MinWidth, MinHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x2D, 0x2D, 0x30));
    setPalette(p);
    QFont tahoma("Tahoma");
    tahoma.setPointSize(8);
    setFont(tahoma);
    setAcceptDrops(true);

    BuildActions();
    BuildMenuBar();
    BuildRibbon();
    BuildDockSite();
    BuildTrayMenu();

    TimerInit = new QTimer(this);
    TimerInit->setObjectName("TimerInit");
    TimerInit->setInterval(5);
    // Fires once, 5 ms after it is started; nothing in this method starts it.
    TimerInit->setSingleShot(true);
    connect(TimerInit, &QTimer::timeout, this, &TfrmMain::TimerInitTimer);
    BuildRunControl();
    BuildProjectSession();

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    // The field spans -100 to -80 on both axes, outside the window's client area, so it exists as
    // a child widget but is not seen.
    Edit1->setGeometry(-100, -100, 20, 20);
}

// Creates the actions as children of the window and connects many of them. Menus, toolbar, ribbon
// and tray reuse these objects, so a handler is connected once here and serves each place the
// command appears.
void TfrmMain::BuildActions() {
    const TMaker make{this, FImages};
    actProjectNew = make.Action("actProjectNew", "   새 프로젝트", 5);
    actProjectNew->setShortcut(QKeySequence("Ctrl+N"));
    actProjectOpen = make.Action("actProjectOpen", "   프로젝트 열기", 7);
    actProjectOpen->setShortcut(QKeySequence("Ctrl+O"));
    actProjectSave = make.Action("actProjectSave", "   프로젝트 저장", 6);
    actProjectSave->setShortcut(QKeySequence("Ctrl+S"));
    actSaveasPrj = make.Action("actSaveasPrj", "   다른 이름으로 저장", 9);
    actProjectList = make.Action("actProjectList", "   프로젝트 리스트", 11);
    actProjectList->setShortcut(QKeySequence("Ctrl+P"));
    for (QAction* a : {actProjectNew, actProjectOpen, actProjectSave, actSaveasPrj, actProjectList})
        a->setShortcutContext(Qt::WindowShortcut);
    connect(actProjectNew, &QAction::triggered, this, &TfrmMain::actProjectNewExecute);
    connect(actProjectOpen, &QAction::triggered, this, &TfrmMain::actProjectOpenExecute);
    connect(actProjectSave, &QAction::triggered, this, &TfrmMain::actProjectSaveExecute);
    connect(actSaveasPrj, &QAction::triggered, this, &TfrmMain::actSaveasPrjExecute);

    actConnect = make.Action("actConnect", "   연결", 10);
    actConnect->setCheckable(true);
    actDAQRun = make.Action("actDAQRun", "   실행", 12);
    actDAQRun->setCheckable(true);
    actDAQLog = make.Action("actDAQLog", "   로그", 14);
    actDAQLog->setCheckable(true);
    actLogView = make.Action("actLogView", "   로그보기", 20);
    actLogTime = make.Action("actLogTime", "");
    actLogTime->setVisible(false);
    actLogBuffer = make.Action("actLogBuffer", "버퍼에 저장후 파일 저장");
    actLogBuffer->setCheckable(true);
    actLogBuffer->setChecked(true);
    // The data value tells the two save modes apart: 0 for buffering first, 1 for writing straight
    // to the file.
    actLogBuffer->setData(0);
    actLogFile = make.Action("actLogFile", "파일에 바로 저장");
    actLogFile->setCheckable(true);
    actLogFile->setData(1);
    // An action group is exclusive by default, so checking one mode clears the other. The buffer
    // mode was checked above and is therefore the starting choice.
    auto* logMode = new QActionGroup(this);
    logMode->addAction(actLogBuffer);
    logMode->addAction(actLogFile);
    // A checkable action has turned its check when it fires; the check is the command's, which the
    // run control turns.
    for (const auto& [action, command, handler] :
         {std::tuple{actConnect, hcConnect, &TfrmMain::actConnectExecute},
          std::tuple{actDAQRun, hcRun, &TfrmMain::actDAQRunExecute},
          std::tuple{actDAQLog, hcLog, &TfrmMain::actDAQLogExecute}})
        connect(action, &QAction::triggered, this, [this, a = action, c = command, h = handler] {
            // Example: the command is off and the user clicks. Qt turns the action's check on,
            // this line puts it back to off, and the handler then decides. setChecked() does not
            // emit triggered, so the handler is not entered again. The captures are copies because
            // the list being looped over is gone by the time of a click.
            a->setChecked(commands->Checked(c));
            (this->*h)();
        });

    actHMI = make.Action("actHMI", "   HMI Screen", 30);
    actHMI->setCheckable(true);
    actLogin = make.Action("actLogin", "   로그인", 31);
    actLogin->setShortcut(QKeySequence("Ctrl+L"));
    actSetUser = make.Action("actSetUser", "   사용자 관리", 32);
    actAddFavriot = make.Action("actAddFavriot", "   즐겨찾기 추가");
    actUpdate = make.Action("actUpdate", "   업데이트", 40);
    actTimeUtil = make.Action("actTimeUtil", "   시간정보", 34);
    actTimeUtil->setCheckable(true);
    actMessageUtil = make.Action("actMessageUtil", "   메시지 표시", 35);
    actMessageUtil->setCheckable(true);

    // The panel-showing actions.
    actProp = make.Action("actProp", "Property", 0);
    actSUI = make.Action("actSUI", "SUI", 2);
    actMySystem = make.Action("actMySystem", "My System", 4);
    actProject = make.Action("actProject", "Project", 6);
    actIOList = make.Action("actIOList", "IO List", 8);
    actRuiList = make.Action("actRuiList", "Runtime UI", 10);
    actDAQList = make.Action("actDAQList", "DAQ List", 12);
    actMessage = make.Action("actMessage", "Message", 14);
    {
        using namespace MainIcons;
        const std::pair<QAction*, TPanelPicture> panels[] = {
            {actProp, ppProperty},   {actSUI, ppSupportDevice}, {actMySystem, ppMySystem},
            {actProject, ppProject}, {actIOList, ppIOList},     {actRuiList, ppRunUI},
            {actDAQList, ppDAQList}, {actMessage, ppMessage}};
        // Must run after the actions are made, since it overwrites the icons that Action() set. A
        // new panel action needs its own pair in this table to get a panel picture.
        for (const auto& [action, picture] : panels)
            action->setIcon(PanelImage(picture));
    }

    // The built-in arrangements.
    Action12 = make.Action("Action12", "기본");
    Action12->setData(0);
    Action13 = make.Action("Action13", "디자인");
    Action13->setData(1);
    Action13->setVisible(false);
    Action14 = make.Action("Action14", "런타임");
    Action14->setData(1);
    // Makes the arrangements exclusive, so the menu marks one at a time.
    auto* layouts = new QActionGroup(this);
    for (QAction* a : {Action12, Action13, Action14}) {
        a->setCheckable(true);
        layouts->addAction(a);
    }
    // Only marks the default entry. Checking from code emits toggled but not triggered, so no
    // arrangement is applied while the form is being built.
    Action12->setChecked(true);
    connect(Action12, &QAction::triggered, this, [this] { ApplyBuiltInLayout(0); });
    connect(Action14, &QAction::triggered, this, [this] { ApplyBuiltInLayout(1); });
    actLayout = make.Action("actLayout", "   Layout");
    miSave = make.Action("miSave", "Save");
    miDel = make.Action("miDel", "Delete");

    actToolMbEdtior = make.Action("actToolMbEdtior", "   모드 버스 디바이스 편집", 36);
    actHelp = make.Action("actHelp", "   Help", 37);
    actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    actAbout = make.Action("actAbout", "   정보", 38);
    actExit = make.Action("actExit", "   종료하기", 39);
    // Leaving goes through close() rather than quitting directly, so the window gets its close
    // event and can still refuse.
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    actRestore = make.Action("actRestore", "   화면 보이기");
    connect(actRestore, &QAction::triggered, this, &TfrmMain::actRestoreExecute);
    actConfig = make.Action("actConfig", "   환경설정");
    actConfig->setVisible(false);
    actLang = make.Action("actLang", "   언어", 41);
    Action9 = make.Action("Action9", "   단위 계산기", 42);
    Action10 = make.Action("Action10", "   데이터 분석", 43);
    actStepAlign = make.Action("actStepAlign", "   계단식 정렬");
    actHorizAlign = make.Action("actHorizAlign", "   가로정렬");
    actVertAlign = make.Action("actVertAlign", "   세로정렬");
    actDualMonitor = make.Action("actDualMonitor", "Dual Monitor");
    actTcpServer = make.Action("actTcpServer", "   TCP/IP 서버");
    actMessageWindow = make.Action("actMessageWindow", "   메시지 창(&V)");
    miLocalExportCSV1 = make.Action("miLocalExportCSV1", "CSV로 저장하기");
    connect(miLocalExportCSV1, &QAction::triggered, FLanguages.get(),
            &TMainLanguages::miLocalExportCSV1Click);
    miCsvToXml = make.Action("miCsvToXml", "CSV -> XML 변환하기");

    // The launchers of tools and programs, and the rest the next steps fill.
    for (QAction* a :
         {actLogView, actLogin, actSetUser, actUpdate,       actTimeUtil,   actMessageUtil, actHMI,
          actLayout,  miSave,   miDel,      actToolMbEdtior, actHelp,       actAbout,       actConfig,
          actLang,    Action9,  Action10,   actStepAlign,    actHorizAlign, actVertAlign,   actDualMonitor})
        connect(a, &QAction::triggered, FLaunchers.get(), [this, a] { FLaunchers->OnToolAction(a); });
    // A shortcut works only while its action belongs to a visible widget. Adding these six, the
    // ones given a key above, to the window itself keeps the keys working when a menu or toolbar
    // that holds them is hidden. An action given a new shortcut should be added here too.
    addActions({actProjectNew, actProjectOpen, actProjectSave, actProjectList, actLogin, actHelp});
}

// Needs the actions to exist. The bar is a plain child widget instead of the one menuBar() would
// supply, because BuildRibbon() later moves it into the top panel above the ribbon.
void TfrmMain::BuildMenuBar() {
    amDAQMainBar = new QMenuBar(this);
    amDAQMainBar->setObjectName("amDAQMainBar");
    miFile = amDAQMainBar->addMenu("파일");
    miFile->setObjectName("miFile");
    miFile->addActions(
        {actLogin, actProjectNew, actProjectOpen, actProjectSave, actSaveasPrj, actProjectList});
    miFile->addSeparator();
    miFile->addAction(actExit);
    miView = amDAQMainBar->addMenu("보기");
    miView->setObjectName("miView");
    miView->addActions(
        {actProp, actSUI, actMySystem, actProject, actIOList, actRuiList, actDAQList, actMessage});
    miRun = amDAQMainBar->addMenu("실행");
    miRun->setObjectName("miRun");
    miRun->addActions({actConnect, actDAQRun, actDAQLog, actLogView});
    miTools = amDAQMainBar->addMenu("도구");
    miTools->setObjectName("miTools");
    // Entries by position: 0 languages, 1 Modbus device editing, 2 time information, 3 TCP/IP
    // server, 4 HMI screen, 5 message window, then the programs.
    miLanguages = new QMenu("   언어", miTools);
    miLanguages->setObjectName("miLanguages");
    // Has to be added before the actions below to hold position 0.
    miTools->addMenu(miLanguages);
    // The order of this list sets the positions given above. actConfig is hidden but still takes
    // its place, so put new entries at the end rather than in between.
    miTools->addActions(
        {actToolMbEdtior, actTimeUtil, actTcpServer, actHMI, actMessageUtil, Action9, Action10, actConfig});
    miWindow = amDAQMainBar->addMenu("윈도우");
    miWindow->setObjectName("miWindow");
    miDAQSpace = miWindow->addAction("   DAQ WorkSpace");
    miDAQSpace->setObjectName("miDAQSpace");
    miDAQSpace->setVisible(false);
    miWindow->addActions({actStepAlign, actHorizAlign, actVertAlign});
    miHelp = amDAQMainBar->addMenu("도움말");
    miHelp->setObjectName("miHelp");
    miHelp->addAction(actHelp);
    miHelp->addSeparator();
    miHelp->addAction(actUpdate);
    miHelp->addAction(actAbout);

    atbDAQMain = new QToolBar(this);
    atbDAQMain->setObjectName("atbDAQMain");
    // The toolbar shares the menu's action objects, so a changed check, text or enabled state
    // shows in both. actLogTime takes no room until it is made visible.
    atbDAQMain->addActions({actProjectNew, actProjectOpen, actProjectSave, actSaveasPrj, actConnect,
                            actDAQRun, actDAQLog, actLogView, actLogTime});
    addToolBar(atbDAQMain);
}

// Fills the top panel with the menu bar and the tabbed ribbon under it, then installs the panel as
// the window's menu area. It relies on BuildActions() for the commands and on BuildMenuBar() for
// the bar.
void TfrmMain::BuildRibbon() {
    const TMaker make{this, FImages};
    pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    auto* top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // Adding the bar to this layout makes pnlTop its parent, so from here on hiding or deleting
    // the panel takes the menu bar along.
    top->addWidget(amDAQMainBar);

    pgMainMenu = new QTabWidget(pnlTop);
    pgMainMenu->setObjectName("pgMainMenu");
    pgMainMenu->setFixedHeight(120);
    pgMainMenu->setStyleSheet("QTabWidget::pane { background: #2E2E2E; border: 0; }"
                              "QTabWidget > QWidget > QWidget { background: #2E2E2E; }"
                              "QToolButton { color: #E0E0E0; } QLabel { color: #E0E0E0; }");
    // Gives each page the horizontal layout that RibbonGroup() and the addStretch() casts below
    // depend on. A page with another layout type would break those casts.
    const auto tab = [&](const char* name, const char* caption) {
        auto* page = new QWidget(pgMainMenu);
        page->setObjectName(name);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(6);
        pgMainMenu->addTab(page, caption);
        return page;
    };
    tabHome = tab("tabHome", "Project");
    tabView = tab("tabView", "View");
    tabTools = tab("tabTools", "Tools");
    tabHelp = tab("tabHelp", "Help");

    // Shared by all groups: each RibbonGroup() call points it at the new group's row, so an
    // addWidget() belongs to the group created last before it.
    QHBoxLayout* row = nullptr;
    RibbonGroup(tabHome, "grpProject", "Project", row);
    // Each ribbon button that has an action repeats that action's picture number, because Button()
    // does not read the icon from the action. Change both numbers together.
    btnProjectNew = make.Button(nullptr, "btnProjectNew", "New", actProjectNew, 5);
    btnProjectOpen = make.Button(nullptr, "btnProjectOpen", "Open", actProjectOpen, 7);
    btnProjectSave = make.Button(nullptr, "btnProjectSave", "Save", actProjectSave, 6);
    btnSaveasPrj = make.Button(nullptr, "btnSaveasPrj", "Save As", actSaveasPrj, 9);
    btnProjectList = make.Button(nullptr, "btnProjectList", "Project List", actProjectList, 11);
    for (QToolButton* b : {btnProjectNew, btnProjectOpen, btnProjectSave, btnSaveasPrj, btnProjectList})
        row->addWidget(b);
    RibbonGroup(tabHome, "grpRun", "Run", row);
    // Stacks the button and a 6 pixel progress bar so that they take one place in the row. The bar
    // starts hidden and uses no height until shown.
    auto* connectColumn = new QWidget;
    auto* connectLayout = new QVBoxLayout(connectColumn);
    connectLayout->setContentsMargins(0, 0, 0, 0);
    connectLayout->setSpacing(0);
    btnConnect = make.Button(connectColumn, "btnConnect", "Connect", actConnect, 10);
    // Qt turns a checkable button's own check before clicked is emitted. That check is separate
    // from the action's, which the action's handler resets from the command.
    btnConnect->setCheckable(true);
    prgConnect = new QProgressBar(connectColumn);
    prgConnect->setObjectName("prgConnect");
    prgConnect->setFixedHeight(6);
    prgConnect->setTextVisible(false);
    prgConnect->hide();
    connectLayout->addWidget(btnConnect);
    connectLayout->addWidget(prgConnect);
    row->addWidget(connectColumn);
    btnDAQRun = make.Button(nullptr, "btnDAQRun", "Run", actDAQRun, 12);
    btnDAQRun->setCheckable(true);
    btnDAQLog = make.Button(nullptr, "btnDAQLog", "Log", actDAQLog, 14);
    btnDAQLog->setCheckable(true);
    btnLogView = make.Button(nullptr, "btnLogView", "Log View", actLogView, 20);
    for (QToolButton* b : {btnDAQRun, btnDAQLog, btnLogView})
        row->addWidget(b);
    pnlLogInfo = new QWidget;
    pnlLogInfo->setObjectName("pnlLogInfo");
    auto* logGrid = new QVBoxLayout(pnlLogInfo);
    logGrid->setContentsMargins(2, 2, 2, 2);
    lblLogTimeCaption = new QLabel(pnlLogInfo);
    lblLogTime = new QLabel(pnlLogInfo);
    lblLogTimeCaption2 = new QLabel(pnlLogInfo);
    lblLogTime2 = new QLabel(pnlLogInfo);
    // Must stay in the same order as the label list in the loop, since names and labels are paired
    // by position through n.
    const char* logNames[] = {"lblLogTimeCaption", "lblLogTime", "lblLogTimeCaption2", "lblLogTime2"};
    int n = 0;
    for (QLabel* l : {lblLogTimeCaption, lblLogTime, lblLogTimeCaption2, lblLogTime2}) {
        l->setObjectName(logNames[n++]);
        logGrid->addWidget(l);
    }
    // Hidden explicitly, so showing the ribbon does not reveal it; it needs its own show(). The
    // same goes for the progress bar and the user panel.
    pnlLogInfo->hide();
    row->addWidget(pnlLogInfo);
    // Takes the spare width at the right so the groups stay packed on the left. It has to follow
    // the tab's last group, since a group added later would land beyond the gap.
    static_cast<QHBoxLayout*>(tabHome->layout())->addStretch(1);

    RibbonGroup(tabView, "grpWindows", "Windows", row);
    btnTools = make.Button(nullptr, "btnTools", "Windows", nullptr, 16);
    // InstantPopup opens the button's menu on press, which is why no action is passed to Button().
    btnTools->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(btnTools);
    RibbonGroup(tabView, "grpLayout", "Layout", row);
    btnLayout = make.Button(nullptr, "btnLayout", "Layout", nullptr, 17);
    btnLayout->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(btnLayout);
    auto* userLayout = new QWidget;
    auto* userColumn = new QVBoxLayout(userLayout);
    userColumn->setContentsMargins(0, 0, 0, 0);
    auto* userLabel = new QLabel("User Lyaout", userLayout);
    userLabel->setObjectName("lblUserLayout");
    cbbLayout = new QComboBox(userLayout);
    cbbLayout->setObjectName("cbbLayout");
    cbbLayout->setMinimumWidth(140);
    userColumn->addWidget(userLabel);
    userColumn->addWidget(cbbLayout);
    userColumn->addStretch(1);
    row->addWidget(userLayout);
    static_cast<QHBoxLayout*>(tabView->layout())->addStretch(1);

    grpTools = RibbonGroup(tabTools, "grpTools", "Tools", row);
    btnTimeInfo = make.Button(nullptr, "btnTimeInfo", "Display", nullptr, -1);
    // The Tools menu hides its entry while the time tool's library is missing; the ribbon button
    // stays and says so.
    connect(btnTimeInfo, &QToolButton::clicked, this, [this] {
        // Flips the check by hand, as a trigger would, and then calls the tool directly. Passing
        // the action to Button() would not do: a hidden action counts as disabled, and the click
        // would be dropped without a message.
        actTimeUtil->setChecked(!actTimeUtil->isChecked());
        FLaunchers->actTimeUtilExecute();
    });
    btnDataAnalysis = make.Button(nullptr, "btnDataAnalysis", "Data Analysis", Action10, 43);
    btnModBusEditor = make.Button(nullptr, "btnModBusEditor", "ModBus\nEditor", actToolMbEdtior, 36);
    btnScriptEditor = make.Button(nullptr, "btnScriptEditor", "Script Device\nEditor", nullptr, 44);
    connect(btnScriptEditor, &QToolButton::clicked, FLaunchers.get(), &TMainLaunchers::btnScriptEditorClick);
    btnUserManager = make.Button(nullptr, "btnUserManager", "User\nManager", actSetUser, 32);
    for (QToolButton* b : {btnTimeInfo, btnDataAnalysis, btnModBusEditor, btnScriptEditor, btnUserManager})
        row->addWidget(b);
    RibbonGroup(tabTools, "grpLanguage", "Language", row);
    btnLangs = make.Button(nullptr, "btnLangs", "Language", nullptr, 41);
    btnLangs->setPopupMode(QToolButton::InstantPopup);
    btnUpdate = make.Button(nullptr, "btnUpdate", "Update", actUpdate, 40);
    btnLogin = make.Button(nullptr, "btnLogin", "Login", actLogin, 31);
    for (QToolButton* b : {btnLangs, btnUpdate, btnLogin})
        row->addWidget(b);
    pnlUserInfo = new QWidget;
    pnlUserInfo->setObjectName("pnlUserInfo");
    auto* userInfo = new QVBoxLayout(pnlUserInfo);
    lblUserInfo = new QLabel(pnlUserInfo);
    lblUserInfo->setObjectName("lblUserInfo");
    userInfo->addWidget(lblUserInfo);
    pnlUserInfo->hide();
    row->addWidget(pnlUserInfo);
    static_cast<QHBoxLayout*>(tabTools->layout())->addStretch(1);

    RibbonGroup(tabHelp, "grpHelp", "Help", row);
    btnHelp = make.Button(nullptr, "btnHelp", "Help", actHelp, 37);
    btnAbout = make.Button(nullptr, "btnAbout", "About", actAbout, 38);
    row->addWidget(btnHelp);
    row->addWidget(btnAbout);
    static_cast<QHBoxLayout*>(tabHelp->layout())->addStretch(1);

    // The two caption buttons at the top right of the ribbon, and the dual-monitor button.
    auto* corner = new QWidget(pgMainMenu);
    auto* cornerRow = new QHBoxLayout(corner);
    cornerRow->setContentsMargins(0, 0, 4, 0);
    LMDCaptionButtons1 = new QToolButton(corner);
    LMDCaptionButtons1->setObjectName("LMDCaptionButtons1");
    // Unlike the buttons from Button(), this one takes its text, icon and state from the action
    // and follows later changes.
    LMDCaptionButtons1->setDefaultAction(actDualMonitor);
    LMDCaptionButtons1->hide();
    btnVer = new QPushButton(corner);
    btnVer->setObjectName("btnVer");
    btnVer->setFlat(true);
    connect(btnVer, &QPushButton::clicked, actAbout, &QAction::trigger);
    LMDButton1 = new QPushButton("^", corner);
    LMDButton1->setObjectName("LMDButton1");
    LMDButton1->setFlat(true);
    LMDButton1->setFixedWidth(24);
    cornerRow->addWidget(LMDCaptionButtons1);
    cornerRow->addWidget(btnVer);
    cornerRow->addWidget(LMDButton1);
    pgMainMenu->setCornerWidget(corner, Qt::TopRightCorner);
    // The window starts with the menu bar alone in the top panel. The ribbon and the two corner
    // buttons are hidden one by one, so showing the ribbon does not bring the buttons back.
    pgMainMenu->hide();
    btnVer->hide();
    LMDButton1->hide();
    top->addWidget(pgMainMenu);
    // The window now owns the panel and lays it out where a menu bar would go. Avoid calling
    // menuBar() afterwards: finding no QMenuBar there, it would create a new one and put it in the
    // panel's place.
    setMenuWidget(pnlTop);
}

// Places a second main window inside the first as its central widget, so the panels have a dock
// area of their own, apart from the outer window's toolbar and menu area. It then creates the work
// space and the tool panels through FDocking.
void TfrmMain::BuildDockSite() {
    LMDDockSite1 = new QMainWindow(this);
    LMDDockSite1->setWindowFlags(Qt::Widget); // a main window is a window of its own unless told
    LMDDockSite1->setObjectName("LMDDockSite1");
    LMDDockSite1->setDockNestingEnabled(true);
    // This call replaces the whole option set, including the nesting turned on just above, so
    // AllowNestedDocks has to be listed again.
    LMDDockSite1->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                                 QMainWindow::AllowTabbedDocks);
    LMDDockSite1->setProperty("SiteBackground", QColor(0x2D, 0x2D, 0x30));
    // The site owns the filter, so both go together. The colour is the same as the window's own
    // background.
    LMDDockSite1->installEventFilter(new TSiteBackground(LMDDockSite1));
    setCentralWidget(LMDDockSite1);

    // The DAQ work space: a panel holding the work-space fill holding the first scroll box.
    QDockWidget* space = FDocking->NewPanel(pDAQSpace, "pnlDAQSpace", "DAQ WorkSpace", -1);
    // Leaves out the closable feature, so the work space can be moved and floated but has no close
    // button.
    space->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    pnlWorkSpace = new QWidget(space);
    pnlWorkSpace->setObjectName("pnlWorkSpace");
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // grey set below would not show.
    pnlWorkSpace->setAutoFillBackground(true);
    QPalette fill = pnlWorkSpace->palette();
    fill.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    pnlWorkSpace->setPalette(fill);
    auto* layout = new QVBoxLayout(pnlWorkSpace);
    layout->setContentsMargins(0, 0, 0, 0);
    LMDScrollBox1 = new QScrollArea(pnlWorkSpace);
    LMDScrollBox1->setObjectName("LMDScrollBox1");
    LMDScrollBox1->setFrameShape(QFrame::NoFrame);
    // Keeps the content widget as large as the viewport, so the empty widget set next fills the
    // whole area. The scroll area takes ownership of that widget.
    LMDScrollBox1->setWidgetResizable(true);
    LMDScrollBox1->setWidget(new QWidget);
    // Events over the scrolled area arrive at the viewport, not at the scroll area, so the filter
    // goes there. Here the filter is the window itself, not the background painter above.
    LMDScrollBox1->viewport()->installEventFilter(this);
    pnlWorkSpace->installEventFilter(this);
    layout->addWidget(LMDScrollBox1);
    space->setWidget(pnlWorkSpace);
    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    pm1->addAction("Add WorkSpace")->setObjectName("AddWorkSpace1");
    pm1->addAction("Del WorkSpace")->setObjectName("DelWorkSpace1");
    pm1->addAction("ReName")->setObjectName("ReName1");
    // Stored as a plain QObject pointer, so a reader has to ask for QObject* and cast it to QMenu.
    // The property does not own the menu; the window does.
    space->setProperty("HeaderMenu", QVariant::fromValue<QObject*>(pm1));

    FDocking->NewPanel(pProject, "pnlToolProject", "Project", 8);
    FDocking->NewPanel(pMySystem, "pnlToolMySystem", "My System", 1);
    FDocking->NewPanel(pDAQList, "pnlToolDAQList", "DAQ List", 5);
    FDocking->NewPanel(pProp, "pnlToolProp", "Property", 3);
    FDocking->NewPanel(pIOList, "pnlToolIOList", "IO List", 7);
    FDocking->NewPanel(pSupportDev, "pnlToolSupportDev", "Support Device List", 4);
    FDocking->NewPanel(pRui, "pnlToolRui", "Run Time Screen", 2);
    FDocking->NewPanel(pMessage, "pnlToolMessage", "Message", 6);
    FDocking->NewPanel(pProjectList, "pnlToolProjectList", "Project List", 0);
}

// Mixes two kinds of entry: the project actions and language entries are the shared objects and
// follow their state, while the others are separate entries that pass the click on. Needs
// BuildActions() to have run.
void TfrmMain::BuildTrayMenu() {
    PopupMenuTray = new QMenu(this);
    PopupMenuTray->setObjectName("PopupMenuTray");
    QAction* view = PopupMenuTray->addAction("   화면 보이기");
    view->setObjectName("View1");
    connect(view, &QAction::triggered, actRestore, &QAction::trigger);
    PopupMenuTray->addSeparator();
    PopupMenuTray->addActions({actProjectList, actProjectOpen});
    PopupMenuTray->addSeparator();
    // The text is copied once, so later changes to the action's caption do not reach the tray. The
    // entry is not checkable and shows no running state. Its click still takes the full path: the
    // check is reset from the command, then the handler runs. N5 and N6 work the same way.
    QAction* n4 = PopupMenuTray->addAction(actConnect->text());
    n4->setObjectName("N4");
    connect(n4, &QAction::triggered, actConnect, &QAction::trigger);
    QAction* n5 = PopupMenuTray->addAction(actDAQRun->text());
    n5->setObjectName("N5");
    connect(n5, &QAction::triggered, actDAQRun, &QAction::trigger);
    QAction* n6 = PopupMenuTray->addAction(actDAQLog->text());
    n6->setObjectName("N6");
    connect(n6, &QAction::triggered, actDAQLog, &QAction::trigger);
    PopupMenuTray->addSeparator();
    miTrayLanguage = PopupMenuTray->addMenu("언어파일");
    miTrayLanguage->setObjectName("miTrayLanguage");
    miTrayLanguage->addActions({miLocalExportCSV1, miCsvToXml});
    PopupMenuTray->addSeparator();
    QAction* exit = PopupMenuTray->addAction("   종료하기");
    exit->setObjectName("miExit");
    // Ends in the window's close() through actExit, so leaving from the tray follows the same path
    // as the File menu.
    connect(exit, &QAction::triggered, actExit, &QAction::trigger);
}
