/*
 * Converts between day-based date-times and Qt's, and writes either kind by a pattern. A day
 * number is first split into a calendar date and a time of day; both FormatDateTime overloads hand
 * such a pair to FormatParts, so they format alike. FormatParts walks the pattern once from left
 * to right and takes a run of one letter as one field.
 */
#include "ClsLogTime.h"

#include <cmath>

namespace {
constexpr qint64 MsPerDay = 86400000;
const QDate Origin(1899, 12, 30);

QString Padded(int value, int width) {
    return QString::number(value).rightJustified(width, '0');
}

// How many times the letter repeats from position i (case-blind).
int RunLength(const QString& pattern, int i) {
    const QChar c = pattern[i].toLower();
    int n = 1;
    while (i + n < pattern.size() && pattern[i + n].toLower() == c)
        ++n;
    return n;
}

struct TDayParts {
    QDate Date;
    QTime Time;
};

TDayParts DayParts(double dateTime) {
    // NaN and the infinities have no day number; they become midnight of the origin day.
    if (!std::isfinite(dateTime))
        return {Origin, QTime(0, 0)};
    // Rounding before the split lets a time just short of midnight carry into the next day.
    // Rounding the fraction alone could give 86400000, which is no time of day.
    const qint64 ms = static_cast<qint64>(std::llround(dateTime * MsPerDay));
    qint64 days = ms / MsPerDay;
    qint64 rest = ms % MsPerDay;
    // Division truncates toward zero, so times before the origin need a borrowed day: -0.25 gives
    // days 0 and rest -21600000, which becomes day -1 at 18:00.
    if (rest < 0) {
        rest += MsPerDay;
        --days;
    }
    return {Origin.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest))};
}

QString FormatParts(const QString& pattern, const QDate& date, const QTime& time);
} // namespace

QDateTime DateTimeToQt(double dateTime) {
    const TDayParts parts = DayParts(dateTime);
    return QDateTime(parts.Date, parts.Time);
}

double DateTimeFromQt(const QDateTime& moment) {
    const qint64 days = Origin.daysTo(moment.date());
    return static_cast<double>(days) + moment.time().msecsSinceStartOfDay() / double(MsPerDay);
}

QString FormatDateTime(const QString& pattern, const QDateTime& moment) {
    return FormatParts(pattern, moment.date(), moment.time());
}

QString FormatDateTime(const QString& pattern, double dateTime) {
    const TDayParts parts = DayParts(dateTime);
    return FormatParts(pattern, parts.Date, parts.Time);
}

namespace {
QString FormatParts(const QString& pattern, const QDate& date, const QTime& time) {
    QString out;
    // Decides what "m" means. Only another field letter clears it, not separators or quoted text,
    // so "hh:mm" gives minutes, while in "hh:mm dd.mm" the second "mm" is the month.
    bool afterHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar lower = c.toLower();
        if (c == '"' || c == '\'') {
            const int end = pattern.indexOf(c, i + 1);
            // A quote without its partner takes the rest of the pattern as text.
            const int stop = end < 0 ? int(pattern.size()) : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = end < 0 ? stop : end + 1;
            continue;
        }
        const int n = RunLength(pattern, i);
        if (lower == 'y') {
            out += n <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            afterHour = false;
        } else if (lower == 'm') {
            const int value = afterHour ? time.minute() : date.month();
            out += n >= 2 ? Padded(value, 2) : QString::number(value);
            afterHour = false;
        } else if (lower == 'd') {
            out += n >= 2 ? Padded(date.day(), 2) : QString::number(date.day());
            afterHour = false;
        } else if (lower == 'h') {
            out += n >= 2 ? Padded(time.hour(), 2) : QString::number(time.hour());
            afterHour = true;
        } else if (lower == 'n') {
            out += n >= 2 ? Padded(time.minute(), 2) : QString::number(time.minute());
            afterHour = false;
        } else if (lower == 's') {
            out += n >= 2 ? Padded(time.second(), 2) : QString::number(time.second());
            afterHour = false;
        } else if (lower == 'z') {
            out += n >= 3 ? Padded(time.msec(), 3) : QString::number(time.msec());
            afterHour = false;
        } else {
            // separators and literals; "/" and ":" are the system's separators, here as written
            out += pattern.mid(i, n);
        }
        i += n;
    }
    return out;
}
} // namespace
