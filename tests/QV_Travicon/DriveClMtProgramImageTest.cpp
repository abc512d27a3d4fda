// The CL and MT drives' steps: their 16- and 20-byte images both ways, the codes a series does not
// know, and the command tables the step editor and the program list read.
#include <algorithm>
#include <limits>
#include <gtest/gtest.h>

#include "../sim/SimPeers.h"
#include "ClsStepImageClMt.h"

namespace {

using TValues = std::array<int32_t, 12>;

// A step and the image it must have. Values a case does not list are 0 by aggregate
// initialization, and the comparison after decoding covers all twelve.
struct TSeriesImageCase {
    const char* Name;
    int32_t Command;
    TValues Values;
    const char* Hex; // the bytes the image starts with; the rest is FF
};

// The hex text padded with FF to the image's size, blanks removed.
std::string Padded(std::string hex, size_t size) {
    // The blanks only set the fields apart for the reader; they must go before the resize, which
    // counts digits.
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    // Two digits make a byte: "0B" for a 16-byte image becomes 0B followed by 30 F digits.
    hex.resize(2 * size, 'F');
    return hex;
}

// The image type sets the size, 16 or 20 bytes, and with it the padding. Decoding starts from the
// expected text and not from the encoder's output, so a mistake made alike in both directions
// cannot cancel itself out.
template <class TImage, class TEncode, class TDecode>
void CheckBothWays(const std::vector<TSeriesImageCase>& cases, TEncode encode, TDecode decode) {
    for (const TSeriesImageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TImage image;
        const std::string want = Padded(c.Hex, image.size());
        EXPECT_TRUE(encode(c.Command, c.Values, image));
        EXPECT_EQ(TestHex(std::vector<uint8_t>(image.begin(), image.end())), want);
        TProgData back;
        // Fields that a kind does not have are 0 in the case, so they must be 0 here too before
        // the decoder fills in the others.
        back.Value.fill(0);
        decode(TestBytes(want).data(), back);
        EXPECT_EQ(back.Command, c.Command);
        EXPECT_EQ(back.Value, c.Values);
    }
}

// Numbers are stored high byte first, and the order differs from that of the values. In the ABS
// case the position -1 is Value[0] but comes last as FFFFFFFF, while the continue flag, Value[5],
// is the second byte. Between them stand 50 as 000032, 100 as 000064 and twice 1000 as 03E8. Kinds
// without that flag keep FF in the second byte.
TEST(DriveClMtProgramImage, EveryClKindInSixteenBytesBothWays) {
    const std::vector<TSeriesImageCase> cases = {
        {"ABS", scABS, {-1, 50, 100, 1000, 1000, 1}, "01 01 000032 000064 03E8 03E8 FFFFFFFF"},
        {"INC", scINC, {123456, 1000000, 1, 0, 10000, 0}, "02 00 0F4240 000001 0000 2710 0001E240"},
        {"HOM", scHOM, {3}, "04 FF 03"},
        {"ICJ", scICJ, {7, 255}, "08 FF 07 FF"},
        {"IRD", scIRD, {5}, "03 FF 05"},
        {"OPC", scOPC, {6, 1}, "05 FF 06 01"},
        {"OPT", scOPT, {2, 1, 1500}, "07 FF 02 01 05DC"},
        {"JMP", scJMP, {200}, "09 FF C8"},
        {"REP", scREP, {9}, "0A FF 09"},
        {"RPE", scRPE, {}, "0B"},
        {"END", scEND, {}, "0C"},
        {"POS", scPOS, {-2}, "0D FF FFFFFFFE"},
        {"TIM", scTIM, {2500}, "0E FF 09C4"},
    };
    CheckBothWays<TClStepImage>(cases, EncodeClStepImage, DecodeClStepImage);
}

// Two levels share a byte. The ABS case has the levels 1, 6, 2 and 5 in Value[1], [3], [5] and
// [7], which give the bytes 16 and 25: start and max speed in the first, acceleration and
// deceleration in the second.
TEST(DriveClMtProgramImage, MtLevelNibblesFlagsAndTheComparePortStoredPlusOne) {
    // The fourth byte of a move holds the flags: bit 0 is the S curve and bit 1 continue, so both
    // on give 03 and continue alone gives 02. CMP counts its port from 0 in the values and from 1
    // in the image: Value[1] = 1 is stored as 02. Its first value, 1000, comes last as 000003E8.
    const std::vector<TSeriesImageCase> cases = {
        {"ABS, levels and flags",
         scABS,
         {-5, 1, 50, 6, 500000, 2, 300, 5, 400, 1, 500, 1},
         "01 16 25 03 000032 07A120 012C 0190 01F4 FFFFFFFB"},
        {"INC, S curve off, continue on",
         scINC,
         {7, 6, 60, 6, 70, 6, 0, 6, 10000, 0, 1, 1},
         "02 66 66 02 00003C 000046 0000 2710 0001 00000007"},
        {"OPT", scOPT, {9, 0, 6, 1500}, "07 06 FFFF 09 00 05DC"},
        {"TIM", scTIM, {3, 2500}, "0E 03 FFFF 09C4"},
        {"ICJ", scICJ, {8, 10}, "08 FFFFFF 08 0A"},
        {"CMP, port 2", scCMP, {1000, 1, 3, 5, 70000}, "06 FFFFFF 02 03 0005 FFFF 00011170 000003E8"},
        {"CMP, port 1", scCMP, {-1, 0, 0, 0, 1}, "06 FFFFFF 01 00 0000 FFFF 00000001 FFFFFFFF"},
        {"POS", scPOS, {2147483647}, "0D FFFFFF 7FFFFFFF"},
    };
    CheckBothWays<TMtStepImage>(cases, EncodeMtStepImage, DecodeMtStepImage);
}

// Covers both directions of the refusal: a code the series lacks decodes to scEmpty, and a command
// it lacks encodes to nothing but FF. The same byte can differ by series, as 06 does. With the
// high four bits ignored, F1 is still ABS (1) and E9 still JMP (9), while FF leaves 15, which
// neither series has.
TEST(DriveClMtProgramImage, UnknownCodesDecodeEmptyAndEmptyStepsAreAllFF) {
    struct TCase {
        bool Cl;
        const char* First;
        int32_t Command;
    };
    // The decoder reads the code's low four bits; 6 is a CMP on the MT only.
    for (const TCase& c : std::vector<TCase>{{true, "06", scEmpty},
                                             {true, "00", scEmpty},
                                             {true, "FF", scEmpty},
                                             {true, "F1", scABS},
                                             {false, "06", scCMP},
                                             {false, "0F", scEmpty},
                                             {false, "00", scEmpty},
                                             {false, "E9", scJMP}}) {
        SCOPED_TRACE(std::string(c.Cl ? "CL " : "MT ") + c.First);
        TProgData step;
        // A mark that no decoder would leave by chance: if the sevens are still there, the values
        // were not written.
        step.Value.fill(7);
        // 20 bytes suffice for either decoder; the CL's image is the first 16 of them.
        const std::vector<uint8_t> image = TestBytes(Padded(c.First, 20));
        c.Cl ? DecodeClStepImage(image.data(), step) : DecodeMtStepImage(image.data(), step);
        EXPECT_EQ(step.Command, c.Command);
        // For a known code the fields come from the FF padding, so only the command is checked.
        if (c.Command == scEmpty) {
            TValues seven;
            seven.fill(7);
            EXPECT_EQ(step.Value, seven) << "values stay";
        }
    }
    // The CL's commands run from 1 to 13, so these lie just outside on both sides, with 0 the
    // empty step. The image is not filled here: the encoder has to write the FF itself even when
    // it returns false.
    for (int32_t kind : {0, 14, 15, -1}) {
        TClStepImage cl;
        EXPECT_FALSE(EncodeClStepImage(kind, TValues{1, 2, 3}, cl)) << kind;
        EXPECT_EQ(TestHex(std::vector<uint8_t>(cl.begin(), cl.end())), std::string(32, 'F')) << kind;
    }
    // 14 is left out because on the MT it is CMP, whose command number differs from its image code
    // 06.
    for (int32_t kind : {0, 15}) {
        TMtStepImage mt;
        EXPECT_FALSE(EncodeMtStepImage(kind, TValues{1, 2, 3}, mt)) << kind;
        EXPECT_EQ(TestHex(std::vector<uint8_t>(mt.begin(), mt.end())), std::string(40, 'F')) << kind;
    }
}

// A table is indexed by command number, so the order of its entries is part of what is tested.
// Entry 0 takes the name passed in, and the MT's table has one entry more than the CL's, CMP at
// 14.
TEST(DriveClMtProgramImage, TheCommandTablesOfTheTwoSeries) {
    const TProgTypes cl = ClCommandTable("Command");
    const TProgTypes mt = MtCommandTable("Command");
    // The sizes are asserted first because the lines below index the tables, and the loops at the
    // end index the count lists by them.
    ASSERT_EQ(cl.size(), 14u);
    ASSERT_EQ(mt.size(), 15u);
    EXPECT_EQ(cl[0].Name, "Command");
    EXPECT_EQ(mt[14].Name, "CMP");
    // Field is the index into the kind's Edits, the same index a step's Value uses.
    struct TField {
        bool Cl;
        int Kind;
        size_t Field;
        const char* Name;
        const char* Label;
        int32_t FieldKind, Min, Max, Default;
        const char* Unit;
    };
    // A position may be any 32-bit value, so its limits are those of the type.
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // A selection of fields, mainly where the series differ: the top speed is 1000000 pps on the
    // CL and 500000 on the MT, and only the MT has Level fields.
    for (const TField& f : std::vector<TField>{
             {true, scABS, 0, "Position", "Pos", __TProgEdit::Number, lo, hi, 1000, "pulse"},
             {true, scINC, 2, "Max Speed", "Max", __TProgEdit::Number, 1, 1000000, 100, "pps"},
             {true, scABS, 3, "Acceleration Time", "Acc", __TProgEdit::Number, 0, 10000, 1000, "msec"},
             {true, scABS, 5, "Continue Enable", "C Enable", __TProgEdit::OnOff, 0, 1, 0, ""},
             {true, scICJ, 0, "User Input", "Input", __TProgEdit::Choice, 0, 7, 0, ""},
             {true, scOPT, 0, "User Output", "Output", __TProgEdit::Choice, 0, 6, 0, ""},
             {true, scOPT, 2, "On Time", "Time", __TProgEdit::Number, 1, 10000, 1000, "msec"},
             {true, scREP, 0, "Repeat Count", "Count", __TProgEdit::Number, 1, 255, 1, ""},
             {true, scTIM, 0, "Delay Time", "Delay", __TProgEdit::Number, 1, 10000, 1000, "msec"},
             {false, scABS, 1, "Start Speed Level", "Start", __TProgEdit::Level, 1, 6, 1, ""},
             {false, scABS, 2, "Start Speed", "Start", __TProgEdit::Number, 1, 500000, 50, "pps"},
             {false, scINC, 4, "Max Speed", "Max", __TProgEdit::Number, 1, 500000, 100, "pps"},
             {false, scABS, 10, "S Curve Acc/Dec Time", "S Time", __TProgEdit::Number, 1, 10000, 500, "msec"},
             {false, scIRD, 0, "Input Port", "Port", __TProgEdit::Choice, 0, 8, 0, ""},
             {false, scOPC, 0, "Output Port", "Port", __TProgEdit::Choice, 0, 9, 0, ""},
             {false, scTIM, 0, "Delay Time Level", "Delay", __TProgEdit::Level, 1, 6, 1, ""},
             {false, scCMP, 1, "Compare Port", "Port", __TProgEdit::Choice, 1, 2, 1, ""},
             {false, scCMP, 4, "Pulse Period", "Period", __TProgEdit::Number, 1, hi, 1, "pulse"},
         }) {
        const TProgTypes& table = f.Cl ? cl : mt;
        SCOPED_TRACE(std::string(f.Cl ? "CL " : "MT ") + table[size_t(f.Kind)].Name + " " + f.Name);
        // Stops the test before an index past the end of Edits when a kind has too few fields.
        ASSERT_LT(f.Field, table[size_t(f.Kind)].Edits.size());
        const __TProgEdit& e = table[size_t(f.Kind)].Edits[f.Field];
        EXPECT_EQ(e.Name, f.Name);
        EXPECT_EQ(e.Label, f.Label);
        EXPECT_EQ(e.Kind, f.FieldKind);
        EXPECT_EQ(e.Min, f.Min);
        EXPECT_EQ(e.Max, f.Max);
        // The Default of a Choice is not compared, so the figure in such a row has no effect.
        if (f.FieldKind != __TProgEdit::Choice) {
            EXPECT_EQ(e.Default, f.Default);
        }
        EXPECT_EQ(e.Unit, f.Unit);
    }
    // Field counts per kind: the CL moves have six fields and no levels.
    const std::vector<size_t> clFields = {0, 6, 6, 1, 2, 1, 2, 3, 1, 1, 0, 0, 1, 1};
    // An MT move has the CL's six fields plus four levels and the S curve's switch and time, which
    // makes 12. OPT and TIM each gain one level.
    const std::vector<size_t> mtFields = {0, 12, 12, 1, 2, 1, 2, 4, 1, 1, 0, 0, 1, 2, 5};
    for (size_t k = 0; k < cl.size(); ++k)
        EXPECT_EQ(cl[k].Edits.size(), clFields[k]) << "CL " << cl[k].Name;
    for (size_t k = 0; k < mt.size(); ++k)
        EXPECT_EQ(mt[k].Edits.size(), mtFields[k]) << "MT " << mt[k].Name;
    // A new step of a kind takes its defaults: a CL ABS, an MT ABS with level 1 everywhere.
    EXPECT_EQ(DefaultStepValues(cl[scABS]), (TValues{1000, 50, 100, 1000, 1000, 0}));
    // The levels stand at 1, 3, 5 and 7. The S curve is off (index 9) although its time at 10
    // already holds 500, and continue at 11 is off as well. In the CL's row above, the six values
    // past its last field are 0.
    EXPECT_EQ(DefaultStepValues(mt[scABS]), (TValues{1000, 1, 50, 1, 100, 1, 1000, 1, 1000, 0, 500, 0}));
}

} // namespace
