// The main window's side of the project commands (the commands themselves are the project
// session's, host/session/ClsProjectSession.h): the file dialogs, the save question, the wizard,
// the error notice, the wait cursor, the caption with the modified marker, and the layout of an
// opened project; the command handlers hand the commands to the session.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <QTreeWidget>

#include "ClsMainTexts.h"
#include "ClsPrjWizard.h"
#include "ClsProjectSession.h"
#include "ClsSystemTreeView.h"
#include "ClsToolBase.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormRUIList.h"
#include "FormRegister.h"
#include "QVQString.h"

namespace {
// The system's file dialogs; a save name without an extension gets the default one.
std::string RunFileDialog(QWidget* owner, const std::string& title, const std::string& folder,
                          const std::string& filter, const std::string& proposed, bool save) {
    // A cancelled open dialog gives a null QString, so the caller gets an empty string, the same
    // answer as from a cancelled save. The proposed name plays no part in opening.
    if (!save)
        return QFileDialog::getOpenFileName(owner, Q(title), Q(folder), Q(filter)).toStdString();
    // The static getSaveFileName has no parameter for a default suffix, so saving builds a dialog
    // object of its own.
    QFileDialog dialog(owner, Q(title), Q(folder), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("qvp");
    if (!proposed.empty())
        dialog.selectFile(Q(proposed));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front().toStdString()
               : std::string();
}
} // namespace

// Gives the session its links to the window. Run mode and last path go in as addresses, so both
// sides work on the same variables; the callbacks capture this and look up windows and members
// when they are called, not now.
void TfrmMain::BuildProjectSession() {
    TProjectSession& session = *projectSession;
    session.RunMode = &runMode;
    session.LastPath = &config.LastPath;
    session.ChooseFile = [this](const std::string& title, const std::string& folder,
                                const std::string& filter, const std::string& proposed, bool save) {
        // Chosen anew at each call: a FileDialog set on the window replaces the system's dialogs
        // and gets the same arguments.
        return FileDialog ? FileDialog(title, folder, filter, proposed, save)
                          : RunFileDialog(this, title, folder, filter, proposed, save);
    };
    // Answers 1 for save, 0 for going on without saving and -1 for everything else, such as No.
    // Nothing is saved here, unlike in AskSaveOnClose, which saves by itself.
    session.AskSave = [this] {
        // The message is markup, so the name has to be escaped: a&b.qvp goes in as a&amp;b.qvp.
        const std::string name = QFileInfo(Q(ProjectFileName())).fileName().toHtmlEscaped().toStdString();
        const std::string text = "<p><b><font size=\"2\"  color=\"#00B050\">" + name +
                                 "</font></b></p><p>&nbsp;</p>" + MainText(mtSaveQuestion);
        switch (MsgBoxChoice(text, MainText(mtOk), MainText(mtNo), 3, 0, MainText(mtDontSave))) {
        case TfrmMsg::mrOk:
            return 1;
        case TfrmMsg::mrIgnore:
            return 0;
        default:
            return -1;
        }
    };
    session.RunWizard = [this] {
        TPrjWizard wizard;
        // The wizard works on the trees of the live windows, so these windows must exist by the
        // time the session runs it.
        wizard.LibraryTree = frmRegister->Tree();
        wizard.IOListTree = frmIOList->vst;
        wizard.ViewListTree = frmRUIList->vst;
        wizard.DeviceTree = &frmMySystem->Tree();
        wizard.TagTree = frmDAQList->Tree();
        wizard.Locals = locals.get();
        wizard.PinzFiles = pinzFiles.get();
        wizard.PinzMgr = &frmMySystem->PinzMgr();
        return wizard.Execute(this);
    };
    session.ShowError = [this](const std::string& text) {
        // An override cursor would also cover the message box. Only one level is taken off; a
        // later WaitCursor(false) then finds an empty stack, which Qt ignores.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        ShowMsgBox(Q(text).toHtmlEscaped().toStdString(), MainText(mtOk).empty() ? "OK" : MainText(mtOk));
    };
    // Qt stacks override cursors, so each call with true needs its own call with false.
    session.WaitCursor = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    session.OnCaption = [this](const std::string& path, bool marked) { SetProjectCaption(path, marked); };
    session.ToolTakesChange = [this] {
        // False means that the tool does not take the change. In these modes, with its screen
        // present, the answer is true even when the tool has set no hook.
        if (!ModeIn(runMode, {1, 2, 10, 12, 13}) || FToolScreenMissing)
            return false;
        if (hmiTool && hmiTool->ModifiedHook)
            hmiTool->ModifiedHook(this, &hmiTool->ModifiedHook);
        return true;
    };
    session.OnLayout = [this](int layout) { ApplyBuiltInLayout(layout); };
    session.OnOpened = [this] {
        // tabifyDockWidget lays its second argument over the first, so the project list becomes a
        // tab on the pSupportDev panel.
        LMDDockSite1->tabifyDockWidget(FPanels[pSupportDev], FPanels[pProjectList]);
        raise();
        activateWindow();
    };
    session.OnDefinitionOpened = [this] {
        if (trayIcon)
            trayIcon->setToolTip(windowTitle());
    };
    session.BeforeSave = [this] { StoreProjectLayout(); };
    session.OnMessage = [this](const std::string& text, int level) { MessageLine(text, level); };
}

std::string TfrmMain::ProjectFileName() const {
    return projectSession->FileName();
}

// With the title Host and the path a.qvp, a marked project gives "Host - [a.qvp*]" and an unmarked
// one "Host - [a.qvp]". Marked without a path it is "Host - *". The modes listed below leave out
// the path of an unmarked project, but still show a marked one.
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

// ---- the commands

void TfrmMain::actProjectNewExecute() {
    projectSession->New();
}

// FormCloseQuery calls this with true when there is no tool library to unload.
void TfrmMain::ClearProject(bool closing) {
    projectSession->Clear(closing);
}

void TfrmMain::actProjectOpenExecute() {
    projectSession->OpenCommand();
}

bool TfrmMain::OpenProject(const std::string& path) {
    return projectSession->Open(path);
}

// Only the first of several dropped files is opened, since the session holds one project; an empty
// list does nothing.
void TfrmMain::DropFiles(const std::vector<std::string>& paths) {
    if (!paths.empty())
        OpenProject(paths.front());
}

// AskSaveOnClose returns this result as its own, so false keeps the window open.
bool TfrmMain::SaveCurrentProject() {
    return projectSession->Save();
}

void TfrmMain::actProjectSaveExecute() {
    projectSession->SaveCommand();
}

void TfrmMain::actSaveasPrjExecute() {
    projectSession->SaveAsCommand();
}

void TfrmMain::OnProjectChanged(void*) {
    projectSession->Changed();
}

void TfrmMain::OnToolProjectLoad(pugi::xml_node node, const std::string& fileName) {
    projectSession->ToolProjectLoad(node, fileName);
}

void TfrmMain::OnToolProjectSave(pugi::xml_node node, const std::string& fileName) {
    projectSession->ToolProjectSave(node, fileName);
}
