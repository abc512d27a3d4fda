/*
 * Draws the program's icons with QPainter. For buttons and lists an index is looked up in a table
 * that gives a glyph, which is drawn on a 32 x 32 field in the colours of a look and scaled if
 * another size is wanted. The picker and caption images are drawn directly on small pixmaps of
 * their own. Nothing is cached, so each call paints a new icon, and a button, list or picker index
 * without an image gives a null QIcon.
 */
#include "ClsLensImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lens {

namespace {

// None marks a list position without an image; the others each have a drawing in DrawGlyph.
enum class TGlyph {
    Page,
    Folder,
    Disk,
    DiskPen,
    Database,
    Grid,
    Trend,
    VerticalTrend,
    Bell,
    Sigma,
    Plus,
    Minus,
    Pen,
    List,
    Windows,
    Tree,
    Cascade,
    SideBySide,
    OneAboveOther,
    Info,
    DBGrid,
    DBChart,
    None
};

// Drawing code takes its colours from here, so one drawing serves the enabled and the grey look.
// The bell's yellow, the red of Minus and the white mark of Info are fixed and would stay coloured
// in the grey look.
struct TLook {
    QColor Line;
    QColor Fill;
    QColor Accent;
};

const TLook Enabled{QColor(40, 52, 70), QColor(236, 242, 250), QColor(0, 122, 204)};
const TLook Disabled{QColor(150, 150, 150), QColor(228, 228, 228), QColor(170, 170, 170)};

// The outline cuts the corner from (20, 3) to (26, 9); the two lines at the end draw the folded
// flap inside that cut.
void DrawPage(QPainter& p, const TLook& look) {
    QPainterPath page;
    page.moveTo(8, 3);
    page.lineTo(20, 3);
    page.lineTo(26, 9);
    page.lineTo(26, 29);
    page.lineTo(8, 29);
    page.closeSubpath();
    p.setBrush(look.Fill);
    p.drawPath(page);
    p.drawLine(QPointF(20, 3), QPointF(20, 9));
    p.drawLine(QPointF(20, 9), QPointF(26, 9));
}

void DrawDisk(QPainter& p, const TLook& look) {
    p.setBrush(look.Accent);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
    p.setBrush(look.Fill);
    p.drawRect(QRectF(9, 4, 14, 9));
    p.drawRect(QRectF(8, 18, 16, 10));
}

// The ends are ellipses a fifth of the height: 4.8 units for a cylinder 24 high. The body is left
// open at the top, and the lid drawn last covers that edge.
void DrawCylinder(QPainter& p, const TLook& look, const QRectF& r) {
    p.setBrush(look.Fill);
    const qreal cap = r.height() / 5;
    QPainterPath body;
    body.moveTo(r.left(), r.top() + cap / 2);
    body.lineTo(r.left(), r.bottom() - cap / 2);
    // Qt counts angles counter-clockwise from three o'clock, so 180 plus a sweep of 180 runs from
    // the left side through the bottom to the right side.
    body.arcTo(QRectF(r.left(), r.bottom() - cap, r.width(), cap), 180, 180);
    body.lineTo(r.right(), r.top() + cap / 2);
    p.drawPath(body);
    p.setBrush(look.Accent);
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), cap));
}

// Columns and rows must not be zero, as both divide. A 24 x 20 grid at (4, 6) with 3 columns and 4
// rows gets lines at x 12 and 20 and at y 11, 16 and 21.
void DrawGridCells(QPainter& p, const TLook& look, const QRectF& r, int columns, int rows) {
    p.setBrush(look.Fill);
    p.drawRect(r);
    // The header row is filled before the lines are drawn, so the column lines stay visible across
    // it.
    p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 1, r.height() / rows - 1), look.Accent);
    for (int c = 1; c < columns; ++c)
        p.drawLine(QPointF(r.left() + r.width() * c / columns, r.top()),
                   QPointF(r.left() + r.width() * c / columns, r.bottom()));
    for (int row = 1; row < rows; ++row)
        p.drawLine(QPointF(r.left(), r.top() + r.height() * row / rows),
                   QPointF(r.right(), r.top() + r.height() * row / rows));
}

void DrawTrend(QPainter& p, const TLook& look, const QRectF& r, bool vertical) {
    p.setBrush(look.Fill);
    p.drawRect(r);
    QPainterPath line;
    // Fractions of the rectangle, measured from the top, or from the left when vertical. The other
    // axis advances from 0.08 to 0.93 in steps of 0.17, upwards from the bottom when vertical.
    const qreal points[] = {0.7, 0.45, 0.6, 0.25, 0.4, 0.15};
    for (int i = 0; i < 6; ++i) {
        const qreal along = 0.08 + i * 0.17;
        const QPointF at = vertical
                               ? QPointF(r.left() + r.width() * points[i], r.bottom() - r.height() * along)
                               : QPointF(r.left() + r.width() * along, r.top() + r.height() * points[i]);
        if (i == 0)
            line.moveTo(at);
        else
            line.lineTo(at);
    }
    // The thick accent pen must not outlive the line: DBChart draws a cylinder next, and
    // DrawCylinder sets no pen of its own. Without NoBrush the open path would be filled as an
    // area.
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look.Accent, 2.2));
    p.drawPath(line);
    p.restore();
}

// Cases change pen and brush without restoring them, which works because Picture uses a new
// painter for each glyph.
void DrawGlyph(QPainter& p, TGlyph glyph, const TLook& look) {
    p.setPen(QPen(look.Line, 1.6));
    switch (glyph) {
    case TGlyph::Page:
        DrawPage(p, look);
        p.setPen(QPen(look.Accent, 2.4));
        p.drawLine(QPointF(17, 14), QPointF(17, 24));
        p.drawLine(QPointF(12, 19), QPointF(22, 19));
        break;
    case TGlyph::Folder:
        p.setBrush(look.Accent);
        p.drawRect(QRectF(3, 8, 12, 5));
        p.setBrush(look.Fill);
        p.drawRect(QRectF(3, 11, 26, 17));
        break;
    case TGlyph::Disk:
        DrawDisk(p, look);
        break;
    case TGlyph::DiskPen:
        DrawDisk(p, look);
        p.setPen(QPen(look.Line, 3.2));
        p.drawLine(QPointF(19, 27), QPointF(29, 17));
        break;
    case TGlyph::Database:
        DrawCylinder(p, look, QRectF(7, 4, 18, 24));
        break;
    case TGlyph::Grid:
        DrawGridCells(p, look, QRectF(4, 6, 24, 20), 3, 4);
        break;
    case TGlyph::Trend:
        DrawTrend(p, look, QRectF(4, 6, 24, 20), false);
        break;
    case TGlyph::VerticalTrend:
        DrawTrend(p, look, QRectF(6, 4, 20, 24), true);
        break;
    case TGlyph::Bell: {
        QPainterPath bell;
        bell.moveTo(8, 23);
        bell.cubicTo(10, 20, 9, 8, 16, 7);
        bell.cubicTo(23, 8, 22, 20, 24, 23);
        bell.closeSubpath();
        p.setBrush(QColor(230, 170, 30));
        p.drawPath(bell);
        p.setBrush(look.Line);
        p.drawEllipse(QRectF(14, 23, 4, 4));
        break;
    }
    case TGlyph::Sigma: {
        // The table comes first as the background; the sigma is stroked over it, unfilled.
        DrawGridCells(p, look, QRectF(4, 5, 24, 22), 2, 4);
        p.setPen(QPen(look.Line, 2.4));
        QPainterPath sigma;
        sigma.moveTo(22, 13);
        sigma.lineTo(12, 13);
        sigma.lineTo(17, 19);
        sigma.lineTo(12, 25);
        sigma.lineTo(22, 25);
        p.setBrush(Qt::NoBrush);
        p.drawPath(sigma);
        break;
    }
    case TGlyph::Plus:
    case TGlyph::Minus:
    case TGlyph::Pen:
        p.setBrush(look.Fill);
        p.drawRect(QRectF(3, 6, 26, 20));
        p.fillRect(QRectF(4, 7, 25, 4), look.Accent);
        // The three share one window frame. Minus is a red bar, Plus the same bar in the accent
        // colour with an upright across it, and Pen a slanted stroke.
        p.setPen(QPen(glyph == TGlyph::Minus ? QColor(200, 40, 40) : look.Accent, 3));
        if (glyph == TGlyph::Pen) {
            p.drawLine(QPointF(10, 23), QPointF(22, 14));
        } else {
            p.drawLine(QPointF(10, 18), QPointF(22, 18));
            if (glyph == TGlyph::Plus)
                p.drawLine(QPointF(16, 13), QPointF(16, 23));
        }
        break;
    case TGlyph::List:
    case TGlyph::Tree:
        p.setBrush(look.Fill);
        p.drawRect(QRectF(5, 4, 22, 24));
        for (int i = 0; i < 4; ++i) {
            const qreal y = 9 + i * 5;
            // The condition groups as (Tree and odd row), so a tree indents rows 1 and 3 by 5
            // units and a list none.
            const qreal indent = glyph == TGlyph::Tree && i % 2 ? 5 : 0;
            p.fillRect(QRectF(8 + indent, y - 1, 3, 3), look.Accent);
            p.drawLine(QPointF(13 + indent, y), QPointF(24, y));
        }
        break;
    case TGlyph::Windows:
        p.setBrush(look.Fill);
        p.drawRect(QRectF(3, 5, 16, 13));
        p.drawRect(QRectF(12, 13, 17, 14));
        p.fillRect(QRectF(13, 14, 16, 3), look.Accent);
        break;
    case TGlyph::Cascade:
        p.setBrush(look.Fill);
        // Each window lies 5 units further right and down and covers part of the one before; the
        // last ends at (29, 27), inside the field.
        for (int i = 0; i < 3; ++i) {
            const QRectF r(3 + i * 5, 3 + i * 5, 16, 14);
            p.drawRect(r);
            p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 1, 3), look.Accent);
        }
        break;
    case TGlyph::SideBySide:
    case TGlyph::OneAboveOther:
        p.setBrush(look.Fill);
        // Tiles of 8 units every 9 start at 3, 12 and 21, leaving one unit between them before the
        // pen's width.
        for (int i = 0; i < 3; ++i) {
            const QRectF r =
                glyph == TGlyph::SideBySide ? QRectF(3 + i * 9, 5, 8, 22) : QRectF(4, 3 + i * 9, 24, 8);
            p.drawRect(r);
            p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 1, 2), look.Accent);
        }
        break;
    case TGlyph::Info:
        p.setBrush(look.Accent);
        p.drawEllipse(QRectF(4, 4, 24, 24));
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(QPointF(16, 14), QPointF(16, 23));
        // A point is as large as the pen is wide, so this makes a dot of 3 units above the stroke.
        p.drawPoint(QPointF(16, 9.5));
        break;
    case TGlyph::DBGrid:
        DrawGridCells(p, look, QRectF(3, 4, 20, 18), 3, 4);
        // Drawn second, so that the cylinder covers the lower right corner of the table.
        DrawCylinder(p, look, QRectF(17, 15, 12, 14));
        break;
    case TGlyph::DBChart:
        DrawTrend(p, look, QRectF(3, 4, 20, 18), false);
        DrawCylinder(p, look, QRectF(17, 15, 12, 14));
        break;
    case TGlyph::None:
        break;
    }
}

// Glyph coordinates assume a 32 x 32 field, so other sizes are scaled from it and not drawn
// smaller. The fill is needed because a new QPixmap has undefined content, and the painter has to
// end before the pixmap is scaled or returned.
QPixmap Picture(TGlyph glyph, const TLook& look, int size) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawGlyph(p, glyph, look);
    p.end();
    return size == 32 ? pixmap : pixmap.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Index is the number a caller passes to ButtonImage; Off selects the grey look for the same
// glyph.
struct TButtonGlyph {
    int Index;
    TGlyph Glyph;
    bool Off;
};

constexpr TButtonGlyph ButtonGlyphs[] = {
    {biNewProject, TGlyph::Page, false},
    {biOpenProject, TGlyph::Folder, false},
    {biOpenFile, TGlyph::Folder, false},
    {biDBConnect, TGlyph::Database, false},
    {biDBGrid, TGlyph::DBGrid, false},
    {biDBGridOff, TGlyph::DBGrid, true},
    {biDBChart, TGlyph::DBChart, false},
    {biDBChartOff, TGlyph::DBChart, true},
    {biSpread, TGlyph::Grid, false},
    {biGraph, TGlyph::Trend, false},
    {biVerticalGraph, TGlyph::VerticalTrend, false},
    {biAlarmSpread, TGlyph::Bell, false},
    {biStatistic, TGlyph::Sigma, false},
    {biAddSpace, TGlyph::Plus, false},
    {biDelSpace, TGlyph::Minus, false},
    {biRenameSpace, TGlyph::Pen, false},
    {biFileList, TGlyph::List, false},
    {biWindowsList, TGlyph::Windows, false},
    {biDAQList, TGlyph::Tree, false},
    {biCascade, TGlyph::Cascade, false},
    {biTileSideBySide, TGlyph::SideBySide, false},
    {biTileOneAboveOther, TGlyph::OneAboveOther, false},
    {biAbout, TGlyph::Info, false},
    {biSave, TGlyph::Disk, false},
    {biSaveOff, TGlyph::Disk, true},
    {biSaveAs, TGlyph::DiskPen, false},
    {biSaveAsOff, TGlyph::DiskPen, true},
};

// The position is the list index, so the order matters: None holds place 5 and keeps Sigma at 6.
constexpr TGlyph ListGlyphs[] = {TGlyph::Grid,    TGlyph::Trend, TGlyph::Bell, TGlyph::DBGrid,
                                 TGlyph::DBChart, TGlyph::None,  TGlyph::Sigma};

} // namespace

// Searches the table from the start, so its order is free and the first entry of an index wins.
QIcon ButtonImage(int index) {
    for (const TButtonGlyph& entry : ButtonGlyphs)
        if (entry.Index == index) {
            QIcon icon;
            const QPixmap picture = Picture(entry.Glyph, entry.Off ? Disabled : Enabled, 32);
            icon.addPixmap(picture, QIcon::Normal);
            // Without a pixmap for the disabled state Qt would derive a greyed one; adding the
            // same picture keeps a disabled button's look as drawn, and the grey look comes only
            // from the Off entries.
            icon.addPixmap(picture, QIcon::Disabled);
            return icon;
        }
    return {};
}

QIcon ListImage(int index) {
    // The range is tested first, since the table may be read only with a valid index.
    if (index < 0 || index >= int(std::size(ListGlyphs)) || ListGlyphs[index] == TGlyph::None)
        return {};
    return QIcon(Picture(ListGlyphs[index], Enabled, 24));
}

QIcon PickerImage(int index) {
    if (index < 1 || index > 3)
        return {};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 1) {
        // a field: a small table column
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.setBrush(QColor(255, 255, 255));
        // Half coordinates put a pen one pixel wide on pixel centres, which keeps the edges sharp
        // with antialiasing.
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setBrush(QColor(70, 110, 200));
        p.drawRect(QRectF(3.5, 1.5, 9, 3));
        for (const double y : {7.5, 10.5})
            p.drawLine(QPointF(5, y), QPointF(11, y));
    } else {
        // a database: a cylinder, blue for the first source and green for the others
        const QColor fill = index == 2 ? QColor(60, 110, 200) : QColor(60, 150, 80);
        p.setPen(QPen(fill.darker(160), 1));
        p.setBrush(fill);
        p.drawRect(QRectF(2.5, 4, 11, 9));
        p.drawEllipse(QRectF(2.5, 10.5, 11, 4));
        p.setPen(Qt::NoPen);
        // This fill without outline hides the upper arc of the bottom ellipse where it crosses the
        // body; the lighter lid then covers the top edge.
        p.drawRect(QRectF(3, 4, 10, 8));
        p.setPen(QPen(fill.darker(160), 1));
        p.setBrush(fill.lighter(140));
        p.drawEllipse(QRectF(2.5, 1.5, 11, 4));
    }
    p.end();
    return QIcon(pixmap);
}

QIcon CaptionImage(TCaptionGlyph glyph) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(241, 241, 241), 1.4));
    switch (glyph) {
    case TCaptionGlyph::Maximise:
        p.drawRect(QRectF(1.5, 1.5, 9, 9));
        p.drawLine(QPointF(1.5, 3), QPointF(10.5, 3));
        break;
    case TCaptionGlyph::Restore:
        p.drawRect(QRectF(1.5, 4.5, 6, 6));
        // The four lines trace just the part of the rear window that shows behind the front
        // square: up from its top edge, right, down and back to its side.
        p.drawLine(QPointF(4.5, 4.5), QPointF(4.5, 1.5));
        p.drawLine(QPointF(4.5, 1.5), QPointF(10.5, 1.5));
        p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 7.5));
        p.drawLine(QPointF(10.5, 7.5), QPointF(7.5, 7.5));
        break;
    case TCaptionGlyph::Close:
        p.drawLine(QPointF(2, 2), QPointF(10, 10));
        p.drawLine(QPointF(10, 2), QPointF(2, 10));
        break;
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace lens
