/*
 * Turns the time since FStart into one action per tick. FStopDone splits the due work over two
 * ticks and stays set until RunStarted clears it.
 */
#include "ClsAutoRestart.h"

#include <cstdlib>

namespace {
constexpr qint64 DayMs = 24LL * 60 * 60 * 1000;
}

int TAutoRestart::DaysBetween(const QDateTime& from, const QDateTime& to) {
    // The division truncates, so 47 hours give 1 day.
    return static_cast<int>(std::llabs(from.msecsTo(to)) / DayMs);
}

bool TAutoRestart::RunStarted(const QDateTime& now, int periodDays) {
    FStopDone = false;
    FArmed = periodDays > 0;
    if (FArmed)
        FStart = now;
    return FArmed;
}

void TAutoRestart::Disarm() {
    FArmed = false;
}

TAutoRestart::TAction TAutoRestart::Tick(const QDateTime& now, int periodDays, int& days) {
    days = DaysBetween(FStart, now);
    if (!FArmed || days < periodDays)
        return taNone;
    if (FStopDone)
        return taStart;
    FStopDone = true;
    return taStop;
}
