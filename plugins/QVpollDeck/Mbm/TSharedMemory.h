// The receive queue between a port's reader thread, which pushes received bytes, and the Modbus
// master's waiting request, which takes them. The writer wakes the waiter, with a system call only
// when the waiter sleeps.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "QVWaitWord.h"
#include "TQueueMem.h"

class TSharedMemory {
public:
    using TClock = TWaitWord::TClock;

    // A ring of size bytes holds size - 1 of them; a full ring drops its oldest byte for each new one.
    explicit TSharedMemory(int size = 4096);
    virtual ~TSharedMemory() = default;
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;

    void Push(const uint8_t* data, int count);
    // Moves the queued bytes, at most room of them, into buffer; returns their number.
    int Take(uint8_t* buffer, int room);
    // Empties the queue; a request clears it just before it goes out.
    void Clear();
    int Count() const;

    // Waits until bytes are queued, `stop` turns true (Wake tells it to look again) or the deadline
    // passes. False when the deadline passed first.
    template <typename Stop> bool WaitUntil(TClock::time_point deadline, Stop stop) {
        return arrived_.WaitUntil(deadline, [&] { return queued_.load() > 0 || stop(); });
    }
    // Makes a waiter evaluate its stop condition again.
    void Wake();

private:
    mutable std::mutex mutex_; // the ring
    std::vector<uint8_t> storage_;
    TQueueMem<uint8_t> queue_;
    std::atomic<int> queued_{0}; // bytes in the ring, for the waiter's look
    TWaitWord arrived_;
};
