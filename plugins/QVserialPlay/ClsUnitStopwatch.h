// A unit's interval stopwatch: restarted on the port's reader thread when a reply completes, read by
// the communication thread's due test and by the transmit engine's interval gate. The start time is
// one atomic word, so a restart and a reading never tear.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

class TUnitStopwatch {
public:
    TUnitStopwatch() { Start(); }

    void Start() { start.store(Now(), std::memory_order_release); }
    // Milliseconds since the last start.
    double ElapsedMs() const { return double(Now() - start.load(std::memory_order_acquire)) / 1e6; }

private:
    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<int64_t> start{0};
};
