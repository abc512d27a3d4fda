/*
 * Models one motor axis as a machine position in pulses, FPos, which a speed profile advances on
 * each tick. Jog, MoveTo and Home set motion, direction and profile; Tick adds the profile's step,
 * applies the limits and closes the motion through Ended. Guard runs when a profile has been
 * started and again before each step, so a blocked axis does not move. The two counters are not
 * stored: each is FPos less an offset, and clearing one changes only its offset. Parameters
 * written by IHS count only after Commit.
 */
#include "ClsKtr9Axis.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Epsilon = 1e-6;

// Registers IHS writes, with their values at power-on.
const std::map<int, uint16_t>& PowerOnParameters() {
    static const std::map<int, uint16_t> values = {
        {0xE4, 0x0000}, // flags: limits, servo, end pulse, software limit, power-on starts
        {0xE6, 1},      // SpeedMultiplier
        {0xE8, 100},    // AccelerationRate
        {0xE9, 100},    // DecelerationRate
        {0xEA, 100},    // StartSpeed
        {0xEB, 1000},   // DriveSpeed1
        {0xEC, 2000},   // DriveSpeed2
        {0xED, 4000},   // DriveSpeed3
        {0xEE, 8000},   // DriveSpeed4
        {0xEF, 2000},   // HomeSearchHighSpeed
        {0xF0, 200},    // HomeSearchLowSpeed
        {0xF1, 0x0000}, // flags: step settings, position clear, limit signal, DCC
        {0xF8, 100},    // PostTimer1, ms
        {0xF9, 500},    // PostTimer2
        {0xFA, 1000},   // PostTimer3
        {0xFB, 100},    // EndPulseWith, ms
        {0xFC, 1},      // PulseScaleNumerator
        {0xFE, 1},      // PulseScaleDenominator
    };
    return values;
}

constexpr uint16_t SoftwareLimitBit = 1 << 13; // of E4
constexpr uint16_t EndPulseBit = 1 << 11;      // of E4

// Folds a count into -8388608 to 8388607. One past the top, 8388608, leaves the remainder 0 and
// returns as -8388608.
int32_t Wrap24(int64_t value) {
    const int64_t span = int64_t(1) << 24;
    int64_t v = (value + (span >> 1)) % span;
    // The remainder of a negative number is negative in C++: -8388609 gives -1 here, which becomes
    // 16777215 and returns as 8388607.
    if (v < 0)
        v += span;
    return int32_t(v - (span >> 1));
}

} // namespace

TKtr9Axis::TKtr9Axis(char letter) : FLetter(letter), FParams(PowerOnParameters()) {
    FIndexed = {0, PositionMax, PositionMin};
    FProgram.fill(EmptyStep);
}

bool TKtr9Axis::IsParameter(int reg) {
    return PowerOnParameters().count(reg) != 0;
}

// Registers not written since the last Commit keep their values; one written twice takes the later
// value.
void TKtr9Axis::Commit() {
    for (const auto& [reg, value] : FPending)
        FParams[reg] = value;
    FPending.clear();
}

uint16_t TKtr9Axis::Parameter(int reg) const {
    const auto found = FParams.find(reg);
    return found == FParams.end() ? 0 : found->second;
}

// Tries the steps, then the 32-bit registers, then the pairs. At power-on index 74 joins E9 = 100
// and E8 = 100 into 00640064.
std::optional<uint32_t> TKtr9Axis::ReadIndexed(int index) const {
    if (index >= 0 && index < Steps)
        return FProgram[size_t(index)];
    if (IsIndexed(index))
        return uint32_t(Indexed(index));
    // The register pair of each index: high half, low half (0 where the index holds one register).
    struct TPair {
        int Index, High, Low;
    };
    static const TPair pairs[] = {{0x72, 0, 0xE4},    {0x73, 0, 0xE6},    {0x74, 0xE9, 0xE8},
                                  {0x75, 0xEB, 0xEA}, {0x76, 0xED, 0xEC}, {0x77, 0xEF, 0xEE},
                                  {0x78, 0xF1, 0xF0}, {0x7C, 0xF9, 0xF8}, {0x7D, 0xFB, 0xFA},
                                  {0x7E, 0, 0xFC},    {0x7F, 0, 0xFE}};
    for (const TPair& p : pairs)
        if (p.Index == index)
            return uint32_t(p.High ? Parameter(p.High) : 0) << 16 | Parameter(p.Low);
    return std::nullopt;
}

// ---- speeds

double TKtr9Axis::Pps(int value) const {
    // A multiplier register of 0 counts as 1. With the multiplier 5, the value 1000 is 5000 pulses
    // per second.
    const int multiplier = std::max<int>(1, Parameter(0xE6));
    return double(value) * multiplier;
}

void TKtr9Axis::SetSpeedValue(int value) {
    FSpeedValue = value;
    FSpeedLevel = 0;
}

void TKtr9Axis::SetSpeedLevel(int level) {
    FSpeedLevel = level;
    FSpeedValue = 0;
}

int TKtr9Axis::DriveValue() const {
    // Level 1 reads EB, level 4 reads EE, and the register is read at each call, so a committed
    // change counts from then on.
    return FSpeedLevel > 0 ? Parameter(0xEA + FSpeedLevel) : FSpeedValue;
}

TSimProfile::TRates TKtr9Axis::Rates(double drivePps) const {
    const int multiplier = std::max<int>(1, Parameter(0xE6));
    TSimProfile::TRates rates;
    rates.Start = Pps(Parameter(0xEA));
    rates.Drive = drivePps;
    rates.Accel = Parameter(0xE8) * multiplier / 100.0;
    rates.Decel = Parameter(0xE9) * multiplier / 100.0;
    return rates;
}

// ---- motion

void TKtr9Axis::Start(TMotion motion, int direction, double drivePps, std::optional<double> length) {
    FMotion = motion;
    FEnd = TEnd::None;
    FDir = direction;
    FProfile.Start(Rates(drivePps), length);
}

void TKtr9Axis::Jog(int direction, double drivePps) {
    FGoal.reset();
    Start(TMotion::Jog, direction, drivePps, std::nullopt);
    Guard();
}

void TKtr9Axis::MoveTo(int64_t target, double drivePps) {
    // The target is on the logical counter. With the offset 300, target 1000 is machine position
    // 1300.
    const double goal = double(target + FLogicOffset);
    const double distance = goal - FPos;
    FGoal = goal;
    // Less than half a pulse to go: no profile starts, but the move still ends as Arrived. FMotion
    // has to be Move before Ended is called, or the end pulse would be left out.
    if (std::fabs(distance) < 0.5) {
        FMotion = TMotion::Move;
        FPos = goal;
        Ended(TEnd::Arrived);
        return;
    }
    Start(TMotion::Move, distance > 0 ? 1 : -1, drivePps, std::fabs(distance));
    Guard();
}

void TKtr9Axis::Home() {
    FGoal.reset();
    if (HomeSensor()) {
        FHomePhase = THomePhase::Leave;
        Start(TMotion::Home, 1, Pps(Parameter(0xF0)), std::nullopt);
    } else {
        FHomePhase = THomePhase::Seek;
        Start(TMotion::Home, -1, Pps(Parameter(0xEF)), std::nullopt);
    }
    Guard();
}

void TKtr9Axis::Stop() {
    if (!Moving())
        return;
    FProfile.Stop();
    FEnd = TEnd::Stopped; // what the end will be, whatever the search was doing
}

void TKtr9Axis::Halt() {
    if (!Moving())
        return;
    FProfile.Halt();
    Ended(TEnd::Halted);
}

void TKtr9Axis::SetDrive(double drivePps) {
    // A home search keeps the speeds of its own registers, and a motion already decelerating to
    // rest is not sped up again.
    if ((FMotion == TMotion::Jog || FMotion == TMotion::Move) && !FProfile.Stopping())
        FProfile.SetDrive(drivePps);
}

void TKtr9Axis::Ended(TEnd end) {
    const bool move = FMotion == TMotion::Move;
    FMotion = TMotion::Idle;
    FEnd = end;
    FGoal.reset();
    if (move && end == TEnd::Arrived && (Parameter(0xE4) & EndPulseBit))
        StartEndPulse();
}

// Each cause that applies sets its error bit before the halt, so several can show at once. A limit
// counts only in the direction of travel, which leaves the way back off it open.
bool TKtr9Axis::Guard() {
    if (!Moving())
        return false;
    bool stop = false;
    // The latched bit stops the axis as the input does, so a drive needs ClearErrors even after
    // the input has gone off.
    if (Input(inAlarm) || Error(erAlarm)) {
        SetError(erAlarm);
        stop = true;
    }
    if (Input(inEmg) || Error(erEmg)) {
        SetError(erEmg);
        stop = true;
    }
    if (FDir > 0 && Input(inLimitPlus)) {
        SetError(erHardPlus);
        stop = true;
    }
    if (FDir < 0 && Input(inLimitMinus)) {
        SetError(erHardMinus);
        stop = true;
    }
    // A home search ignores the software limits, since it sets the zero they are measured from.
    // Otherwise resting on a limit already blocks the way beyond it: with 7A = 1000, a drive up
    // from 1000 sets the error, a drive down runs.
    if (FMotion != TMotion::Home && (Parameter(0xE4) & SoftwareLimitBit)) {
        const double logical = FPos - double(FLogicOffset);
        if (FDir > 0 && logical >= Indexed(0x7A) - Epsilon) {
            SetError(erSoftPlus);
            stop = true;
        }
        if (FDir < 0 && logical <= Indexed(0x7B) + Epsilon) {
            SetError(erSoftMinus);
            stop = true;
        }
    }
    if (!stop)
        return false;
    if (FMotion == TMotion::Home)
        SetError(erHome);
    FProfile.Halt();
    Ended(TEnd::Halted);
    return true;
}

void TKtr9Axis::Tick() {
    // Counted before the idle check, since the pulse outlasts the move that started it.
    if (FEndPulseLeft > 0)
        --FEndPulseLeft;
    if (!Moving() || Guard())
        return;
    const double step = FProfile.Tick();
    double pos = FPos + FDir * step;
    // The summed steps may miss the goal by a fraction, so the position is set to it.
    if (FProfile.Arrived() && FGoal)
        pos = *FGoal;
    if (FMotion != TMotion::Home && (Parameter(0xE4) & SoftwareLimitBit)) {
        // The axis rests on the limit it would pass.
        const double plus = double(Indexed(0x7A) + FLogicOffset);
        const double minus = double(Indexed(0x7B) + FLogicOffset);
        // Beyond the limit, not on it: with the plus limit at 1000, a move to 1000 arrives without
        // an error, while one to 1001 rests at 1000 and sets erSoftPlus.
        const int error = FDir > 0 && pos > plus + Epsilon    ? erSoftPlus
                          : FDir < 0 && pos < minus - Epsilon ? erSoftMinus
                                                              : -1;
        if (error >= 0) {
            FPos = error == erSoftPlus ? plus : minus;
            SetError(error);
            FProfile.Halt();
            Ended(TEnd::Halted);
            return;
        }
    }
    FPos = pos;
    if (FMotion == TMotion::Home) {
        HomeTick();
        return;
    }
    if (!FProfile.Moving())
        Ended(FProfile.Arrived() ? TEnd::Arrived : TEnd::Stopped);
}

// The search drives down at the high speed onto the dog, stops, leaves it upwards at the low speed,
// moves the offset and zeroes both counters there.
void TKtr9Axis::HomeTick() {
    // Start leaves FEnd at None, and the phase changes below call FProfile.Start directly, so
    // Stopped can only come from Stop.
    const bool stopped = FEnd == TEnd::Stopped; // OGE or STO
    switch (FHomePhase) {
    case THomePhase::Seek:
        if (FProfile.Moving()) {
            if (!FProfile.Stopping() && HomeSensor())
                FProfile.Stop();
            return;
        }
        if (stopped) {
            Ended(TEnd::Stopped);
            return;
        }
        FHomePhase = THomePhase::Leave;
        FDir = 1;
        FProfile.Start(Rates(Pps(Parameter(0xF0))), std::nullopt);
        return;
    case THomePhase::Leave:
        if (FProfile.Moving()) {
            // Still on the dog, or slowing down on request. Once the sensor goes off, the Halt
            // below rests the axis at once, so no braking distance shifts the edge.
            if (FProfile.Stopping() || HomeSensor())
                return;
            FProfile.Halt();
        }
        if (stopped) {
            Ended(TEnd::Stopped);
            return;
        }
        // The offset is signed: 500 moves 500 pulses up from the edge, -500 moves down. With 0 the
        // edge itself becomes the zero.
        if (const int32_t offset = Indexed(0x79); offset != 0) {
            FHomePhase = THomePhase::Offset;
            FGoal = FPos + offset;
            FDir = offset > 0 ? 1 : -1;
            FProfile.Start(Rates(Pps(Parameter(0xF0))), std::fabs(double(offset)));
            return;
        }
        break;
    case THomePhase::Offset:
        if (FProfile.Moving())
            return;
        if (stopped) {
            Ended(TEnd::Stopped);
            return;
        }
        break;
    }
    // Only a search that ran to its end gets here. Both offsets become the rounded position, so
    // Logical and Real read 0.
    FLogicOffset = FRealOffset = std::llround(FPos);
    Ended(TEnd::Arrived);
}

// ---- counters and signals

int32_t TKtr9Axis::Logical() const {
    return Wrap24(LogicalAt(FPos));
}

int32_t TKtr9Axis::Real() const {
    return Wrap24(std::llround(FPos) - FRealOffset);
}

void TKtr9Axis::ClearErrors() {
    // An input still on sets its bit again at once, so only its other error bits are sure to go.
    FErrors.fill(false);
    FErrors[erAlarm] = Input(inAlarm);
    FErrors[erEmg] = Input(inEmg);
}

bool TKtr9Axis::Stopped() const {
    return Input(inAlarm) || Input(inEmg) || Error(erAlarm) || Error(erEmg);
}

uint8_t TKtr9Axis::InputBits() const {
    uint8_t bits = 0;
    for (int i = 0; i < Inputs; ++i)
        bits |= uint8_t(FInputs[size_t(i)] ? 1 << i : 0);
    return bits;
}

uint8_t TKtr9Axis::ErrorBits() const {
    uint8_t bits = 0;
    for (int i = 0; i < Errors; ++i)
        bits |= uint8_t(FErrors[size_t(i)] ? 1 << i : 0);
    return bits;
}

uint8_t TKtr9Axis::OutputBits() const {
    uint8_t bits = FWritten;
    // Added to the written bits, so the end of a pulse gives back what OUT wrote.
    if (FEndPulseLeft > 0 || FOutPulse)
        bits |= 1 << ouOut0;
    if (Moving())
        bits |= 1 << ouDrive;
    if (ErrorBits() != 0)
        bits |= 1 << ouError;
    return bits;
}

void TKtr9Axis::StartEndPulse() {
    // A width of 0 still gives one tick; 100 keeps the output on for 100 ticks.
    FEndPulseLeft = std::max<int>(1, Parameter(0xFB));
}
