/*
 * Runs Lua 5.1 scripts and passes values between C++ and their global functions. OpenScript
 * creates a state, opens the libraries and runs the chunk; RegisterRunnerClass must then come
 * before PushRunner, because PushRunner looks up the metatable it creates. Run sends a TCall
 * through lua_cpcall to a body, which recovers it with CallOf, pushes arguments, calls the script
 * through CallGlobal and reads returned tables through TRecord. Failures travel back as text, with
 * the first one kept: in TCall for the whole call, in TRecord for a single record.
 */
#include "ClsLuaBind.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <lua.hpp>

#include "ClsLuaTrace.h"
#include "QVLuaRunner.h"

namespace LuaBind {

namespace {

constexpr char ClassName[] = "QVLua_Runner";
constexpr char TextChunkName[] = "=LuaScript";
constexpr int MaxTraceLevels = 20;

// Absent is kept apart from bad so that a missing or nil value can read as zero while a value of
// the wrong type is reported.
enum TKind { kAbsent, kOk, kBad };

TKind ToNumber(lua_State* L, int index, double* out) {
    *out = 0;
    const int type = lua_type(L, index);
    if (type == LUA_TNIL || type == LUA_TNONE)
        return kAbsent;
    // Numeric strings count as numbers, as in Lua arithmetic: "12" gives 12, while "abc" or a
    // boolean is bad and leaves *out at 0.
    if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, index))) {
        *out = lua_tonumber(L, index);
        return kOk;
    }
    return kBad;
}

// Numbers become integers by truncation toward zero; values outside int32 (or NaN) are bad.
TKind ToInt(lua_State* L, int index, int* out) {
    double value = 0;
    *out = 0;
    const TKind kind = ToNumber(L, index, &value);
    if (kind != kOk)
        return kind;
    // The bounds are tested before truncation: -2147483648.5 passes and becomes -2147483648, while
    // 2147483648.0 is refused. Writing the test as a negated range also refuses NaN, whose
    // comparisons are false, so the cast below stays defined.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return kBad;
    *out = static_cast<int>(value);
    return kOk;
}

// Takes a boolean as it is and otherwise falls back to ToNumber: 2 is true, 0 and "0" are false,
// nil is absent and reads as false, and a table is bad.
TKind ToFlag(lua_State* L, int index, bool* out) {
    *out = false;
    if (lua_isboolean(L, index)) {
        *out = lua_toboolean(L, index) != 0;
        return kOk;
    }
    double value = 0;
    const TKind kind = ToNumber(L, index, &value);
    *out = kind == kOk && value != 0;
    return kind;
}

// --- kit-style reports: the script's _ALERT when it defines one, else the standard output ---

void Report(lua_State* L, const char* text) {
    // The raw lookup bypasses any metamethod on the globals table, so looking for _ALERT cannot
    // itself raise an error.
    lua_pushstring(L, "_ALERT");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
        lua_pushstring(L, text);
        // No error handler is given here: Report is itself called from ErrorHandler, and a failing
        // _ALERT would otherwise lead back into it. Its error value is popped, so the stack is
        // left as it was found.
        if (lua_pcall(L, 1, 0, 0) != 0)
            lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    std::fprintf(stdout, "%s\n", text);
    std::fflush(stdout);
}

void AddFrame(luaL_Buffer* b, const lua_Debug& ar) {
    char frame[LUA_IDSIZE + 128];
    // short_src holds at most LUA_IDSIZE bytes, so the prefix and the line number fit and n stays
    // below the buffer size. Only the function name added afterwards can be cut.
    int n = std::snprintf(frame, sizeof(frame), "\n\t%s:", ar.short_src);
    if (ar.currentline > 0)
        n += std::snprintf(frame + n, sizeof(frame) - n, "%d:", ar.currentline);
    // A name is known only when namewhat is not empty; ar.name is not read otherwise. Without a
    // name, the first letter of what decides: main chunk, C function or tail call, else a Lua
    // function identified by where it is defined.
    if (*ar.namewhat != '\0')
        std::snprintf(frame + n, sizeof(frame) - n, " in function '%s'", ar.name);
    else if (*ar.what == 'm')
        std::snprintf(frame + n, sizeof(frame) - n, " in main chunk");
    else if (*ar.what == 'C' || *ar.what == 't')
        std::snprintf(frame + n, sizeof(frame) - n, " ?");
    else
        std::snprintf(frame + n, sizeof(frame) - n, " in function <%s:%d>", ar.short_src, ar.linedefined);
    luaL_addstring(b, frame);
}

// The error handler of every script call: the error text with the call stack, reported and returned.
int ErrorHandler(lua_State* L) {
    // Null for error values that are neither strings nor numbers, for example error({}), which get
    // a fixed text instead.
    const char* message = lua_tostring(L, 1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addstring(&b, message ? message : "(error object is not a string)");
    luaL_addstring(&b, "\nstack traceback:");
    lua_Debug ar;
    // Level 0 is this handler, so the trace starts at 1. The handler runs before the stack
    // unwinds, which is why the failing frames can still be listed here.
    for (int level = 1; level <= MaxTraceLevels && lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Snl", &ar);
        AddFrame(&b, ar);
    }
    luaL_pushresult(&b);
    // Report leaves the stack balanced, so the finished text is still on top and becomes the error
    // value that lua_pcall hands to its caller.
    Report(L, lua_tostring(L, -1));
    return 1;
}

// --- the global Trace(ignored, level, text) ---

int TraceFunction(lua_State* L) {
    int level = 0;
    // A missing or nil level is traced as 0; only a value that is no int32 number raises an error.
    if (ToInt(L, 2, &level) == kBad)
        luaL_argerror(L, 2, "number expected");
    const char* text = lua_isnoneornil(L, 3) ? "" : lua_tostring(L, 3);
    if (!text)
        luaL_argerror(L, 3, "string expected");
    lua_Debug ar;
    int line = 0;
    // Level 0 would be Trace itself; level 1 is the function that called it, so the line is that
    // of the script's call.
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "l", &ar))
        line = ar.currentline;
    LuaTraceText(level, line, "TraceMsg", text);
    lua_pushinteger(L, 0);
    return 1;
}

// --- the runner class ---

QVLua_Runner* RunnerArgument(lua_State* L) {
    void* block = lua_touserdata(L, 1);
    bool isRunner = false;
    // lua_getmetatable pushes nothing when there is no metatable, hence the pop inside this
    // branch. Comparing with the registered metatable keeps foreign userdata from being read as a
    // runner pointer.
    if (block && lua_getmetatable(L, 1)) {
        luaL_getmetatable(L, ClassName);
        isRunner = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
    }
    if (!isRunner) {
        lua_pushstring(L, "no class at first argument. (forgot ':' expression ?)");
        // lua_error does not return, so the dereference below is reached only with a block that
        // carries the runner's metatable.
        lua_error(L);
    }
    return *static_cast<QVLua_Runner**>(block);
}

// Reads a script argument as int32; a missing or nil one gives 0, and anything else that does not
// convert raises a Lua error naming the argument.
int IntArgument(lua_State* L, int index) {
    int value = 0;
    if (ToInt(L, index, &value) == kBad)
        luaL_argerror(L, index, "number expected");
    return value;
}

// Runs a runner member for a script method; a C++ error becomes the method's Lua error.
template <typename F> bool Guarded(char (&why)[512], F&& member) noexcept {
    // Exceptions must not cross Lua's C frames. The text is copied to the caller's array so that
    // luaL_error is called after the catch block has ended and the exception object is destroyed;
    // jumping out of the block would skip that.
    try {
        member();
        return true;
    } catch (const std::exception& e) {
        std::snprintf(why, sizeof(why), "%s", e.what());
    } catch (...) {
        std::snprintf(why, sizeof(why), "unknown error");
    }
    return false;
}

int CallReadItemsNext(lua_State* L) {
    QVLua_Runner* runner = RunnerArgument(L);
    // Index 1 is the runner passed by the ':' call, so the script's own arguments begin at 2. They
    // are converted outside Guarded because a bad one leaves by a Lua error, not by an exception.
    const int step = IntArgument(L, 2), function = IntArgument(L, 3);
    const int address = IntArgument(L, 4), quantity = IntArgument(L, 5);
    char why[512];
    if (!Guarded(why, [&] { runner->OnDoReadItemsNext(step, function, address, quantity); }))
        return luaL_error(L, "%s", why);
    return 0;
}

// runner:CallReadItemsOk(step, status) and runner:CallWriteItemsOk(step, status)
template <void (QVLua_Runner::*Outcome)(int, int)> int CallItemsOk(lua_State* L) {
    QVLua_Runner* runner = RunnerArgument(L);
    const int step = IntArgument(L, 2), status = IntArgument(L, 3);
    char why[512];
    if (!Guarded(why, [&] { (runner->*Outcome)(step, status); }))
        return luaL_error(L, "%s", why);
    return 0;
}

// runner:CallReadItemsFail() and runner:CallWriteItemsFail()
template <void (QVLua_Runner::*Outcome)()> int CallItemsFail(lua_State* L) {
    QVLua_Runner* runner = RunnerArgument(L);
    char why[512];
    if (!Guarded(why, [&] { (runner->*Outcome)(); }))
        return luaL_error(L, "%s", why);
    return 0;
}

int CallWriteItemsNext(lua_State* L) {
    QVLua_Runner* runner = RunnerArgument(L);
    const int step = IntArgument(L, 2), entry = IntArgument(L, 3);
    const int function = IntArgument(L, 4), address = IntArgument(L, 5);
    char why[512] = "";
    bool built = false;
    // The std::string lives only inside this lambda, so it is destroyed before luaL_error jumps
    // out of the method. A refusal (false with a reason) and an exception both end up as text in
    // why.
    auto build = [&] {
        std::string error;
        built = runner->OnDoWriteItemsNext(step, entry, function, address, &error);
        std::snprintf(why, sizeof(why), "%s", error.c_str());
    };
    if (!Guarded(why, build) || !built)
        return luaL_error(L, "%s", why);
    return 0;
}

// The null pair ends the list for RegisterClassBody. Instantiating the templates with a member
// pointer gives each outcome its own plain C function, which is what lua_pushcfunction needs.
const luaL_Reg ReadItemsMethods[] = {{"CallReadItemsNext", CallReadItemsNext},
                                     {"CallReadItemsOk", CallItemsOk<&QVLua_Runner::OnDoReadItemsOk>},
                                     {"CallReadItemsFail", CallItemsFail<&QVLua_Runner::OnDoReadItemsFail>},
                                     {nullptr, nullptr}};
const luaL_Reg WriteItemsMethods[] = {
    {"CallWriteItemsNext", CallWriteItemsNext},
    {"CallWriteItemsOk", CallItemsOk<&QVLua_Runner::OnDoWriteItemsOk>},
    {"CallWriteItemsFail", CallItemsFail<&QVLua_Runner::OnDoWriteItemsFail>},
    {nullptr, nullptr}};

// RegisterClassBody casts the TCall it finds back to this type, so that body may only be run with
// a TClassCall.
struct TClassCall : TCall {
    const luaL_Reg* Methods = nullptr;
};

// Stores the value on top under key and pops it. table must be an absolute or pseudo index:
// pushing the key would shift a relative one.
void SetField(lua_State* L, int table, const char* key) {
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, table);
}

int RegisterClassBody(lua_State* L) {
    auto* call = static_cast<TClassCall*>(CallOf(L));
    // If the class already exists in this state, this pushes the existing table, so a second
    // registration adds its methods to those already there.
    luaL_newmetatable(L, ClassName);
    const int meta = lua_gettop(L);
    lua_pushstring(L, ClassName);
    SetField(L, meta, "__name");
    lua_pushvalue(L, meta);
    // With the metatable as its own __index, runner:Method() finds the functions stored in it
    // below.
    SetField(L, meta, "__index");
    for (const luaL_Reg* method = call->Methods; method->name; ++method) {
        lua_pushcfunction(L, method->func);
        SetField(L, meta, method->name);
    }
    lua_pushvalue(L, meta);
    SetField(L, LUA_GLOBALSINDEX, ClassName);
    return 0;
}

// --- script states ---

int OpenLibsBody(lua_State* L) {
    // Opening the libraries can raise a Lua error, for example when memory runs out, so it is done
    // inside lua_cpcall.
    luaL_openlibs(L);
    return 0;
}

// Text and ChunkName are borrowed from strings in OpenScript, which outlive the protected call.
// ScriptFailed separates a script that did not load or run from a failure around it.
struct TScriptCall : TCall {
    const char* Text = nullptr;
    size_t Length = 0;
    const char* ChunkName = nullptr;
    bool WithTrace = false;
    bool ScriptFailed = false;
};

int RunScriptBody(lua_State* L) {
    auto* call = static_cast<TScriptCall*>(CallOf(L));
    lua_pushcfunction(L, ErrorHandler);
    const int handler = lua_gettop(L);
    // A syntax error comes from luaL_loadbuffer and bypasses the handler, so it is recorded
    // without a traceback; an error while running passes through ErrorHandler first.
    if (luaL_loadbuffer(L, call->Text, call->Length, call->ChunkName) != 0 ||
        lua_pcall(L, 0, LUA_MULTRET, handler) != 0) {
        call->ScriptFailed = true;
        Fail(call, "%s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
        return 0;
    }
    // Registered after the chunk has run, so this function replaces a global Trace that the script
    // itself defines.
    if (call->WithTrace)
        lua_register(L, "Trace", TraceFunction);
    return 0;
}

// A path stored with '\' separators is read with '/' as well.
bool ReadScriptFile(std::string path, std::string& text) {
    // Binary mode keeps the bytes as stored. The path is tried as given first, and only a failed
    // opening leads to the replaced separators.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::replace(path.begin(), path.end(), '\\', '/');
        file.open(path, std::ios::binary);
    }
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

} // namespace

void TStateCloser::operator()(lua_State* L) const {
    if (L)
        lua_close(L);
}

TStatePtr OpenScript(bool fromFile, const char* script, bool withTrace, std::string& error,
                     bool* scriptFailed) {
    // Cleared first, so the early returns for a missing state or missing libraries report false
    // without setting it.
    if (scriptFailed)
        *scriptFailed = false;
    const std::string source = script ? script : "";
    std::string text;
    std::string chunkName = TextChunkName;
    if (!fromFile) {
        text = source;
    } else if (ReadScriptFile(source, text)) {
        // Lua shows a chunk name after '@' as a file name and one after '=' literally, so messages
        // start with the script's path or with LuaScript.
        chunkName = "@" + source;
    } else {
        error = "cannot open the script file '" + source + "'";
        if (scriptFailed)
            *scriptFailed = true;
        return nullptr;
    }
    // From here on the smart pointer owns the state, so each failing return below also closes it.
    TStatePtr L(luaL_newstate());
    if (!L) {
        error = "cannot create a Lua state";
        return nullptr;
    }
    TScriptCall call;
    call.Text = text.data();
    call.Length = text.size();
    call.ChunkName = chunkName.c_str();
    call.WithTrace = withTrace;
    if (lua_cpcall(L.get(), OpenLibsBody, nullptr) != 0) {
        error = "cannot open the standard libraries";
        return nullptr;
    }
    if (!Run(L.get(), RunScriptBody, call)) {
        error = call.Error;
        if (scriptFailed)
            *scriptFailed = call.ScriptFailed;
        return nullptr;
    }
    return L;
}

// The body sees &call as its only argument, and values it returns are discarded. It can fail in
// two ways: by calling Fail and returning normally, or by raising a Lua error that ends up here.
// In the second case Fail keeps an earlier reason if there is one.
bool Run(lua_State* L, int (*body)(lua_State*), TCall& call) {
    if (lua_cpcall(L, body, &call) != 0) {
        Fail(&call, "%s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
        // Removing the error value keeps the stack from growing in a state that is used for many
        // calls.
        lua_pop(L, 1);
    }
    return !call.Failed;
}

bool RegisterRunnerClass(lua_State* L, TRunnerClass methods, std::string& error) {
    TClassCall call;
    call.Methods = methods == TRunnerClass::ReadItems ? ReadItemsMethods : WriteItemsMethods;
    if (Run(L, RegisterClassBody, call))
        return true;
    error = call.Error;
    return false;
}

// --- bodies ---

TCall* CallOf(lua_State* L) {
    // lua_cpcall places the pointer in slot 1, so a body must leave that slot untouched for as
    // long as it needs CallOf.
    return static_cast<TCall*>(lua_touserdata(L, 1));
}

void Fail(TCall* call, const char* format, ...) {
    // Later failures are often consequences of the first, so they do not overwrite it. The text is
    // cut to fit Error.
    if (call->Failed)
        return;
    call->Failed = true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(call->Error, sizeof(call->Error), format, args);
    va_end(args);
}

void RaiseNoMemory(lua_State* L) {
    // luaL_error leaves by a jump but is declared as returning int; the next line tells the
    // compiler that control does not come back, as [[noreturn]] demands.
    luaL_error(L, "not enough memory");
    __builtin_unreachable();
}

// Pushes a new userdata holding only the pointer. Lua collects that block, not the runner, so the
// runner must outlive the script's use of it. Without a registered class the userdata gets no
// metatable, and so no methods.
void PushRunner(lua_State* L, QVLua_Runner* runner) {
    auto** block = static_cast<QVLua_Runner**>(lua_newuserdata(L, sizeof(QVLua_Runner*)));
    *block = runner;
    luaL_getmetatable(L, ClassName);
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

void PushIntList(lua_State* L, const TTList<int>* list) {
    // A null list becomes an empty table, so the script can index the argument without testing for
    // nil.
    const int count = list ? list->count : 0;
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        lua_pushinteger(L, list->items[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

void PushBytes(lua_State* L, const unsigned char* data, int length, int firstKey) {
    if (!data || length < 0)
        length = 0;
    // Keys from 1 fill the array part; the one extra hash slot takes key 0 when firstKey is 0. For
    // example, three bytes with firstKey 0 get keys 0, 1 and 2.
    lua_createtable(L, length, 1);
    for (int i = 0; i < length; ++i) {
        lua_pushinteger(L, data[i]);
        lua_rawseti(L, -2, i + firstKey);
    }
}

void PushText(lua_State* L, const char* text) {
    // lua_pushstring would push nil for a null pointer; the script gets an empty string instead.
    lua_pushstring(L, text ? text : "");
}

bool CallGlobal(lua_State* L, TCall* call, const char* name, int nargs) {
    // The handler goes below the arguments. With top 5 and nargs 3, the arguments sit at 3..5 and
    // handler is 3; after both inserts the handler is at 3, the function at 4 and the arguments at
    // 5..7. The single result ends at 4 and drops to 3 once the handler is removed.
    const int handler = lua_gettop(L) - nargs + 1;
    lua_pushcfunction(L, ErrorHandler);
    lua_insert(L, handler);
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_insert(L, handler + 1);
    if (!lua_isfunction(L, handler + 1)) {
        char message[256];
        std::snprintf(message, sizeof(message), "attempt to call global '%s' (a %s value)", name,
                      luaL_typename(L, handler + 1));
        // No call takes place on this path, so ErrorHandler does not run and the message has to be
        // reported here.
        Report(L, message);
        Fail(call, "%s", message);
        lua_settop(L, handler - 1);
        lua_pushnil(L);
        return false;
    }
    if (lua_pcall(L, nargs, 1, handler) != 0) {
        Fail(call, "%s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
        // Drops whatever is left from the handler upwards and puts nil where the result would be,
        // so the caller finds one value on top whether the call succeeded or not.
        lua_settop(L, handler - 1);
        lua_pushnil(L);
        return false;
    }
    lua_remove(L, handler);
    return true;
}

bool ExpectTable(lua_State* L, TCall* call, int index, const char* what) {
    if (lua_istable(L, index))
        return true;
    Fail(call, "%s is a %s, not a table", what, luaL_typename(L, index));
    return false;
}

int PushHeader(lua_State* L, TCall* call, const char* entry) {
    char what[96];
    std::snprintf(what, sizeof(what), "the result of %s", entry);
    if (!ExpectTable(L, call, -1, what))
        return 0;
    lua_rawgeti(L, -1, 1);
    std::snprintf(what, sizeof(what), "the header record of %s", entry);
    // Returns an absolute index, which stays valid while the caller pushes more values. The
    // header, or the value found in its place, remains on the stack.
    return ExpectTable(L, call, -1, what) ? lua_gettop(L) : 0;
}

bool ResultInt(lua_State* L, TCall* call, const char* entry, int* out) {
    // The value is converted but not popped; on failure *out is 0.
    if (ToInt(L, -1, out) != kBad)
        return true;
    Fail(call, "the result of %s is a %s, not a number in the int32 range", entry, luaL_typename(L, -1));
    return false;
}

bool CallWithAnswer(lua_State* L, TCall* call, const char* entry, int length, const unsigned char* data) {
    PushRunner(L, call->Runner);
    // Without data the length is sent as 0, to agree with the empty table that PushBytes creates.
    lua_pushinteger(L, data ? length : 0);
    PushBytes(L, data, length, 1);
    return CallGlobal(L, call, entry, 3);
}

bool PushRecord(lua_State* L, int table, int key, const char* owner, const char* method, const char* head) {
    // One value is pushed even when the result is false, so PopRecord must follow in both cases,
    // as ReadRecords does.
    lua_rawgeti(L, table, key);
    if (lua_istable(L, -1))
        return true;
    LuaTraceWrite(2, __LINE__, method, "%s : %s is a %s, not a record; skipped", head, owner,
                  luaL_typename(L, -1));
    return false;
}

void PopRecord(lua_State* L) {
    lua_pop(L, 1);
}

void TraceSkipped(const char* method, const char* head, const char* why) {
    LuaTraceWrite(2, __LINE__, method, "%s : %s; skipped", head, why);
}

// --- TRecord ---

TRecord::TRecord(lua_State* state, int table, const char* owner)
    : L(state), Index(table < 0 ? lua_gettop(state) + table + 1 : table), Owner(owner) {}

void TRecord::Bad(const char* format, ...) {
    // Reading goes on after a bad field, with 0 or empty values, and the caller checks IsBad once
    // at the end; the first reason is the one worth keeping.
    if (IsBad)
        return;
    IsBad = true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(Why, sizeof(Why), format, args);
    va_end(args);
}

int TRecord::Int(const char* key) {
    // Index is absolute, so it still names the record after the key has been pushed.
    lua_pushstring(L, key);
    lua_rawget(L, Index);
    return TakeInt(key, 0);
}

int TRecord::IntAt(int index) {
    lua_rawgeti(L, Index, index);
    return TakeInt(nullptr, index);
}

// The value on top, named by its key (or its index when key is null), popped.
int TRecord::TakeInt(const char* key, int index) {
    int value = 0;
    // The type name is taken before the pop. A number outside the range is reported as well:
    // 3000000000 gives "(number)".
    if (ToInt(L, -1, &value) == kBad) {
        if (key)
            Bad("field '%s' of %s is not a number in the int32 range (%s)", key, Owner, luaL_typename(L, -1));
        else
            Bad("element %d of %s is not a number in the int32 range (%s)", index, Owner,
                luaL_typename(L, -1));
    }
    lua_pop(L, 1);
    return value;
}

// record[key] converted; a value of another type marks the record bad.
template <typename T>
T ReadField(TRecord& record, const char* key, TKind (*convert)(lua_State*, int, T*), const char* expected) {
    lua_State* L = record.L;
    lua_pushstring(L, key);
    lua_rawget(L, record.Index);
    T value{};
    // nil converts as absent, which is not bad, so a missing field returns the zero value without
    // a mark.
    if (convert(L, -1, &value) == kBad)
        record.Bad("field '%s' of %s is a %s, not %s", key, record.Owner, luaL_typename(L, -1), expected);
    lua_pop(L, 1);
    return value;
}

double TRecord::Number(const char* key) {
    return ReadField<double>(*this, key, ToNumber, "a number");
}

bool TRecord::Flag(const char* key) {
    return ReadField<bool>(*this, key, ToFlag, "a flag");
}

void TRecord::Text(const char* key, char* buffer, int size) {
    // size must be at least 1, since size - 1 is used as an unsigned limit below. With size 8,
    // "temperature" is stored as "tempera" and the last byte stays zero.
    std::memset(buffer, 0, size);
    lua_pushstring(L, key);
    lua_rawget(L, Index);
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        // A number is turned into a string on the stack copy only; the field in the record keeps
        // its type.
        const char* text = lua_tolstring(L, -1, &length);
        std::memcpy(buffer, text, std::min(length, static_cast<size_t>(size - 1)));
    } else if (type != LUA_TNIL) {
        Bad("field '%s' of %s is a %s, not a text", key, Owner, luaL_typename(L, -1));
    }
    lua_pop(L, 1);
}

// Leaves one value on the stack in every case, also when it returns 0, so the caller has to pop
// it.
int TRecord::Table(const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, Index);
    if (lua_istable(L, -1))
        return lua_gettop(L);
    if (!lua_isnil(L, -1))
        Bad("field '%s' of %s is a %s, not a table", key, Owner, luaL_typename(L, -1));
    return 0;
}

int TRecord::CountedValues(TTList<int>& out) {
    const int count = IntAt(1);
    // Element 1 is the count itself, so {3, 10, 20, 30} has 3 values present. An empty table has
    // length 0 and would give -1; the lower limit of 0 makes it read as an empty list instead of a
    // bad one.
    const int present = std::max(Length() - 1, 0);
    if (!IsBad && (count < 0 || count > present))
        Bad("%s announces %d values and holds %d", Owner, count, present);
    // Stops at the first bad element. Values appended before it stay in out although the result is
    // 0, so callers must look at IsBad before using the list.
    for (int i = 1; !IsBad && i <= count; ++i)
        Append(L, out, IntAt(i + 1));
    return IsBad ? 0 : count;
}

int TRecord::Counted(const char* key, TTList<int>& out) {
    const int table = Table(key);
    int count = 0;
    if (table) {
        char owner[128]; // no destructor to skip when a Lua error unwinds
        std::snprintf(owner, sizeof owner, "'%s' of %s", key, Owner);
        TRecord array(L, table, owner);
        count = array.CountedValues(out);
        // The inner record ends with this block, so its reason is copied to the outer one, where
        // the caller looks for it.
        if (array.IsBad)
            Bad("%s", array.Why);
    }
    // Matches the one value that Table pushed, whether it was a table, nil or something else.
    lua_pop(L, 1);
    return count;
}

int TRecord::Length() const {
    return static_cast<int>(lua_objlen(L, Index));
}

} // namespace LuaBind
