// Listens on the trace viewer's socket in a private runtime folder of the test process: the
// folder is made and XDG_RUNTIME_DIR pointed at it before any test runs.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "ClsTrace.h"

inline const std::string TraceRuntimeDir = [] {
    char folder[] = "/tmp/qv-trace-runtime-XXXXXX";
    const char* made = mkdtemp(folder);
    const std::string dir = made ? made : "/tmp";
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
}();

class TTraceListener {
public:
    TTraceListener() {
        const std::string path = SocketPath();
        unlink(path.c_str());
        Socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (Socket >= 0 && bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(Socket);
            Socket = -1;
        }
    }
    ~TTraceListener() {
        if (Socket >= 0)
            close(Socket);
        unlink(SocketPath().c_str());
    }
    TTraceListener(const TTraceListener&) = delete;
    TTraceListener& operator=(const TTraceListener&) = delete;

    // Whether a line of this process reaches the socket.
    bool Live() {
        TraceSetPlace(__LINE__, "TTraceListener::Live", __FILE_NAME__);
        TraceWrite(0, "trace listener probe");
        return WaitFor("trace listener probe");
    }
    // Whether a line holding the text arrives before the deadline.
    bool WaitFor(const std::string& text) {
        const std::vector<std::string> lines = Collect("", text);
        return !lines.empty() && lines.back().find(text) != std::string::npos;
    }
    // The lines that start with prefix, received until one holds the text (or the deadline).
    std::vector<std::string> Collect(const std::string& prefix, const std::string& until) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::vector<char> buffer(70000);
        while (Socket >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{Socket, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                break;
            const ssize_t n = recv(Socket, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                continue;
            const std::string line(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(n)));
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
            if (line.find(until) != std::string::npos)
                break;
        }
        return lines;
    }
    // Every line already queued, without waiting: a marker line is sent and read back.
    std::vector<std::string> Drain() {
        TraceSetPlace(__LINE__, "TTraceListener::Drain", __FILE_NAME__);
        TraceWrite(0, "trace listener mark");
        std::vector<std::string> lines = Collect("", "trace listener mark");
        if (!lines.empty() && lines.back().find("trace listener mark") != std::string::npos)
            lines.pop_back();
        return lines;
    }

private:
    static std::string SocketPath() { return TraceRuntimeDir + "/" + TraceSocketName; }
    int Socket = -1;
};
