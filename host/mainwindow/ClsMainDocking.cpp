/*
 * Builds the dock panels of the main window, fills them with the tool windows, links these with
 * each other and with the run-mode tool, and takes it all down again. The state lives in the main
 * window; this class works on its members. NewPanel must have filled FPanels before InitDocking
 * runs, which creates the windows, shares pointers among them, hides the panels and then applies a
 * layout. Show actions carry their panel as a property that ShowPanel reads back. FreeDockedForms
 * first clears pointers to the windows, then deletes them.
 */
#include "ClsMainDocking.h"

#include <QAction>
#include <QCloseEvent>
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
#include "ClsHostWiring.h"
#include "ClsProjectSession.h"
#include "ClsRunControl.h"
#include "ClsLayoutFiles.h"
#include "ClsLocals.h"
#include "ClsMainLanguages.h"
#include "ClsMainLayouts.h"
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
#include "FormMessages.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProjectList.h"
#include "FormProp.h"
#include "FormRUIList.h"
#include "FormRegister.h"
#include "QVPaths.h"

namespace {
// The presence of this property marks a panel whose closing eventFilter handles; its value is not
// read.
constexpr const char* ClosedProperty = "ClosedByUser";
} // namespace

TMainDocking::TMainDocking(TfrmMain& window) : FMain(window) {}

// Gathers the pointers as they stand at the call. InitDocking therefore calls it once the windows
// exist, and FreeDockedForms while they still do.
THostParts TMainDocking::Parts() const {
    return {{{FMain.frmMySystem, FMain.frmRegister, FMain.frmIOList, FMain.frmDAQList, FMain.frmProject,
              FMain.runUI.get()},
             FMain.frmProp},
            FMain.runUI.get(),
            FMain.workSpaces.get(),
            FMain.pinzFiles.get(),
            FMain.projectFile};
}

// Runs before the panel itself handles the close, so the removal is put off to the event loop.
// Passing the panel as context drops the call if the panel is deleted first. Handing on to the
// base class lets the close take its normal course.
bool TMainDocking::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Close) {
        auto* panel = qobject_cast<QDockWidget*>(watched);
        if (panel && panel->property(ClosedProperty).isValid())
            QTimer::singleShot(0, panel, [this, panel] {
                // The panel may have refused the close or been shown again by now; then it keeps
                // its place.
                if (panel->isHidden())
                    FMain.LMDDockSite1->removeDockWidget(panel);
            });
    }
    return QObject::eventFilter(watched, e);
}

QDockWidget* TMainDocking::NewPanel(TfrmMain::TPanel panel, const char* name, const char* caption,
                                    int image) {
    auto* dock = new QDockWidget(QString::fromUtf8(caption), FMain.LMDDockSite1);
    // saveState and restoreState recognise dock widgets by object name, so each panel needs its
    // own, and renaming one loses its place in stored layouts.
    dock->setObjectName(name);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    // A negative image means no icon. The picture is chosen by panel, so the table must follow the
    // order of TPanel; the image number itself is just kept as a property.
    if (image >= 0) {
        using namespace MainIcons;
        static constexpr TPanelPicture pictures[TfrmMain::PanelCount] = {
            ppSupportDevice, ppProject, ppMySystem, ppIOList,    ppDAQList,
            ppProperty,      ppRunUI,   ppMessage,  ppWorkSpace, ppProjectList};
        dock->setWindowIcon(PanelImage(pictures[panel]));
        dock->setProperty("ImageIndex", image);
    }
    FMain.LMDDockSite1->addDockWidget(panel == TfrmMain::pDAQSpace ? Qt::TopDockWidgetArea : ShowSide(panel),
                                      dock);
    FMain.FPanels[panel] = dock;
    WatchPanelClose(dock);
    return dock;
}

void TMainDocking::WatchPanelClose(QDockWidget* panel) {
    // A panel closed with its header button leaves its zone: showing it again docks it anew. A
    // panel hidden by a layout or by the program stays in its zone.
    panel->installEventFilter(this);
    // Set from the start rather than at closing, despite its name: eventFilter tests whether the
    // property exists.
    panel->setProperty(ClosedProperty, true);
}

// Used for the first docking and for docking anew, so a closed panel comes back to the side it
// started on. The DAQ space is the exception: NewPanel puts it at the top.
Qt::DockWidgetArea TMainDocking::ShowSide(TfrmMain::TPanel panel) const {
    switch (panel) {
    case TfrmMain::pProp:
    case TfrmMain::pRui:
        return Qt::RightDockWidgetArea;
    case TfrmMain::pMessage:
    case TfrmMain::pDAQList:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::LeftDockWidgetArea;
    }
}

void TMainDocking::PutIntoPanel(TfrmMain::TPanel panel, QWidget* window) {
    if (!window)
        return;
    // Clears top-level window flags so that the form can be embedded; setWidget then makes the
    // dock panel its parent.
    window->setWindowFlags(Qt::Widget);
    FMain.FPanels[panel]->setWidget(window);
}

void TMainDocking::InitDocking() {
    // A second call would create the windows again and overwrite the pointers to the first set.
    if (FDockingDone)
        return;
    FDockingDone = true;
    // 1, 2: the windows in their panels.
    FMain.frmProp = new TfrmProp;
    PutIntoPanel(TfrmMain::pProp, FMain.frmProp);
    FMain.frmIOList = new TfrmIOList;
    PutIntoPanel(TfrmMain::pIOList, FMain.frmIOList);
    FMain.frmRUIList = new TfrmRUIList;
    PutIntoPanel(TfrmMain::pRui, FMain.frmRUIList);
    FMain.frmDAQList = new TfrmDAQList;
    PutIntoPanel(TfrmMain::pDAQList, FMain.frmDAQList);
    FMain.frmMySystem = new TfrmMySystem;
    PutIntoPanel(TfrmMain::pMySystem, FMain.frmMySystem);
    FMain.frmRegister = new TfrmRegister;
    PutIntoPanel(TfrmMain::pSupportDev, FMain.frmRegister);
    // Has to come before the Session call, whose parts include the project window, and before that
    // window gets the message log.
    CreateProjectWindows();
    FMain.frmMessages = new TfrmMessages;
    FMain.frmMessages->SetRunModePtr(&FMain.runMode);
    PutIntoPanel(TfrmMain::pMessage, FMain.frmMessages);
    THostWiring::Session(FMain.runControl.get(), FMain.projectSession.get(), Parts());

    // 3: the run mode.
    FMain.frmRegister->RunMode = &FMain.runMode;
    FMain.frmDAQList->SetRunModePtr(&FMain.runMode);

    // 5: the message-log sender, one a process, through the relay to the message window.
    FMain.FMessageRelay->SetTarget(FMain.frmMessages);
    FMain.messageLog = std::make_unique<TqzTrace>(FMain.FMessageRelay.get());
    FMain.frmMySystem->SetMessages(FMain.messageLog.get());
    FMain.frmDAQList->SetMessages(FMain.messageLog.get());
    FMain.frmRegister->MessageLog = FMain.messageLog.get();
    FMain.frmProp->SetMessages(FMain.messageLog.get());
    FMain.frmProject->SetMessages(FMain.messageLog.get());
    FMain.frmMySystem->ChooserFactory = ComInterfaceFactory();

    // 6, 7
    for (QDockWidget* panel : FMain.FPanels)
        panel->hide();
    FMain.FLanguages->DistributeLocals();

    // 9: the run mode's tool gets the host's windows and panels.
    BindHMITool();

    // 11, 12, 13
    ApplyModeBars();
    // The panels are still hidden, so showing the windows just makes them appear together with
    // their panels. Mode 3 leaves this out and hides the whole dock site.
    if (FMain.runMode != 3)
        for (QWidget* w : std::initializer_list<QWidget*>{
                 FMain.frmProject, FMain.frmMySystem, FMain.frmDAQList, FMain.frmProp, FMain.frmIOList,
                 FMain.frmRegister, FMain.frmRUIList, FMain.frmMessages, FMain.frmProjectList})
            if (w)
                w->show();
    if (FMain.runMode == 11)
        FMain.frmProp->SetColor(QColor(0x2D, 0x2D, 0x30));

    // 14: the showing actions hold their panels.
    struct TShowing {
        QAction* Action;
        TfrmMain::TPanel Panel;
    };
    for (const TShowing& s : {TShowing{FMain.actProject, TfrmMain::pProject},
                              {FMain.actMySystem, TfrmMain::pMySystem},
                              {FMain.actDAQList, TfrmMain::pDAQList},
                              {FMain.actProp, TfrmMain::pProp},
                              {FMain.actIOList, TfrmMain::pIOList},
                              {FMain.actSUI, TfrmMain::pSupportDev},
                              {FMain.actRuiList, TfrmMain::pRui},
                              {FMain.actMessage, TfrmMain::pMessage},
                              {FMain.actProjectList, TfrmMain::pProjectList}}) {
        // Stored as QObject*, the type ShowPanel asks for when reading it back; another pointer
        // type here would come out as null there.
        s.Action->setProperty(TfrmMain::PanelProperty, QVariant::fromValue<QObject*>(FMain.FPanels[s.Panel]));
        // The action pointer is copied into the handler, since the loop variable is gone when the
        // action fires.
        connect(s.Action, &QAction::triggered, &FMain, [this, a = s.Action] { FMain.OnDockPanelShow(a); });
    }

    // 15 to 17: the default layout of the plain host.
    if (QString::fromStdString(FMain.commandFile).endsWith(".xpr", Qt::CaseInsensitive))
        return;
    // Reached only without an .xpr start file, because of the return above. The designed
    // arrangement is the fallback when the default layout cannot be loaded.
    if (FMain.runMode == 0) {
        FMain.defaultLayoutFile = DataFile(TDockLayoutFile::FileName);
        if (!FMain.FLayouts->LoadDefaultLayout())
            FMain.FLayouts->ArrangeDesignedLayout();
    }
    // ApplyModeBars leaves the title alone in mode 3, so for that mode it is set here.
    FMain.setWindowTitle(QString::fromStdString(FMain.runTitle));
}

void TMainDocking::CreateProjectWindows() {
    FMain.frmProject = new TfrmProject;
    PutIntoPanel(TfrmMain::pProject, FMain.frmProject);
    FMain.frmProjectList = new TfrmProjectList;
    PutIntoPanel(TfrmMain::pProjectList, FMain.frmProjectList);
    // The window receives addresses inside the main window, not copies, so those members must
    // outlive it.
    FMain.frmProject->SetRunModePtr(&FMain.runMode);
    FMain.frmProject->SetShowMode(&FMain.config.ShowMode);
    FMain.frmProjectList->ProjectFile = FMain.projectFile;
    FMain.frmProjectList->Locals = FMain.locals.get();
    // The handler is a plain function with a void pointer beside it. The cast must name exactly
    // the type of the object passed as &FMain below.
    FMain.frmProjectList->OnOpenProject = {[](void* self, const std::string& path, QWidget*) {
                                               static_cast<TfrmMain*>(self)->OpenProject(path);
                                           },
                                           &FMain};
}

void TMainDocking::BindHMITool() {
    // Without a run-mode tool nothing is bound, and the windows work on their own.
    if (!FMain.hmiTool)
        return;
    TToolBase& tool = *FMain.hmiTool;
    tool.Locals = FMain.locals.get();
    tool.TagTree = FMain.frmDAQList->Tree();
    tool.DeviceTree = &FMain.frmMySystem->Tree();
    tool.LibraryTree = FMain.frmRegister->Tree();
    tool.IOListEntry = FMain.frmIOList->UpdateEntry();
    tool.DeviceTreeEntry = FMain.frmMySystem->AddDeviceEntry();
    tool.MessageLog = FMain.messageLog.get();
    tool.MessageWindow = FMain.frmMessages;
    tool.PropGrid = FMain.frmProp->Grid();
    tool.StatusPanel = FMain.frmProp->pnlStatus;
    // The events are bound to the main window object, so the tool must not raise them once that is
    // gone.
    tool.OnLoadProject = MakeClosure<TToolProjectEvent, &TfrmMain::OnToolProjectLoad>(&FMain);
    tool.OnSaveProject = MakeClosure<TToolProjectEvent, &TfrmMain::OnToolProjectSave>(&FMain);
    tool.StartFile = FMain.commandFile;
    tool.CommandAction = FMain.actToolMbEdtior;
    // Runs up to and including pDAQSpace, so tool.Panels needs at least pDAQSpace + 1 entries. A
    // panel listed after it is not handed over.
    for (int i = 0; i <= TfrmMain::pDAQSpace; ++i)
        tool.Panels[i] = FMain.FPanels[i];
    tool.OnCloseProject = MakeClosure<TToolFlagEvent, &TfrmMain::ClearProject>(&FMain);
    tool.OnConnect = MakeClosure<TToolFlagEvent, &TfrmMain::setDAQConnect>(&FMain);
    tool.OnRun = MakeClosure<TToolFlagEvent, &TfrmMain::SetDAQRun>(&FMain);
    tool.OnLog = MakeClosure<TToolLogEvent, &TfrmMain::setDAQLog>(&FMain);
    tool.ConnectState = &FMain.connectState;
    // A pointer the tool already has is kept, such as the one TCommandParam sets in its
    // constructor.
    if (!tool.RunMode)
        tool.RunMode = &FMain.runMode;
    FMain.frmDAQList->SetHMITool(FMain.hmiTool);
}

void TMainDocking::ApplyModeBars() {
    FMain.amDAQMainBar->hide();
    FMain.atbDAQMain->hide();
    const bool plain = FMain.PlainHost();
    FMain.pgMainMenu->setVisible(plain);
    FMain.btnVer->setVisible(plain);
    FMain.LMDButton1->setVisible(plain);
    // In mode 3 the dock site disappears together with the panels docked in it, and the window
    // title is left alone.
    FMain.LMDDockSite1->setVisible(FMain.runMode != 3);
    if (FMain.runMode != 3)
        FMain.setWindowTitle(QString::fromStdString(FMain.runTitle));
}

void TMainDocking::ShowPanel(QAction* action) {
    // An action without the property gives null here, and the call ends without effect.
    auto* panel = qobject_cast<QDockWidget*>(action->property(TfrmMain::PanelProperty).value<QObject*>());
    if (!panel)
        return;
    // A panel that floats or still has an area is just brought forward; raise matters when it is
    // tabbed behind others. One closed by its header button was removed by eventFilter, so it has
    // no area and goes on to the docking below.
    if (panel->isFloating() || FMain.LMDDockSite1->dockWidgetArea(panel) != Qt::NoDockWidgetArea) {
        panel->show();
        panel->raise();
        return;
    }
    TfrmMain::TPanel which = TfrmMain::pProject;
    // The action holds just the panel, so its index is looked up to find the side. A panel not in
    // the list would be treated as pProject and dock on the left.
    for (int i = 0; i < TfrmMain::PanelCount; ++i)
        if (FMain.FPanels[i] == panel)
            which = TfrmMain::TPanel(i);
    FMain.LMDDockSite1->addDockWidget(ShowSide(which), panel);
    panel->show();
    panel->raise();
}

void TMainDocking::FreeDockedForms() {
    // The windows point at each other: the pointers go before the windows do.
    THostWiring::Unwire(Parts());
    // Empty parts replace the pointers given in InitDocking, so the session and run control let go
    // of the windows.
    THostWiring::Session(FMain.runControl.get(), FMain.projectSession.get(), {});
    if (FMain.runUI)
        FMain.runUI->OnCanEdit = {}; // the view list's
    if (FMain.frmProjectList) {
        FMain.frmProjectList->ProjectFile = nullptr;
        FMain.frmProjectList->OnOpenProject = {};
    }
    if (FMain.frmProject) {
        FMain.frmProject->SetPropertyPanel(nullptr, nullptr); // the grid goes with frmProp, first
        // The schedule is reached through a general type; if it is not a log schedule link, the
        // cast gives null and there is nothing to clear.
        if (auto* link = dynamic_cast<TLogScheduleLink*>(&FMain.frmProject->Schedule())) {
            link->Schedule().OnSchedule = {};
            link->Schedule().MessageLog = nullptr;
        }
    }
    // The tool is not deleted here, so it has to forget the grid and status panel of frmProp and
    // the message window.
    if (FMain.hmiTool) {
        FMain.hmiTool->PropGrid = nullptr;
        FMain.hmiTool->StatusPanel = nullptr;
        FMain.hmiTool->MessageWindow = nullptr;
    }
    if (FMain.frmMessages) {
        // Cleared before the delete, so that messages sent while the other windows are being
        // destroyed do not reach a dead window.
        FMain.FMessageRelay->SetTarget(nullptr);
        delete FMain.frmMessages;
        FMain.frmMessages = nullptr;
    }
    // Takes the pointer by reference, so the main window's own member becomes null. Deleting null
    // does nothing, so this also works for windows that were never created.
    const auto free = [](auto*& window) {
        delete window;
        window = nullptr;
    };
    // Goes before frmProject, which is why the property panel was taken from that window above.
    free(FMain.frmProp);
    free(FMain.frmIOList);
    free(FMain.frmRUIList);
    free(FMain.frmDAQList);
    free(FMain.frmMySystem);
    free(FMain.frmRegister);
    free(FMain.frmProject);
    free(FMain.frmProjectList);
}
