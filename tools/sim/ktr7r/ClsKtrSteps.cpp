/*
 * Decodes the 32-bit words of the two step tables into steps. The high byte of a word is its code
 * and the low 24 bits are its data. Since a two-axis step spreads over up to four rows of both
 * tables, each lookup first finds out whether the row belongs to one; only then is the word read
 * as a single-axis step. Nothing is stored, so a changed word counts from the next decoding.
 */
#include "ClsKtrSteps.h"

namespace {

constexpr int Steps = 200;

uint8_t Code(uint32_t word) {
    return uint8_t(word >> 24);
}
uint8_t Byte1(uint32_t word) {
    return uint8_t(word >> 16);
}
uint32_t Value24(uint32_t word) {
    return word & 0xFFFFFF;
}
int32_t Signed24(uint32_t word) {
    const int32_t v = int32_t(word & 0xFFFFFF);
    // Extends the sign from bit 23: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
    return v > 0x7FFFFF ? v - 0x1000000 : v;
}
int Low16(uint32_t word) {
    return int(word & 0xFFFF);
}

// The rows of a two-axis step whose first X word is x and first Y word y; 0 for none.
int TwoAxisRows(uint32_t x, uint32_t y) {
    // The X code must be in this range before the Y code decides the form, so a Y word of code
    // 0x00 alone does not start a two-axis step.
    if (Code(x) < 0x40 || Code(x) > 0x7F)
        return 0;
    switch (Code(y)) {
    case 0x10:
        return 1;
    case 0x20:
        return 2;
    case 0x30:
    case 0x50:
        return 3;
    case 0x00:
        return 4;
    default:
        return 0;
    }
}

// The 32-bit deceleration point: its low 24 bits in an X word, its high 8 bits in a Y word.
uint32_t DecelPoint(uint32_t x, uint32_t y) {
    return Value24(x) | uint32_t(Byte1(y)) << 24;
}

TKtrStep TwoAxis(const TKtrWords& words, int step, int rows) {
    TKtrStep s;
    const auto x = [&](int k) { return words(0, step + k); };
    const auto y = [&](int k) { return words(1, step + k); };
    const uint8_t code = Code(x(0));
    // The X code carries the options: 0x65 means speed 1, post timer 1 and an end pulse.
    s.Rows = rows;
    s.Speed = code & 3;
    s.PostTimer = (code >> 2) & 3;
    s.EndPulse = code & 0x20;
    switch (Code(y(0))) {
    case 0x10:
        s.Kind = TKtrStep::Line;
        s.Ex = Signed24(x(0));
        s.Ey = Signed24(y(0));
        break;
    case 0x20: // a full circle clockwise, its centre the radius to the right
        s.Kind = TKtrStep::Arc;
        // The radius is read without a sign, unlike the centre coordinates of the other forms.
        s.Cx = int32_t(Value24(x(0)));
        s.DecelPoint = DecelPoint(x(1), y(1));
        break;
    case 0x30:
    case 0x50:
        s.Kind = TKtrStep::Arc;
        s.Clockwise = Code(y(0)) == 0x30;
        s.Cx = Signed24(x(0));
        s.Cy = Signed24(y(0));
        s.Ex = Signed24(x(1));
        s.Ey = Signed24(y(1));
        s.DecelPoint = DecelPoint(x(2), y(2));
        break;
    default: // 0x00: either direction, full circles first
        s.Kind = TKtrStep::Arc;
        s.Cx = Signed24(x(0));
        s.Cy = Signed24(y(0));
        s.Ex = Signed24(x(1));
        s.Ey = Signed24(y(1));
        // The code of the second X word is used for options here: 0x06 means clockwise with 2 full
        // circles before the arc.
        s.Clockwise = (Code(x(1)) >> 2) & 1;
        s.Circles = Code(x(1)) & 3;
        s.DecelPoint = DecelPoint(x(2), y(2));
        s.CircleDecel = DecelPoint(x(3), y(3));
        break;
    }
    return s;
}

} // namespace

// Returns the first row of the two-axis step that covers the given row, or -1. The scan has to
// begin at row 0, because the later rows of a step hold plain data that could look like the start
// of another one.
int KtrTwoAxisStart(const TKtrWords& words, int step) {
    for (int row = 0; row < Steps && row <= step;) {
        const int rows = TwoAxisRows(words(0, row), words(1, row));
        // A step that would reach past the last row is not taken as a two-axis step.
        if (rows > 0 && row + rows <= Steps) {
            if (step < row + rows)
                return row;
            row += rows;
        } else {
            ++row;
        }
    }
    return -1;
}

TKtrStep DecodeKtrStep(const TKtrWords& words, int axis, int step) {
    TKtrStep s;
    if (step < 0 || step >= Steps)
        return s;
    if (const int first = KtrTwoAxisStart(words, step); first >= 0) {
        if (axis == 0 && first == step)
            return TwoAxis(words, step, TwoAxisRows(words(0, step), words(1, step)));
        s.Kind = TKtrStep::TwoAxisPart;
        // The rows left from here to the end of the step: in a step of 4 rows starting at 10, row
        // 12 gives 2, which leads on to row 14. Y gets this on the first row too, so X alone
        // starts the motion.
        s.Rows = first + TwoAxisRows(words(0, first), words(1, first)) - step;
        return s;
    }
    const uint32_t w = words(axis, step);
    const uint8_t code = Code(w);
    // This must come before the test for 0x80, which would read the word as an absolute move to
    // -1.
    if (w == 0xFFFFFFFF)
        return s;
    // The code bits choose the move: 0x830003E8 is an absolute move to 1000 at speed 1 without a
    // post timer.
    if (code >= 0x80) {
        s.Kind = code & 1 ? TKtrStep::Absolute : TKtrStep::Relative;
        s.Value = Signed24(w);
        s.Speed = (code >> 1) & 3;
        s.PostTimer = (code >> 3) & 3;
        s.EndPulse = code & 0x20;
        s.Both = code & 0x40;
        return s;
    }
    // Matches 0x01, 0x11, 0x21 and 0x31, the upper bits being the options. The bound keeps out
    // codes such as 0x41, which become NOP when they are not part of a two-axis step.
    if (code < 0x40 && (code & 0x0F) == 1) {
        s.Kind = TKtrStep::Home;
        s.Both = code & 0x10;
        s.EndPulse = code & 0x20;
        return s;
    }
    switch (code) {
    case 2:
        s.Kind = TKtrStep::InputJump;
        // An input port takes the whole byte, while an output port has three bits and leaves the
        // top bit for On.
        s.Port = Byte1(w);
        s.Target = Low16(w);
        break;
    case 3:
        s.Kind = TKtrStep::Output;
        s.Port = Byte1(w) & 7;
        s.On = Byte1(w) & 0x80;
        break;
    case 4:
        s.Kind = TKtrStep::OutputPulse;
        s.Port = Byte1(w) & 7;
        s.On = Byte1(w) & 0x80;
        s.Ms = Low16(w);
        break;
    case 5:
        s.Kind = TKtrStep::Jump;
        s.Target = Low16(w);
        break;
    case 6:
        s.Kind = TKtrStep::Repeat;
        s.Count = Byte1(w);
        break;
    case 7:
        s.Kind = TKtrStep::RepeatEnd;
        break;
    case 8:
        s.Kind = TKtrStep::End;
        break;
    case 9:
        s.Kind = TKtrStep::Timer;
        s.Ms = Low16(w);
        break;
    case 10:
        s.Kind = TKtrStep::InputWait;
        s.Port = Byte1(w);
        break;
    default: // NOP, and codes the controller does not know
        s.Kind = TKtrStep::Nop;
        break;
    }
    return s;
}
