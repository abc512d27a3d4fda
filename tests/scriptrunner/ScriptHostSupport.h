// Test support: the real QV_ScriptHost library loaded from the program folder, the trace viewer
// listening throughout, closure recorders and guarded answer buffers.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../common/GuardedBuffer.h"
#include "TraceViewer.h"
#include "QVLuaRunner.h"

// The library, loaded once per test process by dlopen, as the plug-ins load it.
class TScriptHost {
public:
    static TScriptHost& Get();
    TCreateLuaRunner Create = nullptr;
    TDeleteLuaRunner Delete = nullptr;
    void* Handle = nullptr;
};

struct TRunnerDeleter {
    void operator()(QVLua_Runner* runner) const { TScriptHost::Get().Delete(runner); }
};
using TRunnerPtr = std::unique_ptr<QVLua_Runner, TRunnerDeleter>;
TRunnerPtr NewRunner();

std::string Fixture(const char* name);

// Records every closure call of a runner as a short text.
class TRecorder {
public:
    void Attach(QVLua_Runner& runner);
    void OnNext(int step, int function, int address, int quantity);
    void OnOk(int step, QVLua_Runner::TReadItemsStatus status);
    void OnFail();
    void OnProp(int size, unsigned char* data, bool advance, int* index);
    void OnWrite(int step, int function, int address, int size, int* indexes, int count, int* data,
                 int indexCount);
    std::vector<std::string> Take();
    // The write closure gets no index count: the recorder prints this many indexes.

private:
    std::mutex FLock;
    std::vector<std::string> FEvents;
};

std::string Hex(const unsigned char* data, int size);
