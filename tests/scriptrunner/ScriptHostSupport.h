// Test support: the real QV_ScriptHost library loaded from the program folder, a trace viewer
// listening on the TFormTrace socket, closure recorders and guarded answer buffers.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../common/GuardedBuffer.h"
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

// One line as the viewer receives it: the message and the fields of the place suffix.
struct TTraceLine {
    std::string Raw; // without the zero that ends the datagram
    bool EndsWithZero = false;
    std::string Text;
    int Level = -1;
    int SourceLine = -1;
    std::string Method;
    std::string File;
};

// The trace viewer: a datagram socket at $XDG_RUNTIME_DIR/TFormTrace (a private folder per test
// process) with a reader thread.
class TTraceViewer {
public:
    static TTraceViewer& Get();
    // Every line sent before the call, in order; the viewer forgets them.
    std::vector<TTraceLine> Take();
    void Start();
    void Stop();

private:
    void Read();
    int FSocket = -1;
    std::string FDir;
    std::string FPath;
    std::thread FReader;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TTraceLine> FLines;
    unsigned FMarkersSent = 0;
    unsigned FMarkersSeen = 0;
};

// The lines whose text contains part.
std::vector<TTraceLine> Containing(const std::vector<TTraceLine>& lines, const std::string& part);
bool AnyContains(const std::vector<TTraceLine>& lines, const std::string& part);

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
