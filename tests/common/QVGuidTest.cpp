/*
 * Checks GUIDs as text and as sixteen bytes. New ones must be well formed, upper case and
 * different from each other; the parser takes either letter case but only the full braced form,
 * and the writer gives upper case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QVGuid.h"

TEST(QVGuid, NewGuidTextIsUpperCaseBracedAndFresh) {
    const std::string a = NewGuidText();
    const std::string b = NewGuidText();
    EXPECT_TRUE(IsGuidText(a)) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_of("abcdef"), std::string::npos) << a;
    // Index 15 is the first digit of the third group: the brace, eight digits, a dash, four digits
    // and another dash come before it.
    EXPECT_EQ(a[15], '4') << "version 4 (random) GUID expected: " << a;
}

TEST(QVGuid, IsGuidTextChecksTheWholeForm) {
    EXPECT_TRUE(IsGuidText("{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}"));
    EXPECT_TRUE(IsGuidText("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"));
    const char* bad[] = {
        "",
        "0A1B2C3D-4E5F-6789-ABCD-EF0123456789",    // no braces
        "{0A1B2C3D-4E5F-6789-ABCD-EF012345678}",   // short
        "{0A1B2C3D-4E5F-6789-ABCD-EF01234567890}", // long
        "{0A1B2C3D-4E5F-6789-ABCD_EF0123456789}",  // wrong separator
        "{0A1B2C3D-4E5F-6789-ABCG-EF0123456789}",  // not hexadecimal
        "(0A1B2C3D-4E5F-6789-ABCD-EF0123456789)",
    };
    for (const char* t : bad)
        EXPECT_FALSE(IsGuidText(t)) << t;
}

TEST(QVGuid, TextAndSixteenByteLayoutConvertBothWays) {
    GUID guid;
    ASSERT_TRUE(GuidFromText("{00112233-4455-6677-8899-aabbccddeeff}", guid));
    // The first three groups are stored as little-endian numbers, so 00112233 becomes 33 22 11 00,
    // while the last eight bytes keep their text order.
    const unsigned char expected[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(&guid, expected, 16), 0);
    EXPECT_EQ(GuidToText(guid), "{00112233-4455-6677-8899-AABBCCDDEEFF}");

    const GUID fresh = NewGuid();
    GUID back;
    ASSERT_TRUE(GuidFromText(GuidToText(fresh), back));
    EXPECT_EQ(back, fresh);
    // The last group is one digit short; a failed parse must leave the output as it was.
    EXPECT_FALSE(GuidFromText("{00112233-4455-6677-8899-AABBCCDDEEF}", back));
    EXPECT_EQ(back, fresh) << "untouched";
}
