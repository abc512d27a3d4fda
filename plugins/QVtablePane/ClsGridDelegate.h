// The cell painter of the grid window: backgrounds and grid lines, the lamp of digital tags, the
// sixteen bit boxes and the two bytes of bit-word tags, and the texts; rows of bit-word tags are
// twice as high as the others.
#pragma once
#include "ClsEditDelegate.h"
#include "ClsGridRowModel.h"

class TGridDelegate : public TEditDelegate {
    Q_OBJECT
public:
    TGridDelegate(const TGridRowModel::TLook& look, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The bit boxes of a bit-word value cell.
    void PaintWordBits(QPainter* painter, const QRect& cell, const TLinkIOData2& row) const;
    // The height of a row.
    static int RowHeight(const TLinkIOData2& row);

private:
    const TGridRowModel::TLook& look;
};
