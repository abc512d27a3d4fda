/*
 * Creates a data map and writes its header, or takes up an existing one that has no writer. The
 * ways of making a map build on each other: MakeOwnMapFile calls MakeOrReuseMapFile, which tries
 * MakeMapFile first and ReuseMapFile only when the name exists. CloseMapFile clears reused_ and
 * otherWriter_, so callers that report another writer save its id across that call.
 */
#include "ClsSharedMem.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "DAQData.h"

bool TSharedMem::MakeMapFile(TDAQMapHeader& header, bool newGuid, const std::string& name,
                             bool nameFromGuid) {
    CloseMapFile();
    header.WriterProcess = static_cast<int32_t>(getpid());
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
    otherWriter_ = 0;
    if (MakeMapFile(header, false, {}, true))
        return true;
    if (LastError() != EEXIST)
        return false;
    if (ReuseMapFile(header))
        return true;
    const int other = otherWriter_;
    CloseMapFile();
    otherWriter_ = other;
    return false;
}

bool TSharedMem::ReuseMapFile(const TDAQMapHeader& header) {
    // Size() is the map's size from MakeMapFile: a smaller block gives no view.
    if (!OpenMemory())
        return false;
    // The header is read even when the mark is not obtained, because the failure then reports the
    // process id found in it.
    const bool marked = TakeWriterMark();
    void* view = BlockSize() >= sizeof(TDAQMapHeader) ? MapMemory() : nullptr;
    TDAQMapHeader found{};
    if (view) {
        std::memcpy(&found, view, sizeof found);
        UnMapMemory(view);
    }
    if (!marked) {
        otherWriter_ = view && found.WriterProcess > 0 ? found.WriterProcess : -1;
        return false;
    }
    // A larger block is refused too: the size must be exactly header plus ring.
    if (!view || BlockSize() != std::size_t(Size()))
        return false;
    reused_ = std::memcmp(&found.Guid, &header.Guid, sizeof found.Guid) == 0 &&
              found.WriterId == header.WriterId && found.RingSize == header.RingSize;
    if (reused_)
        MarkWriterProcess();
    return reused_;
}

// Stores the id under the map's mutex; when the mutex or the view is not obtained, the old id
// stays and the map still counts as reused.
void TSharedMem::MarkWriterProcess() {
    if (!RequestOwnership())
        return;
    if (auto* view = static_cast<TDAQMapHeader*>(MapMemory())) {
        view->WriterProcess = static_cast<int32_t>(getpid());
        UnMapMemory(view);
    }
    ReleaseOwnership();
}

bool TSharedMem::MakeOwnMapFile(TDAQMapHeader& header) {
    if (MakeOrReuseMapFile(header))
        return true;
    const int other = otherWriter_;
    // With no other writer the failure has a different cause, and a fresh GUID is not tried.
    if (other == 0)
        return false;
    header.Guid = NewGuid();
    const bool made = MakeMapFile(header, false, {}, true);
    otherWriter_ = other;
    return made;
}

std::string TSharedMem::ProcessText(int pid) {
    if (pid <= 0)
        return "another process";
    std::string name;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    // When the file cannot be read the name stays empty, and the text is just "process 1234".
    std::getline(comm, name);
    return "process " + std::to_string(pid) + (name.empty() ? std::string() : " (" + name + ")");
}

void TSharedMem::CloseMapFile() {
    reused_ = false;
    otherWriter_ = 0;
    CloseMemory();
}
