// The pulse counting of a circular two-axis move: the octants of a vector seen from the centre,
// the distance tables of the counted axis, and the manual deceleration point of the move with the
// drive speed reduced when the move is too short for it; the end point of a sweep angle and the
// sweep angle of an end point. Pure functions; a failed floating-point step gives the all-zero
// result with its flag set.
#pragma once
#include <cstdint>

struct TDecelPointResult {
    bool SpeedChanged = false;
    int ChangedSpeed = 0;
    int DecelPoint = 0;
};

struct TDecelPointInput {
    int Multiplier = 1, Accel = 1, Decel = 1, StartSpeed = 1, DriveSpeed = 1;
    int CX = 0, CY = 0, EX = 0, EY = 0;
    bool Clockwise = false;
    bool FixedLineSpeed = false;
};

// The octant 0..7 of (x, y), counted counter-clockwise from +X; the zero vector is octant 0.
// None: -1 (for a vector of which no row holds, never for integer magnitudes).
int CircleOctant(double x, double y);

struct TCirclePulses {
    double SPart = 0, EPart = 0;
    int Total = 0;
};
// The pulses of a move crossing n whole octants between the start octant qs and the end octant qe.
TCirclePulses CircleOutputPulses(bool clockwise, int qs, int qe, int n, double h, double vx, double vy,
                                 double sx, double sy);

// The deceleration point; failed is set (and the result all zero) when a floating-point step failed.
TDecelPointResult CalculateManualDecelPoint(const TDecelPointInput& in, bool* failed = nullptr);

// The octant of the whole parts (truncated toward zero) of (x, y); the zero vector gives -1.
int CircleOctantOfPoint(double x, double y);

struct TCircleEndResult {
    int CenterX = 0, CenterY = 0, EndX = 0, EndY = 0;
    double Radius = 0;
};
struct TCircleAngleResult {
    double Radius = 0;
    int CenterX = 0, CenterY = 0, Angle = 0;
};

// The end point of a move from the start (the origin) round the centre (cx, cy) by angle degrees.
TCircleEndResult AngleToEndPosition(int angle, bool clockwise, double cx, double cy, bool* failed = nullptr);
// The sweep angle in whole degrees of a move from the start round the centre to the end point. An
// end point on the centre, or farther from it than the start, gives the all-zero result.
TCircleAngleResult EndPositionToAngle(int cx, int cy, int ex, int ey, bool clockwise, bool* failed = nullptr);
