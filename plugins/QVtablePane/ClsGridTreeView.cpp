/*
 * Handles a change of cells in the tree without going through QTreeView's own handler. A single
 * cell, an invalid index or an index of another model goes to the QAbstractItemView base; a larger
 * range refreshes an open editor, queues one rectangle for repaint and then tells accessibility
 * clients. Nothing here lays rows out again, so a change that alters a row's height must not rely
 * on this path.
 */
#include "ClsGridTreeView.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QHeaderView>
#include <algorithm>

void TGridTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    if (topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid() ||
        topLeft.model() != model()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const int firstRow = topLeft.row(), lastRow = bottomRight.row();
    const int firstColumn = topLeft.column(), lastColumn = bottomRight.column();
    // An editor open in the range shows the cell's data anew (the delegate keeps typed text).
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() >= firstRow && current.row() <= lastRow &&
        current.column() >= firstColumn && current.column() <= lastColumn)
        if (QWidget* editor = indexWidget(current))
            if (QAbstractItemDelegate* delegate = itemDelegateForIndex(current))
                delegate->setEditorData(editor, current);
    if (isVisible()) {
        int left = -1, right = -1, shown = -1;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            if (isColumnHidden(c))
                continue;
            const int x = columnViewportPosition(c);
            left = left < 0 ? x : std::min(left, x);
            right = std::max(right, x + columnWidth(c));
            if (shown < 0)
                shown = c;
        }
        // With the whole range in hidden columns, shown stays -1 and nothing is painted. Otherwise
        // one visible column is enough to find the rows' vertical extent: the union of the first
        // and last row's rectangles also covers the rows between them.
        if (shown >= 0) {
            const QRect top = visualRect(model()->index(firstRow, shown, topLeft.parent()));
            const QRect bottom = visualRect(model()->index(lastRow, shown, topLeft.parent()));
            const QRect rows = top.united(bottom);
            if (!rows.isEmpty())
                viewport()->update(QRect(left, rows.top(), right - left, rows.height()));
        }
    }
#if QT_CONFIG(accessibility)
    // The base class, which would send this event, is not called for a range, so it is sent here.
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(firstRow);
        event.setFirstColumn(firstColumn);
        event.setLastRow(lastRow);
        event.setLastColumn(lastColumn);
        QAccessible::updateAccessibility(&event);
    }
#endif
}
