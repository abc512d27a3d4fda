// The two-axis controller's pure rules: the command table, the step words, the program memory's
// blocks, the manual deceleration point of the circle steps, the gear and the speed conversions.
#include <cmath>
#include <limits>

#include "ClsMDeviceKTR_7R.h"
#include "ClsTrace.h"
#include "QVNumCast.h"

namespace {
using TWord = TVX_DeviceKTR_7R::TWord;

// Packs one program word: the code in byte 0, then the low 24 bits of the value, high byte first.
// A negative value goes in as two's complement, so -1 gives FF FF FF. Bits 24-31 are dropped;
// TwoAxisWords carries those of a deceleration point in the Y word instead.
TWord K7Word(int code, int32_t value24) {
    const auto u = static_cast<uint32_t>(value24);
    return {uint8_t(code), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}
// For commands with a small operand in byte 1 and a 16-bit one in bytes 2-3, high byte first.
// K7Word16(0x02, 3, 150) gives 02 03 00 96.
TWord K7Word16(int code, int byte1, int32_t value16) {
    return {uint8_t(code), uint8_t(byte1), uint8_t(uint32_t(value16) >> 8), uint8_t(value16)};
}
constexpr TWord K7Empty = {0xFF, 0xFF, 0xFF, 0xFF};

int K7Trunc(double x) {
    return TruncOr<int>(x, 0);
}
} // namespace

// ---- the command table

void TVX_DeviceKTR_7R::InitProgCommandInfo() {
    using E = __TProgEdit;
    // The order of the fields in each command's list below is the order of the values array the
    // encoders read, so position is v[0], speed v[1] and timer v[2] for ABS and INC. Moving a
    // field in a list means changing SingleWord or TwoAxisWords as well.
    const E position{"Position", "Pos", 3, -8388608, 8388607, 1000, "pulse"};
    const E speed{"Drive Speed", "Speed", 2, 1, 4, 1, ""};
    const E timer{"Post Timer", "Timer", 2, 0, 3, 0, ""};
    const E endPulse{"End Pulse", "End Pulse", 1, 0, 1, 0, ""};
    const E both{"Both", "Both", 1, 0, 1, 0, ""};
    const E endX{"End Position X", "EX", 3, -8388608, 8388607, 1000, "pulse"};
    const E endY{"End Position Y", "EY", 3, -8388608, 8388607, 1000, "pulse"};
    const E centreX{"Center Position X", "CX", 3, -8388608, 8388607, 1000, "pulse"};
    const E centreY{"Center Position Y", "CY", 3, -8388608, 8388607, 1000, "pulse"};
    const E radius{"Radius", "Radius", 3, 0, 8388607, 1000, "pulse"};
    const E fls{"Fixed Line Speed", "F.L.S", 1, 0, 1, 0, ""};
    const E delay{"Delay Time", "Delay", 3, 0, 65535, 1000, "msec"};
    const E step{"Step Number", "Step", 3, 0, 199, 0, ""};
    const E repeat{"Repeat Count", "Count", 3, 1, 255, 10, ""};
    const E inPort{"Input Port", "Port", 1, 0, 14, 0, ""};
    const E outPort{"Output Port", "Port", 1, 0, 3, 0, ""};
    const E onOff{"OFF/ON", "OnOff", 0, 0, 1, 0, ""};
    const E next{"Next Step", "Next", 0, 0, 1, 0, ""};
    const E onTime{"On Time", "Time", 3, 0, 65535, 1000, "msec"};
    const E direction{"Direction", "Dir", 1, 0, 1, 0, ""};
    const E count{"Count", "Count", 1, 0, 3, 0, ""};
    // Centre and end alternate by axis here: v[0] and v[1] are the X centre and X end, v[2] and
    // v[3] the Y ones. TwoAxisWords relies on this when it hands over the points.
    const std::vector<E> circle = {centreX, endX, centreY, endY, fls, speed, timer, endPulse};
    std::vector<E> frid = circle;
    frid.push_back(direction);
    frid.push_back(count);
    // A command's index in this table is its kind number in RowsOf, SingleWord and TwoAxisWords:
    // ABS is 1, LID 4, the circles 5 to 7, END 17. A new command can only be appended; inserting
    // one would shift the numbers behind it.
    m_ProgTypes = {
        {LText(131), "", {}},
        {"ABS", "Absolute position movement", {position, speed, timer, endPulse, both}},
        {"INC", "Relative position movement", {position, speed, timer, endPulse, both}},
        {"HOM", "Home search", {endPulse, both}},
        {"LID", "2-axis linear interpolation", {endX, endY, fls, speed, timer, endPulse}},
        {"CID", "2-axis clockwise circle interpolation", {radius, fls, speed, timer, endPulse}},
        {"FID", "Clockwise circle interpolation", circle},
        {"RID", "Counterclockwise circle interpolation", circle},
        {"TIM", "Timer", {delay}},
        {"JMP", "Jump", {step}},
        {"REP", "Start repetition", {repeat}},
        {"RPE", "End repetition", {}},
        {"ICJ", "Jump input condition", {inPort, step}},
        {"IRD", "Waiting input", {inPort}},
        {"OPC", "ON/OFF Output Port", {outPort, onOff}},
        {"OPT", "Output Port On Pulse", {outPort, next, onTime}},
        {"NOP", "", {}},
        {"END", "End the program", {}},
    };
    // Has to stay the last entry so that it gets index 18, the kind the encoders test for. Without
    // the new firmware the table ends at 17, and EncodeRow's check against the table size then
    // doesn't take 18 for a two-axis command.
    if (m_NewFirmware)
        m_ProgTypes.push_back({"FRID", "Clockwise or Counterclockwise circle interpolation", frid});
}

// ---- step words

int TVX_DeviceKTR_7R::RowsOf(int kind) {
    // The counts must equal the number of words TwoAxisWords builds per axis for the same kind,
    // because EncodeRow uses them for its bounds check and TwoAxisWords for its zero fill. Linear
    // interpolation needs one word per axis and falls under the default.
    switch (kind) {
    case 5:
        return 2;
    case 6:
    case 7:
        return 3;
    case 18:
        return 4;
    default:
        return 1;
    }
}

// Encodes the commands that fit one word on one axis. The two-axis kinds and unknown numbers give
// nullopt, which EncodeRow uses to tell them apart.
std::optional<TWord> TVX_DeviceKTR_7R::SingleWord(int kind, const int32_t* v) {
    switch (kind) {
    case 1:
    case 2:
        // The options are added as bit fields: speed from bit 1, timer from bit 3, end pulse in
        // bit 5, both in bit 6. Nothing is masked, so speed and timer must be 0-3 or they carry
        // into the next field. ABS with {1000, 2, 1, 0, 1} gives 0x81 + 4 + 8 + 64 = 0xCD and the
        // word CD 00 03 E8.
        return K7Word((kind == 1 ? 0x81 : 0x80) + v[1] * 2 + v[2] * 8 + v[3] * 32 + v[4] * 64, v[0]);
    case 3:
        return TWord{uint8_t(0x01 + v[1] * 16 + v[0] * 32), 0xFF, 0xFF, 0xFF};
    case 8:
        return K7Word16(0x09, 0xFF, v[0]);
    case 9:
        return K7Word16(0x05, 0xFF, v[0]);
    case 10:
        return TWord{0x06, uint8_t(v[0]), 0xFF, 0xFF};
    case 11:
        return TWord{0x07, 0xFF, 0xFF, 0xFF};
    case 12:
        return K7Word16(0x02, uint8_t(v[0]), v[1]);
    case 13:
        return TWord{0x0A, uint8_t(v[0]), 0xFF, 0xFF};
    case 14:
        // The on/off state sits in bit 7 above the port number, so switching port 2 on gives 0x82.
        return TWord{0x03, uint8_t(v[1] * 128 + v[0]), 0xFF, 0xFF};
    case 15:
        // Byte 1 is the port with the next-step flag in bit 7, bytes 2-3 the on time: {2, 1, 500}
        // gives 04 82 01 F4.
        return K7Word16(0x04, v[1] * 128 + v[0], v[2]);
    case 16:
        return TWord{0x0B, 0xFF, 0xFF, 0xFF};
    case 17:
        return TWord{0x08, 0xFF, 0xFF, 0xFF};
    default:
        return std::nullopt;
    }
}

// Builds the X and Y words of a two-axis command; both vectors have the same length, one entry per
// program row. The circle kinds need a manual deceleration point. When none can be found the words
// are all zero and usable is set to false. A kind that isn't two-axis gives empty vectors.
std::pair<std::vector<TWord>, std::vector<TWord>>
TVX_DeviceKTR_7R::TwoAxisWords(int kind, const int32_t* v, const TArcSpeeds& sp, bool* usable) {
    std::vector<TWord> x, y;
    if (usable)
        *usable = true;
    // Unlike SingleWord this masks each option to its bits. Speed 2, timer 1, fixed line speed on
    // and no end pulse give 0x40 + 2 + 4 + 16 = 0x56.
    const auto code = [](int speed, int timer, int fls, int endPulse) {
        return 0x40 + (speed & 3) + (timer & 3) * 4 + (fls & 1) * 16 + (endPulse & 1) * 32;
    };
    // With fullStart the start speed equals the drive speed, so the calculation finds no
    // deceleration and returns the arc's whole pulse count. An error and a point of 0 both count
    // as no point.
    const auto point = [&](int selector, int cx, int cy, int ex, int ey, bool cw, bool fls, bool fullStart) {
        const int32_t drive = sp.Drive[size_t(selector & 3)];
        const DecelPointResult r = CalculateManualDecelPoint(
            sp.Multiplier, sp.Accel, sp.Decel, fullStart ? drive : sp.Start, drive, cx, cy, ex, ey, cw, fls);
        return r.Error || r.DecelPoint == 0 ? std::optional<int32_t>() : std::optional<int32_t>(r.DecelPoint);
    };
    // An X word has room for 24 bits of the point only; its top byte travels in the Y word of the
    // same row.
    const auto pHigh = [](int32_t p) { return uint8_t(uint32_t(p) >> 24); };
    std::optional<int32_t> p1, p2;
    switch (kind) {
    case 4:
        x = {K7Word(code(v[3], v[4], v[2], v[5]), v[0])};
        y = {K7Word(0x10, v[1])};
        return {x, y};
    case 5:
        // This kind has a radius but no centre: the centre is put at (radius, 0), and the end
        // point (0, 0) equals the start, which makes it a full circle.
        p1 = point(v[2], v[0], 0, 0, 0, true, v[1] != 0, false);
        if (p1) {
            x = {K7Word(code(v[2], v[3], v[1], v[4]), v[0]), K7Word(0x40, *p1)};
            y = {TWord{0x20, 0xFF, 0xFF, 0xFF}, TWord{0x70, pHigh(*p1), 0x00, 0x00}};
        }
        break;
    case 6:
    case 7:
        p1 = point(v[5], v[0], v[2], v[1], v[3], kind == 6, v[4] != 0, false);
        if (p1) {
            x = {K7Word(code(v[5], v[6], v[4], v[7]), v[0]), K7Word(0x40, v[1]), K7Word(0x40, *p1)};
            y = {K7Word(kind == 6 ? 0x30 : 0x50, v[2]), K7Word(kind == 6 ? 0x40 : 0x60, v[3]),
                 TWord{uint8_t(kind == 6 ? 0x80 : 0x90), pHigh(*p1), 0xFF, 0xFF}};
        }
        break;
    case 18:
        p1 = point(v[5], v[0], v[2], v[1], v[3], v[8] != 0, v[4] != 0, false);
        // The end point (0, 0) and the full start speed turn this into the pulse count of one
        // whole circle. With radius 1000 that is 8 * 707.1 = 5656.
        p2 = point(v[5], v[0], v[2], 0, 0, v[8] != 0, v[4] != 0, true);
        if (p1 && p2) {
            x = {K7Word(code(v[5], v[6], v[4], v[7]), v[0]), K7Word(0x40 + (v[8] & 1) * 4 + (v[9] & 3), v[1]),
                 K7Word(0x40, *p1), K7Word(0x40, *p2)};
            y = {K7Word(0x00, v[2]), K7Word(0xB0, v[3]), TWord{0xC0, pHigh(*p1), 0xFF, 0xFF},
                 TWord{0xE0, pHigh(*p2), 0xFF, 0xFF}};
        }
        break;
    default:
        return {};
    }
    // Only a circle without a deceleration point gets here with no words. Zeros for all its rows
    // keep the vectors as long as RowsOf says, so EncodeRow overwrites whatever the image held
    // there.
    if (x.empty()) {
        if (usable)
            *usable = false;
        const size_t n = size_t(RowsOf(kind));
        x.assign(n, TWord{0, 0, 0, 0});
        y.assign(n, TWord{0, 0, 0, 0});
    }
    return {x, y};
}

// Writes one program row into the image, X words in the first half and Y words from ImageHalf on,
// four bytes per step. It also corrects the row: a command that can't be encoded is set to 0.
// False means that nothing was written because the row or its follow-on rows don't fit.
bool TVX_DeviceKTR_7R::EncodeRow(uint8_t* image, int n, TProgData& row, const TArcSpeeds& speeds,
                                 const std::vector<TProgType>* types) {
    if (n < 0 || n >= RowCount)
        return false;
    const int kindX = row.EncCmdX;
    if (IsTwoAxis(kindX) && n + RowsOf(kindX) > RowCount)
        return false; // its follow-on words would lie past step 199
    const auto put = [&](int area, int step, const TWord& w) {
        std::copy(w.begin(), w.end(), image + area + 4 * step);
    };
    if (const std::optional<TWord> w = SingleWord(kindX, row.EncValueX.data())) {
        put(0, n, *w);
    } else if (IsTwoAxis(kindX)) {
        const auto [x, y] = TwoAxisWords(kindX, row.EncValueX.data(), speeds);
        for (size_t k = 0; k < x.size(); ++k) {
            put(0, n + int(k), x[k]);
            put(ImageHalf, n + int(k), y[k]);
        }
    } else {
        row.EncCmdX = 0;
    }
    const int kindY = row.EncCmdY;
    // The "both" flag is shared by the two axes and X decides: it is v[4] for ABS and INC and v[1]
    // for HOM. This must come before the Y word is encoded, or the two words could disagree.
    if ((kindY == 1 || kindY == 2) && (row.EncCmdX == 1 || row.EncCmdX == 2))
        row.EncValueY[4] = row.EncValueX[4];
    if (kindY == 3 && row.EncCmdX == 3)
        row.EncValueY[1] = row.EncValueX[1];
    if (const std::optional<TWord> w =
            IsTwoAxis(kindY) ? std::nullopt : SingleWord(kindY, row.EncValueY.data())) {
        put(ImageHalf, n, *w);
    } else {
        // A two-axis command on X has already filled the Y words, so the row's Y command is kept
        // as it stands. Without a table this can't be told and the Y command is cleared.
        const bool twoAxisX =
            types && row.EncCmdX >= 0 && row.EncCmdX < int(types->size()) && IsTwoAxis(row.EncCmdX);
        if (!twoAxisX)
            row.EncCmdY = 0;
    }
    return true;
}

// Blocks count from 1 and repeat in threes of 32, 32 and 36 bytes, at two bytes per register: 16,
// 16 and 18 registers. Three blocks hold 100 bytes, or 25 steps of one axis. Block 3 starts at 50
// + 16 + 16 = 82 and block 4 at 100.
bool TVX_DeviceKTR_7R::GetProgBlockAddress(int block, int& reg, int& length) {
    if (block < 1 || block > BlockCount)
        return false;
    reg = 50;
    for (int i = 1; i <= BlockCount; ++i) {
        length = i % 3 == 0 ? 36 : 32;
        if (i == block)
            return true;
        reg += i % 3 == 0 ? 18 : 16;
    }
    return false;
}

// ---- manual deceleration point

namespace {
// The circle of a circle step, relative to its centre: start (xs, ys) and end (xe, ye), the radius r,
// h = r / sqrt 2 (an octant's travel along its main axis), q = r (1 - 1 / sqrt 2), the octants of the
// start and the end, the direction.
struct TK7Circle {
    double xs, ys, xe, ye, r, h, q;
    int os, oe;
    bool ccw;
};

// The octant (0-7, counter-clockwise from the +X axis) of a point relative to the centre.
int K7Octant(double x, double y) {
    // A point on a boundary belongs to the octant that begins there counter-clockwise: (5, 0) is
    // in 0, (5, 5) in 1, (0, 5) in 2. The mix of strict and non-strict comparisons below does
    // this, and changing one could leave a boundary point in the wrong octant.
    const double ax = std::trunc(std::fabs(x)), ay = std::trunc(std::fabs(y));
    int o = 0;
    if (x >= 0 && y >= 0 && ay < ax)
        o = 0;
    if (x > 0 && y >= 0 && ax <= ay)
        o = 1;
    if (x <= 0 && y >= 0 && ax < ay)
        o = 2;
    if (x <= 0 && y > 0 && ay <= ax)
        o = 3;
    if (x <= 0 && y <= 0 && ay < ax)
        o = 4;
    if (x < 0 && y <= 0 && ax <= ay)
        o = 5;
    if (x >= 0 && y <= 0 && ax < ay)
        o = 6;
    if (x >= 0 && y < 0 && ay <= ax)
        o = 7;
    return o;
}

// The travel from the start point to the end of its octant.
double K7StartPartial(const TK7Circle& c) {
    // Octants 0, 3, 4 and 7 are measured in y and the others in x, the axis that moves faster
    // there; a whole octant is h. From (1000, 0) counter-clockwise the result is 707.1, clockwise
    // it is 0.
    const bool ccw = c.ccw;
    const double h = c.h, xs = c.xs, ys = c.ys;
    switch (c.os) {
    case 0:
        return ccw ? std::fabs(h - ys) : std::fabs(ys);
    case 1:
        return ccw ? std::fabs(xs) : std::fabs(h - xs);
    case 2:
        return ccw ? std::fabs(-h - xs) : std::fabs(xs);
    case 3:
        return ccw ? std::fabs(ys) : std::fabs(h - ys);
    case 4:
        return ccw ? std::fabs(-h - ys) : std::fabs(ys);
    case 5:
        return ccw ? std::fabs(xs) : std::fabs(-h - xs);
    case 6:
        return ccw ? std::fabs(h - xs) : std::fabs(xs);
    default:
        return ccw ? std::fabs(ys) : std::fabs(-h - ys);
    }
}

// The travel from the beginning of the end point's octant to the end point.
double K7EndPartial(const TK7Circle& c) {
    // Mirrors K7StartPartial: for one and the same point and direction the two partials add up to
    // h. A change to a case in one needs the matching change in the other.
    const bool ccw = c.ccw;
    const double h = c.h, xe = c.xe, ye = c.ye;
    switch (c.oe) {
    case 0:
        return ccw ? std::fabs(ye) : std::fabs(ye - h);
    case 1:
        return ccw ? std::fabs(xe - h) : std::fabs(xe);
    case 2:
        return ccw ? std::fabs(xe) : std::fabs(xe + h);
    case 3:
        return ccw ? std::fabs(ye - h) : std::fabs(ye);
    case 4:
        return ccw ? std::fabs(ye) : std::fabs(ye + h);
    case 5:
        return ccw ? std::fabs(xe + h) : std::fabs(xe);
    case 6:
        return ccw ? std::fabs(xe) : std::fabs(xe - h);
    default:
        return ccw ? std::fabs(ye + h) : std::fabs(ye);
    }
}

// The arc's length in pulses as the controller counts them (octant by octant); short when start and
// end lie in one octant with the end ahead of the start.
struct TK7ArcLength {
    int32_t P = 0;
    bool Short = false;
};

TK7ArcLength K7ArcLength(const TK7Circle& c, bool fullCircle, double s, double e) {
    const bool ccw = c.ccw;
    const double h = c.h, xs = c.xs, ys = c.ys, xe = c.xe, ye = c.ye;
    const int os = c.os, oe = c.oe;
    TK7ArcLength arc;
    // Must be tested first. Start and end coincide on a full circle, so the same-octant branch
    // below would see an end that is level with the start and return a travel of 0.
    if (fullCircle) {
        arc.P = K7Trunc(8 * h);
    } else if (os == oe) {
        bool ahead = false;
        double travel = 0;
        switch (os) {
        case 0:
        case 7:
            ahead = ccw ? ye >= ys : ys >= ye;
            travel = ccw ? ye - ys : ys - ye;
            break;
        case 1:
        case 2:
            ahead = ccw ? xe <= xs : xe >= xs;
            travel = ccw ? xs - xe : xe - xs;
            break;
        case 3:
        case 4:
            ahead = ccw ? ye <= ys : ye >= ys;
            travel = ccw ? ys - ye : ye - ys;
            break;
        default:
            ahead = ccw ? xe >= xs : xe <= xs;
            travel = ccw ? xe - xs : xs - xe;
            break;
        }
        if (ahead) {
            arc.Short = true;
            arc.P = K7Trunc(travel);
        } else {
            // The end lies behind the start in the same octant, so the arc runs out of it, through
            // the seven others and back in.
            arc.P = K7Trunc(7 * h + s + e);
        }
    } else {
        // n counts the whole octants between the two partial ones, wrapping past octant 0.
        // Counter-clockwise from 6 to 1 it is 1 - 6 + 7 = 2, octants 7 and 0. A quarter circle of
        // radius 1000 from (1000, 0) to (0, 1000) has n = 1, s = 707.1 and e = 0, so P is 1414.
        const int n = ccw ? (oe >= os ? oe - os - 1 : oe - os + 7) : (oe <= os ? os - oe - 1 : os - oe + 7);
        arc.P = K7Trunc(n * h + s + e);
    }
    return arc;
}

// The pulses the deceleration from Vp to Sp takes along the arc, d its length on a line and e the end's
// partial travel; none when it reaches back further than 16 octants. nan is set when a square root
// is not a number.
std::optional<double> K7ArcDecelPulses(const TK7Circle& c, double d, double e, bool shortArc, int64_t Sp,
                                       int64_t Vp, double Dec, bool& nan) {
    const double r = c.r, h = c.h, q = c.q;
    // k is the square root of 2 minus 1. A stretch's length is estimated as its main-axis travel
    // plus k times its cross-axis travel, which is exact on an axis and on a 45 degree line.
    const double k = 0.41421356;
    const bool even = c.oe % 2 == 0;
    // Side 1 means the arc enters the end octant at an axis and the main coordinate grows from 0
    // to h; side 0 means it enters at a diagonal and the coordinate falls from h to 0.
    // Neighbouring octants alternate, hence opposite for the one before.
    const int side = c.ccw ? (even ? 1 : 0) : (even ? 0 : 1);
    const int opposite = 1 - side;
    const auto root = [&](double v) {
        const double x = std::sqrt(v);
        if (!std::isfinite(x))
            nan = true;
        return x;
    };
    // Turns a path length dd, counted back from a point ee into the octant, into main-axis pulses.
    // w is the cross-axis travel over that stretch. It divides by dd, which is why d <= 0 returns
    // beforehand.
    const auto C = [&](double dd, double ee) {
        const double g = dd + h - ee;
        const double w = side == 0 ? root(r * r - (h - ee) * (h - ee)) - root(r * r - g * g)
                                   : root(r * r - (h - g) * (h - g)) - root(r * r - ee * ee);
        return dd / (w * k / dd + 1);
    };
    if (d <= 0)
        return 0.0;
    if (shortArc)
        return C(d, e);
    // w1 is the cross travel of the end octant's part and u its estimated length. Vu is the speed
    // the deceleration would have where the arc enters that octant, reckoned backwards from Sp at
    // the end.
    const double w1 = opposite == 0 ? r - root(r * r - e * e) : root(r * r - (h - e) * (h - e)) - h;
    const double u = w1 * k + e;
    const double Vu = root(double(Sp) * Sp + 2 * Dec * u);
    const double Vt = Sp + Dec * ((Vu - Sp) / Dec);
    // The drive speed is reached without leaving the end octant, so one conversion is enough.
    if (Vt >= Vp)
        return C(d, e);
    // The estimated length of a whole octant. Each round of the loop goes back one more octant
    // until the speed reaches Vp; the limit of 16, two full turns, also bounds the loop.
    const double o = q * k + h;
    double Vn = root(Vt * Vt + 2 * Dec * o);
    double Vb = Vt + Dec * ((Vn - Vt) / Dec);
    int m = 0;
    double rem = d - e;
    while (Vb < Vp && m < 16) {
        ++m;
        Vn = root(Vb * Vb + 2 * Dec * o);
        rem -= h;
        Vb = Vb + Dec * ((Vn - Vb) / Dec);
    }
    if (m >= 16)
        return std::nullopt;
    const double w = opposite == 1 ? root(r * r - (h - rem) * (h - rem)) - h : r - root(r * r - rem * rem);
    const double cut = rem / (w * k / rem + 1);
    // Adds up m whole octants of h pulses, the end octant's e and the converted part of the octant
    // in which the deceleration begins.
    return m * h + e + cut;
}
} // namespace

TVX_DeviceKTR_7R::DecelPointResult
TVX_DeviceKTR_7R::CalculateManualDecelPoint(int32_t M, int32_t A, int32_t D, int32_t S, int32_t V, int32_t CX,
                                            int32_t CY, int32_t EX, int32_t EY, bool clockwise,
                                            bool fixedLineSpeed) {
    DecelPointResult res;
    const auto fail = [&res](const char* why) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::CalculateManualDecelPoint", "CalculateManualDecelPoint error : %s",
                 why);
        res = {};
        res.Error = true;
        return res;
    };
    if (M <= 0 || A <= 0 || D <= 0)
        return fail("speed multiplier or rate not above 0");
    if (V < S || S < 0)
        return fail("drive speed below start speed");
    const double Acc = double(A) * M * 125, Dec = double(D) * M * 125;
    int64_t Vp = int64_t(V) * M;
    const int64_t Sp = int64_t(S) * M;
    TK7Circle c;
    // Moves the origin from the start point to the centre, as the octant functions expect; the
    // start becomes (-CX, -CY).
    c.xs = -double(CX), c.ys = -double(CY), c.xe = double(EX) - CX, c.ye = double(EY) - CY;
    c.r = std::sqrt(c.xs * c.xs + c.ys * c.ys);
    c.h = c.r / std::sqrt(2.0);
    c.q = c.r * 0.29289322;
    if (!(c.r > 0) || !std::isfinite(c.h) || !std::isfinite(c.q))
        return fail("radius 0");
    // Whole pulses seldom hit the circle exactly, so up to one pulse is accepted. Centre (0, 1000)
    // and end (707, 293) give a distance of 999.85 against a radius of 1000.
    if (std::fabs(std::sqrt(c.xe * c.xe + c.ye * c.ye) - c.r) > 1.0)
        return fail("end point off the circle");
    c.os = K7Octant(c.xs, c.ys), c.oe = K7Octant(c.xe, c.ye);
    c.ccw = !clockwise;
    const double e = K7EndPartial(c);
    const TK7ArcLength arc = K7ArcLength(c, EX == 0 && EY == 0, K7StartPartial(c), e);
    const int32_t P = arc.P;
    if (P <= 0)
        return fail("no arc");
    // With nothing to slow down from, the point is the end of the arc. TwoAxisWords uses this to
    // get the length of a full circle.
    if (Vp == Sp) {
        res.DecelPoint = P;
        return res;
    }
    // An arc too short to reach the drive speed and come down again is driven at a reduced speed.
    const double diff0 = double(Vp * Vp - Sp * Sp);
    // Pulses needed to speed up and to slow down. With M = 10, A = D = 100, S = 100 and V = 1000,
    // both rates are 125000 and each ramp takes 99000000 / 250000 = 396, so arcs of up to 1584
    // pulses are driven slower.
    const double acc = diff0 / (2 * Acc), dec = diff0 / (2 * Dec);
    if (P <= 2 * acc + 2 * dec) {
        const double t = P / (Acc + Dec);
        const auto product = static_cast<uint64_t>(Acc * Dec * t);
        // The reduced speed is the one at which both ramps together take half of P, which meets
        // the limit above without a jump. For P = 1414 and the values above it is 9453, stored as
        // 945 after division by M.
        const double vr = std::sqrt(double(product + uint64_t(Sp * Sp)));
        if (!std::isfinite(vr))
            return fail("reduced speed not a number");
        res.ReducedSpeed = int32_t(int64_t(vr) / M);
        // Vp is rebuilt from the stored value so that the point fits the speed after rounding
        // down, here 9450. The floor at Sp keeps the difference of squares from going negative.
        Vp = int64_t(res.ReducedSpeed) * M;
        res.SpeedReduced = true;
        if (Vp < Sp)
            Vp = Sp;
    }
    const int64_t diff = Vp * Vp - Sp * Sp;
    const double d = arc.Short ? double(diff / int64_t(2 * Dec)) : double(diff) / (2 * Dec);
    bool nan = false;
    // Runs even without fixed line speed, so its failures reject the point in both modes; only its
    // pulse count is replaced by d. For a clockwise full circle with centre (1000, 0), P = 5656
    // and d = 396, the point is 5260 without fixed line speed and 5291 with it, where 396 shrinks
    // to 364.8.
    const std::optional<double> along = K7ArcDecelPulses(c, d, e, arc.Short, Sp, Vp, Dec, nan);
    if (!along)
        return fail("deceleration longer than the arc");
    double pulses = *along;
    if (!fixedLineSpeed)
        pulses = d;
    if (nan || !std::isfinite(pulses))
        return fail("a square root is not a number");
    if (pulses >= P)
        return fail("deceleration longer than the arc");
    res.DecelPoint = K7Trunc(P - pulses);
    // A remainder below one pulse is cut to 0, and 0 can't serve as a point.
    if (res.DecelPoint <= 0)
        return fail("deceleration longer than the arc");
    return res;
}

// ---- gear, distances, speeds

std::optional<std::pair<double, double>> TVX_DeviceKTR_7R::GearFactors(int numerator, int denominator) {
    if (numerator == 0 || denominator == 0)
        return std::nullopt;
    // The two factors are reciprocal: 2 over 5 gives 2.5 and 0.4.
    double perPulse = double(denominator) / numerator, perUnit = double(numerator) / denominator;
    return std::pair{perPulse == 0 ? 1.0 : perPulse, perUnit == 0 ? 1.0 : perUnit};
}

// Counts the digits before the decimal point: 2.5 gives 1 and 1000 gives 4. Values below 10,
// negative ones included, and values that aren't finite give 1; the count stops at 19.
int TVX_DeviceKTR_7R::DecimalDigitCount(double ratio) {
    if (!std::isfinite(ratio))
        return 1;
    const double t = std::trunc(ratio);
    int d = 1;
    while (d < 19 && std::trunc(std::pow(10.0, d)) <= t)
        ++d;
    return d;
}

// Converts a decimal text to pulses through the gear ratio in integer arithmetic, so no binary
// fraction can shift the rounding. "12.5" with 3 over 10 becomes 375 / 100 and rounds to 4. On
// refusal the reason goes to why, which may be null.
std::optional<int64_t> TVX_DeviceKTR_7R::ScaleDistance(const std::string& text, int64_t numerator,
                                                       int64_t denominator, std::string* why) {
    const auto refuse = [why](const std::string& w) {
        if (why)
            *why = w;
        return std::optional<int64_t>();
    };
    // A decimal number: optional sign, digits, optional fraction.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    __int128 mantissa = 0;
    int digits = 0, fraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            // Leading zeros count too. Eighteen digits keep the mantissa below 10^18, so its
            // product with a 64-bit numerator, and the denominator times its powers of ten, stay
            // within 128 bits.
            if (digits >= 18)
                return refuse("\"" + text + "\" has too many digits");
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            fraction += point ? 1 : 0;
        } else {
            return refuse("\"" + text + "\" is no number");
        }
    }
    if (digits == 0)
        return refuse("\"" + text + "\" is no number");
    if (numerator == 0 || denominator == 0)
        return refuse("the electronic gear has a zero term");
    __int128 num = mantissa * numerator, den = denominator;
    for (int f = 0; f < fraction; ++f)
        den *= 10;
    if (den < 0)
        num = -num, den = -den;
    // The sign is taken off before rounding and put back afterwards, so halves round away from
    // zero on both sides: -0.5 at a ratio of 1 gives -1.
    const bool neg = (num < 0) != negative;
    const __int128 a = num < 0 ? -num : num;
    const __int128 rounded = (a + den / 2) / den;
    const __int128 pulses = neg ? -rounded : rounded;
    if (pulses > 8388607 || pulses < -8388608)
        return refuse("the target is outside the controller's 24-bit range");
    return int64_t(pulses);
}

std::optional<int64_t> TVX_DeviceKTR_7R::RpmRegisterValue(int64_t rpm, double stepAngle, int64_t multiplier) {
    if (!std::isfinite(stepAngle) || stepAngle == 0 || multiplier == 0)
        return std::nullopt;
    // The step angle is a decimal text (1.8 is not exact in binary): a few units in the last place
    // of the quotient must not cut a whole pulse off.
    long double v = (360.0L / stepAngle) * rpm * (1.0L / 60.0L) / multiplier;
    // 360 / 1.8 comes out a hair under 200, so 60 rpm with multiplier 10 would be cut to 19
    // instead of 20 without this nudge.
    v += v * 1e-12L;
    // The result must fit an unsigned 16-bit register. Values between -1 and 0 pass and are cut to
    // 0.
    if (!std::isfinite(double(v)) || v >= 65536.0L || v <= -1.0L)
        return std::nullopt;
    return int64_t(v);
}

// Moves a speed to the next multiple of 10 or 100 rather than by a fixed amount: 37 goes up to 40
// or down to 30, and 40 up to 50 or down to 30. Going down, a result of 0 becomes 1. Any other
// step number returns the value unchanged, except that 0 becomes 1 going down.
int64_t TVX_DeviceKTR_7R::StepSpeedValue(int64_t value, int step, bool up) {
    const int64_t unit = step == 1 ? 10 : step == 2 ? 100 : 1;
    if (unit == 1)
        return up ? value : (value == 0 ? 1 : value);
    if (up)
        return value + (unit - value % unit);
    const int64_t rem = value % unit;
    const int64_t v = value - (rem != 0 ? rem : unit);
    return v == 0 ? 1 : v;
}

// ---- the parameter image

namespace {
// Places one named setting in the image. Offset counts from the address handed to K7FillFields, so
// the same table serves both axes. Key is looked up letter for letter and must keep the spelling
// used in the axis's map.
struct TK7ImageField {
    const char* Key;
    int Offset; // in the axis's part: the option byte, the home part or the motion set
    int Width;  // bits 1 (a flag at bit Bit), 16 or 32
    int Bit;
};
// Option flags (X byte 3, Y byte 1) and input levels (X byte 2, Y byte 0).
constexpr TK7ImageField K7OptionBits[] = {
    {"LimitStopMode", 0, 1, 0},     {"LimitActiveLevel", 0, 1, 1},   {"SCurve", 0, 1, 2},
    {"EndPulse", 0, 1, 3},          {"DecelerationValue", 0, 1, 4},  {"SoftwareLimit", 0, 1, 5},
    {"PowerOnHomeSearch", 0, 1, 6}, {"PowerOnProgramStart", 0, 1, 7}};
constexpr TK7ImageField K7InputBits[] = {{"Input0Level", 0, 1, 0}, {"Input1Level", 0, 1, 1}};
// Home search and step inputs (X at byte 4, Y at byte 14).
constexpr TK7ImageField K7HomeFields[] = {
    {"PositionCliear", 0, 1, 0},      {"NearHomeSignal", 0, 1, 2},       {"HomeSignalLevel", 0, 1, 3},
    {"ZSignalLevel", 0, 1, 4},        {"Step1Enable", 1, 1, 0},          {"Step1Direction", 1, 1, 1},
    {"Step2Enable", 1, 1, 2},         {"Step2Direction", 1, 1, 3},       {"Step3Enable", 1, 1, 4},
    {"Step3Direction", 1, 1, 5},      {"Step4Enable", 1, 1, 6},          {"Step4Direction", 1, 1, 7},
    {"HomeSearchLowSpeed", 2, 16, 0}, {"HomeSearchHighSpeed", 4, 16, 0}, {"HomeSearchOffset", 6, 32, 0}};
// The motion parameter set (X at byte 24, Y at byte 60).
constexpr TK7ImageField K7MotionFields[] = {
    {"SpeedMultiplier", 0, 16, 0},      {"AccelerationRate", 2, 16, 0},
    {"DecelerationRate", 4, 16, 0},     {"StartSpeed", 6, 16, 0},
    {"DriveSpeed1", 8, 16, 0},          {"DriveSpeed2", 10, 16, 0},
    {"DriveSpeed3", 12, 16, 0},         {"DriveSpeed4", 14, 16, 0},
    {"PostTimer1", 16, 16, 0},          {"PostTimer2", 18, 16, 0},
    {"PostTimer3", 20, 16, 0},          {"SoftwareLimitPlus", 22, 32, 0},
    {"SoftwareLimitMinus", 26, 32, 0},  {"EndPulseWidth", 30, 16, 0},
    {"PulseScaleNumerator", 32, 16, 0}, {"PulseScaleDenominator", 34, 16, 0}};

// A plain decimal whole number: an optional sign and digits, nothing else.
std::optional<int64_t> K7PlainInteger(const std::string& text) {
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // The 18-digit limit keeps the value within 64 bits. An empty text or a lone sign is refused
    // here too.
    if (text.size() <= i || text.size() - i > 18)
        return std::nullopt;
    int64_t value = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
        value = value * 10 + (text[k] - '0');
    }
    return text[0] == '-' ? -value : value;
}

template <size_t N>
void K7FillFields(uint8_t* at, const TK7ImageField (&fields)[N], const TVX_DeviceKTR_7R::TAxisKeys& keys,
                std::vector<std::string>& refused, const char* axis) {
    for (const TK7ImageField& f : fields) {
        const auto found = keys.find(f.Key);
        // A missing key and an empty text are treated alike: the flag is cleared or the number
        // becomes 0, and neither is reported as refused.
        const std::string text = found == keys.end() ? std::string() : found->second;
        uint8_t* p = at + f.Offset;
        if (f.Width == 1) {
            // Only the exact text "1" sets a flag. The other bits of the byte are left alone, so a
            // caller must clear those that no field covers.
            if (text == "1")
                *p = uint8_t(*p | (1u << f.Bit));
            else
                *p = uint8_t(*p & ~(1u << f.Bit));
            continue;
        }
        int64_t value = 0;
        if (!text.empty()) {
            // A text that isn't a whole number is stored as 0 and its name, such as
            // "X.StartSpeed", is added to the list.
            if (const auto n = K7PlainInteger(text))
                value = *n;
            else
                refused.push_back(std::string(axis) + "." + f.Key);
        }
        const auto u = static_cast<uint64_t>(value);
        // Stores the low Width bits, high byte first; -1 in 16 bits becomes FF FF.
        for (int b = f.Width / 8 - 1, k = 0; b >= 0; --b, ++k)
            p[k] = uint8_t(u >> (8 * b));
    }
}
} // namespace

bool TVX_DeviceKTR_7R::ParamBlock(int id, int& reg, int& offset, int& length) {
    // Register, offset and byte count for ids 350 to 354. The blocks follow each other without
    // gaps and cover bytes 0 to 101. The fourth holds Y's motion set and the jerk speeds of both
    // axes, 36 + 4 bytes.
    static constexpr int Blocks[5][3] = {
        {1000, 0, 4}, {1052, 4, 20}, {1102, 24, 36}, {1120, 60, 40}, {0, 100, 2}};
    if (id < 350 || id > 354)
        return false;
    reg = Blocks[id - 350][0];
    offset = Blocks[id - 350][1];
    length = Blocks[id - 350][2];
    return true;
}

// Fills bytes 0 to 99 from the two axes' settings and returns the names of the numbers it couldn't
// read; those are stored as 0, so the image is complete either way. Bytes 100 and 101 keep what
// they held.
std::vector<std::string> TVX_DeviceKTR_7R::FillParamImage(TParamImage& image, const TAxisKeys& x,
                                                          const TAxisKeys& y) {
    std::vector<std::string> refused;
    const struct {
        const TAxisKeys& Keys;
        const char* Name;
        int Inputs, Options, Home, Motion, Jerk;
    } axes[] = {{x, "X", 2, 3, 4, 24, 96}, {y, "Y", 0, 1, 14, 60, 98}};
    for (const auto& a : axes) {
        image[size_t(a.Inputs)] = 0; // bits 2-7 of the input levels are always 0
        image[size_t(a.Home)] = 0;   // as are bits 1 and 5-7 of the home flags
        K7FillFields(&image[size_t(a.Inputs)], K7InputBits, a.Keys, refused, a.Name);
        // Needs no clearing first, since the option fields cover all eight bits of the byte.
        K7FillFields(&image[size_t(a.Options)], K7OptionBits, a.Keys, refused, a.Name);
        K7FillFields(&image[size_t(a.Home)], K7HomeFields, a.Keys, refused, a.Name);
        K7FillFields(&image[size_t(a.Motion)], K7MotionFields, a.Keys, refused, a.Name);
        static constexpr TK7ImageField Jerk[] = {{"JerkSpeed", 0, 16, 0}};
        K7FillFields(&image[size_t(a.Jerk)], Jerk, a.Keys, refused, a.Name);
    }
    return refused;
}

// Sends one block of m_ParamImage as it stands; it doesn't refill the image, so that has to be up
// to date beforehand. An unknown id is traced and gives 0 without a transfer, otherwise the result
// is TransferWrite's.
int TVX_DeviceKTR_7R::WriteParamBlock(int id) {
    int reg = 0, offset = 0, length = 0;
    if (!ParamBlock(id, reg, offset, length)) {
        Trace("WriteParamBlock", "no parameter block " + std::to_string(id));
        return 0;
    }
    return TransferWrite(reg, m_ParamImage.data() + offset, length, id);
}
