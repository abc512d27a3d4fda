// The start-up of the host, run once from the event loop: progress on the splash, the run mode's
// tool screen, the plug-in scan, the view manager, the wiring of the windows, the new project, the
// project of the command line, the updater. A run-mode definition given on the command line takes
// its own, shorter road.
#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "ClsLocals.h"
#include "ClsLogScheduleLink.h"
#include "ClsMainTexts.h"
#include "ClsPinzMgr.h"
#include "ClsProjectFile.h"
#include "ClsQzTrace.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeView.h"
#include "ClsToolBase.h"
#include "ClsSystemTreeView.h"
#include "ClsTrace.h"
#include "ClsWorkSpaceManager.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProjectList.h"
#include "FormProp.h"
#include "FormRUIList.h"
#include "FormRegister.h"
#include "QVErrors.h"
#include "QVPaths.h"

namespace {

bool HasExtension(const std::string& path, const char* extension) {
    // "Plant.QVP" opens as "Plant.qvp" does.
    return QString::fromStdString(path).endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

} // namespace

bool TfrmMain::ModeIn(int32_t mode, std::initializer_list<int32_t> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

void TfrmMain::ShowLoadingText(const std::string& text) {
    if (ModeIn(runMode, {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15}))
        Splash(text);
}

void TfrmMain::SharePropertyList() {
    frmDAQList->SetPropertyGrid(frmProp->Grid(), frmProp->edtDevice, frmProp->pnlStatus);
    frmMySystem->PropertyGrid = frmProp->Grid();
    frmProject->SetPropertyPanel(frmProp->Grid(), frmProp->edtDevice);
}

void TfrmMain::TimerInitTimer() {
    TimerInit->stop();
    FStarting = true;
    try {
        StartSequence();
    } catch (...) {
        // Whatever failed, the window is left to work with.
        const std::string error = CurrentExceptionText();
        QV_TRACE(2, "TfrmMain::TimerInitTimer", "start-up error : %s", error.c_str());
        MessageLine("start-up error : " + error, 4);
        setEnabled(true);
        if (FSplash.Hide)
            FSplash.Hide();
    }
    FStarting = false;
    if (FCloseRequested) // a close that came before or while the start-up ran
        QTimer::singleShot(0, this, &QWidget::close);
    else if (!closeAccepted)
        emit StartupFinished();
}

bool TfrmMain::ShowToolScreen(bool show) {
    if (!hmiTool)
        return false;
    if (!show) {
        ForgetHMILink();
        hmiTool->HideTool();
        actHMI->setChecked(false);
        return false;
    }
    const bool shown = hmiTool->ShowTool(LMDDockSite1);
    actHMI->setChecked(shown);
    if (frmMySystem)
        frmMySystem->HMILink = hmiTool->DeviceLinkHook;
    return shown;
}

void TfrmMain::StartSequence() {
    // 2 to 5
    titleText = runTitle;
    versionText = VersionText;
    buildText = BuildText;
    actConnect->setEnabled(true);
    btnConnect->setEnabled(true);
    btnConnect->setIcon(Image(10));
    actProjectSave->setEnabled(true);
    btnProjectSave->setEnabled(true);
    btnProjectSave->setIcon(Image(6));
    actLogView->setEnabled(false);
    btnLogView->setEnabled(false);
    btnLogView->setIcon(Image(20));
    autoStep = NoAutoStep;
    if (!layoutError.empty())
        MessageLine("layout file not read : " + layoutError, 4);
    Splash(MainText(mtStarting) + "..");

    // 6, 7: the tool screen of a tool-screen mode. Without one the host works as the plain host.
    if (runMode >= 1) {
        actHMI->setChecked(false);
        const bool shown = ShowToolScreen(true);
        Splash(MainText(mtStarting) + "..");
        if (!shown) {
            FToolScreenMissing = true;
            const std::string library =
                hmiTool && !hmiTool->LibraryPath.empty() ? hmiTool->LibraryPath : std::string("none");
            QV_TRACE(2, "TfrmMain::TimerInitTimer", "tool screen not shown : %s", library.c_str());
            MessageLine("Tool screen not shown, library missing or not loaded : " + library, 4);
            ApplyModeBars();
            ArrangeDesignedLayout();
        } else {
            Splash(MainText(mtStarting) + "...");
        }
    }

    // 8: the dual-monitor button.
    LMDCaptionButtons1->setVisible(QGuiApplication::screens().size() == 2 &&
                                   !ModeIn(runMode, {10, 11, 14, 15}));

    // 9: the project's log schedule reports to the message log and hands its decisions to the host.
    if (auto* link = dynamic_cast<TLogScheduleLink*>(&frmProject->Schedule())) {
        link->Schedule().MessageLog = messageLog.get();
        link->Schedule().OnSchedule = MakeClosure<TScheduleEvent, &TfrmMain::OnLogCommand>(this);
    }

    // 10: the device library's texts, the tag list's temporary folder.
    frmRegister->Language = locals.get();
    frmDAQList->SetTempDir();

    // 11 to 14
    connectState = 0;
    setEnabled(false);
    SharePropertyList();
    SetLocals();
    Splash(MainText(mtStarting) + "....");

    // 15: what the command line gave.
    if (HasExtension(commandFile, ".xpr")) {
        RunDefinitionBranch();
        return;
    }
    versionText = VersionText;
    if (!HasExtension(commandFile, ".qvp") && runMode == 0 && FSplash.Show)
        FSplash.Show(qApp, 2, (versionText + "." + BuildNumber).c_str(), buildText.c_str(), nullptr, 0xFFFFFF,
                     0);

    // 16, 17
    btnVer->setText(QString::fromStdString(versionText + "." + BuildNumber));
    actTimeUtil->setVisible(timeTool->FileExists);
    actTcpServer->setVisible(false);
    actHMI->setVisible(hmiTool && hmiTool->FileExists);
    actMessageUtil->setVisible(messageTool->FileExists);

    // 18: the device plug-ins of the plug-in folder.
    ScanPlugins();

    // 19 to 21
    initDone = true;
    actLogTime->setVisible(false);
    pnlLogInfo->hide();
    runUI = std::make_unique<TRunUI>(this, MainText(mtLoading), false);
    runUI->LoadingMsg = FSplash.Loading;
    runUI->RuiBox = LMDScrollBox1;
    runUI->OnPropModified = {
        [](void* self, void* sender, int) { static_cast<TfrmMain*>(self)->OnProjectChanged(sender); }, this};
    if (ModeIn(runMode, {0, 8, 9, 10, 11, 12, 13, 14, 15}))
        runUI->GetRunPluginUIList(runUI->PluginPath, "*.rpu");
    locals->OnChange = [this](void*) { ApplyLanguage(); };
    ShowLoadingText(MainText(mtLoading) + "..");

    // 22 to 25
    WireTreeAndPanel();
    ShowLoadingText(MainText(mtLoading) + "...");
    frmRegister->LoadingMsg = FSplash.Loading;
    const std::string projectFolder =
        commandFile.empty() ? std::string()
                            : QFileInfo(QString::fromStdString(commandFile)).absolutePath().toStdString();
    frmRegister->LoadDeviceList(projectFolder, true);
    frmMySystem->SetDeviceLists(&frmRegister->LibraryDevices(), &frmRegister->UserDevices());
    frmRegister->TreeEmpty = MakeClosure<TTreeEmptyEvent, &TfrmMySystem::IsEmpty>(frmMySystem);
    ShowLoadingText(MainText(mtLoading) + "....");
    WireViewsAndLists();

    WireProject();

    // 26, 27: a new, empty project.
    frmProject->SetNew(false);
    ShowLoadingText(MainText(mtLoading) + ".....");
    SetToolMenuItems();
    SetLoginAction();
    ShowLoadingText(MainText(mtLoading) + "......");

    // 28: the project of the command line.
    if (ModeIn(runMode, {0, 8, 9, 10, 11, 12, 13, 14, 15})) {
        Splash(MainText(mtPanelProject) + " " + MainText(mtLoading));
        projectModified = false;
        if (HasExtension(commandFile, ".qvp"))
            OpenProject(commandFile);
    }

    // 29 to 31
    ShowLoadingText(MainText(mtLoading) + ".......");
    setEnabled(true);
    ShowLoadingText(MainText(mtLoading) + "........");
    workSpaces->Locals = locals.get();
    if (config.CheckUpdate)
        TCommandParam::RunShell(TCommandParam::UpdaterProgram, {"-e"}, true);

    // 32, 33
    if (runMode == 2 && FSplash.Hide)
        FSplash.Hide();
    if (runMode == 0) {
        if (!QFileInfo::exists(QString::fromStdString(defaultLayoutFile)))
            SaveDefaultLayout();
        MessageLine("Quorvista started. Ver=" + versionText + ", Build=" + buildText);
        raise();
        activateWindow();
    } else if (ModeIn(runMode, {1, 2, 3, 10})) {
        ShowLoadingText(MainText(mtOpening) + " " + MainText(mtLoading) + ".........");
        if (hmiTool && !commandFile.empty() && QFileInfo(QString::fromStdString(commandFile)).isFile())
            hmiTool->OpenFile(commandFile);
    }

    // 34, 35: the caption keeps the project opened at step 28.
    SetProjectCaption(ProjectFileName(), false);
    projectModified = false;
    ShowLoadingText(MainText(mtLoading) + ".........");
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (FSplash.Hide)
        FSplash.Hide();
    if (runMode == 1 || runMode == 2)
        SafeSetFocus(Edit1);
}

void TfrmMain::ScanPlugins() {
    ShowLoadingText(MainText(mtScanning));
    TPinzMgr scanner; // a manager of its own: the project's ids start afresh
    scanner.LoadingWord = MainText(mtLoading);
    scanner.LoadingMsg = FSplash.Loading;
    scanner.MessageLog = messageLog.get();
    scanner.GetDevPinzList(*pinzFiles);
    ShowLoadingText(MainText(mtLoading));
}

void TfrmMain::WireTreeAndPanel() {
    TfrmMySystem& tree = *frmMySystem;
    tree.OnCheckRefresh = frmDAQList->RepaintEntry();
    tree.RunMode = &runMode;
    tree.SetShowMode(&config.ShowMode);
    tree.PinzFiles = pinzFiles.get();
    frmRegister->PinzMgr = &tree.PinzMgr();
    frmRegister->PinzFiles = pinzFiles.get();
    frmRegister->AddHook = tree.AddDeviceEntry();
    frmRegister->DetailsCallback = MakeClosure<TDetailsEvent, &TfrmProp::ShowLibraryDetails>(frmProp);
    frmIOList->OnShowPropertyList = frmProp->ShowPropertyListEntry();
    tree.OnNodeSelect = MakeClosure<TNodeSelectEvent, &TfrmProp::OnSelect_MySystemNode>(frmProp);
    tree.OnNodeFree = MakeClosure<TNodeFreeEvent, &TfrmProp::ForgetFreedNode>(frmProp);
    tree.OnRowsChanged = MakeClosure<TTreeModifiedEvent, &TfrmProp::RefreshRows>(frmProp);
}

void TfrmMain::WireViewsAndLists() {
    TfrmMySystem& tree = *frmMySystem;
    tree.RunUI = runUI.get();
    frmRUIList->SetRunUI(runUI.get());
    frmDAQList->SetRunUI(runUI.get());
    tree.TagTree = frmDAQList->Tree();
    tree.LibraryTree = frmRegister->Tree();
    tree.OnIOList = frmIOList->UpdateEntry();
    tree.OnTreeFilled = MakeClosure<TTreeFilledEvent, &TfrmMain::OnConnectReenable>(this);
    tree.OnNodeAdded = MakeClosure<TNodeAddedEvent, &TfrmProp::ShowNodeProperties>(frmProp);
    tree.SetOwnerCallback(MakeClosure<TTreeModifiedEvent, &TfrmMain::OnProjectChanged>(this));
    tree.OnCreateDockWindow = MakeClosure<TDockWindowFactory, &TfrmMain::CreateToolPanel>(this);
    tree.OnRemoveDockWindow = MakeClosure<TDockWindowRemover, &TfrmMain::FreeObject>(this);
    tree.OnPlaceDockWindow = MakeClosure<TDockWindowPlacer, &TfrmMain::DockPluginWindow>(this);
    tree.OnTagListChange = frmDAQList->PortRenamedEntry();
    tree.OnRename = frmDAQList->AddressChangedEntry();
    frmIOList->OnAddTag = frmDAQList->AddTagEntry();
    frmIOList->OnRemoveTag = frmDAQList->RemoveTagEntry();
    frmDAQList->OnTagChanged = MakeClosure<TTagChangedEvent, &TfrmMain::OnProjectChanged>(this);
    frmDAQList->OnTagsChanged = {[](void* self, void* sender) {
                                     auto* main = static_cast<TfrmMain*>(self);
                                     if (main->frmIOList)
                                         main->frmIOList->RefreshFilter(sender);
                                 },
                                 this};
    frmDAQList->OnDelDAQSource = MakeClosure<TDelDAQSourceEvent, &TfrmMain::OnDelDAQSource>(this);
}

void TfrmMain::WireProject() {
    TfrmProject& project = *frmProject;
    project.SetRunUI(runUI.get());
    project.SetDAQListTree(frmDAQList->Tree());
    project.DeviceTree = &frmMySystem->Tree();
    project.SetWorkSpaceManager(workSpaces.get());
    project.SetCsvRule(&frmDAQList->CSVRule);
    project.OnProjectChanged = MakeClosure<TProjectChangedEvent, &TfrmMain::OnProjectChanged>(this);
    project.OnCreatePanel = MakeClosure<TToolPanelFactory, &TfrmMain::CreateToolPanel>(this);
    project.OnFreePanel = {[](void* self, QWidget* panel, TProjectInfo*) {
                               static_cast<TfrmMain*>(self)->FreeObject(panel, nullptr);
                           },
                           this};
    project.OnShowPanel = {[](void* self, QWidget* control, bool show) {
                               static_cast<TfrmMain*>(self)->DockPluginWindow(control, show ? 1 : 0);
                           },
                           this};
    project.OnViewMoved = MakeClosure<TViewMovedEvent, &TfrmMain::OnViewWindowMoved>(this);
    project.OnConnectSwitch = MakeClosure<TToolFlagEvent, &TfrmMain::setDAQConnect>(this);
    project.OnRunSwitch = MakeClosure<TToolFlagEvent, &TfrmMain::SetDAQRun>(this);
    project.OnLogSwitch = MakeClosure<TToolLogEvent, &TfrmMain::setDAQLog>(this);
    frmDAQList->SetProjectRows(&project.PropList());
    frmDAQList->Logger().ProjectInfo = project.GetProjectInfo();
    projectChangeQuery = [this] { return !frmProject || frmProject->QueryPermission(0); };
    projectFile->Project = frmProject;
    projectFile->MySystem = frmMySystem;
    projectFile->DAQList = frmDAQList;
    projectFile->IOList = frmIOList;
    // The file is read whole before this runs: the open project is cleared only for one that loads.
    projectFile->OnBeforeLoad = [this] { ClearProject(false); };
    frmProjectList->ProjectFile = projectFile.get();
}

void TfrmMain::RunDefinitionBranch() {
    TfrmMySystem& tree = *frmMySystem;
    tree.SetShowMode(&config.ShowMode);
    xprFile = commandFile;
    tree.OnNodeSelect = MakeClosure<TNodeSelectEvent, &TfrmProp::OnSelect_MySystemNode>(frmProp);
    tree.OnNodeFree = MakeClosure<TNodeFreeEvent, &TfrmProp::ForgetFreedNode>(frmProp);
    tree.SetOwnerCallback(MakeClosure<TTreeModifiedEvent, &TfrmMain::OnProjectChanged>(this));
    tree.OnTagListChange = frmDAQList->PortRenamedEntry();
    tree.OnRename = frmDAQList->AddressChangedEntry();
    tree.PinzMgr().XprMgr->MainForm = this;
    if (!tree.LoadXprFile(xprFile, *pinzFiles)) {
        QV_TRACE(2, "TfrmMain::TimerInitTimer", "run-mode definition not loaded : %s", xprFile.c_str());
        if (FSplash.Hide)
            FSplash.Hide();
        setEnabled(true);
        close(); // the program ends
        return;
    }
    const TXprMgr& definition = *tree.PinzMgr().XprMgr;
    titleText = definition.Caption;
    versionText = definition.VersionText;
    buildText = definition.BuildText;
    setWindowTitle(QString::fromStdString(titleText));
    if (FSplash.Show)
        FSplash.Show(qApp, 1, versionText.c_str(), buildText.c_str(), definition.Logo.get(), 0xFFFFFF, 0);
    SetXprToolbar();
    SetXprMenu();
    actConnect->setEnabled(true);
    btnConnect->setEnabled(true);
    btnConnect->setIcon(Image(10));
    const QList<QAction*> help = miHelp->actions();
    if (help.size() > 3)
        help[3]->setText(QString::fromStdString("   " + titleText + "..."));
    DistributeLocals();
    setEnabled(true);
    raise();
    activateWindow();
    if (tree.Tree().isEnabled() && tree.Tree().isVisible())
        tree.Tree().setFocus();
    if (FSplash.Hide)
        FSplash.Hide();
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
