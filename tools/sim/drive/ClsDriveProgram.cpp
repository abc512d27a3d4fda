// The drive's program runs: the index run of one step and the program run from a step, carried out
// in real time on the drive's tick, with pause and stop.
#include <algorithm>
#include <cmath>

#include "ClsDriveAxis.h"

namespace {
// Opcodes of the step images (the low four bits of a step's first byte).
enum : int {
    opAbs = 1,
    opInc = 2,
    opIrd = 3,
    opHom = 4,
    opOpc = 5,
    opCmp = 6,
    opOpt = 7,
    opIcj = 8,
    opJmp = 9,
    opRep = 10,
    opRpe = 11,
    opEnd = 12,
    opPos = 13,
    opTim = 14
};
constexpr int FirstInputPort = 18; // IN0
// Steps carried out in one tick at most (a loop of jumps still lets the line answer).
constexpr int StepsPerTick = 64;
} // namespace

int64_t TDriveAxis::ParamRowValue(int row) const {
    const int address = ParamBase + 2 * row;
    int word = 0;
    const TDriveParamRow* r = ParamRowAt(address, word);
    if (!r)
        return 0;
    if (r->Registers == 2)
        return int64_t(uint32_t(Holding(address)) << 16 | Holding(address + 1));
    return Holding(address);
}

int64_t TDriveAxis::LevelValue(int firstRow, int level, int64_t own) const {
    // The A variant's level rows lie one lower, the MT's 43 lower (Start Speed 1 in row 111).
    const int shift = FConfig.Series == TDriveSeries::A ? 1 : Mt() ? 43 : 0;
    if (level >= 1 && level <= 5)
        return ParamRowValue(firstRow + shift + level - 1);
    return own;
}

namespace {
// A CL step of 16 bytes in the 20-byte layout of the other series, its values given directly
// (level 6): ABS and INC carry a flag, start and maximum speed (3 bytes), the ramp times (2) and
// the position (4); the one-byte fields stand at byte 2 (and 3), OPT's time at 4, POS's position
// and TIM's delay at 2.
void ClStepAsBase(const uint8_t* c, uint8_t* b) {
    std::fill(b, b + 20, uint8_t(0xFF));
    b[0] = c[0];
    switch (c[0] & 0x0F) {
    case opAbs:
    case opInc:
        b[1] = b[2] = 0x66;
        std::copy(c + 2, c + 5, b + 4);
        std::copy(c + 5, c + 8, b + 7);
        std::copy(c + 8, c + 10, b + 10);
        std::copy(c + 10, c + 12, b + 12);
        std::copy(c + 12, c + 16, b + 16);
        break;
    case opIrd:
    case opHom:
    case opJmp:
    case opRep:
        b[4] = c[2];
        break;
    case opOpc:
    case opIcj:
        b[4] = c[2];
        b[5] = c[3];
        break;
    case opOpt:
        b[1] = 6;
        b[4] = c[2];
        b[5] = c[3];
        b[6] = c[4];
        b[7] = c[5];
        break;
    case opPos:
        std::copy(c + 2, c + 6, b + 4);
        break;
    case opTim:
        b[1] = 6;
        b[4] = c[2];
        b[5] = c[3];
        break;
    case opCmp: // no CL command
        b[0] = 0xFF;
        break;
    default:
        break;
    }
}
} // namespace

void TDriveAxis::StartProgram(bool index) {
    if (FProgRun != TProgRun::None && FProgPaused) {
        // A paused program goes on with the step it stood at.
        FProgPaused = false;
        FWait = TWait::None;
        return;
    }
    if (AxisMoving() || FProgRun != TProgRun::None || AnyAlarm())
        return;
    FProgRun = index ? TProgRun::Index : TProgRun::Program;
    FProgPaused = false;
    FStep = FIndex < 256 ? FIndex : 0;
    FWait = TWait::None;
    FRepeats.clear();
}

void TDriveAxis::StopProgram() {
    if (FProgRun == TProgRun::None)
        return;
    FProgRun = TProgRun::None;
    FProgPaused = false;
    FWait = TWait::None;
    FRepeats.clear();
    Halt();
}

void TDriveAxis::EndProgram() {
    FProgRun = TProgRun::None;
    FProgPaused = false;
    FWait = TWait::None;
    FRepeats.clear();
}

void TDriveAxis::ProgramTick() {
    if (!ProgramRunning())
        return;
    switch (FWait) {
    case TWait::Motion:
        if (AxisMoving())
            return;
        break;
    case TWait::Time:
        if (--FWaitLeft > 0)
            return;
        if (FTimedOutput >= 0) {
            FOut[size_t(FTimedOutput)] = false;
            FTimedOutput = -1;
        }
        break;
    case TWait::Input:
        if (!Input(FWaitInput))
            return;
        break;
    default:
        for (int i = 0; i < StepsPerTick && ProgramRunning(); ++i)
            if (!ExecuteStep())
                return;
        return;
    }
    // The step that waited is done.
    FWait = TWait::None;
    if (FProgRun == TProgRun::Index) {
        EndProgram();
        return;
    }
    FStep = (FStep + 1) % 256;
}

bool TDriveAxis::ExecuteStep() {
    // A step of ten registers from 50 + 10n; the CL's of eight from 50 + 8n.
    const int words = FConfig.Series == TDriveSeries::CL ? 8 : 10;
    uint8_t raw[20], b[20];
    for (int w = 0; w < words; ++w) {
        const uint16_t v = FProgram[size_t(FStep * words + w)];
        raw[2 * w] = uint8_t(v >> 8);
        raw[2 * w + 1] = uint8_t(v);
    }
    if (words == 8)
        ClStepAsBase(raw, b);
    else
        std::copy(raw, raw + 20, b);
    const auto u16 = [&](int at) { return int64_t(b[at]) << 8 | b[at + 1]; };
    const auto u24 = [&](int at) { return int64_t(b[at]) << 16 | int64_t(b[at + 1]) << 8 | b[at + 2]; };
    const auto s32 = [&](int at) {
        return int64_t(int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
                               b[at + 3]));
    };
    int next = FStep + 1;
    bool waits = false;
    const int op = b[0] & 0x0F;
    const bool torqueStep = FConfig.Series == TDriveSeries::A && op == 0;
    if (op == opAbs || op == opInc || torqueStep) {
        const uint32_t start = uint32_t(LevelValue(68, b[1] >> 4, u24(4)));
        const uint32_t max = uint32_t(LevelValue(73, b[1] & 0xF, u24(7)));
        const uint32_t accel = uint32_t(LevelValue(83, b[2] >> 4, u16(10)));
        const uint32_t decel = uint32_t(LevelValue(88, b[2] & 0xF, u16(12)));
        const int64_t value = s32(16);
        if (torqueStep) {
            // The torque step holds for its rise time: a timed step here.
            FWait = TWait::Time;
            FWaitLeft = std::max<int64_t>(1, u16(10));
            return false;
        }
        const double goal = op == opAbs ? double(value - FLogicOffset) : double(std::llround(FPos) + value);
        StartWith(TMotion::Move, 0, goal, start, max, accel, decel);
        waits = AxisMoving();
        if (waits)
            FWait = TWait::Motion;
    } else if (op == opHom) {
        Start(TMotion::Home, 0, 0);
        waits = AxisMoving();
        if (waits)
            FWait = TWait::Motion;
    } else if (op == opJmp) {
        next = b[4];
    } else if (op == opRep) {
        FRepeats.push_back({FStep + 1, std::max(1, int(b[4]))});
    } else if (op == opRpe) {
        if (!FRepeats.empty()) {
            if (--FRepeats.back().Left > 0)
                next = FRepeats.back().Start;
            else
                FRepeats.pop_back();
        }
    } else if (op == opTim) {
        FWait = TWait::Time;
        FWaitLeft = std::max<int64_t>(1, LevelValue(78, b[1], u16(4)));
        waits = true;
    } else if (op == opOpc) {
        if (b[4] < FOut.size())
            FOut[b[4]] = b[5] != 0;
    } else if (op == opOpt) {
        if (b[4] < FOut.size()) {
            FOut[b[4]] = true;
            FTimedOutput = b[4];
            FWait = TWait::Time;
            FWaitLeft = std::max<int64_t>(1, LevelValue(96, b[1], u16(6)));
            waits = true;
        }
    } else if (op == opIcj) {
        if (b[4] <= 8 && Input(FirstInputPort + b[4]))
            next = b[5];
    } else if (op == opIrd) {
        if (b[4] <= 8 && !Input(FirstInputPort + b[4])) {
            FWait = TWait::Input;
            FWaitInput = FirstInputPort + b[4];
            waits = true;
        }
    } else if (op == opPos) {
        FLogicOffset = s32(4) - std::llround(FPos);
    } else if (op == opCmp) {
        // The compare output is not simulated.
    } else {
        // END or an empty step: the program ends here.
        EndProgram();
        return false;
    }
    if (waits)
        return false;
    if (FProgRun == TProgRun::Index) {
        EndProgram();
        return false;
    }
    FStep = next % 256;
    return true;
}
