// The "3D Emulation" window: a fixed scene of axes 0 to 100, the point (50, 50, 50) and a
// translucent block from the origin to it, turned by dragging; it reads nothing of the device.
#pragma once
#include "Cls3DProjection.h"
#include "FormVXFunc.h"

// The chart of the scene: walls, grid, axes, the point and the block, drawn anew on every paint.
class T3DChart : public QWidget {
public:
    explicit T3DChart(QWidget* parent) : QWidget(parent) {}
    T3DProjection View;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QPointF FLast;
};

class Tfrm3DEmu : public TFormVXFunc {
public:
    explicit Tfrm3DEmu(QWidget* parent = nullptr);
    // The window is never greyed out: the chart stays usable.
    void SetEnabled(bool) {}

    T3DChart* Chart1 = nullptr;
};
