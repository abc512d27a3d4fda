// Axis settings, position and speed readers, waits, drives, interpolation and home search.
#include <algorithm>
#include <cmath>

#include "CardCore.h"
#include "QVExport.h"

using namespace ktr4q::card;

namespace {

constexpr uint16_t kAxes[4] = {KTR4Q_AXIS_X, KTR4Q_AXIS_Y, KTR4Q_AXIS_Z, KTR4Q_AXIS_U};

// Only the card is checked: axes and value go out as given, and several axis bits give those axes
// the same value.
uint16_t CheckedSetting(uint16_t card, uint16_t axes, uint8_t code, int32_t value, TData data) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    Setting(card, axes, code, value, data);
    return Store(KTR4Q_OK);
}

// An error comes back as 8 or 13, which are also possible positions; the last error, OK after a
// real read, tells them apart.
int32_t Position(uint16_t card, uint16_t axis, uint8_t code) {
    if (!OneAxis(axis))
        return Store(KTR4Q_ERR_AXIS);
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    const int32_t value = ReadData32(card, axis, code);
    Store(KTR4Q_OK);
    return value;
}

// The current speed (0x12) or acceleration (0x13) in register units: the low data register.
uint16_t RateRegister(uint16_t card, uint16_t axes, uint8_t code) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | code));
    const uint16_t value = In(card, KTR4Q_PORT_DATA_LOW);
    Store(KTR4Q_OK);
    return value;
}

void Speed(uint16_t card, uint16_t axes, uint16_t value) {
    Setting(card, axes, 0x05, value, TData::Low16);
}

// Settings of an S-curve drive, in the card's order; WR3 = 4 selects the S-curve.
void SCurveSettings(uint16_t card, uint16_t axes, uint16_t speed, uint16_t acc, uint16_t jerk, uint16_t dec,
                    uint16_t decJerk) {
    // The WR3 write below carries no axis bits, so command 0x0F names the axes first.
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x0F));
    Out(card, KTR4Q_PORT_RR3, 4);
    Setting(card, axes, 0x01, jerk, TData::Low16);
    Setting(card, axes, 0x02, acc, TData::Low16);
    Setting(card, axes, 0x0E, decJerk, TData::Low16);
    Setting(card, axes, 0x03, dec, TData::Low16);
    Speed(card, axes, speed);
}

// An absolute drive, axis by axis in the order X, Y, Z, U: each goes from its own position to the
// target. An axis whose distance does not fit 32 bits is left standing and the result is 9.
template <typename Drive> uint16_t ToTarget(uint16_t card, uint16_t axes, int32_t target, Drive drive) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    uint16_t result = KTR4Q_OK;
    for (uint16_t axis : kAxes) {
        if (!(axes & axis))
            continue;
        // Taken in 64 bits: target 2000000000 from position -2000000000 is 4000000000 and does not
        // fit. Axes earlier in the order may already be moving by then.
        const int64_t distance = int64_t(target) - ReadData32(card, axis, 0x10);
        if (distance < INT32_MIN || distance > INT32_MAX)
            result = KTR4Q_ERR_RANGE;
        else
            drive(axis, int32_t(distance));
    }
    return Store(result);
}

// ---- interpolation ----

// The axis codes of an assignment; false for a null array, a word outside its field or an axis
// named twice.
bool Assignment(const uint16_t* words, int count, uint16_t* axisBits, uint16_t& wr5) {
    if (!words)
        return false;
    wr5 = 0;
    for (int i = 0; i < count; ++i) {
        // Word i may use only bits 2i and 2i + 1. Words 0, 4 and 0x20 give axis codes 0, 1 and 2,
        // and together a WR5 of 0x24.
        if (words[i] & ~uint16_t(3u << (2 * i)))
            return false;
        const int code = (words[i] >> (2 * i)) & 3;
        axisBits[i] = uint16_t(KTR4Q_AXIS_X << code);
        for (int j = 0; j < i; ++j)
            if (axisBits[j] == axisBits[i])
                return false;
        wr5 |= words[i];
    }
    return true;
}

// Card, then assignment: 1, 13 or 8.
uint16_t BeginInterpolation(uint16_t card, const uint16_t* words, int count, uint16_t* axisBits,
                            uint16_t& wr5) {
    // Both checks come before any write, so a refused call leaves the card as it was. On success
    // the last error is not touched; the caller stores it when its drive is out.
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    if (!Assignment(words, count, axisBits, wr5))
        return Store(KTR4Q_ERR_AXIS);
    return KTR4Q_OK;
}

bool TruncateAll(const double* values, int count, int32_t* out) {
    if (!values)
        return false;
    for (int i = 0; i < count; ++i)
        if (!Truncate(values[i], out[i]))
            return false;
    return true;
}

// Relative pulses of each axis from absolute targets, after the positions are read.
bool Relative(uint16_t card, const uint16_t* axisBits, const int32_t* targets, int count, int32_t* pulses) {
    // The positions are read before SetPulses writes to the same data registers. A distance too
    // large on one axis refuses the whole line, unlike ToTarget, which leaves out only that axis.
    int64_t distance[3] = {};
    for (int i = 0; i < count; ++i)
        distance[i] = int64_t(targets[i]) - ReadData32(card, axisBits[i], 0x10);
    for (int i = 0; i < count; ++i) {
        if (distance[i] < INT32_MIN || distance[i] > INT32_MAX)
            return false;
        pulses[i] = int32_t(distance[i]);
    }
    return true;
}

// The sign goes out with the count, -100 as 0xFFFF and 0xFF9C, since one interpolation command
// serves all the axes and cannot name a direction for each. FixedDrive sends a magnitude instead
// and puts the direction in its command.
void SetPulses(uint16_t card, const uint16_t* axisBits, const int32_t* pulses, int count) {
    for (int i = 0; i < count; ++i)
        Setting(card, axisBits[i], 0x06, pulses[i], TData::HighFirst);
}

bool Given(const int32_t* values, int count, int32_t* out) {
    if (!values)
        return false;
    std::copy(values, values + count, out);
    return true;
}

bool Given(const double* values, int count, int32_t* out) {
    return TruncateAll(values, count, out);
}

// A two- or three-axis line: relative pulses, or absolute targets less the positions read after
// the WR5 write. The three-axis line is preceded by code 0x3B.
template <typename T>
uint16_t Line(uint16_t card, const uint16_t* assignment, int count, const T* values, bool absolute) {
    uint16_t axes[3], wr5 = 0;
    if (const uint16_t r = BeginInterpolation(card, assignment, count, axes, wr5); r != KTR4Q_OK)
        return r;
    int32_t given[3], pulses[3];
    // Done before the WR5 write, so values that do not fit leave the card untouched. An absolute
    // distance that does not fit is found only later, with WR5 already written but no drive
    // started.
    if (!Given(values, count, given))
        return Store(KTR4Q_ERR_RANGE);
    Out(card, KTR4Q_PORT_RR5, wr5);
    if (!absolute)
        std::copy(given, given + count, pulses);
    else if (!Relative(card, axes, given, count, pulses))
        return Store(KTR4Q_ERR_RANGE);
    SetPulses(card, axes, pulses, count);
    if (count == 3)
        Out(card, KTR4Q_PORT_COMMAND, 0x3B);
    Out(card, KTR4Q_PORT_COMMAND, count == 3 ? 0x31 : 0x30);
    return Store(KTR4Q_OK);
}

} // namespace

// ---- settings ----

#define KTR4Q_SETTING(name, code, data)                                                                      \
    QV_EXTERN_C uint16_t name(uint16_t card, uint16_t axes, int32_t value) {                                 \
        return CheckedSetting(card, axes, code, value, TData::data);                                         \
    }

// The second argument is the command code, the third the data order. Only the range is sent low
// half first. The Low16 settings drop the upper half of the value without an error, so a speed of
// 65537 reaches the card as 1.
KTR4Q_SETTING(ktr4qcard_set_range, 0x00, LowFirst)
KTR4Q_SETTING(ktr4qcard_set_acac, 0x01, Low16)
KTR4Q_SETTING(ktr4qcard_set_acc, 0x02, Low16)
KTR4Q_SETTING(ktr4qcard_set_dec, 0x03, Low16)
KTR4Q_SETTING(ktr4qcard_set_startv, 0x04, Low16)
KTR4Q_SETTING(ktr4qcard_set_speed, 0x05, Low16)
KTR4Q_SETTING(ktr4qcard_set_pulse, 0x06, HighFirst)
KTR4Q_SETTING(ktr4qcard_set_decpoint, 0x07, HighFirst)
KTR4Q_SETTING(ktr4qcard_set_center, 0x08, HighFirst)
KTR4Q_SETTING(ktr4qcard_set_lpcounter, 0x09, HighFirst)
KTR4Q_SETTING(ktr4qcard_set_epcounter, 0x0A, HighFirst)
KTR4Q_SETTING(ktr4qcard_set_compplus, 0x0B, HighFirst)
KTR4Q_SETTING(ktr4qcard_set_compminus, 0x0C, HighFirst)
KTR4Q_SETTING(ktr4qcard_set_accoffset, 0x0D, HighFirst)
KTR4Q_SETTING(ktr4qcard_set_dcac, 0x0E, Low16)

// ---- readers ----

QV_EXTERN_C int32_t ktr4qcard_get_logicalposition(uint16_t card, uint16_t axis) {
    // Code 0x10 is also the counter from which the absolute drives take their distances; the
    // encoder count, 0x11, plays no part there.
    return Position(card, axis, 0x10);
}

QV_EXTERN_C int32_t ktr4qcard_get_encoderposition(uint16_t card, uint16_t axis) {
    return Position(card, axis, 0x11);
}

QV_EXTERN_C uint16_t ktr4qcard_get_currentvelocity(uint16_t card, uint16_t axis) {
    if (!OneAxis(axis))
        return Store(KTR4Q_ERR_AXIS);
    return RateRegister(card, axis, 0x12);
}

QV_EXTERN_C uint16_t ktr4qcard_get_currentacc(uint16_t card, uint16_t axes) {
    return RateRegister(card, axes, 0x13);
}

// ---- waits ----

QV_EXTERN_C uint16_t ktr4qcard_wait(uint16_t card, uint16_t axes) {
    // Stores a timeout of 0, so a limit set beforehand with ktr4qcard_set_timeout is lost. One set
    // while this waits counts from the start tick of an earlier wait.
    return WaitLoop(card, axes, TWaitEnd::DriveEnd, 0, false);
}

QV_EXTERN_C uint16_t ktr4qcard_wait_timeout(uint16_t card, uint16_t axes, uint32_t timeoutMs) {
    return WaitLoop(card, axes, TWaitEnd::DriveEnd, timeoutMs, true);
}

QV_EXTERN_C uint16_t ktr4qcard_nextwait(uint16_t card, uint16_t timeoutMs) {
    return WaitLoop(card, 0, TWaitEnd::NextSegment, timeoutMs, true);
}

QV_EXTERN_C uint16_t ktr4qcard_bpwait(uint16_t card) {
    return WaitLoop(card, 0, TWaitEnd::BitPattern, 0, false);
}

// Meant for a wait already running, from its callback or another thread: the wait functions store
// their own timeout on entry and so replace this one.
QV_EXTERN_C uint16_t ktr4qcard_set_timeout(uint32_t timeoutMs) {
    SetStoredTimeout(timeoutMs);
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint32_t ktr4qcard_get_timeout(void) {
    Store(KTR4Q_OK);
    return StoredTimeout();
}

// A null callback switches dispatching off. The callback runs on the waiting thread between status
// reads; answering KTR4Q_ERR_STOPPED ends the wait but sends no stop to the axes.
QV_EXTERN_C uint16_t ktr4qcard_set_msgdispatch(KTR4Q_DISPATCH_CALLBACK callback, uintptr_t argument) {
    SetDispatch(callback, argument);
    return Store(KTR4Q_OK);
}

// ---- drives ----

QV_EXTERN_C uint16_t ktr4qcard_pls_move(uint16_t card, uint16_t axes, int32_t pulses, uint16_t speed,
                                        uint16_t acc) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    // Rates first: the drive command at the end of FixedDrive starts the motion with what the
    // registers hold.
    Setting(card, axes, 0x02, acc, TData::Low16);
    Speed(card, axes, speed);
    FixedDrive(card, axes, pulses);
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint16_t ktr4qcard_pls_move_wait(uint16_t card, uint16_t axes, int32_t pulses, uint16_t speed,
                                             uint16_t acc) {
    const uint16_t result = ktr4qcard_pls_move(card, axes, pulses, speed, acc);
    return result == KTR4Q_OK ? ktr4qcard_wait(card, axes) : result;
}

QV_EXTERN_C uint16_t ktr4qcard_pos_move(uint16_t card, uint16_t axes, int32_t target, uint16_t speed,
                                        uint16_t acc) {
    return ToTarget(card, axes, target, [&](uint16_t axis, int32_t pulses) {
        // Runs once per selected axis with that axis's own distance. An axis already at its target
        // still gets a drive of 0 pulses.
        Setting(card, axis, 0x02, acc, TData::Low16);
        Speed(card, axis, speed);
        FixedDrive(card, axis, pulses);
    });
}

QV_EXTERN_C uint16_t ktr4qcard_pos_move_wait(uint16_t card, uint16_t axes, int32_t target, uint16_t speed,
                                             uint16_t acc) {
    const uint16_t result = ktr4qcard_pos_move(card, axes, target, speed, acc);
    // A result of 9 returns at once, although the axes whose distance did fit have been started
    // and may still be moving.
    return result == KTR4Q_OK ? ktr4qcard_wait(card, axes) : result;
}

QV_EXTERN_C uint16_t ktr4qcard_cmove(uint16_t card, uint16_t axes, int16_t speed) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    // Speed 0 writes nothing, so it does not stop a drive that is running; ktr4qcard_stop and
    // ktr4qcard_dstop are there for that.
    if (speed != 0) {
        // Widened before the negation: -32768 becomes 32768, which fits 16 unsigned bits.
        Speed(card, axes, uint16_t(speed > 0 ? speed : -int32_t(speed)));
        Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | (speed > 0 ? 0x22 : 0x23)));
    }
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint16_t ktr4qcard_pls_smove(uint16_t card, uint16_t axes, int32_t pulses, uint16_t speed,
                                         uint16_t acc, uint16_t jerk, uint16_t dec, uint16_t decJerk) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    // The settings are written even for 0 pulses and only the drive is left out, whereas
    // ktr4qcard_pls_move sends a drive of 0 pulses.
    SCurveSettings(card, axes, speed, acc, jerk, dec, decJerk);
    if (pulses != 0)
        FixedDrive(card, axes, pulses);
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint16_t ktr4qcard_pls_smove_wait(uint16_t card, uint16_t axes, int32_t pulses, uint16_t speed,
                                              uint16_t acc, uint16_t jerk, uint16_t dec, uint16_t decJerk) {
    const uint16_t result = ktr4qcard_pls_smove(card, axes, pulses, speed, acc, jerk, dec, decJerk);
    return result == KTR4Q_OK ? ktr4qcard_wait(card, axes) : result;
}

QV_EXTERN_C uint16_t ktr4qcard_pos_smove(uint16_t card, uint16_t axes, int32_t target, uint16_t speed,
                                         uint16_t acc, uint16_t jerk, uint16_t dec, uint16_t decJerk) {
    // The settings are repeated for each axis just before its own drive; an axis at its target
    // gets the settings but no drive.
    return ToTarget(card, axes, target, [&](uint16_t axis, int32_t pulses) {
        SCurveSettings(card, axis, speed, acc, jerk, dec, decJerk);
        if (pulses != 0)
            FixedDrive(card, axis, pulses);
    });
}

QV_EXTERN_C uint16_t ktr4qcard_pos_smove_wait(uint16_t card, uint16_t axes, int32_t target, uint16_t speed,
                                              uint16_t acc, uint16_t jerk, uint16_t dec, uint16_t decJerk) {
    // A result of 9 skips the wait here too, with the other axes possibly under way.
    const uint16_t result = ktr4qcard_pos_smove(card, axes, target, speed, acc, jerk, dec, decJerk);
    return result == KTR4Q_OK ? ktr4qcard_wait(card, axes) : result;
}

QV_EXTERN_C uint16_t ktr4qcard_smove_stop(uint16_t card, uint16_t axes) {
    // Asks for 0 where SCurveSettings writes 4. The plain drives do not touch WR3, so without this
    // call a ktr4qcard_pls_move after an S-curve move still finds the S-curve selected.
    return ktr4qcard_wwr3(card, axes, 0);
}

QV_EXTERN_C uint16_t ktr4qcard_stop(uint16_t card, uint16_t axes) {
    return ktr4qcard_command(card, axes, 0x27);
}

QV_EXTERN_C uint16_t ktr4qcard_dstop(uint16_t card, uint16_t axes) {
    return ktr4qcard_command(card, axes, 0x26);
}

// ---- interpolation ----

QV_EXTERN_C uint16_t ktr4qcard_pls_imove2(uint16_t card, const uint16_t* assignment, const int32_t* pulses) {
    return Line(card, assignment, 2, pulses, false);
}

QV_EXTERN_C uint16_t ktr4qcard_pos_imove2(uint16_t card, const uint16_t* assignment, const double* targets) {
    // Targets are truncated before the position is subtracted: 1000.9 from position 400 gives 600
    // pulses.
    return Line(card, assignment, 2, targets, true);
}

QV_EXTERN_C uint16_t ktr4qcard_pls_imove3(uint16_t card, const uint16_t* assignment, const double* values) {
    return Line(card, assignment, 3, values, false);
}

QV_EXTERN_C uint16_t ktr4qcard_pos_imove3(uint16_t card, const uint16_t* assignment, const double* targets) {
    return Line(card, assignment, 3, targets, true);
}

// Centre and end are offsets from the point where the arc starts: no position is read or
// subtracted here, unlike in the pos_imove functions.
QV_EXTERN_C uint16_t ktr4qcard_pos_iarc(uint16_t card, const uint16_t* assignment, const double* centre,
                                        const double* end, int16_t direction) {
    uint16_t axes[2], wr5 = 0;
    if (const uint16_t r = BeginInterpolation(card, assignment, 2, axes, wr5); r != KTR4Q_OK)
        return r;
    int32_t c[2], e[2];
    if (!TruncateAll(centre, 2, c) || !TruncateAll(end, 2, e))
        return Store(KTR4Q_ERR_RANGE);
    Out(card, KTR4Q_PORT_RR5, uint16_t(wr5 | 0x100));
    Setting(card, axes[0], 0x08, c[0], TData::HighFirst);
    Setting(card, axes[1], 0x08, c[1], TData::HighFirst);
    SetPulses(card, axes, e, 2);
    // A direction of 0 counts as counter-clockwise (0x33); only a negative one picks clockwise.
    Out(card, KTR4Q_PORT_COMMAND, direction < 0 ? 0x32 : 0x33);
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint16_t ktr4qcard_pos_iarca(uint16_t card, const uint16_t* assignment, const double* centre,
                                         double angle) {
    // The arguments are judged before the card, so a bad one on a closed card gives 9, not 13.
    if (!centre || angle == 0 || (centre[0] == 0 && centre[1] == 0))
        return Store(KTR4Q_ERR_RANGE);
    // The start as seen from the centre, since the arc begins at (0, 0).
    const double x = -centre[0], y = -centre[1];
    const double r = std::sqrt(x * x + y * y);
    if (!(r > 0) || !std::isfinite(angle))
        return Store(KTR4Q_ERR_RANGE);
    double a0;
    // The quotient y / x has no value for x = 0, and atan covers only the right half plane.
    // Straight up and down are therefore set directly, and half a turn is added when x is
    // negative.
    if (x == 0)
        a0 = y > 0 ? M_PI / 2 : 3 * M_PI / 2;
    else
        a0 = std::atan(y / x) + (x < 0 ? M_PI : 0);
    const double a1 = a0 + angle * M_PI / 180;
    // Centre (100, 0) and 90 degrees: start direction 180, end direction 270, so the end is (100,
    // -100), reached counter-clockwise.
    const double end[2] = {centre[0] + std::trunc(r * std::cos(a1)),
                           centre[1] + std::trunc(r * std::sin(a1))};
    return ktr4qcard_pos_iarc(card, assignment, centre, end, int16_t(angle > 0 ? 1 : -1));
}

// ---- home search ----

QV_EXTERN_C uint16_t ktr4qcard_homesearch_sw(uint16_t card, uint16_t axes, int16_t speed) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    if (speed <= 0)
        return Store(KTR4Q_ERR_RANGE);
    // Waits without a time limit. The axes must stand before their positions are read, or the way
    // back would come out too short or too long.
    const uint16_t waited = ktr4qcard_wait_timeout(card, axes, 0);
    if (waited != KTR4Q_OK) // stopped by the dispatch callback (12): nothing moves
        return Store(waited);
    Speed(card, axes, uint16_t(speed));
    for (uint16_t axis : kAxes) {
        if (!(axes & axis))
            continue;
        // Back to 0: minus from a positive position, else plus (a position of 0 gives 0 pulses plus).
        const int64_t position = ReadData32(card, axis, 0x10);
        // Position 500 gives 500 pulses minus, -300 gives 300 plus. The 64-bit position lets -2^31
        // be negated.
        Setting(card, axis, 0x06, int32_t(uint32_t(position > 0 ? position : -position)), TData::HighFirst);
        Out(card, KTR4Q_PORT_COMMAND, uint16_t(axis | (position > 0 ? 0x21 : 0x20)));
    }
    // Returns while the axes are still on their way; a caller that needs them at 0 has to wait
    // itself.
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint16_t ktr4qcard_homesearch(uint16_t card, uint16_t axes, const KTR4Q_HOME_RECORD* record) {
    static constexpr KTR4Q_HOME_RECORD kDefault = {0x5D00, 0x495F, 3500, 50, 2000};
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    // A null record means the defaults; the values of a given one are sent unchecked.
    const KTR4Q_HOME_RECORD& r = record ? *record : kDefault;
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x0F));
    // These values share the data registers, so each must be taken by its command (0x60, 0x61,
    // 0x06) before the next is loaded.
    Out(card, KTR4Q_PORT_DATA_LOW, r.setting1Low);
    Out(card, KTR4Q_PORT_DATA_HIGH, r.setting1High);
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x60));
    Speed(card, axes, r.speed);
    Out(card, KTR4Q_PORT_DATA_LOW, r.setting2);
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x61));
    Setting(card, axes, 0x06, int32_t(r.pulses), TData::HighFirst);
    // Goes last, once the settings, speed and pulses are in place; the call does not wait for the
    // search to end.
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x62));
    return Store(KTR4Q_OK);
}
