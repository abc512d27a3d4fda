/*
 * Turns scene points by two angles kept between calls and maps them into a view rectangle with
 * perspective; Turn changes the angles, and the next Project uses them.
 */
#include "Cls3DProjection.h"

#include <algorithm>
#include <cmath>

void T3DProjection::Turn(double horizontal, double vertical) {
    // fmod keeps the sign: 35 + 330 gives 5, while -10 stays -10.
    FHorizontal = std::fmod(FHorizontal + horizontal, 360.0);
    FVertical = std::clamp(FVertical + vertical, -89.0, 89.0);
}

QPointF T3DProjection::Project(double x, double y, double z, const QRectF& view) const {
    constexpr double Pi = 3.14159265358979323846;
    // The scene's centre at the origin, each axis 1 unit long.
    const double px = (x - 50) / 100, py = (y - 50) / 100, pz = (z - 50) / 100;
    const double h = FHorizontal * Pi / 180, v = FVertical * Pi / 180;
    const double x1 = px * std::cos(h) + pz * std::sin(h);
    const double z1 = -px * std::sin(h) + pz * std::cos(h);
    const double y1 = py * std::cos(v) - z1 * std::sin(v);
    const double z2 = py * std::sin(v) + z1 * std::cos(v);
    // Perspective 45: the eye stands at 1 / tan(22.5°) scene sizes before the centre.
    const double eye = 1 / std::tan(22.5 * Pi / 180) + 0.5;
    // The centre gets factor 1. Scene points lie at most 0.87 from it and eye is about 2.91, so
    // the divisor stays positive.
    const double f = eye / (eye + z2);
    const double scale = 0.81 * std::min(view.width(), view.height()) * 0.62;
    return {view.center().x() + x1 * f * scale, view.center().y() - y1 * f * scale};
}
