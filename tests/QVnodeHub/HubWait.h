// The hub tests' bounded wait on the main thread's events.
#pragma once
#include <functional>

#include "../common/EventWait.h"

inline bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    return WaitForEvents(done, ms);
}
