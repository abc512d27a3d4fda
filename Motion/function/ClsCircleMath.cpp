#include "ClsCircleMath.h"

#include <cmath>
#include <limits>

namespace {

constexpr double Tan22 = 0.41421356;

// The checked floating-point steps: any bad step marks the computation failed.
struct TChecked {
    bool Bad = false;
    double Ok(double v) {
        if (!std::isfinite(v))
            Bad = true;
        return Bad ? 0 : v;
    }
    double Sqrt(double v) { return v < 0 || !std::isfinite(v) ? (Bad = true, 0.0) : std::sqrt(v); }
    double Div(double a, double b) { return b == 0 ? (Bad = true, 0.0) : Ok(a / b); }
    int Trunc(double v) {
        v = Ok(v);
        if (std::fabs(v) >= 2147483648.0)
            Bad = true;
        return Bad ? 0 : int(std::trunc(v));
    }
};

} // namespace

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

static double SPart(bool cw, int qs, double h, double sx, double sy) {
    if (!cw) {
        const double t[8] = {h - sy, sx, sx + h, sy, sy + h, sx, h - sx, sy};
        return std::fabs(t[qs & 7]);
    }
    const double t[8] = {sy, h - sx, sx, h - sy, sy, sx + h, sx, sy + h};
    return std::fabs(t[qs & 7]);
}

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
    const double h = r / std::sqrt(2.0);
    const double k = r * 0.29289322;
    const bool cw = in.Clockwise;
    int qs = CircleOctant(sx, sy), qe = CircleOctant(vx, vy);
    qs = qs < 0 ? 0 : qs;
    qe = qe < 0 ? 0 : qe;
    const int p = ((!cw && (qe & 1)) || (cw && !(qe & 1))) ? 1 : 0;

    // Step 1: the total pulses.
    int P = 0;
    bool isShort = false;
    double e = EPart(cw, qe, h, vx, vy);
    if (in.EX == 0 && in.EY == 0) {
        P = c.Trunc(h * 8);
    } else if (qs == qe) {
        const bool byY = qs == 0 || qs == 3 || qs == 4 || qs == 7;
        // The counted coordinate grows counter-clockwise in octants 0, 5, 6, 7 (y or x rising).
        const bool rising = qs == 0 || qs == 7 || qs == 5 || qs == 6;
        const double from = byY ? sy : sx, to = byY ? vy : vx;
        const bool ahead = (rising != cw) ? to >= from : to <= from;
        if (ahead) {
            isShort = true;
            P = c.Trunc(std::fabs(to - from));
        } else {
            const TCirclePulses pulses = CircleOutputPulses(cw, qs, qe, 7, h, vx, vy, sx, sy);
            e = pulses.EPart;
            P = pulses.Total;
        }
    } else {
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
        result.DecelPoint = P;
        if (failed)
            *failed = false;
        return result;
    }

    // Step 3: the speed check.
    const auto squares = [&] { return double(V1 * V1 - S1 * S1); };
    const double La = c.Div(squares(), 2.0 * double(A1));
    double Ld = c.Div(squares(), 2.0 * double(D1));
    if (P <= 2 * La + 2 * Ld) {
        const double Q = std::trunc(c.Ok(double(A1) * double(D1) * c.Div(P, double(A1 + D1))));
        const int64_t W = int64_t(std::trunc(c.Sqrt(double(S1 * S1) + Q)));
        const int64_t C = M ? W / M : 0;
        V1 = C * M;
        result.SpeedChanged = true;
        result.ChangedSpeed = int(C);
    }

    // Step 4: the deceleration distance.
    const bool F = in.FixedLineSpeed;
    double m = 0;
    if (!isShort) {
        Ld = c.Div(squares(), 2.0 * double(D1));
        double t = p == 0 ? r - c.Sqrt(r * r - e * e) : c.Sqrt(r * r - (h - e) * (h - e)) - h;
        const double u = e + Tan22 * t;
        const double G = c.Sqrt(2 * u * double(D1) + double(S1 * S1));
        if (double(V1) <= G) {
            const double d = Ld + h - e;
            t = p == 1 ? c.Sqrt(r * r - (h - e) * (h - e)) - c.Sqrt(r * r - d * d)
                       : c.Sqrt(r * r - (h - d) * (h - d)) - c.Sqrt(r * r - e * e);
            m = F ? c.Div(Ld, c.Div(Tan22 * t, Ld) + 1) : Ld;
        } else {
            const double w = k * Tan22 + h;
            int count = 0;
            double X = c.Sqrt(2 * w * double(D1) + G * G);
            double b = Ld - e;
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
