// The way of a motion in the plane of the two axes, measured in interpolation pulses: on a line
// the travel of the axis that moves more, on a circle one pulse per step of the axis that moves
// more in each octant of 45 degrees (a full circle of radius r is 8 r / sqrt 2 pulses). Point(s)
// is the offset from the start after s pulses; a run has no end.
#pragma once
#include <optional>
#include <utility>

class TKtrPath {
public:
    using TPoint = std::pair<double, double>;

    // A run along (ux, uy), one of them 1 or -1, without end.
    static TKtrPath Ray(double ux, double uy);
    // A straight line to (dx, dy).
    static TKtrPath Line(double dx, double dy);
    // Full circles around the centre, then the arc to the end (centre and end relative to the
    // start); an end on the start is one more full circle.
    static TKtrPath Arc(double cx, double cy, double ex, double ey, bool clockwise, int circles);

    std::optional<double> Length() const { return FLength; }
    TPoint Point(double s) const;
    TPoint End() const { return {FEx, FEy}; }
    bool IsArc() const { return FArc; }
    // The pulses of one full circle of the arc's radius.
    double CirclePulses() const { return 8 * FHalfOctant; }

private:
    // The pulses from angle a, going span radians in the path's direction.
    double Pulses(double a, double span) const;
    // The angle reached after s pulses from angle a (s within one turn).
    double AngleAfter(double a, double s) const;

    bool FArc = false;
    double FUx = 0, FUy = 0;
    double FEx = 0, FEy = 0;
    std::optional<double> FLength;
    double FCx = 0, FCy = 0, FR = 0;
    double FStart = 0; // angle of the start seen from the centre
    double FSpan = 0;  // of the partial arc
    int FDir = 1;      // 1 counterclockwise, -1 clockwise
    int FCircles = 0;
    double FHalfOctant = 0; // r / sqrt 2, the pulses of one octant
};
