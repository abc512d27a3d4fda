// The two-axis controller's own rules as tables: the step words of every command kind with the
// cross-axis copies and the rows near the end of the program, the transfer blocks of program
// memory, the manual deceleration point of circle steps (and the inputs it refuses), the gear's
// factors and place values on the parameter page, the distances of the direct moves, the RPM
// conversion, the speed steps, the run-status texts and the parameter image of the older editor's keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../common/QVTestApp.h"
#include "ClsActionBase.h"
#include "ClsMDeviceKTR_7R.h"
#include "MotionRoad.h"

namespace {

using TDevice = TVX_DeviceKTR_7R;
using TRow = TDevice::TProgData;

// Each byte becomes two capital digits, high half first, with one space between bytes and none at
// the ends: 0xEE, 0x00 gives "EE 00". A byte therefore starts at every third character, which the
// substr checks further down rely on. A length of 0 gives an empty text.
std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Builds a row whose Enc fields and plain fields agree, so a test does not depend on which of the
// two sets the encoder reads. Values go in from field 0, and fields past the end of the list keep
// the row's defaults. The list's length is not checked against the arrays, so a caller must not
// give more values than they hold.
TRow Row(int x, std::vector<int32_t> vx, int y = 0, std::vector<int32_t> vy = {}) {
    TRow r;
    r.EncCmdX = r.CmdX = x;
    r.EncCmdY = r.CmdY = y;
    for (size_t i = 0; i < vx.size(); ++i)
        r.EncValueX[i] = r.ValueX[i] = vx[i];
    for (size_t i = 0; i < vy.size(); ++i)
        r.EncValueY[i] = r.ValueY[i] = vy[i];
    return r;
}

// Drive and start speed equal: the point is the whole arc.
TDevice::TArcSpeeds EvenSpeeds() {
    // Only the first drive speed equals the start speed. A circle step at a higher level therefore
    // does have a deceleration to work out, and its point is no longer the plain pulse count.
    TDevice::TArcSpeeds s;
    s.Multiplier = 1;
    s.Accel = s.Decel = 100;
    s.Start = 1000;
    s.Drive = {1000, 2000, 4000, 8000};
    return s;
}

// Program memory as bytes: 200 steps of 4 bytes for X, then the same for Y from byte 800. Step 7
// is at bytes 28-31 and at 828-831. The image starts filled with 0xFF, which is also the word of
// an empty step, so "FF FF FF FF" in a test means either left alone or written as empty.
struct TImage {
    std::array<uint8_t, 1600> Bytes;
    TImage() { Bytes.fill(0xFF); }
    std::string X(int step) const { return Hex(&Bytes[size_t(4 * step)], 4); }
    std::string Y(int step) const { return Hex(&Bytes[size_t(800 + 4 * step)], 4); }
};

// Both words of one row are compared as text after encoding. In ABS and INC the first byte is
// 0x80, plus 1 for ABS, the level index x 2, the timer x 8, 0x20 for the end pulse and 0x40 for
// both. INC with level index 3, timer 1 and both flags gives 0x80 + 6 + 8 + 0x20 + 0x40 = 0xEE.
// The other three bytes are the position in two's complement, so -1 is FF FF FF.
TEST(Ktr7rDeviceWords, EachCommandKindEncodesToItsWord) {
    const struct {
        // Used only in failure messages, so that a failing row of the table can be told from the
        // others.
        const char* what;
        TRow row;
        const char* x;
        const char* y;
    } cases[] = {
        {"empty row", Row(0, {}), "FF FF FF FF", "FF FF FF FF"},
        {"ABS -1 at level 1", Row(1, {-1, 0, 0, 0, 0}), "81 FF FF FF", "FF FF FF FF"},
        {"INC 256, level 4, timer 1, end pulse, both", Row(2, {256, 3, 1, 1, 1}), "EE 00 01 00",
         "FF FF FF FF"},
        {"HOM with end pulse", Row(3, {1, 0}), "21 FF FF FF", "FF FF FF FF"},
        {"TIM 1000 ms", Row(8, {1000}), "09 FF 03 E8", "FF FF FF FF"},
        {"JMP 199", Row(9, {199}), "05 FF 00 C7", "FF FF FF FF"},
        {"REP 10", Row(10, {10}), "06 0A FF FF", "FF FF FF FF"},
        {"RPE", Row(11, {}), "07 FF FF FF", "FF FF FF FF"},
        {"ICJ port 14 to step 3", Row(12, {14, 3}), "02 0E 00 03", "FF FF FF FF"},
        {"IRD port 2", Row(13, {2}), "0A 02 FF FF", "FF FF FF FF"},
        {"OPC port 2 ON", Row(14, {2, 1}), "03 82 FF FF", "FF FF FF FF"},
        {"OPT port 1, next step, 1000 ms", Row(15, {1, 1, 1000}), "04 81 03 E8", "FF FF FF FF"},
        {"NOP", Row(16, {}), "0B FF FF FF", "FF FF FF FF"},
        {"END", Row(17, {}), "08 FF FF FF", "FF FF FF FF"},
        {"Y program alone", Row(0, {}, 9, {5}), "FF FF FF FF", "05 FF 00 05"},
        {"LID to (1000, -1000)", Row(4, {1000, -1000, 0, 0, 0, 0}), "40 00 03 E8", "10 FF FC 18"},
        // The Y word takes the X command's both bit.
        {"X ABS both, Y INC not", Row(1, {5, 0, 0, 0, 1}, 2, {7, 0, 0, 0, 0}), "C1 00 00 05", "C0 00 00 07"},
        {"X INC not both, Y ABS both", Row(2, {5, 0, 0, 0, 0}, 1, {7, 0, 0, 0, 1}), "80 00 00 05",
         "81 00 00 07"},
        {"both HOM, X both", Row(3, {0, 1}, 3, {0, 0}), "11 FF FF FF", "11 FF FF FF"},
        {"unknown X kind", Row(40, {1}), "FF FF FF FF", "FF FF FF FF"},
    };
    // Eighteen entries give kinds 0 to 17 a place in the table. Kind 40 of the last case lies
    // beyond it.
    std::vector<TDevice::TProgType> types(18);
    // Each case is taken by copy because EncodeRow may change the row it is given, as the check on
    // EncCmdX after the loop shows, while the table itself is const.
    for (auto c : cases) {
        TImage image;
        // Step 7 rather than step 0, so an error in the step's offset would show. The word has to
        // land at byte 28 for X and at byte 828 for Y.
        ASSERT_TRUE(TDevice::EncodeRow(image.Bytes.data(), 7, c.row, EvenSpeeds(), &types)) << c.what;
        EXPECT_EQ(image.X(7), c.x) << c.what;
        EXPECT_EQ(image.Y(7), c.y) << c.what;
        EXPECT_EQ(image.X(8), "FF FF FF FF") << c.what << ": nothing past the row";
    }
    // Kept in a variable of its own because the row is examined after the call: the unknown kind
    // is replaced in the row itself, not only in the words.
    TRow unknown = Row(40, {1});
    TImage image;
    TDevice::EncodeRow(image.Bytes.data(), 0, unknown, EvenSpeeds(), &types);
    EXPECT_EQ(unknown.EncCmdX, 0) << "a kind without a word is taken as empty";
}

// The deceleration point is split over the step's second word in both areas: the low three bytes
// go to X and the top byte to Y. 5656 is 0x00001618, so X holds 00 16 18 after its code byte and Y
// holds 00 after 0x70.
TEST(Ktr7rDeviceWords, CircleStepsCarryTheirDecelerationPointInBothAreas) {
    // A full circle of radius 1000 with equal speeds: the point is 8 r / sqrt 2 = 5656 (0x1618).
    TImage image;
    // The fields of a CID are radius, fixed line speed, speed, timer and end pulse. Speed index 0
    // picks the even speed.
    TRow cid = Row(5, {1000, 0, 0, 0, 0});
    // The table of kinds may be left out: with a null pointer the step is still encoded.
    ASSERT_TRUE(TDevice::EncodeRow(image.Bytes.data(), 10, cid, EvenSpeeds(), nullptr));
    EXPECT_EQ(image.X(10), "40 00 03 E8");
    EXPECT_EQ(image.X(11), "40 00 16 18");
    EXPECT_EQ(image.Y(10), "20 FF FF FF");
    EXPECT_EQ(image.Y(11), "70 00 00 00");
    // A CID takes exactly two rows, so the word after them must still be untouched.
    EXPECT_EQ(image.X(12), "FF FF FF FF");
    // A point that cannot be used turns every word of the step into zeros, in both areas.
    TDevice::TArcSpeeds none = EvenSpeeds();
    // A multiplier of 0 makes the point's calculation report an error, which is one of the inputs
    // listed in the test of degenerate inputs.
    none.Multiplier = 0;
    TImage zero;
    TRow fid = Row(6, {-1000, -2000, 0, 0, 0, 0, 0, 0});
    // The result is still true here. An unusable point changes what is written, while false is
    // kept for a step that does not fit before the end of the program.
    ASSERT_TRUE(TDevice::EncodeRow(zero.Bytes.data(), 20, fid, none, nullptr));
    // A FID takes three rows, which makes six words over the two areas. The image began as 0xFF,
    // so zeros can only have come from the encoder.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(zero.X(20 + k), "00 00 00 00") << k;
        EXPECT_EQ(zero.Y(20 + k), "00 00 00 00") << k;
    }
    EXPECT_EQ(zero.X(23), "FF FF FF FF");
    // A half circle clockwise from the centre's left: FID words and the point's high byte in Y.
    TImage half;
    // In field order: centre X 1000, end X 2000, centre Y 0, end Y 0, no fixed line speed, speed
    // index 1, timer 2, end pulse. The arc starts at (0, 0), which is why the end at (2000, 0)
    // makes it a half circle.
    TRow arc = Row(6, {1000, 2000, 0, 0, 0, 1, 2, 1});
    ASSERT_TRUE(TDevice::EncodeRow(half.Bytes.data(), 0, arc, EvenSpeeds(), nullptr));
    EXPECT_EQ(half.X(0), "69 00 03 E8") << "code 0x40 + level 2 + timer 2 x 4 + end pulse x 32";
    EXPECT_EQ(half.X(1), "40 00 07 D0");
    EXPECT_EQ(half.Y(0), "30 00 00 00");
    EXPECT_EQ(half.Y(1), "40 00 00 00");
    // Only the code byte and the unused last two bytes are compared here. Characters 3 and 4, the
    // high byte of the point, are skipped, because at this level the point depends on the
    // deceleration and not on the pulse count alone.
    EXPECT_EQ(half.Y(2).substr(0, 2), "80");
    EXPECT_EQ(half.Y(2).substr(6), "FF FF");
    EXPECT_EQ(half.X(2).substr(0, 2), "40");
}

// A step of k rows can start no later than row 200 - k: one row for kind 4, two for kind 5, three
// for kinds 6 and 7, four for kind 18. The refusal has to come before the first byte is written,
// otherwise a program could end with half a step.
TEST(Ktr7rDeviceWords, TwoAxisStepsNearTheEndAreRefusedAndWriteNothing) {
    const struct {
        int kind;
        int lastRow; // the last row it still fits
    } cases[] = {{4, 199}, {5, 198}, {6, 197}, {7, 197}, {18, 196}};
    // Starts one row before the limit, so each kind is seen to fit twice before the refusals
    // begin. Kind 18 runs from 195 to 199, with 195 and 196 accepted. Kind 4 fits on every row
    // tried.
    for (const auto& c : cases)
        for (int n = c.lastRow - 1; n <= 199; ++n) {
            TImage image;
            // A copy of the untouched image, against which a refused step is compared byte by
            // byte.
            const TImage before = image;
            // One list serves all five kinds. Its ten values cover kind 18, which has the most
            // fields, and the others take as many from the front as they need.
            TRow row = Row(c.kind, {100, 0, 100, 0, 0, 0, 0, 0, 1, 0});
            const bool fits = TDevice::EncodeRow(image.Bytes.data(), n, row, EvenSpeeds(), nullptr);
            EXPECT_EQ(fits, n <= c.lastRow) << "kind " << c.kind << " at " << n;
            if (!fits) {
                EXPECT_EQ(image.Bytes, before.Bytes) << "kind " << c.kind << " at " << n;
            }
        }
}

// Blocks come in groups of three with 32, 32 and 36 bytes, which is 16 + 16 + 18 = 50 registers.
// Sixteen groups make the 800 registers. Block 24 is the third of the eighth group, so it starts
// at 50 + 7 x 50 + 32 = 432, and block 25 opens the Y half at 450.
TEST(Ktr7rDeviceWords, FortyEightBlocksCoverProgramMemoryOnce) {
    const struct {
        int block, reg, length;
    } cases[] = {{1, 50, 32},   {2, 66, 32},   {3, 82, 36},  {4, 100, 32},
                 {24, 432, 36}, {25, 450, 32}, {48, 832, 36}};
    for (const auto& c : cases) {
        int reg = 0, length = 0;
        ASSERT_TRUE(TDevice::GetProgBlockAddress(c.block, reg, length)) << c.block;
        EXPECT_EQ(reg, c.reg) << c.block;
        EXPECT_EQ(length, c.length) << c.block;
    }
    int next = 50;
    for (int b = 1; b <= 48; ++b) {
        int reg = 0, length = 0;
        ASSERT_TRUE(TDevice::GetProgBlockAddress(b, reg, length));
        EXPECT_EQ(reg, next) << b;
        // Lengths are in bytes and a register holds two of them, hence the halving. If each block
        // starts where the one before ended, there can be neither a gap nor an overlap.
        next = reg + length / 2;
    }
    EXPECT_EQ(next, 850) << "registers 50-849, 800 registers";
    int reg = 0, length = 0;
    // Block numbers run from 1 to 48. The numbers just outside are refused instead of giving an
    // address outside program memory.
    EXPECT_FALSE(TDevice::GetProgBlockAddress(0, reg, length));
    EXPECT_FALSE(TDevice::GetProgBlockAddress(49, reg, length));
}

// The older editor's keys of both axes become the five parameter blocks byte for byte.
TEST(Ktr7rDeviceParamImage, TheKeysOfBothAxesFillTheFiveBlocks) {
    // Keys that an axis does not give are written as 0, not skipped: Y has no DecelerationRate
    // here and its place in block 353 reads 00 00 although the image was filled with 0xAA.
    const TDevice::TAxisKeys x = {{"LimitStopMode", "1"},
                                  {"SCurve", "1"},
                                  {"PowerOnProgramStart", "1"},
                                  {"Input1Level", "1"},
                                  {"PositionCliear", "1"},
                                  {"ZSignalLevel", "1"},
                                  {"Step1Enable", "1"},
                                  {"Step4Direction", "1"},
                                  {"HomeSearchLowSpeed", "100"},
                                  {"HomeSearchHighSpeed", "2000"},
                                  {"HomeSearchOffset", "-2"},
                                  {"SpeedMultiplier", "1"},
                                  {"AccelerationRate", "250"},
                                  {"DecelerationRate", "260"},
                                  {"StartSpeed", "100"},
                                  {"DriveSpeed1", "1000"},
                                  {"DriveSpeed2", "2000"},
                                  {"DriveSpeed3", "4000"},
                                  {"DriveSpeed4", "8000"},
                                  {"PostTimer1", "1"},
                                  {"PostTimer2", "2"},
                                  {"PostTimer3", "3"},
                                  {"SoftwareLimitPlus", "8388607"},
                                  {"SoftwareLimitMinus", "-1000"},
                                  {"EndPulseWidth", "10"},
                                  {"PulseScaleNumerator", "1000"},
                                  {"PulseScaleDenominator", "1"},
                                  {"JerkSpeed", "300"}};
    const TDevice::TAxisKeys y = {{"LimitActiveLevel", "1"},
                                  {"SoftwareLimit", "1"},
                                  {"Input0Level", "1"},
                                  {"NearHomeSignal", "1"},
                                  {"HomeSignalLevel", "1"},
                                  {"Step2Enable", "1"},
                                  {"Step3Direction", "1"},
                                  {"HomeSearchLowSpeed", "50"},
                                  {"HomeSearchOffset", "65536"},
                                  {"SpeedMultiplier", "1000"},
                                  {"AccelerationRate", "65535"},
                                  {"StartSpeed", "1"},
                                  {"SoftwareLimitPlus", "16777216"},
                                  {"PulseScaleNumerator", "5"},
                                  {"PulseScaleDenominator", "10"},
                                  {"JerkSpeed", "1"}};
    TDevice::TParamImage image{};
    image.fill(0xAA); // whatever was there before is overwritten, the command word excepted
    // The result lists the keys whose text was refused, so an empty list means that each text
    // given could be used.
    EXPECT_TRUE(TDevice::FillParamImage(image, x, y).empty());
    // Block 350 holds the Y mode word before the X one: 01 22 is Y with bits 1, 5 and 8, and 02 85
    // is X with bits 0, 2, 7 and 9. Block 351 has X, then Y. Blocks 352 and 353 hold the values of
    // X and of Y, except that both jerk speeds stand at the end of 353: 01 2C for X and 00 01 for
    // Y.
    const struct {
        int id, reg, length;
        const char* bytes;
    } blocks[] = {
        {350, 1000, 4, "01 22 02 85"},
        {351, 1052, 20, "11 81 00 64 07 D0 FF FF FF FE 0C 24 00 32 00 00 00 01 00 00"},
        {352, 1102, 36,
         "00 01 00 FA 01 04 00 64 03 E8 07 D0 0F A0 1F 40 00 01 00 02 00 03 00 7F FF FF FF FF FC 18 00 0A "
         "03 E8 00 01"},
        {353, 1120, 40,
         "03 E8 FF FF 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 "
         "00 05 00 0A 01 2C 00 01"},
        {354, 0, 2, "AA AA"},
    };
    int covered = 0;
    for (const auto& b : blocks) {
        // Starting from -1 tells a block that really has register 0, as 354 does, from a call that
        // never set its results.
        int reg = -1, offset = -1, length = -1;
        ASSERT_TRUE(TDevice::ParamBlock(b.id, reg, offset, length)) << b.id;
        EXPECT_EQ(reg, b.reg) << b.id;
        EXPECT_EQ(length, b.length) << b.id;
        EXPECT_EQ(offset, covered) << b.id << ": the blocks follow each other in the image";
        covered = offset + length;
        EXPECT_EQ(Hex(&image[size_t(offset)], size_t(length)), b.bytes) << b.id;
    }
    // 4 + 20 + 36 + 40 + 2 bytes: the five blocks and nothing else make up the image.
    EXPECT_EQ(covered, 102);
    int reg = 0, offset = 0, length = 0;
    EXPECT_FALSE(TDevice::ParamBlock(349, reg, offset, length));
    EXPECT_FALSE(TDevice::ParamBlock(355, reg, offset, length));
}

// How a key's text becomes a bit or a value.
TEST(Ktr7rDeviceParamImage, BitsTakeOnlyOneAndNumbersArePlainDecimals) {
    // Whole numbers too large for their field are cut to its low bytes and not refused: 70000 is
    // 0x11170 and leaves 11 70, and 4294967297 leaves 1 in four bytes. Text that is not a plain
    // whole number, such as 12.5 or 1e3, writes 0 and is reported.
    const struct {
        const char* key;
        const char* text;
        // Offset in the whole image, counted over the blocks: StartSpeed of X is the fourth value
        // of block 352, which begins at byte 24, so 24 + 6 = 30.
        int byte;
        const char* bytes;
        bool refused;
    } cases[] = {
        {"SCurve", "1", 3, "04", false},
        {"SCurve", "0", 3, "00", false},
        {"SCurve", "2", 3, "00", false},
        {"SCurve", " 1", 3, "00", false},
        {"SCurve", "true", 3, "00", false},
        {"StartSpeed", "65535", 30, "FF FF", false},
        {"StartSpeed", "65536", 30, "00 00", false},
        {"StartSpeed", "70000", 30, "11 70", false},
        {"StartSpeed", "-1", 30, "FF FF", false},
        {"StartSpeed", "+7", 30, "00 07", false},
        {"StartSpeed", "12.5", 30, "00 00", true},
        {"StartSpeed", "1e3", 30, "00 00", true},
        {"StartSpeed", "-", 30, "00 00", true},
        {"StartSpeed", "", 30, "00 00", false},
        {"SoftwareLimitPlus", "4294967297", 46, "00 00 00 01", false},
        {"HomeSearchOffset", "-16777216", 10, "FF 00 00 00", false},
    };
    for (const auto& c : cases) {
        TDevice::TParamImage image{};
        // With 0xFF in place beforehand, an expected 00 proves that the field was written.
        image.fill(0xFF);
        const std::vector<std::string> refused = TDevice::FillParamImage(image, {{c.key, c.text}}, {});
        // The field's size is taken from the expected text, three characters a byte less the last
        // space: "00 00" has 5 characters, (5 + 1) / 3 = 2 bytes.
        const size_t width = (std::strlen(c.bytes) + 1) / 3;
        EXPECT_EQ(Hex(&image[size_t(c.byte)], width), c.bytes) << c.key << " = '" << c.text << "'";
        // A refused key is reported with its axis in front, as in X.StartSpeed, since the same key
        // exists for both axes.
        EXPECT_EQ(refused, c.refused ? std::vector<std::string>{std::string("X.") + c.key}
                                     : std::vector<std::string>{})
            << c.key << " = '" << c.text << "'";
    }
}

// The arguments are multiplier, acceleration, deceleration, start speed, drive speed, centre X and
// Y, end X and Y, then two flags: clockwise, and fixed line speed. The result is the arc's pulse
// count less the pulses needed to slow down. An end point equal to the start (0, 0) stands for a
// full circle.
TEST(Ktr7rDeviceDecel, PointsOfFullCirclesAndShortArcs) {
    // Equal drive and start speed: no deceleration, the point is the pulse count.
    TDevice::DecelPointResult r =
        TDevice::CalculateManualDecelPoint(1, 100, 100, 1000, 1000, 1000, 0, 0, 0, true, true);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.DecelPoint, 5656);
    // Without the fixed line speed the deceleration is the straight distance:
    // d = (1000^2 - 100^2) / (2 x 100 x 125) = 39.6.
    r = TDevice::CalculateManualDecelPoint(1, 100, 100, 100, 1000, 1000, 0, 0, 0, true, false);
    EXPECT_FALSE(r.Error);
    EXPECT_FALSE(r.SpeedReduced);
    // 5656 less 39.6 is 5616.4, and the fraction is dropped.
    EXPECT_EQ(r.DecelPoint, 5616);
    // With it the arc's correction counts fewer pulses than the straight distance, never more.
    r = TDevice::CalculateManualDecelPoint(1, 100, 100, 100, 1000, 1000, 0, 0, 0, true, true);
    EXPECT_FALSE(r.Error);
    // The corrected deceleration is not worked out here, only bounded: it may take no more than
    // the straight distance, and it must take something, since the drive speed is above the start
    // speed.
    EXPECT_GE(r.DecelPoint, 5616);
    EXPECT_LT(r.DecelPoint, 5656);
    // A short counterclockwise arc in one octant, from (-1000, 0) to (-960, -280) around the
    // centre: 280 pulses, too short for drive speed 8000, so the speed is lowered:
    // t = 280 / 2500, V' = trunc(sqrt(1250 x 1250 x t + 100^2)) = 430, d = (430^2 - 100^2) div 2500 = 69.
    r = TDevice::CalculateManualDecelPoint(1, 10, 10, 100, 8000, 1000, 0, 40, -280, false, false);
    EXPECT_FALSE(r.Error);
    EXPECT_TRUE(r.SpeedReduced);
    EXPECT_EQ(r.ReducedSpeed, 430);
    // The 280 pulses of the arc less the 69 needed to come down from the lowered speed.
    EXPECT_EQ(r.DecelPoint, 211);
}

// Each case spoils one condition of the calculation. In the last one the end (10, 10) is at 990^2
// + 10^2 = 980200 squared from the centre, not at 1000000. A caller has to look at Error: a point
// of 0 alone does not say why.
TEST(Ktr7rDeviceDecel, DegenerateInputsAreFlaggedUnusable) {
    const struct {
        const char* what;
        int32_t M, A, D, S, V, CX, CY, EX, EY;
    } cases[] = {
        {"radius 0", 1, 100, 100, 100, 1000, 0, 0, 0, 0},
        {"deceleration 0", 1, 100, 0, 100, 1000, 1000, 0, 0, 0},
        {"acceleration 0", 1, 0, 100, 100, 1000, 1000, 0, 0, 0},
        {"multiplier 0", 0, 100, 100, 100, 1000, 1000, 0, 0, 0},
        {"drive below start speed", 1, 100, 100, 1000, 100, 1000, 0, 0, 0},
        {"end point off the circle", 1, 100, 100, 100, 1000, 1000, 0, 10, 10},
    };
    for (const auto& c : cases) {
        const TDevice::DecelPointResult r =
            TDevice::CalculateManualDecelPoint(c.M, c.A, c.D, c.S, c.V, c.CX, c.CY, c.EX, c.EY, true, true);
        EXPECT_TRUE(r.Error) << c.what;
        EXPECT_EQ(r.DecelPoint, 0) << c.what;
    }
}

// The stored number stays a whole number and the place value moves the point: 20480 at 1000 pulses
// a unit is shown with three decimals as 20.480. At 1 to 4 one pulse is four units, so the number
// itself becomes 20480 x 4 = 81920 and the limits grow by the same factor.
TEST(Ktr7rDeviceGear, ThePagesLimitsAndOffsetsAreShownInDisplayUnits) {
    TestApp();
    struct TCase {
        int numerator, denominator;
        int64_t raw;
        int64_t value;
        int decimals;
        double min, max;
    } cases[] = {
        {1000, 1, 20480, 20480, 3, -8388.608, 8388.607},
        {1, 1, 20480, 20480, 0, -8388608, 8388607},
        {10, 1, 20485, 20485, 1, -838860.8, 838860.7},
        // A place value of 6: five decimals, the value not 10 times too small.
        {100000, 1, 20480, 20480, 5, -83.88608, 83.88607},
        // Below 1 pulse a unit: whole units.
        {1, 4, 20480, 81920, 0, -33554432, 33554428},
    };
    for (const TCase& c : cases) {
        TDevice device;
        TTList<__TParamValues*> groups;
        // The device reads its values by fixed position in this list, so the list has to be long
        // enough for the highest position used.
        for (int k = 0; k < 90; ++k)
            groups.Add(new __TParamValues);
        groups[22]->Value.Value = c.raw;
        groups[41]->Value.Value = c.raw;
        // Entries 25 and 26 are the numerator and denominator from which the X factors are made.
        // They have to be in place before the call, which scales the other entries by them.
        groups[25]->Value.Value = c.numerator;
        groups[26]->Value.Value = c.denominator;
        groups[67]->Value.Value = 1;
        groups[68]->Value.Value = 1;
        device.OnBeforePropData(&groups);
        const TParamValue& v = groups[22]->Value;
        EXPECT_EQ(v.Value, c.value) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(v.Decimal, c.decimals) << c.numerator << "/" << c.denominator;
        EXPECT_NEAR(v.Min, c.min, 1e-6) << c.numerator << "/" << c.denominator;
        EXPECT_NEAR(v.Max, c.max, 1e-6) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(groups[41]->Value.Min, 0) << "the home offset starts at 0";
        // The entries were made with new above, so the test frees them itself. The checks before
        // this are EXPECT and not ASSERT, so a failure still reaches this loop.
        for (__TParamValues* g : groups)
            delete g;
    }
    // A zero gear term keeps the factors (1 before the first valid read, then the last valid).
    TDevice device;
    TTList<__TParamValues*> groups;
    for (int k = 0; k < 90; ++k)
        groups.Add(new __TParamValues);
    groups[25]->Value.Value = 0;
    groups[26]->Value.Value = 1;
    device.OnBeforePropData(&groups);
    EXPECT_EQ(device.m_PulsesPerUnit_X, 1.0);
    EXPECT_EQ(device.m_UnitsPerPulse_X, 1.0);
    // With the denominator still 1 from before, this is the first valid ratio. The next call then
    // spoils only the denominator, and all the values of 1000 to 1 must stay, including the stored
    // denominator.
    groups[25]->Value.Value = 1000;
    device.OnBeforePropData(&groups);
    groups[26]->Value.Value = 0;
    device.OnBeforePropData(&groups);
    EXPECT_EQ(device.m_PulsesPerUnit_X, 1000.0);
    EXPECT_EQ(device.m_Numerator_X, 1000);
    EXPECT_EQ(device.m_Denominator_X, 1);
    for (__TParamValues* g : groups)
        delete g;
}

// The count is that of the digits before the decimal point, and never less than 1, also for
// negative, infinite or undefined ratios. The decimals shown on the page are one less: 1000 has
// four digits and gives three decimals.
TEST(Ktr7rDeviceGear, PlaceValuesOfDisplayRatios) {
    const std::pair<double, int> cases[] = {{0.5, 1},    {-3, 1},       {1, 1},    {9.99, 1},   {10, 2},
                                            {99, 2},     {100, 3},      {1000, 4}, {9999.9, 4}, {10000, 5},
                                            {250000, 6}, {INFINITY, 1}, {NAN, 1}};
    for (const auto& [ratio, digits] : cases)
        EXPECT_EQ(TDevice::DecimalDigitCount(ratio), digits) << ratio;
    // A zero in either term gives no factors at all. Otherwise the first factor is units per pulse
    // and the second pulses per unit.
    EXPECT_FALSE(TDevice::GearFactors(0, 1));
    EXPECT_FALSE(TDevice::GearFactors(1, 0));
    EXPECT_EQ(TDevice::GearFactors(1000, 1)->first, 0.001);
    EXPECT_EQ(TDevice::GearFactors(1000, 1)->second, 1000);
}

// The text is multiplied by numerator / denominator and rounded to whole pulses. The result must
// fit the signed 24-bit range -8388608 to 8388607: 5000 x 2000 = 10000000 is refused although the
// typed number is small.
TEST(Ktr7rDeviceMoves, DistancesBecomePulsesWithTheExactRatio) {
    const struct {
        const char* text;
        int64_t num, den;
        std::optional<int64_t> pulses;
    } cases[] = {
        {"1000", 10, 5, 2000},
        {"5", 1, 1, 5},
        {"-5", 1, 1, -5},
        {"12.5", 1000, 1, 12500},
        {"1", 1, 2, 1},   // 0.5 pulse rounds to 1, not 0
        {"3", 2, 3, 2},   // a ratio below 1
        {"10", 3, 2, 15}, // 1.5 is not taken as 1
        {"-7", 1, -1, 7},
        {"8388607", 1, 1, 8388607},
        {"-8388608", 1, 1, -8388608},
        {"8388608", 1, 1, std::nullopt}, // would wrap to the other sign
        {"5000", 2000, 1, std::nullopt},
        {"1", 0, 1, std::nullopt},
        {"1", 1, 0, std::nullopt},
        {"", 1, 1, std::nullopt},
        {"abc", 1, 1, std::nullopt},
        {"--5", 1, 1, std::nullopt},
        {"1.2.3", 1, 1, std::nullopt},
        {"-", 1, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(TDevice::ScaleDistance(c.text, c.num, c.den, &why), c.pulses) << '"' << c.text << '"';
        // The reason is filled in exactly when there is no result, so a caller can show it without
        // a further test.
        EXPECT_EQ(why.empty(), c.pulses.has_value()) << '"' << c.text << "\" " << why;
    }
}

// The value is pulses per second divided by the multiplier. 60 rpm is one turn a second, and 360 /
// 1.8 = 200 pulses, or 20 with multiplier 10. 360 / 7 = 51.4 gives 51, and a result below one
// gives 0. At 8000 rpm and 0.001 degrees there would be 48000000, which is refused.
TEST(Ktr7rDeviceSpeeds, RpmConversionAndSpeedSteps) {
    const struct {
        int64_t rpm;
        double angle;
        int64_t multiplier;
        std::optional<int64_t> value;
    } rpm[] = {
        {60, 1.8, 1, 200},
        {60, 1.8, 10, 20},
        {60, 1.8, 1000, 0},
        {60, 1.0, 7, 51},
        {10, 1.8, 1000, 0},
        {60, 0, 1, std::nullopt},
        {60, 1.8, 0, std::nullopt},
        {60, NAN, 1, std::nullopt},
        {60, INFINITY, 1, std::nullopt},
        {8000, 0.001, 1, std::nullopt},
    };
    for (const auto& c : rpm)
        EXPECT_EQ(TDevice::RpmRegisterValue(c.rpm, c.angle, c.multiplier), c.value)
            << c.rpm << " rpm, " << c.angle << " degrees, x" << c.multiplier;
    // Step 1 moves to the next multiple of 10 in the chosen direction and step 2 to the next
    // multiple of 100: 125 goes up to 130 and down to 120. Step 0 leaves 120 as it is. A result
    // below 1 becomes 1, as with 60 going down by hundreds.
    const struct {
        int64_t value;
        int step;
        bool up;
        int64_t stepped;
    } steps[] = {{120, 1, true, 130}, {125, 1, true, 130}, {120, 1, false, 110}, {125, 1, false, 120},
                 {60, 2, false, 1},   {120, 0, true, 120}, {0, 0, false, 1},     {150, 2, true, 200}};
    for (const auto& c : steps)
        EXPECT_EQ(TDevice::StepSpeedValue(c.value, c.step, c.up), c.stepped)
            << c.value << " step " << c.step << (c.up ? " up" : " down");
}

// A command's number is its index in the table, so the order of the entries must not change. The
// newer firmware adds one entry at the end and leaves the numbers of the others alone.
TEST(Ktr7rDeviceCommands, TheCommandTableFollowsTheFirmware) {
    TestApp();
    TDevice device;
    EXPECT_EQ(device.m_ProgTypes.size(), 18u);
    EXPECT_EQ(device.m_ProgDataList.size(), 200u);
    EXPECT_EQ(device.GetProgramAxisCount(), 2);
    EXPECT_EQ(device.m_DeviceType, mdKTR7R);
    EXPECT_EQ(device.m_RetryList.size(), 500u);
    device.m_NewFirmware = true;
    // The flag alone changes nothing: the table has to be built again after it is set.
    device.InitProgCommandInfo();
    // An ASSERT, because entry 18 is read right below and does not exist in the shorter table.
    ASSERT_EQ(device.m_ProgTypes.size(), 19u);
    EXPECT_EQ(device.m_ProgTypes[18].Name, "FRID");
    EXPECT_EQ(device.m_ProgTypes[18].Edits.size(), 10u);
    EXPECT_TRUE(device.m_ProgTypes[0].Edits.empty());
    EXPECT_TRUE(device.m_ProgTypes[16].Caption.empty());
    EXPECT_EQ(device.m_ProgTypes[5].Edits[0].MinValue, 0) << "the radius is never negative";
    EXPECT_EQ(device.m_ProgTypes[10].Edits[0].MinValue, 1);
    EXPECT_EQ(device.m_ProgTypes[10].Edits[0].DefValue, 10);
    TTList<std::string> texts;
    MotionTexts(texts);
    device.ModelChange();
    device.SetViewForm(&texts);
    EXPECT_EQ(device.m_ProgTypes[0].Name, "---") << "the empty step's mnemonic follows the language";
}

// The code is looked up as a whole and not bit by bit: 9 is 1 + 8 and has a text of its own, while
// 3 is not in the list and gives the ready text. The listed error codes also ask for a forced
// stop.
TEST(Ktr7rDeviceStatus, RunStatusCodesGiveTheirTexts) {
    TestApp();
    TDevice device;
    TTList<std::string> texts;
    MotionTexts(texts);
    device.SetViewForm(&texts);
    // The program texts carry the step of the axis concerned, so the two numbers differ here to
    // show a mix-up: code 36 must give 3, 7 in that order.
    device.m_CurStepX = 3;
    device.m_CurStepY = 7;
    const struct {
        int code;
        const char* text;
        bool stop;
    } cases[] = {
        {0, "Ready", false},
        {1, "X Driving", false},
        {5, "X Driving", false},
        {8, "Y Driving", false},
        {9, "X and Y Driving", false},
        {2, "X Home Search", false},
        {194, "X Home Search", false},
        {16, "Y Home Search", false},
        {18, "X and Y Home Search", false},
        {4, "X Program Running: 3", false},
        {32, "Y Program Running: 7", false},
        {36, "X and Y Programs Running: 3, 7", false},
        {64, "X Error", true},
        {68, "X Error", true},
        {100, "X Error: programs stopped", true},
        {128, "Y Error", true},
        {164, "Y Error: programs stopped", true},
        {228, "X and Y Error", true},
        {3, "Ready", false}, // not listed
    };
    for (const auto& c : cases) {
        const TDevice::TRunStatus s = device.RunStatusText(c.code);
        EXPECT_EQ(s.Text, c.text) << c.code;
        EXPECT_EQ(s.ForceStop, c.stop) << c.code;
    }
}

} // namespace
