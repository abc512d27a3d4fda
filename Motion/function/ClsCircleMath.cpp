/*
 * Works out the geometry of arcs that start at the origin, using the vectors from the centre to
 * the start and to the end. The octants of these vectors decide which coordinate is counted, and
 * the pulse total, the deceleration point and the sweep angle build on them. Risky floating-point
 * steps go through a checker whose failure flag sticks, so a computation runs on with substitute
 * zeros and its result is dropped at a later check.
 */
#include "ClsCircleMath.h"

#include <cmath>
#include <limits>

namespace {

constexpr double Tan22 = 0.41421356;

// The checked floating-point steps: any bad step marks the computation failed.
struct TChecked {
    // Stays set after the first failure. From then on Ok and Trunc return 0 even for good input,
    // while Sqrt and Asin still compute.
    bool Bad = false;
    double Ok(double v) {
        if (!std::isfinite(v))
            Bad = true;
        return Bad ? 0 : v;
    }
    double Sqrt(double v) { return v < 0 || !std::isfinite(v) ? (Bad = true, 0.0) : std::sqrt(v); }
    double Div(double a, double b) { return b == 0 ? (Bad = true, 0.0) : Ok(a / b); }
    // The negated comparison also catches not-a-number, which a plain test for greater than 1
    // would let through.
    double Asin(double v) { return !(std::fabs(v) <= 1) ? (Bad = true, 0.0) : std::asin(v); }
    int Trunc(double v) {
        v = Ok(v);
        // Checked before the cast, because converting a double outside the int range is undefined.
        if (std::fabs(v) >= 2147483648.0)
            Bad = true;
        return Bad ? 0 : int(std::trunc(v));
    }
};

} // namespace

// The signs come from the raw values, the comparison from the whole parts. For whole numbers a
// border ray belongs to the octant it opens counter-clockwise: (5, 5) gives 1, (0, 5) gives 2 and
// (-5, 0) gives 4.
int CircleOctant(double x, double y) {
    const double ax = std::trunc(std::fabs(x)), ay = std::trunc(std::fabs(y));
    if (x >= 0 && y >= 0 && ax > ay)
        return 0;
    if (x > 0 && y >= 0 && ax <= ay)
        return 1;
    if (x <= 0 && y >= 0 && ax < ay)
        return 2;
    if (x <= 0 && y > 0 && ax >= ay)
        return 3;
    if (x <= 0 && y <= 0 && ax > ay)
        return 4;
    if (x < 0 && y <= 0 && ax <= ay)
        return 5;
    if (x >= 0 && y <= 0 && ax < ay)
        return 6;
    if (x >= 0 && y < 0 && ax >= ay)
        return 7;
    return x == 0 && y == 0 ? 0 : -1;
}

// The pulses from the start to the edge where the move leaves its octant, along the counted
// coordinate. In octant 0 counter-clockwise y grows from sy to h, hence h - sy; clockwise it falls
// to 0, hence sy.
static double SPart(bool cw, int qs, double h, double sx, double sy) {
    if (!cw) {
        const double t[8] = {h - sy, sx, sx + h, sy, sy + h, sx, h - sx, sy};
        return std::fabs(t[qs & 7]);
    }
    const double t[8] = {sy, h - sx, sx, h - sy, sy, sx + h, sx, sy + h};
    return std::fabs(t[qs & 7]);
}

// The counterpart for the end octant: from the edge where the move enters it to the end point.
static double EPart(bool cw, int qe, double h, double vx, double vy) {
    if (!cw) {
        const double t[8] = {vy, vx - h, vx, vy - h, vy, vx + h, vx, vy + h};
        return std::fabs(t[qe & 7]);
    }
    const double t[8] = {vy - h, vx, vx + h, vy, vy + h, vx, vx - h, vy};
    return std::fabs(t[qe & 7]);
}

TCirclePulses CircleOutputPulses(bool clockwise, int qs, int qe, int n, double h, double vx, double vy,
                                 double sx, double sy) {
    TCirclePulses p;
    p.SPart = SPart(clockwise, qs, h, sx, sy);
    p.EPart = EPart(clockwise, qe, h, vx, vy);
    // Each whole octant counts h pulses, and the sum is cut only once. A counter-clockwise quarter
    // from (1000, 0) to (0, 1000) has n = 1, SPart 707.1 and EPart 0, which gives 1414.
    p.Total = int(std::trunc(n * h + p.SPart + p.EPart));
    return p;
}

TDecelPointResult CalculateManualDecelPoint(const TDecelPointInput& in, bool* failed) {
    TChecked c;
    TDecelPointResult result;
    const int64_t M = in.Multiplier;
    const int64_t S1 = int64_t(in.StartSpeed) * M;
    int64_t V1 = int64_t(in.DriveSpeed) * M;
    const int64_t A1 = int64_t(in.Accel) * M * 125, D1 = int64_t(in.Decel) * M * 125;
    const double sx = -double(in.CX), sy = -double(in.CY);
    const double vx = double(in.EX) - in.CX, vy = double(in.EY) - in.CY;
    const double r = c.Sqrt(sx * sx + sy * sy);
    // The coordinate of the circle's 45-degree point, so an octant counts h pulses; k is the rest,
    // r - h. For r = 1000 they are about 707.1 and 292.9.
    const double h = r / std::sqrt(2.0);
    const double k = r * 0.29289322;
    const bool cw = in.Clockwise;
    int qs = CircleOctant(sx, sy), qe = CircleOctant(vx, vy);
    qs = qs < 0 ? 0 : qs;
    qe = qe < 0 ? 0 : qe;
    // 1 when the move enters the end octant at its 45-degree edge, 0 when it enters on an axis.
    // Octant 1 counter-clockwise and octant 0 clockwise both give 1. It selects the formulas for t
    // in step 4.
    const int p = ((!cw && (qe & 1)) || (cw && !(qe & 1))) ? 1 : 0;

    // Step 1: the total pulses.
    int P = 0;
    bool isShort = false;
    double e = EPart(cw, qe, h, vx, vy);
    // An end on the start means a full circle, 5656 pulses for r = 1000. The same-octant branch
    // below would count 0 for it.
    if (in.EX == 0 && in.EY == 0) {
        P = c.Trunc(h * 8);
    } else if (qs == qe) {
        const bool byY = qs == 0 || qs == 3 || qs == 4 || qs == 7;
        // The counted coordinate grows counter-clockwise in octants 0, 5, 6, 7 (y or x rising).
        const bool rising = qs == 0 || qs == 7 || qs == 5 || qs == 6;
        const double from = byY ? sy : sx, to = byY ? vy : vx;
        // The direction flips the sense of the counted coordinate: clockwise in octant 1 x rises,
        // so the end is ahead when to >= from.
        const bool ahead = (rising != cw) ? to >= from : to <= from;
        if (ahead) {
            isShort = true;
            P = c.Trunc(std::fabs(to - from));
        } else {
            // The end lies behind the start, so the move leaves the octant, crosses the other
            // seven and comes back into it.
            const TCirclePulses pulses = CircleOutputPulses(cw, qs, qe, 7, h, vx, vy, sx, sy);
            e = pulses.EPart;
            P = pulses.Total;
        }
    } else {
        // The whole octants strictly between start and end, wrapping past 7: counter-clockwise
        // from 6 to 1 gives 1 - 6 + 7 = 2, which are octants 7 and 0.
        int n = 0;
        if (!cw)
            n = qs < qe ? qe - qs - 1 : qe - qs + 7;
        else
            n = qs > qe ? qs - qe - 1 : qs - qe + 7;
        const TCirclePulses pulses = CircleOutputPulses(cw, qs, qe, n, h, vx, vy, sx, sy);
        e = pulses.EPart;
        P = pulses.Total;
    }
    if (c.Bad) {
        if (failed)
            *failed = true;
        return {};
    }

    // Step 2: no ramps.
    if (V1 == S1) {
        // With equal speeds the braking distance is 0, so the point is the end of the move; step 4
        // could otherwise divide by that 0.
        result.DecelPoint = P;
        if (failed)
            *failed = false;
        return result;
    }

    // Step 3: the speed check.
    const auto squares = [&] { return double(V1 * V1 - S1 * S1); };
    const double La = c.Div(squares(), 2.0 * double(A1));
    double Ld = c.Div(squares(), 2.0 * double(D1));
    // The ramps may take at most half of the pulses. With S1 = 100, A1 = D1 = 500 and P = 1000, Q
    // is 250000 and W is 509, and each ramp then needs about 250 pulses.
    if (P <= 2 * La + 2 * Ld) {
        const double Q = std::trunc(c.Ok(double(A1) * double(D1) * c.Div(P, double(A1 + D1))));
        const int64_t W = int64_t(std::trunc(c.Sqrt(double(S1 * S1) + Q)));
        // The speed is cut to a whole multiple of M: W = 509 with M = 10 gives C = 50 and V1 =
        // 500. ChangedSpeed is thus in the same unit as the input DriveSpeed.
        const int64_t C = M ? W / M : 0;
        V1 = C * M;
        result.SpeedChanged = true;
        result.ChangedSpeed = int(C);
    }

    // Step 4: the deceleration distance.
    const bool F = in.FixedLineSpeed;
    double m = 0;
    if (!isShort) {
        // squares() reads V1 by reference, so this uses the speed that step 3 may have lowered.
        Ld = c.Div(squares(), 2.0 * double(D1));
        // How far the uncounted coordinate moves while the counted one covers e. For a whole
        // octant, e = h, both forms give r - h.
        double t = p == 0 ? r - c.Sqrt(r * r - e * e) : c.Sqrt(r * r - (h - e) * (h - e)) - h;
        const double u = e + Tan22 * t;
        // The speed from which braking over u ends at S1. If V1 is not above it, the whole ramp
        // fits into the end octant.
        const double G = c.Sqrt(2 * u * double(D1) + double(S1 * S1));
        if (double(V1) <= G) {
            // Places the point Ld pulses before the end. With p = 1 the counted coordinate is d
            // there and h - e at the end; with p = 0 these are h - d and e.
            const double d = Ld + h - e;
            t = p == 1 ? c.Sqrt(r * r - (h - e) * (h - e)) - c.Sqrt(r * r - d * d)
                       : c.Sqrt(r * r - (h - d) * (h - d)) - c.Sqrt(r * r - e * e);
            // For a fixed line speed the sideways travel t also uses up braking distance, so fewer
            // counted pulses remain: Ld = 100 and t = 50 give 100 / 1.207, about 82.8.
            m = F ? c.Div(Ld, c.Div(Tan22 * t, Ld) + 1) : Ld;
        } else {
            const double w = k * Tan22 + h;
            int count = 0;
            double X = c.Sqrt(2 * w * double(D1) + G * G);
            double b = Ld - e;
            // Adds one whole octant of braking at a time until X reaches V1; b keeps the pulses
            // left for the octant where braking begins. The Bad test ends the loop when a failed
            // root has turned X into 0.
            while (!c.Bad && double(V1) > X) {
                count += 1;
                X = c.Sqrt(2 * w * double(D1) + X * X);
                b -= h;
            }
            t = p == 0 ? r - c.Sqrt(r * r - b * b) : c.Sqrt(r * r - (h - b) * (h - b)) - h;
            m = F ? count * h + e + c.Div(b, c.Div(Tan22 * t, b) + 1) : Ld;
        }
    } else {
        e = EPart(cw, qe, h, vx, vy);
        Ld = double((V1 * V1 - S1 * S1) / (2 * D1));
        const double d = Ld + h - e;
        const double t = p == 1 ? c.Sqrt(r * r - (h - e) * (h - e)) - c.Sqrt(r * r - d * d)
                                : c.Sqrt(r * r - (h - d) * (h - d)) - c.Sqrt(r * r - e * e);
        m = F ? c.Div(Ld, c.Div(Tan22 * t, Ld) + 1) : Ld;
    }
    // Counted from the start of the move, m pulses before its total.
    result.DecelPoint = c.Trunc(P - m);
    if (c.Bad) {
        if (failed)
            *failed = true;
        return {};
    }
    if (failed)
        *failed = false;
    return result;
}

namespace {

constexpr double DegPerRad = 57.29577950560105;
constexpr double RadPerDeg = 0.017453292522222223;

// Half away from zero.
double RoundAway(double x) {
    return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

// The coordinate of a point in octant q that the octant's angle is read from.
double SideOf(int q, double x, double y) {
    return (q == 0 || q == 3 || q == 4 || q == 7) ? std::fabs(y) : std::fabs(x);
}

} // namespace

// Drops the fractions first, so (0.4, -0.9) is the zero vector and gives -1, where CircleOctant
// would give 7.
int CircleOctantOfPoint(double x, double y) {
    x = std::trunc(x);
    y = std::trunc(y);
    return x == 0 && y == 0 ? -1 : CircleOctant(x, y);
}

TCircleEndResult AngleToEndPosition(int angle, bool clockwise, double cx, double cy, bool* failed) {
    TChecked c;
    if (clockwise) {
        // Turns a clockwise sweep into the counter-clockwise one with the same end: 90 becomes
        // 270. A full turn would become 0 and is put back to 360.
        angle = 360 - angle;
        if (angle == 0)
            angle = 360;
    }
    const double dx = -cx, dy = -cy;
    const double r = c.Sqrt(dx * dx + dy * dy);
    const int q = CircleOctantOfPoint(dx, dy);
    const double b = std::fabs(dx) <= std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    // The angle to the nearest axis, which in odd octants is the octant's far edge. A start vector
    // at 60 degrees gives 30, then 45 - 30 = 15, and 15 + 45 * 1 restores 60.
    double theta = c.Asin(c.Div(b, r)) * DegPerRad;
    if (q < 0 || (q & 1))
        theta = 45 - theta;
    double end = angle + theta + 45.0 * q;
    if (end > 360)
        end -= 360;
    // With centre (100, 0) and 90 degrees counter-clockwise the start vector points to 180
    // degrees, end is 270, and the end point becomes (100, -100).
    const double ex = RoundAway(c.Ok(r * std::cos(end * RadPerDeg)));
    const double ey = RoundAway(c.Ok(r * std::sin(end * RadPerDeg)));
    TCircleEndResult result;
    result.Radius = r;
    result.CenterX = c.Trunc(cx);
    result.CenterY = c.Trunc(cy);
    result.EndX = c.Trunc(ex + cx);
    result.EndY = c.Trunc(ey + cy);
    if (failed)
        *failed = c.Bad;
    return c.Bad ? TCircleEndResult{} : result;
}

TCircleAngleResult EndPositionToAngle(int cx, int cy, int ex, int ey, bool clockwise, bool* failed) {
    TChecked c;
    const double sx = -double(cx), sy = -double(cy);
    const double vx = double(ex) - cx, vy = double(ey) - cy;
    const double r = c.Sqrt(sx * sx + sy * sy);
    const int qs = CircleOctantOfPoint(sx, sy), qe = CircleOctantOfPoint(vx, vy);
    // A point on the centre has no octant and no side.
    if (qs < 0 || qe < 0)
        c.Bad = true;
    const auto arc = [&](int q, double x, double y) {
        return c.Asin(std::fabs(c.Div(SideOf(q, x, y), r))) * DegPerRad;
    };
    // From the octant's start to the point, and from the point to the octant's end (counter-clockwise).
    const auto covered = [&](int q, double x, double y) {
        // The arc is measured from the nearest axis, which opens an even octant but closes an odd
        // one; hence the swap between covered and remaining.
        return (q & 1) ? 45 - arc(q, x, y) : arc(q, x, y);
    };
    const auto remaining = [&](int q, double x, double y) {
        return (q & 1) ? arc(q, x, y) : 45 - arc(q, x, y);
    };
    double angle = 0;
    int n = 7;
    bool isShort = false;
    if (!c.Bad) {
        if (qs == qe) {
            switch (qs) {
            case 0:
            case 7:
                // These comparisons are strict, so an end equal to the start is not short: n stays
                // 7 and the parts add up to 360.
                isShort = vy > sy;
                break;
            case 3:
            case 4:
                isShort = vy < sy;
                break;
            case 1:
            case 2:
                isShort = vx < sx;
                break;
            default:
                isShort = vx > sx;
                break;
            }
        } else {
            n = qs > qe ? qe - qs + 7 : qe - qs - 1;
        }
        // Centre (100, 0) and end (100, -100) have octants 4 and 6, so n = 1 and the sum is 45 +
        // 45 + 0 = 90.
        angle = isShort ? std::fabs(covered(qe, vx, vy) - covered(qs, sx, sy))
                        : remaining(qs, sx, sy) + 45.0 * n + covered(qe, vx, vy);
    }
    int whole = c.Trunc(std::fabs(RoundAway(angle)));
    // The angle so far is counter-clockwise; clockwise takes the rest of the circle, except that a
    // full turn stays 360.
    if (clockwise && whole != 360)
        whole = 360 - whole;
    TCircleAngleResult result;
    result.Radius = r;
    result.CenterX = cx;
    result.CenterY = cy;
    result.Angle = whole;
    if (failed)
        *failed = c.Bad;
    return c.Bad ? TCircleAngleResult{} : result;
}
