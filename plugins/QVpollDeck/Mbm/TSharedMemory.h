// The receive queue between a port's reader thread, which pushes received bytes, and the Modbus
// master's waiting request, which takes them. The writer wakes the waiter.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "TQueueMem.h"

class TSharedMemory {
public:
    using TClock = std::chrono::steady_clock;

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
        std::unique_lock lock(mutex_);
        ++sleepers_;
        const bool ready = ready_.wait_until(lock, deadline, [&] { return !queue_.IsEmpty() || stop(); });
        --sleepers_;
        return ready;
    }
    // Makes a waiter evaluate its stop condition again.
    void Wake();

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<uint8_t> storage_;
    TQueueMem<uint8_t> queue_;
    int sleepers_ = 0; // waiters asleep on ready_
};
