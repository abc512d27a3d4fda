#include "TSharedMemory.h"

#include <algorithm>
#include <cstring>

TSharedMemory::TSharedMemory(int size) : storage_(size_t(size)) {
    queue_.Init(storage_.data(), size);
}

// The bytes go where pushing them one by one puts them; the oldest are dropped when they do not fit.
void TSharedMemory::Push(const uint8_t* data, int count) {
    if (count <= 0)
        return;
    {
        std::lock_guard lock(mutex_);
        const int size = queue_.Size;
        const int kept = std::min(count, size - 1);
        const int held = std::min(queue_.Count() + count, size - 1);
        const uint8_t* from = data + (count - kept);
        const int at = (queue_.WriteIndex + 1 + (count - kept)) % size;
        const int first = std::min(kept, size - at);
        std::memcpy(queue_.Data + at, from, size_t(first));
        std::memcpy(queue_.Data, from + first, size_t(kept - first));
        queue_.WriteIndex = int((queue_.WriteIndex + int64_t(count)) % size);
        queue_.ReadIndex = (queue_.WriteIndex - held + size) % size;
        queued_.store(held);
    }
    arrived_.Notify();
}

int TSharedMemory::Take(uint8_t* buffer, int room) {
    if (queued_.load() == 0)
        return 0; // a push that comes now is taken by the next look
    std::lock_guard lock(mutex_);
    const int n = std::min(room, queue_.Count());
    if (n <= 0)
        return 0;
    const int size = queue_.Size;
    const int at = (queue_.ReadIndex + 1) % size;
    const int first = std::min(n, size - at);
    std::memcpy(buffer, queue_.Data + at, size_t(first));
    std::memcpy(buffer + first, queue_.Data, size_t(n - first));
    queue_.ReadIndex = (queue_.ReadIndex + n) % size;
    queued_.store(queue_.Count());
    return n;
}

void TSharedMemory::Clear() {
    if (queued_.load() == 0)
        return; // nothing to drop: a push that comes now is as if it came after the clear
    std::lock_guard lock(mutex_);
    queue_.Clear();
    queued_.store(0);
}

int TSharedMemory::Count() const {
    std::lock_guard lock(mutex_);
    return queue_.Count();
}

void TSharedMemory::Wake() {
    arrived_.Notify();
}
