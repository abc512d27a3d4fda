// The trace viewer of a test process: a datagram socket at $XDG_RUNTIME_DIR/TFormTrace (a private
// folder per test process) with a reader thread that keeps every line.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

class TTraceViewer {
public:
    static TTraceViewer& Get();
    // Every line sent before the call, in order; the viewer forgets them.
    std::vector<TTraceLine> Take();
    void Start();
    void Stop();
    // Starts the viewer before the first test of the binary and stops it after the last one, so
    // that the runtime folder is set before any thread reads the environment. Call once from a
    // static initializer of the test binary.
    static bool ListenThroughout();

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
