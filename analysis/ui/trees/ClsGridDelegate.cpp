/*
 * Paints a tree cell the style's way first, then lays light grey lines over its right and bottom
 * edges, so that neighbouring cells join into a grid.
 */
#include "ClsGridDelegate.h"

#include <QPainter>

namespace lens {

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(208, 208, 208));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Zero or a negative value leaves the style's own height.
    if (FRowHeight > 0)
        size.setHeight(FRowHeight);
    return size;
}

} // namespace lens
