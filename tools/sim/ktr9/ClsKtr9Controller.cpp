/*
 * Owns one or two axes with a program each and turns commands into calls on them. A starting
 * command tests all the axes it names before it starts any, so a refused one changes nothing. An
 * alarm or emergency input on any axis rests them all through StopAll, which Tick, Set and the
 * motion commands call. Tick advances the clock, then handles the stop inputs, the axes, the
 * programs and last the steps that wait for both axes. FAxes and FPrograms share one order, X
 * before Y, which the per-axis arguments follow.
 */
#include "ClsKtr9Controller.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// In the order of TKtr9Axis::TInput, because Set uses the index as the input number.
const char* const InputNames[TKtr9Axis::Inputs] = {"Stop0",  "Stop1",  "Stop2", "Inpos",
                                                   "Limit+", "Limit-", "Alarm", "EMG"};
// The index is also the bit in StatusLine and StateJson and the port number in InputPort, so the
// order must stay.
const char* const ParallelNames[TKtr9Controller::ParallelSignals] = {"Home",
                                                                     "Strobe",
                                                                     "X",
                                                                     "Y",
                                                                     "Mode0",
                                                                     "Mode1",
                                                                     "STEPSL0",
                                                                     "STEPSL1",
                                                                     "STEPSL2",
                                                                     "STEPSL3",
                                                                     "STEPSL4",
                                                                     "STEPSL5",
                                                                     "PowerOnHomeSearch",
                                                                     "PowerOnProgram"};

bool SameText(const std::string& a, const char* b) {
    const std::string other = b;
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(other[i])))
            return false;
    return true;
}

// The digits are a minimum width: 10 with 4 digits gives 000A, but a larger value is not cut, so
// the caller has to bound it.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Bit 0 comes first: 5 with a count of 3 gives [1,0,1].
std::string Bits(uint32_t bits, int count) {
    std::string s = "[";
    for (int i = 0; i < count; ++i)
        s += (i ? "," : "") + std::to_string((bits >> i) & 1);
    return s + "]";
}

} // namespace

TKtr9Controller::TKtr9Controller(bool twoAxes) {
    for (const char letter : std::string(twoAxes ? "XY" : "X")) {
        FAxes.push_back(std::make_unique<TKtr9Axis>(letter));
        // The axis sits behind a unique_ptr, so this reference holds when FAxes grows. The
        // callback also captures the controller, which must therefore stay at its address.
        TKtr9Axis& axis = *FAxes.back();
        FPrograms.push_back(
            std::make_unique<TKtr9Program>(axis, [this, &axis](int port) { return InputPort(axis, port); }));
    }
}

TKtr9Axis* TKtr9Controller::Axis(char letter) {
    for (const auto& a : FAxes)
        if (a->Letter() == letter)
            return a.get();
    return nullptr;
}

const TKtr9Axis* TKtr9Controller::Axis(char letter) const {
    return const_cast<TKtr9Controller*>(this)->Axis(letter);
}

std::vector<TKtr9Axis*> TKtr9Controller::Axes(TAxisMask mask) {
    std::vector<TKtr9Axis*> axes;
    // A mask of 3 on a one-axis controller gives no axes at all, not just X; the commands then do
    // nothing to an axis.
    if ((mask & AxisY) && !TwoAxes())
        return axes;
    if (mask & AxisX)
        axes.push_back(Axis('X'));
    if (mask & AxisY)
        axes.push_back(Axis('Y'));
    return axes;
}

bool TKtr9Controller::Busy(const TKtr9Axis& axis) const {
    return axis.Moving() || Program(axis).Running();
}

bool TKtr9Controller::AnyStopInput() const {
    for (const auto& a : FAxes)
        if (a->Input(TKtr9Axis::inAlarm) || a->Input(TKtr9Axis::inEmg))
            return true;
    return false;
}

// Every axis rests at once and every program ends; an emergency input sets the EMG bit of every
// axis, an alarm input the ALARM bit of its own.
void TKtr9Controller::StopAll() {
    // Gathered over all axes first, so that an emergency on Y also marks X, which comes earlier in
    // the loop below.
    bool emergency = false;
    for (const auto& a : FAxes)
        emergency = emergency || a->Input(TKtr9Axis::inEmg);
    for (const auto& a : FAxes) {
        if (a->Input(TKtr9Axis::inAlarm))
            a->SetError(TKtr9Axis::erAlarm);
        if (emergency)
            a->SetError(TKtr9Axis::erEmg);
        // Asked before Halt, which makes the axis idle and would hide that a search was cut short.
        if (a->Homing() && a->Moving())
            a->SetError(TKtr9Axis::erHome);
        a->Halt();
        Program(*a).End();
    }
}

// Ports 0 to 13 are the parallel signals, 14 to 21 the axis's own inputs, 22 its home sensor. Port
// 18 is input 18 - 14 = 4, the plus limit. Other ports read as off.
bool TKtr9Controller::InputPort(const TKtr9Axis& axis, int port) const {
    if (port >= 0 && port < ParallelSignals)
        return FParallel[size_t(port)];
    if (port >= ParallelSignals && port < ParallelSignals + TKtr9Axis::Inputs)
        return axis.Input(port - ParallelSignals);
    if (port == ParallelSignals + TKtr9Axis::Inputs)
        return axis.HomeSensor();
    return false;
}

// ---- commands

void TKtr9Controller::Reset() {
    // Registers, steps, position counters and written outputs are left as they are.
    for (const auto& a : FAxes) {
        a->Halt();
        Program(*a).End();
        a->ClearErrors();
    }
}

void TKtr9Controller::Stop(TAxisMask mask) {
    for (TKtr9Axis* a : Axes(mask)) {
        a->Stop();
        Program(*a).End();
    }
}

void TKtr9Controller::HomeStop(TAxisMask mask) {
    for (TKtr9Axis* a : Axes(mask))
        if (a->Homing())
            a->Stop();
}

std::string TKtr9Controller::Jog(const std::array<int, 2>& directions) {
    for (size_t i = 0; i < FAxes.size(); ++i)
        if (directions[i] != 0 && Busy(*FAxes[i]))
            return "busy";
    // The command still counts as accepted: nothing starts, the error bits tell why, and the
    // returned text is empty.
    if (AnyStopInput()) {
        StopAll();
        return {};
    }
    for (size_t i = 0; i < FAxes.size(); ++i)
        if (directions[i] != 0)
            FAxes[i]->Jog(directions[i], FAxes[i]->Pps(FAxes[i]->DriveValue()));
    return {};
}

std::string TKtr9Controller::Move(const std::array<std::optional<int64_t>, 2>& targets, bool relative) {
    std::array<int64_t, 2> goals{};
    for (size_t i = 0; i < FAxes.size(); ++i) {
        if (!targets[i])
            continue;
        if (Busy(*FAxes[i]))
            return "busy";
        // A relative target counts from the logical counter as it reads now: at 8388600, a
        // distance of 10 gives 8388610, above the maximum 8388607, and is refused.
        goals[i] = relative ? FAxes[i]->Logical() + *targets[i] : *targets[i];
        if (goals[i] < TKtr9Axis::PositionMin || goals[i] > TKtr9Axis::PositionMax)
            return "position out of range";
    }
    if (AnyStopInput()) {
        StopAll();
        return {};
    }
    for (size_t i = 0; i < FAxes.size(); ++i)
        if (targets[i])
            FAxes[i]->MoveTo(goals[i], FAxes[i]->Pps(FAxes[i]->DriveValue()));
    return {};
}

std::string TKtr9Controller::Home(TAxisMask mask) {
    const std::vector<TKtr9Axis*> axes = Axes(mask);
    for (const TKtr9Axis* a : axes)
        if (Busy(*a))
            return "busy";
    if (AnyStopInput()) {
        StopAll();
        return {};
    }
    for (TKtr9Axis* a : axes)
        a->Home();
    return {};
}

std::string TKtr9Controller::Run(TAxisMask mask, int step, bool single) {
    const std::vector<TKtr9Axis*> axes = Axes(mask);
    for (const TKtr9Axis* a : axes)
        if (Busy(*a))
            return "busy";
    // An active alarm or emergency input is not asked here; the next Tick calls StopAll, which
    // ends the program.
    for (const TKtr9Axis* a : axes)
        Program(*a).Run(step, single);
    return {};
}

void TKtr9Controller::Pause(TAxisMask mask) {
    for (const TKtr9Axis* a : Axes(mask))
        Program(*a).Pause();
}

std::string TKtr9Controller::Resume(TAxisMask mask, int step) {
    const std::vector<TKtr9Axis*> axes = Axes(mask);
    for (const TKtr9Axis* a : axes)
        if (!Program(*a).Paused() && Busy(*a))
            return "busy";
    // The step number counts only for an axis whose program is not paused; a paused one is resumed
    // without it.
    for (const TKtr9Axis* a : axes) {
        TKtr9Program& program = Program(*a);
        if (program.Paused())
            program.Resume();
        else
            program.Run(step, false);
    }
    return {};
}

void TKtr9Controller::EndProgram(TAxisMask mask) {
    for (TKtr9Axis* a : Axes(mask)) {
        // Only an axis with a running program is stopped; a drive started by a command alone goes
        // on.
        if (Program(*a).Running())
            a->Stop();
        Program(*a).End();
    }
}

void TKtr9Controller::SetSpeed(const std::array<std::optional<int>, 2>& values) {
    for (size_t i = 0; i < FAxes.size(); ++i) {
        if (!values[i])
            continue;
        FAxes[i]->SetSpeedValue(*values[i]);
        // SetSpeedValue serves the next start, SetDrive the motion under way; on an idle, homing
        // or decelerating axis SetDrive does nothing.
        FAxes[i]->SetDrive(FAxes[i]->Pps(*values[i]));
    }
}

void TKtr9Controller::SetLevel(TAxisMask mask, int level) {
    for (TKtr9Axis* a : Axes(mask)) {
        a->SetSpeedLevel(level);
        a->SetDrive(a->Pps(a->DriveValue()));
    }
}

void TKtr9Controller::SetOutputs(uint8_t first, uint8_t second) {
    // The bytes come in the order Y, X; on a one-axis controller the first is ignored.
    FAxes[0]->SetWrittenOutputs(second);
    if (TwoAxes())
        FAxes[1]->SetWrittenOutputs(first);
}

std::string TKtr9Controller::StatusLine() const {
    uint32_t parallel = 0;
    for (int i = 0; i < ParallelSignals; ++i)
        parallel |= FParallel[size_t(i)] ? 1u << i : 0;
    std::string line = "STA " + Hex(parallel, 4);
    for (const auto& a : FAxes) {
        const TKtr9Program& program = Program(*a);
        // One digit of flags: homing 1, running 2, paused 4, so a program both running and paused
        // shows 6.
        const uint32_t status =
            (a->Homing() ? 1 : 0) | (program.Running() ? 2 : 0) | (program.Paused() ? 4 : 0);
        const int step = program.Step();
        // After the letter come inputs (2 digits), status (1), outputs (1) and errors (2), then
        // position (6), speed (8) and step (2). The mask keeps 24 bits, so position -1 is sent as
        // FFFFFF; a negative step shows as FF.
        line += std::string(" ") + a->Letter() + " " + Hex(a->InputBits(), 2) + Hex(status, 1) +
                Hex(a->OutputBits(), 1) + Hex(a->ErrorBits(), 2) + " " +
                Hex(uint32_t(a->Logical()) & 0xFFFFFF, 6) + " " + Hex(uint32_t(std::llround(a->Speed())), 8) +
                " " + Hex(step < 0 ? 0xFF : uint32_t(step), 2);
    }
    return line;
}

// ---- the model

void TKtr9Controller::Tick() {
    ++FClockMs;
    // Repeated on each tick while the input is on, so a reset or a new start cannot get the axes
    // going.
    if (AnyStopInput())
        StopAll();
    // Axes go before programs, so a program's tick finds the positions and motion ends of the same
    // millisecond.
    for (const auto& a : FAxes)
        a->Tick();
    for (const auto& p : FPrograms)
        p->Tick();
    // Steps flagged "Both" start together, or alone while the other axis runs no program.
    for (size_t i = 0; i < FPrograms.size(); ++i) {
        TKtr9Program& mine = *FPrograms[i];
        if (!mine.WaitsBoth())
            continue;
        // The size is tested first: with one axis, 1 - i would be index 1, past the end.
        if (FPrograms.size() == 1 || !FPrograms[1 - i]->Running()) {
            mine.StartBoth();
        } else if (FPrograms[1 - i]->WaitsBoth()) {
            // Both wait, so both are released in the same tick. If the other runs but does not
            // wait yet, this one goes on waiting.
            mine.StartBoth();
            FPrograms[1 - i]->StartBoth();
        }
    }
}

// Also true during an end pulse, when the axis itself may be at rest.
bool TKtr9Controller::Moving() const {
    for (const auto& a : FAxes)
        if (a->Ticking())
            return true;
    for (const auto& p : FPrograms)
        if (p->Ticking())
            return true;
    return false;
}

std::string TKtr9Controller::StateJson() const {
    std::string s = std::string("{\"model\":\"") + (TwoAxes() ? "KTR-9B" : "KTR-9A") +
                    "\",\"clock_ms\":" + std::to_string(FClockMs);
    uint32_t parallel = 0;
    for (int i = 0; i < ParallelSignals; ++i)
        parallel |= FParallel[size_t(i)] ? 1u << i : 0;
    s += ",\"parallel\":" + Bits(parallel, ParallelSignals);
    for (const auto& a : FAxes) {
        const TKtr9Program& program = Program(*a);
        s += std::string(",\"") + a->Letter() + "\":{";
        s += "\"pos\":" + std::to_string(a->Logical()) + ",\"real\":" + std::to_string(a->Real());
        s += ",\"speed\":" + std::to_string(std::llround(a->Speed()));
        s += std::string(",\"moving\":") + (a->Moving() ? "true" : "false");
        s += std::string(",\"home\":") + (a->Homing() ? "true" : "false");
        s += std::string(",\"run\":") + (program.Running() ? "true" : "false");
        s += std::string(",\"pause\":") + (program.Paused() ? "true" : "false");
        s += ",\"step\":" + std::to_string(program.Step());
        s += ",\"drive\":" + std::to_string(a->DriveValue());
        s += ",\"in\":" + Bits(a->InputBits(), TKtr9Axis::Inputs);
        s += std::string(",\"sensor\":") + (a->HomeSensor() ? "1" : "0");
        s += ",\"out\":" + Bits(a->OutputBits(), TKtr9Axis::Outputs);
        s += ",\"err\":" + Bits(a->ErrorBits(), TKtr9Axis::Errors) + "}";
    }
    return s + "}";
}

std::string TKtr9Controller::Set(const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "0" && words[1] != "1"))
        return "set wants a signal and 0 or 1";
    const std::string& signal = words[0];
    const bool on = words[1] == "1";
    // Split at the first dot: x.limit+ gives the owner x and the name limit+. Without a dot the
    // owner stays empty, which ends in the malformed-signal error below.
    const size_t dot = signal.find('.');
    const std::string owner = signal.substr(0, dot == std::string::npos ? 0 : dot);
    const std::string name = dot == std::string::npos ? signal : signal.substr(dot + 1);
    if (SameText(owner, "P")) {
        for (int i = 0; i < ParallelSignals; ++i)
            if (SameText(name, ParallelNames[i])) {
                FParallel[size_t(i)] = on;
                return {};
            }
        return "unknown parallel signal " + name;
    }
    TKtr9Axis* axis = owner.size() == 1 ? Axis(char(std::toupper(uint8_t(owner[0])))) : nullptr;
    if (!axis)
        return owner.size() == 1 && std::toupper(uint8_t(owner[0])) == 'Y'
                   ? "a KTR-9A has no axis Y"
                   : "a signal is <axis>.<input> or P.<parallel signal>, not " + signal;
    // The home sensor has no entry in InputNames. A 0 only releases the force; the sensor still
    // reads on at or below machine position 0.5.
    if (SameText(name, "Home")) {
        axis->SetHomeForced(on);
        return {};
    }
    for (int i = 0; i < TKtr9Axis::Inputs; ++i)
        if (SameText(name, InputNames[i])) {
            axis->SetInput(i, on);
            // An alarm or emergency rests all axes, a limit just this one. Turning an input off
            // leaves the latched error bits to Reset.
            if (on && (i == TKtr9Axis::inAlarm || i == TKtr9Axis::inEmg))
                StopAll();
            else if (on)
                axis->Guard(); // a limit in the way stops the axis at once
            return {};
        }
    return "unknown input " + name;
}

std::optional<std::string> TKtr9Controller::Command(const std::string& command,
                                                    const std::vector<std::string>& words) {
    if (command != "prog")
        return std::nullopt;
    TKtr9Axis* axis = !words.empty() && words[0].size() == 1 ? Axis(words[0][0]) : nullptr;
    if (!axis)
        return std::string(TwoAxes() ? "error prog wants X or Y" : "error prog wants X");
    if (words.size() > 1) { // the steps from step 0 on, stored as IXS stores them
        if (words.size() - 1 > size_t(TKtr9Axis::Steps))
            return std::string("error prog takes at most 64 steps");
        std::vector<uint32_t> steps;
        for (size_t i = 1; i < words.size(); ++i) {
            const std::string& w = words[i];
            // Eight hexadecimal digits fit 32 bits, so the conversion below cannot throw.
            if (w.size() != 8 || w.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
                return "error a step is eight hexadecimal digits, not " + w;
            steps.push_back(uint32_t(std::stoul(w, nullptr, 16)));
        }
        // Stored only after each word has passed, so a bad step leaves the program unchanged.
        // Steps after the last one given keep their contents.
        for (size_t i = 0; i < steps.size(); ++i)
            axis->SetStep(int(i), steps[i]);
        return std::string("ok");
    }
    // Without step words the answer lists all 64 steps, in the form the command takes them back.
    std::string line;
    for (int i = 0; i < TKtr9Axis::Steps; ++i)
        line += (i ? " " : "") + Hex(axis->Step(i), 8);
    return line;
}
