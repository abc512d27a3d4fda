// A stand-in for the trace viewer: listens on the trace socket in a private runtime folder of this
// test process (set before the first trace line is sent) and collects the lines that come.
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

// The runtime folder the trace client finds the viewer's socket in.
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
        const std::string path = TraceRuntimeDir + "/" + TraceSocketName;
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
        unlink((TraceRuntimeDir + "/" + TraceSocketName).c_str());
    }
    TTraceListener(const TTraceListener&) = delete;
    TTraceListener& operator=(const TTraceListener&) = delete;

    // The lines that start with prefix, received until one holds the text (or two seconds pass).
    std::vector<std::string> Collect(const std::string& prefix, const std::string& until) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::vector<char> buffer(70000);
        while (Socket >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
    // Whether a line holding the text arrives before the deadline.
    bool WaitFor(const std::string& text) {
        const std::vector<std::string> lines = Collect("", text);
        return !lines.empty() && lines.back().find(text) != std::string::npos;
    }
    // Whether a line of this process reaches the socket.
    bool Live() {
        TraceSetPlace(__LINE__, "TTraceListener::Live", __FILE_NAME__);
        TraceWrite(0, "trace listener probe");
        return WaitFor("trace listener probe");
    }

private:
    int Socket = -1;
};
