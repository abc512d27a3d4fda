// Saving the window layout under a name: an editable list of the saved names. The caller sets the
// texts and the names and empties the edit text.
#pragma once
#include <QDialog>

class QComboBox;
class QPushButton;

class TfrmSaveLayoutList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSaveLayoutList(QWidget* owner = nullptr);

    QComboBox* cbbLayoutList = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
};
