#include "PinzLoader.h"

#include <QCoreApplication>
#include <cerrno>
#include <dlfcn.h>
#include <link.h>
#include <exception>

#include "ClsTrace.h"
#include "QVMainThread.h"
#include "QVText.h"

TCreatePinzInstance PINZ_CreatePinzInstance = nullptr;
TDeletePinzInstance PINZ_DeletePinzInstance = nullptr;

namespace {
const char* LoaderError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

void* LoadAndResolve(const char* path, TPinzEntries& entries) {
    dlerror();
    errno = 0;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const int code = errno;
        QV_TRACE(2, "PINZ_LoadDll", "Loading Fail : %s, error code=%d, %s", path, code, LoaderError());
        return nullptr;
    }
    entries.Create = reinterpret_cast<TCreatePinzInstance>(dlsym(module, "CreatePinzInstance"));
    entries.Delete = reinterpret_cast<TDeletePinzInstance>(dlsym(module, "DeletePinzInstance"));
    if (!entries.Create || !entries.Delete) {
        QV_TRACE(2, "PINZ_LoadDll", "Loading Fail : %s, error code=%d, %s", path, 0, LoaderError());
        entries = {};
        dlclose(module);
        return nullptr;
    }
    return module;
}
} // namespace

void* PINZ_LoadDll(const char* path, TPinzEntries& entries) {
    entries = {};
    try {
        if (!path)
            return nullptr;
        // Qt's type registry keeps the first type record it is shown for a type. A library that
        // puts a check state into an item (QTreeWidgetItem::setCheckState) would register its
        // own copy, which is gone once the library is unloaded; registered here first, by the
        // loading program, the registry keeps a record that stays.
        static const int CheckStateType = QMetaType::fromType<Qt::CheckState>().id();
        (void)CheckStateType;
        void* module = LoadAndResolve(path, entries);
        if (module) {
            PINZ_CreatePinzInstance = entries.Create;
            PINZ_DeletePinzInstance = entries.Delete;
        }
        return module;
    } catch (const std::exception& e) {
        QV_TRACE(2, "PINZ_LoadDll", "Loading Fail : %s, %s", path, e.what());
        return nullptr;
    }
}

void* PINZ_LoadDll(const char* path) {
    TPinzEntries entries;
    return PINZ_LoadDll(path, entries);
}

void PINZ_FreeDll(void*& module) {
    if (!module)
        return;
    // Queued calls a library posted run while its code is still mapped: delivered or destroyed
    // after dlclose, they would jump into unmapped code.
    if (QCoreApplication* app = QCoreApplication::instance(); app && IsMainThread())
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    dlclose(module);
    module = nullptr;
}

void TPinzKeptLibraries::Keep(void* module) {
    link_map* map = nullptr;
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return;
    if (void* again = dlopen(map->l_name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
        FModules.push_back(again);
}

void TPinzKeptLibraries::Release() {
    for (auto it = FModules.rbegin(); it != FModules.rend(); ++it)
        PINZ_FreeDll(*it);
    FModules.clear();
}

std::string PINZ_LibraryName(std::string name) {
    if (name.size() > 4 && SameTextNoCase(std::string_view(name).substr(name.size() - 4), ".dll"))
        name.replace(name.size() - 4, 4, ".so");
    return name;
}
