// Deferred steps of a unit on the main thread: a queue of pending jobs that a 10 ms timer runs one
// per tick. A new job replaces a pending one of its own kind only; jobs of other kinds stay queued.
#pragma once
#include <deque>
#include <functional>
#include <memory>

class QTimer;

class TUnitSteps {
public:
    enum TKind : int { skPassStep = 0, skReadItems, skPassEnd, skConfirm, skDAQStart, skWriteStep };

    explicit TUnitSteps(int intervalMs = 10);
    ~TUnitSteps();
    TUnitSteps(const TUnitSteps&) = delete;
    TUnitSteps& operator=(const TUnitSteps&) = delete;

    void Schedule(int kind, std::function<void()> step);
    void Clear();
    int Pending() const { return static_cast<int>(FJobs.size()); }
    bool IsPending(int kind) const;

private:
    struct TJob {
        int Kind;
        std::function<void()> Step;
    };
    void OnTick();

    std::unique_ptr<QTimer> FTimer;
    std::deque<TJob> FJobs;
};
