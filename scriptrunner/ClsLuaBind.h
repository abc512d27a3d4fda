// The runner's binding on the Lua 5.1 C API: script states, protected calls of global script
// functions, the global Trace, the runner class and typed reading of returned tables.
//
// Every Lua call runs in protected mode. Functions marked "body" run inside LuaBind::Run and may
// raise Lua errors (a longjmp): their frames hold only trivially destructible objects, and they
// never let a C++ exception out.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "TTList.h"

struct lua_State;
class QVLua_Runner;

namespace LuaBind {

struct TStateCloser {
    void operator()(lua_State* L) const;
};
using TStatePtr = std::unique_ptr<lua_State, TStateCloser>;

// What a protected body reports back: the first failure (a script error with its traceback,
// a missing entry point or a malformed result).
struct TCall {
    QVLua_Runner* Runner = nullptr;
    bool Failed = false;
    char Error[3072] = {};
};

// A new state with the script loaded and run, and the global Trace when withTrace is set.
// Null with the reason in error; scriptFailed tells a script that did not load or run apart.
TStatePtr OpenScript(bool fromFile, const char* script, bool withTrace, std::string& error,
                     bool* scriptFailed = nullptr);

// Runs body(L) in protected mode; the body finds call with CallOf. False when it failed.
bool Run(lua_State* L, int (*body)(lua_State*), TCall& call);

enum class TRunnerClass { ReadItems, WriteItems };
// Registers the class "QVLua_Runner" with the read-items or the write-items methods.
bool RegisterRunnerClass(lua_State* L, TRunnerClass methods, std::string& error);

// --- bodies ---

TCall* CallOf(lua_State* L);
// Records the first failure of a call.
void Fail(TCall* call, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PushRunner(lua_State* L, QVLua_Runner* runner);
void PushIntList(lua_State* L, const TTList<int>* list);                           // keys 1..n
void PushBytes(lua_State* L, const unsigned char* data, int length, int firstKey); // one entry per byte
void PushText(lua_State* L, const char* text);
// Calls the global function name with the nargs values on top of the stack and leaves one
// result there: nil after a script error or when the global is no function (both recorded).
bool CallGlobal(lua_State* L, TCall* call, const char* name, int nargs);
// True when the value at index is a table; else records that the value is malformed.
bool ExpectTable(lua_State* L, TCall* call, int index, const char* what);
// With entry's result R on top: pushes its header R[1] and returns its index, 0 when either
// is no table (recorded).
int PushHeader(lua_State* L, TCall* call, const char* entry);
// The result on top as a number: nil reads as 0; any other non-number is recorded.
bool ResultInt(lua_State* L, TCall* call, const char* entry, int* out);
// entry(runner, length, answer bytes 1..length), leaving one result.
bool CallWithAnswer(lua_State* L, TCall* call, const char* entry, int length, const unsigned char* data);
// Appends one element; raises a Lua memory error when the list cannot grow.
template <typename T> void Append(lua_State* L, TTList<T>& list, const T& value);
[[noreturn]] void RaiseNoMemory(lua_State* L);

// Typed reading of one record (a table on the stack). A missing field reads as 0, false or
// absent; a field of another type marks the record bad with the reason in Why.
struct TRecord {
    TRecord(lua_State* L, int table, const char* owner);

    int Int(const char* key);
    int IntAt(int index);
    double Number(const char* key);
    bool Flag(const char* key);
    void Text(const char* key, char* buffer, int size); // zero-filled, then cut to size - 1
    // Pushes the table at key (nil when absent) and returns its stack index, 0 when not a table.
    int Table(const char* key);
    // A count-prefixed array at key: element 1 the count n, elements 2..n+1 the values.
    // Returns n (0 when absent) and appends the values to out.
    int Counted(const char* key, TTList<int>& out);
    // This record as such an array; n, or 0 when it is bad (a count below 0 or above the values
    // present marks it bad before any value is read).
    int CountedValues(TTList<int>& out);
    // Elements present under keys 1.. (the border of the array part).
    int Length() const;
    // Marks the record bad: the first reason is kept.
    void Bad(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int TakeInt(const char* key, int index);

    lua_State* L;
    int Index;
    const char* Owner;
    bool IsBad = false;
    char Why[256] = {};
};

template <typename T> void Append(lua_State* L, TTList<T>& list, const T& value) {
    if (list.Add(value) < 0)
        RaiseNoMemory(L);
}

// Pushes table[key]; false (with a trace line) when it is no record.
bool PushRecord(lua_State* L, int table, int key, const char* owner, const char* method, const char* head);
void PopRecord(lua_State* L);
void TraceSkipped(const char* method, const char* head, const char* why);

// Reads the records table[first..last] with read(TRecord&) into out. A slot that holds no record,
// or a record with a field of the wrong type, is skipped with a trace line "<head> : ...".
// Records are named "<name> <key - bias>" in the trace.
template <typename T, typename F>
void ReadRecords(lua_State* L, int table, int first, int last, int bias, const char* name, const char* method,
                 const char* head, TTList<T>& out, F read) {
    for (int key = first; key <= last; ++key) {
        char owner[48];
        std::snprintf(owner, sizeof(owner), "%s %d", name, key - bias);
        if (PushRecord(L, table, key, owner, method, head)) {
            TRecord record(L, -1, owner);
            const T value = read(record);
            if (record.IsBad)
                TraceSkipped(method, head, record.Why);
            else
                Append(L, out, value);
        }
        PopRecord(L);
    }
}

} // namespace LuaBind
