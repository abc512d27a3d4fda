// An auto-reset event: Set wakes one wait (or the next one), which resets it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

class TAutoEvent {
public:
    void Set() {
        {
            std::lock_guard lock(FLock);
            FSignalled = true;
        }
        FCond.notify_one();
    }
    void Reset() {
        std::lock_guard lock(FLock);
        FSignalled = false;
    }
    // True when signalled within ms milliseconds (negative: without limit); the event is reset.
    bool Wait(int ms) {
        std::unique_lock lock(FLock);
        if (ms < 0)
            FCond.wait(lock, [this] { return FSignalled; });
        else if (!FCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FSignalled; }))
            return false;
        FSignalled = false;
        return true;
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FSignalled = false;
};
