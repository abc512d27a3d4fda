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
using TEditLuaScriptFile = void (*)(const char*);
using TDeleteLuaSynEdit = void (*)();

// Bound by the last successful load, shared by every model of the library.
std::atomic<TCreateLuaRunner> gCreateLuaRunner{nullptr};
std::atomic<TDeleteLuaRunner> gDeleteLuaRunner{nullptr};
std::atomic<TEditLuaScriptText> gEditLuaScriptText{nullptr};
std::atomic<TEditLuaScriptFile> gEditLuaScriptFile{nullptr};
std::atomic<TDeleteLuaSynEdit> gDeleteLuaSynEdit{nullptr};

template <typename F> bool Bind(void* lib, const char* name, std::atomic<F>& place) {
    void* fn = dlsym(lib, name);
    place = reinterpret_cast<F>(fn);
    return fn != nullptr;
}

} // namespace

void* LoadLuaRunnerDll(const std::string& path) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    if (!Bind(lib, "CreateLuaRunner", gCreateLuaRunner) || !Bind(lib, "DeleteLuaRunner", gDeleteLuaRunner)) {
        gCreateLuaRunner = nullptr;
        gDeleteLuaRunner = nullptr;
        dlclose(lib);
        return nullptr;
    }
    return lib;
}

void FreeLuaRunnerDll(void*& handle) {
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

void* LoadScriptEditorDll(const std::string& path) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    if (!Bind(lib, "EditLuaScriptText", gEditLuaScriptText) || !Bind(lib, "EditLuaScriptFile", gEditLuaScriptFile) ||
        !Bind(lib, "DeleteLuaSynEdit", gDeleteLuaSynEdit)) {
        gEditLuaScriptText = nullptr;
        gEditLuaScriptFile = nullptr;
        gDeleteLuaSynEdit = nullptr;
        dlclose(lib);
        return nullptr;
    }
    return lib;
}

void FreeScriptEditorDll(void*& handle) {
    if (handle) {
        if (TDeleteLuaSynEdit release = gDeleteLuaSynEdit)
            release();
        gEditLuaScriptText = nullptr;
        gEditLuaScriptFile = nullptr;
        gDeleteLuaSynEdit = nullptr;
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
            if (TCreateLuaRunner create = gCreateLuaRunner)
                LuaRunner = create();
        QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Load DLL 2 : %p, %s, %d, %p, %p, %p", static_cast<void*>(this),
                 product, 1, LuaDll, static_cast<void*>(LuaRunner),
                 reinterpret_cast<void*>(gDeleteLuaRunner.load()));
        return;
    }
    if (!LuaRunner || !LuaDll)
        return;
    QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Unload DLL 1 : %p, %s, %d, %p, %p, %p", static_cast<void*>(this),
             product, 0, LuaDll, static_cast<void*>(LuaRunner), reinterpret_cast<void*>(gDeleteLuaRunner.load()));
    try {
        if (TDeleteLuaRunner destroy = gDeleteLuaRunner)
            destroy(LuaRunner);
        FreeLuaRunnerDll(LuaDll);
    } catch (const std::exception&) {
        QV_TRACE(2, "TDeviceBase::SetLuaDll", "Lua Unload Error : %p, %s, %d, %p, %p", static_cast<void*>(this),
                 product, 0, LuaDll, static_cast<void*>(LuaRunner));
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

bool TDeviceBase::HasLuaScript() const { return !LuaFile.empty() || !LuaText.empty(); }

void TDeviceBase::EditLuaScript(bool) {
    const TEditLuaScriptText edit = gEditLuaScriptText;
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

void TDeviceBase::ProbeScript() {
    SetLuaDll(true);
    SetLuaDll(false);
}

int TDeviceBase::SetOpenReadItems(bool open, const std::string&, int) {
    if (open)
        SetLuaDll(true);
    else
        SetLuaDll(false);
    return 0;
}

int TDeviceBase::SetOpenWriteItems(bool open, const std::string&, int) {
    if (open)
        SetLuaDll(true);
    else
        SetLuaDll(false);
    return 0;
}
