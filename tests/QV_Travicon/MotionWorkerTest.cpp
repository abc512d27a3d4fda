// A motion device's own worker: its passes run on a thread of their own and hand what they bring to
// the main thread by queued calls; a cleared run flag lets the running pass end and parks the loop
// until the flag is set again; the worker ends on its stop request, also while it pauses between
// passes, and a pass that throws does not end it. Each pass here waits for the test's go, so the
// test, not the clock, decides when a pass ends.
#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../common/QVTestApp.h"
#include "ClsMotionWorker.h"
#include "HostKit.h"
#include "MotionStubDevice.h"
#include "QVMainThread.h"

namespace {

class TWorkerDevice final : public TMotionStub {
public:
    TWorkerDevice() : TMotionStub(mdKTR9, nullptr) {}
    ~TWorkerDevice() override { StopWorker(); }

    // Lets the pass that waits (or the next one) end.
    void Go() {
        {
            std::lock_guard lock(FLock);
            ++FGo;
        }
        FWake.notify_all();
    }
    // Passes that have begun.
    int Begun() {
        std::lock_guard lock(FLock);
        return FBegun;
    }
    bool ThrowNext = false;
    // On the main thread: the pass numbers handed over, and whether each came on the main thread.
    std::vector<int> HandedOver;
    bool AllOnMainThread = true;
    std::vector<std::thread::id> PassThreads;

    void WorkerStep() override {
        std::unique_lock lock(FLock);
        const int pass = ++FBegun;
        PassThreads.push_back(std::this_thread::get_id());
        // Bounded: a failed test must not leave the worker waiting for ever.
        FWake.wait_for(lock, std::chrono::seconds(10), [&] { return FGo >= pass; });
        if (ThrowNext) {
            ThrowNext = false;
            throw std::runtime_error("pass failed");
        }
        PostToMainThread([this, pass] {
            HandedOver.push_back(pass);
            AllOnMainThread = AllOnMainThread && QThread::currentThread() == qApp->thread();
        });
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    int FBegun = 0;
    int FGo = 0;
};

TEST(MotionWorker, PassesRunOnTheWorkerAndTheirResultsReachTheMainThreadInTurn) {
    TestApp();
    TWorkerDevice device;
    ASSERT_TRUE(device.m_WorkerThread && device.m_WorkerThread->Running()) << "made with the device";
    EXPECT_FALSE(device.m_WorkerRun);
    EXPECT_EQ(device.Begun(), 0) << "nothing runs before the run flag is set";
    device.SetWorkerRun(true);
    for (int pass = 1; pass <= 3; ++pass) {
        ASSERT_TRUE(WaitUntil([&] { return device.Begun() == pass; }, 10000)) << pass;
        if (pass == 3)
            device.SetWorkerRun(false);
        device.Go();
        ASSERT_TRUE(WaitUntil([&] { return int(device.HandedOver.size()) == pass; }, 10000)) << pass;
    }
    ASSERT_TRUE(WaitUntil([&] { return device.m_WorkerThread->Parked(); }, 10000));
    EXPECT_EQ(device.HandedOver, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(device.AllOnMainThread);
    ASSERT_EQ(device.PassThreads.size(), 3u);
    for (const std::thread::id id : device.PassThreads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST(MotionWorker, AClearedRunFlagLetsThePassEndAndParksTheLoopUntilItIsSetAgain) {
    TestApp();
    TWorkerDevice device;
    device.SetWorkerRun(true);
    ASSERT_TRUE(WaitUntil([&] { return device.Begun() == 1; }, 10000));
    // Cleared during the pass: the pass still ends and hands its result over.
    device.SetWorkerRun(false);
    device.Go();
    ASSERT_TRUE(WaitUntil([&] { return device.HandedOver.size() == 1; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return device.m_WorkerThread->Parked(); }, 10000));
    EXPECT_EQ(device.Begun(), 1);
    EXPECT_EQ(device.m_WorkerThread->Passes(), 1);
    // Set again: the loop wakes and the passes go on.
    device.SetWorkerRun(true);
    ASSERT_TRUE(WaitUntil([&] { return device.Begun() == 2; }, 10000));
    EXPECT_FALSE(device.m_WorkerThread->Parked());
    device.SetWorkerRun(false);
    device.Go();
    ASSERT_TRUE(WaitUntil([&] { return device.m_WorkerThread->Parked(); }, 10000));
    EXPECT_EQ(device.HandedOver, (std::vector<int>{1, 2}));
}

TEST(MotionWorker, AFailedPassIsTracedAndTheWorkerEndsOnItsStopRequestAlsoWhilePausing) {
    TestApp();
    auto device = std::make_unique<TWorkerDevice>();
    device->ThrowNext = true;
    device->SetWorkerRun(true);
    ASSERT_TRUE(WaitUntil([&] { return device->Begun() == 1; }, 10000));
    device->Go();
    // The failed pass handed nothing over; the next one runs.
    ASSERT_TRUE(WaitUntil([&] { return device->Begun() == 2; }, 10000));
    EXPECT_TRUE(device->HandedOver.empty());
    device->Go();
    ASSERT_TRUE(WaitUntil([&] { return device->HandedOver.size() == 1; }, 10000));
    // Stopped in the pause after the pass (or at the start of the next one, which is let go).
    device->Go();
    device->StopWorker();
    EXPECT_FALSE(device->m_WorkerThread->Running());
    EXPECT_FALSE(device->m_WorkerRun);
    const int passes = device->m_WorkerThread->Passes();
    device->SetWorkerRun(true); // a stopped worker runs nothing
    EXPECT_EQ(device->m_WorkerThread->Passes(), passes);
    device.reset();
}

} // namespace
