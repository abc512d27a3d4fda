// The runner object, the library's exports, the script probe and the runner's callbacks.
#include "QVLuaRunner.h"

#include <cinttypes>

#include <lua.hpp>

#include "ClsLuaProc.h"
#include "ClsLuaTrace.h"
#include "QVExport.h"

namespace {

// The globals whose presence sets the support flags, in the order of TProbeCall::Found.
constexpr const char* ProbedGlobals[] = {"ReadItems_Start", "ReadIODataProcess", "ReadIOs_Start",
                                         "ReadIOs_RxBuff", "WriteItems_Start"};
// Taken from the array, so a new name also enlarges Found; GetSupport_Function must then read the
// added element itself.
constexpr int ProbedCount = sizeof(ProbedGlobals) / sizeof(ProbedGlobals[0]);

struct TProbeCall : LuaBind::TCall {
    bool Found[ProbedCount] = {};
};

// Looks the names up raw, so a metatable on the globals table cannot take part in the answer. Only
// a function counts: a table or number under the same name leaves its flag false.
int ProbeBody(lua_State* L) {
    auto* call = static_cast<TProbeCall*>(LuaBind::CallOf(L));
    for (int i = 0; i < ProbedCount; ++i) {
        lua_pushstring(L, ProbedGlobals[i]);
        lua_rawget(L, LUA_GLOBALSINDEX);
        call->Found[i] = lua_isfunction(L, -1);
        lua_pop(L, 1);
    }
    return 0;
}

} // namespace

QVLua_Runner::QVLua_Runner() : Proc(std::make_unique<TLuaProc>()), Threads(std::make_unique<TLuaProcs>()) {}

QVLua_Runner::~QVLua_Runner() {
    // Waits for an operation that another thread is running.
    std::unique_lock<std::mutex> hold;
    // A std::mutex must not be locked twice by one thread, so a runner deleted inside its own
    // callback goes on without the lock.
    if (Threads->Owner.load() != std::this_thread::get_id())
        hold = std::unique_lock<std::mutex>(Threads->Lock);
    else
        LUA_TRACE(2, "QVLua_Runner::~QVLua_Runner", "runner deleted from inside one of its own callbacks");
    // Emptied before the states close: the OnDo methods test their callback first, so whatever
    // runs during the close finds nothing to call.
    OnReadItemsNext = {};
    OnItemsOk = {};
    OnItemsFail = {};
    OnReadItemsProp = {};
    OnWriteItemsNext = {};
    Proc->SetOpen(false);
    Threads->CloseAll();
}

// Loads the script into a state local to the attempt and probes it, at most three times. The flags
// are written together after a successful probe; if the three attempts fail, they keep their
// former values.
void QVLua_Runner::GetSupport_Function(bool fromFile, const char* script) {
    static constexpr char Method[] = "QVLua_Runner::GetSupport_Function";
    TStepLock lock(*Threads, Method);
    if (!lock)
        return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            std::string error;
            LuaBind::TStatePtr L = LuaBind::OpenScript(fromFile, script, false, error);
            TProbeCall call;
            if (L && !LuaBind::Run(L.get(), ProbeBody, call))
                error = call.Error;
            // A script that loads but defines none of the names is a success: the flags become
            // false and there is no retry.
            if (!L || call.Failed) {
                LUA_TRACE(2, Method, "Lua Script Error : %d, %s", 1, error.c_str());
                continue;
            }
            Support_ReadItems = call.Found[0];
            Support_IOsAll = call.Found[1];
            Support_IORead = call.Found[2];
            Support_RxBuff = call.Found[3];
            Support_WriteItems = call.Found[4];
            return;
        } catch (const std::exception& e) {
            LUA_TRACE(2, Method, "Lua Script Error : %d, %s", 1, e.what());
        }
    }
}

// --- callbacks, called by the script's runner methods and by the operations ---

void QVLua_Runner::OnDoReadItemsNext(int step, int function, int address, int quantity) {
    // Set before the closure runs, so FailStep stays silent even if the closure throws.
    Proc->Answered = true;
    if (OnReadItemsNext)
        OnReadItemsNext(step, function, address, quantity);
}

void QVLua_Runner::OnDoReadItemsOk(int step, int status) {
    Proc->Answered = true;
    if (OnItemsOk)
        OnItemsOk(step, static_cast<TReadItemsStatus>(status));
}

void QVLua_Runner::OnDoReadItemsFail() {
    Proc->Answered = true;
    if (OnItemsFail)
        OnItemsFail();
}

void QVLua_Runner::OnDoWriteItemsOk(int step, int status) {
    OnDoReadItemsOk(step, status);
}

void QVLua_Runner::OnDoWriteItemsFail() {
    OnDoReadItemsFail();
}

// Items that do not lie inside the answer are skipped: the closure never sees bytes past it.
void QVLua_Runner::OnDoReadItemsProp(bool bit, int index, int offset, int size) {
    static constexpr char Method[] = "QVLua_Runner::OnDoReadItemsProp";
    if (!OnReadItemsProp)
        return;
    LUA_TRACE(0, Method, "OnDoReadItemsProp 1 : index[%d], offset[%d], size[%d]", index, offset, size);
    // Without an answer buffer the length is 0, and the range checks below reject the item.
    const int64_t length = RxBuff ? RxLen : 0;
    if (bit) {
        // Bit 19 lies in byte 2 at bit 3, counted from the lowest bit. The sign needs its own test
        // below, because -1 / 8 is 0 and would pass as byte 0.
        const int position = offset / 8, bitOffset = offset % 8;
        if (offset < 0 || position >= length) {
            LUA_TRACE(
                2, Method,
                "OnDoReadItemsProp : bit item %d at bit %d lies outside the answer of %d bytes, skipped",
                index, offset, static_cast<int>(length));
            return;
        }
        unsigned char value = (RxBuff[position] >> bitOffset) & 1;
        LUA_TRACE(0, Method,
                  "OnDoReadItemsProp bit_data : buff_offset[%d], bit_offset[%d, %d], bit_data[%d], "
                  "buff_data[x%.2X]",
                  position, offset, bitOffset, value, RxBuff[position]);
        // The closure gets the address of a local byte holding 0 or 1, valid only during the call.
        OnReadItemsProp(1, &value, false, &index);
        return;
    }
    // The sum is formed in 64 bits, so a huge offset cannot wrap round. With 10 bytes, offset 8
    // and size 2 fits, while size 3 is skipped.
    if (offset < 0 || size <= 0 || int64_t(offset) + size > length) {
        LUA_TRACE(
            2, Method,
            "OnDoReadItemsProp : item %d (offset %d, size %d) does not fit the answer of %d bytes, skipped",
            index, offset, size, static_cast<int>(length));
        return;
    }
    OnReadItemsProp(size, RxBuff + offset, false, &index);
}

// --- exports ---

QV_EXTERN_C QVLua_Runner* CreateLuaRunner() {
    // An exception must not leave a function with C linkage, so a failed construction is reported
    // as null.
    try {
        return new QVLua_Runner;
    } catch (...) {
        return nullptr;
    }
}

QV_EXTERN_C void DeleteLuaRunner(QVLua_Runner* runner) {
    LUA_TRACE(0, "DeleteLuaRunner", "Lua DeleteLuaRunner 1: %" PRIxPTR, TraceAddress(runner));
    delete runner;
    LUA_TRACE(0, "DeleteLuaRunner", "Lua DeleteLuaRunner 2: %x", 0);
}
