// The main window's controls as designed: the command strip with its tabs, groups and buttons,
// the first work space and the tool panels of the dock site, the header menu and the texts.
#include <QAction>
#include <algorithm>
#include <cstdlib>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ClsGradientPanel.h"
#include "ClsLensImages.h"
#include "ClsLensLocals.h"
#include "FormDAQList.h"
#include "FormDBList.h"
#include "FormDataFiles.h"
#include "FormMain.h"
#include "FormWindows.h"

namespace lens {

namespace {

// The least width of a strip button; SetStripCaption widens it for longer captions.
constexpr int ButtonWidth = 66;
constexpr int ButtonHeight = 66;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// One group of the command strip: its buttons in a row and its caption under them.
struct TGroup {
    // Neither pointer owns anything: the frame made by AddGroup does. A group can be dropped once
    // its buttons are added, while the caption label lives on in a member for setLocals.
    QHBoxLayout* Buttons;
    QLabel* Caption;
};

// The frame gets its parent when it enters the page's layout. The plain name goes to the caption
// label and the frame takes a suffix, so "grpFile" finds the label and "grpFileFrame" the frame. A
// vertical line closes the group, the last one on a page included.
TGroup AddGroup(QHBoxLayout* page, const char* name, const QString& caption) {
    auto* frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(name) + "Frame");
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(4, 2, 4, 0);
    column->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    column->addLayout(buttons);
    auto* label = new QLabel(caption, frame);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #5a5a5a;"));
    column->addWidget(label);
    page->addWidget(frame);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: #c8c8c8;"));
    page->addWidget(line);
    return {buttons, label};
}

// A strip button's caption whole: a caption wider than the button goes on a second line at the
// blank nearest its middle, and the button takes the width of its widest line.
void SetStripCaption(QToolButton* button, QString caption) {
    // Everything is measured anew on each call, so a button can also become narrower when
    // setLocals gives it a shorter caption. The caption is a copy, and the caller's text keeps its
    // blanks.
    const QFontMetrics metrics(button->font());
    const int room = ButtonWidth - 8;
    if (!caption.contains(u'\n') && metrics.horizontalAdvance(caption) > room) {
        // The distance is counted in characters, not pixels. "Rename work space" has 17
        // characters, so its middle is 8; the blanks at 6 and 11 lie 2 and 3 away, and the break
        // goes to 6. On a tie the earlier blank stays.
        int best = -1;
        for (int i = 0; i < caption.size(); ++i)
            if (caption[i] == u' ' &&
                (best < 0 || std::abs(i - caption.size() / 2) < std::abs(best - caption.size() / 2)))
                best = i;
        // Without a blank the caption stays on one line and the button grows instead. A blank at
        // position 0 is refused too, as it would leave an empty first line.
        if (best > 0)
            caption[best] = u'\n';
    }
    // Lines are trimmed because some captions carry a blank before their break, which should not
    // widen the button. A widest line of 70 pixels gives a width of 82; one of 40 would give 52,
    // so the minimum of 66 holds.
    int widest = 0;
    for (const QString& line : caption.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line.trimmed()));
    button->setText(caption);
    button->setFixedSize(std::max(ButtonWidth, widest + 12), ButtonHeight);
}

// The button has no parent until it enters the group's row, which hands it to the frame. The image
// goes through SetImage so that its index is recorded from the start.
QToolButton* AddButton(const TGroup& group, const char* name, const QString& caption, int image) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(32, 32));
    SetStripCaption(button, caption);
    TfrmMain::SetImage(button, image);
    group.Buttons->addWidget(button);
    return button;
}

// Writes the new page into the caller's member and returns its row for the groups. Tabs stand in
// the order of the calls, and each caller ends its row with a stretch that holds the groups to the
// left.
QHBoxLayout* AddPage(QTabWidget* strip, QWidget*& page, const char* name, const QString& caption) {
    page = new QWidget(strip);
    page->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    strip->addTab(page, caption);
    return row;
}

// The object name is more than a label: QMainWindow finds a dock by it when it saves and restores
// a layout, so a renamed panel would lose its place in layouts saved earlier.
QDockWidget* NewPanel(QMainWindow* site, const char* name, const QString& caption) {
    auto* panel = new QDockWidget(caption, site);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                       QDockWidget::DockWidgetFloatable);
    return panel;
}

// Calls the setter at once, and only when the list has the text. A missing entry leaves the
// control with the text CreateControls gave it.
void SetText(const TTList<std::string>& main, int index, const std::function<void(const QString&)>& set) {
    if (const std::string* text = TextAt(main, index))
        set(Q(*text));
}

} // namespace

// An icon cannot be asked which image it came from, so the index is kept beside it as a property.
// Changing an icon without this method would leave the two apart.
void TfrmMain::SetImage(QToolButton* button, int index) {
    button->setProperty("ImageIndex", index);
    button->setIcon(ButtonImage(index));
}

// Builds the widgets with built-in texts, which setLocals later replaces where the language list
// has an entry. The tool panels stay empty until CreatePanels, and most signals are connected
// afterwards by the constructor.
void TfrmMain::CreateControls() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("데이터 분석"));
    setMinimumSize(600, 400);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(153, 153, 153));
    setPalette(grey);
    // The grey palette shows on the window's own area because the background is filled from it.
    setAutoFillBackground(true);
    // Nesting lets docks be split in both directions within one area, so work spaces and panels
    // can stand beside and above each other.
    setDockNestingEnabled(true);
    setDocumentMode(true);
    // The dock site's dark look.
    setStyleSheet(QStringLiteral(
        "QDockWidget { color: #f1f1f1; }"
        "QDockWidget::title { background: #2d2d30; padding: 3px 6px; }"
        "QMainWindow::separator { background: #3f3f46; width: 4px; height: 4px; }"
        "QMainWindow > QTabBar::tab { background: #2d2d30; color: #f1f1f1; padding: 3px 10px; }"
        "QMainWindow > QTabBar::tab:selected { background: #007acc; }"));

    pgMainMenu = new QTabWidget(this);
    pgMainMenu->setObjectName(QStringLiteral("pgMainMenu"));
    pgMainMenu->setFixedHeight(120);
    pgMainMenu->setAutoFillBackground(true);
    pgMainMenu->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 80px; height: 22px; }"));
    pgMainMenu->setStyleSheet(QStringLiteral("QTabWidget::pane { background: #f3f3f3; border: 0; }"
                                             "QTabWidget > QWidget { background: #f3f3f3; }"));

    QHBoxLayout* home = AddPage(pgMainMenu, tabHome, "tabHome", QStringLiteral("File"));
    TGroup project = AddGroup(home, "grpProject", QStringLiteral("Project"));
    grpProject = project.Caption;
    btnNewProject = AddButton(project, "btnNewProject", QStringLiteral("새로하기"), biNewProject);
    btnOpenProject = AddButton(project, "btnOpenProject", QStringLiteral("열기"), biOpenProject);
    btnSaveProject = AddButton(project, "btnSaveProject", QStringLiteral("저장"), biSaveOff);
    btnSaveasProject =
        AddButton(project, "btnSaveasProject", QStringLiteral("다른 이름\n으로 저장"), biSaveAsOff);
    // Both buttons were made with their disabled images, so state and picture agree from the
    // start. The two database buttons below follow the same rule; code that enables one of them
    // has to change its image as well.
    btnSaveProject->setEnabled(false);
    btnSaveasProject->setEnabled(false);
    TGroup file = AddGroup(home, "grpFile", QStringLiteral("File"));
    grpFile = file.Caption;
    btnOpenFile = AddButton(file, "btnOpenFile", QStringLiteral("열기"), biOpenFile);
    TGroup windows = AddGroup(home, "grpAnalWindow", QStringLiteral("Analysis Window"));
    grpAnalWindow = windows.Caption;
    LMDSpeedButton8 = AddButton(windows, "LMDSpeedButton8", QStringLiteral("스프레드"), biSpread);
    LMDSpeedButton10 = AddButton(windows, "LMDSpeedButton10", QStringLiteral("그래프"), biGraph);
    LMDSpeedButton12 = AddButton(windows, "LMDSpeedButton12", QStringLiteral("세로 그래프"), biVerticalGraph);
    LMDSpeedButton13 =
        AddButton(windows, "LMDSpeedButton13", QStringLiteral("알람 \n스프레드"), biAlarmSpread);
    LMDSpeedButton7 = AddButton(windows, "LMDSpeedButton7", QStringLiteral("분석 \n스프레드"), biStatistic);
    TGroup spaces = AddGroup(home, "grpAnalSpace", QStringLiteral("Analysis Space"));
    grpAnalSpace = spaces.Caption;
    btnAddScreen = AddButton(spaces, "btnAddScreen", QStringLiteral("추가"), biAddSpace);
    btnDelScreen = AddButton(spaces, "btnDelScreen", QStringLiteral("삭제"), biDelSpace);
    LMDSpeedButton2 = AddButton(spaces, "LMDSpeedButton2", QStringLiteral("이름 변경"), biRenameSpace);
    home->addStretch();

    QHBoxLayout* database = AddPage(pgMainMenu, LMDTabSheet2, "LMDTabSheet2", QStringLiteral("Database"));
    TGroup dbFile = AddGroup(database, "grpDBFile", QStringLiteral("File"));
    grpDBFile = dbFile.Caption;
    btnDBConnect = AddButton(dbFile, "btnDBConnect", QStringLiteral("DB 연결"), biDBConnect);
    TGroup dbAnalysis = AddGroup(database, "grpDBAnalysis", QStringLiteral("Analysis"));
    grpDBAnalysis = dbAnalysis.Caption;
    btnDBGrid = AddButton(dbAnalysis, "btnDBGrid", QStringLiteral("그리드"), biDBGridOff);
    btnDBChart = AddButton(dbAnalysis, "btnDBChart", QStringLiteral("그래프"), biDBChartOff);
    btnDBGrid->setEnabled(false);
    btnDBChart->setEnabled(false);
    database->addStretch();

    QHBoxLayout* view = AddPage(pgMainMenu, LMDTabSheet1, "LMDTabSheet1", QStringLiteral("View"));
    TGroup show = AddGroup(view, "grpView", QStringLiteral("View"));
    grpView = show.Caption;
    LMDSpeedButton9 = AddButton(show, "LMDSpeedButton9", QStringLiteral("파일 \n리스트"), biFileList);
    LMDSpeedButton3 = AddButton(show, "LMDSpeedButton3", QStringLiteral("분석\n윈도우"), biWindowsList);
    LMDSpeedButton1 = AddButton(show, "LMDSpeedButton1", QStringLiteral("DAQ\n리스트"), biDAQList);
    TGroup align = AddGroup(view, "grpAlign", QStringLiteral("Align"));
    grpAlign = align.Caption;
    LMDSpeedButton4 = AddButton(align, "LMDSpeedButton4", QStringLiteral("계단식"), biCascade);
    LMDSpeedButton6 = AddButton(align, "LMDSpeedButton6", QStringLiteral("가로"), biTileSideBySide);
    LMDSpeedButton5 = AddButton(align, "LMDSpeedButton5", QStringLiteral("세로"), biTileOneAboveOther);
    view->addStretch();

    QHBoxLayout* help = AddPage(pgMainMenu, tabHelp, "tabHelp", QStringLiteral("Help"));
    TGroup about = AddGroup(help, "grpHelp", QStringLiteral("Help"));
    grpHelp = about.Caption;
    // The trailing break adds an empty second line, which lines the caption up with the two-line
    // ones. It counts as no width when the button is measured.
    btnAbout = AddButton(about, "btnAbout", QStringLiteral("About\n"), biAbout);
    help->addStretch();

    btnVer = new QPushButton(QStringLiteral("Version"), pgMainMenu);
    btnVer->setObjectName(QStringLiteral("btnVer"));
    btnVer->setFlat(true);
    pgMainMenu->setCornerWidget(btnVer, Qt::TopRightCorner);
    // The strip takes the place of the menu bar, so it spans the full width above the dock areas
    // and is not a dock that could be moved or closed.
    setMenuWidget(pgMainMenu);

    // The first work space: a panel with a gradient fill holding the scroll box.
    pnlAnalSpace = new QDockWidget(QStringLiteral("DAQ 스페이스"), this);
    pnlAnalSpace->setObjectName(QStringLiteral("pnlAnalSpace"));
    // Unlike the panels from NewPanel this one has no close feature, so the user can move or float
    // the first work space but has no button to close it.
    pnlAnalSpace->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    pnlAnalFill = new TGradientPanel(0xC0C0C0, 0x000000, pnlAnalSpace);
    pnlAnalFill->setObjectName(QStringLiteral("pnlAnalFill"));
    auto* fill = new QVBoxLayout(pnlAnalFill);
    fill->setContentsMargins(0, 0, 0, 0);
    LMDScrollBox1 = new QScrollArea(pnlAnalFill);
    LMDScrollBox1->setObjectName(QStringLiteral("LMDScrollBox1"));
    LMDScrollBox1->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the size of the viewport, so an empty work space fills the panel
    // without scroll bars.
    LMDScrollBox1->setWidgetResizable(true);
    // The scroll area and its content are transparent so that the gradient of pnlAnalFill behind
    // them shows through.
    LMDScrollBox1->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    LMDScrollBox1->setWidget(new QWidget);
    fill->addWidget(LMDScrollBox1);
    pnlAnalSpace->setWidget(pnlAnalFill);
    addDockWidget(Qt::TopDockWidgetArea, pnlAnalSpace);
    // Without a central widget the side panels would share out the free width; an empty one of no
    // height takes it, so the work spaces above it get all the width and height the panels leave.
    auto* freeSpace = new QWidget(this);
    freeSpace->setObjectName(QStringLiteral("pnlFreeSpace"));
    freeSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    freeSpace->setFixedHeight(0);
    setCentralWidget(freeSpace);

    pnlDataFiles = NewPanel(this, "pnlDataFiles", QStringLiteral("파일 리스트"));
    pnlScreens = NewPanel(this, "pnlScreens", QStringLiteral("분석 윈도우"));
    pnlToolDAQList = NewPanel(this, "pnlToolDAQList", QStringLiteral("DAQ 리스트"));
    pnlToolDBList = NewPanel(this, "pnlToolDBList", QStringLiteral("DB 리스트"));
    // Both left corners go to the left area, so the file list runs the full height and the channel
    // list below the work spaces starts to the right of it.
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    // The file list and the windows list on the left, wide enough for the files' information lines;
    // the channel list and the database list under the work spaces, where their many columns show
    // up to the tag names.
    addDockWidget(Qt::LeftDockWidgetArea, pnlDataFiles);
    tabifyDockWidget(pnlDataFiles, pnlScreens);
    addDockWidget(Qt::BottomDockWidgetArea, pnlToolDAQList);
    tabifyDockWidget(pnlToolDAQList, pnlToolDBList);
    // Panels that share a tab group hide one another, so the file list and the channel list are
    // brought to the front explicitly.
    pnlDataFiles->raise();
    pnlToolDAQList->raise();
    // Sizing one dock of a tab group sizes the group: the left side gets 310 pixels in width and
    // the bottom 200 in height, as far as the window has room.
    resizeDocks({pnlDataFiles}, {310}, Qt::Horizontal);
    resizeDocks({pnlToolDAQList}, {200}, Qt::Vertical);

    // Edit1 stands in no layout, so it keeps the place the constructor moves it to. It exists to
    // receive the focus in eventFilter.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->resize(20, 20);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    actSpaceAdd = pm1->addAction(QStringLiteral("Add WorkSpace"));
    actSpaceAdd->setObjectName(QStringLiteral("actSpaceAdd"));
    actSpaceDel = pm1->addAction(QStringLiteral("Del WorkSpace"));
    actSpaceDel->setObjectName(QStringLiteral("actSpaceDel"));
    actSpaceEdit = pm1->addAction(QStringLiteral("ReName"));
    actSpaceEdit->setObjectName(QStringLiteral("actSpaceEdit"));
    // The menu is stored as a QObject pointer, so whoever reads the property must take it out as
    // that type and cast it back.
    pnlAnalSpace->setProperty("HeaderMenu", QVariant::fromValue<QObject*>(pm1));
    pnlAnalSpace->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlAnalSpace, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The position is relative to the whole dock, and the content begins below the title. With
        // content starting at y = 24, a click at 10 opens the menu and one at 30 is left alone. A
        // dock without content counts as header throughout.
        if (pnlAnalSpace->widget() && pos.y() >= pnlAnalSpace->widget()->y())
            return; // only the header
        // HeaderPopup runs before the menu shows, so that changes it makes to the menu are seen in
        // this opening.
        HeaderPopup(pnlAnalSpace);
        pm1->popup(pnlAnalSpace->mapToGlobal(pos));
    });

    // Fills the member passed by reference before connecting. The inner lambda copies the
    // pointer's value at that moment, so it must already be set; the panel goes into the data in
    // the form OnViewAction reads.
    const auto viewAction = [this](QAction*& action, const char* name, QDockWidget* panel) {
        action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setData(QVariant::fromValue<QObject*>(panel));
        connect(action, &QAction::triggered, this, [this, action] { OnViewAction(action); });
    };
    viewAction(actFileList, "actFileList", pnlDataFiles);
    viewAction(actDAQList, "actDAQList", pnlToolDAQList);
    viewAction(actDBList, "actDBList", pnlToolDBList);
    viewAction(actWindows, "actWindows", pnlScreens);
    // This action has no panel in its data and is not tied to OnViewAction; the constructor
    // connects it to the open-file command.
    actOpen = new QAction(this);
    actOpen->setObjectName(QStringLiteral("actOpen"));

    // Only set up here. The constructor connects the timeout and the first show event starts the
    // timer, so the start-up work runs once, from the event loop, about 100 ms after the window is
    // shown.
    TimerInit.setSingleShot(true);
    TimerInit.setInterval(StartupDelayMs);
}

// Each form is a child of its dock, which deletes it; frmWindows alone is deleted earlier, by
// FormClose. The method must run before ApplyLanguage, which calls the four forms without testing
// for null.
void TfrmMain::CreatePanels() {
    frmDataFiles = new TfrmDataFiles(pnlDataFiles);
    pnlDataFiles->setWidget(frmDataFiles);
    frmDAQList = new TfrmDAQList(pnlToolDAQList);
    pnlToolDAQList->setWidget(frmDAQList);
    frmDBList = new TfrmDBList(pnlToolDBList);
    // A changed alias belongs to the project, so it marks the project as modified.
    frmDBList->OnAliasChanged = [this](TfrmDBList*) { SetModified(); };
    pnlToolDBList->setWidget(frmDBList);
    frmWindows = new TfrmWindows(pnlScreens);
    pnlScreens->setWidget(frmWindows);
    frmWindows->show();
}

void TfrmMain::setLocals() {
    // The title is settled first: the fallback reads the window title from CreateControls, and
    // ShowProjectState then overwrites that title with the session's caption.
    const TTList<std::string>& main = Locals->GetMainList();
    if (const std::string* title = TextAt(main, 18))
        Session.TitleText = *title;
    else
        Session.TitleText = windowTitle().toStdString();
    ShowProjectState();
    // These helpers return setters that hold the control's pointer by value, since the helper's
    // own parameter is gone when the setter runs. The page's tab is looked up by its widget, so
    // the order of the tabs does not matter here.
    const auto tab = [this](QWidget* page) {
        return [this, page](const QString& text) { pgMainMenu->setTabText(pgMainMenu->indexOf(page), text); };
    };
    const auto label = [](QLabel* l) { return [l](const QString& text) { l->setText(text); }; };
    const auto button = [](QToolButton* b) { return [b](const QString& text) { SetStripCaption(b, text); }; };
    const auto panel = [](QDockWidget* p) { return [p](const QString& text) { p->setWindowTitle(text); }; };
    // One text serves the strip button, its tooltip and the header menu's entry. SetStripCaption
    // breaks a copy, so tooltip and menu keep the text on one line.
    const auto spaceCommand = [](QToolButton* b, QAction* a) {
        return [b, a](const QString& text) {
            SetStripCaption(b, text);
            b->setToolTip(text);
            a->setText(text);
        };
    };
    // Several entries serve more than one control: 0 names the File tab and the file group, 5 both
    // open buttons, 11 the spreadsheet and the database grid. Changing such a text changes each of
    // its places.
    SetText(main, 0, tab(tabHome));
    SetText(main, 0, label(grpFile));
    SetText(main, 1, tab(LMDTabSheet1));
    SetText(main, 1, label(grpView));
    SetText(main, 2, label(grpAlign));
    SetText(main, 3, tab(tabHelp));
    SetText(main, 3, label(grpHelp));
    SetText(main, 4, button(btnNewProject));
    SetText(main, 5, button(btnOpenProject));
    SetText(main, 5, button(btnOpenFile));
    SetText(main, 6, button(btnSaveProject));
    SetText(main, 7, button(btnSaveasProject));
    SetText(main, 9, panel(pnlDataFiles));
    SetText(main, 9, button(LMDSpeedButton9));
    SetText(main, 10, panel(pnlToolDAQList));
    SetText(main, 10, button(LMDSpeedButton1));
    SetText(main, 11, button(LMDSpeedButton8));
    SetText(main, 11, button(btnDBGrid));
    SetText(main, 12, button(LMDSpeedButton10));
    SetText(main, 13, button(LMDSpeedButton4));
    SetText(main, 14, button(LMDSpeedButton6));
    SetText(main, 15, button(LMDSpeedButton5));
    // The open dialog's filter has no built-in text in CreateControls; without entry 19 OpenFilter
    // keeps its earlier value.
    if (const std::string* filter = TextAt(main, 19))
        OpenFilter = *filter;
    SetText(main, 20, panel(pnlAnalSpace));
    SetText(main, 20, label(grpAnalSpace));
    SetText(main, 21, panel(pnlScreens));
    SetText(main, 21, button(LMDSpeedButton3));
    SetText(main, 21, label(grpAnalWindow));
    SetText(main, 22, button(LMDSpeedButton13));
    SetText(main, 26, spaceCommand(btnAddScreen, actSpaceAdd));
    SetText(main, 27, spaceCommand(btnDelScreen, actSpaceDel));
    SetText(main, 28, spaceCommand(LMDSpeedButton2, actSpaceEdit));
    SetText(main, 30, button(btnAbout));
    SetText(main, 32, tab(LMDTabSheet2));
    SetText(main, 33, label(grpDBFile));
    SetText(main, 34, label(grpDBAnalysis));
    SetText(main, 35, button(btnDBConnect));
    SetText(main, 36, button(btnDBChart));
    SetText(main, 37, label(grpProject));
    SetText(main, 43, panel(pnlToolDBList));
    SetText(main, 44, button(LMDSpeedButton7));
    SetText(main, 46, button(LMDSpeedButton12));
}

// Needs Locals and the forms from CreatePanels. The windows list has no section of its own and
// shares the main list, while the other three forms get theirs.
void TfrmMain::ApplyLanguage() {
    // Fonts are Unicode here: no character set follows the language. The tool forms take their
    // sections.
    frmWindows->SetLocals(Locals->GetMainList());
    frmDataFiles->SetLocals(Locals->GetDataFileList());
    frmDAQList->SetLocals(Locals->GetDAQListList());
    frmDBList->SetLocals(Locals->GetDBListList());
}

} // namespace lens
