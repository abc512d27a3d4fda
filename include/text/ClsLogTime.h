// Day-based date-times (days since 30 December 1899, local time, the time of day as the fraction)
// as Qt date-times, and the date-time format letters of the log files' and the analysis windows'
// patterns.
#pragma once
#include <QDateTime>
#include <QString>

// Millisecond precision.
QDateTime DateTimeToQt(double dateTime);
double DateTimeFromQt(const QDateTime& moment);

// Formats with the pattern letters: yyyy (yy) year, mm (m) month or, right after an hour, minutes,
// dd (d) day, hh (h) hour 0-23, nn (n) minutes, ss (s) seconds, zzz (z) milliseconds, "/" the date
// separator, ":" the time separator; text in double or single quotes and any other character as it
// stands.
QString FormatDateTime(const QString& pattern, const QDateTime& moment);
// The same for a day-based date-time, its wall-clock date and time as they stand: no time-zone
// look-up (a local QDateTime looks its zone up each time it is made).
QString FormatDateTime(const QString& pattern, double dateTime);
