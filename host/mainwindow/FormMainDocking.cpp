// The tool windows of the main window in the panels of its dock site: creation, the shared values,
// the run-mode tool's slots, the bars of each run mode, the designed arrangement, the default
// layout of the plain host, showing a closed panel again and freeing the windows.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include "ClsComInterfaceChooser.h"
#include "ClsDockState.h"
#include "ClsLayoutFiles.h"
#include "ClsLocals.h"
#include "ClsLogScheduleLink.h"
#include "ClsMainIcons.h"
#include "ClsMainTexts.h"
#include "ClsMessageRelay.h"
#include "ClsPinzMgr.h"
#include "ClsProjectFile.h"
#include "ClsQzTrace.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeView.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMessages.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProjectList.h"
#include "FormProp.h"
#include "FormRUIList.h"
#include "FormRegister.h"
#include "QVPaths.h"

namespace {
constexpr const char* ClosedProperty = "ClosedByUser";
} // namespace

QDockWidget* TfrmMain::NewPanel(TPanel panel, const char* name, const char* caption, int image) {
    auto* dock = new QDockWidget(QString::fromUtf8(caption), LMDDockSite1);
    dock->setObjectName(name);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    if (image >= 0) {
        using namespace MainIcons;
        static constexpr TPanelPicture pictures[PanelCount] = {
            ppSupportDevice, ppProject, ppMySystem, ppIOList,    ppDAQList,
            ppProperty,      ppRunUI,   ppMessage,  ppWorkSpace, ppProjectList};
        dock->setWindowIcon(PanelImage(pictures[panel]));
        dock->setProperty("ImageIndex", image);
    }
    LMDDockSite1->addDockWidget(panel == pDAQSpace ? Qt::TopDockWidgetArea : ShowSide(panel), dock);
    FPanels[panel] = dock;
    WatchPanelClose(dock);
    return dock;
}

void TfrmMain::WatchPanelClose(QDockWidget* panel) {
    // A panel closed with its header button leaves its zone: showing it again docks it anew. A
    // panel hidden by a layout or by the program stays in its zone.
    panel->installEventFilter(this);
    panel->setProperty(ClosedProperty, true);
}

Qt::DockWidgetArea TfrmMain::ShowSide(TPanel panel) const {
    switch (panel) {
    case pProp:
    case pRui:
        return Qt::RightDockWidgetArea;
    case pMessage:
    case pDAQList:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::LeftDockWidgetArea;
    }
}

void TfrmMain::PutIntoPanel(TPanel panel, QWidget* window) {
    if (!window)
        return;
    window->setWindowFlags(Qt::Widget);
    FPanels[panel]->setWidget(window);
}

void TfrmMain::InitDocking() {
    if (FDockingDone)
        return;
    FDockingDone = true;
    // 1, 2: the windows in their panels.
    frmProp = new TfrmProp;
    PutIntoPanel(pProp, frmProp);
    frmIOList = new TfrmIOList;
    PutIntoPanel(pIOList, frmIOList);
    frmRUIList = new TfrmRUIList;
    PutIntoPanel(pRui, frmRUIList);
    frmDAQList = new TfrmDAQList;
    PutIntoPanel(pDAQList, frmDAQList);
    frmMySystem = new TfrmMySystem;
    PutIntoPanel(pMySystem, frmMySystem);
    frmRegister = new TfrmRegister;
    PutIntoPanel(pSupportDev, frmRegister);
    CreateProjectWindows();
    frmMessages = new TfrmMessages;
    frmMessages->SetRunModePtr(&runMode);
    PutIntoPanel(pMessage, frmMessages);

    // 3: the run mode.
    frmRegister->RunMode = &runMode;
    frmDAQList->SetRunModePtr(&runMode);

    // 5: the message-log sender, one a process, through the relay to the message window.
    FMessageRelay->SetTarget(frmMessages);
    messageLog = std::make_unique<TqzTrace>(FMessageRelay.get());
    frmMySystem->SetMessages(messageLog.get());
    frmDAQList->SetMessages(messageLog.get());
    frmRegister->MessageLog = messageLog.get();
    frmProp->SetMessages(messageLog.get());
    frmProject->SetMessages(messageLog.get());
    frmMySystem->ChooserFactory = ComInterfaceFactory();

    // 6, 7
    for (QDockWidget* panel : FPanels)
        panel->hide();
    DistributeLocals();

    // 9: the run mode's tool gets the host's windows and panels.
    BindHMITool();

    // 11, 12, 13
    ApplyModeBars();
    if (runMode != 3)
        for (QWidget* w :
             std::initializer_list<QWidget*>{frmProject, frmMySystem, frmDAQList, frmProp, frmIOList,
                                             frmRegister, frmRUIList, frmMessages, frmProjectList})
            if (w)
                w->show();
    if (runMode == 11)
        frmProp->SetColor(QColor(0x2D, 0x2D, 0x30));

    // 14: the showing actions hold their panels.
    struct TShowing {
        QAction* Action;
        TPanel Panel;
    };
    for (const TShowing& s : {TShowing{actProject, pProject},
                              {actMySystem, pMySystem},
                              {actDAQList, pDAQList},
                              {actProp, pProp},
                              {actIOList, pIOList},
                              {actSUI, pSupportDev},
                              {actRuiList, pRui},
                              {actMessage, pMessage},
                              {actProjectList, pProjectList}}) {
        s.Action->setProperty(PanelProperty, QVariant::fromValue<QObject*>(FPanels[s.Panel]));
        connect(s.Action, &QAction::triggered, this, [this, a = s.Action] { OnDockPanelShow(a); });
    }

    // 15 to 17: the default layout of the plain host.
    if (QString::fromStdString(commandFile).endsWith(".xpr", Qt::CaseInsensitive))
        return;
    if (runMode == 0) {
        defaultLayoutFile = DataFile(TDockLayoutFile::FileName);
        if (!LoadDefaultLayout())
            ArrangeDesignedLayout();
    }
    setWindowTitle(QString::fromStdString(runTitle));
}

void TfrmMain::CreateProjectWindows() {
    frmProject = new TfrmProject;
    PutIntoPanel(pProject, frmProject);
    frmProjectList = new TfrmProjectList;
    PutIntoPanel(pProjectList, frmProjectList);
    projectFile = std::make_unique<TProjectFile>();
    frmProject->SetRunModePtr(&runMode);
    frmProject->SetShowMode(&config.ShowMode);
    frmProjectList->ProjectFile = projectFile.get();
    frmProjectList->Locals = locals.get();
    frmProjectList->OnOpenProject = {[](void* self, const std::string& path, QWidget*) {
                                         static_cast<TfrmMain*>(self)->OpenProject(path);
                                     },
                                     this};
}

void TfrmMain::BindHMITool() {
    if (!hmiTool)
        return;
    TToolBase& tool = *hmiTool;
    tool.Locals = locals.get();
    tool.TagTree = frmDAQList->Tree();
    tool.DeviceTree = &frmMySystem->Tree();
    tool.LibraryTree = frmRegister->Tree();
    tool.IOListEntry = frmIOList->UpdateEntry();
    tool.DeviceTreeEntry = frmMySystem->AddDeviceEntry();
    tool.MessageLog = messageLog.get();
    tool.MessageWindow = frmMessages;
    tool.PropGrid = frmProp->Grid();
    tool.StatusPanel = frmProp->pnlStatus;
    tool.OnLoadProject = MakeClosure<TToolProjectEvent, &TfrmMain::OnToolProjectLoad>(this);
    tool.OnSaveProject = MakeClosure<TToolProjectEvent, &TfrmMain::OnToolProjectSave>(this);
    tool.StartFile = commandFile;
    tool.CommandAction = actToolMbEdtior;
    for (int i = 0; i <= pDAQSpace; ++i)
        tool.Panels[i] = FPanels[i];
    tool.OnCloseProject = MakeClosure<TToolFlagEvent, &TfrmMain::ClearProject>(this);
    tool.OnConnect = MakeClosure<TToolFlagEvent, &TfrmMain::setDAQConnect>(this);
    tool.OnRun = MakeClosure<TToolFlagEvent, &TfrmMain::SetDAQRun>(this);
    tool.OnLog = MakeClosure<TToolLogEvent, &TfrmMain::setDAQLog>(this);
    tool.ConnectState = &connectState;
    if (!tool.RunMode)
        tool.RunMode = &runMode;
    frmDAQList->SetHMITool(hmiTool);
}

void TfrmMain::ApplyModeBars() {
    amDAQMainBar->hide();
    atbDAQMain->hide();
    const bool plain = PlainHost();
    pgMainMenu->setVisible(plain);
    btnVer->setVisible(plain);
    LMDButton1->setVisible(plain);
    LMDDockSite1->setVisible(runMode != 3);
    if (runMode != 3)
        setWindowTitle(QString::fromStdString(runTitle));
}

void TfrmMain::OnDockPanelShow(QAction* action) {
    auto* panel = qobject_cast<QDockWidget*>(action->property(PanelProperty).value<QObject*>());
    if (!panel)
        return;
    if (panel->isFloating() || LMDDockSite1->dockWidgetArea(panel) != Qt::NoDockWidgetArea) {
        panel->show();
        panel->raise();
        return;
    }
    TPanel which = pProject;
    for (int i = 0; i < PanelCount; ++i)
        if (FPanels[i] == panel)
            which = TPanel(i);
    LMDDockSite1->addDockWidget(ShowSide(which), panel);
    panel->show();
    panel->raise();
}

void TfrmMain::ArrangeDesignedLayout() {
    QMainWindow& site = *LMDDockSite1;
    site.setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    site.setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    site.setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    site.setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    for (QDockWidget* panel : FPanels)
        panel->setFloating(false);
    // The DAQ work space keeps the work spaces and tool panels tabbed with it.
    if (site.dockWidgetArea(FPanels[pDAQSpace]) != Qt::TopDockWidgetArea)
        site.addDockWidget(Qt::TopDockWidgetArea, FPanels[pDAQSpace]);
    // Left: Project over My System; the lists as tabs behind the Project panel.
    site.addDockWidget(Qt::LeftDockWidgetArea, FPanels[pProject]);
    site.splitDockWidget(FPanels[pProject], FPanels[pMySystem], Qt::Vertical);
    for (TPanel tab : {pIOList, pSupportDev, pProjectList})
        site.tabifyDockWidget(FPanels[pProject], FPanels[tab]);
    // Right: Property, the view list behind it.
    site.addDockWidget(Qt::RightDockWidgetArea, FPanels[pProp]);
    site.tabifyDockWidget(FPanels[pProp], FPanels[pRui]);
    // Bottom: Message in front, the tag list as its second tab.
    site.addDockWidget(Qt::BottomDockWidgetArea, FPanels[pMessage]);
    site.tabifyDockWidget(FPanels[pMessage], FPanels[pDAQList]);
    // A zone is as narrow as the user makes it; the windows' own minimum widths do not hold it.
    for (QDockWidget* panel : FPanels) {
        if (panel->widget() && panel->widget()->minimumWidth() == 0)
            panel->widget()->setMinimumWidth(60);
        panel->show();
    }
    for (TPanel front : {pProject, pProp, pMessage})
        FPanels[front]->raise();
    // The sizes go to the zones as they are now, with the panels just shown in them. The DAQ work
    // space takes the height the message zone leaves; the free space below it has none.
    site.layout()->invalidate();
    site.layout()->activate();
    const int separator = site.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &site);
    const int column = std::max(300, site.height()) - separator;
    site.resizeDocks({FPanels[pProject], FPanels[pProp]}, {340, 340}, Qt::Horizontal);
    site.resizeDocks({FPanels[pProject], FPanels[pMySystem]}, {column - column / 3, column / 3},
                     Qt::Vertical);
    site.resizeDocks({FPanels[pDAQSpace], FPanels[pMessage]},
                     {std::max(100, site.height() - 209 - 2 * separator), 209}, Qt::Vertical);
}

bool TfrmMain::LoadDefaultLayout() {
    QByteArray state;
    std::string error;
    if (!TDockLayoutFile::Load(defaultLayoutFile, state, &error)) {
        if (QFileInfo::exists(QString::fromStdString(defaultLayoutFile)))
            QV_TRACE(2, "TfrmMain::LoadDefaultLayout", "default layout error : %s", error.c_str());
        return false;
    }
    if (!TDockState::Readable(state, &error)) {
        QV_TRACE(2, "TfrmMain::LoadDefaultLayout", "default layout not applied : %s", error.c_str());
        return false;
    }
    return LMDDockSite1->restoreState(state);
}

void TfrmMain::SaveDefaultLayout() {
    std::string error;
    if (!TDockLayoutFile::Save(defaultLayoutFile, LMDDockSite1->saveState(), &error)) {
        QV_TRACE(2, "TfrmMain::SaveDefaultLayout", "default layout not written : %s", error.c_str());
        MessageLine("default layout not written : " + error);
    }
}

void TfrmMain::FreeObject(QWidget* object, QWidget*) {
    delete object;
}

void TfrmMain::FreeDockedForms() {
    // The windows point at each other: the pointers go before the windows do.
    if (frmMySystem) {
        frmMySystem->OnNodeSelect = {};
        frmMySystem->OnNodeAdded = {};
        frmMySystem->OnNodeFree = {};
        frmMySystem->OnIOList = {};
        frmMySystem->OnTagListChange = {};
        frmMySystem->OnRename = {};
        frmMySystem->OnCheckRefresh = {};
        frmMySystem->OnModified = {};
        frmMySystem->OnTreeFilled = {};
        frmMySystem->OnCreateDockWindow = {};
        frmMySystem->OnPlaceDockWindow = {};
        frmMySystem->OnRemoveDockWindow = {};
        frmMySystem->PropertyGrid = nullptr;
    }
    if (frmDAQList) {
        frmDAQList->SetPropertyGrid(nullptr, nullptr, nullptr);
        frmDAQList->OnTagChanged = {};
        frmDAQList->OnTagsChanged = {};
        frmDAQList->OnDelDAQSource = {};
    }
    if (frmIOList) {
        frmIOList->OnAddTag = {};
        frmIOList->OnRemoveTag = {};
        frmIOList->OnShowPropertyList = {};
    }
    if (runUI)
        runUI->OnCanEdit = {}; // the view list's
    if (projectFile) {
        projectFile->Project = nullptr;
        projectFile->MySystem = nullptr;
        projectFile->DAQList = nullptr;
        projectFile->IOList = nullptr;
        projectFile->OnBeforeLoad = {};
    }
    if (frmProjectList) {
        frmProjectList->ProjectFile = nullptr;
        frmProjectList->OnOpenProject = {};
    }
    if (frmProject) {
        if (auto* link = dynamic_cast<TLogScheduleLink*>(&frmProject->Schedule())) {
            link->Schedule().OnSchedule = {};
            link->Schedule().MessageLog = nullptr;
        }
        frmProject->OnProjectChanged = {};
        frmProject->OnCreatePanel = {};
        frmProject->OnFreePanel = {};
        frmProject->OnShowPanel = {};
        frmProject->OnViewMoved = {};
        frmProject->OnConnectSwitch = {};
        frmProject->OnRunSwitch = {};
        frmProject->OnLogSwitch = {};
    }
    if (frmRegister)
        frmRegister->DetailsCallback = {};
    if (hmiTool) {
        hmiTool->PropGrid = nullptr;
        hmiTool->StatusPanel = nullptr;
        hmiTool->MessageWindow = nullptr;
    }
    if (frmMessages) {
        FMessageRelay->SetTarget(nullptr);
        delete frmMessages;
        frmMessages = nullptr;
    }
    const auto free = [](auto*& window) {
        delete window;
        window = nullptr;
    };
    free(frmProp);
    free(frmIOList);
    free(frmRUIList);
    free(frmDAQList);
    free(frmMySystem);
    free(frmRegister);
    free(frmProject);
    free(frmProjectList);
}
