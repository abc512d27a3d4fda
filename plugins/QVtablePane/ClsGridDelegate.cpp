/*
 * Paints the grid's cells from the row record itself as well as from the model's roles. paint gets
 * the row pointer through RowRole, takes the colours from the model's static functions and builds
 * a cell up in layers: background, lamp or bit boxes, selection tint, text, grid lines. The order
 * matters, because a later layer covers the earlier ones. look is held by reference, so a change
 * made by its owner shows at the next repaint, and it must outlive the delegate.
 */
#include "ClsGridDelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ClsGridWrite.h"
#include "ClsViewText.h"
#include "QVIOList.h"

using namespace TablePane;

namespace {

const QColor GridLine(0x70, 0x70, 0x70);

// One line of text in a cell, aligned, cut with an ellipsis when it is wider than the cell. Drawn at
// its base line: a cell's text is laid out once, without the line breaking of a text in a box
// (the larger part of the cost of repainting the grid's cells every pass).
void DrawCellText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& box, int alignment,
                  const QString& text) {
    const QFontMetricsF metrics(option.font, painter->device());
    QString shown = text;
    qreal width = metrics.horizontalAdvance(text);
    if (width > box.width()) {
        shown = option.fontMetrics.elidedText(text, Qt::ElideRight, box.width());
        width = metrics.horizontalAdvance(shown);
    }
    qreal x = box.left();
    if (alignment & Qt::AlignRight)
        x += box.width() - width;
    else if (alignment & Qt::AlignHCenter)
        x += (box.width() - width) / 2;
    // Centres the font's full height, then goes down by the ascent, because drawText at a point
    // takes the base line. With a box 20 high, a font height of 14 and an ascent of 11, the base
    // line is 3 + 11 = 14 below the top.
    const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    painter->drawText(QPointF(x, baseline), shown);
}

// Null when the model has no row for the index, so callers test the result. The type asked for
// must be void*, the one the model stores.
TLinkIOData2* RowOf(const QModelIndex& index) {
    return static_cast<TLinkIOData2*>(index.data(TGridRowModel::RowRole).value<void*>());
}

} // namespace

TGridDelegate::TGridDelegate(const TGridRowModel::TLook& look, QObject* parent)
    : TEditDelegate(parent), look(look) {}

int TGridDelegate::RowHeight(const TLinkIOData2& row) {
    const TIOList* io = row.IO();
    return io && io->ParamType == patWordBit ? WordBitRowHeight : TablePane::RowHeight;
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TLinkIOData2* row = RowOf(index);
    // The 6 pixels are the 3 that paint leaves free on each side of the text.
    const int width = option.fontMetrics.horizontalAdvance(index.data().toString()) + 6;
    return {width, row ? RowHeight(*row) : TablePane::RowHeight};
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const TLinkIOData2* row = RowOf(index);
    if (!row)
        return;
    const QRect r = option.rect;
    const int column = index.column();
    painter->save();
    painter->fillRect(r, TGridRowModel::CellBackground(*row, column, look));
    const TIOList* io = row->IO();
    if (column == colValue && io) {
        if (io->ParamType == patWordBit) {
            PaintWordBits(painter, r, *row);
        } else if (io->SignalType == stDigital) {
            // The lamp's size follows the row height, not the column width: at a height of 20 its
            // box runs from 2 to 16, 15 pixels each way.
            const int h = r.height();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            // A lamp shows a state only for a sample of this run.
            painter->setBrush(QColor::fromRgb(!row->HasValue()  ? BitsIdle
                                              : row->Value != 0 ? LampOn
                                                                : LampOff));
            painter->drawEllipse(
                QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.left() + h - 4, r.top() + h - 4)));
            painter->setRenderHint(QPainter::Antialiasing, false);
        }
    }
    if (option.state & QStyle::State_Selected) {
        QColor highlight = option.palette.color(QPalette::Highlight);
        // Partly transparent, so the row's colour, the lamp and the bits stay visible under a
        // selection.
        highlight.setAlpha(110);
        painter->fillRect(r, highlight);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // A sampled bit-word value is five spaces and a lamp's text is empty; neither needs the font,
    // pen and layout steps.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); })) {
        painter->setFont(option.font);
        painter->setPen(TGridRowModel::CellForeground(*row, column, look));
        const int alignment = index.data(Qt::TextAlignmentRole).toInt();
        DrawCellText(painter, option, r.adjusted(3, 0, -3, 0), alignment, text);
    }
    // Drawn last, so that neither fill nor tint covers the lines. A cell draws its right and
    // bottom edges only; its neighbours supply the others.
    painter->setPen(GridLine);
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

void TGridDelegate::PaintWordBits(QPainter* painter, const QRect& cell, const TLinkIOData2& row) const {
    const TIOList* io = row.IO();
    const bool live = look.Running && row.Active() && row.HasValue();
    const bool writable = IsWritableWordBit(io);
    const int half = cell.height() / 2;
    // The step through int64_t keeps negative values defined: -1 becomes 0xFFFF, and 65537 keeps
    // its low 16 bits, which is 1.
    const uint16_t v = uint16_t(int64_t(std::trunc(row.Value)));
    const QColor light = QApplication::palette().color(QPalette::Midlight);
    for (int part = 0; part < 2; ++part) {
        const int top = cell.top() + part * half;
        const int bottom = top + half;
        for (int c = 0; c < 8; ++c) {
            // The upper line holds bits 7 to 0 and the lower one 15 to 8, highest bit at the left:
            // 0x8001 lights the last box above and the first box below.
            const int bit = (part == 0 ? 7 : 15) - c;
            // 8 pixels a box; its last column stays free, so the boxes stand apart (writable ones
            // show their shadow there).
            const QRect box(QPoint(cell.left() + 8 * c + 2, top + 2),
                            QPoint(cell.left() + 8 * c + 8, bottom - 2));
            QColor fill = QColor::fromRgb(BitsIdle);
            if (live)
                fill = (v >> bit) & 1 ? QColor::fromRgb(writable ? BitSetWritable : BitSetReadOnly) : light;
            if (writable)
                painter->fillRect(box.translated(1, 1), Qt::black);
            painter->fillRect(box, fill);
        }
    }
    QFont font = painter->font();
    font.setPointSize(9);
    painter->setFont(font);
    painter->setPen(QColor::fromRgb(io && io->SignalType == stAnalog ? BitSetReadOnly : ValueText));
    const int x = cell.right() - 20;
    const auto hexAt = [&](int y, int byte) {
        const QString text = live ? QString::fromStdString(IntToHex(byte, 2)) : QStringLiteral("--");
        painter->drawText(QRect(x, y, 22, half - 3), Qt::AlignLeft | Qt::AlignTop, text);
    };
    // Each byte stands beside its own line of boxes: 0x1234 gives 34 above and 12 below.
    hexAt(cell.top() + 3, v & 0xFF);
    hexAt(cell.top() + half + 3, v >> 8);
}
