// The controller's program words: one 4-byte word per step and axis (code byte, then a value of
// 24 bits high byte first; FF FF FF FF an empty step). A two-axis step stands in the X program and
// takes the words of its rows in both programs.
#pragma once
#include <cstdint>
#include <functional>

struct TKtrStep {
    enum TKind {
        Empty,
        Absolute,
        Relative,
        Home,
        Timer,
        Jump,
        Repeat,
        RepeatEnd,
        InputJump,
        InputWait,
        Output,
        OutputPulse,
        Nop,
        End,
        Line,       // two-axis linear interpolation
        Arc,        // circles and arcs: CID, FID, RID, FRID
        TwoAxisPart // a word of a two-axis step of the X program
    };
    TKind Kind = Empty;
    int Rows = 1;      // the rows the step takes
    int32_t Value = 0; // position or distance
    int Speed = 0;     // drive speed level 0-3
    int PostTimer = 0; // 0 none, 1-3
    bool EndPulse = false;
    bool Both = false;
    int Port = 0;
    bool On = false; // OPC: on; OPT: go on at once
    int Target = 0;  // JMP, ICJ: step
    int Count = 0;   // REP
    int Ms = 0;      // TIM, OPT
    // Two-axis steps, relative to the start point.
    int32_t Cx = 0, Cy = 0, Ex = 0, Ey = 0;
    bool Clockwise = true;
    int Circles = 0;          // FRID: full circles before the arc
    uint32_t DecelPoint = 0;  // interpolation pulses after which the arc slows down
    uint32_t CircleDecel = 0; // FRID: the point of the full circles
};

// The word of an axis (0 X, 1 Y) at a step (0-199); FFFFFFFF past the program.
using TKtrWords = std::function<uint32_t(int axis, int step)>;

// The first row of the two-axis step whose rows include the step, or -1.
int KtrTwoAxisStart(const TKtrWords& words, int step);
// The step of an axis's program at a row.
TKtrStep DecodeKtrStep(const TKtrWords& words, int axis, int step);
