// One interpolation segment of the model: a two- or three-axis line or a two-axis arc, in pulses
// relative to the segment's start. Points along it are rounded to whole pulses, so every point lies
// within one pulse of the exact line or circle, and the end is the segment's end point exactly.
#pragma once
#include <array>
#include <cstdint>

namespace ktr4q::model {

struct TSegment {
    std::array<int, 3> axes{}; // axis indices, count of them used
    int count = 2;
    bool arc = false;
    int direction = 1; // arcs: +1 counter-clockwise, -1 clockwise
    std::array<int32_t, 3> delta{};
    int32_t centreX = 0, centreY = 0; // arcs: centre relative to the start

    // Length and arc angles; call once the fields above are set.
    void Prepare();
    double Length() const { return length; }
    // Offsets from the start at path coordinate s (0..Length()).
    std::array<int32_t, 3> Offsets(double s) const;
    // d(axis offset)/ds at s: the axis's direction and its share of the path speed.
    std::array<double, 3> Slopes(double s) const;
    // Arcs: the octant 0-7 of the point at s, seen from the centre.
    int Zone(double s) const;

private:
    void Exact(double s, double out[3]) const;

    double length = 0;
    double radius = 0, startAngle = 0, sweep = 0;
    double corrX = 0, corrY = 0; // end point minus the circle's point at the end angle
};

} // namespace ktr4q::model
