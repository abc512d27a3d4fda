/*
 * Measures elapsed milliseconds between two readings of a clock that never runs backwards.
 */
#include "ClsTimeCounter.h"

#include <chrono>

namespace {
using TClock = std::chrono::steady_clock;

int64_t Count() {
    return int64_t(TClock::now().time_since_epoch().count());
}
constexpr int64_t ticksPerSecond = int64_t(TClock::period::den / TClock::period::num);
} // namespace

TTimeCounter::TTimeCounter() : StartCount(Count()) {}

void TTimeCounter::Start() {
    StartCount = Count();
}

double TTimeCounter::GetElapsed(bool restart) {
    LastCount = Count();
    Frequency = ticksPerSecond;
    if (Frequency == 0)
        return 0;
    // At 1,000,000,000 ticks per second, 2,500,000 ticks give 2.5.
    Elapsed = double(LastCount - StartCount) / double(Frequency) * 1000.0;
    // Starting from the same reading loses no time between laps.
    if (restart)
        StartCount = LastCount;
    return Elapsed;
}
