/*
 * Turns a count of pulses into a point on a line, an endless run or an arc. A line scales its
 * direction by the longer axis, while an arc is walked octant by octant, because the axis that
 * sets the pulse count changes at the octant boundaries. Pulses measures an arc that way once,
 * when it is built, and AngleAfter walks the same octants to find the angle for a count; the two
 * must split and count alike, or a motion would not meet its end.
 */
#include "ClsKtrPath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Octant = Pi / 4;

// Whether y is the axis that moves more in the octant of the angle (0 to 45 degrees: y).
bool CountsY(double a0, double a1) {
    // The middle of the piece is tested because its ends may lie on a boundary. The second
    // remainder brings negative angles into 0 to 7: a middle of -22.5 degrees gives -1, then 7.
    const int octant = ((int(std::floor((a0 + a1) / 2 / Octant)) % 8) + 8) % 8;
    return octant == 0 || octant == 3 || octant == 4 || octant == 7;
}

} // namespace

TKtrPath TKtrPath::Ray(double ux, double uy) {
    TKtrPath p;
    p.FUx = ux;
    p.FUy = uy;
    return p;
}

TKtrPath TKtrPath::Line(double dx, double dy) {
    TKtrPath p;
    p.FEx = dx;
    p.FEy = dy;
    // A line to (300, 100) has 300 pulses, and each moves X by 1 and Y by a third.
    p.FLength = std::max(std::fabs(dx), std::fabs(dy));
    if (*p.FLength > 0) {
        p.FUx = dx / *p.FLength;
        p.FUy = dy / *p.FLength;
    }
    return p;
}

TKtrPath TKtrPath::Arc(double cx, double cy, double ex, double ey, bool clockwise, int circles) {
    TKtrPath p;
    p.FArc = true;
    p.FCx = cx;
    p.FCy = cy;
    p.FEx = ex;
    p.FEy = ey;
    p.FR = std::hypot(cx, cy);
    p.FDir = clockwise ? -1 : 1;
    p.FCircles = std::max(0, circles);
    p.FHalfOctant = p.FR / std::sqrt(2.0);
    p.FStart = std::atan2(-cy, -cx);
    const double end = std::atan2(ey - cy, ex - cx);
    // fmod keeps the sign, so a negative span gets a full turn added. Clockwise with the centre at
    // (1000, 0) and the end at (1000, 1000), the span is -270 degrees, then 90.
    double span = std::fmod(p.FDir * (end - p.FStart), 2 * Pi);
    if (span < 0)
        span += 2 * Pi;
    p.FSpan = span < 1e-9 ? 2 * Pi : span;
    p.FLength = p.FR > 0 ? p.FCircles * p.CirclePulses() + p.Pulses(p.FStart, p.FSpan) : 0;
    return p;
}

double TKtrPath::Pulses(double a, double span) const {
    double total = 0;
    for (double left = span; left > 1e-12;) {
        // The small tolerance makes an angle on a boundary count as past it; otherwise the piece
        // could be empty and the loop would not advance.
        const double boundary = FDir > 0 ? (std::floor(a / Octant + 1e-9) + 1) * Octant
                                         : (std::ceil(a / Octant - 1e-9) - 1) * Octant;
        const double piece = std::min(std::fabs(boundary - a), left);
        const double next = a + FDir * piece;
        total += CountsY(a, next) ? std::fabs(FR * (std::sin(next) - std::sin(a)))
                                  : std::fabs(FR * (std::cos(next) - std::cos(a)));
        a = next;
        left -= piece;
    }
    return total;
}

double TKtrPath::AngleAfter(double a, double s) const {
    for (double left = 2 * Pi; left > 1e-12;) {
        const double boundary = FDir > 0 ? (std::floor(a / Octant + 1e-9) + 1) * Octant
                                         : (std::ceil(a / Octant - 1e-9) - 1) * Octant;
        const double piece = std::min(std::fabs(boundary - a), left);
        const double next = a + FDir * piece;
        const bool y = CountsY(a, next);
        const auto count = [&](double to) {
            return y ? std::fabs(FR * (std::sin(to) - std::sin(a)))
                     : std::fabs(FR * (std::cos(to) - std::cos(a)));
        };
        // Whole octants are subtracted from s until the rest falls inside one.
        if (count(next) >= s) {
            // The counting axis moves one way inside an octant: halve the interval.
            double lo = 0, hi = piece;
            for (int i = 0; i < 60; ++i) {
                const double mid = (lo + hi) / 2;
                (count(a + FDir * mid) < s ? lo : hi) = mid;
            }
            return a + FDir * (lo + hi) / 2;
        }
        s -= count(next);
        a = next;
        left -= piece;
    }
    return a;
}

TKtrPath::TPoint TKtrPath::Point(double s) const {
    // The exact end is returned, so no rounding from the angle search is left in the final
    // position. A ray has no length and skips this.
    if (FLength && s >= *FLength)
        return End();
    if (!FArc)
        return {FUx * s, FUy * s};
    const double circles = FCircles * CirclePulses();
    // During the full circles each turn starts again at the start angle; after them only the
    // pulses of the last arc count.
    const double a = AngleAfter(FStart, s < circles ? std::fmod(s, CirclePulses()) : s - circles);
    return {FCx + FR * std::cos(a), FCy + FR * std::sin(a)};
}
