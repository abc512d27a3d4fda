// The statistics-window choice of a calculation: the open statistics windows by caption, or a new
// one. A chart or a spreadsheet fills it from the main window's window list, shows it modally and
// asks for the choice.
#pragma once
#include <QDialog>
#include <vector>

#include "TTList.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace lens {

class TFormRUI;

class TfrmSelCalWindow : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelCalWindow(QWidget* owner = nullptr);

    // Lists the statistics windows (window kind 3) of windows by caption, remembering each; with
    // exactly one entry it is chosen, with none "New Window" is ticked.
    void FillFrom(const TTList<TFormRUI*>& windows);

    // What OK asks for: a new statistics window, the chosen one, or nothing.
    enum class TChoice { Nothing, NewWindow, Window };
    TChoice Choice(TFormRUI** window) const;

    QListWidget* ListBox1 = nullptr;
    QCheckBox* cbxNewWindow = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    std::vector<TFormRUI*> FEntries;
};

} // namespace lens
