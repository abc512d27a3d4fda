// Calls per second of two entry points, in each dialect of the script engine and in Lua 5.1
// (called through its C API) in the same run:
//   Checksum/<dialect>: the sum-modulo-256 checksum of a 16-byte frame, turned into two hex digits;
//   OnRxData/<dialect>: an entry point with two arguments that does almost nothing (the per-byte
//   cost of a reply).
// The last lines give the ratio engine / Lua of the call rates for each dialect.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "QVScriptEngine.h"

namespace {

// Dialect goes to SetDialect and also ends the benchmark's name, so it must be unique in the table
// for main to find the right time.
struct TDialectScript {
    const char* Dialect;
    const char* Source;
};

// Each source defines Checksum and OnRxData with the same arguments and results, because
// EngineChecksum and EngineRx call them by name whatever the dialect. A new entry needs both
// functions; main registers and reports it without further changes. Taking the remainder at every
// step keeps sum within 0 to 255.
const TDialectScript scripts[] = {
    {"PascalScript", R"(
function Checksum(frame: array of Byte): string;
var i, sum: Integer;
begin
  sum := 0;
  for i := 0 to 15 do sum := (sum + frame[i]) mod 256;
  Result := IntToHex(sum, 2);
end;
function OnRxData(aUnit, b: Integer): Integer;
begin
  Result := -1;
end;
begin end.)"},
    {"C++Script", R"(
string Checksum(byte frame[]) {
  int sum = 0;
  for (int i = 0; i < 16; i++) sum = (sum + frame[i]) % 256;
  return IntToHex(sum, 2);
}
int OnRxData(int aUnit, int b) { return -1; })"},
    {"BasicScript", R"(
Function Checksum(frame() As Byte) As String
  Dim i As Integer, sum As Integer = 0
  For i = 0 To 15
    sum = (sum + frame(i)) Mod 256
  Next
  Return IntToHex(sum, 2)
End Function
Function OnRxData(aUnit As Integer, b As Integer) As Integer
  Return -1
End Function
)"},
    {"JScript", R"(
function Checksum(frame) {
  var sum = 0;
  for (var i = 0; i < 16; i++) sum = (sum + frame[i]) % 256;
  return IntToHex(sum, 2);
}
function OnRxData(aUnit, b) { return -1; })"},
};

// Lua tables are filled from 1 here, so the loop runs over 1 to 16 where the dialects use 0 to 15.
// The %02X format pads to two digits, giving 08 for a sum of 8.
const char* const luaScript = R"(
function Checksum(frame)
  local sum = 0
  for i = 1, 16 do sum = (sum + frame[i]) % 256 end
  return string.format("%02X", sum)
end
function OnRxData(unit, b) return -1 end
)";

// Both sides build their frame from this formula, so they checksum the same bytes. For i from 0 to
// 15 the terms add up to 37 * 120 + 11 * 16 = 4616, and 4616 mod 256 = 8, hence the expected text
// "08". A change here or in the frame length changes that text in both checksum benchmarks.
int FrameByte(int i) {
    return (i * 37 + 11) % 256;
}

// Source and dialect are set before Compile, and Execute runs only if Compile succeeded. On false
// the benchmark is already marked as skipped with the engine's message, so the caller just
// returns.
bool Prepare(QVScriptEngine& engine, const TDialectScript& s, benchmark::State& state) {
    engine.SetScript(s.Source);
    engine.SetDialect(s.Dialect);
    if (!engine.Compile() || !engine.Execute().Ok) {
        state.SkipWithError(("script: " + engine.ErrorMessage()).c_str());
        return false;
    }
    return true;
}

void EngineChecksum(benchmark::State& state, const TDialectScript* s) {
    QVScriptEngine engine;
    if (!Prepare(engine, *s, state))
        return;
    std::vector<QVScriptValue> bytes;
    for (int i = 0; i < 16; ++i)
        bytes.emplace_back(FrameByte(i));
    // Built once outside the loop, so the cost of making the array is not measured.
    const QVScriptValue frame = QVScriptValue::MakeArray(0, bytes, QVVar::Byte);
    for (auto _ : state) {
        QVScriptResult r = engine.Call("Checksum", {frame});
        // The comparison is part of the measured time; LuaChecksum makes the same one, which keeps
        // the ratio fair.
        if (!r.Ok || r.Value.Text() != "08") {
            state.SkipWithError("wrong checksum");
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

void EngineRx(benchmark::State& state, const TDialectScript* s) {
    QVScriptEngine engine;
    if (!Prepare(engine, *s, state))
        return;
    int b = 0;
    for (auto _ : state) {
        // The mask keeps the second argument in the range of a byte, 0 to 255, while it changes
        // from call to call.
        QVScriptResult r = engine.Call("OnRxData", {QVScriptValue(1), QVScriptValue(b++ & 0xFF)});
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

// Owns one Lua state with luaScript loaded. Copying is deleted because two owners would close the
// same state twice.
struct TLua {
    lua_State* L = luaL_newstate();
    TLua() {
        // The libraries must be open before Checksum is called, since it uses string.format.
        luaL_openlibs(L);
        Ok = luaL_dostring(L, luaScript) == 0;
    }
    ~TLua() { lua_close(L); }
    TLua(const TLua&) = delete;
    TLua& operator=(const TLua&) = delete;
    bool Ok;
};

void LuaChecksum(benchmark::State& state) {
    TLua lua;
    lua_State* L = lua.L;
    lua_createtable(L, 16, 0);
    for (int i = 0; i < 16; ++i) {
        lua_pushinteger(L, FrameByte(i));
        // Pops the value and stores it under i + 1, matching the script's 1 to 16.
        lua_rawseti(L, -2, i + 1);
    }
    // luaL_ref pops the table and keeps it in the registry, so each pass fetches it by number
    // instead of rebuilding it.
    const int frame = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_getglobal(L, "Checksum");
        lua_rawgeti(L, LUA_REGISTRYINDEX, frame);
        // The result is read only after a successful call, since on failure the top of the stack
        // holds the error instead.
        if (lua_pcall(L, 1, 1, 0) != 0 || std::string(lua_tostring(L, -1)) != "08") {
            state.SkipWithError("Lua checksum failed");
            return;
        }
        // Removes the result so that the stack does not grow with each pass.
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void LuaRx(benchmark::State& state) {
    TLua lua;
    lua_State* L = lua.L;
    int b = 0;
    for (auto _ : state) {
        lua_getglobal(L, "OnRxData");
        lua_pushinteger(L, 1);
        lua_pushinteger(L, b++ & 0xFF);
        if (lua_pcall(L, 2, 1, 0) != 0) {
            state.SkipWithError("Lua call failed");
            return;
        }
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Checksum/Lua5.1", LuaChecksum);
    benchmark::RegisterBenchmark("OnRxData/Lua5.1", LuaRx);
    for (const auto& s : scripts) {
        // The address stays valid during the run because scripts is a static array and the loop
        // variable is a reference into it.
        benchmark::RegisterBenchmark((std::string("Checksum/") + s.Dialect).c_str(), EngineChecksum, &s);
        benchmark::RegisterBenchmark((std::string("OnRxData/") + s.Dialect).c_str(), EngineRx, &s);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* entry : {"Checksum", "OnRxData"}) {
        const double lua = reporter.Ns(std::string(entry) + "/Lua5.1");
        for (const auto& s : scripts) {
            const double own = reporter.Ns(std::string(entry) + "/" + s.Dialect);
            // Leaves out pairs without a positive time, which could not be divided by.
            if (own <= 0 || lua <= 0)
                continue;
            // The times are nanoseconds per call, so 1e9 / time is the call rate and the ratio of
            // rates is the inverse ratio of times. With 500 ns for the engine and 250 ns for Lua
            // this prints 2000000 and 4000000 calls/s and a ratio of 0.50.
            std::printf("%-8s %-12s engine %.0f calls/s, Lua 5.1 %.0f calls/s: engine / Lua = %.2f\n", entry,
                        s.Dialect, 1e9 / own, 1e9 / lua, lua / own);
        }
    }
    return 0;
}
