// The thread of one device's interrupt: it waits for an event, hands it to the handler, and ends on
// a stop request. Stop joins the thread, so no handler runs after it; called from the handler
// itself, it only asks the thread to end after the handler returns, and the thread is joined
// later, at the latest when the library is unloaded.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "CardBus.h"

namespace ktr4q {

class TInterruptThread {
public:
    // Blocks until an event (true, record filled) or a stop (false).
    using TWait = std::function<bool(KTR4Q_INT_RESULT&)>;
    // Makes a blocked TWait return false.
    using TWake = std::function<void()>;
    // Runs after each handler call (re-enabling the interrupt).
    using TAfter = std::function<void()>;

    TInterruptThread() = default;
    ~TInterruptThread() { Stop(); }
    TInterruptThread(const TInterruptThread&) = delete;
    TInterruptThread& operator=(const TInterruptThread&) = delete;

    // False when the system gives no thread.
    bool Start(TWait wait, TWake wake, TInterruptHandler handler, TAfter after = {});
    void Stop();
    bool Running() const { return thread.joinable(); }

private:
    // Shared with the thread, so that a thread told to stop from its own handler finds its state
    // after the handler has returned, even when the device is gone by then.
    struct TShared {
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false}; // set as the thread's last step
        TWait wait;
        TWake wake;
        TInterruptHandler handler;
        TAfter after;
    };
    static void Run(std::shared_ptr<TShared> shared);

    std::shared_ptr<TShared> shared;
    std::thread thread;
};

} // namespace ktr4q
