/*
 * Keeps a script state per holder and a holder per calling thread, and lets one thread at a time
 * operate on a runner. SetOpen replaces the state, and Run executes bodies in it. The map methods
 * take no lock themselves, so callers must hold a TStepLock first.
 */
#include "ClsLuaProc.h"

#include <cinttypes>

#include "ClsLuaTrace.h"

namespace {
constexpr char MethodSetOpen[] = "TLuaProc::SetOpen";
} // namespace

TLuaProc::~TLuaProc() {
    SetOpen(false);
}

void TLuaProc::SetOpen(bool open) {
    if (!open) {
        L.reset();
        State = 0;
        return;
    }
    State = 1;
    if (L) {
        LUA_TRACE(0, MethodSetOpen, "Lua close : %" PRIxPTR, TraceAddress(L.get()));
        // The old state is closed before the new one is built, so a failed opening leaves none.
        L.reset();
    }
    OpenError.clear();
    try {
        bool scriptFailed = false;
        L = LuaBind::OpenScript(FromFile, Script.c_str(), true, OpenError, &scriptFailed);
        if (L) {
            State = 2;
            return;
        }
        if (scriptFailed)
            LUA_TRACE(2, MethodSetOpen, "Lua compile error : %d", 1);
        else
            LUA_TRACE(2, MethodSetOpen, "Lua Open error : %d, %s, %d, %s", 1, OpenError.c_str(), State,
                      Script.c_str());
    } catch (const std::exception& e) {
        OpenError = e.what();
        LUA_TRACE(2, MethodSetOpen, "Lua Open error : %d, %s, %d, %s", 1, e.what(), State, Script.c_str());
    }
    State = 0;
}

bool TLuaProc::Run(int (*body)(lua_State*), LuaBind::TCall& call) {
    if (L)
        return LuaBind::Run(L.get(), body, call);
    // Adds the reason kept from the last opening, for example "no script state is open: cannot
    // create a Lua state".
    LuaBind::Fail(&call, "no script state is open%s%s", OpenError.empty() ? "" : ": ", OpenError.c_str());
    return false;
}

TLuaProc& TLuaProcs::OfThisThread() {
    std::unique_ptr<TLuaProc>& proc = FByThread[std::this_thread::get_id()];
    if (!proc) {
        proc = std::make_unique<TLuaProc>();
        proc->FromFile = LastFromFile;
        proc->Script = LastScript;
    }
    return *proc;
}

TLuaProc* TLuaProcs::FindOfThisThread() {
    auto found = FByThread.find(std::this_thread::get_id());
    return found == FByThread.end() ? nullptr : found->second.get();
}

void TLuaProcs::CloseAll() {
    FByThread.clear();
}

TStepLock::TStepLock(TLuaProcs& procs, const char* method) : FProcs(procs) {
    // Tested before locking, because std::mutex is not recursive. Owner can equal this thread's id
    // only if this thread set it.
    if (procs.Owner.load() == std::this_thread::get_id()) {
        LUA_TRACE(2, method, "%s refused: called from inside a callback of the same runner", method);
        return;
    }
    procs.Lock.lock();
    procs.Owner = std::this_thread::get_id();
    FHeld = true;
}

TStepLock::~TStepLock() {
    if (!FHeld)
        return;
    // Cleared while still locked; afterwards it could erase the next holder's id.
    FProcs.Owner = std::thread::id();
    FProcs.Lock.unlock();
}
