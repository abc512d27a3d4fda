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

#include "ClsHostWiring.h"
#include "ClsLocals.h"
#include "ClsMainLanguages.h"
#include "ClsMainLaunchers.h"
#include "ClsMainLayouts.h"
#include "ClsProjectSession.h"
#include "ClsRunControl.h"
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
        FLaunchers->ForgetHMILink();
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
    commands->SetEnabled({hcConnect, hcProjectSave}, true);
    commands->SetEnabled(hcLogView, false);
    btnConnect->setIcon(Image(10));
    btnProjectSave->setIcon(Image(6));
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
            FLayouts->ArrangeDesignedLayout();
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
    THostWiring::SharePanel(HostParts());
    FLanguages->SetLocals();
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
    locals->OnChange = [this](void*) { FLanguages->ApplyLanguage(); };
    ShowLoadingText(MainText(mtLoading) + "..");

    // 22 to 25
    frmMySystem->RunMode = &runMode;
    frmMySystem->SetShowMode(&config.ShowMode);
    THostWiring::Library(HostParts());
    ShowLoadingText(MainText(mtLoading) + "...");
    frmRegister->LoadingMsg = FSplash.Loading;
    const std::string projectFolder =
        commandFile.empty() ? std::string()
                            : QFileInfo(QString::fromStdString(commandFile)).absolutePath().toStdString();
    frmRegister->LoadDeviceList(projectFolder, true);
    ShowLoadingText(MainText(mtLoading) + "....");
    frmRUIList->SetRunUI(runUI.get());
    THostWiring::Session(runControl.get(), projectSession.get(), HostParts());
    THostWiring::Host(HostParts(), HostHandlers());
    projectSession->ChangeQuery = [this] { return !frmProject || frmProject->QueryPermission(0); };
    // The file is read whole before this runs: the open project is cleared only for one that loads.
    projectFile->OnBeforeLoad = [this] { ClearProject(false); };
    frmProjectList->ProjectFile = projectFile;

    // 26, 27: a new, empty project.
    frmProject->SetNew(false);
    ShowLoadingText(MainText(mtLoading) + ".....");
    FLaunchers->SetToolMenuItems();
    FLaunchers->SetLoginAction();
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
            FLayouts->SaveDefaultLayout();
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

THostParts TfrmMain::HostParts() {
    return {frmMySystem, frmRegister, frmIOList, frmDAQList, frmProject, frmProp, runUI.get(),
            runUI.get(), workSpaces.get(), pinzFiles.get(), projectFile};
}

THostHandlers TfrmMain::HostHandlers() {
    THostHandlers host;
    host.TreeFilled = MakeClosure<TTreeFilledEvent, &TfrmMain::OnConnectReenable>(this);
    host.ProjectChanged = MakeClosure<TTreeModifiedEvent, &TfrmMain::OnProjectChanged>(this);
    host.DelDAQSource = MakeClosure<TDelDAQSourceEvent, &TfrmMain::OnDelDAQSource>(this);
    host.CreatePanel = MakeClosure<TDockWindowFactory, &TfrmMain::CreateToolPanel>(this);
    host.RemoveDockWindow = MakeClosure<TDockWindowRemover, &TfrmMain::FreeObject>(this);
    host.PlaceDockWindow = MakeClosure<TDockWindowPlacer, &TfrmMain::DockPluginWindow>(this);
    host.FreePanel = {[](void* self, QWidget* panel, TProjectInfo*) {
                          static_cast<TfrmMain*>(self)->FreeObject(panel, nullptr);
                      },
                      this};
    host.ShowPanel = {[](void* self, QWidget* control, bool show) {
                          static_cast<TfrmMain*>(self)->DockPluginWindow(control, show ? 1 : 0);
                      },
                      this};
    host.ViewMoved = MakeClosure<TViewMovedEvent, &TfrmMain::OnViewWindowMoved>(this);
    host.ConnectSwitch = MakeClosure<TToolFlagEvent, &TfrmMain::setDAQConnect>(this);
    host.RunSwitch = MakeClosure<TToolFlagEvent, &TfrmMain::SetDAQRun>(this);
    host.LogSwitch = MakeClosure<TToolLogEvent, &TfrmMain::setDAQLog>(this);
    return host;
}

void TfrmMain::RunDefinitionBranch() {
    TfrmMySystem& tree = *frmMySystem;
    tree.SetShowMode(&config.ShowMode);
    xprFile = commandFile;
    THostWiring::TreeSelection(*frmProp, tree);
    tree.SetOwnerCallback(MakeClosure<TTreeModifiedEvent, &TfrmMain::OnProjectChanged>(this));
    THostWiring::TreeRenames(tree, *frmDAQList);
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
    FLanguages->SetXprToolbar();
    FLanguages->SetXprMenu();
    commands->SetEnabled(hcConnect, true);
    btnConnect->setIcon(Image(10));
    const QList<QAction*> help = miHelp->actions();
    if (help.size() > 3)
        help[3]->setText(QString::fromStdString("   " + titleText + "..."));
    FLanguages->DistributeLocals();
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
