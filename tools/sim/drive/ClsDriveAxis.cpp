/*
 * Simulates one drive axis behind Modbus tables, with a position that moves by one step of a speed
 * profile each millisecond. Register writes only store speeds, times, target and settings; a
 * written command coil makes Command act on them. Motions pass through Start and StartWith, which
 * derive direction and length, ask Blocked and arm FProfile; MotionTick then advances FPos until
 * the profile ends or a limit switch is reached. Register reads, coil reads and StateJson compute
 * their values from the same fields when asked. SetSignal changes inputs, alarms and warnings from
 * outside and can halt the axis.
 */
#include "ClsDriveAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "ClsDriveParams.h"
#include "ClsDriveSignals.h"

namespace {

constexpr int ParamFirst = TDriveAxis::ParamBase + 16; // row 8, the first of the settings area
constexpr int SpeedRegisters = 9;                      // holding registers 2 to 10

uint16_t High(uint32_t v) {
    return uint16_t(v >> 16);
}
uint16_t Low(uint32_t v) {
    return uint16_t(v & 0xFFFF);
}
// Replaces one half and keeps the other, so a 32-bit value can arrive one register at a time.
// WithLow(70000, 5) gives 65541: the high word 1 stays and the low word 4464 becomes 5.
uint32_t WithHigh(uint32_t v, uint16_t high) {
    return (v & 0xFFFF) | uint32_t(high) << 16;
}
uint32_t WithLow(uint32_t v, uint16_t low) {
    return (v & 0xFFFF0000u) | low;
}

} // namespace

namespace {

// The MT's parameter blocks: first register and length.
constexpr std::pair<int, int> MtBlocks[] = {{1, 12}, {5000, 46}, {5050, 15}, {5102, 68}, {5200, 20}};

} // namespace

const char* DriveSeriesName(TDriveSeries series) {
    switch (series) {
    case TDriveSeries::A:
        return "A";
    case TDriveSeries::CL:
        return "CL";
    case TDriveSeries::MT:
        return "MT";
    case TDriveSeries::EC:
        return "EC";
    case TDriveSeries::NuvaEC:
        return "NUVA_EC";
    default:
        return "base";
    }
}

TDriveAxis::TDriveAxis(const TDriveConfig& config) : FConfig(config) {
    static const char* const models[] = {"Nuv-D-A",  "NuvA-D-A", "Nuv-CL-A",
                                         "Nuv-MT-A", "Nuv-EC-A", "NuvA-EC-A"};
    // The series indexes the list, so the order of the names must follow the enumerators of
    // TDriveSeries.
    FModel = !config.Model.empty() ? config.Model : models[int(config.Series)];
    FProgram = config.Program;
    // A short program is filled up with 0xFFFF and a longer one is cut, so that every program
    // address has a word behind it.
    FProgram.resize(ProgramRegisters, 0xFFFF);
    // Two words for each row from 8 to the last, whether the series uses the row or not. With 20
    // as the last row that is 2 * 20 + 2 - 16 = 26 words, 13 rows.
    FParams.assign(size_t(ParamBase + 2 * ParamLast() + 2 - ParamFirst), 0);
    for (const TDriveParamRow& r : DriveParamRows(config.Series)) {
        const uint32_t v = uint32_t(r.PowerOn);
        // FParams starts at row 8, so a table row with a lower number would give an index outside
        // it.
        const size_t at = size_t(ParamBase + 2 * r.Row - ParamFirst);
        if (r.Registers == 2) {
            FParams[at] = High(v);
            FParams[at + 1] = Low(v);
        } else {
            // A one-register row uses the first of its two words; the second stays 0.
            FParams[at] = Low(v);
        }
    }
    if (Mt()) {
        // FBlocks gets its entries in the order of MtBlocks, because BlockWord uses one index for
        // both. Each word holds its place in the block, counted from 1, so a read shows which
        // register it came from.
        for (const auto& [first, count] : MtBlocks) {
            std::vector<uint16_t> words(static_cast<size_t>(count));
            for (int k = 0; k < count; ++k)
                words[size_t(k)] = uint16_t(k + 1);
            FBlocks.push_back(words);
        }
        // A 32-bit value of the last block, low word first: 70000.
        FBlocks.back()[3] = Low(70000);
        // Registers 5203 and 5204 now read 4464 and 1, as 70000 is 1 * 65536 + 4464.
        FBlocks.back()[4] = High(70000);
    }
}

// The number of command coils the series accepts; ReadBits and WriteCoils refuse a coil past it as
// an illegal address. A code below the limit that Command does not handle is accepted and does
// nothing.
int TDriveAxis::Commands() const {
    switch (FConfig.Series) {
    case TDriveSeries::Base:
    case TDriveSeries::MT:
        return 18;
    case TDriveSeries::CL:
        return 16;
    default:
        return 19;
    }
}

int TDriveAxis::ParamLast() const {
    int last = 0;
    for (const TDriveParamRow& r : DriveParamRows(FConfig.Series))
        last = std::max(last, r.Row);
    return last;
}

// Sets word to the offset within the row, and leaves it alone when no row matches. The second
// address of a one-register row belongs to no row, so it yields null.
const TDriveParamRow* TDriveAxis::ParamRowAt(int address, int& word) const {
    for (const TDriveParamRow& r : DriveParamRows(FConfig.Series)) {
        const int first = ParamBase + 2 * r.Row;
        if (address >= first && address < first + r.Registers) {
            word = address - first;
            return &r;
        }
    }
    return nullptr;
}

TMbLimits TDriveAxis::Limits() const {
    TMbLimits l;
    // Both limits follow from ten registers a step.
    l.ReadRegisters = 80;  // a program block of eight steps
    l.WriteRegisters = 40; // a program block of four steps
    return l;
}

// ---- the tables ----

int TDriveAxis::SpeedAlias(int a) const {
    // The four rows of the speed values, two registers a row: the registers 2 to 7 (CL, MT and the
    // base series; a 16-bit time in the row's first word) or 2 to 8 (EC: a 16-bit start speed).
    static const int base[] = {2, 3, 4, 5, 6, -1, 7, -1};
    // Indexed by the offset from the first row. A -1 marks a word with no speed register behind
    // it, while the result 0 means that the address is no alias at all.
    static const int ec[] = {2, -1, 3, 4, 5, 6, 7, 8};
    // The rows start at 9, on the MT at 10. In the base layout offset 4 leads to register 6, the
    // acceleration time, and offset 5 gives -1; in the EC layout offsets 4 and 5 lead to registers
    // 5 and 6, the two halves of that time.
    const int first = ParamBase + 2 * (Mt() ? 10 : 9);
    if (a < first || a >= first + 8)
        return 0;
    return (Ec() ? ec : base)[a - first];
}

// Gives the stored word itself, so reads and writes share this lookup. Of the first block only
// registers 1, 11 and 12 are reached here.
uint16_t* TDriveAxis::BlockWord(int a) {
    if (!Mt())
        return nullptr;
    for (size_t b = 0; b < FBlocks.size(); ++b) {
        const auto [first, count] = MtBlocks[b];
        // Registers 2 to 10 of the first block are the speed, target and index registers.
        if (a >= first && a < first + count && !(b == 0 && a >= 2 && a <= 10))
            return &FBlocks[b][size_t(a - first)];
    }
    return nullptr;
}

// The settings area counts as defined from end to end, including words no row uses, which read as
// 0 instead of failing. Holding depends on this check: its last line indexes FParams without
// testing the address.
bool TDriveAxis::HoldingDefined(int a) const {
    return (a >= 2 && a <= 10) ||
           (HasProgram() && a >= ProgramFirst && a < ProgramFirst + ProgramRegisters) ||
           (a >= ParamFirst && a < ParamFirst + int(FParams.size())) || BlockWord(a) ||
           (!Later() && a == ServoStatus);
}

// Stricter than HoldingDefined: in the settings area a write needs a row that covers the address
// and is writable. The servo status is readable only.
bool TDriveAxis::HoldingWritable(int a) const {
    if ((a >= 2 && a <= 10) || (HasProgram() && a >= ProgramFirst && a < ProgramFirst + ProgramRegisters) ||
        BlockWord(a))
        return true;
    int word = 0;
    const TDriveParamRow* r = ParamRowAt(a, word);
    return r && r->Writable;
}

uint16_t TDriveAxis::Holding(int a) const {
    // The EC layout has a 16-bit start speed and 32-bit times. This moves the target to registers
    // 9 and 10 and leaves no place for the index register, which the other series have at 10.
    if (Ec() && a >= 2 && a <= 10) {
        switch (a) {
        case 2:
            return Low(FStartSpeed);
        case 3:
            return High(FMaxSpeed);
        case 4:
            return Low(FMaxSpeed);
        case 5:
            return High(FAccelMs);
        case 6:
            return Low(FAccelMs);
        case 7:
            return High(FDecelMs);
        case 8:
            return Low(FDecelMs);
        case 9:
            return High(FTarget);
        default:
            return Low(FTarget);
        }
    }
    switch (a) {
    case 2:
        return High(FStartSpeed);
    case 3:
        return Low(FStartSpeed);
    case 4:
        return High(FMaxSpeed);
    case 5:
        return Low(FMaxSpeed);
    case 6:
        return Low(FAccelMs);
    case 7:
        return Low(FDecelMs);
    case 8:
        return High(FTarget);
    case 9:
        return Low(FTarget);
    case 10:
        return FIndex;
    default:
        break;
    }
    if (const uint16_t* w = BlockWord(a))
        return *w;
    if (!Later() && a == ServoStatus)
        return ServoOn() ? 0x0020 : 0;
    // Whether the series has a program at all is not asked here; HoldingDefined has done so for
    // requests.
    if (a >= ProgramFirst && a < ProgramFirst + ProgramRegisters)
        return FProgram[size_t(a - ProgramFirst)];
    // The rows of the speed values are the speed registers seen from the settings area.
    if (const int target = SpeedAlias(a))
        return target > 0 ? Holding(target) : 0;
    return FParams[size_t(a - ParamFirst)];
}

// The counterpart of Holding, with the same order of tests. The caller must have passed the
// address through HoldingWritable, since the last line does not check its index.
void TDriveAxis::SetHolding(int a, uint16_t v) {
    if (Ec() && a >= 2 && a <= 10) {
        switch (a) {
        case 2:
            FStartSpeed = v;
            return;
        case 3:
            FMaxSpeed = WithHigh(FMaxSpeed, v);
            return;
        case 4:
            FMaxSpeed = WithLow(FMaxSpeed, v);
            return;
        case 5:
            FAccelMs = WithHigh(FAccelMs, v);
            return;
        case 6:
            FAccelMs = WithLow(FAccelMs, v);
            return;
        case 7:
            FDecelMs = WithHigh(FDecelMs, v);
            return;
        case 8:
            FDecelMs = WithLow(FDecelMs, v);
            return;
        case 9:
            FTarget = WithHigh(FTarget, v);
            return;
        default:
            FTarget = WithLow(FTarget, v);
            return;
        }
    }
    switch (a) {
    case 2:
        FStartSpeed = WithHigh(FStartSpeed, v);
        return;
    case 3:
        FStartSpeed = WithLow(FStartSpeed, v);
        return;
    case 4:
        FMaxSpeed = WithHigh(FMaxSpeed, v);
        return;
    case 5:
        FMaxSpeed = WithLow(FMaxSpeed, v);
        return;
    case 6:
        // The time has a single register here, so the write replaces the whole value, not one
        // half.
        FAccelMs = v;
        return;
    case 7:
        FDecelMs = v;
        return;
    case 8:
        FTarget = WithHigh(FTarget, v);
        return;
    case 9:
        FTarget = WithLow(FTarget, v);
        return;
    case 10:
        FIndex = v;
        return;
    default:
        break;
    }
    if (uint16_t* w = BlockWord(a)) {
        *w = v;
        return;
    }
    if (a >= ProgramFirst && a < ProgramFirst + ProgramRegisters) {
        FProgram[size_t(a - ProgramFirst)] = v;
        return;
    }
    if (const int target = SpeedAlias(a)) {
        // The target is a register from 2 to 8, so the call goes one level deep. A write to a word
        // marked -1 is dropped, in line with its reading as 0.
        if (target > 0)
            SetHolding(target, v);
        return;
    }
    FParams[size_t(a - ParamFirst)] = v;
}

uint16_t TDriveAxis::InputRegister(int a) const {
    // High word at the first address, low word at the next. The value is cut to 32 bits in two's
    // complement: -5 reads as 65535 and 65531.
    const auto word32 = [a](int first, int64_t v) {
        const uint32_t u = uint32_t(int32_t(v));
        return a == first ? High(u) : Low(u);
    };
    if (a == 0)
        return uint16_t(ReportedState());
    if (a == 1 || a == 2)
        return word32(1, LogicPosition());
    if (a == 3 || a == 4)
        return word32(3, RealPosition());
    // Registers 5 and 6 and registers 7 and 8 give the same speed, because the simulation keeps
    // only one.
    if (a == 5 || a == 6 || a == 7 || a == 8)
        return word32(a <= 6 ? 5 : 7, Speed());
    if (a == 9 || a == 10)
        return word32(9, Rpm());
    if (a == 11)
        return uint16_t(FStep);
    if (a >= 12 && a < 12 + Alarms)
        return FAlarms[size_t(a - 12)] ? 1 : 0;
    if (a >= 30 && a < 30 + Warnings)
        return FWarnings[size_t(a - 30)] ? 1 : 0;
    if (a >= 36 && a < 36 + Inputs)
        return Input(a - 36) ? 1 : 0;
    if (Later() && a >= 64 && a <= 84) {
        constexpr int32_t lowest = -100000000, highest = 100000000;
        switch (a) {
        case 64:
        case 65:
            return word32(64, Rpm());
        case 66:
            // The lowest active alarm wins, counted from 1 so that 0 can mean none: with alarms 2
            // and 5 active the register reads 3.
            for (int i = 0; i < Alarms; ++i)
                if (FAlarms[size_t(i)])
                    return uint16_t(i + 1);
            return 0;
        case 67:
            return 35;
        case 68:
            // Percent of the maximum speed register, without sign and rounded down: -2500 against
            // 10000 gives 25. A maximum of 0 is caught before the division.
            return uint16_t(FMaxSpeed ? std::llabs(Speed()) * 100 / FMaxSpeed : 0);
        case 69:
        case 70:
            return word32(69, lowest);
        case 71:
        case 72:
            return word32(71, highest);
        case 82:
            return AxisMoving() ? 1 : 0;
        case 83:
            return AxisMoving() && FDir < 0 ? 1 : 0;
        case 84:
            return FHomed ? 1 : 0;
        default:
            return 0;
        }
    }
    if (a == IdentFirst)
        return FConfig.Project;
    if (a == IdentFirst + 1)
        return FConfig.Version;
    // Two characters a register, the first in the high byte, and zeros after the end. "Nuv-D-A"
    // starts with 0x4E75, and its fourth register is 0x4100, the last letter and a zero.
    if (a >= IdentFirst + 2 && a < IdentFirst + IdentRegisters) {
        const size_t at = size_t(2 * (a - IdentFirst - 2));
        const uint8_t hi = at < FModel.size() ? uint8_t(FModel[at]) : 0;
        const uint8_t lo = at + 1 < FModel.size() ? uint8_t(FModel[at + 1]) : 0;
        return uint16_t(hi << 8 | lo);
    }
    if (a == ServoStatus)
        return ServoOn() ? 0x0020 : 0;
    return 0; // reserved
}

uint8_t TDriveAxis::ReadBits(TMbTable table, uint16_t address, uint16_t count, std::vector<uint8_t>& bits) {
    if (table != TMbTable::Coils)
        return mbIllegalAddress;
    // The address is counted in an int, so a range running past 65535 does not wrap round to 0.
    for (int a = address; a < address + count; ++a) {
        if (a >= CommandCoil && a < CommandCoil + Commands()) {
            bits.push_back(0); // a command is carried out when written
        } else if (a >= OutputCoil && a < OutputCoil + Outputs) {
            const int o = a - OutputCoil;
            // Outputs 0, 1 and 4 are worked out from the axis, 2 and 3 read 0, and those from 5 on
            // come from FOut, whose first entry is output 5.
            const bool on = o == 0   ? ServoOn()
                            : o == 1 ? !AxisMoving()
                            : o == 4 ? AnyAlarm()
                                     : o >= 5 && FOut[size_t(o - 5)];
            bits.push_back(on ? 1 : 0);
        } else {
            return mbIllegalAddress;
        }
    }
    return mbOk;
}

uint8_t TDriveAxis::ReadRegisters(TMbTable table, uint16_t address, uint16_t count,
                                  std::vector<uint16_t>& values) {
    for (int a = address; a < address + count; ++a) {
        if (table == TMbTable::HoldingRegisters) {
            if (!HoldingDefined(a))
                return mbIllegalAddress;
            values.push_back(Holding(a));
        } else if (table == TMbTable::InputRegisters) {
            // Input registers are accepted as one range from 0 to the end of the identification;
            // gaps inside it read 0.
            if (!(a >= 0 && a < IdentFirst + IdentRegisters) && a != ServoStatus)
                return mbIllegalAddress;
            values.push_back(InputRegister(a));
        } else {
            return mbIllegalAddress;
        }
    }
    return mbOk;
}

uint8_t TDriveAxis::WriteCoils(uint16_t address, const std::vector<uint8_t>& bits) {
    // The whole request is checked before anything is carried out, so a refused write changes
    // nothing. Outputs 0 to 4 follow the axis and cannot be written.
    for (size_t i = 0; i < bits.size(); ++i) {
        const int a = address + int(i);
        const bool command = a >= CommandCoil && a < CommandCoil + Commands();
        const bool output = a >= OutputCoil + 5 && a < OutputCoil + Outputs;
        if (!command && !output)
            return mbIllegalAddress;
    }
    for (size_t i = 0; i < bits.size(); ++i) {
        const int a = address + int(i);
        // Telling the two kinds apart by this one comparison needs the command coils to lie below
        // OutputCoil. Commands run in address order, and a 0 written to one does nothing: 1, 0, 1
        // from the first coil runs command 0, then command 2.
        if (a >= OutputCoil)
            FOut[size_t(a - OutputCoil - 5)] = bits[i] != 0;
        else if (bits[i])
            Command(a - CommandCoil);
    }
    return mbOk;
}

uint8_t TDriveAxis::WriteRegisters(uint16_t address, const std::vector<uint16_t>& values) {
    // As with coils, one address that cannot be written refuses the whole request before any value
    // is stored.
    for (size_t i = 0; i < values.size(); ++i)
        if (!HoldingWritable(address + int(i)))
            return mbIllegalAddress;
    for (size_t i = 0; i < values.size(); ++i)
        SetHolding(address + int(i), values[i]);
    return mbOk;
}

// ---- the axis ----

int TDriveAxis::State() const {
    // A running program hides the motion of its steps: the state stays index or program even while
    // a step moves the axis.
    if (ProgramRunning())
        return FProgRun == TProgRun::Index ? stIndex : stProgram;
    switch (FMotion) {
    case TMotion::Run:
        return stRun;
    case TMotion::Move:
        return stMove;
    case TMotion::Home:
        return stHome;
    default:
        return stIdle;
    }
}

int TDriveAxis::ReportedState() const {
    // The MT and the EC series number their run modes otherwise: MT 1 run, 4 home, 6 move; EC 2
    // run, 3 home, 4 move.
    const int st = State();
    // Idle, index and program keep their numbers. Only the input register uses this mapping;
    // StateJson prints State(), which numbers the modes alike for all series.
    if (FConfig.Series == TDriveSeries::MT)
        return st == stRun ? 1 : st == stHome ? 4 : st == stMove ? 6 : st;
    if (Ec())
        return st == stRun ? 2 : st == stHome ? 3 : st == stMove ? 4 : st;
    return st;
}

// FPos is the one position the axis has, and each counter adds its own offset. Zeroing a counter
// thus moves nothing: at 1200 the offset becomes -1200, the counter reads 0, and at 1500 it reads
// 300.
int64_t TDriveAxis::LogicPosition() const {
    return std::llround(FPos) + FLogicOffset;
}

int64_t TDriveAxis::RealPosition() const {
    return std::llround(FPos) + FRealOffset;
}

int64_t TDriveAxis::Speed() const {
    return FDir * std::llround(FProfile.Speed());
}

// Read through Holding, so a new value in the settings area counts at once. The result is 0 when
// the series has no such row, and Rpm then gives 0 instead of dividing.
int64_t TDriveAxis::Resolution() const {
    int word = 0;
    const int address = ParamBase + 2 * DriveResolutionRow(FConfig.Series);
    return ParamRowAt(address, word) ? DriveResolution(Holding(address)) : 0;
}

int64_t TDriveAxis::Rpm() const {
    const int64_t ppr = Resolution();
    // Steps a second to turns a minute: 5000 steps a second at 10000 steps a turn give 30.
    // Fractions are dropped.
    return ppr > 0 ? Speed() * 60 / ppr : 0;
}

// The input works inverted: the servo is on while the signal is off.
bool TDriveAxis::ServoOn() const {
    return !FInputs[inServo];
}

// An input is on when the position makes it so or when SetSignal has set it; clearing the signal
// does not switch off a limit the axis stands on. The limits are compared with FPos, so zeroing a
// counter does not shift the switches.
bool TDriveAxis::Input(int i) const {
    const int64_t pos = std::llround(FPos);
    if (i == inLimitPlus && FConfig.LimitPlus && pos >= *FConfig.LimitPlus)
        return true;
    if (i == inLimitMinus && FConfig.LimitMinus && pos <= *FConfig.LimitMinus)
        return true;
    if (i == inOrg && std::fabs(FPos) < 0.5)
        return true;
    return FInputs[size_t(i)];
}

bool TDriveAxis::AnyAlarm() const {
    return std::any_of(FAlarms.begin(), FAlarms.end(), [](bool on) { return on; });
}

// A motion toward an active limit switch does not start: it raises the limit alarm. Any other
// alarm holds every motion until it is reset; the limit alarms hold only the way into their limit.
bool TDriveAxis::Blocked(int direction) {
    for (int i = 0; i < Alarms; ++i)
        if (FAlarms[size_t(i)] && i != alLimitPlus && i != alLimitMinus)
            return true;
    if (direction > 0 && Input(inLimitPlus)) {
        FAlarms[alLimitPlus] = true;
        return true;
    }
    if (direction < 0 && Input(inLimitMinus)) {
        FAlarms[alLimitMinus] = true;
        return true;
    }
    return false;
}

void TDriveAxis::Command(int c) {
    // The target register pair is unsigned storage; the cast brings back the sign, so 0xFFFFFFFF
    // means -1.
    const int64_t target = int32_t(FTarget);
    switch (c) {
    case 0: // reset
        Halt();
        StopProgram();
        FStep = 0;
        FAlarms.fill(false);
        FHomed = false;
        FLogicOffset = -std::llround(FPos);
        FRealOffset = FLogicOffset;
        break;
    case 1: // emergency stop
        Halt();
        StopProgram();
        FAlarms[alEmg] = true;
        break;
    case 2: // alarm reset
        FAlarms.fill(false);
        // The emergency alarm cannot be cleared while its input is on.
        FAlarms[alEmg] = FInputs[inEmg];
        break;
    case 3:
        FRealOffset = -std::llround(FPos);
        break;
    case 4:
        FLogicOffset = -std::llround(FPos);
        break;
    case 5:
    case 6:
        Start(TMotion::Run, c == 5 ? 1 : -1, 0);
        break;
    case 7: // absolute move to register 8
        // The target is given in logic coordinates and the goal in those of FPos. With an offset
        // of -1200, target 300 gives goal 1500, where the logic position reads 300.
        Start(TMotion::Move, 0, double(target - FLogicOffset));
        break;
    case 8: // relative move by register 8
        // Counting from the rounded position keeps the goal a whole number of steps, even if a
        // halt left FPos at a fraction.
        Start(TMotion::Move, 0, double(std::llround(FPos) + target));
        break;
    case 11:
        Start(TMotion::Home, 0, 0);
        break;
    case 12:
        Halt();
        StopProgram();
        break;
    case 13: // a decelerating stop; the EC series have none
        // FMotion is left as it is, so the axis still counts as moving until MotionTick sees the
        // profile end.
        if (!Ec())
            FProfile.Stop();
        if (FProgRun != TProgRun::None)
            EndProgram(); // the move decelerates; no further step
        break;
    case 9:  // index run: the step of register 10
    case 10: // program run from the step of register 10 (a paused program goes on)
        if (HasProgram())
            StartProgram(c == 9);
        break;
    case 14:
        if (HasProgram() && ProgramRunning()) {
            FProgPaused = true;
            Halt();
        }
        break;
    case 15:
        if (HasProgram())
            StopProgram();
        break;
    default:
        break; // torque and third-mode commands: not simulated
    }
}

void TDriveAxis::Start(TMotion motion, int direction, double goal) {
    StartWith(motion, direction, goal, FStartSpeed, FMaxSpeed, FAccelMs, FDecelMs);
}

void TDriveAxis::StartWith(TMotion motion, int direction, double goal, uint32_t start, uint32_t max,
                           uint32_t accelMs, uint32_t decelMs) {
    // A start during a motion is dropped, and the master still gets a normal reply to its coil
    // write.
    if (AxisMoving())
        return;
    std::optional<double> length;
    if (motion != TMotion::Run) {
        const double distance = goal - FPos;
        // Less than half a step away counts as being there. A move then does nothing, while homing
        // still zeroes the position and both counters and marks the axis homed.
        if (std::fabs(distance) < 0.5) {
            if (motion == TMotion::Home) {
                FPos = 0;
                FLogicOffset = FRealOffset = 0;
                FHomed = true;
            }
            return;
        }
        direction = distance > 0 ? 1 : -1;
        length = std::fabs(distance);
    }
    if (Blocked(direction))
        return;
    // Constant steps: from the start to the maximum speed in the acceleration time and back in the
    // deceleration time.
    TSimProfile::TRates rates;
    // At least 1 for the start, and never less than the start for the drive speed: a start of 500
    // with a maximum of 200 runs at 500 throughout.
    rates.Start = std::max<double>(1, start);
    rates.Drive = std::max<double>(rates.Start, max);
    // Change of speed in one millisecond: from 1000 to 11000 in 100 ms is 100. A time of 0 gives
    // rate 0, which also avoids the division.
    rates.Accel = accelMs > 0 ? (rates.Drive - rates.Start) / accelMs : 0;
    rates.Decel = decelMs > 0 ? (rates.Drive - rates.Start) / decelMs : 0;
    // The length is empty for a run, which has no goal to reach. Register writes during the motion
    // do not change these rates; they count from the next start.
    FProfile.Start(rates, length);
    FMotion = motion;
    FDir = direction;
    FGoal = goal;
}

// Stops at once, with no deceleration, and leaves the position as it is. A program is not ended by
// this, so commands that must end it call StopProgram as well.
void TDriveAxis::Halt() {
    FMotion = TMotion::Idle;
    FProfile.Halt();
}

void TDriveAxis::Tick() {
    // The motion goes first, so the program sees where the axis stands after this millisecond.
    MotionTick();
    ProgramTick();
}

void TDriveAxis::MotionTick() {
    if (!AxisMoving())
        return;
    const double step = FProfile.Tick();
    // On arrival the goal is taken as it is instead of adding the last step, which removes the
    // rounding left by the fractional steps. After a decelerating stop FPos stays where the
    // previous step put it.
    if (!FProfile.Moving()) {
        if (FProfile.Arrived()) {
            FPos = FGoal;
            if (FMotion == TMotion::Home) {
                FLogicOffset = FRealOffset = 0;
                FHomed = true;
            }
        }
        Halt();
        return;
    }
    FPos += FDir * step;
    // Only the switch ahead counts, so the axis can always leave a limit it stands on. With the
    // plus limit at 5000, a step to 4999.7 rounds to 5000, raises the alarm and halts.
    if ((FDir > 0 && Input(inLimitPlus)) || (FDir < 0 && Input(inLimitMinus))) {
        FAlarms[FDir > 0 ? alLimitPlus : alLimitMinus] = true;
        Halt();
    }
}

// ---- control socket ----

std::string TDriveAxis::SetSignal(const std::string& signal, bool on) {
    const TDriveSignal s = FindDriveSignal(signal);
    switch (s.Kind) {
    case TDriveSignal::TKind::Input:
        FInputs[size_t(s.Index)] = on;
        // The alarm is latched: switching the input off later does not clear it. A limit input set
        // here takes effect at the next tick that moves toward it.
        if (s.Index == inEmg && on) {
            Halt();
            FAlarms[alEmg] = true;
        }
        return {};
    case TDriveSignal::TKind::Alarm:
        FAlarms[size_t(s.Index)] = on;
        if (on)
            Halt(); // an alarm stops the axis at once
        return {};
    case TDriveSignal::TKind::Warning:
        FWarnings[size_t(s.Index)] = on;
        return {};
    default:
        return "unknown signal " + signal;
    }
}

std::string TDriveAxis::StateJson() const {
    // Names go in without escaping, so they must hold no quotes or backslashes.
    const auto list = [](const std::vector<std::string>& names) {
        std::string s = "[";
        for (size_t i = 0; i < names.size(); ++i)
            s += (i ? ",\"" : "\"") + names[i] + "\"";
        return s + "]";
    };
    std::vector<std::string> inputs, alarms, warnings, outputs;
    for (int i = 0; i < Inputs; ++i)
        if (Input(i))
            inputs.push_back(DriveInputKey(i));
    for (int i = 0; i < Alarms; ++i)
        if (FAlarms[size_t(i)])
            alarms.push_back(DriveAlarmKey(i));
    for (int i = 0; i < Warnings; ++i)
        if (FWarnings[size_t(i)])
            warnings.push_back(DriveWarningKey(i));
    std::vector<uint8_t> bits;
    // Outputs come from the same code as a Modbus read, so both views agree. The cast is needed
    // because ReadBits is not const; reading coils changes nothing in the axis.
    const_cast<TDriveAxis*>(this)->ReadBits(TMbTable::Coils, OutputCoil, Outputs, bits);
    for (int i = 0; i < Outputs; ++i)
        if (bits[size_t(i)])
            outputs.push_back(DriveOutputKey(i));
    std::string s = "{\"unit\":" + std::to_string(FConfig.Address) + ",\"series\":\"" +
                    DriveSeriesName(FConfig.Series) + "\",\"model\":\"" + FModel + "\"";
    s += ",\"state\":" + std::to_string(State());
    s += ",\"logic_position\":" + std::to_string(LogicPosition());
    s += ",\"real_position\":" + std::to_string(RealPosition());
    s += ",\"logic_speed\":" + std::to_string(Speed());
    s += ",\"real_speed\":" + std::to_string(Speed());
    s += ",\"rpm\":" + std::to_string(Rpm());
    s += ",\"step\":" + std::to_string(FStep);
    s += ",\"start_speed\":" + std::to_string(FStartSpeed) + ",\"max_speed\":" + std::to_string(FMaxSpeed);
    s += ",\"accel_ms\":" + std::to_string(FAccelMs) + ",\"decel_ms\":" + std::to_string(FDecelMs);
    s += ",\"target\":" + std::to_string(int32_t(FTarget)) + ",\"index\":" + std::to_string(FIndex);
    s += ",\"alarms\":" + list(alarms) + ",\"warnings\":" + list(warnings);
    s += ",\"inputs\":" + list(inputs) + ",\"outputs\":" + list(outputs) + "}";
    return s;
}
