// "Filter Settings": the dialog of the message window's saved-filters panel (name, tag, message,
// level). Only the filter name is kept by its caller.
#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmFilterSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilterSet(QWidget* owner = nullptr);

    QLineEdit* edtName = nullptr;
    QLineEdit* edtTag = nullptr;
    QLineEdit* edtMessage = nullptr;
    QComboBox* cbxLevel = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
