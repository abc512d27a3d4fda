// Deleting saved window layouts: several names may be selected. The caller sets the texts.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "ClsDialogKit.h"

class QListWidget;
class QPushButton;
class TClsLocals;
template <typename T> class TTList;

class TfrmDelLayoutList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDelLayoutList(QWidget* owner = nullptr, TDialogBuild build = TDialogBuild::Host);
    // Motion module: caption, OK and Cancel from the module's texts 238, 66 and 67 (a missing one keeps
    // the design's), and the font of every control.
    void SetLocals(TClsLocals* locals, const QString& fontName, const TTList<std::string>* texts = nullptr);
    // The selected names, in list order.
    std::vector<std::string> SelectedNames() const;

    QListWidget* lstLayout = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TClsLocals* FLocals = nullptr;

protected:
};
