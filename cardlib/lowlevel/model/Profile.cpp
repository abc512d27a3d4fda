/*
 * Plans a drive as a list of constant-jerk pieces and plays them back in time. Start, SetLength
 * and DecelerateStop call Plan, which rebuilds the list from the present position, speed and
 * acceleration. Advance then evaluates the current piece's polynomial and moves on through
 * EnterPiece, until Finish or Halt ends the drive. Phase changes on the way set the latches that
 * TakeConstStarted and TakeConstEnded read and clear.
 */
#include "Profile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ktr4q::model {

namespace {
constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr double kTiny = 1e-12;
} // namespace

void TProfile::Start(const TProfileLimits& newLimits, double newLength) {
    limits = newLimits;
    length = newLength;
    pos = vel = acc = 0;
    running = true;
    phase = 0;
    // Cleared before Plan, because entering the first piece may already set constStarted.
    constStarted = constEnded = false;
    Plan(false);
}

// After the drive has ended this only stores the length; it does not start it again.
void TProfile::SetLength(double newLength) {
    length = newLength;
    if (running)
        Plan(false);
}

void TProfile::DecelerateStop() {
    if (running)
        Plan(true);
}

// Ends at the present position, without the snap to length that Finish may do.
void TProfile::Halt() {
    ChangePhase(0);
    running = false;
    vel = acc = 0;
    pieces.clear();
}

double TProfile::FloorSpeed() const {
    // A drive speed below the start speed wins: start 500 and drive 200 give a constant 200.
    return std::max(0.0, std::min(limits.startSpeed, limits.driveSpeed));
}

void TProfile::AppendPiece(TState& s, double duration, double jerk, uint16_t phase,
                           std::vector<TPiece>& out) const {
    // The negated test drops negative and NaN durations as well as tiny ones, so callers may pass
    // a cruise time below 0.
    if (!(duration > kTiny))
        return;
    out.push_back({duration, jerk, s.p, s.v, s.a, phase});
    // An infinite piece has no end state; the sums below would turn into infinities or NaN.
    if (std::isinf(duration))
        return;
    const double d = duration;
    s.p += s.v * d + s.a * d * d / 2 + jerk * d * d * d / 6;
    s.v += s.a * d + jerk * d * d / 2;
    s.a += jerk * d;
}

// From s.v (acceleration 0) to the speed to; leaves acceleration 0 and the speed exactly at to.
void TProfile::AppendChange(TState& s, double to, std::vector<TPiece>& out) const {
    const double dv = to - s.v;
    if (std::fabs(dv) < kTiny)
        return;
    const bool up = dv > 0;
    const TRamp& ramp = up ? limits.up : limits.down;
    const double sign = up ? 1.0 : -1.0;
    const uint16_t phase = up ? kPhaseAccel : kPhaseDecel;
    // With no acceleration no piece is added: the speed jumps to its target and covers no
    // distance.
    if (ramp.accel > 0) {
        const double mag = std::fabs(dv);
        const double a = ramp.accel, j = ramp.jerk;
        // With accel 100 and jerk 50 the limit a * a / j is 200. A change of 300 takes 2 s of
        // rising, 1 s of constant and 2 s of falling acceleration; a change of 50 never reaches
        // 100 and takes 1 s up and 1 s down.
        if (!limits.sCurve || j <= 0) {
            s.a = sign * a;
            AppendPiece(s, mag / a, 0, phase, out);
        } else if (mag >= a * a / j) {
            AppendPiece(s, a / j, sign * j, phase | kPhaseJerkUp, out);
            s.a = sign * a;
            AppendPiece(s, mag / a - a / j, 0, phase | kPhaseJerkConst, out);
            AppendPiece(s, a / j, -sign * j, phase | kPhaseJerkDown, out);
        } else {
            const double t = std::sqrt(mag * j) / j;
            AppendPiece(s, t, sign * j, phase | kPhaseJerkUp, out);
            AppendPiece(s, t, -sign * j, phase | kPhaseJerkDown, out);
        }
    }
    s.v = to;
    s.a = 0;
}

double TProfile::ChangeDistance(double from, double to) const {
    // Starting at position 0 makes the final position the distance covered.
    TState s{0, from, 0};
    std::vector<TPiece> scratch;
    AppendChange(s, to, scratch);
    return s.p;
}

// An S-curve caught with acceleration brings it back to 0 first.
void TProfile::AppendRampOut(TState& s) {
    if (std::fabs(s.a) < kTiny) {
        s.a = 0;
        return;
    }
    const bool up = s.a > 0;
    const double jerk = up ? limits.up.jerk : limits.down.jerk;
    if (jerk <= 0) {
        s.a = 0;
        return;
    }
    const uint16_t phase = (up ? kPhaseAccel : kPhaseDecel) | kPhaseJerkDown;
    AppendPiece(s, std::fabs(s.a) / jerk, up ? -jerk : jerk, phase, pieces);
    s.a = 0;
}

void TProfile::Plan(bool toStop) {
    pieces.clear();
    // After a decelerating stop the drive rests where the ramp ends, so Finish must not move it to
    // length.
    endsOnLength = !toStop && length >= 0;
    TState s{pos, vel, acc};
    if (limits.sCurve)
        AppendRampOut(s);
    s.a = 0;
    const double floor = FloorSpeed();
    if (s.v < floor)
        s.v = floor; // a drive starts at its start speed
    if (toStop) {
        AppendChange(s, floor, pieces);
    } else if (length < 0) {
        AppendChange(s, limits.driveSpeed, pieces);
        AppendPiece(s, kInfinite, 0, kPhaseConst, pieces);
    } else {
        const double rem = length - s.p;
        const double vmin = s.v, vmax = std::max(s.v, limits.driveSpeed);
        // Distance needed to go to the peak speed vp and then down to the floor speed.
        auto total = [&](double vp) { return ChangeDistance(s.v, vp) + ChangeDistance(vp, floor); };
        double vp = vmin;
        if (rem > 0 && total(vmin) <= rem) {
            // With ramps of 1000 pulses/s^2 from 0 to a drive speed of 1000, both ramps take 1000
            // pulses. Length 2000 leaves a 1 s cruise; length 500 peaks at about 707 with no
            // cruise.
            if (total(vmax) <= rem) {
                vp = vmax;
            } else {
                double lo = vmin, hi = vmax;
                for (int i = 0; i < 80; ++i) {
                    const double mid = (lo + hi) / 2;
                    (total(mid) <= rem ? lo : hi) = mid;
                }
                // The low end is the one known to fit, so the ramps do not overrun the remaining
                // distance.
                vp = lo;
            }
        }
        // A negative result, when even the ramp down no longer fits, is dropped by AppendPiece;
        // Advance then cuts the drive off at length.
        const double cruise = vp > 0 ? (rem - total(vp)) / vp : kInfinite;
        AppendChange(s, vp, pieces);
        AppendPiece(s, rem > 0 ? cruise : 0, 0, kPhaseConst, pieces);
        AppendChange(s, floor, pieces);
    }
    // An empty plan finishes at once, as with length 0.
    EnterPiece(0);
}

void TProfile::EnterPiece(size_t index) {
    if (index >= pieces.size()) {
        Finish();
        return;
    }
    const TPiece& piece = pieces[index];
    ChangePhase(piece.phase);
    current = index;
    inPiece = 0;
    pos = piece.p0;
    vel = piece.v0;
    acc = piece.a0;
}

// Entering and leaving the constant-speed region are interrupt causes.
void TProfile::ChangePhase(uint16_t next) {
    const bool was = phase & kPhaseConst, is = next & kPhaseConst;
    if (is && !was)
        constStarted = true;
    if (was && !is)
        constEnded = true;
    phase = next;
}

void TProfile::Finish() {
    if (endsOnLength)
        pos = length;
    ChangePhase(0);
    running = false;
    vel = acc = 0;
    pieces.clear();
    current = 0;
}

void TProfile::Advance(double dt) {
    while (running && dt > 0) {
        const TPiece& piece = pieces[current];
        const double left = piece.duration - inPiece;
        if (dt < left) {
            inPiece += dt;
            dt = 0;
            const double t = inPiece;
            pos = piece.p0 + piece.v0 * t + piece.a0 * t * t / 2 + piece.jerk * t * t * t / 6;
            vel = piece.v0 + piece.a0 * t + piece.jerk * t * t / 2;
            acc = piece.a0 + piece.jerk * t;
        } else {
            // Time left over goes into the next piece: a step of 0.25 s with 0.1 s left spends
            // 0.15 s there.
            dt -= left;
            const double t = piece.duration;
            // Needed for the last piece, after which Finish may keep this position as the final
            // one.
            pos = piece.p0 + piece.v0 * t + piece.a0 * t * t / 2 + piece.jerk * t * t * t / 6;
            EnterPiece(current + 1);
        }
        // Also stops a decelerating drive that would run past its length.
        if (running && length >= 0 && pos >= length) {
            pos = length;
            Halt();
        }
    }
}

uint16_t TProfile::PhaseBits() const {
    if (!running)
        return 0;
    uint16_t bits = phase;
    if (!limits.sCurve)
        bits &= kPhaseAccel | kPhaseConst | kPhaseDecel;
    return bits;
}

bool TProfile::TakeConstStarted() {
    return std::exchange(constStarted, false);
}

bool TProfile::TakeConstEnded() {
    return std::exchange(constEnded, false);
}

} // namespace ktr4q::model
