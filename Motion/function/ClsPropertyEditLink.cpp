/*
 * Edits one grid cell in place, working on the record the grid supplies for an index. createEditor
 * builds and fills a widget according to the record's kind, and a commit runs setModelData, which
 * updates the record and then tells the model. The view installs this delegate as event filter on
 * the editor, so keys pass through eventFilter and EditKeyDown before the widget sees them; there
 * an edit is cancelled, or ended with a move to a neighbouring row.
 */
#include "ClsPropertyEditLink.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTreeView>

#include "ClsTrace.h"

TPropertyEditLink::TPropertyEditLink(QTreeView* tree, TCellOf cellOf, TChoicesOf choicesOf)
    : QStyledItemDelegate(tree), FTree(tree), FCellOf(std::move(cellOf)), FChoicesOf(std::move(choicesOf)) {}

QString TPropertyEditLink::ShortDateFormat() {
    return QLocale().dateFormat(QLocale::ShortFormat);
}

QWidget* TPropertyEditLink::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    // An invalid index, a missing lookup function and a missing record all give null, which tells
    // the view to open no editor.
    TEditCell* cell = index.isValid() && FCellOf ? FCellOf(index) : nullptr;
    if (!cell)
        return nullptr;
    // Prepared once here: the view's later data refreshes do not reset what the user typed.
    switch (cell->Kind) {
    case TEditCell::ekText: {
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(MaxTextLength);
        edit->setText(cell->Value);
        return edit;
    }
    case TEditCell::ekChoice: {
        auto* box = new QComboBox(parent);
        box->setEditable(false);
        if (FChoicesOf)
            box->addItems(FChoicesOf(index));
        int at = box->findText(cell->Value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A value missing from the choices is added at the end, so that opening the cell cannot
        // change it: choices A and B with value C give A, B, C with C chosen. Case counts in the
        // search.
        if (at < 0) {
            box->addItem(cell->Value);
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
        return box;
    }
    case TEditCell::ekDate: {
        // Read in the locale's short format, the one setModelData writes. A text that is no date
        // opens no editor, so no substitute date can replace it.
        const QDate date = QLocale().toDate(cell->Value, QLocale::ShortFormat);
        if (!date.isValid()) {
            QV_TRACE(2, "TPropertyEditLink::PrepareEdit", "not a date : %s",
                     cell->Value.toUtf8().constData());
            return nullptr;
        }
        auto* picker = new QDateEdit(date, parent);
        picker->setDisplayFormat(ShortDateFormat());
        picker->setCalendarPopup(true);
        QCalendarWidget* calendar = picker->calendarWidget();
        QPalette colours = calendar->palette();
        colours.setColor(QPalette::Base, colours.color(QPalette::Window));
        colours.setColor(QPalette::Text, Qt::black);
        colours.setColor(QPalette::AlternateBase, colours.color(QPalette::Dark));
        colours.setColor(QPalette::Highlight, colours.color(QPalette::Button));
        calendar->setPalette(colours);
        return picker;
    }
    default:
        return nullptr;
    }
}

void TPropertyEditLink::setEditorData(QWidget*, const QModelIndex&) const {}

void TPropertyEditLink::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    TEditCell* cell = FCellOf ? FCellOf(index) : nullptr;
    if (!cell)
        return;
    QString value;
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        value = edit->text().left(MaxTextLength);
    else if (auto* box = qobject_cast<QComboBox*>(editor))
        value = box->currentText();
    else if (auto* picker = qobject_cast<QDateEdit*>(editor))
        value = QLocale().toString(picker->date(), QLocale::ShortFormat);
    else
        return;
    // An equal value returns early, so opening and closing a cell does not mark it as changed or
    // reach the model.
    if (value == cell->Value)
        return;
    // The record is updated before setData, so a model that reads it during that call finds the
    // new value.
    cell->Value = value;
    cell->Changed = true;
    model->setData(index, value, Qt::EditRole);
}

void TPropertyEditLink::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    const QRect r = option.rect;
    // In the first column the cell begins after the indentation, which is taken off so that the
    // editor ends at the column's edge: a column of 200 with an indentation of 20 gives 180.
    const int width = FTree->columnWidth(index.column()) - (index.column() == 0 ? FTree->indentation() : 0);
    editor->setGeometry(r.left(), r.top(), width, r.height());
}

bool TPropertyEditLink::eventFilter(QObject* watched, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(watched);
    if (!editor)
        return false;
    switch (event->type()) {
    case QEvent::FocusOut:
        // The editor never ends the edit on losing the focus: only the grid or the keys do.
        return true;
    case QEvent::KeyPress:
        return EditKeyDown(editor, static_cast<const QKeyEvent&>(*event));
    // The base class filter is not called, so its handling of Enter and Tab does not apply; false
    // passes the event on to the editor itself.
    default:
        return false;
    }
}

bool TPropertyEditLink::EditKeyDown(QWidget* editor, const QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape) {
        emit closeEditor(editor, RevertModelCache);
        return true;
    }
    const bool up = key.key() == Qt::Key_Up || key.key() == Qt::Key_PageUp;
    const bool down = key.key() == Qt::Key_Down || key.key() == Qt::Key_PageDown;
    if (!up && !down)
        return false;
    // Only these three count as held; other flags, such as the keypad's, must not stop a plain
    // arrow key from moving on.
    const Qt::KeyboardModifiers held =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // A choice or date box gives up the plain keys while its popup is closed; with the popup open,
    // or a modifier held, they stay with the widget. A text box needs Shift or Ctrl, and Alt alone
    // does not move on.
    bool moveOn = false;
    if (auto* box = qobject_cast<QComboBox*>(editor))
        moveOn = !held && !box->view()->isVisible();
    else if (auto* picker = qobject_cast<QDateEdit*>(editor))
        moveOn = !held && !(picker->calendarWidget() && picker->calendarWidget()->isVisible());
    else if (qobject_cast<QLineEdit*>(editor))
        moveOn = (key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    // A text box has no use for these keys: they stay with it and do not reach the grid.
    if (!moveOn)
        return qobject_cast<QLineEdit*>(editor) != nullptr;
    const QModelIndex current = FTree->currentIndex();
    const QModelIndex next = up ? FTree->indexAbove(current) : FTree->indexBelow(current);
    // The commit comes before the close, while the editor still holds the value. At the first or
    // last row there is no next one: the edit stays open and the key is still consumed. The page
    // keys also move by a single row.
    if (next.isValid()) {
        emit commitData(editor);
        emit closeEditor(editor, NoHint);
        FTree->setCurrentIndex(next);
        FTree->setFocus();
    }
    return true;
}
