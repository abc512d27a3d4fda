/*
 * Simulates a four-axis pulse motion controller behind 16-bit registers. Register writes set up
 * the axes and Command starts or stops drives; AdvanceTo then moves simulated time forward in
 * steps, in which speed profiles yield positions, Move counts pulses and compare crossings, and
 * CheckStops acts on limits, alarm, emergency and inputs. An axis runs either its own profile or a
 * shared path of interpolated segments. Latch gathers what happens into per-axis causes and an
 * event counter. Speeds and accelerations have to be written before the start command, which takes
 * the profile's limits from them.
 */
#include "CardModel.h"

#include <algorithm>
#include <cmath>

namespace ktr4q::model {

namespace {

// Steps of time: fine while a path runs (its axes change direction along arcs and from segment to
// segment, and the limits act on the direction), coarse for single-axis drives, whose state, phase
// events and compare crossings come out exact at any step.
constexpr int64_t kPathStepUs = 250;
constexpr int64_t kDriveStepUs = 50000;
constexpr double kReferenceClock = 8000000.0;

// RR1 stop causes and RR2 error causes.
constexpr uint16_t kStopIn0 = 1u << 8;
constexpr uint16_t kStopLimitPlus = 1u << 12, kStopLimitMinus = 1u << 13;
constexpr uint16_t kStopAlarm = 1u << 14, kStopEmergency = 1u << 15;
constexpr uint16_t kErrLimitPlus = 1u << 2, kErrLimitMinus = 1u << 3;
constexpr uint16_t kErrAlarm = 1u << 4, kErrEmergency = 1u << 5;

// RR3 interrupt causes.
constexpr uint16_t kCausePulse = 1u << 0;
constexpr uint16_t kCauseGeCompMinus = 1u << 1, kCauseLtCompMinus = 1u << 2;
constexpr uint16_t kCauseLtCompPlus = 1u << 3, kCauseGeCompPlus = 1u << 4;
constexpr uint16_t kCauseConstEnd = 1u << 5, kCauseConstStart = 1u << 6, kCauseDriveEnd = 1u << 7;

constexpr uint8_t kInputAlarm = 1u << 7;
constexpr uint8_t kInputHome = 1u << 1; // IN1

// Jerk in pulses/s^3 from a jerk register; 0 means no jerk limit.
double Jerk(uint16_t reg, double m) {
    // The register divides, so a larger value gives a gentler jerk: 625 with a multiplier of 10
    // gives 100000 * 10 = 1000000. The test for 0 also keeps the division defined.
    return reg == 0 ? 0.0 : std::floor(62500000.0 / reg) * m;
}

int LowestAxis(unsigned mask) {
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            return i;
    return -1;
}

} // namespace

// ---- registers ----

uint16_t TCardModel::Read(uint32_t offset) {
    const int axis = SelectedAxis();
    switch (offset) {
    case 0:
        return ReadRR0();
    case 2:
        return axis < 0 ? 0 : ReadRR1(axis);
    case 4:
        return axis < 0 ? 0 : axes[axis].errors;
    case 6: {
        if (axis < 0)
            return 0;
        // Reading RR3 clears it, for the lowest selected axis alone. Until it is cleared, a cause
        // that is already set raises no further event in Latch, so a reader has to handle all the
        // bits it gets here.
        const uint16_t causes = axes[axis].causes;
        axes[axis].causes = 0;
        return causes;
    }
    case 8:
        return InputBytes(0, 1);
    case 10:
        return InputBytes(2, 3);
    case 12:
        return dataLow;
    case 14:
        return dataHigh;
    case 16:
        return number;
    default:
        return 0;
    }
}

void TCardModel::Write(uint32_t offset, uint16_t value) {
    switch (offset) {
    case 0:
        Command(value);
        break;
    case 2:
    case 4:
    case 6:
        // A write reaches every selected axis, whereas a read answers for the lowest one alone;
        // with no axis selected the write is lost.
        for (int i = 0; i < 4; ++i) {
            if (!(selected & (1u << i)))
                continue;
            uint16_t& reg = offset == 2 ? axes[i].set.wr1 : offset == 4 ? axes[i].set.wr2 : axes[i].set.wr3;
            reg = value;
        }
        break;
    case 8:
        wr4 = value;
        break;
    case 10:
        wr5 = value;
        break;
    case 12:
        dataLow = value;
        break;
    case 14:
        dataHigh = value;
        break;
    default:
        break;
    }
}

uint16_t TCardModel::ReadRR0() const {
    uint16_t rr0 = 0;
    for (int i = 0; i < 4; ++i) {
        if (axes[i].drive != TDrive::None)
            rr0 |= 1u << i;
        if (axes[i].errors)
            rr0 |= 1u << (4 + i);
    }
    if (path.active)
        rr0 |= 1u << 8;
    if (!path.hasNext)
        rr0 |= 1u << 9;
    rr0 |= uint16_t((path.zone & 7) << 10);
    return rr0;
}

uint16_t TCardModel::ReadRR1(int axis) const {
    const TAxis& a = axes[axis];
    uint16_t rr1 = a.stopCauses;
    if (a.logical >= a.set.compPlus)
        rr1 |= 1u << 0;
    if (a.logical < a.set.compMinus)
        rr1 |= 1u << 1;
    // An axis in a path reports the phase of the path's profile, because its own profile is not
    // advanced meanwhile.
    if (a.drive == TDrive::Path)
        rr1 |= path.profile.PhaseBits();
    else if (a.drive != TDrive::None)
        rr1 |= a.profile.PhaseBits();
    return rr1;
}

uint16_t TCardModel::InputBytes(int low, int high) const {
    return uint16_t(axes[low].inputs | (axes[high].inputs << 8));
}

int TCardModel::SelectedAxis() const {
    return LowestAxis(selected);
}

void TCardModel::SetData(int32_t value) {
    dataLow = uint16_t(uint32_t(value) & 0xFFFF);
    dataHigh = uint16_t(uint32_t(value) >> 16);
}

void TCardModel::Command(uint16_t value) {
    // Bits 8-11 name the axes and the low byte the command; bit 15 resets the named axes whatever
    // the low byte says. 0x0305, for example, writes the low data word to the drive speed of axes
    // 0 and 1.
    const unsigned mask = (value >> 8) & 0xF;
    const uint8_t code = value & 0xFF;
    if (value & 0x8000) {
        Reset(mask);
        return;
    }
    if (code <= 0x0E) {
        for (int i = 0; i < 4; ++i)
            if (mask & (1u << i))
                SetRegister(i, code);
        return;
    }
    switch (code) {
    case 0x0F:
        selected = mask;
        break;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
        if (LowestAxis(mask) >= 0)
            ReadRegister(LowestAxis(mask), code);
        break;
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x62:
        for (int i = 0; i < 4; ++i) {
            if (!(mask & (1u << i)))
                continue;
            if (code == 0x62)
                StartDrive(i, TDrive::Home, -1);
            else
                StartDrive(i, code < 0x22 ? TDrive::Fixed : TDrive::Continuous, (code & 1) ? -1 : 1);
        }
        break;
    case 0x26:
    case 0x27:
        StopAxes(mask, code == 0x26);
        break;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
        StartSegment(code);
        break;
    case 0x60:
        homeSetting1 = Data();
        break;
    case 0x61:
        homeSetting2 = dataLow;
        break;
    default: // 0x3B and codes the card does not know: no effect
        break;
    }
}

void TCardModel::SetRegister(int axis, uint8_t code) {
    TAxisSettings& s = axes[axis].set;
    const int32_t data = Data();
    const uint16_t low = dataLow;
    switch (code) {
    case 0x00:
        s.range = uint32_t(data);
        break;
    case 0x01:
        s.jerk = low;
        break;
    case 0x02:
        s.acc = low;
        break;
    case 0x03:
        s.dec = low;
        break;
    case 0x04:
        s.startSpeed = low;
        break;
    case 0x05:
        s.driveSpeed = low;
        break;
    case 0x06:
        s.pulses = data;
        break;
    case 0x07:
        s.decPoint = data;
        break;
    case 0x08:
        s.centre = data;
        break;
    case 0x09:
        axes[axis].logical = data;
        break;
    case 0x0A:
        axes[axis].encoder = data;
        // The fraction left over from earlier slip belongs to the old position and would otherwise
        // shift the new one.
        axes[axis].encoderRest = 0;
        break;
    case 0x0B:
        s.compPlus = data;
        break;
    case 0x0C:
        s.compMinus = data;
        break;
    case 0x0D:
        s.accOffset = data;
        break;
    case 0x0E:
        s.decJerk = low;
        break;
    default:
        break;
    }
}

void TCardModel::ReadRegister(int axis, uint8_t code) {
    const TAxis& a = axes[axis];
    const double m = Multiplier(axis);
    switch (code) {
    case 0x10:
        SetData(a.logical);
        break;
    case 0x11:
        SetData(a.encoder);
        break;
    case 0x12:
        // Undoes the scaling of Limits, so the value is in the unit of the speed register: 5000
        // pulses/s with a multiplier of 10 reads 500. The sign is lost and 65535 is the ceiling.
        SetData(int32_t(std::min(65535.0, std::floor(std::fabs(a.speed) / m))));
        break;
    default:
        SetData(int32_t(std::min(65535.0, std::floor(std::fabs(a.accel) / (m * 125)))));
        break;
    }
}

void TCardModel::Reset(unsigned mask) {
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i)))
            continue;
        // Ending the path stops all its axes, those outside the mask too. It has to come first:
        // EndDrive latches a cause, which the clearing below removes again for the axes being
        // reset.
        if (InPath(i))
            EndPath();
        TAxis& a = axes[i];
        a.profile.Halt();
        a.set = TAxisSettings{};
        a.logical = a.encoder = 0;
        a.encoderRest = 0;
        a.drive = TDrive::None;
        a.progress = 0;
        a.stopCauses = a.errors = a.causes = 0;
        a.speed = a.accel = 0;
    }
}

void TCardModel::PowerOn() {
    Reset(0xF);
    path = TPath{};
    selected = 0;
    wr4 = wr5 = dataLow = dataHigh = 0;
    homeSetting1 = 0;
    homeSetting2 = 0;
    emergency = false;
    events = 0;
    for (TAxis& a : axes) {
        a.inputs = 0;
        a.limitPlus = a.limitMinus = false;
        a.slip = 0;
    }
}

// ---- drives ----

double TCardModel::Multiplier(int axis) const {
    // The clamp keeps the multiplier between 1 and 500, so a range of 0 cannot divide by zero. A
    // range of 800000 gives 8000000 / 800000 = 10.
    const double range = std::clamp<double>(axes[axis].set.range, 16000.0, kReferenceClock);
    return std::floor(kReferenceClock / range);
}

TProfileLimits TCardModel::Limits(int axis) const {
    const TAxisSettings& s = axes[axis].set;
    const double m = Multiplier(axis);
    TProfileLimits limits;
    limits.startSpeed = m * s.startSpeed;
    limits.driveSpeed = m * s.driveSpeed;
    limits.up = {m * s.acc * 125.0, Jerk(s.jerk, m)};
    limits.down = {m * s.dec * 125.0, Jerk(s.decJerk, m)};
    limits.sCurve = (s.wr3 & 0x4) != 0;
    return limits;
}

// A drive that may not start sets its cause and ends at once.
bool TCardModel::Refused(int axis, int direction) {
    TAxis& a = axes[axis];
    // Each attempt to start forgets the causes of the drive before, so what is set afterwards
    // belongs to this attempt. The tests run in order of precedence and record one cause; a
    // direction of 0 passes both limit tests.
    a.stopCauses = 0;
    a.errors = 0;
    if (emergency)
        ErrorStop(axis, kStopEmergency, kErrEmergency);
    else if (a.inputs & kInputAlarm)
        ErrorStop(axis, kStopAlarm, kErrAlarm);
    else if (direction > 0 && a.limitPlus)
        ErrorStop(axis, kStopLimitPlus, kErrLimitPlus);
    else if (direction < 0 && a.limitMinus)
        ErrorStop(axis, kStopLimitMinus, kErrLimitMinus);
    else
        return false;
    return true;
}

void TCardModel::StartDrive(int axis, TDrive drive, int direction) {
    TAxis& a = axes[axis];
    // A command to a busy axis is dropped, and the order of the tests matters: Refused would clear
    // the causes of the running drive and could stop it.
    if (a.drive != TDrive::None || Refused(axis, direction))
        return;
    if (drive == TDrive::Home && (a.inputs & kInputHome)) {
        a.logical = a.encoder = 0;
        Latch(axis, kCauseDriveEnd);
        return;
    }
    // The pulse count is taken as unsigned, so a register of -1 means 4294967295 pulses and not a
    // reverse move; the direction comes from the command alone. The other drives pass -1 as
    // length, since they have no target.
    const double length = drive == TDrive::Fixed ? double(uint32_t(a.set.pulses)) : -1.0;
    a.drive = drive;
    a.direction = direction;
    a.progress = 0;
    a.profile.Start(Limits(axis), length);
    LatchPhase(axis, a.profile);
    if (!a.profile.Running())
        EndDrive(axis);
}

bool TCardModel::BuildSegment(uint8_t code, TSegment& seg) const {
    seg.count = code == 0x31 ? 3 : 2;
    seg.arc = code == 0x32 || code == 0x33;
    seg.direction = code == 0x33 ? 1 : -1;
    for (int i = 0; i < seg.count; ++i) {
        // WR5 holds two bits per axis number: 0x24 gives axes 0, 1 and 2 in this order. A number
        // used twice makes the segment invalid, and the command is then ignored without a cause.
        seg.axes[i] = (wr5 >> (2 * i)) & 3;
        for (int j = 0; j < i; ++j)
            if (seg.axes[j] == seg.axes[i])
                return false;
        seg.delta[i] = axes[seg.axes[i]].set.pulses;
    }
    if (seg.arc) {
        seg.centreX = axes[seg.axes[0]].set.centre;
        seg.centreY = axes[seg.axes[1]].set.centre;
    }
    seg.Prepare();
    return true;
}

void TCardModel::StartSegment(uint8_t code) {
    TSegment seg;
    if (!BuildSegment(code, seg))
        return;
    if (path.active) { // continuous interpolation: one segment waits in the buffer
        if (path.hasNext || path.stopping)
            return;
        path.next = seg;
        path.hasNext = true;
        // The profile covers the whole chain and not one segment, so lengthening it lets the speed
        // carry on across the joint: with offset 0, a current segment of 1000 and a next one of
        // 500, its target becomes 1500.
        path.profile.SetLength(path.offset + path.current.Length() + seg.Length());
        return;
    }
    for (int i = 0; i < seg.count; ++i)
        if (axes[seg.axes[i]].drive != TDrive::None)
            return;
    const auto slopes = seg.Slopes(0);
    bool refused = false;
    for (int i = 0; i < seg.count; ++i) {
        const int dir = slopes[i] > 1e-12 ? 1 : slopes[i] < -1e-12 ? -1 : 0;
        // Refused stands on the left of || so that it runs for each axis, clearing old causes and
        // setting new ones even after another axis has refused.
        refused = Refused(seg.axes[i], dir) || refused;
    }
    if (refused) {
        for (int i = 0; i < seg.count; ++i)
            Latch(seg.axes[i], kCauseDriveEnd);
        return;
    }
    path = TPath{};
    path.active = true;
    path.current = seg;
    path.zone = seg.Zone(0);
    for (int i = 0; i < seg.count; ++i)
        axes[seg.axes[i]].drive = TDrive::Path;
    // The first axis of the segment supplies the speeds for the whole path.
    path.profile.Start(Limits(seg.axes[0]), seg.Length());
    for (int i = 0; i < seg.count; ++i)
        LatchPhase(seg.axes[i], path.profile);
    // A path whose profile is already finished ends here: a step of no time applies the segment
    // and closes the path.
    if (!path.profile.Running())
        StepPath(0);
}

void TCardModel::StopAxes(unsigned mask, bool decelerate) {
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i)))
            continue;
        TAxis& a = axes[i];
        if (a.drive == TDrive::Path) {
            if (!decelerate) {
                EndPath();
            } else if (!path.stopping) {
                // From here on StartSegment takes no more segments, and a second axis of the same
                // path in the mask does not start the braking again.
                path.stopping = true;
                path.profile.DecelerateStop();
            }
        } else if (a.drive != TDrive::None) {
            if (decelerate) {
                a.profile.DecelerateStop();
            } else {
                a.profile.Halt();
                EndDrive(i);
            }
        }
    }
}

bool TCardModel::InPath(int axis) const {
    return axes[axis].drive == TDrive::Path;
}

// ---- time ----

bool TCardModel::Busy() const {
    return std::any_of(axes.begin(), axes.end(), [](const TAxis& a) { return a.drive != TDrive::None; });
}

void TCardModel::AdvanceTo(int64_t timeUs) {
    while (time < timeUs) {
        // With all axes idle nothing changes by time alone, so the clock jumps to the goal.
        if (!Busy()) {
            time = timeUs;
            return;
        }
        // The last step is shortened to land on the goal: 120000 us with single drives runs as
        // 50000, 50000 and 20000. The size is chosen anew each time, as a path may end on the way.
        const int64_t step = std::min(path.active ? kPathStepUs : kDriveStepUs, timeUs - time);
        Step(double(step) / 1e6);
        time += step;
    }
}

void TCardModel::Step(double dt) {
    for (int i = 0; i < 4; ++i) {
        const TDrive d = axes[i].drive;
        if (d == TDrive::Fixed || d == TDrive::Continuous || d == TDrive::Home)
            StepAxis(i, dt);
    }
    if (path.active)
        StepPath(dt);
    CheckStops();
}

void TCardModel::StepAxis(int axis, double dt) {
    TAxis& a = axes[axis];
    a.profile.Advance(dt);
    // The small addition keeps rounding from losing a pulse: a position of 999.99999999 counts as
    // 1000, where a plain floor gives 999.
    const int64_t progress = int64_t(std::floor(a.profile.Position() + 1e-7));
    Move(axis, a.direction * (progress - a.progress));
    a.progress = progress;
    a.speed = a.direction * a.profile.Speed();
    a.accel = a.profile.Acceleration();
    LatchPhase(axis, a.profile);
    if (!a.profile.Running())
        EndDrive(axis);
}

void TCardModel::StepPath(double dt) {
    path.profile.Advance(dt);
    const double s = path.profile.Position();
    while (path.hasNext && s >= path.offset + path.current.Length())
        TakeNextSegment();
    const double local = std::min(s - path.offset, path.current.Length());
    ApplySegment(path.current.Offsets(local));
    if (path.current.arc)
        path.zone = path.current.Zone(local);
    const auto slopes = path.current.Slopes(local);
    for (int i = 0; i < path.current.count; ++i) {
        TAxis& a = axes[path.current.axes[i]];
        a.speed = slopes[i] * path.profile.Speed();
        a.accel = path.profile.Acceleration();
        LatchPhase(path.current.axes[i], path.profile);
    }
    if (!path.profile.Running())
        EndPath();
}

void TCardModel::ApplySegment(const std::array<int32_t, 3>& offsets) {
    for (int i = 0; i < path.current.count; ++i) {
        // Offsets count from the segment's start, so moving by the difference to what was applied
        // keeps rounding from adding up: 10 applied and an offset of 12 move 2 pulses.
        Move(path.current.axes[i], int64_t(offsets[i]) - path.applied[i]);
        path.applied[i] = offsets[i];
    }
}

void TCardModel::TakeNextSegment() {
    // The step may have jumped past the joint, so the old segment is first brought to its exact
    // end point.
    ApplySegment(path.current.delta);
    path.offset += path.current.Length();
    const TSegment next = path.next;
    // Axes the next segment does not use are finished now; this has to read path.current before it
    // is replaced.
    for (int i = 0; i < path.current.count; ++i) {
        const int axis = path.current.axes[i];
        if (std::find(next.axes.begin(), next.axes.begin() + next.count, axis) ==
            next.axes.begin() + next.count)
            EndDrive(axis);
    }
    path.current = next;
    path.hasNext = false;
    path.applied = {};
    for (int i = 0; i < next.count; ++i)
        axes[next.axes[i]].drive = TDrive::Path;
}

void TCardModel::EndPath() {
    path.profile.Halt();
    for (int i = 0; i < path.current.count; ++i)
        if (axes[path.current.axes[i]].drive == TDrive::Path)
            EndDrive(path.current.axes[i]);
    // A waiting segment is dropped with the path.
    path.active = path.stopping = path.hasNext = false;
}

void TCardModel::EndDrive(int axis) {
    TAxis& a = axes[axis];
    a.drive = TDrive::None;
    a.speed = a.accel = 0;
    Latch(axis, kCauseDriveEnd);
}

int TCardModel::MovingDirection(int axis) const {
    const TAxis& a = axes[axis];
    if (a.drive != TDrive::Path)
        return a.direction;
    for (int i = 0; i < path.current.count; ++i) {
        if (path.current.axes[i] != axis)
            continue;
        // Along an arc an axis may reverse within a segment, so its direction is taken from the
        // slope at the present position. Slopes within 1e-12 count as standing still, and then no
        // limit stops the axis.
        const double local = std::min(path.profile.Position() - path.offset, path.current.Length());
        const double slope = path.current.Slopes(local)[i];
        return slope > 1e-12 ? 1 : slope < -1e-12 ? -1 : 0;
    }
    return 0;
}

// Stops on the card's signals; called after every step and every change of a signal.
void TCardModel::CheckStops() {
    for (int i = 0; i < 4; ++i) {
        TAxis& a = axes[i];
        if (a.drive == TDrive::None)
            continue;
        // A limit acts only on travel towards it, so an axis standing on one can still be driven
        // away.
        const int dir = MovingDirection(i);
        if (emergency) {
            ErrorStop(i, kStopEmergency, kErrEmergency);
        } else if (a.inputs & kInputAlarm) {
            ErrorStop(i, kStopAlarm, kErrAlarm);
        } else if (dir > 0 && a.limitPlus) {
            ErrorStop(i, kStopLimitPlus, kErrLimitPlus);
        } else if (dir < 0 && a.limitMinus) {
            ErrorStop(i, kStopLimitMinus, kErrLimitMinus);
        } else if (a.drive == TDrive::Home && (a.inputs & kInputHome)) {
            a.profile.Halt();
            a.logical = a.encoder = 0;
            a.encoderRest = 0;
            EndDrive(i);
        } else {
            for (int n = 0; n < 4; ++n) {
                if ((a.set.wr1 & (1u << n)) && (a.inputs & (1u << n))) {
                    StopAxes(1u << i, false);
                    // IN0 to IN3 map to bits 8 to 11 of RR1: IN2 gives 0x100 << 2 = 0x400. The
                    // lowest active input enabled in WR1 is the one recorded.
                    a.stopCauses |= uint16_t(kStopIn0 << n);
                    break;
                }
            }
        }
    }
}

void TCardModel::ErrorStop(int axis, uint16_t stopBit, uint16_t errorBit) {
    TAxis& a = axes[axis];
    if (a.drive == TDrive::Path)
        EndPath();
    else if (a.drive != TDrive::None) {
        a.profile.Halt();
        EndDrive(axis);
    } else {
        Latch(axis, kCauseDriveEnd); // a drive that never started
    }
    a.stopCauses |= stopBit;
    a.errors |= errorBit;
}

void TCardModel::Move(int axis, int64_t pulses) {
    if (pulses == 0)
        return;
    TAxis& a = axes[axis];
    const int32_t before = a.logical;
    // Unsigned arithmetic makes the counter wrap instead of overflowing: one pulse past 2147483647
    // gives -2147483648.
    a.logical = int32_t(uint32_t(a.logical) + uint32_t(pulses));
    // The slip is the share of pulses the encoder misses. With 0.25, ten pulses add 7.5: the
    // encoder counts 7 and the 0.5 is kept, so the next ten count 8.
    a.encoderRest += double(pulses) * (1.0 - a.slip);
    const double whole = std::trunc(a.encoderRest);
    a.encoder = int32_t(uint32_t(a.encoder) + uint32_t(int64_t(whole)));
    a.encoderRest -= whole;
    uint16_t bits = kCausePulse;
    const int32_t after = a.logical;
    const int32_t minus = a.set.compMinus, plus = a.set.compPlus;
    // Comparing the positions before and after finds a crossing however large the step was: going
    // from 90 to 110 with compMinus at 100 sets this first cause. Each direction of crossing has
    // its own bit.
    if (before < minus && after >= minus)
        bits |= kCauseGeCompMinus;
    if (before >= minus && after < minus)
        bits |= kCauseLtCompMinus;
    if (before >= plus && after < plus)
        bits |= kCauseLtCompPlus;
    if (before < plus && after >= plus)
        bits |= kCauseGeCompPlus;
    Latch(axis, bits);
}

void TCardModel::LatchPhase(int axis, TProfile& profile) {
    uint16_t bits = 0;
    if (profile.TakeConstStarted())
        bits |= kCauseConstStart;
    if (profile.TakeConstEnded())
        bits |= kCauseConstEnd;
    if (bits)
        Latch(axis, bits);
}

// Causes latch in RR3 only where WR1 bits 8-15 enable them; each new one is an interrupt event.
void TCardModel::Latch(int axis, uint16_t bits) {
    TAxis& a = axes[axis];
    // WR1 bit 15, for example, becomes 0x80 and enables the drive end. Several new bits in one
    // call count as one event and a cause still pending counts as none, so causes nobody reads
    // raise no more events.
    const uint16_t enabled = bits & (a.set.wr1 >> 8);
    const uint16_t fresh = enabled & ~a.causes;
    a.causes |= enabled;
    if (fresh)
        ++events;
}

// ---- signals and state ----

void TCardModel::SetSignal(int axis, int signal, bool on) {
    TAxis& a = axes[axis];
    if (signal == KTR4QMODEL_LIMIT_PLUS)
        a.limitPlus = on;
    else if (signal == KTR4QMODEL_LIMIT_MINUS)
        a.limitMinus = on;
    else if (on)
        a.inputs |= uint8_t(1u << signal);
    else
        a.inputs &= uint8_t(~(1u << signal));
    // Acts at once, without waiting for time to advance; switching a signal off does not restart a
    // stopped drive.
    CheckStops();
}

void TCardModel::SetEmergency(bool on) {
    emergency = on;
    CheckStops();
}

KTR4QMODEL_AXIS TCardModel::State(int axis) const {
    const TAxis& a = axes[axis];
    KTR4QMODEL_AXIS s{};
    s.logical = a.logical;
    s.encoder = a.encoder;
    s.speed = a.speed;
    s.acceleration = a.accel;
    s.driving = a.drive != TDrive::None;
    s.interpolating = a.drive == TDrive::Path;
    s.rr1 = ReadRR1(axis);
    s.rr2 = a.errors;
    // Unlike a register read of RR3, this leaves the causes pending, so looking at the state does
    // not disturb the card's user.
    s.rr3 = a.causes;
    s.wr1 = a.set.wr1;
    s.wr2 = a.set.wr2;
    s.wr3 = a.set.wr3;
    s.range = a.set.range;
    s.jerk = a.set.jerk;
    s.acc = a.set.acc;
    s.dec = a.set.dec;
    s.startSpeed = a.set.startSpeed;
    s.driveSpeed = a.set.driveSpeed;
    s.decJerk = a.set.decJerk;
    s.pulses = a.set.pulses;
    s.decPoint = a.set.decPoint;
    s.centre = a.set.centre;
    s.compPlus = a.set.compPlus;
    s.compMinus = a.set.compMinus;
    s.accOffset = a.set.accOffset;
    return s;
}

} // namespace ktr4q::model
