// The KTR-9A/9B axis parameter set and the controller's program file as the readers take them: the
// register texts of single keys, the ranges a file's values must keep, and the .nvd lines (header,
// command columns, gaps, quoting) with the refusals that name the line.
#include <gtest/gtest.h>

#include "ClsKtr9ControllerFile.h"
#include "ClsKtr9Parameters.h"

namespace {

// Callers cast the index to size_t and use it on Values without a check, so a case may name only a
// key that the key table holds.
int Key(const char* name) {
    return TKtr9ParameterSet::KeyIndex(name);
}

// A .nvd text: the header, lines 1-20 with the parameter lines in their places, then the program.
std::string Nvd(const std::string& header, const std::vector<std::string>& program,
                const std::string& valueLine = "1/2/3/4/5/6/7/8/9/10/11/12/13/-14/15/-16/17/18/19") {
    std::vector<std::string> lines(21, "comment");
    lines[0] = header;
    lines[6] = lines[14] = "1/0/0/0/0/0/0/0/0/0/1";
    lines[8] = lines[16] = "0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/5";
    lines[10] = lines[18] = valueLine;
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    for (const std::string& l : program)
        text += l + "\r\n";
    return text;
}

// Program lines of steps 0 to last with an END as the X command.
std::vector<std::string> Ends(int last, bool twoAxis) {
    // The Y mnemonic is the tenth field of a line. Without twoAxis the line still ends in a slash,
    // which leaves that field empty.
    std::vector<std::string> lines;
    for (int i = 0; i <= last; ++i)
        lines.push_back(std::to_string(i) + "/-/END/ / / / / /-/" + (twoAxis ? "END/ / / / " : ""));
    return lines;
}

} // namespace

TEST(Ktr9Files, TheRegisterMapGivesEachKeysText) {
    struct TCase {
        std::vector<std::pair<const char*, int>> Keys;
        char Axis;
        int Register; // E4/F1: the flag word; else the key's own register
        std::string Text;
    };
    // Flag keys share the words E4 and F1; DCCWidth fills the top three bits of F1, so 5 shifted
    // left by 13 is A000. Number registers go out by IHS with four digits, positions by IXS with
    // at least four: 70000 gives 11170 and -5 its 32-bit two's complement FFFFFFFB.
    const TCase cases[] = {
        {{}, 'X', 0xE4, "IHS XE4,0000\r"},
        {{}, 'X', 0xF1, "IHS XF1,0000\r"},
        {{{"LimitStopMode", 1}}, 'X', 0xE4, "IHS XE4,0001\r"},
        {{{"PowerOnProgramStart", 1}}, 'X', 0xE4, "IHS XE4,8000\r"},
        {{{"ZSignalLevel", 1}}, 'X', 0xE4, "IHS XE4,0100\r"},
        {{{"Step4Direction", 1}}, 'X', 0xF1, "IHS XF1,0080\r"},
        {{{"PositionClear", 1}}, 'X', 0xF1, "IHS XF1,0100\r"},
        {{{"DCCWidth", 5}}, 'X', 0xF1, "IHS XF1,A000\r"},
        {{{"StartSpeed", 1000}}, 'Y', 0, "IHS YEA,03E8\r"},
        {{{"SoftwareLimitMinus", -5}}, 'X', 0, "IXS X7B,FFFFFFFB\r"},
        {{{"HomeSearchOffset", 70000}}, 'X', 0, "IXS X79,11170\r"},
    };
    for (const TCase& c : cases) {
        // A new set for each case keeps the bits of earlier cases out of the flag word.
        TKtr9ParameterSet set;
        for (const auto& [name, value] : c.Keys)
            set.Values[size_t(Key(name))] = value;
        const std::string text =
            c.Register ? TKtr9ParameterSet::FlagText(c.Axis, c.Register, set.FlagWord(c.Register))
                       : TKtr9ParameterSet::NumberText(c.Axis, Key(c.Keys[0].first), c.Keys[0].second);
        EXPECT_EQ(text, c.Text);
    }
    // One axis' texts in both orders: E4, the 19 registers by row, F1, SET (the .vkp file); E4, F1,
    // the registers, SET (the controller's file).
    TKtr9ParameterSet set;
    // 2500 is 09C4 in hex. With the other values left at zero it marks register FE, the last of
    // the 19, which must land at index 19.
    set.Values[size_t(Key("PulseScaleDenominator"))] = 2500;
    const std::vector<std::string> vkp = set.Texts('Y', false), nvd = set.Texts('Y', true);
    ASSERT_EQ(vkp.size(), 22u);
    ASSERT_EQ(nvd.size(), 22u);
    EXPECT_EQ(vkp.front(), "IHS YE4,0000\r");
    EXPECT_EQ(vkp[1], "IHS YE6,0000\r");
    EXPECT_EQ(vkp[12], "IHS YF0,0000\r") << "HomeSearchLowSpeed before HomeSearchHighSpeed";
    EXPECT_EQ(vkp[13], "IHS YEF,0000\r");
    EXPECT_EQ(vkp[14], "IXS Y79,0000\r");
    EXPECT_EQ(vkp[19], "IHS YFE,09C4\r");
    EXPECT_EQ(vkp[20], "IHS YF1,0000\r");
    EXPECT_EQ(vkp[21], "SET Y\r");
    EXPECT_EQ(nvd[1], "IHS YF1,0000\r");
    // Both orders hold the same 19 register texts. They start at index 2 in the controller file's
    // order, after E4 and F1, and at index 1 in the other, where F1 and SET follow and are cut off
    // by end() - 2.
    EXPECT_EQ(std::vector<std::string>(nvd.begin() + 2, nvd.end() - 1),
              std::vector<std::string>(vkp.begin() + 1, vkp.end() - 2));
}

TEST(Ktr9Files, AValueTheControllerCannotTakeIsRefusedByName) {
    struct TCase {
        const char* Key;
        int64_t Value;
        bool Taken;
    };
    // The edges follow the field's size: three bits for DCCWidth, so 7 passes and 8 does not, 16
    // bits for a number, and a signed 24-bit pulse count for a position, -8388608 to 8388607.
    const TCase cases[] = {
        {"LimitStopMode", 1, true},
        {"LimitStopMode", 3, false},
        {"PowerOnProgramStart", -1, false},
        {"DCCWidth", 7, true},
        {"DCCWidth", 8, false},
        {"SpeedMultiplier", 65535, true},
        {"SpeedMultiplier", 65536, false},
        {"StartSpeed", -1, false},
        {"HomeSearchOffset", -8388608, true},
        {"SoftwareLimitPlus", 8388608, false},
        {"PulseScaleDenominator", 0, false},
    };
    for (const TCase& c : cases) {
        std::string why;
        EXPECT_EQ(TKtr9ParameterSet::Check(Key(c.Key), c.Value, &why), c.Taken) << c.Key << " " << c.Value;
        if (!c.Taken) {
            EXPECT_NE(why.find(c.Key), std::string::npos) << why;
        }
    }
}

TEST(Ktr9Files, TheControllerFileHeaderNamesTheAxes) {
    // The header is cut at its dashes with empty pieces dropped, so the doubled dash shifts
    // nothing. The fourth piece is compared as text: "2" alone means two axes, while "02", " 2"
    // and "2 " give a one-axis file and no error.
    const std::pair<const char*, bool> headers[] = {
        {"KTR-NVD-V1-2-end", true}, {"KTR-NVD-V1-02", false}, {"KTR-NVD-V1- 2", false},
        {"KTR-NVD-V1-2 ", false},   {"KTR--NVD-V1-2", true},  {"KTR-NVD-V1-1", false},
    };
    for (const auto& [header, two] : headers) {
        TKtr9ControllerFile f;
        std::string error;
        ASSERT_TRUE(f.Read(Nvd(header, Ends(63, two)), true, error)) << header << ": " << error;
        EXPECT_EQ(f.TwoAxis, two) << header;
    }
    TKtr9ControllerFile f;
    std::string error;
    EXPECT_FALSE(f.Read(Nvd("KTR-NVD-V1", {}), false, error));
    EXPECT_NE(error.find("Line 1"), std::string::npos) << error;
}

TEST(Ktr9Files, TheControllerFileStepsTakeTheirColumns) {
    // X: mnemonic, argument, speed, timer, end pulse, both; Y the same without both.
    const std::vector<std::string> program = {
        "0/a/ABS/ 1200/6/24/32/64/b/INC/-300/6/24/32", "1/a/ABS/7/1/7/31/63/b/HOM/0/0/0/32",
        "2/a/HOM/0/0/0/32/16/b/   / / / / ",           "3/a/HOM/0/0/0/32/64/b/NOP",
        "4/a/OTP/3-1500/ / / / /b/IJP/ 4-12 ",         "6/'a/b'/OUT/2-1/ / / / /b/TIM/250",
        "7/a/   /5/ / / / /b/abs/5/ / / / ",           "9/a/JMP/3/ / / / /b/REP/10",
    };
    TKtr9ControllerFile f;
    std::string error;
    ASSERT_TRUE(f.Read(Nvd("KTR-NVD-V1-2", program), true, error)) << error;
    const auto& p = f.Program;
    EXPECT_EQ(p[0].XCmd, 1);
    EXPECT_EQ(p[0].XParams[0], 1200);
    // The level columns hold bits, not levels: speed uses 2 and 4, timer 8 and 16, end pulse 32
    // and both axes 64. Speed 6 therefore gives level 3, and so does timer 24.
    EXPECT_EQ((std::vector<int>{p[0].XParams[1], p[0].XParams[2], p[0].XParams[3], p[0].XParams[4]}),
              (std::vector<int>{3, 3, 1, 1}));
    EXPECT_EQ(p[0].YCmd, 2);
    EXPECT_EQ((std::vector<int>{p[0].YParams[0], p[0].YParams[1], p[0].YParams[2], p[0].YParams[3]}),
              (std::vector<int>{-300, 3, 3, 1}));
    // No column here has a bit of its own: speed 1 lacks 2 and 4, timer 7 lacks 8 and 16, end
    // pulse 31 lacks 32 and both 63 lacks 64.
    EXPECT_EQ((std::vector<int>{p[1].XParams[1], p[1].XParams[2], p[1].XParams[3], p[1].XParams[4]}),
              (std::vector<int>{0, 0, 0, 0}))
        << "only the named bits count";
    EXPECT_EQ(p[1].YCmd, 4);
    EXPECT_EQ(p[1].YParams[0], 1);
    EXPECT_EQ(p[2].XCmd, 4);
    // A HOM has no position or levels, so its end pulse is parameter 0 and its both-axes flag
    // parameter 1. That flag is bit 16 here, where an ABS uses 64.
    EXPECT_EQ(p[2].XParams[0], 1);
    EXPECT_EQ(p[2].XParams[1], 1);
    EXPECT_EQ(p[2].YCmd, 0) << "a blank Y mnemonic";
    EXPECT_EQ(p[3].XParams[1], 0) << "both-axes column 64 on a HOM";
    EXPECT_EQ(p[3].YCmd, 3);
    EXPECT_EQ(p[4].XCmd, 7);
    // OTP drops the part before the dash and keeps 1500; IJP keeps both parts, trimmed of their
    // spaces.
    EXPECT_EQ(p[4].XParams[0], 1500);
    EXPECT_EQ(p[4].YCmd, 5);
    EXPECT_EQ(p[4].YParams[0], 4);
    EXPECT_EQ(p[4].YParams[1], 12);
    EXPECT_EQ(p[5].XCmd, 0) << "the missing step 5 is empty";
    EXPECT_EQ(p[6].XCmd, 6) << "a quoted slash does not cut";
    EXPECT_EQ((std::pair{p[6].XParams[0], p[6].XParams[1]}), (std::pair{2, 1}));
    EXPECT_EQ(p[6].YCmd, 11);
    EXPECT_EQ(p[6].YParams[0], 250);
    EXPECT_EQ(p[7].XCmd, 0) << "a blank X mnemonic";
    EXPECT_EQ(p[7].YCmd, 0) << "a lower-case mnemonic";
    EXPECT_EQ(p[9].XCmd, 8);
    EXPECT_EQ(p[9].XParams[0], 3);
    EXPECT_EQ(p[9].YCmd, 9);
    EXPECT_EQ(p[9].YParams[0], 10);
    for (int i = 10; i < 64; ++i)
        EXPECT_TRUE(p[size_t(i)].XCmd == 0 && p[size_t(i)].YCmd == 0) << "steps after 9 are empty: " << i;

    // The parameter lines: flags, DCCWidth and the value line's texts, trimmed.
    EXPECT_EQ(f.Axis[1].FlagWord(0xE4), 0x8001);
    EXPECT_EQ(f.Axis[1].FlagWord(0xF1), 0xA000);
    EXPECT_EQ(f.Axis[0].Values[size_t(Key("SoftwareLimitMinus"))], -16);
    TKtr9ControllerFile blanks;
    ASSERT_TRUE(blanks.Read(
        Nvd("KTR-NVD-V1-1", Ends(3, false), " 1000 /2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19"), true,
        error))
        << error;
    EXPECT_EQ(blanks.ValueTexts[0][0], "1000");
    EXPECT_EQ(blanks.Axis[0].Values[size_t(Key("SpeedMultiplier"))], 1000);
}

TEST(Ktr9Files, AControllerFileThatCannotBePlacedIsRefusedNamingItsLine) {
    struct TCase {
        std::vector<std::string> Program;
        std::string ValueLine;
        const char* Says;
    };
    const std::string good = "1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19";
    const TCase cases[] = {
        {{"0/a/ABS/100/0/0"}, good, "Line 22 (step 0): it has 6 fields"},
        {{"0/a/END", "2/a/END", "1/a/END"}, good, "Line 24: step 1 comes after step 2"},
        {{"0/a/END", "0/a/NOP"}, good, "Line 23: step 0 is repeated"},
        {{"64/a/END"}, good, "Line 22: step 64 lies outside 0 to 63"},
        {{"-1/a/END"}, good, "Line 22: step -1 lies outside"},
        {{"x/a/END"}, good, "Line 22: the step number \"x\" is no whole number"},
        {{"0/a/OTP/1500"}, good, "Line 22 (step 0): the argument \"1500\""},
        {{"0/a/ABS/12x/0/0/0"}, good, "the position \"12x\" is no whole number"},
        {{"0/a/END"}, "1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18", "Line 11 has 18 fields, 19 are read"},
        {{"0/a/END"},
         "70000/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19",
         "Line 11: X SpeedMultiplier = 70000"},
        {{"0/a/END"}, "1/2/3/4/5/6/7/8/9/10/11/12/13/9000000/15/16/17/18/19", "HomeSearchOffset = 9000000"},
    };
    for (const TCase& c : cases) {
        TKtr9ControllerFile f;
        // The 12 must still be there after a refusal, so Read must not clear or fill Program
        // before the file has passed.
        f.Program[0].XCmd = 12;
        std::string error;
        EXPECT_FALSE(f.Read(Nvd("KTR-NVD-V1-1", c.Program, c.ValueLine), true, error)) << c.Says;
        EXPECT_NE(error.find(c.Says), std::string::npos) << error;
        EXPECT_EQ(f.Program[0].XCmd, 12) << "a refused file changes nothing";
    }
    // The parameter lines are not read when only the steps are loaded.
    TKtr9ControllerFile f;
    std::string error;
    EXPECT_TRUE(f.Read(Nvd("KTR-NVD-V1-1", {"0/a/END"}, "bad"), false, error)) << error;
}
