#include "ClsSharedMem.h"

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

void TSharedMem::CloseMapFile() {
    CloseMemory();
}
