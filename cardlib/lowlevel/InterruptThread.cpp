#include "InterruptThread.h"

#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace ktr4q {

namespace {

// Threads told to stop from their own handler. Nothing may run code of this library once it is
// unloaded, so they are joined: each one the next time a thread is handed over after it has ended,
// all that remain when the library goes.
class TEndingThreads {
public:
    ~TEndingThreads() {
        std::vector<TEnding> all;
        {
            std::lock_guard<std::mutex> guard(lock);
            all.swap(ending);
        }
        for (TEnding& e : all)
            Join(e.thread);
    }

    void Add(std::thread thread, std::shared_ptr<const std::atomic<bool>> ended) {
        std::vector<TEnding> done;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto e = ending.begin(); e != ending.end();) {
                if (e->ended->load()) {
                    done.push_back(std::move(*e));
                    e = ending.erase(e);
                } else {
                    ++e;
                }
            }
            ending.push_back({std::move(thread), std::move(ended)});
        }
        for (TEnding& e : done)
            Join(e.thread); // past its last step: returns at once
    }

private:
    struct TEnding {
        std::thread thread;
        std::shared_ptr<const std::atomic<bool>> ended;
    };

    static void Join(std::thread& thread) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // the library is unloaded from its own handler: nothing to wait for
        else
            thread.join();
    }

    std::mutex lock;
    std::vector<TEnding> ending;
};

// Built when the library loads, so it goes after everything that starts threads.
TEndingThreads endingThreads;

} // namespace

bool TInterruptThread::Start(TWait wait, TWake wake, TInterruptHandler handler, TAfter after) {
    Stop();
    shared = std::make_shared<TShared>();
    shared->wait = std::move(wait);
    shared->wake = std::move(wake);
    shared->handler = std::move(handler);
    shared->after = std::move(after);
    try {
        thread = std::thread(Run, shared);
    } catch (const std::system_error&) {
        shared.reset();
        return false;
    }
    return true;
}

void TInterruptThread::Stop() {
    if (!thread.joinable())
        return;
    shared->stop = true;
    shared->wake();
    if (thread.get_id() == std::this_thread::get_id()) {
        // Called from the handler: the thread ends when it returns.
        endingThreads.Add(std::move(thread),
                          std::shared_ptr<const std::atomic<bool>>(shared, &shared->ended));
    } else {
        thread.join();
    }
    shared.reset();
}

void TInterruptThread::Run(std::shared_ptr<TShared> shared) {
    KTR4Q_INT_RESULT record{};
    while (!shared->stop && shared->wait(record)) {
        if (shared->stop)
            break;
        shared->handler(record);
        if (shared->stop)
            break;
        if (shared->after)
            shared->after();
    }
    shared->ended = true;
}

} // namespace ktr4q
