/*
 * Builds the tabbed ribbon and the drop-down menus of the main motion window and puts translated
 * captions on them. BuildRibbon creates pages, groups and buttons through three local helpers and
 * has to run before BuildDropDownMenus, which hangs its menus on buttons made there. Picking a
 * language loads it and sends its texts through ApplyLanguageTexts, which refills the shared list
 * FTexts and copies its entries by number onto tabs, buttons, menu actions and function forms.
 * Group strips, tool buttons and menu actions are matched to number tables by the order of their
 * creation, so that order has to be kept.
 */
#include <QActionGroup>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <pugixml.hpp>

#include "ClsLocals.h"
#include "ClsMotionImages.h"
#include "ClsMotionManager.h"
#include "ClsRadioGroup.h"
#include "ClsSplash.h"
#include "FormControl.h"
#include "FormDownload.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormIOStatusGraph.h"
#include "FormProfile.h"
#include "FormMainTravicon.h"
#include "FormMotionPrjList.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "ClsQzTrace.h"

namespace {
// The caption strips of the groups, by the entry that names them.
enum TGroup : int {
    // The order has to equal the order in which BuildRibbon keeps strips in FGroupCaptions, hidden
    // groups left out. The strip of the Tools page, for example, is the eighth one kept, so it has
    // index 7, which is gToolView.
    gHomeFile,
    gDevice,
    gNCFile,
    gFunction,
    gDNC,
    gView,
    gLayout,
    gToolView,
    gDownloadFile,
    gComm,
    gHelp,
    // Being last, it equals the number of entries above it, 11, and sizes the Strips table in
    // ApplyLanguageTexts.
    GroupCount
};

// A tab page with its row of groups. Both pointers are borrowed: the tab widget owns the page and
// the page owns the row, so the struct can be copied and dropped freely.
struct TRibbonPage {
    QWidget* Page;
    QHBoxLayout* Row;
};

TRibbonPage Page(QTabWidget* tabs, const char* name, const char* caption) {
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 0);
    row->setSpacing(4);
    // The stretch goes in first and stays the last item of the row, which keeps the groups packed
    // to the left.
    row->addStretch();
    tabs->addTab(page, caption);
    return {page, row};
}

// A group: its buttons left to right above an 18-pixel caption strip.
QHBoxLayout* Group(TRibbonPage& page, const char* caption, std::vector<QLabel*>& captions,
                   bool visible = true) {
    auto* group = new QWidget(page.Page);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    column->addLayout(buttons);
    auto* strip = new QLabel(caption, group);
    strip->setFixedHeight(18);
    strip->setAlignment(Qt::AlignCenter);
    strip->setStyleSheet("background: #1E1E1E; color: white; font-weight: bold;");
    column->addWidget(strip);
    // The strip is recorded for a hidden group too, so whoever makes one has to pop it again;
    // otherwise the strips that follow would move up one index and take the wrong texts.
    captions.push_back(strip);
    // The last item is the stretch from Page, so count() - 1 inserts just before it. With one
    // group present the count is 2, and the new group lands at index 1, to the right of the first.
    page.Row->insertWidget(page.Row->count() - 1, group);
    group->setVisible(visible);
    return buttons;
}

// Makes a button with its picture above its text and appends it to the group. It has no parent
// until addWidget gives it the widget that holds the layout. tag is the command number that the
// connect loops of BuildRibbon read back from the Tag property; -1 stands for none.
QToolButton* Big(QHBoxLayout* group, const char* name, const char* caption, int tag = -1, bool toggle = false,
                 int image = 16) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(QString::fromUtf8(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCheckable(toggle);
    b->setMinimumWidth(64);
    b->setProperty("Tag", tag);
    SetButtonImage(b, TImageList::Ribbon, image);
    group->addWidget(b);
    return b;
}
} // namespace

// Creates the ribbon controls first and connects part of them at the end. The project, search and
// download buttons get their handlers in the constructor, after this method has returned.
void TfrmMainVX::BuildRibbon() {
    pgMainMenu = new QTabWidget(this);
    pgMainMenu->setObjectName("pgMainMenu");
    pgMainMenu->setMaximumHeight(120);
    pgMainMenu->setStyleSheet(
        "QTabWidget::pane { background: #2E2E2E; border: 0; }"
        "QTabWidget > QWidget > QWidget { background: #2E2E2E; }"
        "QTabBar::tab:hover { color: red; } QTabBar::tab { min-width: 80px; }"
        "QToolButton { color: #E0E0E0; background: #383838; border: 1px solid #4A4A4A;"
        " border-radius: 2px; padding: 2px; }"
        "QToolButton:hover { background: #464646; border-color: #6A6A6A; }"
        "QToolButton:checked, QToolButton:pressed { background: #56595E; border-color: #8A8A8A; }"
        "QToolButton:disabled { color: #808080; background: #323232; border-color: #3E3E3E; }"
        "QLabel { color: #E0E0E0; }"
        "QRadioButton, QGroupBox, QCheckBox { color: #E0E0E0; }");
    // A reference to the member, so the strips pushed by Group are still there when
    // ApplyLanguageTexts needs them.
    std::vector<QLabel*>& c = FGroupCaptions;

    TRibbonPage home = Page(pgMainMenu, "tabHome", "Home");
    tabHome = home.Page;
    QHBoxLayout* file = Group(home, "File", c);
    btnProjectNew = Big(file, "btnProjectNew", "New", -1, false, 0);
    btnProjectOpen = Big(file, "btnProjectOpen", "Open\nProject", -1, false, 2);
    btnProjectSave = Big(file, "btnProjectSave", "Save\nProject", -1, false, 8);
    btnSaveasPrj = Big(file, "btnSaveasPrj", "Save As\nProject", -1, false, 6);
    btnBrowse = Big(file, "btnBrowse", "폴더", -1, false, 9);
    QHBoxLayout* device = Group(home, "Device", c);
    btnSearch = Big(device, "btnSearch", "Search", -1, false, 13);
    btnSearch->setEnabled(false);
    auto* connectBox = new QVBoxLayout;
    btnConnect = Big(device, "btnConnect", "Connect", -1, true, 10);
    // Big has put the button straight into the row. It is taken out again, which leaves its parent
    // unchanged, so that it can share a column with the progress bar below it.
    device->removeWidget(btnConnect);
    connectBox->addWidget(btnConnect);
    prgConnect = new QProgressBar;
    prgConnect->setObjectName("prgConnect");
    prgConnect->setFixedHeight(10);
    prgConnect->setTextVisible(true);
    // A hidden widget takes no room in a layout, so the Connect button has the column to itself
    // until the bar is shown.
    prgConnect->setVisible(false);
    connectBox->addWidget(prgConnect);
    device->addLayout(connectBox);
    btnRun = Big(device, "btnRun", "Monitoring", -1, true, 15);
    btnRun->setEnabled(false);
    rgCommMode = new TRadioGroup("Comm Mode");
    rgCommMode->setObjectName("rgCommMode");
    rgCommMode->Add("All Units");
    rgCommMode->Add("Selected Unit");
    // Index 1 is "Selected Unit", the second item added. ApplyLanguageTexts renames both items by
    // index, and the constructor hands this same group to the motion manager, so the order of the
    // items matters.
    rgCommMode->SetItemIndex(1);
    device->addWidget(rgCommMode);
    btnDownload = Big(device, "btnDownload", "Download", 12, true, 35);
    QHBoxLayout* test = Group(home, "Test", c, false);
    Big(test, "LMDSpeedButton1", "Test");
    c.pop_back(); // the hidden group's strip takes no text

    TRibbonPage nc = Page(pgMainMenu, "tabNC", "NC");
    tabNC = nc.Page;
    QHBoxLayout* ncFile = Group(nc, "File", c);
    LMDSpeedButton7 = Big(ncFile, "LMDSpeedButton7", "Set Motion", -1, false, 78);
    LMDSpeedButton5 = Big(ncFile, "LMDSpeedButton5", "Set I/O", -1, false, 62);
    LMDSpeedButton3 = Big(ncFile, "LMDSpeedButton3", "Working\nConfig", -1, false, 78);
    btnNCInit = Big(ncFile, "btnNCInit", "Tool\nConfig", -1, false, 78);
    btnNCConfig = Big(ncFile, "btnNCConfig", "Config", -1, false, 78);
    btnNCStart = Big(ncFile, "btnNCStart", "Start", -1, false, 14);
    btnNCStop = Big(ncFile, "btnNCStop", "Stop", -1, false, 94);

    TRibbonPage function = Page(pgMainMenu, "tabFunction", "Function");
    tabFunction = function.Page;
    QHBoxLayout* functions = Group(function, "Function", c);
    btnControl = Big(functions, "btnControl", "Control", 0, false, 60);
    btnIOStatus = Big(functions, "btnIOStatus", "I/O Status Grid", 10, false, 62);
    btnProfile = Big(functions, "btnProfile", "Profile", 5, false, 64);
    btnIOStatusGraph = Big(functions, "btnIOStatusGraph", "I/O Status Graph", 2, false, 66);
    btnIOStatusGraph->setEnabled(false);
    btnTrace = Big(functions, "btnTrace", "3D\nTrace", 3, false, 68);
    btnProgram = Big(functions, "btnProgram", "Program", 11, false, 70);
    btnLogic = Big(functions, "btnLogic", "Logic", 6, false, 72);
    QHBoxLayout* dnc = Group(function, "DNC", c);
    btnGCodeEditor = Big(dnc, "btnGCodeEditor", "G Code\nEditor", 10, false, 88);
    LMDSpeedButton4 = Big(dnc, "LMDSpeedButton4", "Graphic\nView", 11, false, 90);

    TRibbonPage view = Page(pgMainMenu, "tabView", "View");
    tabView = view.Page;
    QHBoxLayout* viewGroup = Group(view, "View", c);
    btnLanguage = Big(viewGroup, "btnLanguage", "Language", -1, false, 74);
    // With InstantPopup a press opens the menu directly, so the button needs no click handler.
    // BuildDropDownMenus supplies the menu.
    btnLanguage->setPopupMode(QToolButton::InstantPopup);
    QHBoxLayout* layout = Group(view, "Layout", c);
    btnLayout = Big(layout, "btnLayout", "Layout", -1, false, 76);
    btnLayout->setPopupMode(QToolButton::InstantPopup);
    auto* layoutBox = new QVBoxLayout;
    lbUserLayout = new QLabel("User Lyaout");
    cbbLayout = new QComboBox;
    cbbLayout->setObjectName("cbbLayout");
    layoutBox->addWidget(lbUserLayout);
    layoutBox->addWidget(cbbLayout);
    layout->addLayout(layoutBox);
    QHBoxLayout* viewHidden = Group(view, "View", c, false);
    btnViewTool = Big(viewHidden, "btnViewTool", "Tool", -1, false, 78);
    c.pop_back();

    TRibbonPage tools = Page(pgMainMenu, "tabTools", "Tools");
    tabTools = tools.Page;
    QHBoxLayout* toolView = Group(tools, "Tool View", c);
    const char* toolCaptions[10] = {"Property",     "Support Device List", "My System", "Project",
                                    "I/O List",     "Runtime UI",          "DAQ List",  "Message",
                                    "Project List", "I/O Control"};
    // The host's panels' own pictures replace the first eight when the host hands its panels over.
    const int toolPictures[10] = {76, 76, 76, 76, 76, 76, 76, 76, 86, 84};
    // The tag equals the index, while the object name counts from one: i = 9 gives btnToo10 with
    // tag 9. Of these ten, that button alone is checkable, because OnToolCommand sets its check
    // mark from the docked panel it opens.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "btnToo" + std::to_string(i + 1);
        btnToo[i] = Big(toolView, name.c_str(), toolCaptions[i], i, i == 9, toolPictures[i]);
    }
    QHBoxLayout* toolHidden = Group(tools, "", c, false);
    // Without this the File strip of the Download page would get index 9 instead of 8, the value
    // of gDownloadFile.
    c.pop_back();
    // These three fill the slots up to index 12. The loop below reads all 13, so none may stay
    // unset. The tag isn't always the index: btnToo[12] carries 15.
    btnToo[12] = Big(toolHidden, "btnToo13", "PositionView", 15, false, 68);
    btnToo[11] = Big(toolHidden, "btnToo12", "Program", 11, true, 70);
    btnToo[10] = Big(toolHidden, "btnToo11", "I/O Status", 10, true, 62);
    for (int i = 0; i < 13; ++i) {
        // The tag is read once and captured by value, so changing the property later doesn't alter
        // what a click does.
        const int tag = btnToo[i]->property("Tag").toInt();
        connect(btnToo[i], &QToolButton::clicked, this, [this, tag] { OnToolCommand(tag); });
    }

    TRibbonPage download = Page(pgMainMenu, "tabDownload", "Download");
    tabDownload = download.Page;
    QHBoxLayout* downloadFile = Group(download, "File", c);
    btnCloseTabDownload = Big(downloadFile, "btnCloseTabDownload", "Close", -1, false, 92);
    pnlDownloadChecks = new QGroupBox("Download");
    pnlDownloadChecks->setObjectName("pnlDownloadChecks");
    auto* checksPanel = new QVBoxLayout(pnlDownloadChecks);
    checksPanel->setContentsMargins(2, 2, 2, 2);
    cgChecks = new QWidget;
    cgChecks->setObjectName("cgChecks");
    auto* checks = new QVBoxLayout(cgChecks);
    checks->setContentsMargins(0, 0, 0, 0);
    // ApplyLanguageTexts tells the two boxes apart by their place among the children of cgChecks,
    // so Parameter has to be created before Program.
    checks->addWidget(new QCheckBox("Parameter"));
    checks->addWidget(new QCheckBox("Program"));
    checksPanel->addWidget(cgChecks);
    downloadFile->addWidget(pnlDownloadChecks);
    LMDSpeedButton2 = Big(downloadFile, "LMDSpeedButton2", "New", -1, false, 0);
    btnDownloadOpen = Big(downloadFile, "btnDownloadOpen", "Open", -1, false, 49);
    btnDownloadSave = Big(downloadFile, "btnDownloadSave", "Save", -1, false, 51);
    QHBoxLayout* comm = Group(download, "Comm", c);
    btnDownloadDown = Big(comm, "btnDownloadDown", "Download", 12, true, 53);

    TRibbonPage help = Page(pgMainMenu, "tabHelp", "Help");
    tabHelp = help.Page;
    QHBoxLayout* helpGroup = Group(help, "Help", c);
    btnHelp = Big(helpGroup, "btnHelp", "Help", -1, false, 80);
    btnAbout = Big(helpGroup, "btnAbout", "About", -1, false, 82);

    // Stays hidden inside this window until TimerInitTimer moves it onto the host's window. The
    // constructor replaces its text with VersionText().
    btnVer = new QToolButton(this);
    btnVer->setObjectName("btnVer");
    btnVer->setText("Version 2.2.0.2750");
    btnVer->setStyleSheet("QToolButton { color: #E0E0E0; background: #2E2E2E; border: 0; }");
    btnVer->hide();
    pgMainMenu->setCurrentWidget(tabHome);

    // clicked isn't emitted by setChecked, so OnCloseRequest can uncheck the button without
    // running btnConnectClick.
    connect(btnConnect, &QToolButton::clicked, this, [this] { btnConnectClick(); });
    // activated is emitted when the user picks an item, not when code fills the box or changes its
    // index.
    connect(cbbLayout, &QComboBox::activated, this, [this] { cbbLayoutChange(); });
    connect(btnRun, &QToolButton::clicked, this, [this] { btnRunClick(); });
    // ShowFunctionWindow gets nothing but the tag, so a further button joins by having a tag and a
    // place in this list.
    for (QToolButton* b : {btnControl, btnIOStatus, btnProgram, btnGCodeEditor, LMDSpeedButton4, btnLogic,
                           btnProfile, btnIOStatusGraph, btnTrace}) {
        const int tag = b->property("Tag").toInt();
        connect(b, &QToolButton::clicked, this, [this, tag] { ShowFunctionWindow(tag); });
    }
    const auto about = [this] { ShowSplash(0, VersionText(), BuildText); };
    connect(btnAbout, &QToolButton::clicked, this, about);
    connect(btnVer, &QToolButton::clicked, this, about);
    connect(btnNCConfig, &QToolButton::clicked, this, [this] { btnNCConfigClick(); });
    connect(btnNCStart, &QToolButton::clicked, this, [this] { btnNCStartClick(); });
    connect(btnNCStop, &QToolButton::clicked, this, [this] { btnNCStopClick(); });
    connect(btnNCInit, &QToolButton::clicked, this, [this] { btnNCInitClick(); });
    connect(btnHelp, &QToolButton::clicked, this, [this] { btnHelpClick(); });
}

// The language menu stays empty until setLocals fills it. ApplyLanguageTexts reaches the actions
// of the other two menus by index, so adding or moving an action here means changing the numbers
// there.
void TfrmMainVX::BuildDropDownMenus() {
    LanguageMenu = new QMenu(this);
    btnLanguage->setMenu(LanguageMenu);
    LayoutMenu = new QMenu(this);
    QAction* save = LayoutMenu->addAction("Save");
    save->setData(0);
    connect(save, &QAction::triggered, this, [this] { SaveLayout(); });
    QAction* del = LayoutMenu->addAction("Delete");
    del->setData(2);
    connect(del, &QAction::triggered, this, [this] { DeleteLayouts(); });
    // A separator is an action too. It takes index 2 and so puts Default at index 3, where
    // ApplyLanguageTexts expects it.
    LayoutMenu->addSeparator();
    QAction* byDefault = LayoutMenu->addAction("Default");
    byDefault->setData(3);
    connect(byDefault, &QAction::triggered, this, [this] { ApplyDefaultLayout(3); });
    btnLayout->setMenu(LayoutMenu);
    ToolViewMenu = new QMenu(this);
    // The order of the pairs has to match MenuTexts in ApplyLanguageTexts, while the number in
    // each pair is the command for OnToolCommand. The two differ at the end: the pair at index 10
    // has command 15.
    const std::pair<const char*, int> items[] = {
        {"Property", 0},     {"Support Device List", 1}, {"My System", 2},     {"Project", 3},
        {"I/O List", 4},     {"Runtime UI", 5},          {"DAQ List", 6},      {"Message", 7},
        {"Project List", 8}, {"I/O Control", 9},         {"Position View", 15}};
    for (const auto& [caption, tag] : items) {
        QAction* a = ToolViewMenu->addAction(caption);
        a->setData(tag);
        // The tag is copied by an init-capture, as a structured binding can't be captured by its
        // plain name before C++20.
        connect(a, &QAction::triggered, this, [this, tag = tag] { OnToolCommand(tag); });
    }
    btnViewTool->setMenu(ToolViewMenu);
    btnViewTool->setVisible(false);
}

// The position of a child under main is its entry number, so an empty child still counts. If
// opKinara or main is missing, pugixml yields an empty range; FTexts then stays empty and set and
// tab change nothing.
void TfrmMainVX::ApplyLanguageTexts(pugi::xml_node root) {
    // The list is refilled in place, not replaced, because the forms and the manager are given its
    // address.
    FTexts.Clear();
    for (pugi::xml_node t : root.child("opKinara").child("main").children())
        FTexts.Add(t.text().get());
    if (FLocals)
        FFontName = QString::fromStdString(FLocals->GetLanguageFont(FLocals->Language()));
    // The ribbon and the version button stand on the host's window, no longer inside this one.
    if (!FFontName.isEmpty())
        for (QWidget* w : std::initializer_list<QWidget*>{this, pgMainMenu, btnVer})
            if (w)
                SetFormFontName(w, FFontName);
    // A missing or empty entry leaves the caption as it is, so after a change of language a gap
    // shows the earlier text and not a blank. The generic parameter lets it serve buttons, labels,
    // check boxes and menu actions alike.
    const auto set = [this](auto* control, int entry) {
        if (control && entry < FTexts.count && !FTexts[entry].empty())
            control->setText(QString::fromStdString(FTexts[entry]));
    };
    // The page is looked up by indexOf, so the entry numbers don't depend on the order of the
    // tabs.
    const auto tab = [this](QWidget* page, int entry) {
        if (entry < FTexts.count && !FTexts[entry].empty())
            pgMainMenu->setTabText(pgMainMenu->indexOf(page), QString::fromStdString(FTexts[entry]));
    };
    tab(tabHome, 0);
    tab(tabHelp, 1);
    tab(tabFunction, 2);
    tab(tabView, 3);
    tab(tabDownload, 23);
    tab(tabTools, 73);
    set(btnProjectNew, 4);
    set(btnProjectOpen, 5);
    set(btnProjectSave, 6);
    set(btnSaveasPrj, 7);
    set(btnConnect, btnConnect->isChecked() ? 10 : 9);
    set(btnIOStatus, 18);
    set(btnIOStatusGraph, 19);
    set(btnTrace, 20);
    set(btnDownload, 23);
    set(btnDownloadDown, 23);
    // Text gives an empty string for a number out of range, so one test covers both a short list
    // and an empty entry.
    if (Text(23).size())
        pnlDownloadChecks->setTitle(QString::fromStdString(Text(23)));
    set(btnLanguage, 24);
    set(btnLayout, 26);
    set(lbUserLayout, 27);
    set(btnHelp, 29);
    set(btnAbout, 30);
    set(btnControl, 31);
    set(btnProgram, 48);
    set(btnDownloadOpen, 56);
    set(btnDownloadSave, 57);
    set(btnCloseTabDownload, 69);
    set(btnBrowse, 71);
    set(btnProfile, 72);
    set(btnViewTool, 73);
    set(btnSearch, 87);
    set(btnRun, 88);
    // Entry numbers in TGroup order; -1 keeps the built-in caption. Index 7, the strip of the
    // Tools page, takes entry 73, the same text as the tab itself.
    static constexpr int Strips[GroupCount] = {8, 11, 8, 22, -1, 25, 28, 73, 8, 112, 1};
    for (int g = 0; g < GroupCount && g < int(FGroupCaptions.size()); ++g)
        if (Strips[g] >= 0)
            set(FGroupCaptions[g], Strips[g]);
    // The -1 leaves out the I/O Control button, whose caption is copied further down from the
    // title of frmIOControl.
    static constexpr int ToolTexts[10] = {227, 228, 111, 229, 230, 231, 232, 233, 235, -1};
    for (int i = 0; i < 10; ++i)
        if (ToolTexts[i] >= 0)
            set(btnToo[i], ToolTexts[i]);
    set(btnToo[12], 316);
    // Unlike the buttons, the menu has an entry of its own for I/O Control, 234 at index 9.
    static constexpr int MenuTexts[11] = {227, 228, 111, 229, 230, 231, 232, 233, 235, 234, 316};
    const QList<QAction*> tools = ToolViewMenu->actions();
    for (int i = 0; i < tools.size() && i < 11; ++i)
        set(tools[i], MenuTexts[i]);
    // layouts[2] is the separator and is skipped. The indexes aren't checked, so the menu has to
    // keep at least four actions.
    const QList<QAction*> layouts = LayoutMenu->actions();
    set(layouts[0], 237);
    set(layouts[1], 238);
    set(layouts[3], 226);
    const QList<QCheckBox*> checks = cgChecks->findChildren<QCheckBox*>();
    // Entry 111 names "My System" on the Tools tab: the program check takes the Program caption.
    for (int i = 0; i < checks.size() && i < 2; ++i)
        set(checks[i], i == 0 ? 110 : 48);
    if (Text(357).size())
        rgCommMode->setTitle(QString::fromStdString(Text(357)));
    // i = 0 takes entry 358 for "All Units" and i = 1 takes 359 for "Selected Unit".
    for (int i = 0; i < 2; ++i)
        if (Text(358 + i).size())
            rgCommMode->SetItemText(i, QString::fromStdString(Text(358 + i)));
    for (TFormVXFunc* f : std::initializer_list<TFormVXFunc*>{
             frmControl, frmIOStatus, frmIOStatusGraph, frmProgram, frmIOControl, frmProfile, frmDownload}) {
        if (!f)
            continue;
        // The form gets its texts before its title is copied to the dock panel; in the other order
        // the panel could keep a title in the former language.
        f->setLocals(&FTexts, FFontName);
        if (QDockWidget* panel = FindDockPanel(f))
            panel->setWindowTitle(f->windowTitle());
    }
    // Buttons 9 to 11 follow the titles of their forms, so this has to come after the loop that
    // calls setLocals on them.
    if (frmIOStatus)
        btnToo[10]->setText(frmIOStatus->windowTitle());
    if (frmProgram)
        btnToo[11]->setText(frmProgram->windowTitle());
    if (frmIOControl)
        btnToo[9]->setText(frmIOControl->windowTitle());
    // With an empty list the project list keeps the texts it has. Its panel prefers entry 89 and
    // falls back on the title of the form.
    if (frmMotionPrjList && FTexts.count > 0) {
        frmMotionPrjList->setLocals(&FTexts, FFontName);
        if (m_PnlPrjList)
            m_PnlPrjList->setWindowTitle(Text(89).empty() ? frmMotionPrjList->windowTitle()
                                                          : QString::fromStdString(Text(89)));
    }
    // The manager is used without a null check, so this method may run only after the constructor
    // has created it.
    FManager->SetViewFormAll(&FTexts);
}

// index is the position in Files() that setLocals bound to the menu action. Loading comes first,
// so that the root node passed on belongs to the chosen language.
void TfrmMainVX::OnLanguageMenuClick(int index) {
    if (!FLocals)
        return;
    FLocals->LoadLanguage(index);
    ApplyLanguageTexts(FLocals->RootNode());
}
