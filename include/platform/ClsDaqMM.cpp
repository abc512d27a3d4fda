#include "ClsDaqMM.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>

#include "ClsTrace.h"

namespace {

int WrapIndex(long long position, int size) {
    const long long wrapped = position % size;
    return static_cast<int>(wrapped < 0 ? wrapped + size : wrapped);
}

// The header's write index as one aligned word (a view starts on a page), for a glance without the
// mutex; every change of it is made under the mutex.
static_assert(offsetof(TDAQMapHeader, WriteIndex) % std::atomic_ref<int32_t>::required_alignment == 0);
std::atomic_ref<int32_t> WriteIndexWord(unsigned char* view) {
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(view + offsetof(TDAQMapHeader, WriteIndex)));
}

// How far ahead of the write index the writer asks for the ring's cache lines: a reader in another
// process has read them since the last lap, and waiting for them at the store would cost each
// record a round trip to the reader's core.
constexpr int WriteAhead = 4096;

void PrefetchForWrite(const unsigned char* at) {
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*at)); // a no-op on processors without it
#else
    __builtin_prefetch(at, 1);
#endif
}

// Copies count bytes of the ring into to, starting at ring position from: at most two pieces.
void CopyFromRing(const unsigned char* ring, int size, int from, int count, unsigned char* to) {
    if (count <= 0)
        return;
    const int first = std::min(count, size - from);
    std::memcpy(to, ring + from, static_cast<std::size_t>(first));
    std::memcpy(to + first, ring, static_cast<std::size_t>(count - first));
}

void CopyToRing(unsigned char* ring, int size, int at, const unsigned char* from, int count) {
    if (count <= 0)
        return;
    const int first = std::min(count, size - at);
    std::memcpy(ring + at, from, static_cast<std::size_t>(first));
    std::memcpy(ring, from + first, static_cast<std::size_t>(count - first));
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
    const bool fits = read && header.Guid == guid && header.RingSize > 0 &&
                      static_cast<std::size_t>(header.RingSize) <= BlockSize() - DAQHeaderBytes &&
                      header.WriteIndex >= 0 && header.WriteIndex < header.RingSize;
    if (!fits) {
        CloseMap();
        return false;
    }
    FRingSize = header.RingSize;
    FQueue.Init(FView + DAQHeaderBytes, FRingSize);
    FQueue.ReadIndex = FQueue.WriteIndex = reset ? 0 : header.WriteIndex;
    if (!FNoBuffer)
        FBuffer = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(FRingSize));
    return true;
}

bool TClsDaqMM::SetData(int length, const void* bytes) {
    if (length < 0 || (length > 0 && !bytes))
        return false;
    return Append(static_cast<const unsigned char*>(bytes), length, length, 1);
}

bool TClsDaqMM::SetRecords(const TDAQData* records, int count) {
    if (count < 0 || count > INT_MAX / DAQRecordBytes || (count > 0 && !records))
        return false;
    return Append(reinterpret_cast<const unsigned char*>(records), count * DAQRecordBytes, DAQRecordBytes,
                  count);
}

bool TClsDaqMM::Append(const unsigned char* from, int length, int recordLength, int records) {
    bool fits = false;
    const bool owned = WithMutex([&] {
        if (!(fits = LoadRing()))
            return;
        auto* header = reinterpret_cast<TDAQMapHeader*>(FView);
        StoreBytes(from, length);
        // The copy of the last write, as the writes one by one would leave it.
        if (records > 0 && recordLength > 0 && recordLength <= TDAQMapHeader::LastWriteBytes)
            std::memcpy(header->LastWrite, from + (records - 1) * recordLength,
                        static_cast<std::size_t>(recordLength));
        // The index last: a writer that dies before it leaves the map at its previous record.
        WriteIndexWord(FView).store(FQueue.WriteIndex, std::memory_order_release);
    });
    if (!owned)
        QV_TRACE(2, "TClsDaqMM::SetData", "request owner fail : %s, %x", ShareName().c_str(),
                 FView ? 1u : 0u);
    else if (!fits)
        QV_TRACE(2, "TClsDaqMM::SetData", "map header fail : %s", ShareName().c_str());
    return owned && fits;
}

// The bytes go where pushing them one by one would put them: after the write index, the oldest of
// them overwritten when there are more than the ring holds. This handle's read index moves as the
// full ring's pushes move it.
void TClsDaqMM::StoreBytes(const unsigned char* from, int length) {
    const int size = FQueue.Size;
    const int held = std::min(FQueue.Count() + length, size - 1);
    const int skipped = std::max(0, length - size);
    const int written = length - skipped;
    const int at = WrapIndex(static_cast<long long>(FQueue.WriteIndex) + skipped + 1, size);
    CopyToRing(FQueue.Data, size, at, from + skipped, written);
    FQueue.WriteIndex = WrapIndex(static_cast<long long>(FQueue.WriteIndex) + length, size);
    FQueue.ReadIndex = WrapIndex(static_cast<long long>(FQueue.WriteIndex) - held, size);
    PrefetchForWrite(FQueue.Data + WrapIndex(static_cast<long long>(FQueue.WriteIndex) + WriteAhead, size));
}

bool TClsDaqMM::CloseMap() {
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
        unread = (FQueue.Size - 1) / DAQRecordBytes * DAQRecordBytes;
        FQueue.ReadIndex = WrapIndex(static_cast<long long>(FQueue.WriteIndex) - unread, FQueue.Size);
    }
    CopyFromRing(FQueue.Data, FQueue.Size,
                 WrapIndex(static_cast<long long>(FQueue.ReadIndex) + 1, FQueue.Size), unread, FBuffer.get());
    FQueue.ReadIndex = FQueue.WriteIndex;
    return unread;
}

// Only the copy holds the mutex. A write index that still stands where this reader stopped means
// nothing new, and is seen without taking the mutex from the writer.
const unsigned char* TClsDaqMM::GetData(int& len) {
    len = 0;
    if (!FBuffer)
        return nullptr;
    if (!FOwner && WriteIndexWord(FView).load(std::memory_order_acquire) == FQueue.ReadIndex)
        return FBuffer.get();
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

const unsigned char* TClsDaqMM::GetUserIndexData(int offset, int len) {
    if (!FOwner || !FBuffer)
        return nullptr;
    FQueue.ReadIndex = WrapIndex(static_cast<long long>(FQueue.ReadIndex) + offset, FQueue.Size);
    const int count = std::clamp(len, 0, FRingSize);
    for (int i = 0; i < count; ++i)
        FBuffer[i] = FQueue.Pop();
    return FBuffer.get();
}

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
