// Saving the window layout under a name: an editable list of the saved names. The caller sets the
// texts and the names and empties the edit text.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "ClsDialogKit.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TClsLocals;
template <typename T> class TTList;

class TfrmSaveLayoutList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSaveLayoutList(QWidget* owner = nullptr, TDialogBuild build = TDialogBuild::Host);
    // Motion module: caption, OK, Cancel and the check box from the module's texts 237, 66, 67 and
    // 239 (a missing one keeps the design's), and the font of every control.
    void SetLocals(TClsLocals* locals, const QString& fontName, const TTList<std::string>* texts = nullptr);
    // Motion module: "Save for Default" ticked (1) or not (0).
    uint8_t DefaultFlag() const { return FDefault; }

    QComboBox* cbbLayoutList = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QCheckBox* chkDefault = nullptr; // motion module only

private:
    TClsLocals* FLocals = nullptr;
    uint8_t FDefault = 0;
};
