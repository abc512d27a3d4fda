/*
 * Takes the main window from built to ready for work. StartSequence goes through numbered steps:
 * captions and splash, the tool screen, the log schedule, the plug-in scan, the wiring of the
 * forms, an empty project and then the file of the command line. The run mode decides which steps
 * apply, and an .xpr file leaves the sequence early for RunDefinitionBranch, which finishes the
 * start in its own way. FScanned is shared by the two plug-in scans and released when the sequence
 * ends. The order matters, since later steps use the objects, texts and lists that earlier ones
 * set.
 */
#include "ClsMainStartup.h"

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
#include "ClsMainDocking.h"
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

TMainStartup::TMainStartup(TfrmMain& window) : FMain(window) {}

void TMainStartup::ShowLoadingText(const std::string& text) {
    // Progress texts appear in the listed modes only; in the others, the plain mode 0 among them,
    // the call does nothing.
    if (FMain.ModeIn(FMain.runMode, {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15}))
        FMain.Splash(text);
}

// The result tells whether the tool screen is visible now, so hiding it gives false as well, and
// so does having no tool.
bool TMainStartup::ShowToolScreen(bool show) {
    if (!FMain.hmiTool)
        return false;
    if (!show) {
        // The device tree's copy of the link has to go before the tool is hidden, or the tree
        // could call into a library that is no longer there.
        FMain.FLaunchers->ForgetHMILink();
        FMain.hmiTool->HideTool();
        FMain.actHMI->setChecked(false);
        return false;
    }
    const bool shown = FMain.hmiTool->ShowTool(FMain.LMDDockSite1);
    // The check mark follows what ShowTool achieved, not what was asked for, so a failed start
    // leaves the action unchecked.
    FMain.actHMI->setChecked(shown);
    // Copied after ShowTool, so the tree gets the hook as it stands once the tool was started;
    // ForgetHMILink takes the copy back.
    if (FMain.frmMySystem)
        FMain.frmMySystem->HMILink = FMain.hmiTool->DeviceLinkHook;
    return shown;
}

void TMainStartup::StartSequence() {
    // The destructor releases the kept libraries on every way out, both at the early return for an
    // .xpr file and at the normal end.
    struct TReleaseScanned {
        TPinzKeptLibraries& Kept;
        ~TReleaseScanned() { Kept.Release(); }
    } releaseScanned{FScanned};
    // 2 to 5
    FMain.titleText = FMain.runTitle;
    FMain.versionText = TfrmMain::VersionText;
    FMain.buildText = TfrmMain::BuildText;
    FMain.commands->SetEnabled({hcConnect, hcProjectSave}, true);
    FMain.commands->SetEnabled(hcLogView, true);
    FMain.btnConnect->setIcon(FMain.Image(10));
    FMain.btnProjectSave->setIcon(FMain.Image(6));
    FMain.btnLogView->setIcon(FMain.Image(20));
    FMain.autoStep = TfrmMain::NoAutoStep;
    // LoadLayoutNames only stored this error; here it reaches the user.
    if (!FMain.layoutError.empty())
        FMain.MessageLine("layout file not read : " + FMain.layoutError, 4);
    FMain.Splash(FMain.MainText(mtStarting) + "..");

    // 6, 7: the tool screen of a tool-screen mode. Without one the host works as the plain host.
    if (FMain.runMode >= 1) {
        // Unchecked first, so that the action does not claim a visible tool while ShowToolScreen
        // is still at work.
        FMain.actHMI->setChecked(false);
        const bool shown = ShowToolScreen(true);
        FMain.Splash(FMain.MainText(mtStarting) + "..");
        if (!shown) {
            FMain.FToolScreenMissing = true;
            // The message names the library that was tried, or "none" when there is no tool or it
            // has no path.
            const std::string library = FMain.hmiTool && !FMain.hmiTool->LibraryPath.empty()
                                            ? FMain.hmiTool->LibraryPath
                                            : std::string("none");
            QV_TRACE(2, "TMainStartup::TimerInitTimer", "tool screen not shown : %s", library.c_str());
            FMain.MessageLine("Tool screen not shown, library missing or not loaded : " + library, 4);
            FMain.FDocking->ApplyModeBars();
            FMain.FLayouts->ArrangeDesignedLayout();
        } else {
            FMain.Splash(FMain.MainText(mtStarting) + "...");
        }
    }

    // 8: the dual-monitor button.
    FMain.LMDCaptionButtons1->setVisible(QGuiApplication::screens().size() == 2 &&
                                         !FMain.ModeIn(FMain.runMode, {10, 11, 14, 15}));

    // 9: the project's log schedule reports to the message log and hands its decisions to the host.
    if (auto* link = dynamic_cast<TLogScheduleLink*>(&FMain.frmProject->Schedule())) {
        // The cast succeeds only when the project's schedule is a TLogScheduleLink; another kind
        // of schedule is left without log and handler. The closure points to the window, which
        // therefore has to outlive the schedule's use of it.
        link->Schedule().MessageLog = FMain.messageLog.get();
        link->Schedule().OnSchedule = MakeClosure<TScheduleEvent, &TfrmMain::OnLogCommand>(&FMain);
    }

    // 10: the device library's texts, the tag list's temporary folder.
    FMain.frmRegister->Language = FMain.locals.get();
    FMain.frmDAQList->SetTempDir();

    // 11 to 14
    FMain.connectState = 0;
    // The window takes no input while its parts are half wired. It is enabled again near the end
    // of this method, or by RunDefinitionBranch on its success and its failure path alike.
    FMain.setEnabled(false);
    THostWiring::SharePanel(FMain.FDocking->Parts());
    FMain.FLanguages->SetLocals();
    FMain.Splash(FMain.MainText(mtStarting) + "....");

    // 15: what the command line gave.
    if (HasExtension(FMain.commandFile, ".xpr")) {
        // The definition replaces all the steps below: in this case there is no plug-in scan, no
        // run UI and no empty project.
        RunDefinitionBranch();
        return;
    }
    FMain.versionText = TfrmMain::VersionText;
    // Shown only for a plain start without a project file. The splash functions can be null, so
    // Show and Hide are tested before each call.
    if (!HasExtension(FMain.commandFile, ".qvp") && FMain.runMode == 0 && FMain.FSplash.Show)
        FMain.FSplash.Show(qApp, 2, (FMain.versionText + "." + TfrmMain::BuildNumber).c_str(),
                           FMain.buildText.c_str(), nullptr, 0xFFFFFF, 0);

    // 16, 17
    FMain.btnVer->setText(QString::fromStdString(FMain.versionText + "." + TfrmMain::BuildNumber));
    FMain.actTimeUtil->setVisible(FMain.timeTool->FileExists);
    FMain.actTcpServer->setVisible(false);
    FMain.actHMI->setVisible(FMain.hmiTool && FMain.hmiTool->FileExists);
    FMain.actMessageUtil->setVisible(FMain.messageTool->FileExists);

    // 18: the device plug-ins of the plug-in folder.
    ScanPlugins();

    // 19 to 21
    FMain.initDone = true;
    FMain.actLogTime->setVisible(false);
    FMain.pnlLogInfo->hide();
    FMain.runUI = std::make_unique<TRunUI>(&FMain, FMain.MainText(mtLoading), false);
    FMain.runUI->LoadingMsg = FMain.FSplash.Loading;
    FMain.runUI->RuiBox = FMain.LMDScrollBox1;
    // The closure is a plain function with an object pointer, so the lambda captures nothing and
    // gets the window back through self.
    FMain.runUI->OnPropModified = {
        [](void* self, void* sender, int) { static_cast<TfrmMain*>(self)->OnProjectChanged(sender); },
        &FMain};
    if (FMain.ModeIn(FMain.runMode, {0, 8, 9, 10, 11, 12, 13, 14, 15})) {
        // Set for this listing only. What the run UI loads later does not go into FScanned, which
        // is released at the end of the sequence while the run UI lives on.
        FMain.runUI->KeepScanned = &FScanned;
        FMain.runUI->GetRunPluginUIList(FMain.runUI->PluginPath, "*.rpu");
        FMain.runUI->KeepScanned = nullptr;
    }
    // Hooked up after the first SetLocals, so it serves the later changes of language.
    FMain.locals->OnChange = [this](void*) { FMain.FLanguages->ApplyLanguage(); };
    ShowLoadingText(FMain.MainText(mtLoading) + "..");

    // 22 to 25
    FMain.frmMySystem->RunMode = &FMain.runMode;
    // The form gets the addresses of the run mode and the show mode, not their values, so it sees
    // a later change without being told. Both belong to the window.
    FMain.frmMySystem->SetShowMode(&FMain.config.ShowMode);
    THostWiring::Library(FMain.FDocking->Parts());
    ShowLoadingText(FMain.MainText(mtLoading) + "...");
    FMain.frmRegister->LoadingMsg = FMain.FSplash.Loading;
    // The folder is made absolute: "plants/a.qvp" started from /home/u gives /home/u/plants.
    // Without a command file it stays empty.
    const std::string projectFolder =
        FMain.commandFile.empty()
            ? std::string()
            : QFileInfo(QString::fromStdString(FMain.commandFile)).absolutePath().toStdString();
    FMain.frmRegister->LoadDeviceList(projectFolder, true);
    ShowLoadingText(FMain.MainText(mtLoading) + "....");
    // Follows the plug-in listing, so that the view list gets a run UI that is already filled.
    FMain.frmRUIList->SetRunUI(FMain.runUI.get());
    THostWiring::Session(FMain.runControl.get(), FMain.projectSession.get(), FMain.FDocking->Parts());
    THostWiring::Host(FMain.FDocking->Parts(), HostHandlers());
    // Without a project form there is nothing to protect, so the change is allowed; otherwise the
    // form decides.
    FMain.projectSession->ChangeQuery = [this] {
        return !FMain.frmProject || FMain.frmProject->QueryPermission(0);
    };
    // The file is read whole before this runs: the open project is cleared only for one that loads.
    FMain.projectFile->OnBeforeLoad = [this] { FMain.ClearProject(false); };
    FMain.frmProjectList->ProjectFile = FMain.projectFile;

    // 26, 27: a new, empty project.
    FMain.frmProject->SetNew(false);
    ShowLoadingText(FMain.MainText(mtLoading) + ".....");
    FMain.FLaunchers->SetToolMenuItems();
    FMain.FLaunchers->SetLoginAction();
    ShowLoadingText(FMain.MainText(mtLoading) + "......");

    // 28: the project of the command line.
    if (FMain.ModeIn(FMain.runMode, {0, 8, 9, 10, 11, 12, 13, 14, 15})) {
        FMain.Splash(FMain.MainText(mtPanelProject) + " " + FMain.MainText(mtLoading));
        // The steps above can have marked the project as changed. Cleared here, the new empty
        // project does not count as unsaved work when OpenProject replaces it.
        FMain.projectModified = false;
        // A command file with another ending is not opened here, and the empty project stays.
        if (HasExtension(FMain.commandFile, ".qvp"))
            FMain.OpenProject(FMain.commandFile);
    }

    // 29 to 31
    ShowLoadingText(FMain.MainText(mtLoading) + ".......");
    FMain.setEnabled(true);
    ShowLoadingText(FMain.MainText(mtLoading) + "........");
    FMain.workSpaces->Locals = FMain.locals.get();
    if (FMain.config.CheckUpdate)
        TCommandParam::RunShell(TCommandParam::UpdaterProgram, {"-e"}, true);

    // 32, 33
    if (FMain.runMode == 2 && FMain.FSplash.Hide)
        FMain.FSplash.Hide();
    if (FMain.runMode == 0) {
        // Written only when it is missing, so an arrangement saved earlier is not replaced at each
        // start.
        if (!QFileInfo::exists(QString::fromStdString(FMain.defaultLayoutFile)))
            FMain.FLayouts->SaveDefaultLayout();
        FMain.MessageLine("Quorvista started. Ver=" + FMain.versionText + ", Build=" + FMain.buildText);
        FMain.raise();
        FMain.activateWindow();
    } else if (FMain.ModeIn(FMain.runMode, {1, 2, 3, 10})) {
        ShowLoadingText(FMain.MainText(mtOpening) + " " + FMain.MainText(mtLoading) + ".........");
        // isFile also refuses a folder, so the tool is handed only a path that is an existing
        // file.
        if (FMain.hmiTool && !FMain.commandFile.empty() &&
            QFileInfo(QString::fromStdString(FMain.commandFile)).isFile())
            FMain.hmiTool->OpenFile(FMain.commandFile);
    }

    // 34, 35: the caption keeps the project opened at step 28.
    FMain.SetProjectCaption(FMain.ProjectFileName(), false);
    // Cleared once more at the end, because opening and wiring can report changes the user never
    // made.
    FMain.projectModified = false;
    ShowLoadingText(FMain.MainText(mtLoading) + ".........");
    // Override cursors form a stack and this takes off one, if there is one, so the wait cursor
    // does not outlast the start.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (FMain.FSplash.Hide)
        FMain.FSplash.Hide();
    if (FMain.runMode == 1 || FMain.runMode == 2)
        FMain.SafeSetFocus(FMain.Edit1);
}

void TMainStartup::ScanPlugins() {
    ShowLoadingText(FMain.MainText(mtScanning));
    TPinzMgr scanner; // a manager of its own: the project's ids start afresh
    scanner.LoadingWord = FMain.MainText(mtLoading);
    scanner.LoadingMsg = FMain.FSplash.Loading;
    scanner.MessageLog = FMain.messageLog.get();
    // The scanner ends with this method, but what it scanned is kept in FScanned until
    // StartSequence ends, together with the run UI's plug-ins.
    scanner.KeepScanned = &FScanned;
    scanner.GetDevPinzList(*FMain.pinzFiles);
    ShowLoadingText(FMain.MainText(mtLoading));
}

// Only builds the set of callbacks and changes nothing itself. Each one leads to a method of the
// window, so the window has to outlive the forms that THostWiring::Host hands them to.
THostHandlers TMainStartup::HostHandlers() {
    THostHandlers host;
    host.TreeFilled = MakeClosure<TTreeFilledEvent, &TfrmMain::OnConnectReenable>(&FMain);
    host.ProjectChanged = MakeClosure<TTreeModifiedEvent, &TfrmMain::OnProjectChanged>(&FMain);
    host.DelDAQSource = MakeClosure<TDelDAQSourceEvent, &TfrmMain::OnDelDAQSource>(&FMain);
    host.CreatePanel = MakeClosure<TDockWindowFactory, &TfrmMain::CreateToolPanel>(&FMain);
    host.RemoveDockWindow = MakeClosure<TDockWindowRemover, &TfrmMain::FreeObject>(&FMain);
    host.PlaceDockWindow = MakeClosure<TDockWindowPlacer, &TfrmMain::DockPluginWindow>(&FMain);
    // A small adapter, because the signatures differ: the project info is dropped and FreeObject
    // gets null as its second argument.
    host.FreePanel = {[](void* self, QWidget* panel, TProjectInfo*) {
                          static_cast<TfrmMain*>(self)->FreeObject(panel, nullptr);
                      },
                      &FMain};
    // Turns the bool into the int that DockPluginWindow takes.
    host.ShowPanel = {[](void* self, QWidget* control, bool show) {
                          static_cast<TfrmMain*>(self)->DockPluginWindow(control, show ? 1 : 0);
                      },
                      &FMain};
    host.ViewMoved = MakeClosure<TViewMovedEvent, &TfrmMain::OnViewWindowMoved>(&FMain);
    host.ConnectSwitch = MakeClosure<TToolFlagEvent, &TfrmMain::setDAQConnect>(&FMain);
    host.RunSwitch = MakeClosure<TToolFlagEvent, &TfrmMain::SetDAQRun>(&FMain);
    host.LogSwitch = MakeClosure<TToolLogEvent, &TfrmMain::setDAQLog>(&FMain);
    return host;
}

// Completes the start for a run-mode definition. The tree's callbacks are connected before the
// file is loaded, so changes during loading already reach the window; title, menu and toolbar
// follow only after a successful load, because they come from the definition.
void TMainStartup::RunDefinitionBranch() {
    TfrmMySystem& tree = *FMain.frmMySystem;
    tree.SetShowMode(&FMain.config.ShowMode);
    FMain.xprFile = FMain.commandFile;
    THostWiring::TreeSelection(*FMain.frmProp, tree);
    tree.SetOwnerCallback(MakeClosure<TTreeModifiedEvent, &TfrmMain::OnProjectChanged>(&FMain));
    THostWiring::TreeRenames(tree, *FMain.frmDAQList);
    // Set before LoadXprFile, so that the main form is known while the definition is being read.
    tree.PinzMgr().XprMgr->MainForm = &FMain;
    // On failure the splash goes first, then the window is enabled and closed, and none of the
    // definition's texts are applied.
    if (!tree.LoadXprFile(FMain.xprFile, *FMain.pinzFiles)) {
        QV_TRACE(2, "TMainStartup::TimerInitTimer", "run-mode definition not loaded : %s",
                 FMain.xprFile.c_str());
        if (FMain.FSplash.Hide)
            FMain.FSplash.Hide();
        FMain.setEnabled(true);
        FMain.close(); // the program ends
        return;
    }
    const TXprMgr& definition = *tree.PinzMgr().XprMgr;
    // These replace the title, version and build texts that StartSequence set from the program's
    // own, and the splash below already shows the new ones.
    FMain.titleText = definition.Caption;
    FMain.versionText = definition.VersionText;
    FMain.buildText = definition.BuildText;
    FMain.setWindowTitle(QString::fromStdString(FMain.titleText));
    if (FMain.FSplash.Show)
        FMain.FSplash.Show(qApp, 1, FMain.versionText.c_str(), FMain.buildText.c_str(), definition.Logo.get(),
                           0xFFFFFF, 0);
    FMain.FLanguages->SetXprToolbar();
    FMain.FLanguages->SetXprMenu();
    FMain.commands->SetEnabled(hcConnect, true);
    FMain.btnConnect->setIcon(FMain.Image(10));
    const QList<QAction*> help = FMain.miHelp->actions();
    // The fourth entry of the Help menu has index 3, so the menu needs more than three entries
    // before it can be renamed.
    if (help.size() > 3)
        help[3]->setText(QString::fromStdString("   " + FMain.titleText + "..."));
    FMain.FLanguages->DistributeLocals();
    FMain.setEnabled(true);
    FMain.raise();
    FMain.activateWindow();
    // The focus is set only when the tree is enabled and visible and so can take it.
    if (tree.Tree().isEnabled() && tree.Tree().isVisible())
        tree.Tree().setFocus();
    if (FMain.FSplash.Hide)
        FMain.FSplash.Hide();
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
