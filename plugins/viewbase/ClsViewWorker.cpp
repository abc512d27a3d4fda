/*
 * Runs a view's pass function on its own thread, once per interval, in step with the main thread.
 * Run marks a batch as pending, calls the pass and sleeps until Applied or Stop clears the mark.
 * The mutex guards that mark, the time of applying and the ring of pass times. The two events
 * drive the loop: one releases a pass, the other cuts the wait between passes short.
 */
#include "ClsViewWorker.h"

#include <algorithm>

#include "ClsTimeCounter.h"

void TViewWorker::Start(const std::atomic<int>* interval, TPass work) {
    // The resets below touch shared state without the lock, which needs the old thread to be gone.
    Stop();
    intervalMs = interval;
    pass = std::move(work);
    stopping = false;
    pending = false;
    passes = 0;
    passTimes.clear();
    passTimeNext = 0;
    runEvent.Reset();
    stopEvent.Reset();
    thread = std::thread([this] { Run(); });
    runEvent.Set();
}

// Must not be called from the pass function, since a thread cannot join itself.
void TViewWorker::Stop() {
    if (!thread.joinable())
        return;
    stopping = true;
    stopEvent.Set();
    runEvent.Set();
    {
        // Taking the lock after stopping is set keeps the worker from missing the notification
        // between testing its condition and falling asleep.
        std::lock_guard guard(lock);
        pending = false;
    }
    appliedCond.notify_all();
    thread.join();
}

void TViewWorker::Applied() {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(lock);
        pending = false;
        appliedAt = now;
    }
    appliedCond.notify_all();
}

std::vector<TViewPassTime> TViewWorker::PassTimes() const {
    std::lock_guard guard(lock);
    // Once the ring is full, passTimeNext is the oldest entry: after 4098 passes it is 2, so
    // entries 2 to 4095 come first, then 0 and 1. Before that it is 0 and the second part is
    // empty.
    std::vector<TViewPassTime> times(passTimes.begin() + std::ptrdiff_t(passTimeNext), passTimes.end());
    times.insert(times.end(), passTimes.begin(), passTimes.begin() + std::ptrdiff_t(passTimeNext));
    return times;
}

void TViewWorker::Run() {
    TTimeCounter stopwatch;
    for (;;) {
        runEvent.Wait(-1);
        // This may swallow the event of a Stop, but stopping was set before it, so the check below
        // still ends the loop.
        stopEvent.Reset();
        if (stopping)
            break;
        stopwatch.Start();
        const auto start = std::chrono::steady_clock::now();
        {
            // Set before the pass, because Applied may come before the pass returns; setting it
            // afterwards would wait for a call already made.
            std::lock_guard guard(lock);
            pending = true;
        }
        const bool handed = pass();
        TViewPassTime took{stopwatch.GetElapsed(), 0};
        ++passes;
        {
            std::unique_lock guard(lock);
            if (!handed)
                pending = false;
            appliedCond.wait(guard, [this] { return !pending || stopping; });
            // The main thread may apply the batch before the pass function has returned here.
            took.Applied = handed && appliedAt >= start
                               ? std::max(took.Read,
                                          std::chrono::duration<double, std::milli>(appliedAt - start).count())
                               : stopwatch.GetElapsed();
            if (passTimes.size() < PassTimeCount) {
                passTimes.push_back(took);
            } else {
                passTimes[passTimeNext] = took;
                passTimeNext = (passTimeNext + 1) % PassTimeCount;
            }
        }
        if (stopping)
            break;
        // The rest of the interval, and at least 1 ms, before the next pass.
        stopEvent.Wait(1);
        // With an interval of 100 and 31 ms elapsed, rest is 69 and the wait 68 ms. After an
        // overrun rest is negative and the next pass follows at once.
        const int rest = int(intervalMs->load() - stopwatch.GetElapsed());
        if (rest > 1 && !stopping)
            stopEvent.Wait(rest - 1);
        if (stopping)
            break;
        runEvent.Set();
    }
}
