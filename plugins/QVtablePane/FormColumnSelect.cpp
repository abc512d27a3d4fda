/*
 * Builds a dialog whose list entries hold the whole state: a caller adds the columns in order and
 * later reads or sets the ticks by row number, so that number alone links an entry to its column.
 */
#include "FormColumnSelect.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClsDialogKit.h"

TfrmColumnSelect::TfrmColumnSelect(QWidget* owner) : QDialog(owner) {
    setObjectName("frmColumnSelect");
    setWindowTitle("Column Select");
    auto* layout = new QVBoxLayout(this);
    cbxColumn = new QListWidget(this);
    cbxColumn->setObjectName("cbxColumn");
    cbxColumn->setStyleSheet("QListWidget::item { height: 20px; }");
    layout->addWidget(cbxColumn);
    layout->addLayout(OkCancelRow(this, btnOk, btnCancel));
    resize(220, 300);
    CenterOnOwnerWindow(this);
}

void TfrmColumnSelect::AddColumn(const QString& caption, bool shown) {
    // Giving the list as parent appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(caption, cbxColumn);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

bool TfrmColumnSelect::Ticked(int item) const {
    // A number outside the list yields null, which counts as not ticked.
    const QListWidgetItem* entry = cbxColumn->item(item);
    return entry && entry->checkState() == Qt::Checked;
}

int TfrmColumnSelect::Count() const {
    return cbxColumn->count();
}

void TfrmColumnSelect::SetTicked(int item, bool ticked) {
    if (QListWidgetItem* entry = cbxColumn->item(item))
        entry->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}
