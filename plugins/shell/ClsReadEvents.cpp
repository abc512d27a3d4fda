/*
 * Guards the handler list with one mutex and delivers data blocks to its entries. FanOut takes the
 * lock to copy the list, and again through Registered before each call, but never holds it while a
 * handler runs. A handler may therefore call Add, Remove or Clear without deadlock. The mutex is
 * not recursive, so FanOut must also release it before it calls Registered.
 */
#include "ClsReadEvents.h"

#include <algorithm>
#include <cstring>
#include <vector>

int TReadEventList::Add(DoNotifyUpdate handler) {
    const std::lock_guard<std::mutex> lock(Guard);
    // Lookup and insertion share one lock; otherwise two threads adding the same handler could
    // both miss it and register it twice.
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

// The snapshot and the copy live on the stack for the usual few handlers and blocks of a frame.
void TReadEventList::FanOut(void* sender, int code, const void* data, int length) {
    constexpr std::size_t InlineHandlers = 8;
    constexpr std::size_t InlineBytes = 1024;
    DoNotifyUpdate inlineHandlers[InlineHandlers];
    std::vector<DoNotifyUpdate> moreHandlers;
    std::size_t count;
    const DoNotifyUpdate* snapshot = inlineHandlers;
    {
        const std::lock_guard<std::mutex> lock(Guard);
        count = static_cast<std::size_t>(Handlers.count);
        if (count <= InlineHandlers) {
            std::copy(Handlers.begin(), Handlers.end(), inlineHandlers);
        } else {
            moreHandlers.assign(Handlers.begin(), Handlers.end());
            snapshot = moreHandlers.data();
        }
    }
    if (count == 0)
        return;
    // For example, length 3 means 60 bytes with code 20 and 3 bytes with another code; data must
    // hold at least that many.
    const size_t size = length < 0            ? (data ? 1 : 0)
                        : code == CanReadCode ? static_cast<size_t>(length) * CanRecordSize
                                              : static_cast<size_t>(length);
    unsigned char inlineCopy[InlineBytes];
    std::vector<unsigned char> largeCopy;
    unsigned char* copy = inlineCopy;
    if (size > InlineBytes) {
        largeCopy.resize(size);
        copy = largeCopy.data();
    }
    if (size)
        std::memcpy(copy, data, size);
    // The copy lasts only until FanOut returns, so a handler that needs the bytes later must keep
    // its own.
    for (std::size_t i = 0; i < count; ++i)
        if (Registered(snapshot[i]))
            snapshot[i](sender, code, length, size ? copy : nullptr);
}
