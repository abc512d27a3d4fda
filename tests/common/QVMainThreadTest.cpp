/*
 * Checks how calls get from a worker thread to the main thread. RunOnMainThread blocks its caller
 * until the function has run and passes its exception back, while PostToMainThread returns at
 * once. Both need the main thread to process events, so the tests start a worker and then run
 * events until it sets a flag. Without an application, or on the main thread itself,
 * RunOnMainThread calls the function directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "QVMainThread.h"
#include "QVTestApp.h"

namespace {

// Runs events on this (the main) thread until done is set or the deadline passes.
bool ProcessEventsUntil(const std::atomic<bool>& done,
                        std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The limit ends the test with a failed expectation if the call never arrives.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done;
}

} // namespace

TEST(QVMainThread, RunsInlineWithoutApplication) {
    if (QCoreApplication::instance() != nullptr)
        GTEST_SKIP() << "an application already exists in this process";
    std::thread::id ranOn;
    std::thread worker([&] {
        // With no application object there is no main thread to tell apart, so even this worker
        // counts as it.
        EXPECT_TRUE(IsMainThread());
        RunOnMainThread([&] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        // Clearing the id shows that a posted call also runs at once here: the next line already
        // sees the change.
        PostToMainThread([&] { ranOn = std::thread::id(); });
        EXPECT_EQ(ranOn, std::thread::id());
    });
    worker.join();
}

TEST(QVMainThread, WorkerWaitsForTheMainThread) {
    QCoreApplication* app = TestApp();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(IsMainThread());
    QThread* ranOn = nullptr;
    bool returnedAfterRun = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_FALSE(IsMainThread());
        int value = 0;
        RunOnMainThread([&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        // value belongs to the worker's stack, so the call must not return before the function has
        // written 42 to it.
        returnedAfterRun = value == 42; // the call waited for the function
        done = true;
    });
    // Events have to run before the join: the worker is blocked until this thread executes its
    // function, and joining first would leave both waiting.
    EXPECT_TRUE(ProcessEventsUntil(done));
    worker.join();
    EXPECT_EQ(ranOn, app->thread());
    EXPECT_TRUE(returnedAfterRun);
}

TEST(QVMainThread, ExceptionReachesTheWorker) {
    TestApp();
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker([&] {
        try {
            RunOnMainThread([] { throw std::runtime_error("widget gone"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil(done));
    worker.join();
    EXPECT_EQ(caught, "widget gone");
}

TEST(QVMainThread, InlineOnTheMainThread) {
    TestApp();
    bool ran = false;
    RunOnMainThread([&] { ran = true; }); // no event loop needed
    EXPECT_TRUE(ran);
    EXPECT_THROW(RunOnMainThread([] { throw std::logic_error("x"); }), std::logic_error);
}

TEST(QVMainThread, PostedCallsRunLaterInOrder) {
    QCoreApplication* app = TestApp();
    std::vector<int> order;
    std::atomic<bool> done{false};
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        PostToMainThread([&] { order.push_back(1); });
        PostToMainThread([] { throw std::runtime_error("dropped"); }); // traced, the next still runs
        PostToMainThread([&] {
            order.push_back(2);
            ranOn = QThread::currentThread();
            done = true;
        });
    });
    // Joining before any events run works only because posting does not wait. No event has been
    // processed yet, so order must still be empty.
    worker.join(); // the worker did not wait for the calls
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(ProcessEventsUntil(done));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, app->thread());
}
