/*
 * Brackets DateTimeNow between two Qt clock readings, counted in days since 30 December 1899 with
 * the time of day as the fraction, so noon adds 0.5.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "QVDateTime.h"

namespace {
double QtNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
}
} // namespace

TEST(QVDateTime, NowIsTheLocalTimeInDays) {
    constexpr double Ms = 1.0 / 86400000.0;
    const double before = QtNow();
    const double now = DateTimeNow();
    const double after = QtNow();
    EXPECT_GE(now, before - Ms);
    EXPECT_LE(now, after + Ms);
}
