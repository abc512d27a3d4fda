// A plug-in library loaded through the real loader for a test, and its objects deleted through it.
// An application object must exist while objects are created.
#pragma once
#include <QCoreApplication>
#include <memory>
#include <string>

#include "PinzLoader.h"
#include "_HPinDevice.h"

// One library loaded for a test, freed at the end of the scope.
class TLoadedLib {
public:
    explicit TLoadedLib(const std::string& path) { Module = PINZ_LoadDll(path.c_str(), Entries); }
    ~TLoadedLib() { PINZ_FreeDll(Module); }
    TLoadedLib(const TLoadedLib&) = delete;
    TLoadedLib& operator=(const TLoadedLib&) = delete;
    TPinzQV* Create(TPinzQV* parent, TTreeNodeType type, bool noForm = true) {
        return Entries.Create(QCoreApplication::instance(), parent, type, noForm, nullptr);
    }
    void Delete(TPinzQV* object) { Entries.Delete(object); }
    void* Module = nullptr;
    TPinzEntries Entries;
};

// Deletes an object through its library at the end of the scope.
struct TPinDeleter {
    TDeletePinzInstance Delete;
    void operator()(TPinzQV* object) const { Delete(object); }
};
using TPinPtr = std::unique_ptr<TPinzQV, TPinDeleter>;

inline TPinPtr MakePin(TLoadedLib& lib, TPinzQV* parent, TTreeNodeType type, bool noForm = true) {
    return TPinPtr(lib.Create(parent, type, noForm), TPinDeleter{lib.Entries.Delete});
}
