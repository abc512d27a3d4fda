// The data-map reader library's one export: a list of I/Os whose data maps a consumer reads.
//
// Calling order: Clear, Add for each I/O (keeping the index), Open with reset, GetData with those
// indexes as often as wanted, Close when stopping, Clear or destruction at the end. Block access to
// one entry: BeginOwner, GetUserDataSize, any GetUserIndexData, GetUserLastData, GetUserLastIndex,
// then EndOwner (GetData may be called in between).
//
// The list has no lock: Add, Delete, Clear, Open and Close on one thread while no other thread
// calls in; reads from one thread at a time per entry. Returned pointers point into the entry's own
// storage and stay valid until the next call on that entry, its close or its removal.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "QVExport.h"

struct TIOList;
struct TDAQMapHeader;
class TClsDaqMM;

class QV_EXPORT TReadMapFile {
public:
    TReadMapFile();
    TReadMapFile(const TReadMapFile&) = delete;
    TReadMapFile& operator=(const TReadMapFile&) = delete;
    virtual ~TReadMapFile();

    // Registers io (borrowed) with a closed channel of its own; the new entry's index, or -1 when
    // the list cannot grow. The same io may be registered more than once.
    int Add(TIOList* io);
    // Removes the last entry of io; no match, no effect. Later entries move down by one.
    void Delete(TIOList* io);
    void Clear();
    int Count() const { return static_cast<int>(FLinks.size()); }

    // Opens the maps of the entries whose I/O is read (access srtRead to srtReadContinueCallback);
    // returns how many opened. Until Close, GetData opens an entry's map that was not there yet
    // (its writer started later: a device that came late) from its start, trying twice a second.
    int Open(bool reset);
    // Closes every entry's map; the entries stay and can be opened again.
    void Close();

    // The whole value records written to one entry's map since its last read, oldest first;
    // len = bytes delivered, a multiple of 57. With io, the entry at index when it holds io, else
    // the first entry that does. An index outside the list: len 0 and null.
    const unsigned char* GetData(int index, int& len, TIOList* io = nullptr);
    // A fresh copy of the entry's map header, or null.
    const TDAQMapHeader* GetHeader(int index);

    // False for an index outside the list; the others raise EArrayBounds for one.
    bool BeginOwner(int index);
    int GetUserDataSize(int index, int from);
    const unsigned char* GetUserIndexData(int index, int offset, int len);
    int GetUserLastData(int index);
    int GetUserLastIndex(int index);
    void EndOwner(int index);

private:
    struct TMapLink {
        TIOList* IO;
        std::unique_ptr<TClsDaqMM> Channel;
        int64_t NextTryMs = 0; // when GetData looks for a map that was not there again
    };
    // Opens the entry's map when it is there now (from the reading thread).
    void OpenLate(TMapLink& link);
    bool FOpen = false; // between Open and Close

    TClsDaqMM& Channel(int index);
    int FindEntry(int index, const TIOList* io) const;

    std::vector<TMapLink> FLinks;
};
