// Cells of the program's tree lists with horizontal and vertical grid lines, and optionally a
// fixed row height.
#pragma once
#include <QStyledItemDelegate>

namespace lens {

class TGridDelegate : public QStyledItemDelegate {
public:
    // rowHeight 0 keeps the style's height.
    explicit TGridDelegate(QObject* parent, int rowHeight = 0)
        : QStyledItemDelegate(parent), FRowHeight(rowHeight) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int FRowHeight;
};

} // namespace lens
