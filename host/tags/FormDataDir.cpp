/*
 * Lets the user pick a folder from a box of volume roots and a folder tree below it. Each change
 * of the box, by the user or by SetFolder, runs through ShowDrive, which makes that root both the
 * top and the current item of the tree. The caller may preselect with SetFolder, runs the dialog
 * and then reads Folder.
 */
#include "FormDataDir.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include "ClsDialogKit.h"

TfrmDataDir::TfrmDataDir(QWidget* owner) : QDialog(owner) {
    setObjectName("frmDataDir");
    setWindowTitle(QString::fromUtf8("데이터 폴더"));
    auto* layout = new QVBoxLayout(this);
    cbxDrive = new QComboBox(this);
    cbxDrive->setObjectName("cbxDrive");
    QStringList roots{QDir::rootPath()};
    // Volumes that are not ready are left out, and so is a root that is already in the list.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    cbxDrive->addItems(roots);
    layout->addWidget(cbxDrive);
    FFolders = new QFileSystemModel(this);
    FFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FFolders->setRootPath(QDir::rootPath());
    lstFolder = new QTreeView(this);
    lstFolder->setObjectName("lstFolder");
    lstFolder->setModel(FFolders);
    // Column 0 holds the name; size, type and date are of no use for choosing a folder.
    for (int c = 1; c < FFolders->columnCount(); ++c)
        lstFolder->hideColumn(c);
    lstFolder->header()->hide();
    lstFolder->setSortingEnabled(true);
    lstFolder->sortByColumn(0, Qt::AscendingOrder);
    layout->addWidget(lstFolder, 1);
    QHBoxLayout* buttons = OkCancelRow(this, btnOk, btnCancel);
    btnCreate = new QPushButton(QString::fromUtf8("폴더 생성"), this);
    btnCreate->setObjectName("btnCreate");
    btnCreate->hide();
    buttons->insertWidget(0, btnCreate);
    layout->addLayout(buttons);
    connect(cbxDrive, &QComboBox::currentTextChanged, this, [this](const QString& root) { ShowDrive(root); });
    // The box was filled before the signal was connected, so the first root has to be shown by
    // hand.
    ShowDrive(cbxDrive->currentText());
    resize(360, 420);
}

void TfrmDataDir::ShowDrive(const QString& root) {
    lstFolder->setRootIndex(FFolders->index(root));
    // Making the root current means that Folder returns the drive itself until a folder is picked.
    lstFolder->setCurrentIndex(FFolders->index(root));
}

void TfrmDataDir::SetFolder(const std::string& folder) {
    const QFileInfo info(QString::fromStdString(folder));
    if (folder.empty() || !info.isDir())
        return;
    const QString path = info.absoluteFilePath();
    const QString root = QStorageInfo(path).rootPath();
    // The volume goes first: changing the box calls ShowDrive, which would replace a folder
    // selected earlier with the root.
    const int drive = cbxDrive->findText(root);
    if (drive >= 0)
        cbxDrive->setCurrentIndex(drive);
    const QModelIndex index = FFolders->index(path);
    lstFolder->setCurrentIndex(index);
    lstFolder->scrollTo(index);
}

std::string TfrmDataDir::Folder() const {
    const QModelIndex current = lstFolder->currentIndex();
    return current.isValid() ? FFolders->filePath(current).toStdString()
                             : cbxDrive->currentText().toStdString();
}
