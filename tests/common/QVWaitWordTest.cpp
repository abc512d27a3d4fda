/*
 * Checks a wait that ends when its condition holds or its deadline passes, with the result telling
 * which. A notification alone must not end it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "QVWaitWord.h"

namespace {

using TClock = TWaitWord::TClock;

TEST(TWaitWord, WaiterOnAnotherThreadSeesTheChangeItWasNotifiedOf) {
    TWaitWord word;
    std::atomic<int> value{0};
    std::thread waiter([&] {
        EXPECT_TRUE(
            word.WaitUntil(TClock::now() + std::chrono::seconds(30), [&] { return value.load() == 2; }));
    });
    value = 1; // not yet what the waiter waits for: it sleeps on
    word.Notify();
    // The value is stored before Notify, so the woken waiter finds 2; notifying first could leave
    // it asleep until the deadline.
    value = 2;
    word.Notify();
    waiter.join();
}

TEST(TWaitWord, DeadlineAndAConditionThatHoldsAlready) {
    TWaitWord word;
    EXPECT_FALSE(word.WaitUntil(TClock::now(), [] { return false; }));
    EXPECT_FALSE(word.WaitUntil(TClock::now() + std::chrono::milliseconds(20), [] { return false; }));
    // A condition that already holds wins over a deadline one second past.
    EXPECT_TRUE(word.WaitUntil(TClock::now() - std::chrono::seconds(1), [] { return true; }));
    word.Notify(); // nobody waits
    EXPECT_TRUE(word.WaitUntil(TClock::time_point::max(), [] { return true; }));
}

} // namespace
