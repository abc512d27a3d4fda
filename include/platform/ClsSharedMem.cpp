#include "ClsSharedMem.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "DAQData.h"

bool TSharedMem::MakeMapFile(TDAQMapHeader& header, bool newGuid, const std::string& name,
                             bool nameFromGuid) {
    CloseMapFile();
    // A size of 0 makes the creation fail with EINVAL.
    const bool sizeFits = header.RingSize > 0 && header.RingSize <= INT_MAX - DAQHeaderBytes;
    SetSize(sizeFits ? header.RingSize + DAQHeaderBytes : 0);
    if (newGuid)
        header.Guid = NewGuid();
    SetShareName(nameFromGuid ? GuidToText(header.Guid) : name);
    if (!CreateMemory())
        return false;
    TakeWriterMark();
    // No mutex: a reader that opens the map before the header is in finds no matching GUID.
    void* view = MapMemory();
    if (!view) {
        CloseMapFile();
        return false;
    }
    std::memcpy(view, &header, sizeof header);
    UnMapMemory(view);
    return true;
}

bool TSharedMem::MakeOrReuseMapFile(TDAQMapHeader& header) {
    if (MakeMapFile(header, false, {}, true))
        return true;
    if (LastError() != EEXIST)
        return false;
    if (ReuseMapFile(header))
        return true;
    CloseMapFile();
    return false;
}

bool TSharedMem::ReuseMapFile(const TDAQMapHeader& header) {
    // Size() is the map's size from MakeMapFile: a smaller block gives no view.
    if (!OpenMemory() || !TakeWriterMark() || BlockSize() != std::size_t(Size()))
        return false;
    void* view = MapMemory();
    if (!view)
        return false;
    TDAQMapHeader found;
    std::memcpy(&found, view, sizeof found);
    UnMapMemory(view);
    reused_ = std::memcmp(&found.Guid, &header.Guid, sizeof found.Guid) == 0 &&
              found.WriterId == header.WriterId && found.RingSize == header.RingSize;
    return reused_;
}

void TSharedMem::CloseMapFile() {
    reused_ = false;
    CloseMemory();
}
