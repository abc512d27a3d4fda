// The Home tab's File group: new, open, save, save as and the project's folder, the save question,
// the caption of the host's window and the project file's two listeners.
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <pugixml.hpp>

#include "ClsMotionImages.h"
#include "ClsMotionManager.h"
#include "ClsSaveDialog.h"
#include "ClsTrace.h"
#include "ClsVXProjectFile.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormMainTravicon.h"
#include "FormMsg.h"
#include "QVQString.h"
#include "FormProgram.h"

namespace fs = std::filesystem;

namespace {

// The error code overload keeps the check from throwing; a path that cannot be examined counts as
// not being a file.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// An empty path stays empty, and a relative one is resolved against the current directory.
std::string FolderOf(const std::string& path) {
    return path.empty() ? std::string() : QFileInfo(Q(path)).absolutePath().toStdString();
}

std::string RunFileDialog(QWidget* owner, const std::string& title, const std::string& folder,
                          const std::string& filter, const std::string& proposed, bool save,
                          const TTList<std::string>* texts) {
    if (save)
        return RunSaveDialog(owner, title, folder, filter, "vxp", proposed, texts);
    QFileDialog dialog(owner, Q(title), Q(folder), Q(filter));
    dialog.setOptions(QFileDialog::DontResolveSymlinks);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!proposed.empty())
        dialog.selectFile(Q(proposed));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front().toStdString()
               : std::string();
}

// The desktop's file manager on the folder with the file selected; the folder alone when the
// desktop has none. The path goes as an argument, never through a shell.
void ShowInFileManager(const std::string& path) {
    // The file manager's D-Bus interface takes URIs, not plain paths. The empty string added to
    // the call is its startup id.
    const QUrl file = QUrl::fromLocalFile(Q(path));
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{file.toString()} << QString();
    // Waits at most 3 seconds. An error, a timeout or an absent service all come back as something
    // other than a reply message, and the folder is opened instead.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(Q(FolderOf(path))));
}
} // namespace

// An unsaved change adds a star inside the bracket: a project a.vxp reads [a.vxp] when saved and
// [a.vxp*] when modified.
std::string TfrmMainVX::Caption() const {
    return std::string("opKinara - [") + FProjectFile->FileName() + (FModified ? "*]" : "]");
}

void TfrmMainVX::UpdateCaption(bool modified) {
    FModified = modified;
    if (QWidget* host = HostWindow())
        host->setWindowTitle(Q(Caption()));
}

void TfrmMainVX::MarkModified(QObject*) {
    UpdateCaption(true);
}

// True means the caller may discard the project: it was saved, or the user chose to go on without
// saving. A cancelled question, a cancelled file dialog and a failed save all give false, and the
// caller has to stop.
bool TfrmMainVX::AskSaveProject() {
    const std::string name = QFileInfo(Q(FProjectFile->FileName())).fileName().toHtmlEscaped().toStdString();
    const std::string text =
        "<p><b><font size=\"2\"  color=\"#00B050\">" + name + "</font></b></p><p>&nbsp;</p>" + Text(65);
    switch (MsgBoxChoice(text, Text(66), Text(67), 3, 0, Text(68))) {
    case TfrmMsg::mrOk:
        return btnProjectSaveClick();
    case TfrmMsg::mrIgnore:
        return true;
    default:
        return false;
    }
}

// Empties the project and returns false if the user backs out. The connection is released before
// the question is asked, so it stays released even when the answer is to cancel.
bool TfrmMainVX::btnProjectNewClick() {
    btnConnect->setChecked(false);
    SetUIState(1);
    if (FModified && !AskSaveProject())
        return false;
    // The windows are detached before the manager clears its units, so none of them keeps a
    // pointer to a unit that is gone. FCurrentDevice is reset for the same reason.
    frmControl->setMotionBase(nullptr);
    frmIOStatus->setMotionBase(nullptr);
    frmIOControl->setMotionBase(nullptr);
    frmProgram->setMotionBase(nullptr);
    btnBrowse->setEnabled(false);
    SetButtonImage(btnBrowse, TImageList::Ribbon, 9);
    FManager->ClearDevices();
    FCurrentDevice = nullptr;
    if (FOnProjectReset)
        FOnProjectReset(false);
    FProjectFile->Clear();
    // Comes last, so that any change marks set while the project was being emptied are wiped and
    // it starts as unmodified.
    UpdateCaption(false);
    return true;
}

bool TfrmMainVX::btnProjectOpenClick() {
    btnConnect->setChecked(false);
    SetUIState(1);
    if (FModified && !AskSaveProject())
        return false;
    const std::string path = ChooseProjectFile(107, {}, false);
    return !path.empty() && LoadProject(path);
}

// Replaces the current project with the file and returns whether that succeeded. The clearing is
// done by btnProjectNewClick, called back from within Open.
bool TfrmMainVX::LoadProject(const std::string& path) {
    if (!IsFile(path)) {
        QV_TRACE(2, "TfrmMainVX::LoadProject", "load project error : %s", path.c_str());
        ShowMsgBox("load project error : " + path, Text(66).empty() ? "OK" : Text(66));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool newDone = true;
    std::string error;
    // The file is read first: an unreadable file leaves the current project as it is; a cancelled
    // question ends the load before anything is cleared.
    const bool opened = FProjectFile->Open(path, &error, [this, &newDone] {
        // The callback may put the save question on screen, so the wait cursor is lifted for that
        // time. It is set again afterwards because override cursors are stacked and the restore
        // after Open needs one to remove.
        QApplication::restoreOverrideCursor();
        newDone = btnProjectNewClick();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return newDone;
    });
    QApplication::restoreOverrideCursor();
    if (!opened) {
        // When newDone is false, the user cancelled the load, and that is not reported as an
        // error.
        if (newDone)
            ShowMsgBox("load project error : " + path + "<br>" +
                           QString(Q(error)).toHtmlEscaped().toStdString(),
                       Text(66).empty() ? "OK" : Text(66));
        return false;
    }
    btnBrowse->setEnabled(true);
    SetButtonImage(btnBrowse, TImageList::Ribbon, 8);
    UpdateCaption(false);
    return true;
}

void TfrmMainVX::OpenStartFile(const std::string& path) {
    // The zero timer fires once control is back in the event loop, so the caption is written again
    // after the code now running may have changed the title. It reads FModified at that moment,
    // not at the time of the load.
    if (LoadProject(path))
        QTimer::singleShot(0, this, [this] { UpdateCaption(FModified); });
}

void TfrmMainVX::CheckStartFile() {
    const QString name = QString::fromStdString(FStartFile);
    // The host opens its own projects and run definitions; every other file is the module's.
    if (name.isEmpty() || name.endsWith(".qvp", Qt::CaseInsensitive) || name.endsWith(".xpr", Qt::CaseInsensitive) ||
        IsFile(FStartFile))
        return;
    QV_TRACE(2, "TfrmMainVX::CheckStartFile", "load project error : %s", FStartFile.c_str());
    // A translated text needs the %1 mark, which is replaced by the file name. Escaping comes
    // after the replacement and so covers the name as well.
    const QString text = Text(TextNoStartFile).empty()
                             ? QStringLiteral("The project named on the command line does not exist: %1")
                             : QString::fromStdString(Text(TextNoStartFile));
    ShowMsgBox(text.arg(name).toHtmlEscaped().toStdString(), Text(66).empty() ? "OK" : Text(66));
}

std::string TfrmMainVX::ChooseProjectFile(int title, const std::string& proposed, bool save) {
    return FileDialog
               ? FileDialog(Text(title), FLastProjectFolder, Text(106), proposed, save)
               : RunFileDialog(HostWindow(), Text(title), FLastProjectFolder, Text(106), proposed, save, &FTexts);
}

// Chosen tells that the path came from a dialog; only then are the browse button and the
// remembered folder updated. The modified mark is cleared only once the file has been written, so
// a failed save still leads to the save question later.
bool TfrmMainVX::SaveProjectTo(const std::string& path, bool chosen) {
    if (chosen) {
        btnBrowse->setEnabled(true);
        SetButtonImage(btnBrowse, TImageList::Ribbon, 8);
        FLastProjectFolder = FolderOf(path);
    }
    std::string error;
    if (!FProjectFile->Save(path, &error)) {
        ShowMsgBox("save project error : " + path + "<br>" + error, Text(66).empty() ? "OK" : Text(66));
        return false;
    }
    UpdateCaption(false);
    return true;
}

// Writes over the current file without asking if it exists on disk; otherwise it asks for a path,
// starting from the project's folder. A cancelled dialog gives false, which AskSaveProject passes
// on to stop a new or open command.
bool TfrmMainVX::btnProjectSaveClick() {
    const std::string current = FProjectFile->FileName();
    if (IsFile(current))
        return SaveProjectTo(current, false);
    const std::string path = ChooseProjectFile(105, FolderOf(current), true);
    return !path.empty() && SaveProjectTo(path, true);
}

// Proposes the bare file name only; the dialog's starting folder is the last project folder.
bool TfrmMainVX::btnSaveasPrjClick() {
    const std::string path =
        ChooseProjectFile(403, QFileInfo(Q(FProjectFile->FileName())).fileName().toStdString(), true);
    return !path.empty() && SaveProjectTo(path, true);
}

void TfrmMainVX::btnBrowseClick() {
    const std::string path = FProjectFile->FileName();
    std::error_code ec;
    // The file itself must exist, not just its folder, because it is to be shown selected.
    if (path.empty() || !fs::is_directory(FolderOf(path), ec) || !IsFile(path))
        return;
    if (ShowInFolder)
        ShowInFolder(path);
    else
        ShowInFileManager(path);
}

// Called with the root of the project's XML. The node is a light handle, so whatever the host's
// callback adds through it goes into the document itself.
void TfrmMainVX::OnProjectSave(pugi::xml_node root) {
    if (FOnHostSave)
        FOnHostSave(root, FProjectFile->ListenerPath());
}

void TfrmMainVX::OnProjectLoad(pugi::xml_node root) {
    if (FOnHostLoad)
        FOnHostLoad(root, FProjectFile->ListenerPath());
}
