// The receive queue: the ring's limits and the wake-up of a waiting reader.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TSharedMemory.h"

namespace {

// One slot stays free, so 4096 slots hold 4095 bytes. One more push drops byte 0, and the pops
// then give 1 to 4094, cut to eight bits, and last 0xAB.
TEST(TQueueMem, HoldsSizeLessOneAndDropsTheOldest) {
    std::vector<uint8_t> storage(4096);
    TQueueMem<uint8_t> q;
    q.Init(storage.data(), 4096);
    for (int i = 0; i < 4095; ++i)
        q.Push(uint8_t(i));
    EXPECT_TRUE(q.IsFull());
    EXPECT_EQ(q.Count(), 4095);
    q.Push(0xAB); // drops byte 0
    EXPECT_EQ(q.Count(), 4095);
    EXPECT_EQ(q.Pop(), 1);
    for (int i = 2; i < 4095; ++i)
        ASSERT_EQ(q.Pop(), uint8_t(i));
    EXPECT_EQ(q.Pop(), 0xAB);
    EXPECT_TRUE(q.IsEmpty());
}

TEST(TQueueMem, EmptyPopAndCountAfterWrap) {
    std::vector<uint8_t> storage(8);
    TQueueMem<uint8_t> q;
    q.Init(storage.data(), 8);
    // An empty queue pops 0xFF, which a stored byte can equal as well; only the count tells the
    // two apart.
    EXPECT_EQ(q.Pop(), 0xFF);
    EXPECT_EQ(q.Count(), 0);
    for (int i = 0; i < 6; ++i)
        q.Push(uint8_t(i));
    for (int i = 0; i < 5; ++i)
        q.Pop();
    for (int i = 0; i < 4; ++i)
        q.Push(uint8_t(10 + i)); // the write index wraps
    // One byte of the first six is left, the 5, and four were added. The write index is now below
    // the read index, so a plain difference would be negative.
    EXPECT_EQ(q.Count(), 5);
    EXPECT_EQ(q.Pop(), 5);
    EXPECT_EQ(q.Pop(), 10);
}

TEST(TSharedMemory, TakeIsBoundedByTheRoom) {
    TSharedMemory queue(16);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    queue.Push(bytes, 5);
    uint8_t out[8] = {};
    EXPECT_EQ(queue.Take(out, 3), 3);
    EXPECT_EQ(queue.Count(), 2);
    // Asks for more than is queued and gets the two bytes left, without waiting for others.
    EXPECT_EQ(queue.Take(out + 3, 8), 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), std::vector<uint8_t>(bytes, bytes + 5));
}

// Blocks go in as their bytes one by one would: across the end of the ring, and with the oldest
// dropped when more come than it holds.
TEST(TSharedMemory, BlocksKeepTheBytesThatPushingOneByOneKeeps) {
    // A ring of 8 holds 7 bytes: 7 just fills it, and 10 alone loses bytes 0 to 2 and keeps 3 to
    // 9. In the case 5, 9, 2 the oversized block meets a ring that still holds 3 bytes.
    const std::vector<std::vector<int>> cases = {{3, 3, 3}, {7}, {10}, {5, 9, 2}, {1, 1, 6, 4}};
    for (const std::vector<int>& blocks : cases) {
        TSharedMemory queue(8);
        std::vector<uint8_t> storage(8);
        TQueueMem<uint8_t> model;
        model.Init(storage.data(), 8);
        // Runs on across the blocks of a case, so each byte is distinct and a lost or misplaced
        // one shows.
        uint8_t next = 0;
        for (int length : blocks) {
            std::vector<uint8_t> block;
            for (int i = 0; i < length; ++i)
                block.push_back(next++);
            queue.Push(block.data(), length);
            for (uint8_t b : block)
                model.Push(b);
            uint8_t taken[8] = {};
            const int half = queue.Take(taken, 2); // leaves the indices somewhere inside the ring
            for (int i = 0; i < half; ++i)
                EXPECT_EQ(taken[i], model.Pop()) << "block " << length << ", byte " << i;
        }
        EXPECT_EQ(queue.Count(), model.Count());
        uint8_t rest[8] = {};
        const int n = queue.Take(rest, 8);
        ASSERT_EQ(n, model.Count());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(rest[i], model.Pop());
    }
}

TEST(TSharedMemory, WriterOnAnotherThreadWakesTheWaiter) {
    TSharedMemory queue;
    const auto deadline = TSharedMemory::TClock::now() + std::chrono::seconds(30);
    std::thread writer([&] {
        const uint8_t b = 7;
        queue.Push(&b, 1);
    });
    // The stop condition stays false, so only the pushed byte can make this true. It holds whether
    // the push comes before or during the wait; the 30 seconds only bound a failure.
    EXPECT_TRUE(queue.WaitUntil(deadline, [] { return false; }));
    writer.join();
    EXPECT_EQ(queue.Count(), 1);
}

TEST(TSharedMemory, WakeMakesTheWaiterLookAtItsStopCondition) {
    TSharedMemory queue;
    std::atomic<bool> stop{false};
    const auto deadline = TSharedMemory::TClock::now() + std::chrono::seconds(30);
    std::thread stopper([&] {
        // Set before Wake, so that the woken waiter finds it true.
        stop = true;
        queue.Wake();
    });
    // True here means stopped, not that data came: the queue is still empty afterwards.
    EXPECT_TRUE(queue.WaitUntil(deadline, [&] { return stop.load(); }));
    stopper.join();
    EXPECT_EQ(queue.Count(), 0);
}

TEST(TSharedMemory, DeadlinePassesWithNothing) {
    TSharedMemory queue;
    // The deadline has passed already, so the call must return false and not block.
    EXPECT_FALSE(queue.WaitUntil(TSharedMemory::TClock::now(), [] { return false; }));
}

} // namespace
