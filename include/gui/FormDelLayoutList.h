// Deleting saved window layouts: several names may be selected. The caller sets the texts.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TfrmDelLayoutList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDelLayoutList(QWidget* owner = nullptr);
    // The selected names, in list order.
    std::vector<std::string> SelectedNames() const;

    QListWidget* lstLayout = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
};
