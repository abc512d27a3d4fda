// The read-handler list of a plug-in: children register handlers, the plug-in hands each block it
// receives to every handler in registration order. Handlers are added and removed on any thread
// while a reader thread fans out, so the list is locked and walked over a snapshot.
#pragma once
#include <cstddef>
#include <mutex>

#include "TTList.h"
#include "_HPinDevice.h"

class TReadEventList {
public:
    // Appends the handler unless an equal one (same function, same object) is registered.
    // The index of the handler's entry, or -1 when the list cannot grow.
    int Add(DoNotifyUpdate handler);
    // Removes the equal entry; its former index, or -1 when it was not registered.
    int Remove(DoNotifyUpdate handler);
    void Clear();
    int Count() const;

    // Code 20 blocks are CAN records of 20 bytes, length the number of records.
    static constexpr int CanReadCode = 20;
    static constexpr std::size_t CanRecordSize = 20;

    // Calls every registered handler with (sender, code, length, copy of the block). Handlers added
    // during the walk wait for the next block; a handler removed during the walk (also by itself)
    // is not called after its removal. With length -1 the block is one byte (an error code); with
    // code 20 it is length CAN records.
    // A handler removed on another thread may still be running when Remove returns.
    void FanOut(void* sender, int code, const void* data, int length);

private:
    bool Registered(const DoNotifyUpdate& handler) const;

    mutable std::mutex Guard;
    TTList<DoNotifyUpdate> Handlers;
};
