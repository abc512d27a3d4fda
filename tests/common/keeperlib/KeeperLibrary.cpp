// A library with a copy of the common code of its own, as a plug-in has: it holds a shared block
// for its loader and tells the process id of its copy's keeper.
#include <memory>
#include <string>

#include "ClsBlockKeeper.h"
#include "QVExport.h"
#include "TfisSharedMemory.h"

namespace {
std::unique_ptr<TfisSharedMemory> Held;
}

// Makes the block (or opens it when it exists) and holds it; the keeper's process id, or 0.
extern "C" QV_EXPORT int KeeperLibraryHold(const char* name, int bytes) {
    Held = std::make_unique<TfisSharedMemory>();
    Held->SetShareName(name);
    Held->SetSize(bytes);
    if (!Held->CreateMemory() && !Held->OpenMemory())
        return 0;
    return TBlockKeeper::KeeperPid();
}

extern "C" QV_EXPORT void KeeperLibraryRelease() {
    Held.reset();
}
