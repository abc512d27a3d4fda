// The motions of the controller's axes: runs, moves, home searches and the two-axis lines and
// circles, each on a speed profile of its own, and the limits that stop them.
#include <cmath>

#include "ClsKtrUnit.h"

namespace {

int Sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace

// Speeds are the register values times the speed multiplier, in pulses per second; the rates gain
// or lose 125 pulses per second each second per unit of rate and multiplier, the jerk a hundredth
// of that each millisecond.
TSimProfile::TRates TKtrUnit::Rates(int axis, double drive) const {
    // The factors turn rates per second into rates per millisecond tick: a rate of 100 with
    // multiplier 1 gains 12.5 pulses per second each tick. Without its own deceleration rate the
    // axis brakes as fast as it speeds up, and a jerk of 0 stands for a profile without the
    // S-curve.
    const TKtrAxisSettings s = FParams.Axis(axis);
    const double m = s.Multiplier;
    TSimProfile::TRates r;
    r.Start = s.Start * m;
    r.Drive = drive * m;
    r.Accel = s.Accel * m * 0.125;
    r.Decel = (s.OwnDeceleration ? s.Decel : s.Accel) * m * 0.125;
    r.Jerk = s.SCurve ? s.Jerk * m * 0.00125 : 0;
    return r;
}

// The pointer leads into FMotions, so it must not be kept across a start or an end of a motion,
// which adds or erases entries.
TKtrUnit::TMotion* TKtrUnit::MotionOf(int axis) {
    for (TMotion& m : FMotions)
        if (m.Uses(axis))
            return &m;
    return nullptr;
}

const TKtrUnit::TMotion* TKtrUnit::MotionOf(int axis) const {
    return const_cast<TKtrUnit*>(this)->MotionOf(axis);
}

// Refuses a start and records the reason as an error of the axis. Direction 0 passes the limit
// checks and is refused only for an emergency. An axis standing on a limit may still leave it the
// other way: at 1000 with a plus limit of 1000 the room is 0, so plus is refused and minus
// allowed.
bool TKtrUnit::CanStart(int axis, int direction, bool softLimits) {
    TAxis& a = FAxes[size_t(axis)];
    if (FEmergency || a.In[inEmg]) {
        a.Error[erEmg] = true;
        return false;
    }
    if ((direction > 0 && a.In[inLimitPlus]) || (direction < 0 && a.In[inLimitMinus])) {
        a.Error[size_t(direction > 0 ? erHwPlus : erHwMinus)] = true;
        return false;
    }
    if (softLimits && direction != 0)
        if (const std::optional<double> room = SoftRoom(axis, direction); room && *room <= 0) {
            a.Error[size_t(direction > 0 ? erSwPlus : erSwMinus)] = true;
            return false;
        }
    return true;
}

// Pulses left before the software limit in that direction, negative once the axis is past it; no
// value means the limits are off and the way is open.
std::optional<double> TKtrUnit::SoftRoom(int axis, int direction) const {
    const TKtrAxisSettings s = FParams.Axis(axis);
    if (!s.SoftwareLimit)
        return std::nullopt;
    const double pos = FAxes[size_t(axis)].Pos;
    return direction > 0 ? s.LimitPlus - pos : pos - s.LimitMinus;
}

bool TKtrUnit::StartRun(int axis, int direction) {
    if (MotionOf(axis) || !CanStart(axis, direction, true))
        return false;
    TMotion m;
    m.Kind = TMotion::Run;
    m.Axis = axis;
    m.Dir = direction;
    const double ux = axis == 0 ? direction : 0, uy = axis == 1 ? direction : 0;
    // With software limits on, the run becomes a line that ends on the limit, so the profile can
    // brake towards it. LimitError then makes EndMotion report the arrival as a limit error.
    if (const std::optional<double> room = SoftRoom(axis, direction)) {
        m.Path = TKtrPath::Line(ux * *room, uy * *room);
        m.LimitError = direction > 0 ? erSwPlus : erSwMinus;
    } else {
        m.Path = TKtrPath::Ray(ux, uy);
    }
    m.Rates = Rates(axis, FAxes[size_t(axis)].DriveSpeed);
    m.Profile.Start(m.Rates, m.Path.Length());
    FMotions.push_back(m);
    return true;
}

bool TKtrUnit::StartMove(int axis, double distance, double drive, int program, bool endPulse) {
    const int dir = Sign(distance);
    // A move of no distance succeeds without adding a motion; a program waiting for it finds none
    // on its next tick and goes on to its post timer. The caller has to make sure that the axis
    // has no motion yet, since this is not checked here.
    if (dir == 0)
        return true;
    if (!CanStart(axis, dir, true))
        return false;
    TMotion m;
    m.Kind = TMotion::Move;
    m.Axis = axis;
    m.Dir = dir;
    m.Program = program;
    m.EndPulse = endPulse;
    double length = std::fabs(distance);
    // A move beyond the limit is cut short rather than refused. From 900 with a limit of 1000, a
    // move of 300 gets a length of 100; on arrival EndMotion sets the limit error and ends the
    // program that asked for it.
    if (const std::optional<double> room = SoftRoom(axis, dir); room && *room < length) {
        length = *room;
        m.LimitError = dir > 0 ? erSwPlus : erSwMinus;
    }
    m.Path = TKtrPath::Line(axis == 0 ? dir * length : 0, axis == 1 ? dir * length : 0);
    m.Rates = Rates(axis, drive);
    m.Profile.Start(m.Rates, m.Path.Length());
    FMotions.push_back(m);
    return true;
}

// A home search runs to the home (machine position 0) at the high speed, starting and ending at the
// low one, then by the home offset at the low speed.
bool TKtrUnit::StartHome(int axis, int program, bool endPulse) {
    TAxis& a = FAxes[size_t(axis)];
    // The direction comes from the machine position, so the search works whatever the user
    // position was set to; it is 0 when the axis is already home. Software limits are not checked
    // for a home search.
    const int dir = Sign(-a.Machine);
    if (!CanStart(axis, dir, false)) {
        a.Error[erHome] = true;
        return false;
    }
    TMotion m;
    m.Kind = TMotion::Home;
    m.Axis = axis;
    m.Dir = dir;
    m.Program = program;
    m.EndPulse = endPulse;
    const TKtrAxisSettings s = FParams.Axis(axis);
    m.Rates = Rates(axis, s.HomeHigh);
    // The low speed replaces the start speed here because EndMotion later takes Rates.Start as the
    // drive speed of the offset phase.
    m.Rates.Start = s.HomeLow * double(s.Multiplier);
    m.Path = TKtrPath::Line(axis == 0 ? -a.Machine : 0, axis == 1 ? -a.Machine : 0);
    m.Profile.Start(m.Rates, m.Path.Length());
    FMotions.push_back(m);
    // Already at home there is nothing to travel, so the arrival is handled at once: EndMotion
    // either begins the offset phase or finishes the search with its position clear and end pulse.
    if (dir == 0)
        EndMotion(FMotions.size() - 1, true);
    return true;
}

bool TKtrUnit::StartTwoAxis(const TKtrStep& step) {
    const bool line = step.Kind == TKtrStep::Line;
    // Both axes must be free to start. For a circle the direction is passed as 0 and the software
    // limits are left out, since its travel changes direction on the way; CheckLimits watches them
    // while it moves.
    if (!CanStart(0, line ? Sign(step.Ex) : 0, line) || !CanStart(1, line ? Sign(step.Ey) : 0, line))
        return false;
    TMotion m;
    m.Kind = line ? TMotion::Line : TMotion::Circle;
    m.Axis = 2;
    m.Program = 0;
    m.EndPulse = step.EndPulse;
    m.Path = line ? TKtrPath::Line(step.Ex, step.Ey)
                  : TKtrPath::Arc(step.Cx, step.Cy, step.Ex, step.Ey, step.Clockwise, step.Circles);
    // As in StartMove, a path without length counts as done and adds no motion.
    if (!m.Path.Length() || *m.Path.Length() <= 0)
        return true;
    // The X settings give the speed and rates for both axes.
    const TKtrAxisSettings x = FParams.Axis(0);
    m.Rates = Rates(0, x.Drive[size_t(step.Speed)]);
    // The deceleration point is counted from the start of the last arc, so the full circles before
    // it are added. With radius 1000 a circle has about 5657 pulses; 2 circles and a point of 500
    // give about 11814.
    if (!line && step.DecelPoint > 0)
        m.DecelAt = step.Circles * m.Path.CirclePulses() + step.DecelPoint;
    m.Profile.Start(m.Rates, m.Path.Length(), m.DecelAt);
    FMotions.push_back(m);
    return true;
}

// Advances the profile one tick and adds the change of the path's offset to all three position
// counters. The counters can hold fractions of a pulse while moving; EndMotion rounds them.
void TKtrUnit::MoveAlong(TMotion& m) {
    m.Profile.Tick();
    const TKtrPath::TPoint p = m.Path.Point(m.Way());
    const double d[2] = {p.first - m.Last.first, p.second - m.Last.second};
    m.Last = p;
    for (int axis = 0; axis < 2; ++axis) {
        if (!m.Uses(axis))
            continue;
        TAxis& a = FAxes[size_t(axis)];
        a.Pos += d[axis];
        a.Real += d[axis];
        a.Machine += d[axis];
        // In a two-axis motion each axis has its own speed, taken from its travel in this
        // one-millisecond tick: 2 pulses make 2000 pulses per second. The sign matters, as
        // CheckLimits reads the direction of travel from it.
        a.Speed = !m.Profile.Moving() ? 0 : m.Axis == 2 ? d[axis] * 1000 : m.Dir * m.Profile.Speed();
    }
    if (m.Axis == 2) {
        const auto num = [](double v) { return std::to_string(std::llround(v)); };
        const double braking = m.Profile.BrakingFrom();
        // Length() can be read without a check, because two-axis motions are built from lines and
        // arcs, which have a length; only a ray has none.
        FLastPath = std::string("{\"kind\":\"") + (m.Kind == TMotion::Line ? "line" : "circle") +
                    "\",\"pulses\":" + num(*m.Path.Length()) + ",\"way\":" + num(m.Way()) +
                    ",\"decel_point\":" + (m.DecelAt ? num(*m.DecelAt) : "null") +
                    ",\"braking_from\":" + (braking < 0 ? "null" : num(m.Done + braking)) +
                    ",\"speed\":" + num(m.Profile.Speed()) + "}";
    }
}

// Returns true when the motion was erased, so that the index now belongs to the one after it, and
// false when a home search goes on with its offset phase. Pass atTarget as false for a motion that
// was cut off: this skips the offset phase, the position clear and the end pulse.
bool TKtrUnit::EndMotion(size_t index, bool atTarget) {
    TMotion& m = FMotions[index];
    const TKtrAxisSettings s = FParams.Axis(m.Axis == 1 ? 1 : 0);
    if (atTarget && m.Kind == TMotion::Home && m.HomePhase == 0 && s.HomeOffset != 0) {
        m.HomePhase = 1;
        m.Dir = Sign(s.HomeOffset);
        m.Path = TKtrPath::Line(m.Axis == 0 ? s.HomeOffset : 0, m.Axis == 1 ? s.HomeOffset : 0);
        // Drive equal to start keeps the offset phase at the low speed throughout. Done and Last
        // go back to zero because the new path measures its offsets from where the axis is now.
        m.Rates.Drive = m.Rates.Start;
        m.Done = 0;
        m.Last = {0, 0};
        m.Profile.Start(m.Rates, m.Path.Length());
        return false;
    }
    // The copy is needed because the erase below leaves m referring to another motion or to none.
    const TMotion ended = m;
    FMotions.erase(FMotions.begin() + std::ptrdiff_t(index));
    for (int axis = 0; axis < 2; ++axis) {
        if (!ended.Uses(axis))
            continue;
        TAxis& a = FAxes[size_t(axis)];
        const TKtrAxisSettings own = FParams.Axis(axis);
        a.Speed = 0;
        a.Pos = std::round(a.Pos);
        a.Real = std::round(a.Real);
        a.Machine = std::round(a.Machine);
        // The machine position is kept: it holds the distance from the home, which the next search
        // needs.
        if (atTarget && ended.Kind == TMotion::Home && own.PositionClear) {
            a.Pos = 0;
            a.Real = 0;
        }
        if (atTarget && ended.LimitError >= 0)
            a.Error[size_t(ended.LimitError)] = true;
        if (atTarget && ended.EndPulse && own.EndPulseOutput)
            a.EndPulseMs = own.EndPulseWidth;
    }
    // A program does not outlive a motion that was cut off or stopped by a software limit. The
    // cause is already recorded as an axis error, so no program error is added.
    if (ended.Program >= 0 && (!atTarget || ended.LimitError >= 0))
        EndProgram(ended.Program, false);
    return true;
}

void TKtrUnit::TickMotions() {
    for (size_t i = 0; i < FMotions.size();) {
        TMotion& m = FMotions[i];
        if (m.Profile.Moving())
            MoveAlong(m);
        // A motion at rest is removed unless it is paused; Ending overrides the pause. After a
        // removal the next motion has moved to index i, so i stays as it is.
        if (!m.Profile.Moving() && (m.Ending || !m.Paused) && EndMotion(i, m.Profile.Arrived()))
            continue;
        // A paused motion stays in the list and keeps its axes taken, but their speed must read 0.
        if (!m.Profile.Moving())
            for (int axis = 0; axis < 2; ++axis)
                if (m.Uses(axis))
                    FAxes[size_t(axis)].Speed = 0;
        ++i;
    }
}

// Stops the axis at once, without deceleration. A two-axis motion ends for both axes, though the
// error is set on this one alone. Going backwards keeps the indexes still to visit valid while
// EndMotion erases.
void TKtrUnit::HaltAxis(int axis, int error) {
    for (size_t i = FMotions.size(); i-- > 0;) {
        if (!FMotions[i].Uses(axis))
            continue;
        if (FMotions[i].Kind == TMotion::Home)
            FAxes[size_t(axis)].Error[erHome] = true;
        FMotions[i].Profile.Halt();
        FMotions[i].Ending = true;
        EndMotion(i, false);
    }
    FAxes[size_t(axis)].Error[size_t(error)] = true;
}

// After the motions of a tick: the emergency input halts an axis, a hardware limit in the
// direction of travel halts it or slows it down, and a two-axis motion halts at a software limit.
void TKtrUnit::CheckLimits() {
    for (int axis = 0; axis < 2; ++axis) {
        TAxis& a = FAxes[size_t(axis)];
        // Looked up afresh for each axis, as halting the first may have erased the motion the
        // second shared.
        TMotion* m = MotionOf(axis);
        if (!m || !m->Profile.Moving())
            continue;
        const TKtrAxisSettings s = FParams.Axis(axis);
        const int dir = Sign(a.Speed);
        if (a.In[inEmg]) {
            HaltAxis(axis, erEmg);
            continue;
        }
        if ((dir > 0 && a.In[inLimitPlus]) || (dir < 0 && a.In[inLimitMinus])) {
            const int error = dir > 0 ? erHwPlus : erHwMinus;
            if (!s.LimitDecelerates) {
                HaltAxis(axis, error);
                continue;
            }
            // Ending is set on the first tick at the limit, so the errors and the stop are not
            // repeated while the axis slows down. TickMotions removes the motion once it is at
            // rest.
            if (!m->Ending) {
                a.Error[size_t(error)] = true;
                if (m->Kind == TMotion::Home)
                    a.Error[erHome] = true;
                m->Ending = true;
                m->Profile.Stop();
            }
            continue;
        }
        // Runs and moves already have paths that end on the software limit, so only two-axis
        // motions are compared here. Standing exactly on the limit is allowed; the halt comes once
        // the position is past it.
        if (m->Axis == 2 && s.SoftwareLimit) {
            if (a.Pos > s.LimitPlus)
                HaltAxis(axis, erSwPlus);
            else if (a.Pos < s.LimitMinus)
                HaltAxis(axis, erSwMinus);
        }
    }
}
