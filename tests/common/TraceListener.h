// Listens on the trace viewer's socket in the private runtime folder of the test process
// (TestRuntime.h), made and given as XDG_RUNTIME_DIR before any test runs. A thread of its own
// takes every line as it comes, so that the socket's short queue (a sender drops a line while it is
// full) is emptied however long the test is busy elsewhere.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ClsTrace.h"
#include "TestRuntime.h"

// The test process's own runtime folder (TestRuntime.h).
inline const std::string TraceRuntimeDir = TestRuntimeDir();

class TTraceListener {
public:
    // The bound on every wait for a line.
    static constexpr std::chrono::seconds WaitBound{10};

    TTraceListener() {
        const std::string path = SocketPath();
        unlink(path.c_str());
        Socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = Address();
        if (Socket >= 0 && bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(Socket);
            Socket = -1;
        }
        if (Socket >= 0)
            Reader = std::thread([this] { Read(); });
    }
    ~TTraceListener() {
        if (Reader.joinable()) {
            Stopping = true;
            shutdown(Socket, SHUT_RDWR); // the reader's recv returns
            Reader.join();
        }
        if (Socket >= 0)
            close(Socket);
        unlink(SocketPath().c_str());
    }
    TTraceListener(const TTraceListener&) = delete;
    TTraceListener& operator=(const TTraceListener&) = delete;

    // Whether a line of this process reaches the socket. A sender without a viewer looks for one
    // at most once a second, so the probe is sent again until one arrives; the probes are then
    // taken out of the lines.
    bool Live() {
        const auto deadline = std::chrono::steady_clock::now() + WaitBound;
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            TraceSetPlace(__LINE__, "TTraceListener::Live", __FILE_NAME__);
            TraceWrite(0, "%s", ProbeText);
            std::unique_lock hold(Lock);
            seen = Changed.wait_for(hold, std::chrono::milliseconds(200), [&] { return Holding(ProbeText); });
        }
        if (!seen)
            return false;
        Mark();
        std::lock_guard hold(Lock);
        std::erase_if(Lines,
                      [](const std::string& line) { return line.find(ProbeText) != std::string::npos; });
        return true;
    }
    // Whether a line holding the text arrives before the bound.
    bool WaitFor(const std::string& text) {
        const std::vector<std::string> lines = Collect("", text);
        return !lines.empty() && lines.back().find(text) != std::string::npos;
    }
    // The lines that start with prefix, taken until one holds the text (or the bound).
    std::vector<std::string> Collect(const std::string& prefix, const std::string& until) {
        std::unique_lock hold(Lock);
        Changed.wait_for(hold, WaitBound, [&] { return Holding(until); });
        std::vector<std::string> lines;
        while (!Lines.empty()) {
            std::string line = std::move(Lines.front());
            Lines.pop_front();
            const bool last = line.find(until) != std::string::npos;
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(std::move(line));
            if (last)
                break;
        }
        return lines;
    }
    // Every line that came before the call, without waiting for more: a mark sent after them
    // arrives after them.
    std::vector<std::string> Drain() {
        Mark();
        std::lock_guard hold(Lock);
        std::vector<std::string> lines(std::make_move_iterator(Lines.begin()),
                                       std::make_move_iterator(Lines.end()));
        Lines.clear();
        return lines;
    }

private:
    static constexpr const char* ProbeText = "trace listener probe";
    static constexpr const char* MarkPrefix = "#trace listener mark ";

    static std::string SocketPath() { return TraceRuntimeDir + "/" + TraceSocketName; }
    static sockaddr_un Address() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
        return address;
    }
    // A text of the listener's own, from a socket of its own that waits while the queue is full.
    static void SendOwn(const std::string& text) {
        const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address();
        if (s >= 0)
            sendto(s, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                   sizeof address);
        close(s);
    }
    // Sends a mark and waits until the reader has taken it (and so every line before it).
    void Mark() {
        unsigned mark = 0;
        {
            std::lock_guard hold(Lock);
            mark = ++MarksSent;
        }
        SendOwn(MarkPrefix + std::to_string(mark));
        std::unique_lock hold(Lock);
        Changed.wait_for(hold, WaitBound, [&] { return MarksSeen >= mark; });
    }
    bool Holding(const std::string& text) const {
        for (const std::string& line : Lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    void Read() {
        std::vector<char> buffer(70000);
        for (;;) {
            const ssize_t n = recv(Socket, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                if (Stopping)
                    return;
                continue;
            }
            std::string line(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(n)));
            std::lock_guard hold(Lock);
            if (line.rfind(MarkPrefix, 0) == 0)
                MarksSeen = unsigned(std::stoul(line.substr(std::strlen(MarkPrefix))));
            else
                Lines.push_back(std::move(line));
            Changed.notify_all();
        }
    }

    int Socket = -1;
    std::thread Reader;
    std::atomic<bool> Stopping{false};
    std::mutex Lock; // Lines, MarksSent, MarksSeen
    std::condition_variable Changed;
    std::deque<std::string> Lines; // received and not taken yet
    unsigned MarksSent = 0;
    unsigned MarksSeen = 0;
};
