// A word that threads wait on until it changes, each wait bounded by a deadline: a notifier makes
// a system call only while a thread waits, and a waiter sleeps in the kernel on the word itself.
// The condition a waiter waits for is kept by the caller; Notify after changing it.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

class TWaitWord {
public:
    using TClock = std::chrono::steady_clock;

    // Waits until ready() holds or the deadline passes; ready is evaluated again after every
    // notification. False when the deadline passed first.
    template <typename Ready> bool WaitUntil(TClock::time_point deadline, Ready ready) {
        for (;;) {
            waiters_.fetch_add(1);
            const uint32_t seen = word_.load();
            const bool done = ready();
            if (!done && !Sleep(seen, deadline)) {
                waiters_.fetch_sub(1);
                return ready();
            }
            waiters_.fetch_sub(1);
            if (done)
                return true;
        }
    }
    // Wakes every waiter to look at its condition again.
    void Notify();

private:
    // Sleeps while the word holds seen, up to the deadline; false once the deadline has passed.
    bool Sleep(uint32_t seen, TClock::time_point deadline);

    std::atomic<uint32_t> word_{0};
    std::atomic<int> waiters_{0};
};
