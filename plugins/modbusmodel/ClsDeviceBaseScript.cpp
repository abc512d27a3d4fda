// Binding of the script runner library and of the outside script editor.
#include <dlfcn.h>

#include <atomic>

#include "ClsDeviceBase.h"
#include "ClsTrace.h"
#include "QVPaths.h"

namespace {

using TCreateLuaRunner = QVLua_Runner* (*)();
using TDeleteLuaRunner = void (*)(QVLua_Runner*);
using TEditLuaScriptText = void (*)(const char*);
using TDeleteLuaSynEdit = void (*)();

// Bound by the last successful load, shared by every model of the library.
std::atomic<void*> gCreateLuaRunner{nullptr};
std::atomic<void*> gDeleteLuaRunner{nullptr};
std::atomic<void*> gEditLuaScriptText{nullptr};
std::atomic<void*> gEditLuaScriptFile{nullptr};
std::atomic<void*> gDeleteLuaSynEdit{nullptr};

struct TExport {
    const char* Name;
    std::atomic<void*>* Place;
};

// Loads a library and binds each name in order; one missing name unbinds all and frees it.
template <size_t N> void* LoadByNames(const std::string& path, const TExport (&names)[N]) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    for (const TExport& e : names) {
        *e.Place = dlsym(lib, e.Name);
        if (!*e.Place) {
            for (const TExport& u : names)
                *u.Place = nullptr;
            dlclose(lib);
            return nullptr;
        }
    }
    return lib;
}

template <typename F> F Bound(const std::atomic<void*>& place) {
    return reinterpret_cast<F>(place.load());
}

const TExport RunnerExports[] = {{"CreateLuaRunner", &gCreateLuaRunner},
                                 {"DeleteLuaRunner", &gDeleteLuaRunner}};
const TExport EditorExports[] = {{"EditLuaScriptText", &gEditLuaScriptText},
                                 {"EditLuaScriptFile", &gEditLuaScriptFile},
                                 {"DeleteLuaSynEdit", &gDeleteLuaSynEdit}};

} // namespace

void* LoadLuaRunnerDll(const std::string& path) {
    return LoadByNames(path, RunnerExports);
}

void FreeLuaRunnerDll(void*& handle) {
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

void* LoadScriptEditorDll(const std::string& path) {
    return LoadByNames(path, EditorExports);
}

void FreeScriptEditorDll(void*& handle) {
    if (handle) {
        if (const auto release = Bound<TDeleteLuaSynEdit>(gDeleteLuaSynEdit))
            release();
        for (const TExport& e : EditorExports)
            *e.Place = nullptr;
        dlclose(handle);
    }
    handle = nullptr;
}

std::string TDeviceBase::ScriptHostPath() const {
    const std::string found = FindNoCase(PluginPath, ScriptHostFile);
    return found.empty() ? PluginPath + ScriptHostFile : found;
}

void TDeviceBase::SetLuaDll(bool load) {
    const char* product = DevInfo ? DevInfo->ProductName.c_str() : "";
    if (load) {
        QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Load DLL 1 : %p, %s, %d, %p, %p", static_cast<void*>(this),
                 product, 1, LuaDll, static_cast<void*>(LuaRunner));
        if (!LuaDll)
            LuaDll = LoadLuaRunnerDll(ScriptHostPath());
        if (!LuaDll)
            LuaRunner = nullptr;
        else if (!LuaRunner)
            if (const auto create = Bound<TCreateLuaRunner>(gCreateLuaRunner))
                LuaRunner = create();
        QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Load DLL 2 : %p, %s, %d, %p, %p, %p",
                 static_cast<void*>(this), product, 1, LuaDll, static_cast<void*>(LuaRunner),
                 gDeleteLuaRunner.load());
        return;
    }
    if (!LuaRunner || !LuaDll)
        return;
    QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Unload DLL 1 : %p, %s, %d, %p, %p, %p",
             static_cast<void*>(this), product, 0, LuaDll, static_cast<void*>(LuaRunner),
             gDeleteLuaRunner.load());
    try {
        if (const auto destroy = Bound<TDeleteLuaRunner>(gDeleteLuaRunner))
            destroy(LuaRunner);
        FreeLuaRunnerDll(LuaDll);
    } catch (const std::exception&) {
        QV_TRACE(2, "TDeviceBase::SetLuaDll", "Lua Unload Error : %p, %s, %d, %p, %p",
                 static_cast<void*>(this), product, 0, LuaDll, static_cast<void*>(LuaRunner));
    }
    LuaRunner = nullptr;
    LuaDll = nullptr;
    QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Unload DLL 2 : %p, %s, %d, %p, %p", static_cast<void*>(this),
             product, 0, LuaDll, static_cast<void*>(LuaRunner));
}

void TDeviceBase::SetDAQRun(bool run) {
    DAQRun = run ? 1 : 0;
    if (!run)
        SetLuaDll(false);
}

bool TDeviceBase::HasLuaScript() const {
    return !LuaFile.empty() || !LuaText.empty();
}

void TDeviceBase::EditLuaScript(bool) {
    const auto edit = Bound<TEditLuaScriptText>(gEditLuaScriptText);
    if (!edit)
        return;
    if (!LuaFile.empty()) {
        std::string content;
        if (TDeviceFile::ReadWholeFile(LuaFile, content))
            edit(content.c_str());
        return;
    }
    if (!LuaText.empty())
        edit(LuaText.c_str());
}

// The runner's operations (support probe, item sequences) need its object interface, which this
// library does not have yet: the runner is bound and released around each use, and the results
// are those of a missing runner (no support flags, no steps).
void TDeviceBase::ProbeScript() {
    SetLuaDll(true);
    SetLuaDll(false);
}

int TDeviceBase::OpenSequence(bool open) {
    SetLuaDll(open);
    return 0;
}

int TDeviceBase::SetOpenReadItems(bool open, const std::string&, int) { return OpenSequence(open); }

int TDeviceBase::SetOpenWriteItems(bool open, const std::string&, int) { return OpenSequence(open); }
