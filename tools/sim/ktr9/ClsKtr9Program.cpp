/*
 * Runs one axis's stored steps as a state machine: a step word is fetched and decoded, then either
 * acts at once or leaves a motion or a timer for later ticks to finish. Run decodes the first
 * steps itself, Tick carries the program on from there, and StartBoth releases a step held in the
 * Both phase. Next, Jump and End choose what follows a step. Whatever a paused step needs to go on
 * stays in the fields, since resuming only clears a flag.
 */
#include "ClsKtr9Program.h"

namespace {

// Two's complement in 24 bits: 0xFFFFFF gives 16777215 - 16777216 = -1, and 0x800000 gives the
// lowest value, -8388608. The top byte, which holds the step's code, is masked off first.
int32_t Signed24(uint32_t bits) {
    bits &= 0xFFFFFF;
    return bits & 0x800000 ? int32_t(bits) - 0x1000000 : int32_t(bits);
}

} // namespace

void TKtr9Program::Run(int step, bool single) {
    FRunning = true;
    FPaused = false;
    FSingle = single;
    FStep = step;
    FPhase = TPhase::Fetch;
    FInterrupted = false;
    FLoops.clear();
    // The first step starts with the command: a motion under way, a timer counting from now.
    for (int n = 0; n < MaxFlowSteps && FRunning && FPhase == TPhase::Fetch; ++n)
        Fetch();
}

void TKtr9Program::Pause() {
    if (!FRunning || FPaused)
        return;
    FPaused = true;
    // Only a motion has to be stopped here; a timer holds because Tick does nothing while paused.
    // The mark lets Tick tell this stop from a limit or an alarm.
    if (FPhase == TPhase::Motion && FAxis.Moving()) {
        FAxis.Stop();
        FInterrupted = true;
    }
}

void TKtr9Program::End() {
    if (FOutPulse)
        FAxis.SetOutPulse(false);
    FOutPulse = false;
    FRunning = false;
    FPaused = false;
    FStep = -1;
    FPhase = TPhase::Fetch;
    FLoops.clear();
}

void TKtr9Program::Fail() {
    FAxis.SetError(TKtr9Axis::erProgram);
    End();
}

void TKtr9Program::Next() {
    if (FSingle || FStep + 1 >= TKtr9Axis::Steps) {
        End();
        return;
    }
    ++FStep;
    FPhase = TPhase::Fetch;
}

void TKtr9Program::Jump(int step) {
    // The range is tested first, so a single step whose jump leads beyond the last step raises the
    // error instead of ending quietly.
    if (step >= TKtr9Axis::Steps) {
        Fail();
        return;
    }
    if (FSingle) {
        End();
        return;
    }
    FStep = step;
    FPhase = TPhase::Fetch;
}

void TKtr9Program::StartMotion() {
    FPhase = TPhase::Motion;
    FInterrupted = false;
    if (FMotion == TMotion::Move)
        FAxis.MoveTo(FTarget, FDrive);
    else
        FAxis.Home();
}

void TKtr9Program::StartBoth() {
    if (WaitsBoth())
        StartMotion();
}

void TKtr9Program::Fetch() {
    const uint32_t data = FAxis.Step(FStep);
    if (data == TKtr9Axis::EmptyStep) {
        End();
        return;
    }
    const int b0 = int(data >> 24), b1 = int(data >> 16) & 0xFF, b3 = int(data & 0xFF);
    const int low16 = int(data & 0xFFFF);
    bool both = false;
    // 0x0B0003E8 has b0 = 0x0B: bit 0 makes it absolute, level is 1, timer is 1 and the position
    // is 1000, so the speed comes from parameter 0xEB and the wait from 0xF8.
    if (!(b0 & 0x80)) { // ABS (bit 0 set) or INC
        const int level = (b0 >> 1) & 3;
        const int timer = (b0 >> 3) & 3;
        const int64_t position = Signed24(data);
        // An incremental target is made absolute once, here. A motion restarted after a pause goes
        // to the same FTarget and does not add the distance again.
        const int64_t target = b0 & 1 ? position : FAxis.Logical() + position;
        if (target < TKtr9Axis::PositionMin || target > TKtr9Axis::PositionMax) {
            Fail();
            return;
        }
        FMotion = TMotion::Move;
        FTarget = target;
        FDrive = FAxis.Pps(FAxis.Parameter(0xEA + (level == 0 ? 4 : level))); // level 4 wraps to 0
        FPostMs = timer ? FAxis.Parameter(0xF7 + timer) : 0;
        FEndPulse = (b0 & 0x20) != 0;
        both = (b0 & 0x40) != 0;
    } else {
        switch (b0 & 0x0F) {
        case 0x0: // NOP
            Next();
            return;
        case 0x1: // HOM
            FMotion = TMotion::Home;
            FPostMs = 0;
            FEndPulse = (b0 & 0x20) != 0;
            both = (b0 & 0x10) != 0;
            break;
        case 0x2: // IJP
            if (FInput(b1))
                Jump(b3);
            else
                Next();
            return;
        case 0x3: { // OUT: bit 7 on or off, the port below it
            // b1 = 0x83 means port 3 on, bit 0x08, with the other written bits kept. A port beyond
            // the outputs changes nothing and the program goes on.
            const int port = b1 & 0x7F;
            if (port < TKtr9Axis::Outputs) {
                const uint8_t bit = uint8_t(1 << port);
                const uint8_t written = FAxis.WrittenOutputs();
                FAxis.SetWrittenOutputs(b1 & 0x80 ? written | bit : written & ~bit);
            }
            Next();
            return;
        }
        case 0x4: // OTP: Out0 on for the time
        case 0x8: // TIM
            FOutPulse = (b0 & 0x0F) == 0x4;
            if (FOutPulse)
                FAxis.SetOutPulse(true);
            FTimerLeft = low16;
            FPhase = TPhase::Timer;
            // A time of 0 finishes in this call; left to the Timer phase it would still take one
            // tick.
            if (FTimerLeft <= 0) {
                FAxis.SetOutPulse(false);
                FOutPulse = false;
                Next();
            }
            return;
        case 0x5: // JMP
            Jump(b3);
            return;
        case 0x6: // REP: a count of 0 runs the loop once
            if (FLoops.size() >= MaxLoops) {
                Fail();
                return;
            }
            FLoops.emplace_back(FStep + 1, b1 > 0 ? b1 : 1);
            Next();
            return;
        case 0x7: // RPE
            if (FLoops.empty()) {
                Fail();
                return;
            }
            // With a count of 3 the body runs three times: the count falls to 2 and then 1, each
            // with a jump back, then to 0, which drops the loop and goes on.
            if (--FLoops.back().second > 0) {
                Jump(FLoops.back().first);
                return;
            }
            FLoops.pop_back();
            Next();
            return;
        case 0xF: // END
            End();
            return;
        default:
            Fail();
            return;
        }
    }
    if (both)
        FPhase = TPhase::Both;
    else
        StartMotion();
}

void TKtr9Program::Tick() {
    for (int n = 0; n < MaxFlowSteps && Ticking(); ++n) {
        switch (FPhase) {
        case TPhase::Fetch:
            Fetch();
            if (FPhase == TPhase::Fetch)
                continue; // a flow step: the next one in the same tick
            return;
        case TPhase::Motion:
            if (FAxis.Moving())
                return;
            if (FAxis.LastEnd() != TKtr9Axis::TEnd::Arrived) {
                if (FInterrupted)
                    StartMotion(); // resumed after the pause stopped it
                else
                    End(); // a limit, an alarm or a stop ended the step
                return;
            }
            if (FEndPulse)
                FAxis.StartEndPulse();
            // This wait shares the Timer phase with OTP; the cleared mark keeps its end from
            // switching the output pulse off.
            if (FPostMs > 0) {
                FTimerLeft = FPostMs;
                FOutPulse = false;
                FPhase = TPhase::Timer;
                return;
            }
            Next();
            continue;
        case TPhase::Timer:
            // A time of 5 set by a fetch ends on the fifth tick after it, and the next step is
            // fetched in that same tick.
            if (--FTimerLeft > 0)
                return;
            if (FOutPulse) {
                FAxis.SetOutPulse(false);
                FOutPulse = false;
            }
            Next();
            continue;
        case TPhase::Both:
            return; // the controller starts it
        }
    }
}
