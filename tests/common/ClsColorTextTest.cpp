/*
 * Converts colour texts to values and back, and resolves system colours to RGB, with red in the
 * lowest byte.
 */
#include <gtest/gtest.h>

#include "ClsColorText.h"

TEST(ColorText, NamesNumbersAndBack) {
    struct {
        const char* text;
        TColor value;
        const char* written;
    } cases[] = {
        {"clRed", 0x0000FF, "clRed"},          {"CLNAVY", 0x800000, "clNavy"},
        {"clBtnFace", TColor(0xFF00000F), "clBtnFace"},
        {"$00FF8000", 0xFF8000, "$00FF8000"},  {"0x00c0c0c0", 0xC0C0C0, "clSilver"},
        {"255", 0xFF, "clRed"},                {"clLtGray", 0xC0C0C0, "clSilver"},
        {"-16777201", TColor(0xFF00000F), "clBtnFace"}, {"clNone", 0x1FFFFFFF, "clNone"},
    };
    // The text written back may differ from the one read: a value that has a name gets it, so
    // "255" becomes "clRed" and "clLtGray" the "clSilver" that shares its value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = StringToColor(c.text);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.value);
        EXPECT_EQ(ColorToString(*v), c.written);
    }
    // "$1FFFFFFFF" has nine hex digits, more than 32 bits hold.
    for (const char* bad : {"", "red", "$", "12ab", "$1FFFFFFFF", "clRedd"})
        EXPECT_FALSE(StringToColor(bad).has_value()) << bad;
}

TEST(ColorText, SystemColoursHaveALook) {
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
    EXPECT_EQ(ColorToRGB(TColor(0xFF000005)), 0xFFFFFFu); // clWindow
    EXPECT_EQ(ColorToRGB(TColor(0xFF000008)), 0x000000u); // clWindowText
    EXPECT_EQ(ColorToRGB(0x1FFFFFFF), 0xFFFFFFu);
}
