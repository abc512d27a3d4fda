// Property grid: painting into one off-screen bitmap, row by row.
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "ClsColorText.h"
#include "ClsGradient.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsValueListParts.h"

namespace {
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor Red(0xFF, 0x00, 0x00);

// A rectangle from its edges, right and bottom exclusive.
QRect LTRB(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

bool IsColourKind(TPropType k) { return k == ptColorEdit || k == ptLimitColor; }

QFont RowFont(const QFont& base, int size, bool bold) {
    QFont f = base;
    f.setPointSize(size);
    f.setBold(bold);
    return f;
}
} // namespace

// Swaps the text for the first character of the item's mask, repeated once per code point: "abcde"
// with mask "*" gives "*****". Counting in UCS-4 makes a character stored as a surrogate pair
// count once, and a mask character that is itself such a pair is kept whole.
static QString Masked(const TPropValue* item, const QString& text) {
    if (!IsMasked(item))
        return text;
    const QString mask = FieldText(item->Mask);
    const QString ch = mask.isEmpty() ? QString() : mask.left(mask[0].isHighSurrogate() ? 2 : 1);
    return ch.repeated(static_cast<int>(text.toUcs4().size()));
}

// The unit is added after masking, so it stays readable beside a masked value. With withUnit set,
// the separating space is added even when the unit is empty.
QString TClsValueList::ValueText(const TPropValue* item, bool withUnit) const {
    QString text = Masked(item, FieldText(item->Value));
    if (withUnit)
        text += u' ' + FieldText(item->Unit);
    return text;
}

// An index inside the list gives that choice, masked if the item asks for it. Index -1, a missing
// list or an index past the end falls back to the stored value without its unit.
QString TClsValueList::ChoiceText(const TPropValue* item) const {
    if (item->List && item->ItemIndex >= 0 && item->ItemIndex < static_cast<int>(item->List->size()))
        return Masked(item, QString::fromStdString((*item->List)[static_cast<size_t>(item->ItemIndex)]));
    return ValueText(item, false);
}

void TClsValueList::GradientFillRect(QPainter& canvas, const QRect& rect, const QColor& start, const QColor& end,
                                     TVL_GradientStyle style) {
    DrawGradientRect(canvas, QvColorValue(start), QvColorValue(end), style == gsVertical ? 1 : 0, rect);
}

void TClsValueList::DrawRowText(QPainter& p, const QRect& r, const QString& text, const QColor& colour,
                                bool literal) {
    // A divider close to the right edge or a narrow window can leave no room for the text, and
    // such a rectangle is skipped.
    if (r.width() <= 0)
        return;
    p.setPen(colour);
    QString shown = text;
    // TextShowMnemonic would take a single & as an underline mark for the next letter. Values are
    // passed as literal, so "R&D" becomes "R&&D" and is drawn as "R&D"; names are not, so their &
    // still underlines.
    if (literal)
        shown.replace(u'&', QStringLiteral("&&"));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, shown);
}

// Pulls an index past the end back to the last entry and writes it to the item itself: index 5 in
// a list of 3 becomes 2, and index 0 in an empty list becomes -1, the value for no choice.
// Negative indexes and items without a list are left as they are. shortForm affects just the
// wording of the trace.
void TClsValueList::RepairIndex(TPropValue* item, bool shortForm) {
    if (!item->List || item->ItemIndex < static_cast<int>(item->List->size()))
        return;
    const int count = static_cast<int>(item->List->size());
    if (shortForm)
        QV_TRACE(2, "TClsValueList::ShowData", "error : property index, %s, %d, %d", item->Name, count,
                 item->ItemIndex);
    else
        QV_TRACE(2, "TClsValueList::ShowData", "error : property index, %s, List Count(%d), Index(%d)",
                 item->Name, count, item->ItemIndex);
    item->ItemIndex = count - 1;
}

// ---------------------------------------------------------------------------------------------

void TClsValueList::paintEvent(QPaintEvent*) {
    FollowShownList();
    // A paint event that arrives while the bitmap is being filled skips this block: it shows the
    // bitmap as it stands and leaves SetUpSelected to the outer call.
    if (!FPainting) {
        FPainting = true;
        // isHidden looks at the bar's own flag, not at its parents, so the width also counts while
        // the grid is not yet on screen. The drawing methods below subtract this width to keep
        // clear of the bar.
        FScrollBarWidth = FScrollBar->isHidden() ? 0 : FScrollBar->width();
        // At least one pixel each way, because a pixmap with a zero side is null and cannot be
        // painted on.
        const QSize size(std::max(1, width() - FScrollBarWidth), std::max(1, height()));
        if (FPaintBitmap.size() != size)
            FPaintBitmap = QPixmap(size);
        {
            // The inner block ends this painter before the bitmap is copied to the widget below.
            QPainter p(&FPaintBitmap);
            PaintAll(p);
        }
        FPainting = false;
    }
    QPainter canvas(this);
    canvas.setClipRect(0, 0, width() - FScrollBarWidth, height());
    canvas.drawPixmap(0, 0, FPaintBitmap);
    // Ended by hand, so that no painter is active on the widget when SetUpSelected runs.
    canvas.end();
    if (!FPainting)
        SetUpSelected();
}

// Paints from back to front: background, margin and divider, then the rows in view, then the
// selected row over its plain version, and last the margin line. Changing this order lets the row
// fills cover the marks.
void TClsValueList::PaintAll(QPainter& p) {
    const int h = height(), w = width();
    p.setFont(font());
    p.fillRect(LTRB(FMargin, 0, w, h), Qt::white);
    GradientFillRect(p, LTRB(0, 0, FMargin, h), LeftMarginClrStart, LeftMarginClrEnd, gsHorizontal);
    p.setPen(FDividerState == 1 ? Grey : Silver);
    p.drawLine(FDividerPos, 1, FDividerPos, h);
    if (CountShownRows() != FLastShownCount)
        UpdateScrollBar();

    // y is the top of the next row in widget coordinates. With an offset of 30 and rows 18 high
    // the tops are -30, -12 and 6: the first row ends at -12 and is skipped, the second still
    // shows its lower 6 pixels and is drawn.
    int y = -FOffset;
    bool expanded = true;
    for (int i = 0; i < FItems.count; ++i) {
        TPropValue* item = FItems.items[i];
        if (!item->Visible)
            continue;
        if (item->Kind == ptCategory) {
            // Holds for the data rows that follow until another category is met. It is read before
            // the shortcut below, since those rows can be in view when their category has scrolled
            // off the top.
            expanded = item->Expanded;
            if (y < -FRowHeight) {
                y += FRowHeight;
                continue;
            }
        } else if (!expanded) {
            // Rows of a folded category leave y unchanged, so the next category moves up into
            // their place.
            continue;
        }
        // Tops only grow from here on, so no later row can be in view.
        if (y > h)
            break;
        if (y + FRowHeight > 0) {
            if (item->Kind == ptCategory)
                DrawCategory(p, item, y);
            else
                DrawDataRow(p, item, i, y);
        }
        y += FRowHeight;
    }
    // RowTop works out the position afresh, because y has moved on by now. A selected category
    // gets no selection drawing.
    if (TPropValue* sel = GetCurrentItem(); sel && sel->Kind != ptCategory && IsShownRow(FItemIndex))
        DrawSelectedRow(p, sel, RowTop(FItemIndex));
    if (FMarginVisible) {
        p.setPen(Silver);
        p.drawLine(FMargin, 0, FMargin, h);
    }
}

void TClsValueList::DrawCategory(QPainter& p, TPropValue* item, int y) {
    const int w = width();
    GradientFillRect(p, LTRB(FMargin + 1, y + 1, w, y + FRowHeight), CategoryBeginClr, CategoryEndClr, gsVertical);
    p.setFont(RowFont(font(), 8, true));
    DrawRowText(p, LTRB(FMargin + 5, y - 1, w, y + FRowHeight + 1), FieldText(item->Name), CategoryFontClr, false);
    // The left half of the icon is the expanded sign, the right half the folded one. The target is
    // FMargin - 3 wide and FMargin high, exactly the half that MakeImages draws, so nothing is
    // scaled.
    const int half = FFoldIcon.width() / 2;
    p.drawPixmap(LTRB(2, y + 4, FMargin - 1, y + FMargin + 4), FFoldIcon,
                 QRect(item->Expanded ? 0 : half, 0, half, FFoldIcon.height()));
}

void TClsValueList::DrawDataRow(QPainter& p, TPropValue* item, int index, int y) {
    const int R = FRowHeight, D = FDividerPos;
    const bool editable = Editable(item);
    if (FShowNumber) {
        p.setFont(RowFont(font(), 7, false));
        // The number is the position in FItems, which also counts hidden and folded items, so the
        // numbers on screen can jump.
        DrawRowText(p, LTRB(1, y, D, y + R), QString::number(index), Navy, false);
    }
    p.setFont(RowFont(font(), 8, item->Bold));
    // A greyed row that could otherwise be edited gets its name and value in grey and nothing
    // else: the return below skips the marker, swatch, check box and buttons. A greyed row that is
    // not editable takes the normal path in the disabled colour.
    if (item->Greyed && editable) {
        DrawRowText(p, LTRB(FMargin + 5, y, D, y + R - 1), FieldText(item->Name), Grey, false);
        // Done before the text is chosen, so that an index past the end shows the last choice
        // instead of falling back to the stored value.
        RepairIndex(item, true);
        QString text;
        if (item->ItemIndex == -1)
            text = ValueText(item, true);
        else
            text = ChoiceText(item);
        DrawRowText(p, LTRB(D + 2, y, width() - R - FScrollBarWidth, y + R), text, Grey, true);
        return;
    }
    DrawRowText(p, LTRB(FMargin + 5, y, D, y + R - 1), FieldText(item->Name), editable ? Navy : FDisabledColor,
                false);
    if (item->Marker) {
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawEllipse(LTRB(1, y + 1, FMargin - 2, y + R - 2));
        p.setBrush(Qt::NoBrush);
    }
    DrawValuePart(p, item, y, editable ? Navy : FDisabledColor, editable);
}

void TClsValueList::DrawSwatch(QPainter& p, const QRect& r, const QString& colourText) {
    // Text that does not convert to a colour gives a white swatch.
    if (const auto colour = StringToColor(colourText.toStdString()))
        p.fillRect(r, QvColor(*colour));
    else
        p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // An outline with a one-pixel pen covers one pixel more than the rectangle's width and height.
    // Taking one off keeps it inside: a swatch 10 wide is outlined with width 9 and covers 10
    // pixels.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TClsValueList::DrawDropFrame(QPainter& p, int y, bool editable, bool dots) {
    const int R = FRowHeight, S = FScrollBarWidth, w = width();
    const QColor colour = editable ? Navy : FDisabledColor;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(colour);
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the thin line on pixel centres; with antialiasing on it would
    // otherwise blur over two pixels.
    p.drawRoundedRect(QRectF(LTRB(w - R - S, y + 1, w - S - 1, y + R - 1)).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (dots) {
        // Both ways out of this method switch antialiasing off again, because the same painter
        // goes on to draw the following rows.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(colour);
        p.drawText(LTRB(w - R - S, y, w - S - 1, y + R - 2), Qt::AlignCenter, QStringLiteral("..."));
        return;
    }
    QPainterPath tri;
    tri.moveTo(w - R - S + 4, y + 8);
    tri.lineTo(w - S - 6, y + 8);
    // The tip lies midway below the top edge. With R = 18, measured from w - S, the edge runs from
    // -14 to -6 and the tip is at -16 + 6 = -10, four pixels lower.
    tri.lineTo(w - S - R + 2 + (R - 6) / 2, y + R - 6);
    tri.closeSubpath();
    p.fillPath(tri, colour);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Draws the right-hand cell by kind. Text that starts at D + R + 2 leaves a square for a swatch or
// check box, and a right limit of w - R - S leaves one for the button. The caller has already set
// the font.
void TClsValueList::DrawValuePart(QPainter& p, TPropValue* item, int y, const QColor& textColour, bool editable) {
    const int R = FRowHeight, D = FDividerPos, S = FScrollBarWidth, w = width();
    const QColor greyish = editable ? Grey : FDisabledColor;
    const QString unit = FieldText(item->Unit);
    switch (item->Kind) {
    case ptColorEdit:
    case ptLimitColor: {
        // Must come before the list is read: the lookup below tests only for a negative index and
        // relies on this call for the upper end.
        RepairIndex(item, false);
        const QString colourText = item->List && item->ItemIndex >= 0 ? QString::fromStdString(
                                                                             (*item->List)[size_t(item->ItemIndex)])
                                                                       : FieldText(item->Value);
        // The swatch needs the plain colour text, while the text beside it goes through Masked.
        DrawSwatch(p, LTRB(D + 2, y + 1, D + R - 3, y + R - 3), colourText);
        DrawRowText(p, LTRB(D + R + 2, y, w - R - S, y + R), Masked(item, colourText) + u' ' + unit, textColour,
                    true);
        DrawDropFrame(p, y, editable, false);
        break;
    }
    case ptEdit:
        DrawRowText(p, LTRB(D + 2, y, w - S, y + R), ValueText(item, true), textColour, true);
        break;
    case ptRunOut:
    case ptReadRunOut:
        DrawRowText(p, LTRB(D + 2, y, w - R - S, y + R), ValueText(item, true), greyish, true);
        DrawDropFrame(p, y, editable, true);
        break;
    case ptReadEdit:
        DrawRowText(p, LTRB(D + 2, y, w - S, y + R), ValueText(item, true), greyish, true);
        break;
    case ptChkEdit: {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(LTRB(D + 2, y + 1, D + R - 3, y + R - 3).adjusted(0, 0, -1, -1));
        if (item->Checked) {
            QPen pen(editable ? Navy : FDisabledColor, 2);
            p.setPen(pen);
            // With D = 100 and R = 18 the tick runs from (105, y + 6) down to (107, y + 12) and up
            // to (111, y + 3).
            const QPoint pts[3] = {{D + 5, y + 6}, {D + R / 2 - 2, y + R - 6}, {D + R / 2 + 2, y + 3}};
            p.drawPolyline(pts, 3);
        }
        DrawRowText(p, LTRB(D + R + 2, y, w - S, y + R), ValueText(item, true), textColour, true);
        break;
    }
    case ptChkCombo: {
        RepairIndex(item, false);
        const int half = FCheckImage.width() / 2;
        // Entry 1 of the list counts as the ticked state, and Checked ticks the box whatever the
        // index is.
        const bool ticked = item->ItemIndex == 1 || item->Checked;
        p.drawPixmap(QPoint(D + 2, y + 1), FCheckImage, QRect(ticked ? half : 0, 0, half, FCheckImage.height()));
        // The value is fetched without its unit, since the next line adds the unit for both cases.
        const QString text = item->ItemIndex == -1 ? ValueText(item, false) : ChoiceText(item);
        DrawRowText(p, LTRB(D + R + 2, y, w - R, y + R), text + u' ' + unit, textColour, true);
        p.drawPixmap(LTRB(w - R - S, y + 1, w - S - 1, y + R), FComboButton);
        break;
    }
    case ptReadList:
        // An index without a list cannot be looked up, so the cell stays blank and a trace is
        // written. Index -1 without a list is fine and shows the stored value.
        if (item->ItemIndex >= 0 && !item->List) {
            QV_TRACE(2, "TClsValueList::ShowData", "error : property index, %s, %d", item->Name, item->ItemIndex);
            break;
        }
        RepairIndex(item, true);
        DrawRowText(p, LTRB(D + 2, y, w - S, y + R), item->ItemIndex == -1 ? ValueText(item, false) : ChoiceText(item),
                    greyish, true);
        break;
    default: {
        RepairIndex(item, false);
        // The unit appears with a stored value; a choice from the list is shown without it.
        const QString text = item->ItemIndex == -1 ? ValueText(item, true) : ChoiceText(item);
        if (!editable) {
            DrawRowText(p, LTRB(D + 2, y, w, y + R), text, textColour, true);
            break;
        }
        DrawRowText(p, LTRB(D + 2, y, w - R - S - 1, y + R), text, textColour, true);
        if (item->List && item->ItemIndex < static_cast<int>(item->List->size()))
            p.drawPixmap(LTRB(w - R - S, y + 1, w - S - 1, y + R), FComboButton);
        break;
    }
    }
}

// Works over the plain row that is already in the bitmap. The name cell is filled and written
// again, while the value cell just gets a dotted frame, so the value text drawn earlier stays
// visible.
void TClsValueList::DrawSelectedRow(QPainter& p, TPropValue* item, int y) {
    const int R = FRowHeight, D = FDividerPos, w = width();
    const bool editable = Editable(item);
    const QRect cell = LTRB(FMargin + 1, y + 1, D, y + R);
    p.fillRect(cell, FDisabledColor);
    p.setPen(QPen(editable ? Qt::black : Grey, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    // Set before the colour cell at the end of this method, which uses it as its background.
    EdtColor = editable ? FocusedEditColor : QColor(Qt::white);
    if (item->Marker) {
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawEllipse(LTRB(1, y + 1, FMargin - 2, y + R - 2));
        p.setBrush(Qt::NoBrush);
    }
    p.setFont(RowFont(font(), 8, item->Bold));
    DrawRowText(p, LTRB(FMargin + 5, y + 1, D, y + R - 1), FieldText(item->Name), editable ? Qt::black : Grey, false);
    p.setPen(QPen(FDisabledColor, 1, Qt::DotLine));
    p.drawRect(LTRB(D + 1, y + 1, w, y + R + 1).adjusted(0, 0, -1, -1));
    p.setFont(RowFont(font(), 8, false));
    p.setPen(LeftPosClr);
    const QRect mark = LTRB(0, y + 2, FMargin, y + R - 2);
    p.drawText(mark.translated(0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(">"));
    p.drawText(mark.translated(4, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(">"));
    if (IsColourKind(item->Kind) && editable && !item->Greyed) {
        const QString colourText = item->ItemIndex == -1 || !item->List ? FieldText(item->Value) : ChoiceText(item);
        // The swatch sits two pixels lower here than in the plain row, so the old one is wiped
        // first; its top edge would show above the new one otherwise.
        p.fillRect(LTRB(D + 1, y + 1, D + R, y + R), EdtColor);
        DrawSwatch(p, LTRB(D + 2, y + 3, D + R - 3, y + R - 1), colourText);
    }
}

// ---------------------------------------------------------------------------------------------
// The three images, drawn once: each holds two halves side by side.

void TClsValueList::MakeImages() {
    // The sizes follow the row height and the margin at the time of the call, and the drawing code
    // counts on them to copy the images unscaled. After a change of either value the images have
    // to be made again.
    const int R = FRowHeight;
    // Fold icon: expanded (pointing down) and folded (pointing right), white on the dark margin.
    const int fw = FMargin - 3, fh = FMargin;
    FFoldIcon = QPixmap(2 * fw, fh);
    FFoldIcon.fill(Qt::transparent);
    {
        QPainter p(&FFoldIcon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const QPointF down[3] = {{1, 3}, {fw - 1.0, 3}, {fw / 2.0, fh - 4.0}};
        p.drawPolygon(down, 3);
        // Shifted right by fw to land in the second half. With FMargin = 14, fw is 11 and the
        // points are (13, 1), (13, 12) and (21, 6.5).
        const QPointF right[3] = {{fw + 2.0, 1}, {fw + 2.0, fh - 2.0}, {2.0 * fw - 1, fh / 2.0 - 0.5}};
        p.drawPolygon(right, 3);
    }
    // Check image: unchecked and checked squares.
    const int cs = R - 5;
    FCheckImage = QPixmap(2 * cs, cs);
    FCheckImage.fill(Qt::transparent);
    {
        QPainter p(&FCheckImage);
        for (int half = 0; half < 2; ++half) {
            const QRect box(half * cs, 0, cs - 1, cs - 1);
            p.fillRect(box, Qt::white);
            p.setPen(Qt::black);
            p.drawRect(box);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Navy, 2));
        // Lies wholly in the right half, so the left one stays unchecked. With cs = 13 the points
        // are (16, 6.5), (18.5, 9) and (23, 3).
        const QPointF tick[3] = {{cs + 3.0, cs / 2.0}, {cs + cs / 2.0 - 1, cs - 4.0}, {2.0 * cs - 3, 3}};
        p.drawPolyline(tick, 3);
    }
    // List button: a raised button face with a down arrow.
    FComboButton = QPixmap(R - 1, R - 1);
    FComboButton.fill(Qt::transparent);
    {
        QPainter p(&FComboButton);
        // One less than the pixmap each way, so that the outline's right and bottom lines still
        // fall inside it.
        const QRect face(0, 0, R - 2, R - 2);
        QLinearGradient g(0, 0, 0, R - 2);
        g.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
        g.setColorAt(1, QColor(0xD0, 0xD0, 0xD0));
        p.fillRect(face, g);
        p.setPen(Grey);
        p.drawRect(face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double c = (R - 1) / 2.0;
        const QPointF arrow[3] = {{c - 4, c - 2}, {c + 3, c - 2}, {c - 0.5, c + 2}};
        p.drawPolygon(arrow, 3);
    }
}
