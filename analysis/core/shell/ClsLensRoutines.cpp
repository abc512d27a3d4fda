#include "ClsLensRoutines.h"

#include <algorithm>
#include <cstring>

#include <QDate>

namespace lens {

namespace {

constexpr uint64_t YearSeconds = 31536000; // 365 days
constexpr uint64_t DaySeconds = 86400;
// Month starts in days from 1 January of a common year; the last entry closes December.
constexpr uint64_t MonthStarts[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

} // namespace

int LeapDaysBefore(int year, int month) {
    if (year < 2000 || year > 2100)
        return 0;
    const int a = month <= 2 ? year - 2000 : year - 1999;
    return a / 4 + (a % 4 != 0 ? 1 : 0);
}

bool IsLeapYear2000(int year) {
    return year >= 2000 && year <= 2100 && year % 4 == 0;
}

bool DecodeSeconds2000(uint64_t t, TDecodedTime& time) {
    uint64_t y = t / YearSeconds;
    uint64_t n = uint64_t(LeapDaysBefore(int(std::min<uint64_t>(2000 + y, 9999)), 1));
    y = (t - std::min(t, n * DaySeconds)) / YearSeconds;
    n = uint64_t(LeapDaysBefore(int(std::min<uint64_t>(2000 + y, 9999)), 1));
    if (y * YearSeconds + n * DaySeconds > t && y > 0)
        --y;
    uint64_t r = t - std::min(t, y * YearSeconds + n * DaySeconds);
    time.Year = int32_t(std::min<uint64_t>(2000 + y, INT32_MAX));
    bool leapDay = false;
    if (IsLeapYear2000(time.Year)) {
        if (r >= 59 * DaySeconds && r < 60 * DaySeconds) {
            time.Month = 2;
            time.Day = 29;
            r %= DaySeconds;
            leapDay = true;
        } else if (r >= 60 * DaySeconds) {
            r -= DaySeconds;
        }
    }
    if (!leapDay) {
        int month = 0;
        while (month < 13 && MonthStarts[month] * DaySeconds <= r)
            ++month;
        month = std::max(month, 1);
        r -= MonthStarts[month - 1] * DaySeconds;
        time.Month = month;
        const uint64_t day = r / DaySeconds + 1;
        time.Day = int32_t(std::min<uint64_t>(day, INT32_MAX));
        r -= (day - 1) * DaySeconds;
    }
    time.Hour = int32_t(r / 3600);
    r -= uint64_t(time.Hour) * 3600;
    time.Minute = int32_t(r / 60);
    time.Second = int32_t(r - uint64_t(time.Minute) * 60);
    return true;
}

bool CopyTextToField(char* field, int size, std::string_view text) {
    if (!field || size <= 0)
        return false;
    const size_t width = size_t(size);
    // What the field would hold is compared: a text as long as the field or longer is there when
    // the field holds its first size characters.
    if (std::string_view(field, strnlen(field, width)) == text.substr(0, std::min(width, text.size())))
        return false;
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
    return true;
}

double RecorderDateTime(uint32_t seconds) {
    TDecodedTime t;
    DecodeSeconds2000(seconds, t);
    const QDate date(t.Year, t.Month, t.Day);
    const double time = (t.Hour * 3600.0 + t.Minute * 60.0 + t.Second) / 86400.0;
    if (!date.isValid()) // the fields of a stamp are always a date; kept safe all the same
        return 36526.0 + double(seconds) / 86400.0;
    return double(date.toJulianDay() - QDate(1899, 12, 30).toJulianDay()) + time;
}

} // namespace lens
