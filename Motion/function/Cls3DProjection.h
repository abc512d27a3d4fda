// A perspective projection of the 3-D view's scene (axes 0 to 100 on X, Y and depth), turned by
// two angles; the screen position of a scene point in a view rectangle.
#pragma once
#include <QPointF>
#include <QRectF>

class T3DProjection {
public:
    // Turns the scene: the horizontal and the vertical angle in degrees (the vertical kept within ±89).
    void Turn(double horizontal, double vertical);
    double Horizontal() const { return FHorizontal; }
    double Vertical() const { return FVertical; }
    // Screen position of (x, y, z), each 0 to 100, in the view rectangle; perspective 45 and zoom
    // 81 percent; the depth axis runs into the screen.
    QPointF Project(double x, double y, double z, const QRectF& view) const;

private:
    double FHorizontal = 35;
    double FVertical = 20;
};
