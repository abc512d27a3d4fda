/*
 * Keeps a tick on each item of a combo box in the item's check-state role and mirrors the ticked
 * texts into the box's edit line. A click in the list flips the role value, the model reports the
 * change, and that signal rewrites the line from the items.
 */
#include "ClsCheckCombo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>

namespace {
const char* const Hooked = "CheckComboHooked";

void ShowTicked(QComboBox* combo) {
    QStringList ticked;
    for (int i = 0; i < combo->count(); ++i)
        if (IsItemChecked(combo, i))
            ticked << combo->itemText(i);
    if (combo->lineEdit())
        combo->lineEdit()->setText(ticked.join(", "));
}
} // namespace

void SetCheckItems(QComboBox* combo, const QStringList& items) {
    if (!combo)
        return;
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    if (!model)
        return;
    // The marker property limits this setup to the first call for a combo. Connecting again would
    // make one click toggle twice and leave the tick as it was.
    if (!combo->property(Hooked).toBool()) {
        combo->setProperty(Hooked, true);
        combo->setEditable(true);
        combo->lineEdit()->setReadOnly(true);
        QObject::connect(combo->view(), &QAbstractItemView::pressed, combo,
                         [combo](const QModelIndex& index) {
                             SetItemChecked(combo, index.row(), !IsItemChecked(combo, index.row()));
                         });
        QObject::connect(model, &QStandardItemModel::dataChanged, combo, [combo] { ShowTicked(combo); });
        // An editable combo puts the new current item's text into its line, so the joined text
        // must be written again.
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { ShowTicked(combo); });
    }
    combo->clear();
    for (const QString& text : items) {
        auto* item = new QStandardItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        model->appendRow(item);
    }
    ShowTicked(combo);
}

bool IsItemChecked(const QComboBox* combo, int index) {
    // A null combo or a row outside the list reads as unticked.
    if (!combo || index < 0 || index >= combo->count())
        return false;
    return combo->itemData(index, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void SetItemChecked(QComboBox* combo, int index, bool checked) {
    if (!combo || index < 0 || index >= combo->count())
        return;
    combo->setItemData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}
