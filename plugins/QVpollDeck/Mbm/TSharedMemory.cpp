#include "TSharedMemory.h"

TSharedMemory::TSharedMemory(int size) : storage_(size_t(size)) {
    queue_.Init(storage_.data(), size);
}

void TSharedMemory::Push(const uint8_t* data, int count) {
    if (count <= 0)
        return;
    {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < count; ++i)
            queue_.Push(data[i]);
    }
    ready_.notify_all();
}

int TSharedMemory::Take(uint8_t* buffer, int room) {
    std::lock_guard lock(mutex_);
    int n = 0;
    while (n < room && !queue_.IsEmpty())
        buffer[n++] = queue_.Pop();
    return n;
}

void TSharedMemory::Clear() {
    std::lock_guard lock(mutex_);
    queue_.Clear();
}

int TSharedMemory::Count() const {
    std::lock_guard lock(mutex_);
    return queue_.Count();
}

void TSharedMemory::Wake() {
    { std::lock_guard lock(mutex_); }
    ready_.notify_all();
}
