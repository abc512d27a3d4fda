/*
 * Lets the user pick the statistics window that a calculation goes to. FillFrom builds the visible
 * list and a parallel vector of window pointers, and Choice maps the current row back to its
 * pointer. The pointers are neither owned nor watched, so the choice has to be read while those
 * windows still exist.
 */
#include "FormSelCalWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "FormRUI.h"
#include "ClsWindowWidgets.h"

namespace lens {

TfrmSelCalWindow::TfrmSelCalWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmSelCalWindow"));
    setWindowTitle(QStringLiteral("Select Calulate Viewer"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Select Calculate Viewer"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(ListBox1, 1);
    cbxNewWindow = new QCheckBox(QStringLiteral("New Window"), this);
    cbxNewWindow->setObjectName(QStringLiteral("cbxNewWindow"));
    layout->addWidget(cbxNewWindow);
    layout->addLayout(
        OkCancelRow(this, QStringLiteral("OK"), QStringLiteral("Cancel"), true, btnOk, btnCancel));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc rejects too
    resize(300, 260);
}

void TfrmSelCalWindow::FillFrom(const TTList<TFormRUI*>& windows) {
    ListBox1->clear();
    FEntries.clear();
    for (TFormRUI* window : windows)
        if (window && window->WindowType == TFormRUI::wtStatistic) {
            // Caption and pointer are added together, which keeps the row number valid as index
            // into FEntries.
            ListBox1->addItem(window->windowTitle());
            FEntries.push_back(window);
        }
    // With several windows none is preselected, so OK without a pick gives Nothing.
    ListBox1->setCurrentRow(FEntries.size() == 1 ? 0 : -1);
    // with no statistics window to choose, OK makes a new one
    cbxNewWindow->setChecked(FEntries.empty());
}

TfrmSelCalWindow::TChoice TfrmSelCalWindow::Choice(TFormRUI** window) const {
    if (window)
        *window = nullptr;
    // The tick wins over a selected row.
    if (cbxNewWindow->isChecked())
        return TChoice::NewWindow;
    const int row = ListBox1->currentRow();
    // A row can stay current after Ctrl+click has deselected it, hence the separate test of the
    // selection.
    if (row < 0 || size_t(row) >= FEntries.size() || !ListBox1->item(row)->isSelected())
        return TChoice::Nothing;
    if (window)
        *window = FEntries[size_t(row)];
    return TChoice::Window;
}

} // namespace lens
