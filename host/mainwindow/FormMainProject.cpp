// The project commands of the main window: New, Open (dialog, drop, command line), Save, Save As,
// the modified marker in the caption, clearing every window for a new project, and the host's part
// of a tool's project.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "ClsMainTexts.h"
#include "QVErrors.h"
#include "ClsPinzMgr.h"
#include "ClsPrjWizard.h"
#include "ClsProjectFile.h"
#include "ClsPrjWatchdog.h"
#include "ClsRunUI.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "ClsSystemTreeView.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProp.h"
#include "FormRUIList.h"
#include "FormRegister.h"
#include "QVQString.h"

namespace {
std::string FolderOf(const std::string& path) {
    return QFileInfo(Q(path)).absolutePath().toStdString();
}

// Sets a flag back to what it was on every way out of a scope.
class TRestore {
public:
    explicit TRestore(bool& flag) : FFlag(flag), FValue(flag) {}
    ~TRestore() { FFlag = FValue; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    bool& FFlag;
    bool FValue;
};

// The system's file dialogs; a save name without an extension gets the default one.
std::string RunFileDialog(QWidget* owner, const std::string& title, const std::string& folder,
                          const std::string& filter, const std::string& proposed, bool save) {
    if (!save)
        return QFileDialog::getOpenFileName(owner, Q(title), Q(folder), Q(filter)).toStdString();
    QFileDialog dialog(owner, Q(title), Q(folder), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("qvp");
    if (!proposed.empty())
        dialog.selectFile(Q(proposed));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front().toStdString()
               : std::string();
}

// A chosen save name gets the extension when it has none.
std::string WithExtension(std::string path, const std::string& extension) {
    if (!path.empty() && QFileInfo(Q(path)).suffix().isEmpty())
        path += "." + extension;
    return path;
}
} // namespace

std::string TfrmMain::ChooseProjectFile(const std::string& title, const std::string& folder,
                                        const std::string& filter, const std::string& proposed, bool save) {
    return FileDialog ? FileDialog(title, folder, filter, proposed, save)
                      : RunFileDialog(this, title, folder, filter, proposed, save);
}

std::string TfrmMain::ProjectFileName() const {
    return projectFile ? projectFile->FileName() : std::string();
}

void TfrmMain::SetProjectCaption(const std::string& path, bool marked) {
    std::string caption = titleText;
    if (marked)
        caption += path.empty() ? " - *" : " - [" + path + "*]";
    else if (!path.empty() && !ModeIn(runMode, {8, 9, 10, 11, 14, 15}))
        caption += " - [" + path + "]";
    setWindowTitle(Q(caption));
    if (trayIcon)
        trayIcon->setToolTip(windowTitle());
}

void TfrmMain::EnableProjectCommands(bool enabled) {
    for (QAction* a : {actProjectNew, actProjectList, actProjectOpen})
        a->setEnabled(enabled);
    for (QToolButton* b : {btnProjectNew, btnProjectList, btnProjectOpen})
        b->setEnabled(enabled);
}

void TfrmMain::EnableOpenCommands(bool enabled) {
    EnableProjectCommands(enabled);
    for (QAction* a : {actConnect, actLogView})
        a->setEnabled(enabled && a != actLogView);
    btnConnect->setEnabled(enabled);
    btnLogView->setEnabled(false);
}

void TfrmMain::ShowProjectError(const std::string& text) {
    QV_TRACE(2, "TfrmMain", "project file error : %s", text.c_str());
    MessageLine(text, 4);
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    ShowMsgBox(Q(text).toHtmlEscaped().toStdString(), MainText(mtOk).empty() ? "OK" : MainText(mtOk));
}

int TfrmMain::AskSaveQuestion() {
    const std::string name = QFileInfo(Q(ProjectFileName())).fileName().toHtmlEscaped().toStdString();
    const std::string text = "<p><b><font size=\"2\"  color=\"#00B050\">" + name +
                             "</font></b></p><p>&nbsp;</p>" + MainText(mtSaveQuestion);
    switch (MsgBoxChoice(text, MainText(mtOk), MainText(mtNo), 3, 0, MainText(mtDontSave))) {
    case TfrmMsg::mrOk:
        return SaveCurrentProject() ? 1 : -1;
    case TfrmMsg::mrIgnore:
        return 0;
    default:
        return -1;
    }
}

void TfrmMain::actProjectNewExecute() {
    if (projectChangeQuery && !projectChangeQuery())
        return;
    if (projectModified && AskSaveQuestion() < 0)
        return;
    if (initDone && frmMySystem) {
        TPrjWizard wizard;
        wizard.LibraryTree = frmRegister->Tree();
        wizard.IOListTree = frmIOList->vst;
        wizard.ViewListTree = frmRUIList->vst;
        wizard.DeviceTree = &frmMySystem->Tree();
        wizard.TagTree = frmDAQList->Tree();
        wizard.Locals = locals.get();
        wizard.PinzFiles = pinzFiles.get();
        wizard.PinzMgr = &frmMySystem->PinzMgr();
        const int result = wizard.Execute(this);
        if (result == 1 || result == -1)
            return; // the wizard built the project, or the choice was cancelled
    }
    ClearProject(false);
}

void TfrmMain::ClearProject(bool closing) {
    const bool definition = frmMySystem && frmMySystem->PinzMgr().XprMgr->Loaded;
    if (frmProp)
        frmProp->ForgetNode();
    if (definition) {
        frmDAQList->SetNew(false);
        frmIOList->Clear();
        frmMySystem->Clear(false);
        frmRegister->FreeUserDevices();
        actConnect->setChecked(false);
        actConnect->setEnabled(true);
        btnConnect->setChecked(false);
        btnConnect->setEnabled(true);
    } else {
        actProjectList->setEnabled(false);
        actProjectOpen->setEnabled(false);
        btnProjectList->setEnabled(false);
        btnProjectOpen->setEnabled(false);
        if (!closing && ModeIn(runMode, {1, 2, 3}))
            frmRegister->LoadDeviceList("", true);
        if (frmProject)
            frmProject->SetNew(closing);
        if (projectFile && !FLoadingProject) // a project being read keeps its new name
            projectFile->Clear();
        if (runUI)
            runUI->ClearPinzDll();
        if (frmDAQList)
            frmDAQList->SetNew(false);
        if (frmIOList)
            frmIOList->Clear();
        if (frmMySystem)
            frmMySystem->Clear(closing);
        if (frmRegister) {
            frmRegister->SetRenewEnabled(true);
            frmRegister->FreeUserDevices();
        }
        // Connect comes back with the first device (the tree's re-enable closure) or an opened project.
        actConnect->setChecked(false);
        actConnect->setEnabled(false);
        btnConnect->setChecked(false);
        actProjectList->setEnabled(true);
        actProjectOpen->setEnabled(true);
        btnProjectList->setEnabled(true);
        btnProjectOpen->setEnabled(true);
    }
    actSaveasPrj->setEnabled(false);
    btnSaveasPrj->setEnabled(false);
    actLogView->setEnabled(false);
    btnLogView->setEnabled(false);
    SetProjectCaption({}, false);
    actProjectSave->setEnabled(true);
    btnProjectSave->setEnabled(true);
    projectModified = false;
    if (definition)
        return;
    if (frmProject && !closing)
        frmProject->SelectFirst();
    autoStep = NoAutoStep;
    if (watchdog)
        watchdog->State = TPrjWatchdog::psNew;
}

void TfrmMain::actProjectOpenExecute() {
    if (runMode != 0 || (projectChangeQuery && !projectChangeQuery()))
        return;
    const TXprMgr* definition = frmMySystem ? frmMySystem->PinzMgr().XprMgr.get() : nullptr;
    const std::string filter = definition && definition->Loaded && !definition->Filter.empty()
                                   ? definition->Filter
                                   : MainText(mtOpenFilter);
    const std::string path = ChooseProjectFile(MainText(mtOpenTitle), config.LastPath, filter, {}, false);
    if (!path.empty())
        OpenProject(path);
}

bool TfrmMain::OpenProject(const std::string& path) {
    if (!QFileInfo(Q(path)).isFile() || !btnProjectOpen->isEnabledTo(this)) // not while connected or busy
        return false;
    TXprMgr* definition = frmMySystem ? frmMySystem->PinzMgr().XprMgr.get() : nullptr;
    const TRestore keepInit(initDone); // every way out leaves it as it was
    if (definition && definition->Loaded) {
        EnableOpenCommands(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        initDone = false;
        actProjectNewExecute();
        initDone = true;
        config.LastPath = FolderOf(path);
        definition->OpenFile(path);
        if (trayIcon)
            trayIcon->setToolTip(windowTitle());
        actSaveasPrj->setEnabled(true);
        btnSaveasPrj->setEnabled(true);
        QApplication::restoreOverrideCursor();
        EnableOpenCommands(true);
        projectModified = false;
        actProjectSave->setEnabled(false);
        btnProjectSave->setEnabled(false);
        return true;
    }
    if (projectChangeQuery && !projectChangeQuery())
        return false;
    initDone = false;
    if (projectModified && AskSaveQuestion() < 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnableOpenCommands(false);
    // The file is read and checked first; only a file that loads clears the open project.
    {
        const TRestore loading(FLoadingProject);
        FLoadingProject = true;
        try {
            projectFile->LoadFromFile(path);
        } catch (...) {
            // A file that cannot be read changed nothing; the open project stays as it was.
            EnableOpenCommands(true);
            actConnect->setEnabled(frmMySystem && !frmMySystem->IsEmpty());
            btnConnect->setEnabled(actConnect->isEnabled());
            ShowProjectError(MainText(mtOpenFailed) + " : " + path + " : " + CurrentExceptionText());
            return false;
        }
    }
    config.LastPath = FolderOf(path);
    if (watchdog)
        watchdog->SetOpened(path);
    frmRegister->SetRenewEnabled(false);
    SetProjectCaption(path, false);
    actSaveasPrj->setEnabled(true);
    btnSaveasPrj->setEnabled(true);
    EnableOpenCommands(true);
    projectModified = false;
    actProjectSave->setEnabled(false);
    btnProjectSave->setEnabled(false);
    const TProjectInfo* info = frmProject->GetProjectInfo();
    if (info && info->Layout != 0)
        ApplyBuiltInLayout(info->Layout);
    if (info && info->RunMode > 0) {
        if (frmMySystem && frmMySystem->RefusedSettings() > 0) {
            // Settings were refused and defaults stand in: nothing talks to a device before the
            // user has looked.
            MessageLine(
                "the project is not connected by itself: " + std::to_string(frmMySystem->RefusedSettings()) +
                    " of its settings lie outside their ranges (see the messages before)",
                4);
        } else {
            autoStep = 0; // the automatic chain starts from its first step
            TimerFileOpenDoIt->start();
        }
    }
    LMDDockSite1->tabifyDockWidget(FPanels[pSupportDev], FPanels[pProjectList]);
    QApplication::restoreOverrideCursor();
    raise();
    activateWindow();
    return true;
}

void TfrmMain::DropFiles(const std::vector<std::string>& paths) {
    if (!paths.empty())
        OpenProject(paths.front());
}

bool TfrmMain::WriteProject(const std::string& path) {
    try {
        projectFile->SaveToFile(path);
        return true;
    } catch (...) {
        ShowProjectError(MainText(mtSaveFailed) + " : " + path + " : " + CurrentExceptionText());
        return false;
    }
}

bool TfrmMain::WriteProjectAs(const std::string& path) {
    // The user layout goes into the project first, so the file carries the current arrangement.
    const TProjectInfo* info = frmProject ? frmProject->GetProjectInfo() : nullptr;
    if (info && info->Layout == 2)
        StoreProjectLayout();
    if (!WriteProject(path))
        return false;
    SetProjectCaption(path, false);
    actSaveasPrj->setEnabled(true);
    btnSaveasPrj->setEnabled(true);
    projectModified = false;
    actProjectSave->setEnabled(false);
    btnProjectSave->setEnabled(false);
    return true;
}

std::string TfrmMain::SaveDefinitionAs(int title) {
    TXprMgr& definition = *frmMySystem->PinzMgr().XprMgr;
    const std::string chosen =
        WithExtension(ChooseProjectFile(MainText(title), config.LastPath, definition.Filter,
                                        QFileInfo(Q(definition.CurrentFile)).fileName().toStdString(), true),
                      definition.Extension.empty() ? "xpr" : definition.Extension);
    if (chosen.empty())
        return {};
    definition.SaveFile(chosen);
    SetProjectCaption(chosen, false);
    actSaveasPrj->setEnabled(true);
    btnSaveasPrj->setEnabled(true);
    return chosen;
}

bool TfrmMain::SaveCurrentProject() {
    const std::string current = ProjectFileName();
    if (!current.empty() && QFileInfo(Q(current)).isFile())
        return WriteProjectAs(current);
    const std::string chosen =
        WithExtension(ChooseProjectFile(MainText(mtSaveTitle), config.LastPath, MainText(mtSaveFilter),
                                        QFileInfo(Q(current)).fileName().toStdString(), true),
                      "qvp");
    if (chosen.empty() || !WriteProjectAs(chosen))
        return false;
    config.LastPath = FolderOf(chosen);
    return true;
}

bool TfrmMain::DefinitionLoaded() const {
    return frmMySystem && frmMySystem->PinzMgr().XprMgr && frmMySystem->PinzMgr().XprMgr->Loaded;
}

void TfrmMain::actProjectSaveExecute() {
    if (projectChangeQuery && !projectChangeQuery())
        return;
    if (!DefinitionLoaded()) {
        SaveCurrentProject();
        return;
    }
    if (const std::string chosen = SaveDefinitionAs(mtSaveTitle); !chosen.empty())
        config.LastPath = FolderOf(chosen);
}

void TfrmMain::actSaveasPrjExecute() {
    if (projectChangeQuery && !projectChangeQuery())
        return;
    if (DefinitionLoaded()) {
        SaveDefinitionAs(mtSaveAsTitle);
        return;
    }
    // Save As keeps the dialog folder of the last Open or Save.
    const std::string chosen = WithExtension(
        ChooseProjectFile(MainText(mtSaveAsTitle), config.LastPath, MainText(mtSaveAsFilter), {}, true),
        "qvp");
    if (!chosen.empty())
        WriteProjectAs(chosen);
}

void TfrmMain::OnProjectChanged(void*) {
    if (runMode == 8)
        return;
    if (ModeIn(runMode, {1, 2, 10, 12, 13}) && !FToolScreenMissing) {
        if (hmiTool && hmiTool->ModifiedHook)
            hmiTool->ModifiedHook(this, &hmiTool->ModifiedHook);
        return;
    }
    if (projectModified)
        return;
    const TXprMgr* definition = frmMySystem ? frmMySystem->PinzMgr().XprMgr.get() : nullptr;
    if (definition && definition->Loaded) {
        SetProjectCaption(definition->CurrentFile, true);
    } else if (ProjectFileName().empty()) {
        SetProjectCaption({}, true);
    } else if (runMode == 9) {
        actProjectSaveExecute(); // saved at once instead of marked
        return;
    } else {
        SetProjectCaption(ProjectFileName(), true);
    }
    projectModified = true;
    actProjectSave->setEnabled(true);
    btnProjectSave->setEnabled(true);
}

void TfrmMain::OnToolProjectLoad(pugi::xml_node node, const std::string& fileName) {
    const pugi::xml_node system = node.child("System");
    const pugi::xml_node userTag = node.child("UserTag");
    frmRegister->LoadDeviceList(FolderOf(fileName), false);
    frmProject->SetNew(false);
    frmMySystem->LoadSystem(fileName, system);
    frmDAQList->LoadTags(node, userTag);
    if (ModeIn(runMode, {10, 12, 13})) {
        FToolProjectFile = fileName; // the project window keeps the name by reference
        frmProject->LoadProjectFile(&FToolProjectFile, node.child("General"), userTag,
                                    node.child("WorkSpace"), {}, node.child("UIList"));
    }
}

void TfrmMain::OnToolProjectSave(pugi::xml_node node, const std::string& fileName) {
    const pugi::xml_node system = node.append_child("System");
    const pugi::xml_node userTag = node.append_child("UserTag");
    if (ModeIn(runMode, {10, 12, 13})) {
        FToolProjectFile = fileName;
        frmProject->SaveProjectFile(&FToolProjectFile, node.append_child("General"), userTag,
                                    node.append_child("WorkSpace"), node.append_child("UIList"));
    }
    frmMySystem->SaveSystem(fileName, system);
    frmDAQList->SaveTags(node, userTag);
}
