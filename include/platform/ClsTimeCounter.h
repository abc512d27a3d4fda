// Stopwatch on the steady clock, in milliseconds. Used by one thread at a time.
#pragma once
#include <cstdint>

class TTimeCounter {
public:
    TTimeCounter(); // starts it
    ~TTimeCounter() = default;

    void Start();
    // Milliseconds since the start; with restart the start moves to this reading. 0 (and Elapsed
    // unchanged) when the clock has no frequency.
    double GetElapsed(bool restart = false);

    int64_t StartCount = 0; // clock ticks at the start
    int64_t LastCount = 0;  // clock ticks at the last reading
    int64_t Frequency = 0;  // ticks per second, read at each reading
    double Elapsed = 0;     // result of the last reading
};
