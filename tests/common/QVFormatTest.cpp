/*
 * Checks the formatter through tables of a format, its arguments and the exact text expected.
 * Arguments carry their own type, so a conversion that does not fit its argument yields a
 * bracketed placeholder in the result, and the rest of the format is still rendered. The last
 * tests cover flags without a defined meaning and the forms that take their arguments directly
 * instead of in a vector.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "QVFormat.h"

namespace {
struct TCase {
    const char* format;
    std::vector<QVFormatArg> args;
    std::string expected;
};
} // namespace

TEST(QVFormat, FormatsLikePrintfWhenArgumentsFit) {
    // Widths and precisions count characters, not bytes: %3s pads the one Korean letter with two
    // spaces, though it takes three bytes in UTF-8. The argument's own type decides its value:
    // int8_t(-1) prints as ff under %x, and UINT64_MAX stays positive under %d. A negative width
    // taken from an argument pads on the right.
    const TCase cases[] = {
        {"%d|%s|%s|", {3, "Main", "started"}, "3|Main|started|"},
        {"%i %u %x %X %o", {-5, 7u, 255, 255, 8}, "-5 7 ff FF 10"},
        {"%5d|%-5d|%05d|%+d|% d", {42, 42, 42, 42, 42}, "   42|42   |00042|+42| 42"},
        {"%.3f %e %g %.0f %G", {3.14159, 1234.5, 0.0001, 2.5, 1e20}, "3.142 1.234500e+03 0.0001 2 1E+20"},
        {"%#x %#o %8.3f|", {255, 8, -1.5}, "0xff 010   -1.500|"},
        {"%c%c%c", {'o', 65, 0xD55C}, "oA한"},
        {"%%d %s%%", {"x"}, "%d x%"},
        {"%*d|%-*d|%.*f", {4, 7, 3, 7, 2, 1.0}, "   7|7  |1.00"},
        {"%*d|", {-4, 7}, "7   |"},
        {"%.*f|%.*f", {int64_t(INT64_MIN), 1.5, -1, 2.5}, "1.500000|2.500000"}, // a negative precision: none
        {"%.2s|%5s|%-5s|%.1s", {"abc", "ab", "ab", "한국"}, "ab|   ab|ab   |한"},
        {"%3s|", {"한"}, "  한|"},
        {"%ld %lld %hd %I64d %zu %lu", {1L, 2LL, short(3), int64_t(4), size_t(5), 6UL}, "1 2 3 4 5 6"},
        {"%u %x", {-1, int8_t(-1)}, "4294967295 ff"},
        {"%d %d", {int64_t(INT64_MIN), UINT64_MAX}, "-9223372036854775808 18446744073709551615"},
        {"%s %s", {std::string("std"), std::string_view("view")}, "std view"},
        {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
        {"%d", {true}, "1"},
        {"no conversions", {1, 2}, "no conversions"}, // surplus arguments are ignored
        {"%f", {1.5f}, "1.500000"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(QVFormatSafe(c.format, c.args), c.expected) << c.format;
}

TEST(QVFormat, MismatchesRenderPlaceholders) {
    // A wrong type uses up its argument, so in "%d|%s" the second text still reaches %s. An
    // unsupported conversion uses up none: after %n or %y the next conversion gets the first
    // argument. The placeholder repeats the conversion as written, flags and width included.
    // 0x110000 is refused for %c because Unicode ends at 0x10FFFF.
    const TCase cases[] = {
        {"%d items", {}, "[%d: missing argument] items"},
        {"%s and %s", {"one"}, "one and [%s: missing argument]"},
        {"%s", {42}, "[%s: wrong argument type]"},
        {"%d|%s", {"text", "next"}, "[%d: wrong argument type]|next"}, // the argument is used up
        {"%f", {3}, "[%f: wrong argument type]"},
        {"%x", {2.5}, "[%x: wrong argument type]"},
        {"%c", {"c"}, "[%c: wrong argument type]"},
        {"%c", {0x110000}, "[%c: wrong argument type]"},
        {"%n%s", {"x"}, "[%n: unsupported conversion]x"},
        {"%p", {1}, "[%p: unsupported conversion]"},
        {"%y %d", {5}, "[%y: unsupported conversion] 5"},
        {"%99999d", {1}, "[%99999d: width too large]"},
        {"%.5000f", {1.0}, "[%.5000f: width too large]"},
        {"%*d", {100000, 1}, "[%*d: width too large]"},
        {"%*d", {int64_t(INT64_MIN), 1}, "[%*d: width too large]"},
        {"%*d", {"w", 1}, "[%*d: wrong argument type]"},
        {"%*d", {}, "[%*d: missing argument]"},
        {"100%", {}, "100[%: incomplete conversion]"},
        {"%-08.3l", {1}, "[%-08.3l: incomplete conversion]"},
        {"%s%s%s%s%s%s%s%s",
         {},
         "[%s: missing argument][%s: missing argument]"
         "[%s: missing argument][%s: missing argument]"
         "[%s: missing argument][%s: missing argument]"
         "[%s: missing argument][%s: missing argument]"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(QVFormatSafe(c.format, c.args), c.expected) << c.format;
}

TEST(QVFormat, FlagsThatPrintfLeavesUndefinedAreDropped) {
    // Dropped here are # for %d, 0 and + for %s and the precision for %c; the width of %05s stays
    // and pads with spaces.
    EXPECT_EQ(QVFormatSafe("%#d|%05s|%+s|%.3c", 5, "ab", "ab", 'z'), "5|   ab|ab|z");
}

TEST(QVFormat, VariadicFormsMatchTheVectorForm) {
    EXPECT_EQ(QVFormatSafe("%s=%d", "key", 9), "key=9");
    EXPECT_EQ(QVFormatSafe("plain"), "plain");
    // 2.25 lies exactly between two results and rounds to the even digit, 2.2, which zeros then
    // fill to five characters.
    EXPECT_EQ(QVFormat("%s|%05.1f|%d", "lit", 2.25, 7), "lit|002.2|7");
    // Long enough that a result cut at a small fixed buffer would show in either form.
    const std::string longText(1000, 'x');
    EXPECT_EQ(QVFormat("<%s>", longText.c_str()), "<" + longText + ">");
    EXPECT_EQ(QVFormatSafe("<%s>", longText), "<" + longText + ">");
}
