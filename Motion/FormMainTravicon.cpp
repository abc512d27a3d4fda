/*
 * Runs the life of the main motion window: start-up, docking into a host window, tool commands,
 * closing and teardown. The constructor builds ribbon, menus, manager and forms and starts a short
 * timer, whose handler TimerInitTimer finishes the work that needs the host's dock site. Setters
 * take over the host's panels, language texts and callbacks, and OnToolCommand shows either one of
 * those panels or a form of its own. OnCloseRequest ends the project and may refuse, while
 * FormDestroy takes back the hooks and deletes the widgets that were moved to the host.
 */
#include "FormMainTravicon.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QApplication>
#include <QBoxLayout>
#include <QDockWidget>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "ClsLocals.h"
#include "ClsMotionManager.h"
#include "ClsRadioGroup.h"
#include "ClsSplash.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsVXProjectFile.h"
#include <pugixml.hpp>
#include "FormActionLogic.h"
#include "FormControl.h"
#include "FormDownload.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "Form3d.h"
#include "FormIOStatusGraph.h"
#include "FormMotionPrjList.h"
#include "FormMsg.h"
#include "FormProfile.h"
#include "FormProgram.h"
#include "FormScanDevice.h"

// Q_INIT_RESOURCE can't be used inside a namespace, hence a plain function. It runs before
// BuildRibbon, which already asks for button pictures.
static void InitMotionResources() {
    Q_INIT_RESOURCE(Motion);
}

// The order matters: the menus and connections need the buttons from BuildRibbon, and the manager
// is given the radio group made there.
TfrmMainVX::TfrmMainVX(QWidget* owner) : QWidget(owner) {
    InitMotionResources();
    setObjectName("frmMainVX");
    BuildRibbon();
    ShowSplash(2, VersionText(), BuildText);
    btnVer->setText(QString::fromStdString(VersionText()));
    FProjectFile = std::make_unique<TVXProjectFile>();
    FProjectFile->AddSaveListener([this](pugi::xml_node root) { OnProjectSave(root); });
    FProjectFile->AddLoadListener([this](pugi::xml_node root) { OnProjectLoad(root); });
    BuildDropDownMenus();
    connect(btnProjectNew, &QToolButton::clicked, this, [this] { btnProjectNewClick(); });
    connect(btnProjectOpen, &QToolButton::clicked, this, [this] { btnProjectOpenClick(); });
    connect(btnProjectSave, &QToolButton::clicked, this, [this] { btnProjectSaveClick(); });
    connect(btnSaveasPrj, &QToolButton::clicked, this, [this] { btnSaveasPrjClick(); });
    connect(btnBrowse, &QToolButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnSearch, &QToolButton::clicked, this, [this] { btnSearchClick(); });

    FManager = new TMotionManager(this);
    FManager->m_OnUpdate = [this] { UpdateFunctionForms(); };
    FManager->m_CommModeGroup = rgCommMode;

    frmMotionPrjList = new TfrmMotionPrjList(this);
    frmMotionPrjList->hide();
    // A borrowed pointer: the window keeps ownership, and FormDestroy deletes the list before the
    // project file goes.
    frmMotionPrjList->ProjectFile = FProjectFile.get();
    frmIOStatus = new TfrmIOStatus(this);
    frmIOControl = new TfrmIOControl(this);
    frmProgram = new TfrmProgram(this);
    frmIOStatusGraph = new TfrmIOStatusGraph(this);
    frmProfile = new TfrmProfile(this);
    frm3DEmu = new Tfrm3DEmu(this);
    frmControl = new TfrmControl(this);
    frmScanDevice = new TfrmScanDevice(this);
    frmScanDevice->hide();
    frmDownload = new TfrmDownload(this);
    frmDownload->hide();
    frmDownload->Manager = FManager;
    frmActionLogic = new TfrmActionLogic(this);
    frmActionLogic->hide();
    // toggled is emitted for setChecked as well as for a click, so the handler also runs when code
    // changes the button.
    connect(btnDownload, &QToolButton::toggled, this, [this] { btnDownloadClick(); });
    connect(btnCloseTabDownload, &QToolButton::clicked, this, [this] { btnCloseTabDownloadClick(); });
    connect(LMDSpeedButton2, &QToolButton::clicked, this, [this] { LMDSpeedButton2Click(); });
    connect(btnDownloadOpen, &QToolButton::clicked, this, [this] { btnDownloadOpenClick(); });
    connect(btnDownloadSave, &QToolButton::clicked, this, [this] { btnDownloadSaveClick(); });
    connect(btnDownloadDown, &QToolButton::clicked, this, [this] { btnDownloadDownClick(); });
    for (QCheckBox* check : cgChecks->findChildren<QCheckBox*>())
        connect(check, &QCheckBox::toggled, this, [this] { cgChecksChange(); });
    for (TFormVXFunc* f : std::initializer_list<TFormVXFunc*>{
             frmIOStatus, frmIOControl, frmProgram, frmIOStatusGraph, frmControl, frmProfile, frm3DEmu}) {
        // The forms share one state variable by address, so each reads the current FUIState
        // without being told of a change.
        f->UIState = &FUIState;
        f->hide();
    }
    frmControl->OnEnable = MakeClosure<TDeviceEnable, &TfrmMainVX::OnControlDeviceEnable>(this);

    // Makes a one-shot timer that is not yet running, owned by the window. A handler that is to
    // run again needs its timer started anew.
    const auto timer = [this](int interval, void (TfrmMainVX::*handler)()) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, [this, handler] { (this->*handler)(); });
        return t;
    };
    TimerInit = timer(10, &TfrmMainVX::TimerInitTimer);
    TimerCheckConnect = timer(300, &TfrmMainVX::TimerCheckConnectTimer);
    TimerReadParam = timer(300, &TfrmMainVX::TimerReadParamTimer);
    TimerRun = timer(300, &TfrmMainVX::TimerRunTimer);

    SetUIState(0);
    FDeviceTreeEvent = MakeClosure<TToolDeviceLinkHook, &TfrmMainVX::OnDeviceTreeEvent>(this);
    FCloseRequest = MakeClosure<TToolMayClose, &TfrmMainVX::OnCloseRequest>(this);
    FStarting = true;
    btnBrowse->setEnabled(false);
    LMDSpeedButton4->setVisible(false);
    // The filter sees the events of the whole application, so FormDestroy removes it before it
    // starts to take things apart.
    qApp->installEventFilter(this);
    // The handler runs from the event loop, after the constructor has returned, which leaves the
    // host time to set the dock site that TimerInitTimer tests.
    TimerInit->start();
}

TfrmMainVX::~TfrmMainVX() {
    FormDestroy();
}

std::string TfrmMainVX::VersionText() const {
    return std::string(VersionBase) + "." + std::to_string(BuildNumber);
}

std::string TfrmMainVX::Text(int n) const {
    return n >= 0 && n < FTexts.count ? FTexts[n] : std::string();
}

// Second half of the start-up. Without a dock site it skips the docking, the layouts and the
// version button, but still hides three function buttons and calls CheckStartFile.
void TfrmMainVX::TimerInitTimer() {
    TimerInit->stop();
    if (FDockSite) {
        ShowFunctionWindow(0);
        ShowFunctionWindow(9);
        // Window 9 was opened after window 0, so the control panel is raised again to end up in
        // front. activate() settles the pending layout first.
        if (QDockWidget* control = FindDockPanel(frmControl)) {
            FDockSite->layout()->activate();
            control->raise();
        }
        FollowSiteSize();
        LoadLayoutList();
        ApplyDefaultLayout(3);
    }
    frmMotionPrjList->SetOpenProjectHandler([this](const std::string& path) { LoadProject(path); });
    btnProfile->setVisible(false);
    btnIOStatusGraph->setVisible(false);
    btnTrace->setVisible(false);
    pgMainMenu->setTabVisible(pgMainMenu->indexOf(tabDownload), btnDownload->isChecked());
    pgMainMenu->update();
    if (FDockSite) {
        QWidget* host = HostWindow();
        // setParent hides a widget, hence the show() below. The button ends 20 pixels short of the
        // right edge: in a host 1200 wide, a button of 150 goes to x = 1030.
        btnVer->setParent(host);
        btnVer->adjustSize();
        btnVer->move(host->width() - btnVer->width() - 20, 2);
        btnVer->show();
        btnVer->raise();
    }
    FStarting = false;
    CheckStartFile();
}

// Can be called again, since clear() first removes the old language actions. With null the menu
// stays empty and the captions stay as they are.
void TfrmMainVX::setLocals(TClsLocals* locals) {
    FLocals = locals;
    LanguageMenu->clear();
    if (!locals)
        return;
    const TTList<TLocalFile>& files = locals->Files();
    // An action group is exclusive by default, so checking one language unchecks the one before.
    auto* group = new QActionGroup(LanguageMenu);
    for (int i = 0; i < files.count; ++i) {
        try {
            QAction* a = LanguageMenu->addAction(QString::fromStdString(files[i].DisplayName));
            a->setCheckable(true);
            a->setData(i);
            group->addAction(a);
            a->setChecked(files[i].DisplayName == locals->Language());
            connect(a, &QAction::triggered, this, [this, i] { OnLanguageMenuClick(i); });
        } catch (...) {
            QV_TRACE(2, "TfrmMainVX::setLocals", "Load motion local error");
        }
    }
    ApplyLanguageTexts(locals->RootNode());
}

// Climbs from the dock site to the topmost parent. The result is null while there is no dock site,
// so a caller has to test for that or for FDockSite.
QWidget* TfrmMainVX::HostWindow() const {
    QWidget* host = FDockSite;
    while (host && host->parentWidget())
        host = host->parentWidget();
    return host;
}

void TfrmMainVX::SetHostPanel(int index, QDockWidget* panel) {
    if (index < 0 || index >= HostPanelCount)
        return;
    FHostPanels[index] = panel;
    // The Tools buttons that show a host panel carry that panel's picture.
    static constexpr int ToolOfPanel[HostPanelCount] = {1, 3, 2, 4, 6, 0, 5, 7, -1};
    // The table is the inverse of Panels in OnToolCommand: panel 5 belongs to button 0 here, and
    // tag 0 selects panel 5 there. They have to be changed together; -1 marks a panel without a
    // button.
    const int tool = ToolOfPanel[index];
    if (panel && tool >= 0 && btnToo[tool] && !panel->windowIcon().isNull())
        btnToo[tool]->setIcon(panel->windowIcon());
}

void TfrmMainVX::SetHostObject(TqzTrace* sender) {
    FMsgLog = sender;
    FManager->m_MsgLog = sender;
}

void TfrmMainVX::SetRunClosure(const TToolFlagEvent& run) {
    FOnRun = run;
    frmControl->RunClosure = run;
}

void TfrmMainVX::DockIntoHost() {
    if (!FDockSite)
        return;
    QWidget* host = HostWindow();
    host->setUpdatesEnabled(false);
    QWidget* top = host->findChild<QWidget*>("pnlTop");
    if (top && top->layout())
        top->layout()->addWidget(pgMainMenu);
    else
        pgMainMenu->setParent(host);
    pgMainMenu->show();
    // A null FRunMode counts as any mode other than 13. Mode 13 shows the NC tab and hides Home
    // and Download; the others do the reverse.
    const bool nc = FRunMode && *FRunMode == 13;
    pgMainMenu->setTabVisible(pgMainMenu->indexOf(tabHome), !nc);
    pgMainMenu->setTabVisible(pgMainMenu->indexOf(tabDownload), !nc);
    pgMainMenu->setTabVisible(pgMainMenu->indexOf(tabNC), nc);
    pgMainMenu->setCurrentWidget(nc ? tabNC : tabHome);
    FDockSite->setUpdatesEnabled(false);
    if (nc)
        ArrangeHostPanelsNC();
    else
        ArrangeHostPanels();
    FDockSite->setUpdatesEnabled(true);
    host->setUpdatesEnabled(true);
}

void TfrmMainVX::OnToolCommand(int tag) {
    // Index is the tag, value the slot in FHostPanels. The -1 is never used, because tag 8 returns
    // before the lookup.
    static constexpr int Panels[9] = {5, 0, 2, 1, 3, 6, 4, 7, -1};
    if (tag == 8) {
        if (m_PnlPrjList) {
            m_PnlPrjList->show();
            m_PnlPrjList->raise();
            if (FDockSite && FDockSite->dockWidgetArea(m_PnlPrjList) != Qt::NoDockWidgetArea)
                FDockSite->resizeDocks({m_PnlPrjList}, {500}, Qt::Horizontal);
        }
        return;
    }
    if (tag >= 0 && tag <= 7) {
        if (QDockWidget* p = FHostPanels[Panels[tag]]) {
            p->show();
            p->raise();
        }
        return;
    }
    TFormVXFunc* form = tag == 9    ? static_cast<TFormVXFunc*>(frmIOControl)
                        : tag == 10 ? static_cast<TFormVXFunc*>(frmIOStatus)
                        : tag == 11 ? static_cast<TFormVXFunc*>(frmProgram)
                                    : nullptr;
    if (!form || !FDockSite)
        return;
    QDockWidget* panel = ShowDockedForm(form, tag == 11 ? Qt::BottomDockWidgetArea : Qt::LeftDockWidgetArea);
    // A click has already flipped a checkable button, while the menu leaves it alone. Taking the
    // mark from the panel makes both ways agree.
    if (btnToo[tag])
        btnToo[tag]->setChecked(panel && panel->isVisible());
}

// Returns false to keep the window open. By the time the user is asked to save, the Connect button
// is off and the timers are stopped, so a refused close doesn't restore the connection.
bool TfrmMainVX::OnCloseRequest() {
    btnConnect->setChecked(false);
    SetUIState(1);
    frmProgram->SetOffline();
    if (FOnConnect)
        FOnConnect(btnConnect->isChecked());
    TimerCheckConnect->stop();
    TimerReadParam->stop();
    TimerRun->stop();
    StopAllConnects();
    if (FModified && !AskSaveProject())
        return false;
    if (FOnProjectReset)
        FOnProjectReset(false);
    // The current device is detached before ClearDevices empties the manager, and the pointer to
    // it is reset right after.
    AttachDevice(true, nullptr);
    FManager->ClearDevices();
    FCurrentDevice = nullptr;
    FProjectFile->Clear();
    UpdateCaption(false);
    return true;
}

void TfrmMainVX::FormDestroy() {
    // The destructor calls this too, so an earlier call turns that one into a no-op.
    if (FDestroying)
        return;
    FDestroying = true;
    qApp->removeEventFilter(this);
    // The host's list keeps working without the tool.
    if (FHookedList && FHookedList->OnChangeProp.Object == this)
        FHookedList->OnChangeProp = FHostPropChange;
    TimerInit->stop();
    TimerCheckConnect->stop();
    TimerReadParam->stop();
    TimerRun->stop();
    // The forms drop their motion base before ClearDevices, so that none still refers to a device
    // when the list is emptied.
    for (TFormVXFunc* f : std::initializer_list<TFormVXFunc*>{
             frmIOStatus, frmIOControl, frmProgram, frmIOStatusGraph, frmControl, frmProfile, frm3DEmu})
        f->setMotionBase(nullptr);
    frmDownload->ClearSaved();
    FManager->ClearDevices();
    // The panels live in the host's dock site: they go with the windows they hold.
    for (const TFuncDock& d : FDocks)
        delete d.Panel;
    // A docked form has gone with its panel. One that was never docked is still a child of this
    // window and goes with it, so its pointer can be cleared as well.
    FDocks.clear();
    frmIOStatus = nullptr;
    frmIOControl = nullptr;
    frmProgram = nullptr;
    frmActionLogic = nullptr;
    frmIOStatusGraph = nullptr;
    frmProfile = nullptr;
    frm3DEmu = nullptr;
    frmControl = nullptr;
    frmDownload = nullptr;
    delete frmMotionPrjList;
    frmMotionPrjList = nullptr;
    delete m_PnlPrjList;
    m_PnlPrjList = nullptr;
    // Start-up has moved this button and the ribbon to the host's window, so Qt wouldn't delete
    // them with this one. The ribbon takes its pages and buttons along, so their pointers mustn't
    // be used afterwards.
    delete btnVer;
    btnVer = nullptr;
    delete pgMainMenu;
    pgMainMenu = nullptr;
    delete LanguageMenu;
    delete LayoutMenu;
    delete ToolViewMenu;
    LanguageMenu = LayoutMenu = ToolViewMenu = nullptr;
}

// The lambda captures nothing, so it can serve as a plain function pointer and gets the window
// back from self. The hook is therefore valid only while this window exists.
TToolModifiedHook TfrmMainVX::ModifiedHook() {
    return TToolModifiedHook{
        [](void* self, QObject* sender, void*) { static_cast<TfrmMainVX*>(self)->MarkModified(sender); },
        this};
}
