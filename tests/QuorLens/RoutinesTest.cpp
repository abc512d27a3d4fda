// The shared routines: the recorders' seconds since 2000 as calendar fields, checked against the
// calendar for every day of the century, and the fixed-size text field writer.
#include <QDate>
#include <cstring>
#include <gtest/gtest.h>

#include "ClsLensRoutines.h"

namespace lens {

namespace {

// Zero-padded, fixed-width fields let one string comparison check all six values at once, and a
// mismatch prints as a readable date. The text takes 19 characters plus the terminator for a
// four-digit year.
std::string Text(const TDecodedTime& t) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return buffer;
}

// EXPECT_TRUE doesn't stop the test, so a refused decode is recorded as a failure and the text is
// still returned for the caller's comparison.
std::string Decoded(uint64_t seconds) {
    TDecodedTime time;
    EXPECT_TRUE(DecodeSeconds2000(seconds, time));
    return Text(time);
}

} // namespace

TEST(LensShellRoutines, DecodeSeconds2000GivesTheCalendarFields) {
    // The rows sit on the edges of the leap-year rule. 5097600 is 59 x 86400, which is 31 January
    // days plus 28 in February, so it must be 29 February. 31622400 is 366 x 86400, the first
    // second of 2001, because 2000 has 366 days.
    const struct {
        uint64_t Seconds;
        const char* Expected;
    } cases[] = {
        {0, "2000-01-01 00:00:00"},          {5011200, "2000-02-28 00:00:00"},
        {5097600, "2000-02-29 00:00:00"},    {5184000, "2000-03-01 00:00:00"},
        {31622399, "2000-12-31 23:59:59"},   {31622400, "2001-01-01 00:00:00"},
        {126230400, "2004-01-01 00:00:00"},  {5097600 + 86399, "2000-02-29 23:59:59"},
        {3155759999, "2099-12-31 23:59:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decoded(c.Seconds), c.Expected) << c.Seconds;
}

TEST(LensShellRoutines, EveryDayFrom2000To2099MatchesTheCalendar) {
    const QDate start(2000, 1, 1);
    // The end date is exclusive: 100 x 365 + 25 leap days gives 36525 days, the last of them
    // 2099-12-31.
    const int days = int(start.daysTo(QDate(2100, 1, 1)));
    int wrong = 0;
    // The limit is tested once a day, so a broken decoder ends the run after a handful of failures
    // instead of over a hundred thousand.
    for (int day = 0; day < days && wrong < 5; ++day) {
        const QDate date = start.addDays(day);
        // the day's first second, a second within it and its last second
        for (const int second : {0, 45296, 86399}) {
            char expected[40];
            // The time is split by hand, so it doesn't depend on the routine under test: 45296
            // gives 12, then 754 % 60 = 34, then 56.
            std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", date.year(),
                          date.month(), date.day(), second / 3600, second / 60 % 60, second % 60);
            // The cast comes before the multiplication because the product outgrows a 32-bit int:
            // day 36524 x 86400 is 3155673600.
            const std::string got = Decoded(uint64_t(day) * 86400 + uint64_t(second));
            if (got != expected) {
                ADD_FAILURE() << got << " for " << expected;
                ++wrong;
            }
        }
    }
}

TEST(LensShellRoutines, LeapDaysCountFrom2000AndEndAt2100) {
    const struct {
        // A leap day counts from March of its year, so 2000-02 gives 0 and 2000-03 gives 1. By the
        // end of 2099 there are 25, for 2000 to 2096. Years outside 2000 to 2100 give 0.
        int Year, Month, LeapDays;
    } cases[] = {{2000, 1, 0}, {2000, 2, 0},   {2000, 3, 1},  {2001, 1, 1}, {2004, 2, 1},
                 {2004, 3, 2}, {2099, 12, 25}, {2100, 3, 26}, {1999, 6, 0}, {2101, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LeapDaysBefore(c.Year, c.Month), c.LeapDays) << c.Year << "-" << c.Month;
    EXPECT_TRUE(IsLeapYear2000(2000));
    EXPECT_TRUE(IsLeapYear2000(2100)) << "every fourth year up to 2100";
    EXPECT_FALSE(IsLeapYear2000(2001));
    EXPECT_FALSE(IsLeapYear2000(1996));
    EXPECT_FALSE(IsLeapYear2000(2104));
}

TEST(LensShellRoutines, CopyTextToFieldWritesWithinTheFieldOnlyWhenTheTextDiffers) {
    // Guard follows Bytes directly, so a write past the tenth byte shows up there.
    struct TField {
        char Bytes[10];
        char Guard[6];
    };
    const struct {
        const char* What;
        const char* Before; // fills the field from its start (at most 10 bytes)
        std::string Text;
        bool Changed;
        std::string After; // the 10 bytes
    } cases[] = {
        {"12 characters into other text", "old", "ABCDEFGHIJKL", true, "ABCDEFGHIJ"},
        {"a shorter text zeroes the rest", "0123456789", "abc", true, std::string("abc\0\0\0\0\0\0\0", 10)},
        {"the same text", "same", "same", false, std::string("same\0\0\0\0\0\0", 10)},
        {"exactly ten characters", "x", "0123456789", true, "0123456789"},
        {"an empty text", "old", "", true, std::string(10, '\0')},
    };
    for (const auto& c : cases) {
        TField field;
        std::memset(&field, 0, sizeof field);
        std::memset(field.Guard, '#', sizeof field.Guard);
        // No terminator is copied. A ten-character text fills the field completely, and shorter
        // ones are followed by the zeros set above.
        std::memcpy(field.Bytes, c.Before, std::min<size_t>(std::strlen(c.Before), 10));
        EXPECT_EQ(CopyTextToField(field.Bytes, 10, c.Text), c.Changed) << c.What;
        EXPECT_EQ(std::string(field.Bytes, 10), c.After) << c.What;
        EXPECT_EQ(std::string(field.Guard, 6), "######") << c.What << ": nothing beyond the field";
    }
    // A field filled without a terminator reads as its ten characters: the same call again, and the
    // ten characters alone, change nothing.
    TField full;
    // With '#' everywhere the field holds no zero at all, so a comparison that looked for a
    // terminator would run on into Guard.
    std::memset(&full, '#', sizeof full);
    ASSERT_TRUE(CopyTextToField(full.Bytes, 10, "ABCDEFGHIJKL"));
    EXPECT_FALSE(CopyTextToField(full.Bytes, 10, "ABCDEFGHIJKL"));
    EXPECT_FALSE(CopyTextToField(full.Bytes, 10, "ABCDEFGHIJ"));
    // Nine characters do change the field, because the tenth byte must turn from 'J' into zero.
    EXPECT_TRUE(CopyTextToField(full.Bytes, 10, "ABCDEFGHI"));
    EXPECT_EQ(std::string(full.Guard, 6), "######");
}

} // namespace lens
