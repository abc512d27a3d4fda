/*
 * Turns a distance along a straight line or a circular arc into axis offsets, axis slopes and an
 * octant number. Coordinates are relative to the segment's start. Prepare must run first, as the
 * other methods rely on the length and arc values it derives.
 */
#include "Segment.h"

#include <cmath>

namespace ktr4q::model {

namespace {
constexpr double kTwoPi = 2 * M_PI;

double Wrap(double angle) {
    angle = std::fmod(angle, kTwoPi);
    return angle < 0 ? angle + kTwoPi : angle;
}
} // namespace

void TSegment::Prepare() {
    if (!arc) {
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += double(delta[i]) * double(delta[i]);
        length = std::sqrt(sum);
        return;
    }
    const double cx = centreX, cy = centreY;
    radius = std::hypot(cx, cy);
    if (radius == 0) {
        length = 0;
        return;
    }
    // The start is the origin, so seen from the centre it lies at (-cx, -cy).
    startAngle = std::atan2(-cy, -cx);
    const double endAngle = std::atan2(double(delta[1]) - cy, double(delta[0]) - cx);
    sweep = Wrap(direction > 0 ? endAngle - startAngle : startAngle - endAngle);
    if (sweep < 1e-12) // the end is the start: a full circle
        sweep = kTwoPi;
    const double a1 = startAngle + direction * sweep;
    // The given end may lie off the circle. For centre (0, 100), direction 1 and end (101, 100)
    // the arc ends at (100, 100), so corrX is 1; Exact blends it in evenly, 0.5 at halfway.
    corrX = delta[0] - (cx + radius * std::cos(a1));
    corrY = delta[1] - (cy + radius * std::sin(a1));
    length = radius * sweep;
}

void TSegment::Exact(double s, double out[3]) const {
    const double f = length > 0 ? s / length : 1.0;
    if (!arc) {
        for (int i = 0; i < count; ++i)
            out[i] = delta[i] * f;
        return;
    }
    if (radius == 0) {
        out[0] = delta[0];
        out[1] = delta[1];
        return;
    }
    const double angle = startAngle + direction * s / radius;
    out[0] = centreX + radius * std::cos(angle) + f * corrX;
    out[1] = centreY + radius * std::sin(angle) + f * corrY;
}

std::array<int32_t, 3> TSegment::Offsets(double s) const {
    std::array<int32_t, 3> out{};
    // The end is returned as given, so no rounding error remains in the axis counts.
    if (s >= length) {
        out = delta;
        return out;
    }
    double exact[3] = {0, 0, 0};
    Exact(s, exact);
    for (int i = 0; i < count; ++i)
        out[i] = int32_t(std::lround(exact[i]));
    return out;
}

// Derivative of Exact by distance; multiplied by the path speed it gives each axis speed.
std::array<double, 3> TSegment::Slopes(double s) const {
    std::array<double, 3> out{};
    if (length <= 0)
        return out;
    if (!arc) {
        for (int i = 0; i < count; ++i)
            out[i] = delta[i] / length;
        return out;
    }
    const double angle = startAngle + direction * s / radius;
    out[0] = -direction * std::sin(angle) + corrX / length;
    out[1] = direction * std::cos(angle) + corrY / length;
    return out;
}

int TSegment::Zone(double s) const {
    if (!arc)
        return 0;
    double exact[3] = {0, 0, 0};
    Exact(s, exact);
    const double angle = Wrap(std::atan2(exact[1] - centreY, exact[0] - centreX));
    // Eighths of 45 degrees: 100 degrees gives zone 2. The mask folds an angle rounded up to a
    // full turn back to 0.
    return int(angle / (M_PI / 4)) & 7;
}

} // namespace ktr4q::model
