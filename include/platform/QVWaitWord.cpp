/*
 * Notify changes the word before it looks for waiters, while WaitUntil counts itself in before it
 * reads the word, so a notification either shows in the word or reaches the sleeper.
 */
#include "QVWaitWord.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void TWaitWord::Notify() {
    word_.fetch_add(1);
    if (waiters_.load() > 0)
        syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The steady clock is the monotonic clock, which the kernel takes for an absolute time-out.
bool TWaitWord::Sleep(uint32_t seen, TClock::time_point deadline) {
    if (deadline == TClock::time_point::max()) { // no limit
        syscall(SYS_futex, &word_, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        return true;
    }
    const auto since = deadline.time_since_epoch();
    if (deadline <= TClock::now())
        return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec until;
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec =
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    // Plain FUTEX_WAIT would read the time-out as relative; the bitset form takes it as absolute.
    const long rc =
        syscall(SYS_futex, &word_, FUTEX_WAIT_BITSET_PRIVATE, seen, &until, nullptr, FUTEX_BITSET_MATCH_ANY);
    // EAGAIN (the word no longer holds seen) and EINTR count as wake-ups, so WaitUntil evaluates
    // its condition again.
    return rc == 0 || errno != ETIMEDOUT;
}
