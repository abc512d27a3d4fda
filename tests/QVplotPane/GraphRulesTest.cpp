// The graph's rules that need no window: time windows, the digital share, point styles, the time
// formats, the number texts and the CSV fields.
#include <gtest/gtest.h>

#include <cmath>

#include "ClsGraphConfig.h"
#include "ClsGraphCsv.h"
#include "QVTextFile.h"

namespace {

// Feeds literal input to the graph's free conversion functions and compares the results, so no
// window, tag or event loop takes part. The tests share no state and can run in any order. Text
// that is not a number gives a default for the time window and the digital share, while ParseReal
// and ParseInt give an empty optional, so their callers can tell bad input from a zero.
TEST(GraphRules, TimeWindowCarriesSecondsAndMinutesAndKeepsHours) {
    // For 1:59:61, 61 seconds leave 1 and carry a minute, 59 + 1 minutes leave 0 and carry an
    // hour, giving 2:00:01. Negative fields count as zero.
    struct TCase {
        const char *hour, *min, *sec;
        THms expected;
    } cases[] = {
        {"0", "0", "90", {0, 1, 30}},   {"0", "75", "0", {1, 15, 0}},
        {"0", "75", "30", {1, 15, 30}}, {"25", "0", "0", {25, 0, 0}}, // a window of days is kept
        {"1", "59", "61", {2, 0, 1}},   {"x", "y", "z", {0, 1, 0}},   // no numbers: the defaults
        {"-3", "-1", "-5", {0, 0, 0}},
    };
    for (const TCase& c : cases) {
        const THms got = NormalizeTimeWindow(c.hour, c.min, c.sec);
        EXPECT_EQ(got.Hour, c.expected.Hour) << c.hour << " " << c.min << " " << c.sec;
        EXPECT_EQ(got.Min, c.expected.Min) << c.hour << " " << c.min << " " << c.sec;
        EXPECT_EQ(got.Sec, c.expected.Sec) << c.hour << " " << c.min << " " << c.sec;
    }
}

TEST(GraphRules, DigitalShareIsCutTo100AndDefaultsTo30) {
    EXPECT_EQ(DigitalShareFromText("150"), 100);
    EXPECT_EQ(DigitalShareFromText("abc"), 30);
    EXPECT_EQ(DigitalShareFromText(" 45 "), 45);
    // A negative share is still a number, so it is clamped to 0 and does not fall back to 30.
    EXPECT_EQ(DigitalShareFromText("-1"), 0);
}

TEST(GraphRules, PointStylesMapBothWays) {
    // Stored styles have gaps: index and value agree only up to 3, then index 4 is stored as 7.
    const int32_t values[9] = {0, 1, 2, 3, 7, 9, 10, 11, 12};
    for (int index = 0; index < 9; ++index) {
        EXPECT_EQ(PointStyleFromIndex(index), values[index]) << index;
        EXPECT_EQ(PointIndexFromStyle(values[index]), index) << values[index];
    }
    EXPECT_EQ(PointStyleFromIndex(4), 7) << "Diamond";
    EXPECT_EQ(PointStyleFromIndex(8), 12) << "Hexagon";
}

TEST(GraphRules, TimeFormatsAndTheEditorsItems) {
    EXPECT_STREQ(TimeFormatText(3), "nn:ss");
    EXPECT_STREQ(TimeFormatText(4), "nn:ss:zzz");
    EXPECT_EQ(EditorTimeFormat(0), 0);
    EXPECT_EQ(EditorTimeFormat(2), 2);
    EXPECT_EQ(EditorTimeFormat(3), 4) << "the editor's nn:ss:zzz item is format 4";
    // The graph's own formats write minutes as nn; titles and Qt formats need mm.
    EXPECT_EQ(TimeAxisTitle("hh:nn:ss"), "Time (hh:mm:ss)");
    EXPECT_EQ(QtTimeFormat("dd:hh:nn"), "dd:hh:mm");
}

TEST(GraphRules, NumberTexts) {
    EXPECT_EQ(HashDot00(3.14159), "3.14");
    EXPECT_EQ(HashDot00(0.5), ".50");
    EXPECT_EQ(HashDot00(-0.5), "-.50");
    EXPECT_EQ(HashDot00(0.0001), ".00");
    EXPECT_EQ(FixedText(12.5, 2), "12.50");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(FixedText(-0.001, 2), "0.00");
    // Nine digits before the point leave one of the ten for the decimals; the second decimal is
    // filled with 0.
    EXPECT_EQ(FixedText(123456789.123, 2), "123456789.10") << "ten significant digits";
    EXPECT_EQ(FixedText(12345678901.0, 2), "1.234567890E+10") << "beyond the precision: exponent form";
    EXPECT_EQ(GeneralText(12.5), "12.5");
    // Half a day is 12:00:00, and 1.5 / 86400 of a day adds 1.5 seconds.
    EXPECT_EQ(TimeOfDayText(45000.5 + 1.5 / 86400.0), "12:00:01:500");
    EXPECT_EQ(ContrastColor(0xFFFF00), 0x000000);
    EXPECT_EQ(ContrastColor(0x000080), 0xFFFFFF);
}

TEST(GraphRules, RealsAreReadWithAPointOrAComma) {
    EXPECT_EQ(ParseReal("12.5"), 12.5);
    EXPECT_EQ(ParseReal("12,5"), 12.5) << "written on a machine with a decimal comma";
    EXPECT_EQ(ParseReal(" -50,00 "), -50.0);
    EXPECT_EQ(ParseReal("+3"), 3.0);
    for (const char* bad : {"", "abc", "1,2,3", "1.2.3", "12.5x", "nan", "inf"})
        EXPECT_FALSE(ParseReal(bad).has_value()) << bad;
    EXPECT_EQ(ParseInt("42"), 42);
    EXPECT_FALSE(ParseInt("4.2").has_value());
    EXPECT_FALSE(ParseInt("99999999999").has_value());
}

TEST(GraphRules, CsvFieldsAreQuotedAsRfc4180Says) {
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
    // NAN becomes an empty field, and the shorter series B fills its two columns with empty
    // fields, hence "3,,,".
    const std::string text = GraphCsvText({{"A", {{1, 2}, {3, NAN}}}, {"B", {{5, 6}}}}, false);
    EXPECT_EQ(text, "A X,A Y,B X,B Y\r\n1,2,5,6\r\n3,,,\r\n");
}

} // namespace
