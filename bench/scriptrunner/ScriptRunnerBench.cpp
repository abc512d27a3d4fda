// Decodes per second of a 20-I/O grouped answer (40 bytes, one register per I/O) through the
// script runner: ReadIOs_RxBuff in an open step, GetIOData with its state built per call, and a
// whole grouped-read step (ReadIOs_Next, ReadIOs_RxBuff, ReadIOs_Ok).
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "QVLuaRunner.h"

namespace {

// The Lua script below has this number written out in its loops and tables, so the two must change
// together.
constexpr int IOCount = 20;

// Both decoders share decode, whose first argument is the index of the first data byte: 1 in
// ReadIOs_RxBuff, 0 in ReadIODataProcess. Each value is a big-endian pair divided by 10, so bytes
// 3 and 19 give 787 and then 78.7. Zero counts as true in Lua, so io_idx is 0 for the first I/O
// and is absent only when with_index is false. The sources list and the ReadIODataProcess result
// both carry the count 20 in slot 1 and their entries in slots 2 to 21.
const char* const Script = R"(
function ReadIOs_Start(runner, list, model, flag, params) return 0 end
function ReadIOs_Next(runner, index, flag, params, ioparams)
  local sources = { 20 }
  for i = 1, 20 do sources[i + 1] = { _Index = i - 1, _Size = 2, _Offset = 2 * (i - 1) } end
  return { _IOIndex = index, _Addr = 0, _Size = 20, _Mode = 3, _IOData = true, _IOIdx = sources }
end
local function decode(bytes, first, with_index)
  local values = {}
  for i = 0, 19 do
    local raw = bytes[first + 2 * i] * 256 + bytes[first + 2 * i + 1]
    values[i + 1] = { io_idx = with_index and i or nil, comm_ok = 1, value = raw / 10, decimal = 1,
                      msg = string.format("%.1f", raw / 10), unit = "bar" }
  end
  return values
end
function ReadIOs_RxBuff(runner, bytes)
  return { { _num = 1, _IONum = 21, _IOData = decode(bytes, 1, true) } }
end
function ReadIOs_Ok(runner, length, bytes) return { { _num = 1, _param = { 0 } } } end
function ReadIODataProcess(text, bytes)
  local result = decode(bytes, 0, false)
  table.insert(result, 1, 20)
  return result
end
)";

struct TLibrary {
    TLibrary() {
        const std::string path = std::string(QV_BIN_DIR).append("/").append(LuaRunnerLibraryPath);
        // RTLD_NOW resolves the functions at load time, so no first-call binding falls into a
        // measured loop.
        Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            std::fprintf(stderr, "dlopen %s: %s\n", path.c_str(), dlerror());
            // Create and Delete stay null here, which TBenchRunner tests before using them.
            return;
        }
        Create = reinterpret_cast<TCreateLuaRunner>(dlsym(Handle, "CreateLuaRunner"));
        Delete = reinterpret_cast<TDeleteLuaRunner>(dlsym(Handle, "DeleteLuaRunner"));
    }
    void* Handle = nullptr;
    TCreateLuaRunner Create = nullptr;
    TDeleteLuaRunner Delete = nullptr;
};

TLibrary& Library() {
    // Loaded on the first call and shared by all benchmarks; a failed load is not tried again.
    static TLibrary library;
    return library;
}

// Register i holds i in its high byte and 0x10 + i in its low byte, so neighbouring I/Os decode to
// different values: register 0 is 16 and register 19 is 19 * 256 + 35 = 4899.
std::vector<unsigned char> Answer() {
    std::vector<unsigned char> bytes(2 * IOCount);
    for (int i = 0; i < IOCount; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(i);
        bytes[2 * i + 1] = static_cast<unsigned char>(0x10 + i);
    }
    return bytes;
}

bool OpenStep(QVLua_Runner& runner, TIODataInfoLua& info) {
    // Starts from 0 on each call, so repeated calls ask for the same step.
    int index = 0;
    return runner.ReadIOs_Next(false, Script, index, false, &info, nullptr, false, nullptr);
}

// A runner of the loaded library for one benchmark; null (and the benchmark skipped) without one.
struct TBenchRunner {
    explicit TBenchRunner(benchmark::State& state) {
        if (Library().Create)
            Runner = Library().Create();
        else
            state.SkipWithError("QV_ScriptHost.so not loaded");
    }
    ~TBenchRunner() {
        // The runner goes back to the library that created it, rather than through a delete in
        // this program.
        if (Runner)
            Library().Delete(Runner);
    }
    QVLua_Runner* Runner = nullptr;
};

void BM_ReadIOsRxBuff(benchmark::State& state) {
    TBenchRunner bench(state);
    TIODataInfoLua info;
    // The step is opened once, before timing starts, so the loop measures only the decoding of an
    // answer within it. The null test comes first because OpenStep dereferences the runner.
    if (!bench.Runner || !OpenStep(*bench.Runner, info))
        return state.SkipWithError("no open grouped read");
    std::vector<unsigned char> answer = Answer();
    TTList<TDAQDataLua> values;
    for (auto _ : state) {
        // Emptied before each pass so that the count tested below belongs to this pass alone.
        values.Clear();
        if (!bench.Runner->ReadIOs_RxBuff(static_cast<int>(answer.size()), answer.data(), &values) ||
            values.count != IOCount)
            return state.SkipWithError("decode failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadIOsRxBuff);

void BM_GetIOData(benchmark::State& state) {
    TBenchRunner bench(state);
    if (!bench.Runner)
        return;
    const std::vector<unsigned char> answer = Answer();
    TTList<TDAQDataLua> values;
    for (auto _ : state) {
        values.Clear();
        // No step is opened beforehand: the script text is handed over with every call. The test
        // of the count below decides whether the decoding worked.
        bench.Runner->GetIOData(false, Script, "", static_cast<int>(answer.size()), answer.data(), &values);
        if (values.count != IOCount)
            return state.SkipWithError("decode failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIOData);

void BM_GroupedReadStep(benchmark::State& state) {
    TBenchRunner bench(state);
    if (!bench.Runner)
        return;
    std::vector<unsigned char> answer = Answer();
    TIODataInfoLua info;
    TTList<TDAQDataLua> values;
    for (auto _ : state) {
        values.Clear();
        // Unlike in BM_ReadIOsRxBuff, the step is opened inside the loop, so its cost is measured
        // too. The answer is passed on only if the opening succeeded, and ReadIOs_Ok follows only
        // a decoded answer.
        if (!OpenStep(*bench.Runner, info) ||
            !bench.Runner->ReadIOs_RxBuff(static_cast<int>(answer.size()), answer.data(), &values))
            return state.SkipWithError("step failed");
        bench.Runner->ReadIOs_Ok(static_cast<int>(answer.size()), answer.data(), 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroupedReadStep);

} // namespace

BENCHMARK_MAIN();
