// The text helpers every analysis window uses (from the common library): the date-time patterns
// the windows name, the day-based date-time, and the number texts.
#include <QDateTime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

#include "ClsLogTime.h"
#include "ClsViewText.h"

TEST(LensShellText, TheWindowsPatternsFormatLikeTheirLetters) {
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    const struct {
        const char* Pattern;
        const char* Expected;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2024-03-05 07:08:09"},
        {"yyyy-mm-dd hh:nn", "2024-03-05 07:08"},
        {"yyyy.mm.dd hh:nn:ss", "2024.03.05 07:08:09"},
        {"yyyy.mm.dd hh:nn", "2024.03.05 07:08"},
        {"yyyy-MM-dd", "2024-03-05"},
        {"mm-dd hh.nn", "03-05 07.08"},
        {"mm-dd hh.nn.ss", "03-05 07.08.09"},
        {"mm.dd hh:nn", "03.05 07:08"},
        {"hh.nn", "07.08"},
        {"hh.nn.ss", "07.08.09"},
        {"hh.nn.ss.zzz", "07.08.09.045"},
        {"hh:nn:ss", "07:08:09"},
        {"nn", "08"},
        {"nn.ss", "08.09"},
        {"nn.ss.zzz", "08.09.045"},
        {"dd.hh.nn", "05.07.08"},
        {"dd.hh.nn.ss", "05.07.08.09"},
        {"zzz", "045"},
        {"s", "9"},
        {"hh:mm", "07:08"},           // m right after an hour: minutes
        {"h:m d/m/yy", "7:8 5/3/24"}, // and after the day it is the month again
        {"'Time' hh \"at\" nn", "Time 07 at 08"},
        {"mm", "03"},
    };
    const double days = DateTimeFromQt(moment);
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.Pattern, moment).toStdString(), c.Expected) << c.Pattern;
        EXPECT_EQ(FormatDateTime(c.Pattern, days).toStdString(), c.Expected) << c.Pattern << ", day-based";
    }
    // Day-based, before the origin and at the end of a day.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -0.25), "1899-12-29 18:00");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", 45356.0 - 1.0 / 86400000), "2024-03-04 23:59:59.999");
}

TEST(LensShellText, DayBasedDateTimesRoundTripToTheMillisecond) {
    const QDate origin(1899, 12, 30);
    const struct {
        QDateTime Moment;
    } cases[] = {{QDateTime(QDate(2024, 3, 5), QTime(12, 0))},
                 {QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
                 {QDateTime(QDate(1899, 12, 29), QTime(18, 0))}, // before the origin
                 {QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59, 999))}};
    for (const auto& c : cases) {
        const double days = DateTimeFromQt(c.Moment);
        EXPECT_EQ(int64_t(std::floor(days)), origin.daysTo(c.Moment.date()));
        EXPECT_EQ(DateTimeToQt(days), c.Moment) << c.Moment.toString(Qt::ISODateWithMs).toStdString();
    }
    EXPECT_EQ(DateTimeToQt(45356.5), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
}

// The fixed-point text as printf gives it: rounded to the precision first ("%.*e"), then written
// with the decimals ("%.*f"), in scientific form beyond the precision; the writer the tables use
// (to_chars) gives the same text for every value.
TEST(LensShellText, FixedTextIsPrintfsTextForEveryValue) {
    const auto reference = [](double value, int decimals, int precision) -> std::string {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        const double rounded = std::strtod(buffer, nullptr);
        const int exponent = value == 0 ? 0 : int(std::floor(std::log10(std::fabs(rounded))));
        if (exponent + 1 > precision) {
            std::snprintf(buffer, sizeof buffer, "%.*E", precision - 1, value);
            return buffer;
        }
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
        std::string text = buffer;
        if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-')
            text.erase(0, 1);
        return text;
    };
    std::mt19937_64 random(83);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 14), decimals(0, 18), precision(1, 18);
    for (int i = 0; i < 200000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        const int d = decimals(random), p = i % 3 ? 10 : precision(random);
        ASSERT_EQ(FixedText(value, d, p), reference(value, d, p)) << value << " " << d << " " << p;
    }
    // decimal halves and their neighbours at every place, where the rounding of the last digit is
    // decided by the binary value
    std::uniform_int_distribution<int64_t> whole(-99999999, 99999999);
    std::uniform_int_distribution<int> place(0, 12);
    for (int i = 0; i < 100000; ++i) {
        const double half = (double(whole(random)) + 0.5) * std::pow(10.0, -place(random));
        for (const double value : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)}) {
            const int d = decimals(random), p = i % 2 ? 10 : precision(random);
            ASSERT_EQ(FixedText(value, d, p), reference(value, d, p)) << value << " " << d << " " << p;
        }
    }
    // halves, powers of ten, the largest and smallest, and what rounds across a power of ten
    for (const double value : {0.5, 1.5, 2.5, 0.125, 0.0, -0.0, 1e10, 9999999999.5, 999999999.95, 1e-300,
                               -1e300, 123456.7895, 0.1 + 0.2, 230.05, -2.675, 9.9999999995})
        for (const int d : {0, 1, 2, 3, 10, 18})
            EXPECT_EQ(FixedText(value, d), reference(value, d, 10)) << value << " " << d;
}

TEST(LensShellText, NumberTextsReadAndWriteAsTheWindowsShowThem) {
    EXPECT_EQ(FixedText(8254.0, 0), "8254");
    EXPECT_EQ(FixedText(3.14159, 2), "3.14");
    EXPECT_EQ(FixedText(-0.004, 2), "0.00") << "no negative zero";
    EXPECT_EQ(FixedText(1e12, 2), "1.000000000E+12") << "beyond the precision of 10";
    EXPECT_EQ(GeneralText(8254.0), "8254");
    EXPECT_EQ(GeneralText(0.1), "0.1");
    EXPECT_EQ(GeneralText(123456789012345678.0), "1.23456789012346e+17");
    const struct {
        const char* Text;
        std::optional<double> Real;
        std::optional<int32_t> Int;
    } cases[] = {
        {"3.5", 3.5, std::nullopt},
        {"3,5", 3.5, std::nullopt},
        {" 2 ", 2.0, 2},
        {"-7", -7.0, -7},
        {"+3", 3.0, 3},
        {"1,2,3", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"99999999999", 99999999999.0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseReal(c.Text), c.Real) << c.Text;
        EXPECT_EQ(ParseInt(c.Text), c.Int) << c.Text;
    }
}
