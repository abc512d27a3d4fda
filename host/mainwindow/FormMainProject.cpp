// The project commands of the main window: New, Open (dialog, drop, command line), Save, Save As,
// the modified marker in the caption, clearing every window for a new project, and the host's part
// of a tool's project.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeView>

#include "ClsMainTexts.h"
#include "ClsPinzMgr.h"
#include "ClsPrjWatchdog.h"
#include "ClsRunUI.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "FormProp.h"
#include "FormRegister.h"

namespace {
bool ModeIn(int32_t mode, std::initializer_list<int32_t> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}
} // namespace

std::string TfrmMain::ProjectFileName() const {
    return {};
}

void TfrmMain::SetProjectCaption(const std::string& path, bool marked) {
    std::string caption = titleText;
    if (marked)
        caption += path.empty() ? " - *" : " - [" + path + "*]";
    else if (!path.empty() && !ModeIn(runMode, {8, 9, 10, 11, 14, 15}))
        caption += " - [" + path + "]";
    setWindowTitle(QString::fromStdString(caption));
    if (trayIcon)
        trayIcon->setToolTip(windowTitle());
}

void TfrmMain::EnableProjectCommands(bool enabled) {
    for (QAction* a : {actProjectNew, actProjectList, actProjectOpen})
        a->setEnabled(enabled);
    for (QToolButton* b : {btnProjectNew, btnProjectList, btnProjectOpen})
        b->setEnabled(enabled);
}

int TfrmMain::AskSaveQuestion() {
    const std::string name =
        QFileInfo(QString::fromStdString(ProjectFileName())).fileName().toHtmlEscaped().toStdString();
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
    if (projectModified && AskSaveQuestion() < 0)
        return;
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
    autoStep = NoAutoStep;
    if (watchdog)
        watchdog->State = TPrjWatchdog::psNew;
}

void TfrmMain::actProjectOpenExecute() {}

bool TfrmMain::OpenProject(const std::string&) {
    return false;
}

void TfrmMain::DropFiles(const std::vector<std::string>& paths) {
    if (!paths.empty())
        OpenProject(paths.front());
}

bool TfrmMain::SaveCurrentProject() {
    return false;
}

void TfrmMain::actProjectSaveExecute() {
    SaveCurrentProject();
}

void TfrmMain::actSaveasPrjExecute() {}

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

void TfrmMain::OnToolProjectLoad(pugi::xml_node, const std::string&) {}

void TfrmMain::OnToolProjectSave(pugi::xml_node, const std::string&) {}
