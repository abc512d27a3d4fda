/*
 * Paints the pictures in code with QPainter, so no image files are loaded. Image and PanelImage
 * choose a drawing by number and hand it as a lambda to Drawn, which runs it at once on an empty
 * pixmap and wraps the result in a QIcon. The drawings are put together from small shape helpers,
 * which paint from back to front and leave their pen and brush set in the painter. Nothing is
 * cached, so a repeated call paints again, and QPixmap needs a running QGuiApplication.
 */
#include "ClsMainIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace MainIcons {
namespace {

// The shapes use plain pixel coordinates of this square and are not scaled with it: a larger value
// adds an empty margin at the right and bottom, a smaller one cuts the pictures off.
constexpr int Size = 32; // drawn once at this size; Qt scales it for 16 and 24 pixels

// Shades are derived from these with lighter() and darker(), where 100 means unchanged:
// darker(140) divides the brightness by 1.4. A change here therefore also moves the outlines and
// highlights made from the colour.
const QColor Ink(0x30, 0x3A, 0x46), Paper(0xFF, 0xFF, 0xFF), Blue(0x2F, 0x6F, 0xC0), Green(0x2E, 0x9E, 0x4A),
    Red(0xD0, 0x3A, 0x30), Amber(0xE8, 0xA0, 0x20), Grey(0x9A, 0xA0, 0xA8), Folder(0xF2, 0xC2, 0x4A);

// The fill comes first because a new QPixmap holds undefined pixels, which would show around the
// shapes. A draw function gets a painter of its own, so pens, brushes and fonts it leaves behind
// can't reach the next picture.
QIcon Drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

// Round caps reach half the pen width past both end points: with width 3, a line to x = 29 covers
// up to 30.5, still inside the 32 pixels.
QPen Line(const QColor& colour, double width = 2) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet of paper with a folded corner.
void Sheet(QPainter& p, const QRectF& r = QRectF(7, 3, 18, 26)) {
    // The outline cuts the top right corner by 6 pixels. With the default rectangle it runs from
    // (19, 3) to (25, 9), and the two lines drawn at the end meet in (19, 9) to complete the fold.
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 6, r.top());
    path.lineTo(r.right(), r.top() + 6);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(Line(Ink, 1.5));
    p.setBrush(Paper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 6, r.top()), QPointF(r.right() - 6, r.top() + 6));
    p.drawLine(QPointF(r.right() - 6, r.top() + 6), QPointF(r.right(), r.top() + 6));
}

void TextLines(QPainter& p, double left, double top, double width, int lines, double gap = 4) {
    p.setPen(Line(Grey, 1.5));
    for (int i = 0; i < lines; ++i)
        p.drawLine(QPointF(left, top + i * gap), QPointF(left + width, top + i * gap));
}

void Plus(QPainter& p, const QPointF& c, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(c, 7, 7);
    p.setPen(Line(Paper, 2.5));
    p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
    p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
}

void FolderShape(QPainter& p, const QRectF& r = QRectF(3, 8, 26, 19)) {
    p.setPen(Line(Ink, 1.5));
    // The tab goes first and the body covers its lower half: with the default rectangle the tab
    // spans y = 5 to 11 and the body starts at 8. In the other order the tab would lie on top of
    // the body.
    p.setBrush(Folder.darker(110));
    p.drawRoundedRect(QRectF(r.left(), r.top() - 3, 11, 6), 1.5, 1.5);
    p.setBrush(Folder);
    p.drawRoundedRect(r, 2, 2);
}

void Disk(QPainter& p) {
    p.setPen(Line(Ink, 1.5));
    p.setBrush(Blue);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
    p.setBrush(Paper);
    p.drawRect(QRectF(9, 4, 14, 9));
    p.setBrush(Blue.lighter(150));
    p.drawRect(QRectF(8, 18, 16, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawRect(QRectF(18, 6, 3, 5));
}

// The body colour is the whole difference between the two connect pictures: grey for index 10 and
// green for imgConnected.
void Plug(QPainter& p, const QColor& body) {
    p.setPen(Line(Ink, 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(8, 10, 16, 12), 3, 3);
    p.setPen(Line(Ink, 2.5));
    p.drawLine(QPointF(12, 4), QPointF(12, 10));
    p.drawLine(QPointF(20, 4), QPointF(20, 10));
    p.drawLine(QPointF(16, 22), QPointF(16, 29));
}

// The outline is a darker shade of the fill. The square from 3 to 29 puts the centre at (16, 16),
// on which the clock hands, the arrow and the tray dots rely.
void Circle(QPainter& p, const QColor& fill) {
    p.setPen(Line(fill.darker(130), 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(3, 3, 26, 26));
}

void Glyph(QPainter& p, const QString& text, const QColor& colour, int pixelSize,
           const QRectF& r = QRectF(0, 0, Size, Size)) {
    // The size is given in pixels, not points, so that the sign fills the same part of the picture
    // whatever the screen's resolution. The text is centred in r, which is the whole picture
    // unless the caller passes a smaller field.
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// The head is an extra band above the rows, so the height is split into rows + 1 parts. For the
// property panel, 24 pixels with 4 rows give bands of 4.8 and lines at y = 8.8, 13.6, 18.4 and
// 23.2.
void Table(QPainter& p, const QRectF& r, int rows, int columns, const QColor& head) {
    p.setPen(Line(Ink, 1.2));
    p.setBrush(Paper);
    p.drawRect(r);
    p.setBrush(head);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() / (rows + 1)));
    for (int i = 1; i <= rows; ++i) {
        const double y = r.top() + i * r.height() / (rows + 1);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    for (int i = 1; i < columns; ++i) {
        const double x = r.left() + i * r.width() / columns;
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
}

void Window(QPainter& p, const QRectF& r, const QColor& bar) {
    p.setPen(Line(Ink, 1.5));
    p.setBrush(Paper);
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(bar);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 6));
}

void Bubble(QPainter& p, const QColor& fill) {
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 4, 26, 18), 5, 5);
    QPainterPath tail;
    tail.moveTo(9, 21);
    tail.lineTo(8, 29);
    tail.lineTo(16, 21);
    // Joined into one path so that a single outline runs around bubble and tail; drawn apart, a
    // line would separate them. The tail starts at y = 21, inside the body that ends at 22, so
    // that the two overlap.
    path = path.united(tail);
    p.setPen(Line(Ink, 1.5));
    p.setBrush(fill);
    p.drawPath(path);
    TextLines(p, 8, 10, 16, 2, 5);
}

void Tree(QPainter& p) {
    // Connecting lines come first because the boxes painted afterwards cover their ends.
    p.setPen(Line(Ink, 1.5));
    p.drawLine(QPointF(8, 9), QPointF(8, 25));
    p.drawLine(QPointF(8, 16), QPointF(16, 16));
    p.drawLine(QPointF(8, 25), QPointF(16, 25));
    p.setBrush(Blue);
    p.drawRect(QRectF(4, 3, 9, 7));
    p.setBrush(Green);
    p.drawRect(QRectF(16, 12, 11, 8));
    p.setBrush(Amber);
    p.drawRect(QRectF(16, 21, 11, 8));
}

void Clock(QPainter& p) {
    Circle(p, Paper);
    p.setPen(Line(Ink, 2));
    p.drawLine(QPointF(16, 16), QPointF(16, 8));
    p.drawLine(QPointF(16, 16), QPointF(22, 19));
}

// The point at is the top of the shoulders, and the sizes grow with scale from there: the head's
// centre lies 6 units above it with a radius of 4, which leaves a gap of 2 units.
void Person(QPainter& p, const QPointF& at, double scale, const QColor& colour) {
    p.setPen(Line(Ink, 1.2));
    p.setBrush(colour);
    p.drawEllipse(at + QPointF(0, -6 * scale), 4 * scale, 4 * scale);
    // Angles count in sixteenths of a degree, so 180 * 16 is a half turn and the chord closes the
    // upper half of the circle; at scale 1 the shoulders are 14 wide and 7 high.
    p.drawChord(QRectF(at.x() - 7 * scale, at.y(), 14 * scale, 14 * scale), 0, 180 * 16);
}

// Dots sit at x = 8, 13.3, 18.6 and 23.9, and the one numbered frame is white. Their number has to
// agree with imgTrayFrames, or a frame would appear without a white dot.
void TrayFrame(QPainter& p, int frame) {
    Circle(p, Green);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == frame ? Paper : Green.darker(140));
        p.drawEllipse(QPointF(8 + i * 5.3, 16), 2.3, 2.3);
    }
}

} // namespace

// The indices have gaps; 1 to 4 and 8, for instance, have no case and end at the neutral mark. The
// order of the cases has no meaning, so a new picture needs just its own case.
QIcon Image(int index) {
    switch (index) {
    case 0: // the program and its disconnected tray picture
        return Drawn([](QPainter& p) {
            Circle(p, Blue);
            Glyph(p, "Q", Paper, 20);
        });
    case 5: // new project
        return Drawn([](QPainter& p) {
            Sheet(p, QRectF(5, 3, 18, 24));
            Plus(p, QPointF(23, 23), Green);
        });
    case 6: // save
        return Drawn([](QPainter& p) { Disk(p); });
    case 7: // open
        return Drawn([](QPainter& p) {
            FolderShape(p);
            p.setPen(Line(Ink, 1.5));
            p.setBrush(Folder.lighter(115));
            const QPointF flap[4] = {{6, 27}, {10, 15}, {31, 15}, {27, 27}};
            p.drawPolygon(flap, 4);
        });
    case 9: // save as
        return Drawn([](QPainter& p) {
            Disk(p);
            p.setPen(Line(Amber.darker(140), 1.2));
            p.setBrush(Amber);
            const QPointF pencil[4] = {{18, 29}, {30, 17}, {27, 14}, {15, 26}};
            p.drawPolygon(pencil, 4);
        });
    case 11: // project list
        return Drawn([](QPainter& p) {
            for (int i = 0; i < 3; ++i) {
                p.setPen(Line(Ink, 1.2));
                p.setBrush(Folder);
                p.drawRect(QRectF(4, 5 + i * 8, 6, 5));
                p.setPen(Line(Ink, 2));
                p.drawLine(QPointF(13, 7.5 + i * 8), QPointF(28, 7.5 + i * 8));
            }
        });
    case 10: // connect
        return Drawn([](QPainter& p) { Plug(p, Grey); });
    case imgConnected:
        return Drawn([](QPainter& p) { Plug(p, Green); });
    case 12: // run
        return Drawn([](QPainter& p) {
            Circle(p, Green);
            p.setPen(Qt::NoPen);
            p.setBrush(Paper);
            const QPointF play[3] = {{12, 9}, {24, 16}, {12, 23}};
            p.drawPolygon(play, 3);
        });
    case 13: // stop (while running)
        return Drawn([](QPainter& p) {
            Circle(p, Red);
            p.setPen(Qt::NoPen);
            p.setBrush(Paper);
            p.drawRect(QRectF(11, 11, 10, 10));
        });
    case 14: // log
        return Drawn([](QPainter& p) {
            Sheet(p, QRectF(5, 3, 18, 24));
            TextLines(p, 9, 11, 10, 3);
            p.setPen(Line(Paper, 1.5));
            p.setBrush(Red);
            p.drawEllipse(QPointF(23, 23), 6.5, 6.5);
        });
    case 15: // stop logging
        return Drawn([](QPainter& p) {
            Sheet(p, QRectF(5, 3, 18, 24));
            TextLines(p, 9, 11, 10, 3);
            p.setPen(Line(Paper, 1.5));
            p.setBrush(Ink);
            p.drawRect(QRectF(17, 17, 12, 12));
        });
    case 16: // windows
        return Drawn([](QPainter& p) {
            Window(p, QRectF(3, 4, 17, 14), Blue);
            Window(p, QRectF(12, 13, 17, 14), Green);
        });
    case 17: // layout
        return Drawn([](QPainter& p) {
            p.setPen(Line(Ink, 1.5));
            p.setBrush(Blue.lighter(160));
            p.drawRect(QRectF(3, 4, 10, 24));
            p.setBrush(Paper);
            p.drawRect(QRectF(15, 4, 14, 11));
            p.setBrush(Green.lighter(160));
            p.drawRect(QRectF(15, 17, 14, 11));
        });
    case 20: // log view
        return Drawn([](QPainter& p) {
            Sheet(p, QRectF(4, 3, 18, 24));
            TextLines(p, 8, 11, 10, 3);
            p.setPen(Line(Ink, 2.5));
            p.setBrush(QColor(0xD8, 0xE8, 0xF8));
            p.drawEllipse(QPointF(20, 19), 6, 6);
            p.drawLine(QPointF(24.5, 23.5), QPointF(29, 28));
        });
    case 30: // HMI screen
        return Drawn([](QPainter& p) {
            p.setPen(Line(Ink, 1.5));
            p.setBrush(Ink);
            p.drawRoundedRect(QRectF(3, 5, 26, 18), 2, 2);
            p.setBrush(QColor(0x7C, 0xC4, 0xF0));
            p.drawRect(QRectF(6, 8, 20, 12));
            p.drawLine(QPointF(16, 23), QPointF(16, 27));
            p.drawLine(QPointF(10, 28), QPointF(22, 28));
        });
    case 31: // login
        return Drawn([](QPainter& p) {
            p.setPen(Line(Amber.darker(150), 3));
            p.drawLine(QPointF(15, 15), QPointF(27, 27));
            p.drawLine(QPointF(23, 23), QPointF(26, 20));
            p.setPen(Line(Amber.darker(150), 1.5));
            p.setBrush(Amber);
            p.drawEllipse(QPointF(11, 11), 7, 7);
            p.setBrush(Paper);
            p.drawEllipse(QPointF(10, 10), 2, 2);
        });
    case 32: // user manager
        return Drawn([](QPainter& p) {
            // The smaller figure is painted first so that the larger one stands in front of it.
            Person(p, QPointF(21, 12), 0.9, Green.lighter(130));
            Person(p, QPointF(12, 15), 1.1, Blue.lighter(130));
        });
    case 34: // time information
        return Drawn([](QPainter& p) { Clock(p); });
    case 35: // message tool
        return Drawn([](QPainter& p) { Bubble(p, Paper); });
    case 36: // Modbus device editing
        return Drawn([](QPainter& p) {
            Table(p, QRectF(3, 4, 22, 20), 3, 2, Blue.lighter(150));
            p.setPen(Line(Amber.darker(140), 1.2));
            p.setBrush(Amber);
            const QPointF pencil[4] = {{17, 30}, {30, 17}, {27, 14}, {14, 27}};
            p.drawPolygon(pencil, 4);
        });
    case 37: // help
        return Drawn([](QPainter& p) {
            Circle(p, Blue);
            Glyph(p, "?", Paper, 22);
        });
    case 38: // about
        return Drawn([](QPainter& p) {
            Circle(p, Blue.lighter(120));
            Glyph(p, "i", Paper, 22);
        });
    case 39: // exit
        return Drawn([](QPainter& p) {
            p.setPen(Line(Ink, 1.5));
            p.setBrush(QColor(0xB0, 0x80, 0x50));
            p.drawRect(QRectF(4, 3, 14, 26));
            p.setPen(Line(Red, 3));
            p.drawLine(QPointF(14, 16), QPointF(29, 16));
            p.drawLine(QPointF(24, 11), QPointF(29, 16));
            p.drawLine(QPointF(24, 21), QPointF(29, 16));
        });
    case 40:               // update
    case imgUpdateMissing: // the same, greyed
        // One drawing serves both indices; index is captured to pick green for 40 and grey for
        // imgUpdateMissing.
        return Drawn([index](QPainter& p) {
            const QColor colour = index == 40 ? Green : Grey;
            Circle(p, colour);
            p.setPen(Line(Paper, 3));
            p.drawLine(QPointF(16, 8), QPointF(16, 22));
            p.drawLine(QPointF(10, 16), QPointF(16, 22));
            p.drawLine(QPointF(22, 16), QPointF(16, 22));
        });
    case 41: // language
        return Drawn([](QPainter& p) {
            Circle(p, QColor(0x5A, 0xA8, 0xE0));
            p.setPen(Line(Paper, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(10, 3, 12, 26));
            p.drawLine(QPointF(3, 16), QPointF(29, 16));
            p.drawLine(QPointF(6, 9), QPointF(26, 9));
            p.drawLine(QPointF(6, 23), QPointF(26, 23));
        });
    case 42: // unit calculator
        return Drawn([](QPainter& p) {
            p.setPen(Line(Ink, 1.5));
            p.setBrush(Grey.lighter(130));
            p.drawRoundedRect(QRectF(6, 3, 20, 26), 3, 3);
            p.setBrush(QColor(0xC8, 0xE8, 0xC8));
            p.drawRect(QRectF(9, 6, 14, 6));
            p.setPen(Qt::NoPen);
            p.setBrush(Ink);
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    p.drawRect(QRectF(9 + column * 5, 15 + row * 4.5, 3.5, 3));
        });
    case 43: // data analysis
        return Drawn([](QPainter& p) {
            p.setPen(Line(Ink, 1.5));
            p.drawLine(QPointF(4, 4), QPointF(4, 28));
            p.drawLine(QPointF(4, 28), QPointF(29, 28));
            p.setPen(Qt::NoPen);
            const QColor colours[3] = {Blue, Green, Amber};
            const double heights[3] = {10, 18, 13};
            // The bars share the base line y = 27, just above the axis at 28, so a bar's top is 27
            // minus its height: the first one runs from 17 to 27.
            for (int i = 0; i < 3; ++i) {
                p.setBrush(colours[i]);
                p.drawRect(QRectF(8 + i * 7, 27 - heights[i], 5, heights[i]));
            }
            p.setPen(Line(Red, 2));
            p.drawLine(QPointF(7, 17), QPointF(14, 10));
            p.drawLine(QPointF(14, 10), QPointF(20, 14));
            p.drawLine(QPointF(20, 14), QPointF(28, 5));
        });
    case 44: // script device editor
        return Drawn([](QPainter& p) {
            Sheet(p);
            Glyph(p, "{ }", Blue, 11, QRectF(7, 9, 18, 16));
        });
    case 45: // the chosen language's tick
        return Drawn([](QPainter& p) {
            p.setPen(Line(Green, 4));
            p.drawLine(QPointF(6, 17), QPointF(13, 24));
            p.drawLine(QPointF(13, 24), QPointF(27, 8));
        });
    default:
        break;
    }
    // The tray pictures have no case of their own and get here through default: 48 to 51 are
    // frames 0 to 3, so index 50 draws frame 2. Index 52, equal to ImageCount, is already outside.
    if (index >= imgTrayFirst && index < imgTrayFirst + imgTrayFrames)
        return Drawn([index](QPainter& p) { TrayFrame(p, index - imgTrayFirst); });
    return Drawn([](QPainter& p) {
        p.setPen(Line(Grey, 1.5));
        p.setBrush(Paper);
        p.drawRoundedRect(QRectF(5, 5, 22, 22), 4, 4);
    });
}

// The switch has no default, which lets a compiler warn when a new panel kind has no case. A value
// outside the enum ends in an empty icon, unlike in Image, which draws its neutral mark.
QIcon PanelImage(TPanelPicture picture) {
    switch (picture) {
    case ppProperty:
        return Drawn([](QPainter& p) { Table(p, QRectF(4, 4, 24, 24), 4, 2, Grey.lighter(140)); });
    case ppSupportDevice:
        return Drawn([](QPainter& p) {
            const QColor spines[3] = {Blue, Green, Amber};
            for (int i = 0; i < 3; ++i) {
                p.setPen(Line(Ink, 1.2));
                p.setBrush(spines[i]);
                p.drawRect(QRectF(5 + i * 8, 5, 6, 23));
            }
        });
    case ppMySystem:
        return Drawn([](QPainter& p) { Tree(p); });
    case ppProject:
        return Drawn([](QPainter& p) {
            FolderShape(p);
            p.setPen(Qt::NoPen);
            p.setBrush(Blue);
            p.drawEllipse(QPointF(16, 18), 4, 4);
        });
    case ppIOList:
        return Drawn([](QPainter& p) {
            for (int i = 0; i < 3; ++i) {
                // The second row is red, the others green. Three strokes meeting at x = 10 make an
                // arrow that points right to its line, in rows at y = 8, 16 and 24.
                p.setPen(Line(i == 1 ? Red : Green, 2));
                p.drawLine(QPointF(4, 8 + i * 8), QPointF(10, 8 + i * 8));
                p.drawLine(QPointF(7, 5 + i * 8), QPointF(10, 8 + i * 8));
                p.drawLine(QPointF(7, 11 + i * 8), QPointF(10, 8 + i * 8));
                p.setPen(Line(Ink, 2));
                p.drawLine(QPointF(14, 8 + i * 8), QPointF(28, 8 + i * 8));
            }
        });
    case ppRunUI:
        return Drawn([](QPainter& p) {
            Window(p, QRectF(3, 5, 26, 22), Blue);
            p.setPen(Line(Green, 2));
            p.drawLine(QPointF(6, 22), QPointF(12, 16));
            p.drawLine(QPointF(12, 16), QPointF(18, 19));
            p.drawLine(QPointF(18, 19), QPointF(26, 12));
        });
    case ppDAQList:
        return Drawn([](QPainter& p) { Table(p, QRectF(3, 4, 26, 24), 4, 3, Green.lighter(150)); });
    case ppMessage:
        return Drawn([](QPainter& p) { Bubble(p, QColor(0xFF, 0xF4, 0xC8)); });
    case ppProjectList:
        // The panel reuses the drawing of command 11, so a change there shows in both.
        return Image(11);
    case ppWorkSpace:
        return Drawn([](QPainter& p) { Window(p, QRectF(3, 5, 26, 22), Grey); });
    }
    return {};
}

} // namespace MainIcons
