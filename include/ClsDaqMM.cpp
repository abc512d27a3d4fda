/*
 * Moves records through a ring of bytes in a named memory map: a header with the ring's size and
 * write index, then the ring itself. SetOpenMemory has to succeed first; SetData then appends and
 * GetData takes what is unread. Access to the map holds its mutex, either for one call through
 * WithMutex or across calls between BeginOwner and EndOwner, which the GetUser methods require.
 * The read index stays in this object and is not written to the map.
 */
#include "ClsDaqMM.h"

#include <algorithm>
#include <cstring>

#include "ClsTrace.h"

namespace {

// Brings a position into the range 0 to size - 1: with size 100, -12 % 100 is -12 in C++ and
// becomes 88. size must not be 0.
int WrapIndex(long long position, int size) {
    const long long wrapped = position % size;
    return static_cast<int>(wrapped < 0 ? wrapped + size : wrapped);
}

} // namespace

TClsDaqMM::~TClsDaqMM() {
    CloseMap();
}

template <typename Body> bool TClsDaqMM::WithMutex(Body&& body) {
    if (!FView)
        return false;
    if (FOwner) { // block mode holds it already
        body();
        return true;
    }
    if (!RequestOwnership())
        return false;
    body();
    ReleaseOwnership();
    return true;
}

// Call with the mutex held. Others can move the index in the map, so it is read afresh before use
// and refused when it lies outside the ring.
bool TClsDaqMM::LoadRing() {
    const auto* header = reinterpret_cast<const TDAQMapHeader*>(FView);
    if (header->RingSize != FRingSize || header->WriteIndex < 0 || header->WriteIndex >= FRingSize)
        return false;
    FQueue.WriteIndex = header->WriteIndex;
    return true;
}

bool TClsDaqMM::SetOpenMemory(bool reset, const GUID& guid) {
    CloseMap(); // before the name changes: closing may remove the old map's names
    SetShareName(GuidToText(guid));
    SetSize(0); // views cover the whole map
    if (!OpenMemory())
        return false;
    if (BlockSize() >= static_cast<std::size_t>(DAQHeaderBytes))
        FView = static_cast<unsigned char*>(MapMemory());
    TDAQMapHeader header{};
    const bool read = WithMutex([&] { std::memcpy(&header, FView, sizeof header); });
    // read is tested first: it is true only when the block holds a whole header, so the
    // subtraction below cannot wrap.
    const bool fits = read && header.Guid == guid && header.RingSize > 0 &&
                      static_cast<std::size_t>(header.RingSize) <= BlockSize() - DAQHeaderBytes &&
                      header.WriteIndex >= 0 && header.WriteIndex < header.RingSize;
    if (!fits) {
        CloseMap();
        return false;
    }
    FRingSize = header.RingSize;
    FQueue.Init(FView + DAQHeaderBytes, FRingSize);
    // After a reset the bytes from position 0 up to the map's write index count as unread;
    // otherwise only what is written from now on.
    FQueue.ReadIndex = FQueue.WriteIndex = reset ? 0 : header.WriteIndex;
    if (!FNoBuffer)
        FBuffer = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(FRingSize));
    return true;
}

bool TClsDaqMM::SetData(int length, const void* bytes) {
    if (length < 0 || (length > 0 && !bytes))
        return false;
    bool fits = false;
    const bool owned = WithMutex([&] {
        if (!(fits = LoadRing()))
            return;
        auto* header = reinterpret_cast<TDAQMapHeader*>(FView);
        const auto* from = static_cast<const unsigned char*>(bytes);
        for (int i = 0; i < length; ++i)
            FQueue.Push(from[i]);
        if (length <= TDAQMapHeader::LastWriteBytes)
            std::memcpy(header->LastWrite, from, static_cast<std::size_t>(length));
        // The index last: a writer that dies before it leaves the map at its previous record.
        header->WriteIndex = FQueue.WriteIndex;
    });
    if (!owned)
        QV_TRACE(2, "TClsDaqMM::SetData", "request owner fail : %s, %x", ShareName().c_str(),
                 FView ? 1u : 0u);
    else if (!fits)
        QV_TRACE(2, "TClsDaqMM::SetData", "map header fail : %s", ShareName().c_str());
    return owned && fits;
}

bool TClsDaqMM::CloseMap() {
    // Ownership is given up first, while the map is still open.
    EndOwner();
    FBuffer.reset();
    FRingSize = 0;
    FQueue.Init(nullptr, 0);
    FView = nullptr;
    CloseMemory();
    return true;
}

// Records end at the write index. An unread count that is no whole number of records starts inside
// a record the writer overwrote: it lapped this reader, or wrapped before a reset open, so the whole
// ring has been written since and holds the newest records up to the write index.
int TClsDaqMM::TakeRecords() {
    int unread = FQueue.Count();
    if (unread % DAQRecordBytes != 0) {
        // Size - 1, because a step back by Size would land on the write index and look empty. With
        // 10-byte records and a ring of 100 this gives 90; a write index of 35 then puts the read
        // index at 35 - 90 = -55, wrapped to 45.
        unread = (FQueue.Size - 1) / DAQRecordBytes * DAQRecordBytes;
        FQueue.ReadIndex = WrapIndex(static_cast<long long>(FQueue.WriteIndex) - unread, FQueue.Size);
    }
    for (int i = 0; i < unread; ++i)
        FBuffer[i] = FQueue.Pop();
    return unread;
}

// The result points into FBuffer, which the next read overwrites. It can be non-null with nothing
// read, so callers go by len.
const unsigned char* TClsDaqMM::GetData(int& len) {
    len = 0;
    if (FBuffer)
        WithMutex([&] {
            if (LoadRing())
                len = TakeRecords();
        });
    return FBuffer.get();
}

const TDAQMapHeader* TClsDaqMM::GetHeader() {
    const bool copied = WithMutex([&] { std::memcpy(&FHeader, FView, sizeof FHeader); });
    return copied ? &FHeader : nullptr;
}

bool TClsDaqMM::BeginOwner() {
    if (!FOwner && FView)
        FOwner = RequestOwnership();
    return FOwner;
}

int TClsDaqMM::GetUserDataSize(int from) {
    if (!FOwner || !LoadRing())
        return 0;
    FQueue.ReadIndex = WrapIndex(from, FQueue.Size);
    return FQueue.Count();
}

// offset counts from the current read index, which GetUserDataSize sets. len is held to the ring
// size because FBuffer is no larger.
const unsigned char* TClsDaqMM::GetUserIndexData(int offset, int len) {
    if (!FOwner || !FBuffer)
        return nullptr;
    FQueue.ReadIndex = WrapIndex(static_cast<long long>(FQueue.ReadIndex) + offset, FQueue.Size);
    const int count = std::clamp(len, 0, FRingSize);
    for (int i = 0; i < count; ++i)
        FBuffer[i] = FQueue.Pop();
    return FBuffer.get();
}

// Uses the write index left by the last LoadRing, such as the one in GetUserDataSize. The 0
// outside block mode and the 255 for an empty queue are values a real byte can have too.
int TClsDaqMM::GetUserLastData() {
    if (!FOwner)
        return 0;
    return FQueue.IsEmpty() ? 255 : FQueue.Last();
}

void TClsDaqMM::EndOwner() {
    if (!FOwner)
        return;
    FOwner = false;
    ReleaseOwnership();
}
