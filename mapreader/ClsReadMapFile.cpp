/*
 * Keeps a list that pairs each borrowed I/O with a read-only map channel of its own. Open maps the
 * entries that have a data map, and GetData returns their new records, first trying to open a map
 * that is still closed. The block-access calls check the index and pass on to the entry's channel.
 */
#include "ClsReadMapFile.h"

#include <chrono>
#include <new>

#include "ClsDaqMM.h"
#include "ClsTrace.h"
#include "QVErrors.h"
#include "QVIOList.h"

TReadMapFile::TReadMapFile() = default;

TReadMapFile::~TReadMapFile() {
    Clear();
}

int TReadMapFile::Add(TIOList* io) {
    try {
        auto channel = std::make_unique<TClsDaqMM>();
        channel->SetReadOnly(true);
        FLinks.push_back({io, std::move(channel)});
    } catch (const std::bad_alloc&) {
        // The failed push_back leaves the list unchanged, and the new channel is freed with its
        // unique_ptr.
        return -1;
    }
    return Count() - 1;
}

void TReadMapFile::Delete(TIOList* io) {
    // Searching from the end removes the latest registration when io was added more than once.
    for (int i = Count() - 1; i >= 0; --i) {
        if (FLinks[i].IO == io) {
            FLinks.erase(FLinks.begin() + i);
            return;
        }
    }
}

void TReadMapFile::Clear() {
    while (!FLinks.empty())
        FLinks.pop_back();
}

namespace {
constexpr int64_t LateMapTryMs = 500;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

int TReadMapFile::Open(bool reset) {
    // Set even if no map opens below, since it is what lets GetData try again later.
    FOpen = true;
    int opened = 0;
    for (int i = 0; i < Count(); ++i) {
        const TIOList* io = FLinks[i].IO;
        if (!io) {
            QV_TRACE(2, "TReadMapFile::Open", "map open error (io null) : %d/%d", i, Count());
            continue;
        }
        // Such entries are skipped without a trace, so a result below Count() need not mean a
        // failure.
        if (!HasDataMap(io->Access))
            continue;
        if (FLinks[i].Channel->SetOpenMemory(reset, io->Guid))
            ++opened;
        else
            QV_TRACE(2, "TReadMapFile::Open", "map open fail %d : %s, %s", i, io->TagName.c_str(),
                     io->HasGuid ? GuidToText(io->Guid).c_str() : "");
    }
    QV_TRACE(0, "TReadMapFile::Open", "map open ok : %d/%d", opened, Count());
    return opened;
}

void TReadMapFile::Close() {
    // Cleared so that a later GetData does not open the maps again.
    FOpen = false;
    for (TMapLink& link : FLinks)
        link.Channel->CloseMap();
}

void TReadMapFile::OpenLate(TMapLink& link) {
    const int64_t now = NowMs();
    if (now < link.NextTryMs || !link.IO || !HasDataMap(link.IO->Access))
        return;
    // Set before the attempt, so a failed one waits too: after a try at 1000 ms, calls up to 1499
    // return at once and 1500 tries again.
    link.NextTryMs = now + LateMapTryMs;
    if (link.Channel->SetOpenMemory(true, link.IO->Guid))
        QV_TRACE(0, "TReadMapFile::GetData", "map open late : %s", link.IO->TagName.c_str());
}

// The index is a hint that Delete can make stale: with entry 0 removed, an I/O added as 2 sits at
// 1 and is found by the search. The caller must have checked the index, as it is used unchecked
// here.
int TReadMapFile::FindEntry(int index, const TIOList* io) const {
    if (!io || FLinks[index].IO == io)
        return index;
    for (int i = 0; i < Count(); ++i)
        if (FLinks[i].IO == io)
            return i;
    return index;
}

const unsigned char* TReadMapFile::GetData(int index, int& len, TIOList* io) {
    len = 0;
    if (index < 0 || index >= Count())
        return nullptr;
    TMapLink& link = FLinks[FindEntry(index, io)];
    // An open channel skips the clock and the retry, which keeps the usual read short.
    if (FOpen && !link.Channel->Opened())
        OpenLate(link);
    return link.Channel->GetData(len);
}

TClsDaqMM& TReadMapFile::Channel(int index) {
    if (index < 0 || index >= Count())
        throw EArrayBounds(index, Count());
    return *FLinks[index].Channel;
}

const TDAQMapHeader* TReadMapFile::GetHeader(int index) {
    return Channel(index).GetHeader();
}

bool TReadMapFile::BeginOwner(int index) {
    // The range test comes first, so Channel does not throw here and a bad index gives false.
    return index >= 0 && index < Count() && Channel(index).BeginOwner();
}

int TReadMapFile::GetUserDataSize(int index, int from) {
    return Channel(index).GetUserDataSize(from);
}

const unsigned char* TReadMapFile::GetUserIndexData(int index, int offset, int len) {
    return Channel(index).GetUserIndexData(offset, len);
}

int TReadMapFile::GetUserLastData(int index) {
    return Channel(index).GetUserLastData();
}

int TReadMapFile::GetUserLastIndex(int index) {
    return Channel(index).GetUserLastIndex();
}

void TReadMapFile::EndOwner(int index) {
    Channel(index).EndOwner();
}
