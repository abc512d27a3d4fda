// "데이터 폴더": chooses the folder of a project's data files: a box of the mounted volumes and the
// folder tree of the chosen one.
#pragma once
#include <QDialog>
#include <string>

class QComboBox;
class QFileSystemModel;
class QPushButton;
class QTreeView;

class TfrmDataDir : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDataDir(QWidget* owner = nullptr);

    // Preselects a folder (its volume in the box); nothing when it does not exist.
    void SetFolder(const std::string& folder);
    // The folder list's current folder.
    std::string Folder() const;

    QComboBox* cbxDrive = nullptr;
    QTreeView* lstFolder = nullptr;
    QPushButton* btnCreate = nullptr; // hidden, without action
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ShowDrive(const QString& root);

    QFileSystemModel* FFolders = nullptr;
};
