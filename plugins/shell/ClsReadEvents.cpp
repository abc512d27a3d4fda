#include "ClsReadEvents.h"

#include <cstring>
#include <vector>

int TReadEventList::Add(DoNotifyUpdate handler) {
    const std::lock_guard<std::mutex> lock(Guard);
    const int index = Handlers.IndexOf(handler);
    return index >= 0 ? index : Handlers.Add(handler);
}

int TReadEventList::Remove(DoNotifyUpdate handler) {
    const std::lock_guard<std::mutex> lock(Guard);
    const int index = Handlers.IndexOf(handler);
    if (index >= 0)
        Handlers.Delete(index);
    return index;
}

void TReadEventList::Clear() {
    const std::lock_guard<std::mutex> lock(Guard);
    Handlers.Clear();
}

int TReadEventList::Count() const {
    const std::lock_guard<std::mutex> lock(Guard);
    return Handlers.count;
}

bool TReadEventList::Registered(const DoNotifyUpdate& handler) const {
    const std::lock_guard<std::mutex> lock(Guard);
    return Handlers.IndexOf(handler) >= 0;
}

void TReadEventList::FanOut(void* sender, int code, const void* data, int length) {
    std::vector<DoNotifyUpdate> snapshot;
    {
        const std::lock_guard<std::mutex> lock(Guard);
        snapshot.assign(Handlers.begin(), Handlers.end());
    }
    if (snapshot.empty())
        return;
    const size_t size = length < 0            ? (data ? 1 : 0)
                        : code == CanReadCode ? static_cast<size_t>(length) * CanRecordSize
                                              : static_cast<size_t>(length);
    std::vector<unsigned char> copy(size);
    if (size)
        std::memcpy(copy.data(), data, size);
    for (const DoNotifyUpdate& handler : snapshot)
        if (Registered(handler))
            handler(sender, code, length, size ? copy.data() : nullptr);
}
