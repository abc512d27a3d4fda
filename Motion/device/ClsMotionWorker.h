// A motion device's worker: one thread that sleeps on an auto-reset event and, while the device's
// run flag is set, runs one pass after each wake-up, pauses for the rest of the device's period
// (50 ms when the period leaves nothing) and wakes itself for the next pass. A cleared flag lets the
// current pass end; the loop then sleeps until the event is set again. The thread ends on a stop
// request and is joined. A pass touches no widget and never waits on the main thread: what it
// brings is handed over by a queued call, so the main thread can always join it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TMotionWorker {
public:
    static constexpr int IdlePauseMs = 50;

    using TPass = std::function<void()>;
    // Starts the thread; it waits for the event at once.
    TMotionWorker(TPass pass, const std::atomic<bool>& run, const std::atomic<int>& periodMs);
    ~TMotionWorker();
    TMotionWorker(const TMotionWorker&) = delete;
    TMotionWorker& operator=(const TMotionWorker&) = delete;

    // The event: set wakes the loop (or its next wait), reset takes a wake-up back.
    void SetEvent();
    void ResetEvent();
    // The stop request, then the join; a pass that runs ends first, a pause ends at once.
    void Stop();
    bool Running() const { return FThread.joinable(); }
    // Passes run so far; parked: the loop waits for the event, which nothing has set.
    int Passes() const { return FPasses.load(); }
    bool Parked() const { return FParked.load(); }

private:
    void Loop();

    const TPass FPass;
    const std::atomic<bool>& FRun;
    const std::atomic<int>& FPeriodMs;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FSignalled = false;
    bool FStop = false;
    std::atomic<int> FPasses{0};
    std::atomic<bool> FParked{false};
    std::thread FThread;
};
