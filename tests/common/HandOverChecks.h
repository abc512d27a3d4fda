// The hand-over between a port's reader thread and a requester that takes the reader's turn
// (TDirectRead), checked on a real port: what its received-bytes handler is given, by which thread.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "QVDirectRead.h"

// The port's received-bytes handler: keeps every byte with the thread that handed it on, and
// notices two blocks handed on at once.
class THandOverLog {
public:
    // The handler; onBlock (when set) runs inside it, on the handing thread.
    void Add(const uint8_t* data, int length) {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        if (OnBlock)
            OnBlock();
        {
            std::lock_guard lock(mutex);
            bytes.insert(bytes.end(), data, data + length);
            threads.insert(threads.end(), size_t(length), std::this_thread::get_id());
        }
        inside.fetch_sub(1);
        changed.notify_all();
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return bytes.size();
    }
    bool WaitBytes(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return bytes.size() >= count; });
    }
    std::vector<uint8_t> Bytes() {
        std::lock_guard lock(mutex);
        return bytes;
    }
    // Whether every byte of [from, to) was handed on by that thread (by other threads: !by).
    bool HandedOn(size_t from, size_t to, std::thread::id thread, bool by = true) {
        std::lock_guard lock(mutex);
        for (size_t i = from; i < to && i < threads.size(); ++i)
            if ((threads[i] == thread) != by)
                return false;
        return to <= threads.size();
    }
    bool Overlapped() const { return overlapped; }

    std::function<void()> OnBlock;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> bytes;
    std::vector<std::thread::id> threads;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
};

// Bytes without a short period, so that a block out of place shows.
inline std::vector<uint8_t> HandOverBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = uint8_t(seed >> 16);
    }
    return bytes;
}

// Sends bytes to the port from its peer.
using TPeerSend = std::function<void(const std::vector<uint8_t>&)>;

// The port's turn, asked for again while the reader thread is busy handing a block on; empty
// when it was not had within the bound.
inline std::unique_ptr<TDirectTurn> TakeTurn(TDirectRead& port) {
    const auto deadline = TDirectRead::TClock::now() + std::chrono::seconds(20);
    auto turn = std::make_unique<TDirectTurn>(&port);
    while (!*turn && TDirectRead::TClock::now() < deadline)
        turn = std::make_unique<TDirectTurn>(&port);
    return *turn ? std::move(turn) : nullptr;
}

// Bytes that come before a wait, during it, during it but left unread when the turn goes back, and
// after it: each reaches the handler once and in order, the ones of the wait on the waiting thread
// and only there, the others on the reader thread.
inline void ExpectHandOversInOrder(TDirectRead& port, THandOverLog& log, const TPeerSend& send) {
    using namespace std::chrono_literals;
    const auto me = std::this_thread::get_id();
    const std::vector<uint8_t> before = HandOverBytes(100, 1), during = HandOverBytes(3000, 2),
                               unread = HandOverBytes(200, 3), after = HandOverBytes(50, 4);
    send(before);
    ASSERT_TRUE(log.WaitBytes(before.size()));
    {
        const std::unique_ptr<TDirectTurn> turn = TakeTurn(port);
        ASSERT_TRUE(turn);
        send(during);
        const auto deadline = TDirectRead::TClock::now() + 20s;
        while (*turn && log.Count() < before.size() + during.size())
            ASSERT_NE(turn->ReadUntil(deadline), TDirectRead::TWait::Deadline);
        ASSERT_TRUE(*turn) << "the turn ended";
        send(unread);
    }
    send(after);
    std::vector<uint8_t> all = before;
    for (const auto* part : {&during, &unread, &after})
        all.insert(all.end(), part->begin(), part->end());
    ASSERT_TRUE(log.WaitBytes(all.size()));
    EXPECT_EQ(log.Bytes(), all);
    const size_t waitEnd = before.size() + during.size();
    EXPECT_TRUE(log.HandedOn(0, before.size(), me, false));
    EXPECT_TRUE(log.HandedOn(before.size(), waitEnd, me)) << "the reader thread read during the wait";
    EXPECT_TRUE(log.HandedOn(waitEnd, all.size(), me, false));
    EXPECT_FALSE(log.Overlapped());
}

// Turns taken and given back at every pace while a writer keeps sending: every byte once, in order,
// one block at a time.
inline void ExpectHandOversUnderLoad(TDirectRead& port, THandOverLog& log, const TPeerSend& send) {
    using namespace std::chrono_literals;
    const size_t start = log.Count();
    const std::vector<uint8_t> stream = HandOverBytes(200000, 5);
    std::thread writer([&] {
        for (size_t at = 0, size = 1; at < stream.size(); at += size, size = size % 251 + 1)
            send({stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + size))});
    });
    const auto deadline = TDirectRead::TClock::now() + 30s;
    for (int i = 0; log.Count() < start + stream.size() && TDirectRead::TClock::now() < deadline; ++i) {
        TDirectTurn turn(&port);
        for (int reads = 0; turn && reads < i % 4; ++reads)
            turn.ReadUntil(TDirectRead::TClock::now() + 1ms);
    }
    writer.join();
    ASSERT_TRUE(log.WaitBytes(start + stream.size()));
    const std::vector<uint8_t> bytes = log.Bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(start), bytes.end()), stream);
    EXPECT_FALSE(log.Overlapped());
}

// The turn is one thread's at a time, and never the reader thread's own.
inline void ExpectTurnRefusals(TDirectRead& port, THandOverLog& log, const TPeerSend& send) {
    std::atomic<int> readerTakes{0};
    log.OnBlock = [&] {
        if (port.Take()) {
            ++readerTakes;
            port.Give();
        }
    };
    const size_t count = log.Count();
    send(HandOverBytes(10, 6));
    ASSERT_TRUE(log.WaitBytes(count + 10));
    log.OnBlock = nullptr;
    EXPECT_EQ(readerTakes, 0) << "the reader thread took its own turn from inside a handler";
    const std::unique_ptr<TDirectTurn> mine = TakeTurn(port);
    ASSERT_TRUE(mine);
    bool other = true;
    std::thread([&] {
        other = port.Take();
        if (other)
            port.Give();
    }).join();
    EXPECT_FALSE(other) << "a second thread took a held turn";
}
