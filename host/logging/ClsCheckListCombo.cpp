/*
 * Shows checkable items in a combo box whose closed face lists the ticked texts. The item model
 * holds the tick states, and both the list and the summary read them from there. Clicks are caught
 * in an event filter on the list's viewport, which toggles the item and then emits the signal.
 */
#include "ClsCheckListCombo.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

TCheckListCombo::TCheckListCombo(QWidget* parent) : QComboBox(parent), FItems(new QStandardItemModel(this)) {
    setModel(FItems);
    // Qt runs the filter installed last first, so this one sees a release before the combo box's
    // own popup handling.
    view()->viewport()->installEventFilter(this);
}

void TCheckListCombo::SetItems(const QStringList& texts) {
    FItems->clear();
    for (const QString& text : texts) {
        auto* item = new QStandardItem(text);
        // Without ItemIsSelectable, an item can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        FItems->appendRow(item);
    }
    update();
}

void TCheckListCombo::SetItemText(int index, const QString& text) {
    // The model returns null for an index out of range, so such a call changes no item.
    if (QStandardItem* item = FItems->item(index))
        item->setText(text);
    update();
}

int TCheckListCombo::Count() const {
    return FItems->rowCount();
}

bool TCheckListCombo::Checked(int index) const {
    const QStandardItem* item = FItems->item(index);
    return item && item->checkState() == Qt::Checked;
}

void TCheckListCombo::SetChecked(int index, bool checked) {
    if (QStandardItem* item = FItems->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    update();
}

QString TCheckListCombo::Summary() const {
    QStringList ticked;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            ticked << FItems->item(i)->text();
    return ticked.join(", ");
}

bool TCheckListCombo::eventFilter(QObject* watched, QEvent* e) {
    if (watched == view()->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (index.isValid()) {
            // The state changes before the signal, so a receiver that calls Checked sees the new
            // value.
            SetChecked(index.row(), !Checked(index.row()));
            emit checkChanged(index.row());
        }
        return true; // the list stays open
    }
    return QComboBox::eventFilter(watched, e);
}

void TCheckListCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The base class would show the current item's text here.
    option.currentText = Summary();
    option.currentIcon = {};
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
