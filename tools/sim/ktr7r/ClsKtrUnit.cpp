/*
 * Answers the Modbus table requests of one simulated controller, carries out its commands and
 * advances it by ticks. A write is checked first and then goes to program memory, the parameters,
 * the outputs or a command, and commands start, stop or pause entries of FMotions and the program
 * state in FAxes. Tick then lets the programs act, moves the motions, checks the limits and counts
 * down the timed outputs, in that order. Reads and StateJson derive their values from the same
 * axes and motions, so status words are computed afresh and not stored. SetSignal changes the
 * simulated inputs from outside the Modbus line.
 */
#include "ClsKtrUnit.h"

#include <algorithm>
#include <cmath>

namespace {

// In the order of the enum inStop0 to inIn1: SetSignal and StateJson use the position of a key as
// the index into In, so both lists must change together.
constexpr const char* InputKeys[] = {"stop0", "stop1", "stop2", "limit+", "limit-", "emg", "in0", "in1"};
// In the order of the enum erSwPlus to erIndex, which StateJson relies on.
constexpr const char* ErrorKeys[] = {"sw-limit+", "sw-limit-", "hw-limit+", "hw-limit-",
                                     "emg",       "program",   "home",      "index"};
// One key for each element of FParallel, in register order from input register 28.
constexpr const char* ParallelKeys[] = {"home",    "strobe",  "x",       "y",       "mode0",   "mode1",
                                        "stepsl0", "stepsl1", "stepsl2", "stepsl3", "stepsl4", "stepsl5"};
// Each block starts where the one before it ends: 12 + 2 * 8 inputs = 28, + 12 parallel signals =
// 40, + 2 * 8 errors = 56. A new input or error bit shifts all that follow.
constexpr int InputRegs = 12;    // input registers of the X inputs; the Y inputs follow
constexpr int ParallelRegs = 28; // 12 parallel signals
constexpr int ErrorRegs = 40;    // the X errors; the Y errors follow
constexpr int StatusRegs = 56;   // run-status bits 0-7
constexpr int LastLive = 65;

// Two's complement of 24 bits; higher bits are dropped first. FFFFFF gives 16777215 - 16777216 =
// -1, and 800000 gives -8388608.
int32_t Signed24(uint32_t v) {
    v &= 0xFFFFFF;
    return v > 0x7FFFFF ? int32_t(v) - 0x1000000 : int32_t(v);
}

// A JSON array of strings. The names go in unescaped, so they must be plain keys such as those of
// the tables above; no names give [].
std::string List(const std::vector<std::string>& names) {
    std::string s = "[";
    for (size_t i = 0; i < names.size(); ++i)
        s += (i ? ",\"" : "\"") + names[i] + "\"";
    return s + "]";
}

} // namespace

TKtrUnit::TKtrUnit(const TKtrConfig& config) : FConfig(config) {
    // Registers of FFFF make each step read as FFFFFFFF, the empty step, until a program is
    // written.
    FProgram.assign(size_t(ProgramLast - ProgramFirst + 1), 0xFFFF);
}

// ---- the tables ----

bool TKtrUnit::HoldingDefined(int a) const {
    return a == CommandRegister || (a >= BlockRegister && a <= 4) ||
           (a >= ProgramFirst && a <= ProgramLast) || TKtrParams::Defined(a);
}

// Expects an address that HoldingDefined accepts; whatever is not command, block or program is
// looked up in the parameters.
uint16_t TKtrUnit::Holding(int a) const {
    if (a == CommandRegister)
        return FCommand;
    if (a >= BlockRegister && a <= 4)
        return FBlock[size_t(a - BlockRegister)];
    if (a >= ProgramFirst && a <= ProgramLast)
        return FProgram[size_t(a - ProgramFirst)];
    return FParams.Get(a);
}

// Joins the two registers of a step, high register first. The Y program starts 400 registers after
// the X program: Y step 3 is at index 400 + 6 = 406, that is registers 456 and 457.
uint32_t TKtrUnit::Word(int axis, int step) const {
    if (step < 0 || step >= Steps)
        return 0xFFFFFFFF;
    const size_t at = size_t((axis == 0 ? 0 : YProgramFirst - ProgramFirst) + 2 * step);
    return uint32_t(FProgram[at]) << 16 | FProgram[at + 1];
}

// Ports 0-3 are the In0 and In1 of the axes and are read from there: port 2 is Y In0, port 3 is Y
// In1. Elements 0-3 of FPorts are therefore not used, and a port out of range reads as off.
bool TKtrUnit::Input(int port) const {
    if (port >= 0 && port < 4)
        return FAxes[size_t(port / 2)].In[size_t(inIn0 + port % 2)];
    return port >= 0 && port < InputPorts && FPorts[size_t(port)];
}

// Ports 0 and 1 are X Out0 and Out1, 2 and 3 those of Y; other ports are ignored.
void TKtrUnit::SetOutput(int port, bool on) {
    if (port >= 0 && port < 4)
        FAxes[size_t(port / 2)].Out[size_t(port % 2)] = on;
}

uint16_t TKtrUnit::InputPortWord() const {
    uint16_t w = 0;
    for (int p = 0; p < InputPorts; ++p)
        if (Input(p))
            w |= uint16_t(1u << p);
    return w;
}

uint16_t TKtrUnit::OutputPortWord() const {
    uint16_t w = 0;
    for (int p = 0; p < 4; ++p)
        if (FAxes[size_t(p / 2)].Out[size_t(p % 2)])
            w |= uint16_t(1u << p);
    return w;
}

// Bits 0-2 are X driving, home search and program running, bits 3-5 the same for Y, bits 6 and 7
// an error of X and of Y. An X home search under way gives 1 + 2 = 3; a Y program driving its axis
// gives 8 + 32 = 40. A paused program does not count as running, and a motion resting in a pause
// does not count as driving.
uint16_t TKtrUnit::RunStatus() const {
    uint16_t s = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const TAxis& a = FAxes[size_t(axis)];
        const TMotion* m = MotionOf(axis);
        const int shift = 3 * axis;
        if (Driving(axis))
            s |= uint16_t(1u << shift);
        if (m && m->Kind == TMotion::Home)
            s |= uint16_t(2u << shift);
        if (a.Program.State == TProgram::Running)
            s |= uint16_t(4u << shift);
        if (std::any_of(a.Error.begin(), a.Error.end(), [](bool e) { return e; }))
            s |= uint16_t(0x40u << axis);
    }
    return s;
}

// Expects an address that ReadRegisters has accepted: the tests run upward and the last part takes
// everything left as model text, so an address from the gap 66-99 must not get here.
uint16_t TKtrUnit::InputRegister(int a) const {
    // 32-bit values are rounded and split into two registers, high one first: -2 reads as FFFF,
    // FFFE.
    const auto low = [](double v) { return uint16_t(uint32_t(int32_t(std::llround(v))) & 0xFFFF); };
    const auto high = [](double v) { return uint16_t(uint32_t(int32_t(std::llround(v))) >> 16); };
    if (a < 8) {
        // X and Y position, then X and Y speed.
        const int k = (a / 2) % 2;
        const TAxis& axis = FAxes[size_t(k)];
        // The multiplier is divided out so that the speed reads in the units of the drive speed
        // setting, which is multiplied by it when it is applied to a motion.
        const double v = a < 4 ? axis.Pos : axis.Speed / FParams.Axis(k).Multiplier;
        return a % 2 == 0 ? high(v) : low(v);
    }
    // With no program the step is -1 and reads as FFFF.
    if (a < 10)
        return uint16_t(int16_t(FAxes[size_t(a - 8)].Program.Step));
    if (a < InputRegs)
        return FAxes[size_t(a - 10)].DriveSpeed;
    if (a < ParallelRegs)
        return FAxes[size_t((a - InputRegs) / Inputs)].In[size_t((a - InputRegs) % Inputs)];
    if (a < ErrorRegs)
        return FParallel[size_t(a - ParallelRegs)];
    if (a < StatusRegs)
        return FAxes[size_t((a - ErrorRegs) / Errors)].Error[size_t((a - ErrorRegs) % Errors)];
    if (a < 64)
        return (RunStatus() >> (a - StatusRegs)) & 1;
    if (a == 64)
        return InputPortWord();
    if (a == LastLive)
        return OutputPortWord();
    // Two characters to a register, the first in the high byte: "20190816" starts with 3230 for
    // "20". Characters past the end of the text read as 0.
    if (a >= FirmwareFirst && a < ModelFirst) {
        const size_t i = size_t(2 * (a - FirmwareFirst));
        const auto at = [this](size_t k) {
            return k < FConfig.Firmware.size() ? uint8_t(FConfig.Firmware[k]) : 0;
        };
        return uint16_t(at(i) << 8 | at(i + 1));
    }
    // The six characters of the model fill registers 104-106; 107-113 read as 0.
    const size_t i = size_t(2 * (a - ModelFirst));
    const std::string model = ModelText;
    const auto at = [&model](size_t k) { return k < model.size() ? uint8_t(model[k]) : 0; };
    return uint16_t(at(i) << 8 | at(i + 1));
}

uint8_t TKtrUnit::ReadBits(TMbTable table, uint16_t address, uint16_t count, std::vector<uint8_t>& bits) {
    if (table != TMbTable::Coils)
        return mbIllegalAddress;
    // The whole range is checked before any bit is given. Coils 12-19 do not exist, so one request
    // cannot span the reset coils and the outputs.
    for (int a = address; a < address + count; ++a)
        if (a != ResetCoil && a != EmgCoil && (a < OutputCoil || a >= OutputCoil + 6))
            return mbIllegalAddress;
    bits.clear();
    for (int a = address; a < address + count; ++a) {
        // The reset and emergency coils act when written and hold no state, so they read as 0.
        if (a < OutputCoil) {
            bits.push_back(0);
            continue;
        }
        const int axis = (a - OutputCoil) / 3, k = (a - OutputCoil) % 3;
        const TAxis& x = FAxes[size_t(axis)];
        const bool endPulse = FParams.Axis(axis).EndPulseOutput;
        // The third coil of an axis has two meanings: with EndPulseOutput set it is on while the
        // end pulse lasts, otherwise while the axis is driving.
        bits.push_back(k < 2 ? x.Out[size_t(k)] : endPulse ? x.EndPulseMs > 0 : Driving(axis));
    }
    return mbOk;
}

uint8_t TKtrUnit::ReadRegisters(TMbTable table, uint16_t address, uint16_t count,
                                std::vector<uint16_t>& values) {
    values.clear();
    for (int a = address; a < address + count; ++a) {
        if (table == TMbTable::HoldingRegisters) {
            if (!HoldingDefined(a))
                return mbIllegalAddress;
            values.push_back(Holding(a));
        } else {
            // Two ranges can be read, 0-65 and 100-113; a request touching the gap between them or
            // going beyond is refused as a whole.
            if (a > LastLive && (a < FirmwareFirst || a >= ModelFirst + ModelRegisters))
                return mbIllegalAddress;
            values.push_back(InputRegister(a));
        }
    }
    return mbOk;
}

uint8_t TKtrUnit::WriteCoils(uint16_t address, const std::vector<uint8_t>& bits) {
    const int last = address + int(bits.size()) - 1;
    // Checked before anything is carried out, so a refused request changes nothing. The drive
    // coils 22 and 25 can be read but not written.
    for (int a = address; a <= last; ++a)
        if (a != ResetCoil && a != EmgCoil && a != OutputCoil && a != OutputCoil + 1 && a != OutputCoil + 3 &&
            a != OutputCoil + 4)
            return mbIllegalAddress;
    for (int a = address; a <= last; ++a) {
        const bool on = bits[size_t(a - address)];
        // Only a 1 triggers reset or emergency. The coils are taken in ascending order, so a
        // request setting both resets first and ends in the emergency state.
        if (a == ResetCoil && on)
            Reset();
        else if (a == EmgCoil && on)
            Emergency();
        else if (a >= OutputCoil)
            FAxes[size_t((a - OutputCoil) / 3)].Out[size_t((a - OutputCoil) % 3)] = on;
    }
    return mbOk;
}

// The high byte is the command, the low byte selects. Command 1 has a direction per axis, X in the
// high nibble and Y in the low one, 0 leaving the axis out; 0120 runs X only, in direction 2.
// Commands 2, 3 and 5-10 take a mask, 1 X, 2 Y, 3 both. Commands 12 and 13 ignore the low byte.
bool TKtrUnit::ValidCommand(uint16_t word) const {
    const int code = word >> 8, sel = word & 0xFF;
    switch (code) {
    case 1: {
        const int x = sel >> 4, y = sel & 0x0F;
        return x <= 2 && y <= 2 && (x || y);
    }
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return sel >= 1 && sel <= 3;
    case 11:
        return sel >= 1 && sel <= 2;
    case 12:
    case 13:
        return true;
    default:
        return false;
    }
}

uint8_t TKtrUnit::WriteRegisters(uint16_t address, const std::vector<uint16_t>& values) {
    const int last = address + int(values.size()) - 1;
    // A command must be written alone. The word is kept before it is carried out, so register 0
    // reads back the last command accepted, even after a reset.
    if (address == CommandRegister) {
        if (values.size() != 1 || !ValidCommand(values[0]))
            return mbIllegalValue;
        FCommand = values[0];
        Command(values[0]);
        return mbOk;
    }
    if (address == BlockRegister)
        return WriteCommandBlock(values);
    // Only a write lying wholly inside program memory is taken here; the words are stored
    // undecoded, whatever they hold.
    if (address >= ProgramFirst && last <= ProgramLast) {
        std::copy(values.begin(), values.end(), FProgram.begin() + (address - ProgramFirst));
        return mbOk;
    }
    // All addresses and the pulse output mode, which may only be 0 or 1, are checked before the
    // first Set, so a refused write leaves the parameters as they were.
    for (int a = address; a <= last; ++a)
        if (!TKtrParams::Defined(a))
            return mbIllegalAddress;
    if (address <= TKtrParams::PulseOutputMode && last >= TKtrParams::PulseOutputMode &&
        values[size_t(TKtrParams::PulseOutputMode - address)] > 1)
        return mbIllegalValue;
    for (int a = address; a <= last; ++a)
        FParams.Set(a, values[size_t(a - address)]);
    return mbOk;
}

// Register 1: 'R' and 'Q' (2 registers), 'a' (3) and 'q' and 'r' (4).
uint8_t TKtrUnit::WriteCommandBlock(const std::vector<uint16_t>& v) {
    // The first register holds a letter in the high byte and the axis mask in the low byte: 5203
    // is 'R' for both axes.
    const int letter = v[0] >> 8, sel = v[0] & 0xFF;
    const size_t need = letter == 'R' || letter == 'Q'   ? 2
                        : letter == 'a'                  ? 3
                        : letter == 'q' || letter == 'r' ? 4
                                                         : 0;
    // The length must fit the letter exactly; an unknown letter needs 0 registers and is refused
    // by the same test.
    if (need == 0 || v.size() != need || sel < 1 || sel > 3)
        return mbIllegalValue;
    // Cleared first so that a short block does not read back with the tail of a longer one before
    // it.
    std::fill(FBlock.begin(), FBlock.end(), 0);
    std::copy(v.begin(), v.end(), FBlock.begin());
    const bool x = sel & 1, y = sel & 2;
    switch (letter) {
    case 'R':
    case 'Q': {
        // The X step is in the high byte and the Y step in the low byte; the step of an axis not
        // selected is ignored.
        const int steps[2] = {v[1] >> 8, v[1] & 0xFF};
        for (int axis = 0; axis < 2; ++axis)
            if (sel & (1 << axis))
                StartProgram(axis, steps[axis], letter == 'R');
        break;
    }
    case 'a':
        for (int axis = 0; axis < 2; ++axis) {
            if (!(sel & (1 << axis)))
                continue;
            FAxes[size_t(axis)].DriveSpeed = v[size_t(1 + axis)];
            // The new speed also takes effect on a motion under way, but only on a directly
            // commanded one of this axis alone. Home searches, program motions and two-axis
            // motions keep their own speed.
            if (TMotion* m = MotionOf(axis);
                m && m->Program < 0 && m->Kind != TMotion::Home && m->Axis == axis)
                m->Profile.SetDrive(v[size_t(1 + axis)] * double(FParams.Axis(axis).Multiplier));
        }
        break;
    default: {
        // Two 24-bit values packed into three registers, the middle one shared. X = -2 and Y = 100
        // arrive as FFFF, FE00, 0064: X is FFFFFE and Y is 000064.
        const int32_t values[2] = {Signed24(uint32_t(v[1]) << 8 | v[2] >> 8),
                                   Signed24(uint32_t(v[2] & 0xFF) << 16 | v[3])};
        const bool absolute = letter == 'q';
        for (int axis = 0; axis < 2; ++axis) {
            if (!(axis == 0 ? x : y))
                continue;
            TAxis& a = FAxes[size_t(axis)];
            // An absolute target becomes a distance from the position in whole pulses: target 1000
            // at position 250 gives 750.
            const double distance = absolute ? values[axis] - std::round(a.Pos) : values[axis];
            // An axis that already has a motion ignores the request, and the write is still
            // answered with mbOk.
            if (!MotionOf(axis))
                StartMove(axis, distance, a.DriveSpeed, -1, true);
        }
        break;
    }
    }
    return mbOk;
}

// ---- commands ----

void TKtrUnit::Command(uint16_t word) {
    const int code = word >> 8, sel = word & 0xFF;
    // Calls f for each axis in the mask: bit 0 is X, bit 1 is Y.
    const auto each = [sel](auto&& f) {
        for (int axis = 0; axis < 2; ++axis)
            if (sel & (1 << axis))
                f(axis);
    };
    switch (code) {
    case 1: {
        const int dirs[2] = {sel >> 4, sel & 0x0F};
        for (int axis = 0; axis < 2; ++axis)
            if (dirs[axis])
                StartRun(axis, dirs[axis] == 2 ? 1 : -1);
        break;
    }
    case 2:
        each([this](int axis) {
            TAxis& a = FAxes[size_t(axis)];
            a.Pos = 0;
        });
        break;
    case 3:
        each([this](int axis) { FAxes[size_t(axis)].Real = 0; });
        break;
    case 5:
        each([this](int axis) { StopAxis(axis); });
        break;
    case 6:
        each([this](int axis) {
            // Ignored while the axis has any motion. The -1 marks a direct command that belongs to
            // no program.
            if (!MotionOf(axis))
                StartHome(axis, -1, false);
        });
        break;
    case 7:
        each([this](int axis) {
            // Ends a home search and nothing else; other motions of the axis go on.
            if (TMotion* m = MotionOf(axis); m && m->Kind == TMotion::Home) {
                m->Ending = true;
                m->Profile.Stop();
            }
        });
        break;
    case 8:
        each([this](int axis) { PauseAxis(axis); });
        break;
    case 9:
        each([this](int axis) { StopProgram(axis); });
        break;
    case 10:
        each([this](int axis) { ResumeAxis(axis); });
        break;
    case 11:
        // Selections 1 and 2 stand for the parameter values 0 and 1.
        FParams.Set(TKtrParams::PulseOutputMode, uint16_t(sel - 1));
        break;
    case 12:
        Reset();
        break;
    case 13:
        FParams.Apply();
        break;
    default:
        break;
    }
}

// Motions are dropped at once without slowing down, and the programs are cleared with them, since
// a waiting program would otherwise wait for a motion that is gone. The simulated inputs, the
// parameters and the program memory stay.
void TKtrUnit::Reset() {
    FMotions.clear();
    FEmergency = false;
    for (TAxis& a : FAxes) {
        a.Speed = 0;
        // A motion cut off between two pulses can leave a fraction; the positions go back to whole
        // pulses.
        a.Pos = std::round(a.Pos);
        a.Real = std::round(a.Real);
        a.Machine = std::round(a.Machine);
        a.Error.fill(false);
        a.Out.fill(false);
        a.EndPulseMs = 0;
        a.Program = TProgram{};
    }
    FPulseMs.fill(0);
}

// Drops motions and programs as Reset does, but adds the emergency error to those already set and
// sets FEmergency, which Reset clears.
void TKtrUnit::Emergency() {
    FMotions.clear();
    FEmergency = true;
    for (TAxis& a : FAxes) {
        a.Speed = 0;
        a.Pos = std::round(a.Pos);
        a.Real = std::round(a.Real);
        a.Machine = std::round(a.Machine);
        a.Error[erEmg] = true;
        a.Program = TProgram{};
    }
}

// A two-axis motion uses both axes, so stopping either one stops the whole motion. The entry stays
// in FMotions, marked as ending, while its profile stops.
void TKtrUnit::StopAxis(int axis) {
    for (TMotion& m : FMotions)
        if (m.Uses(axis)) {
            m.Ending = true;
            m.Profile.Stop();
        }
}

void TKtrUnit::PauseAxis(int axis) {
    TProgram& p = FAxes[size_t(axis)].Program;
    if (p.State != TProgram::Running)
        return;
    p.State = TProgram::Paused;
    // A motion already ending is left out: marked as paused, it would be started again by
    // ResumeAxis. Motions are matched by the program that started them, so a two-axis motion
    // pauses with its own program.
    for (TMotion& m : FMotions)
        if (m.Program == axis && !m.Ending) {
            m.Paused = true;
            m.Profile.Stop();
        }
}

void TKtrUnit::ResumeAxis(int axis) {
    TProgram& p = FAxes[size_t(axis)].Program;
    if (p.State != TProgram::Paused)
        return;
    p.State = TProgram::Running;
    for (TMotion& m : FMotions)
        if (m.Program == axis && m.Paused) {
            m.Paused = false;
            // The rest of the way, with the deceleration point where it was on the whole path.
            const double done = m.Way();
            // Done must hold the way so far before a new profile starts, because Way adds the
            // travel of the current profile to it.
            m.Done = done;
            // With a path of 1000, 400 done and a deceleration point at 900, the new profile gets
            // length 600 and deceleration at 500. A motion without a length stays without one, and
            // a deceleration point already passed becomes 0.
            std::optional<double> length, decelAt;
            if (m.Path.Length())
                length = *m.Path.Length() - done;
            if (m.DecelAt)
                decelAt = std::max(0.0, *m.DecelAt - done);
            m.Profile.Start(m.Rates, length, decelAt);
        }
}

void TKtrUnit::StopProgram(int axis) {
    TProgram& p = FAxes[size_t(axis)].Program;
    if (p.State == TProgram::Idle)
        return;
    // Goes backward so that an entry can be removed by EndMotion without shifting those still to
    // be visited.
    for (size_t i = FMotions.size(); i-- > 0;) {
        TMotion& m = FMotions[i];
        if (m.Program != axis)
            continue;
        // The motion is detached from the program first, so that its end no longer concerns the
        // program. If still moving it gets to stop; if resting in a pause it has nothing left to
        // slow down and is ended here, not at its target.
        m.Program = -1;
        m.Ending = true;
        if (m.Profile.Moving())
            m.Profile.Stop();
        else
            EndMotion(i, false);
    }
    EndProgram(axis, false);
}

void TKtrUnit::StartProgram(int axis, int step, bool index) {
    TAxis& a = FAxes[size_t(axis)];
    // A paused program also blocks a new start, as does any motion of the axis, a two-axis one
    // included. The request is then ignored without an error.
    if (a.Program.State != TProgram::Idle || MotionOf(axis))
        return;
    // The step comes from a byte, so 200-255 can occur; they raise the index error for 'R' and the
    // program error for 'Q'.
    if (step >= Steps) {
        a.Error[size_t(index ? erIndex : erProgram)] = true;
        return;
    }
    // A fresh state drops timers and repeats of an earlier run. The step itself is first carried
    // out by a later Tick.
    a.Program = TProgram{};
    a.Program.State = TProgram::Running;
    a.Program.Step = step;
    a.Program.Index = index;
}

// ---- the clock ----

void TKtrUnit::Tick() {
    // Programs come before motions, so a motion started by a step is already in the list when
    // TickMotions runs; the limits are then checked against the new positions.
    for (int axis = 0; axis < 2; ++axis)
        TickProgram(axis);
    TickMotions();
    CheckLimits();
    for (TAxis& a : FAxes)
        if (a.EndPulseMs > 0)
            --a.EndPulseMs;
    for (int port = 0; port < 4; ++port)
        if (FPulseMs[size_t(port)] > 0 && --FPulseMs[size_t(port)] == 0)
            SetOutput(port, false);
}

// True also without motion while a program runs, for example on a timer, or while an end pulse or
// output pulse lasts. A paused program whose motion has come to rest does not count.
bool TKtrUnit::Moving() const {
    if (std::any_of(FMotions.begin(), FMotions.end(), [](const TMotion& m) { return m.Profile.Moving(); }))
        return true;
    for (const TAxis& a : FAxes)
        if (a.Program.State == TProgram::Running || a.EndPulseMs > 0)
            return true;
    return std::any_of(FPulseMs.begin(), FPulseMs.end(), [](int ms) { return ms > 0; });
}

// ---- the control socket ----

std::string TKtrUnit::SetSignal(const std::string& signal, bool on) {
    if (signal.size() > 2 && (signal[0] == 'x' || signal[0] == 'y') && signal[1] == '.') {
        const std::string key = signal.substr(2);
        for (int i = 0; i < Inputs; ++i)
            if (key == InputKeys[i]) {
                FAxes[size_t(signal[0] == 'x' ? 0 : 1)].In[size_t(i)] = on;
                return {};
            }
    } else if (signal.rfind("par.", 0) == 0) {
        for (size_t i = 0; i < FParallel.size(); ++i)
            if (signal.substr(4) == ParallelKeys[i]) {
                FParallel[i] = on;
                return {};
            }
    } else if (signal.rfind("in", 0) == 0 && signal.size() > 2 && signal.size() <= 4 &&
               signal.find_first_not_of("0123456789", 2) == std::string::npos) {
        // The tests above leave one or two digits, so the number is at most 99 and stoi cannot
        // fail. in0 to in3 set the same bits as x.in0, x.in1, y.in0 and y.in1; numbers from 15 up
        // end in the message.
        const int port = std::stoi(signal.substr(2));
        if (port < 4) {
            FAxes[size_t(port / 2)].In[size_t(inIn0 + port % 2)] = on;
            return {};
        }
        if (port < InputPorts) {
            FPorts[size_t(port)] = on;
            return {};
        }
    }
    return "unknown signal " + signal +
           " (x.<input> or y.<input> with stop0, stop1, stop2, limit+, limit-, emg, in0, in1; in0 to in14; "
           "par.<signal>)";
}

std::string TKtrUnit::StateJson() const {
    const auto motionName = [](const TMotion* m) -> std::string {
        // A motion resting in a pause keeps its name here, while "driving" is false.
        if (!m)
            return "idle";
        switch (m->Kind) {
        case TMotion::Run:
            return "run";
        case TMotion::Move:
            return "move";
        case TMotion::Home:
            return "home";
        case TMotion::Line:
            return "line";
        default:
            return "circle";
        }
    };
    std::string s = "{\"unit\":" + std::to_string(FConfig.Address) + ",\"model\":\"" + ModelText +
                    "\",\"firmware\":\"" + FConfig.Firmware + "\"";
    s += ",\"command\":" + std::to_string(FCommand);
    s += ",\"pulse_output_mode\":" + std::to_string(FParams.Get(TKtrParams::PulseOutputMode));
    s += ",\"run_status\":" + std::to_string(RunStatus());
    s += ",\"input_ports\":" + std::to_string(InputPortWord());
    s += ",\"output_ports\":" + std::to_string(OutputPortWord());
    std::vector<std::string> parallel;
    for (size_t i = 0; i < FParallel.size(); ++i)
        if (FParallel[i])
            parallel.push_back(ParallelKeys[i]);
    s += ",\"parallel\":" + List(parallel);
    for (int axis = 0; axis < 2; ++axis) {
        const TAxis& a = FAxes[size_t(axis)];
        const TMotion* m = MotionOf(axis);
        std::vector<std::string> errors, inputs, outputs;
        for (int i = 0; i < Errors; ++i)
            if (a.Error[size_t(i)])
                errors.push_back(ErrorKeys[i]);
        for (int i = 0; i < Inputs; ++i)
            if (a.In[size_t(i)])
                inputs.push_back(InputKeys[i]);
        std::vector<uint8_t> bits;
        // Reuses the coil logic so that "drive" follows the end pulse setting too. ReadBits is not
        // const but changes nothing in the unit, and the three coils asked for always exist, so
        // bits has three elements.
        const_cast<TKtrUnit*>(this)->ReadBits(TMbTable::Coils, uint16_t(OutputCoil + 3 * axis), 3, bits);
        const char* outputKeys[] = {"out0", "out1", "drive"};
        for (int i = 0; i < 3; ++i)
            if (bits[size_t(i)])
                outputs.push_back(outputKeys[i]);
        // In the order of TProgram::TState, whose value is the index.
        const char* program[] = {"idle", "running", "paused"};
        s += std::string(",\"") + (axis == 0 ? "x" : "y") + "\":{";
        s += "\"position\":" + std::to_string(std::llround(a.Pos));
        s += ",\"real_position\":" + std::to_string(std::llround(a.Real));
        s += ",\"machine_position\":" + std::to_string(std::llround(a.Machine));
        // In pulses per second and signed, unlike the input registers, where the multiplier is
        // divided out.
        s += ",\"speed\":" + std::to_string(std::llround(a.Speed));
        s += ",\"drive_speed\":" + std::to_string(a.DriveSpeed);
        s += std::string(",\"driving\":") + (Driving(axis) ? "true" : "false");
        s += ",\"motion\":\"" + motionName(m) + "\"";
        s += ",\"step\":" + std::to_string(a.Program.Step);
        s += std::string(",\"program\":\"") + program[a.Program.State] + "\"";
        s += ",\"errors\":" + List(errors) + ",\"inputs\":" + List(inputs) + ",\"outputs\":" + List(outputs) +
             "}";
    }
    // FLastPath goes in unquoted, so it must already be valid JSON; it is null as long as it is
    // empty.
    s += ",\"path\":" + (FLastPath.empty() ? std::string("null") : FLastPath) + "}";
    return s;
}
