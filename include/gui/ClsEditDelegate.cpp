#include "ClsEditDelegate.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

void TEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && line->isModified())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
    if (!line)
        return;
    line->selectAll();
    // The click or key that opened the editor may place the caret after this: selected again once
    // it is done, unless typing has begun.
    QTimer::singleShot(0, line, [line = QPointer<QLineEdit>(line)] {
        if (line && !line->isModified() && line->window()->focusWidget() == line)
            line->selectAll();
    });
}
