// Binding of the script runner library and of the outside script editor.
#include <dlfcn.h>

#include <atomic>

#include "ClsDeviceBase.h"
#include "ClsTrace.h"
#include "QVLuaRunner.h"
#include "QVPaths.h"

namespace {

using TEditLuaScriptText = void (*)(const char*);
using TDeleteLuaSynEdit = void (*)();

// Bound by the last successful load, shared by every model of the library.
std::atomic<void*> gCreateLuaRunner{nullptr};
std::atomic<void*> gDeleteLuaRunner{nullptr};
std::atomic<void*> gEditLuaScriptText{nullptr};
std::atomic<void*> gEditLuaScriptFile{nullptr};
std::atomic<void*> gDeleteLuaSynEdit{nullptr};

// Pairs an exported name with the global that receives its address, so one loop can bind libraries
// with different sets of functions.
struct TExport {
    const char* Name;
    std::atomic<void*>* Place;
};

// Loads a library and binds each name in order; one missing name unbinds all and frees it.
template <size_t N> void* LoadByNames(const std::string& path, const TExport (&names)[N]) {
    // RTLD_NOW resolves the library's functions at load, so an unresolved one fails here and not
    // at a later call. RTLD_LOCAL keeps its names out of the lookups of libraries loaded
    // afterwards.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* error = dlerror();
        // dlerror may return null, and "%s" needs a real string.
        QV_TRACE(2, "LoadByNames", "cannot load %s : %s", path.c_str(), error ? error : "");
        return nullptr;
    }
    for (const TExport& e : names) {
        *e.Place = dlsym(lib, e.Name);
        if (!*e.Place) {
            QV_TRACE(2, "LoadByNames", "%s lacks %s", path.c_str(), e.Name);
            for (const TExport& u : names)
                *u.Place = nullptr;
            dlclose(lib);
            return nullptr;
        }
    }
    // dlopen counts references, so each handle returned here needs its own dlclose.
    return lib;
}

// Gives null while the name is unbound, so callers test the result before calling through it. F
// must match the exported signature, as the cast checks nothing.
template <typename F> F Bound(const std::atomic<void*>& place) {
    return reinterpret_cast<F>(place.load());
}

const TExport RunnerExports[] = {{"CreateLuaRunner", &gCreateLuaRunner},
                                 {"DeleteLuaRunner", &gDeleteLuaRunner}};
const TExport EditorExports[] = {{"EditLuaScriptText", &gEditLuaScriptText},
                                 {"EditLuaScriptFile", &gEditLuaScriptFile},
                                 {"DeleteLuaSynEdit", &gDeleteLuaSynEdit}};

const char* ProductOf(const TDeviceBase& m) {
    return m.DevInfo ? m.DevInfo->ProductName.c_str() : "";
}

// The runner loads a linked script file by its path, anything else from the text.
bool ScriptFromFile(const TDeviceBase& m) {
    return m.ScriptKind == 1;
}
// The pointer leads into the model's own string and dies when LuaFile or LuaText changes.
const char* ScriptOf(const TDeviceBase& m) {
    return ScriptFromFile(m) ? m.LuaFile.c_str() : m.LuaText.c_str();
}

} // namespace

std::string LuaRunnerDllPath() {
    return ProgramFile(LuaRunnerLibraryPath);
}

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
        // The editor's release function lies inside the library, so it has to run before dlclose.
        // Clearing the places afterwards makes EditLuaScript find null instead of an address in an
        // unmapped library.
        if (const auto release = Bound<TDeleteLuaSynEdit>(gDeleteLuaSynEdit))
            release();
        for (const TExport& e : EditorExports)
            *e.Place = nullptr;
        dlclose(handle);
    }
    handle = nullptr;
}

// Lets FLuaDll close its library by itself on reset. The handle is a copy here, so the nulling
// done by FreeLuaRunnerDll does not reach the smart pointer.
void TLuaDllClose::operator()(void* handle) const {
    FreeLuaRunnerDll(handle);
}

// Delete is null in a deleter that was never given a library function, and then nothing is called.
void TLuaRunnerDelete::operator()(QVLua_Runner* runner) const {
    if (Delete)
        Delete(runner);
}

// Loading can be repeated: a library or runner already held is kept. Unloading is refused while
// FOpenItems has a bit set or DAQRun is on, so each user may ask for it when done and the last one
// really unloads.
void TDeviceBase::SetLuaDll(bool load) {
    if (!load) {
        if (FOpenItems || DAQRun) {
            QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Unload DLL kept : %p, %d, %d", static_cast<void*>(this),
                     FOpenItems, DAQRun);
            return;
        }
        ReleaseLuaDll();
        return;
    }
    QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Load DLL 1 : %p, %s, %d, %p, %p", static_cast<void*>(this),
             ProductOf(*this), 1, FLuaDll.get(), static_cast<void*>(FLuaRunner.get()));
    if (!FLuaDll)
        FLuaDll.reset(LoadLuaRunnerDll(LuaRunnerDllPath()));
    const auto create = Bound<TCreateLuaRunner>(gCreateLuaRunner);
    const auto destroy = Bound<TDeleteLuaRunner>(gDeleteLuaRunner);
    // The test of FLuaDll matters because freeing the runner library leaves the globals set;
    // create may be called only while this model holds a handle. The runner carries the library's
    // own delete function, since it was made by that library.
    if (FLuaDll && !FLuaRunner && create && destroy)
        FLuaRunner = std::unique_ptr<QVLua_Runner, TLuaRunnerDelete>(create(), TLuaRunnerDelete{destroy});
    QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Load DLL 2 : %p, %s, %d, %p, %p, %p", static_cast<void*>(this),
             ProductOf(*this), 1, FLuaDll.get(), static_cast<void*>(FLuaRunner.get()),
             reinterpret_cast<void*>(FLuaRunner.get_deleter().Delete));
}

// Deletes the runner, then frees the library; after a failed delete the library stays mapped.
void TDeviceBase::ReleaseLuaDll() {
    if (!FLuaRunner && !FLuaDll)
        return;
    const TLuaRunnerDelete destroy = FLuaRunner.get_deleter();
    QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Unload DLL 1 : %p, %s, %d, %p, %p, %p", static_cast<void*>(this),
             ProductOf(*this), 0, FLuaDll.get(), static_cast<void*>(FLuaRunner.get()),
             reinterpret_cast<void*>(destroy.Delete));
    // Ownership is given up before the delete, so an exception from it cannot lead to a second
    // delete of the same runner by the smart pointer.
    QVLua_Runner* runner = FLuaRunner.release();
    try {
        if (runner)
            destroy(runner);
        // The library goes last, because the delete function just called is part of it.
        FLuaDll.reset();
    } catch (...) {
        QV_TRACE(2, "TDeviceBase::SetLuaDll", "Lua Unload Error : %p, %s, %d, %p, %p", static_cast<void*>(this),
                 ProductOf(*this), 0, FLuaDll.get(), static_cast<void*>(runner));
        // Forgets the handle without dlclose. FLuaDll is null afterwards, so the next
        // SetLuaDll(true) opens the library again.
        FLuaDll.release();
    }
    QV_TRACE(0, "TDeviceBase::SetLuaDll", "Lua Unload DLL 2 : %p, %s, %d, %p, %p", static_cast<void*>(this),
             ProductOf(*this), 0, FLuaDll.get(), static_cast<void*>(FLuaRunner.get()));
}

void TDeviceBase::SetDAQRun(bool run) {
    // The flag is stored first, because SetLuaDll(false) reads it and would otherwise keep the
    // library. Items still open keep it loaded even after the run ends.
    DAQRun = run ? 1 : 0;
    if (!run)
        SetLuaDll(false);
}

bool TDeviceBase::HasLuaScript() const {
    return !LuaFile.empty() || !LuaText.empty();
}

void TDeviceBase::EditLuaScript(bool) {
    const auto edit = Bound<TEditLuaScriptText>(gEditLuaScriptText);
    if (!edit) {
        QV_TRACE(2, "TDeviceBase::EditLuaScript", "no script editor library: the script is not edited");
        return;
    }
    // A linked file goes before the stored text, whatever ScriptKind says. If the file cannot be
    // read, nothing is opened and the text is not used in its place.
    if (!LuaFile.empty()) {
        std::string content;
        if (TDeviceFile::ReadWholeFile(LuaFile, content))
            edit(content.c_str());
        return;
    }
    if (!LuaText.empty())
        edit(LuaText.c_str());
}

// Loads the runner just long enough to ask which functions the script offers. Without a runner the
// Support fields keep their former values.
void TDeviceBase::ProbeScript() {
    SetLuaDll(true);
    if (const QVLua_Runner* runner = FLuaRunner.get()) {
        FLuaRunner->GetSupport_Function(ScriptFromFile(*this), ScriptOf(*this));
        // The answers are copied out before SetLuaDll(false), which may destroy the runner that
        // holds them.
        Support_ReadItems = runner->Support_ReadItems;
        Support_WriteItems = runner->Support_WriteItems;
        Support_IOsAll = runner->Support_IOsAll;
        Support_IORead = runner->Support_IORead;
        Support_RxBuff = runner->Support_RxBuff;
    }
    SetLuaDll(false);
}

// Common path of the read and write sequences; hold is the bit in FOpenItems that stands for the
// caller's sequence, openItems the runner method that opens or closes it.
int TDeviceBase::OpenSequence(bool open, uint8_t hold, TOpenItems openItems, const std::string& name,
                              int number) {
    if (!open) {
        if (FLuaRunner)
            (FLuaRunner.get()->*openItems)(false, false, nullptr, nullptr, 0);
        // The bit is cleared before the unload request. With both bits set, closing the read items
        // leaves the write bit, so the library stays; closing the write items then lets it go,
        // unless DAQRun is on.
        FOpenItems &= static_cast<uint8_t>(~hold);
        SetLuaDll(false);
        return 0;
    }
    SetLuaDll(true);
    if (!FLuaRunner)
        return 0;
    // The bit is set before the script is opened and stays set whatever the call returns, until a
    // close clears it. Without a runner the method has already returned 0 and no bit is set.
    FOpenItems |= hold;
    return (FLuaRunner.get()->*openItems)(true, ScriptFromFile(*this), ScriptOf(*this), name.c_str(), number);
}

int TDeviceBase::SetOpenReadItems(bool open, const std::string& name, int number) {
    return OpenSequence(open, hReadItems, &QVLua_Runner::SetOpen_ReadItems, name, number);
}

int TDeviceBase::SetOpenWriteItems(bool open, const std::string& name, int number) {
    return OpenSequence(open, hWriteItems, &QVLua_Runner::SetOpen_WriteItems, name, number);
}
