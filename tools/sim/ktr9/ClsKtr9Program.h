// The program of one axis of the simulated controller: its 64 steps run on the 1 ms tick from a
// step (PRG) or one step alone (PST), pause (PSP) and resume (PRS), and end with END, EDP or a stop.
// The steps are read as the step writes encode them (README.md gives the table). A step flagged
// "Both" waits until the controller lets both axes' steps start on the same tick.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "ClsKtr9Axis.h"

class TKtr9Program {
public:
    // The state of an IJP input port: 0-13 the parallel signals, 14-21 the axis's inputs, 22 its
    // home sensor.
    using TInputPort = std::function<bool(int port)>;

    TKtr9Program(TKtr9Axis& axis, TInputPort input) : FAxis(axis), FInput(std::move(input)) {}

    // PRG (single false) or PST (single true) from a step.
    void Run(int step, bool single);
    // PSP: timers hold, a motion under way decelerates and is made again on resume.
    void Pause();
    // PRS of a paused program.
    void Resume() { FPaused = false; }
    // The program is over (the axis's motion is the caller's to stop).
    void End();

    bool Running() const { return FRunning; }
    bool Paused() const { return FRunning && FPaused; }
    // The running step, -1 when none runs.
    int Step() const { return FRunning ? FStep : -1; }
    // At a step flagged "Both", waiting for the other axis.
    bool WaitsBoth() const { return FRunning && !FPaused && FPhase == TPhase::Both; }
    void StartBoth();
    void Tick();
    bool Ticking() const { return FRunning && !FPaused; }

private:
    enum class TPhase { Fetch, Motion, Timer, Both };
    enum class TMotion { Move, Home };
    // Flow steps (NOP, IJP, OUT, JMP, REP, RPE) one tick carries out at most, so that a loop
    // without a timed step cannot hold the clock.
    static constexpr int MaxFlowSteps = 64;
    static constexpr size_t MaxLoops = 8;

    void Fetch();
    void Next();
    void Jump(int step);
    void StartMotion();
    void Fail(); // ProgramMode error, the program ends

    TKtr9Axis& FAxis;
    TInputPort FInput;
    bool FRunning = false;
    bool FPaused = false;
    bool FSingle = false;
    int FStep = -1;
    TPhase FPhase = TPhase::Fetch;
    int FTimerLeft = 0;
    bool FOutPulse = false; // the timer is an OTP's
    TMotion FMotion = TMotion::Move;
    int64_t FTarget = 0;
    double FDrive = 0;
    int FPostMs = 0;
    bool FEndPulse = false;
    bool FInterrupted = false;               // the pause stopped the step's motion
    std::vector<std::pair<int, int>> FLoops; // REP: the first step of the loop, passes left
};
