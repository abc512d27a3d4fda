// The in-place cell editor of the program's lists and grids: it opens with the cell's text
// selected, so that what is typed replaces it, and it keeps what was typed when the cell's data
// changes while it is open (a live value refreshed every second).
#pragma once
#include <QStyledItemDelegate>

class TEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};
