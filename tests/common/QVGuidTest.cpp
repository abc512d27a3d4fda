#include <gtest/gtest.h>

#include <string>

#include "QVGuid.h"

TEST(QVGuid, NewGuidTextIsUpperCaseBracedAndFresh) {
    const std::string a = NewGuidText();
    const std::string b = NewGuidText();
    EXPECT_TRUE(IsGuidText(a)) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_of("abcdef"), std::string::npos) << a;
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
