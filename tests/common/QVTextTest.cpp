#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GuardedBuffer.h"
#include "QVText.h"

TEST(QVText, ValidUtf8IsTakenAsItIs) {
    const std::string texts[] = {"", "plain ASCII", "한글 텍스트", "\xF0\x9F\x98\x80 emoji", "\xEF\xBF\xBD"};
    for (const std::string& t : texts) {
        EXPECT_TRUE(IsValidUtf8(t)) << t;
        EXPECT_EQ(TextFromLegacy(t), t);
    }
}

TEST(QVText, MalformedUtf8IsRecognised) {
    const char* bad[] = {
        "\xC0\xAF",         // overlong '/'
        "\xE0\x80\xAF",     // overlong, three bytes
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xE2\x82",         // cut short
        "\x80",             // lone continuation
        "\xFF",
    };
    for (const char* b : bad)
        EXPECT_FALSE(IsValidUtf8(b)) << b;
}

TEST(QVText, Cp949BytesAreDecoded) {
    ASSERT_EQ(LegacyCodePage(), "CP949");
    // "한글" in the Korean code page, and "똠", which only the extended (UHC) part of CP949 has.
    EXPECT_EQ(TextFromLegacy("\xC7\xD1\xB1\xDB"), "한글");
    EXPECT_EQ(TextFromLegacy("Motor \xC7\xD1 \x8C\x63"), "Motor 한 똠");
    EXPECT_EQ(TextFromLegacy("\xA1\xDA \xB0\xA1"), "★ 가");
    // Bytes the code page cannot map are marked, the rest survives.
    EXPECT_EQ(TextFromLegacy("a\xFF"
                             "b\xC7"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

// glibc's converter takes the undefined pair A2 E8 whole and still reports it: nothing is left to skip,
// and the decoder must stop at the text's end (the text ends right before an inaccessible page).
TEST(QVText, UndefinedPairAtTheEndIsMarkedAndNothingPastItRead) {
    for (const char* text : {"\xA2\xE8", "A\xA2\xE8", "\xA2\xE8" "b\xFF", "\xC7\xD1\xA2\xE8"}) {
        const TGuardedBuffer bytes{std::string_view(text)};
        const std::string decoded = TextFromLegacy(bytes.Text());
        EXPECT_TRUE(IsValidUtf8(decoded)) << text;
        EXPECT_NE(decoded.find("\xEF\xBF\xBD"), std::string::npos) << text;
        EXPECT_LE(decoded.size(), 3 * std::strlen(text)) << text;
    }
    EXPECT_EQ(TextFromLegacy("A\xA2\xE8"), "A\xEF\xBF\xBD");
}

TEST(QVText, CodePageCanBeChangedOnlyToAKnownOne) {
    EXPECT_FALSE(SetLegacyCodePage("no-such-code-page"));
    EXPECT_FALSE(SetLegacyCodePage(""));
    EXPECT_EQ(LegacyCodePage(), "CP949");
    ASSERT_TRUE(SetLegacyCodePage("CP1252"));
    EXPECT_EQ(TextFromLegacy("caf\xE9"), "café");
    ASSERT_TRUE(SetLegacyCodePage("CP949"));
    EXPECT_EQ(TextFromLegacy("\xC7\xD1"), "한");
}

TEST(QVText, SameTextNoCaseFoldsAsciiOnly) {
    EXPECT_TRUE(SameTextNoCase("Config", "CONFIG"));
    EXPECT_TRUE(SameTextNoCase("", ""));
    EXPECT_TRUE(SameTextNoCase("Plugin/QVportLink.so", "plugin/qvportlink.SO"));
    EXPECT_FALSE(SameTextNoCase("Config", "Configs"));
    EXPECT_FALSE(SameTextNoCase("[", "{")); // 0x5B and 0x7B differ by 0x20 but are no letters
    EXPECT_FALSE(SameTextNoCase("É", "é"));
    EXPECT_TRUE(SameTextNoCase("한글A", "한글a"));
    EXPECT_EQ(LowerCaseAscii("MiXeD 한 Z@["), "mixed 한 z@[");
}
