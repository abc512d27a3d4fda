/*
 * Runs a device's pass repeatedly on its own thread. SetEvent starts the cycle, Loop then signals
 * itself after each pause while the run flag holds, and Stop ends and joins the thread; FLock
 * guards the signal and stop flags they share.
 */
#include "ClsMotionWorker.h"

#include <chrono>
#include <exception>

#include "ClsTrace.h"

// The flag and the period are held by reference, so both must outlive the worker; changes take
// effect in the next round.
TMotionWorker::TMotionWorker(TPass pass, const std::atomic<bool>& run, const std::atomic<int>& periodMs)
    : FPass(std::move(pass)), FRun(run), FPeriodMs(periodMs) {
    FThread = std::thread([this] { Loop(); });
}

TMotionWorker::~TMotionWorker() {
    Stop();
}

void TMotionWorker::SetEvent() {
    {
        std::lock_guard lock(FLock);
        FSignalled = true;
    }
    FWake.notify_all();
}

void TMotionWorker::ResetEvent() {
    std::lock_guard lock(FLock);
    FSignalled = false;
}

void TMotionWorker::Stop() {
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    // A thread cannot join itself, so a call from within a pass only leaves the request.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TMotionWorker::Loop() {
    using namespace std::chrono;
    for (;;) {
        {
            std::unique_lock lock(FLock);
            FParked = !FSignalled && !FStop;
            FWake.wait(lock, [this] { return FSignalled || FStop; });
            FParked = false;
            if (FStop)
                return;
            FSignalled = false;
        }
        const steady_clock::time_point start = steady_clock::now();
        if (FRun.load()) {
            // An exception leaving the thread function would terminate the program.
            try {
                FPass();
            } catch (const std::exception& e) {
                QV_TRACE(2, "TMotionWorker::Loop", "worker pass error : %s", e.what());
            }
            ++FPasses;
        }
        const long long elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
        // Period 80, pass 30: pause 50 ms; period 20, pass 20: IdlePauseMs.
        const long long rest = FPeriodMs.load() - elapsed;
        const long long pause = rest >= 1 ? rest : IdlePauseMs;
        {
            std::unique_lock lock(FLock);
            if (FWake.wait_for(lock, milliseconds(pause), [this] { return FStop; }))
                return;
            if (FRun.load())
                FSignalled = true;
        }
    }
}
