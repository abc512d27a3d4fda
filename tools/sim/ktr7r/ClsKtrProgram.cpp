// The programs of the two axes, run step by step on the clock: a motion step waits for its motion
// and its post timer, a timer step for its time, an input wait for its input; every other step is
// carried out at once (at most 256 of them a millisecond).
#include <algorithm>

#include "ClsKtrUnit.h"

namespace {

constexpr size_t MaxRepeats = 16;
constexpr int StepsPerTick = 256;

} // namespace

// The error is chosen before the reset, which clears Index along with the step, the timers and the
// repeats.
void TKtrUnit::EndProgram(int axis, bool error) {
    TProgram& p = FAxes[size_t(axis)].Program;
    if (error)
        FAxes[size_t(axis)].Error[size_t(p.Index ? erIndex : erProgram)] = true;
    p = TProgram{};
}

// With Index set only a single step is carried out, so going on to any next step ends the program
// instead.
void TKtrUnit::NextStep(int axis, int step) {
    TProgram& p = FAxes[size_t(axis)].Program;
    if (p.Index)
        EndProgram(axis, false);
    else
        p.Step = step;
}

void TKtrUnit::TickProgram(int axis) {
    TProgram& p = FAxes[size_t(axis)].Program;
    if (p.State != TProgram::Running)
        return;
    // A step that takes time leaves its successor in Next. A motion is waited for first, by its
    // program number, and then its post timer starts.
    if (p.Next >= 0) {
        if (p.Waiting) {
            if (std::any_of(FMotions.begin(), FMotions.end(),
                            [axis](const TMotion& m) { return m.Program == axis; }))
                return;
            p.Waiting = false;
            p.TimerMs = p.TimerAfter;
            // The timer is counted from the next tick on: a time of 3 goes to 2, 1 and 0, and the
            // next step runs on the third tick.
            if (p.TimerMs > 0)
                return;
        } else if (p.TimerMs > 0 && --p.TimerMs > 0) {
            return;
        }
        const int next = p.Next;
        p.Next = -1;
        NextStep(axis, next);
    }
    // The bound lets a program that jumps in a circle without waiting give the tick back; it goes
    // on in the next one.
    for (int n = 0; n < StepsPerTick && p.State == TProgram::Running && p.Next < 0; ++n)
        if (!RunStep(axis))
            break;
}

// Returns true if another step may follow in this tick. False with Next unset and the program
// still running means the same step is tried again on the next tick, which is how a step waits for
// a free axis or an input.
bool TKtrUnit::RunStep(int axis) {
    TAxis& a = FAxes[size_t(axis)];
    TProgram& p = a.Program;
    if (p.Step < 0 || p.Step >= Steps) {
        EndProgram(axis, false);
        return false;
    }
    const TKtrStep s = DecodeKtrStep([this](int ax, int st) { return Word(ax, st); }, axis, p.Step);
    const TKtrAxisSettings own = FParams.Axis(axis);
    const auto advance = [this, axis, &p](int step) {
        NextStep(axis, step);
        return p.State == TProgram::Running;
    };
    const auto fail = [this, axis] {
        EndProgram(axis, true);
        return false;
    };
    const auto wait = [&p](int next, int timerAfter) {
        p.Next = next;
        p.Waiting = true;
        p.TimerAfter = timerAfter;
        return false;
    };
    switch (s.Kind) {
    case TKtrStep::Empty:
    case TKtrStep::End:
        // Running into an empty step ends a program normally, but is an error when that single
        // step was asked for.
        EndProgram(axis, p.Index && s.Kind == TKtrStep::Empty);
        return false;
    case TKtrStep::Absolute:
    case TKtrStep::Relative:
    case TKtrStep::Home: {
        const TProgram& other = FAxes[size_t(1 - axis)].Program;
        // A step marked for both axes holds until the other program has reached the same step or
        // is idle. At step 5, X waits while Y is at step 3.
        if (s.Both && other.State != TProgram::Idle && other.Step < p.Step)
            return false;
        if (MotionOf(axis))
            return false;
        // An absolute target becomes a distance from the current position, so it is worked out
        // only now, with the axis at rest.
        const bool started = s.Kind == TKtrStep::Home
                                 ? StartHome(axis, axis, s.EndPulse)
                                 : StartMove(axis, s.Kind == TKtrStep::Absolute ? s.Value - a.Pos : s.Value,
                                             own.Drive[size_t(s.Speed)], axis, s.EndPulse);
        // The start has already recorded why it was refused, so the program ends without an error
        // of its own.
        if (!started) {
            EndProgram(axis, false);
            return false;
        }
        return wait(p.Step + 1, s.PostTimer > 0 ? own.PostTimer[size_t(s.PostTimer - 1)] : 0);
    }
    case TKtrStep::Line:
    case TKtrStep::Arc: {
        // A two-axis step needs both axes at rest and is tried again until they are.
        if (MotionOf(0) || MotionOf(1))
            return false;
        if (!StartTwoAxis(s)) {
            EndProgram(axis, false);
            return false;
        }
        const TKtrAxisSettings x = FParams.Axis(0);
        return wait(p.Step + s.Rows, s.PostTimer > 0 ? x.PostTimer[size_t(s.PostTimer - 1)] : 0);
    }
    // The axis that does not lead the two-axis step passes over its rows without waiting for the
    // motion.
    case TKtrStep::TwoAxisPart:
        return advance(p.Step + s.Rows);
    case TKtrStep::Timer:
        if (s.Ms == 0)
            return advance(p.Step + 1);
        p.Next = p.Step + 1;
        p.TimerMs = s.Ms;
        return false;
    case TKtrStep::Jump:
        return s.Target < Steps ? advance(s.Target) : fail();
    case TKtrStep::Repeat:
        if (p.Repeats.size() >= MaxRepeats)
            return fail();
        // A count of 0 still runs the body once. The entry holds the first step of the body and
        // the passes left: with a count of 3, the end of the repeat jumps back at 2 and 1 and
        // drops the entry at 0. Nested repeats use the last entry.
        p.Repeats.push_back({p.Step + 1, std::max(1, s.Count)});
        return advance(p.Step + 1);
    case TKtrStep::RepeatEnd: {
        if (p.Repeats.empty())
            return fail();
        // These are references into the entry, so the count goes down in place; they must not be
        // used after the pop.
        auto& [first, left] = p.Repeats.back();
        if (--left > 0)
            return advance(first);
        p.Repeats.pop_back();
        return advance(p.Step + 1);
    }
    case TKtrStep::InputJump:
        if (s.Target >= Steps)
            return fail();
        return advance(Input(s.Port) ? s.Target : p.Step + 1);
    case TKtrStep::InputWait:
        return Input(s.Port) && advance(p.Step + 1);
    case TKtrStep::Output:
        SetOutput(s.Port, s.On);
        return advance(p.Step + 1);
    case TKtrStep::OutputPulse:
        SetOutput(s.Port, s.Ms > 0);
        if (s.Port < 4)
            FPulseMs[size_t(s.Port)] = s.Ms;
        // On means here that the program goes on while the pulse lasts; otherwise it waits for the
        // pulse time. A time of 0 switches the output off and needs no wait.
        if (s.On || s.Ms == 0)
            return advance(p.Step + 1);
        p.Next = p.Step + 1;
        p.TimerMs = s.Ms;
        return false;
    case TKtrStep::Nop:
    default:
        return advance(p.Step + 1);
    }
}
