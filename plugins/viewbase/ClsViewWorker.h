// The update worker of a view window: a thread that runs one pass over the view's data maps per
// update interval (measured from pass start to pass start, at least 1 ms between passes). A pass
// hands what it read to the main thread by a queued call; the next pass runs only after the main
// thread has applied it (or the worker is stopped), so the main thread's queue never grows. Stop
// never waits for the main thread: it wakes every wait and joins.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "QVAutoEvent.h"

// How long one pass took, ms from its start: its reads (the pass function returned) and the whole
// pass (the moment the main thread had applied its batch, not when the worker woke to see it).
struct TViewPassTime {
    double Read = 0;
    double Applied = 0;
};

class TViewWorker {
public:
    // One pass, on the worker thread: true when it handed a batch to the main thread, which then
    // calls Applied once it has applied it.
    using TPass = std::function<bool()>;

    TViewWorker() = default;
    ~TViewWorker() { Stop(); }
    TViewWorker(const TViewWorker&) = delete;
    TViewWorker& operator=(const TViewWorker&) = delete;

    // Starts the passes (the first at once); intervalMs is read before every wait.
    void Start(const std::atomic<int>* intervalMs, TPass pass);
    // Ends the passes and joins the thread; returns at once when none runs. A pass in progress
    // finishes its reads first.
    void Stop();
    // The main thread has applied the last batch.
    void Applied();
    bool Running() const { return thread.joinable(); }
    // Passes run since the last Start.
    int64_t Passes() const { return passes.load(); }
    // The last passes (at most PassTimeCount), oldest first.
    std::vector<TViewPassTime> PassTimes() const;
    static constexpr size_t PassTimeCount = 4096;

private:
    void Run();

    const std::atomic<int>* intervalMs = nullptr;
    TPass pass;
    TAutoEvent runEvent;
    TAutoEvent stopEvent;
    std::atomic<bool> stopping{false};
    std::atomic<int64_t> passes{0};
    mutable std::mutex lock;
    std::condition_variable appliedCond;
    bool pending = false;
    std::chrono::steady_clock::time_point appliedAt; // of the last batch
    std::vector<TViewPassTime> passTimes; // a ring of PassTimeCount once full
    size_t passTimeNext = 0;
    std::thread thread;
};
