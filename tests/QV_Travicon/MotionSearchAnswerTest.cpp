// The controller search's identification exchange: the request frames and the answers as the
// port's reader hands them over, block by block.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ClsCheckSum.h"
#include "ClsSearchAnswer.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A unit's answer to the identification read: registers 0x0066-0x0071, the text from 0x0068's high
// byte (padded with zeros when shorter than the 20 bytes), and its CRC.
TBytes ModbusAnswer(uint8_t unit, const std::string& text, bool pad = true, bool goodCrc = true) {
    // The byte count 24 covers twelve registers of two bytes: four bytes for 0x0066 and 0x0067,
    // then the 20 text bytes added below.
    TBytes a{unit, 0x04, 24, 0x00, 0x01, 0x00, 0x02};
    // Text past 20 bytes is cut, so the byte count stays right. Without pad, blanks fill the rest
    // and no zero byte marks the text's end.
    for (int i = 0; i < 20; ++i)
        a.push_back(i < int(text.size()) ? uint8_t(text[i]) : pad ? 0 : ' ');
    // The two CRC bytes must exist before CRC16Append is called, and the length passed leaves them
    // out.
    a.resize(a.size() + 2);
    CRC16Append(a.data(), uint16_t(a.size() - 2));
    // Inverting one byte is sure to spoil the CRC while the frame keeps its length, so only the
    // check value differs from a good answer.
    if (!goodCrc)
        a.back() ^= 0xFF;
    return a;
}

TBytes Ascii(const std::string& text) {
    return TBytes(text.begin(), text.end());
}

TEST(MotionSearchAnswer, TheRequestsOnTheWire) {
    EXPECT_EQ(TSearchAnswer::Hex(TSearchAnswer::ModbusRequest(1).data(), 8), "01 04 00 66 00 0C 10 10 ");
    const TBytes frame = TSearchAnswer::ModbusRequest(31);
    EXPECT_EQ(frame.size(), 8u);
    EXPECT_EQ(frame[0], 31);
    // A CRC run over a frame together with its own CRC comes to 0, so the bytes for unit 31 need
    // not be spelled out.
    EXPECT_EQ(CRC16Table(frame.data(), 8), 0) << "the CRC closes the frame";
    EXPECT_EQ(TSearchAnswer::AsciiRequest(), Ascii("VER\r"));
}

TEST(MotionSearchAnswer, AnswersAndWhatTheyIdentify) {
    const TBytes unit3 = ModbusAnswer(3, "Nuv-D200 ");
    struct TCase {
        const char* What;
        bool Ascii;
        std::vector<TBytes> Blocks;
        bool Ends;         // the step's wait ends
        std::string Model; // empty: nothing identified
    };
    const auto split = [](const TBytes& a, std::size_t at) {
        return std::vector<TBytes>{TBytes(a.begin(), a.begin() + at), TBytes(a.begin() + at, a.end())};
    };
    TBytes noise{0x00, 0xFF, 0x7E};
    noise.insert(noise.end(), unit3.begin(), unit3.end());
    // The extra bytes begin like another answer of unit 3, with address 03 and function 04, and
    // must not disturb the one already complete.
    TBytes trailing = unit3;
    trailing.insert(trailing.end(), {0x03, 0x04, 0x99});
    // 1204 characters with no CR, meant to be more than the buffer holds.
    std::string longAscii = "VER ";
    longAscii += std::string(1200, 'x');
    // Ends and Model are separate results: an exception answer or a too short ASCII text ends the
    // wait but identifies nothing. In the ASCII answers the digit after V0103- decides the model:
    // 2 gives KTR-9B, 1 gives KTR-9A.
    const TCase cases[] = {
        {"a whole answer", false, {unit3}, true, "Nuv-D200 "},
        {"bytes before the address are skipped", false, {noise}, true, "Nuv-D200 "},
        {"an answer split over three blocks",
         false,
         {split(unit3, 2)[0], TBytes(unit3.begin() + 2, unit3.begin() + 10),
          TBytes(unit3.begin() + 10, unit3.end())},
         true,
         "Nuv-D200 "},
        {"split after the byte count", false, split(unit3, 3), true, "Nuv-D200 "},
        {"bytes after the answer are ignored", false, {trailing}, true, "Nuv-D200 "},
        {"a wrong CRC is not checked", false, {ModbusAnswer(3, "Nuv-D", true, false)}, true, "Nuv-D"},
        {"no zero byte: the text runs to the last register",
         false,
         {ModbusAnswer(3, "Nuv-D", false)},
         true,
         "Nuv-D" + std::string(15, ' ')},
        {"another unit's answer", false, {ModbusAnswer(4, "Nuv-D")}, false, ""},
        {"an exception answer ends the wait", false, {{0x03, 0x84, 0x02, 0xC2, 0xC1}}, true, ""},
        {"an exception answer with another address", false, {{0x09, 0x84, 0x02}}, true, ""},
        {"a short answer waits", false, {TBytes(unit3.begin(), unit3.end() - 1)}, false, ""},
        {"ASCII 9B", true, {Ascii("VER KTR9-V0103-2-000020\r")}, true, "KTR-9B"},
        {"ASCII 9A after noise, split",
         true,
         {Ascii("xxVE"), Ascii("R KTR9-V0103-1-000010\rjunk")},
         true,
         "KTR-9A"},
        {"ASCII shorter than 22 characters", true, {Ascii("VER KTR9\r")}, true, ""},
        {"ASCII without CR within the buffer", true, {Ascii(longAscii)}, false, ""},
        {"ASCII, no VER", true, {Ascii("VEX KTR9-V0103-2-000020\r")}, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSearchAnswer answer;
        // Each case waits for unit 3, which is why the complete answer of unit 4 leaves the wait
        // open.
        answer.Begin(c.Ascii, 3);
        bool ended = false;
        // Feed stands left of the || so that every block is fed, even after an earlier one has
        // ended the wait.
        for (const TBytes& b : c.Blocks)
            ended = answer.Feed(b.data(), int(b.size())) || ended;
        EXPECT_EQ(ended, c.Ends);
        EXPECT_EQ(answer.ModelText(), c.Model);
        EXPECT_LE(answer.Count(), TSearchAnswer::BufferSize);
    }
    // A CR after the buffer ran full finds nothing either; a fresh answer after it does.
    TSearchAnswer answer;
    answer.Begin(true, 0);
    const TBytes overlong = Ascii(longAscii + "\r");
    EXPECT_FALSE(answer.Feed(overlong.data(), int(overlong.size())));
    EXPECT_LE(answer.Count(), TSearchAnswer::BufferSize);
    // Begin is not called again: the same object must find this answer although the overlong text
    // came just before it.
    const TBytes fresh = Ascii("VER KTR9-V0103-2-000020\r");
    EXPECT_TRUE(answer.Feed(fresh.data(), int(fresh.size())));
    EXPECT_EQ(answer.ModelText(), "KTR-9B");
}

TEST(MotionSearchAnswer, TheModelTextAgainstTheFamilysNames) {
    // A name counts when it occurs inside the text, and one match is enough: "Nuv-D" is found in "
    // Nuv-D200" although "Nuv-DA" is not.
    const std::vector<std::string> names{"Nuv-D", "Nuv-DA"};
    EXPECT_TRUE(TSearchAnswer::HoldsModelName("  Nuv-D200\t", names));
    EXPECT_FALSE(TSearchAnswer::HoldsModelName("nuv-d200", names)) << "case-sensitive";
    EXPECT_FALSE(TSearchAnswer::HoldsModelName("KTR-7R", names));
    // Control characters such as 0x01 are trimmed at the ends like blanks, and a text of nothing
    // else becomes empty.
    EXPECT_EQ(TSearchAnswer::Trimmed("\x01 Nuv-D200 \r\n"), "Nuv-D200");
    EXPECT_EQ(TSearchAnswer::Trimmed(" \t"), "");
}

} // namespace
