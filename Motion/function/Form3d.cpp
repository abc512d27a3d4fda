/*
 * Paints a fixed three-dimensional scene with QPainter and lets the left mouse button turn it.
 * Each paint starts from nothing and lays background, walls, grid, labels, point, block and text
 * box over one another in that order; there is no depth test, so the order decides what covers
 * what. Scene coordinates reach the screen through View.Project. A drag changes View through Turn
 * and asks for a repaint, so View is all that the mouse handlers pass to the painter.
 */
#include "Form3d.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>

#include "Cls3DProjection.h"

namespace {
const QColor AxisLine(0x40, 0x40, 0x40);
const QColor GridLine(0xA9, 0xA9, 0xA9);

// Projects four scene corners into one polygon. The corners must follow the outline from neighbour
// to neighbour; a crossed order would draw a bow tie instead of a face.
QPolygonF Face(const T3DProjection& v, const QRectF& r, const std::array<std::array<double, 3>, 4>& corners) {
    QPolygonF p;
    for (const auto& c : corners)
        p << v.Project(c[0], c[1], c[2], r);
    return p;
}
} // namespace

void T3DChart::mousePressEvent(QMouseEvent* e) {
    FLast = e->position();
}

void T3DChart::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const QPointF d = e->position() - FLast;
    // Moved on after the difference is taken, so that each event turns the scene by its own step
    // and not by the whole drag again.
    FLast = e->position();
    // Half a unit for each pixel: 40 pixels right and 10 down give Turn(20, 5).
    View.Turn(d.x() * 0.5, d.y() * 0.5);
    update();
}

void T3DChart::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QLinearGradient back(r.topLeft(), r.bottomLeft());
    back.setColorAt(0, Qt::black);
    back.setColorAt(0.5, QColor(0xEA, 0xEA, 0xEA));
    back.setColorAt(1, QColor(192, 192, 192));
    g.fillRect(r, back);
    const QRectF view = r.adjusted(30, 40, -30, -30);
    // Walls: back (z = 100), left (x = 0), bottom (y = 0).
    g.setPen(QPen(AxisLine, 1));
    // The gradient lies in screen coordinates, so its shading stays upright while the wall turns.
    QLinearGradient wall(view.topLeft(), view.bottomLeft());
    wall.setColorAt(0, QColor(0xEA, 0xEA, 0xEA));
    wall.setColorAt(1, Qt::white);
    g.setBrush(wall);
    g.drawPolygon(Face(View, view, {{{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}}));
    g.setBrush(QColor(0xFF, 0xFF, 0xE0));
    g.drawPolygon(Face(View, view, {{{0, 0, 0}, {0, 0, 100}, {0, 100, 100}, {0, 100, 0}}}));
    g.setBrush(QColor(192, 192, 192));
    g.drawPolygon(Face(View, view, {{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}}));
    // Grid and labels every 10.
    g.setFont(QFont("Verdana", 7));
    // The ends 0 and 100 are left to the outlines of the walls. Each step draws two lines on the
    // back wall, one on the left and one on the bottom.
    for (int t = 10; t < 100; t += 10) {
        g.setPen(QPen(GridLine, 1));
        g.drawLine(View.Project(t, 0, 100, view), View.Project(t, 100, 100, view));
        g.drawLine(View.Project(0, t, 100, view), View.Project(100, t, 100, view));
        g.drawLine(View.Project(0, t, 0, view), View.Project(0, t, 100, view));
        g.drawLine(View.Project(t, 0, 0, view), View.Project(t, 0, 100, view));
    }
    g.setPen(AxisLine);
    for (int t = 0; t <= 100; t += 20) {
        // The offsets are added after the projection, in pixels, so a label keeps its distance
        // from the axis at any turn.
        g.drawText(View.Project(t, 0, 0, view) + QPointF(-8, 14), QString::number(t));
        g.drawText(View.Project(0, t, 0, view) + QPointF(-24, 4), QString::number(t));
        g.drawText(View.Project(100, 0, t, view) + QPointF(6, 10), QString::number(t));
    }
    // The point (50, 50, 50).
    const QPointF point = View.Project(50, 50, 50, view);
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(QColor(0xFF, 0x20, 0x20));
    g.drawRect(QRectF(point - QPointF(4, 4), QSizeF(8, 8)));
    // The block from the origin to the point, 75 percent transparent, darker sides.
    g.setOpacity(0.25);
    const QColor orange(0xFF, 0x80, 0x00);
    const std::array<std::array<std::array<double, 3>, 4>, 6> faces = {{
        {{{0, 0, 0}, {50, 0, 0}, {50, 50, 0}, {0, 50, 0}}},
        {{{0, 0, 50}, {50, 0, 50}, {50, 50, 50}, {0, 50, 50}}},
        {{{0, 0, 0}, {0, 0, 50}, {0, 50, 50}, {0, 50, 0}}},
        {{{50, 0, 0}, {50, 0, 50}, {50, 50, 50}, {50, 50, 0}}},
        {{{0, 0, 0}, {50, 0, 0}, {50, 0, 50}, {0, 0, 50}}},
        {{{0, 50, 0}, {50, 50, 0}, {50, 50, 50}, {0, 50, 50}}},
    }};
    for (size_t i = 0; i < faces.size(); ++i) {
        // The first two faces, z = 0 and z = 50, keep the plain orange; the four joining them are
        // darker.
        g.setBrush(i < 2 ? orange : orange.darker(140));
        g.drawPolygon(Face(View, view, faces[i]));
    }
    g.setOpacity(1);
    // The text box.
    const QString text = QString(16, ' ') + "Axis0 \n" + "Position" + QString(10, ' ') + "0";
    QFont f = font();
    g.setFont(f);
    // Only measures the text, so the font must be set before. The position found here is dropped
    // and the size alone is used.
    const QRectF box = g.boundingRect(QRectF(10, 10, 400, 100), Qt::AlignCenter, text).adjusted(-6, -4, 6, 4);
    const QRectF at(QPointF(10, 10), box.size());
    g.setOpacity(0.25);
    g.fillRect(at, Qt::white);
    g.setOpacity(1);
    g.setPen(Qt::white);
    g.drawText(at, Qt::AlignCenter, text);
}

Tfrm3DEmu::Tfrm3DEmu(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frm3DEmu");
    setWindowTitle("3D Emulation");
    setFont(QFont("Tahoma", 8));
    resize(660, 528);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    Chart1 = new T3DChart(this);
    Chart1->setObjectName("Chart1");
    box->addWidget(Chart1);
}
