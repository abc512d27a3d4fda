// The main window's file commands: the open dialog, files dropped on the first work space and the
// drop-file timer, which also opens what a second start or the command line left waiting.
#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>

#include "FormDAQList.h"
#include "FormDataFiles.h"
#include "FormMain.h"

namespace lens {

namespace {

// The local files of a drag, in the order it gives them.
QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

void TfrmMain::ShowFilePanels() {
    pnlToolDAQList->show();
    pnlDataFiles->show();
}

void TfrmMain::OpenDataFiles(const std::vector<std::string>& paths) {
    // A message box of a reader runs events: a drop-file timer then waits for this opening to end.
    FOpening = true;
    for (const std::string& path : paths)
        frmDataFiles->OpenDataFile(path);
    frmDAQList->SetDataList(frmDataFiles->Sources.Entries());
    FOpening = false;
}

void TfrmMain::btnOpenFileClick() {
    if (FOpening || frmDataFiles->Busy())
        return;
    QFileDialog dialog(this);
    dialog.setObjectName(QString::fromLatin1(OpenDialogName));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilter(
        QString::fromStdString(OpenFilter.empty() ? "Data Files (*.qdf *.lrd *.h4d *.csv)" : OpenFilter));
    if (!FLastOpenName.empty())
        dialog.selectFile(QString::fromStdString(FLastOpenName));
    if (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        std::vector<std::string> paths;
        for (const QString& path : chosen)
            paths.push_back(path.toStdString());
        if (!chosen.isEmpty())
            FLastOpenName = QFileInfo(chosen.back()).fileName().toStdString();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        OpenDataFiles(paths);
        QApplication::restoreOverrideCursor();
        if (HoldsWork())
            SetModified();
    }
    ShowFilePanels();
}

void TfrmMain::DropTextTarget1Drop(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    Session.PendingFiles.Clear();
    for (const QString& path : paths)
        Session.PendingFiles.Add(path.toStdString());
    if (!Session.TimerDropFile.isActive())
        Session.TimerDropFile.start();
}

void TfrmMain::TimerDropFileTimer() {
    if (FOpening || frmDataFiles->Busy()) {
        FOpenRetry.start(); // files are opening: the waiting ones open after them
        return;
    }
    std::vector<std::string> paths;
    for (const std::string& path : Session.PendingFiles)
        paths.push_back(path);
    OpenDataFiles(paths);
    ShowFilePanels();
    if (HoldsWork())
        SetModified();
}

bool TfrmMain::FileDropEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (LocalFiles(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        DropTextTarget1Drop(files);
        return true;
    }
    default:
        return false;
    }
}

} // namespace lens
