/*
 * Turns the UTC system clock into local wall-clock days by adding the zone offset in force now
 * before dividing by a day's seconds.
 */
#include "QVDateTime.h"

#include <ctime>

namespace {
constexpr double UnixEpochDays = 25569.0; // 1 January 1970 as a day-based date-time
constexpr double SecondsPerDay = 86400.0;
} // namespace

double DateTimeNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    const double seconds = static_cast<double>(now.tv_sec + local.tm_gmtoff) + now.tv_nsec / 1e9;
    return UnixEpochDays + seconds / SecondsPerDay;
}
