// Loads a plug-in library by path and resolves the two exports of the plug-in contract.
#pragma once
#include <string>
#include <vector>

#include "_HPinDevice.h"

// The entry points of one loaded library.
struct TPinzEntries {
    TCreatePinzInstance Create = nullptr;
    TDeletePinzInstance Delete = nullptr;
};

// The slots every load overwrites with the entry points of the library it loaded. A caller copies
// them right after its own load (all loads happen on the user-interface thread).
extern TCreatePinzInstance PINZ_CreatePinzInstance;
extern TDeletePinzInstance PINZ_DeletePinzInstance;

// Loads a library and resolves CreatePinzInstance and DeletePinzInstance into the slots;
// the module handle, or null when the library cannot be loaded or lacks an export (then it is
// freed again and the failure traced).
void* PINZ_LoadDll(const char* path);
// The same, also filling the caller's own record of entry points.
void* PINZ_LoadDll(const char* path, TPinzEntries& entries);
// Frees the library held in the slot, when there is one, and clears the slot.
void PINZ_FreeDll(void*& module);

// Libraries kept loaded after a scan unloaded them, for the loads that follow it (a project's):
// loaded again while kept, a library is not mapped and bound anew. Each is freed when the keeper
// is released or goes.
class TPinzKeptLibraries {
public:
    TPinzKeptLibraries() = default;
    TPinzKeptLibraries(const TPinzKeptLibraries&) = delete;
    TPinzKeptLibraries& operator=(const TPinzKeptLibraries&) = delete;
    ~TPinzKeptLibraries() { Release(); }

    // One more hold of a loaded library (its handle).
    void Keep(void* module);
    void Release();
    size_t Count() const { return FModules.size(); }

private:
    std::vector<void*> FModules;
};

// A library name as stored files and Parts give it: "X.dll" stands for X.so on this platform.
std::string PINZ_LibraryName(std::string name);
