// The model chooser: a small modal dialog listing a device plug-in's model names; its answer is the
// index of the chosen one.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "TTList.h"

class QLineEdit;
class QPushButton;
class QSize;
class QTreeWidget;
class QVBoxLayout;
class TGradientPanel;

// The frame both unit dialogs share: white, Tahoma 8, fixed size, a vertical layout without margins
// whose first row is a gradient top panel of the given height; the panel.
TGradientPanel* BuildDialogFrame(QDialog* dialog, const char* name, const QString& caption, const QSize& size,
                                 int32_t topFrom, int32_t topTo, int topHeight);

class TfrmModel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmModel(QWidget* owner = nullptr);

    // Empties the list and adds one row per name, in list order.
    void Fill(const TTList<std::string>& names);
    // The chosen row's index, valid after OK; -1 before.
    int Answer() const { return FAnswer; }

    QLineEdit* edtModel = nullptr;
    QTreeWidget* vst = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Choose();
    int FAnswer = -1;
};
