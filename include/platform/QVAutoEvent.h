// An auto-reset event: Set wakes one wait (or the next one), which resets it.
#pragma once
#include <atomic>
#include <chrono>

#include "QVWaitWord.h"

class TAutoEvent {
public:
    void Set() {
        FSignalled.store(true);
        FWord.Notify();
    }
    void Reset() { FSignalled.store(false); }
    // True when signalled within ms milliseconds (negative: without limit); the event is reset.
    bool Wait(int ms) {
        const auto deadline = ms < 0 ? TWaitWord::TClock::time_point::max()
                                     : TWaitWord::TClock::now() + std::chrono::milliseconds(ms);
        return FWord.WaitUntil(deadline, [this] { return FSignalled.exchange(false); });
    }

private:
    std::atomic<bool> FSignalled{false};
    TWaitWord FWord;
};
