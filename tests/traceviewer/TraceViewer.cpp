/*
 * Collects what a test process traces, over a Unix datagram socket, and hands it out as parsed
 * lines. Start creates the folder, points the environment at it, binds the socket and only then
 * starts the reader thread, which parses each datagram into a list that Take swaps out. Control
 * messages travel through the same socket as the lines, so they queue behind what was sent before
 * them. One mutex guards the list and both marker counts.
 */
#include "TraceViewer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr char MarkerPrefix[] = "#marker ";
constexpr char StopText[] = "#stop";

class TViewerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TTraceViewer::Get().Start(); }
    void TearDown() override { TTraceViewer::Get().Stop(); }
};

// Cuts at the last place suffix, so a message may hold the same sequence itself.
// "Hello|14|Quorvista|0|3|-1|120|Open|Port.cpp" gives Text "Hello", Level 3, SourceLine 120,
// Method "Open" and File "Port.cpp". Without a suffix Text stays the whole line.
TTraceLine ParseLine(const std::string& raw, bool zero) {
    TTraceLine line;
    line.Raw = raw;
    line.EndsWithZero = zero;
    line.Text = raw;
    const size_t suffix = raw.rfind("|14|Quorvista|0|");
    if (suffix == std::string::npos)
        return line;
    line.Text = raw.substr(0, suffix);
    const std::string place = raw.substr(suffix + std::strlen("|14|Quorvista|0|"));
    char method[256] = {}, file[256] = {};
    // The width 255 leaves room for the closing zero. An empty method stops the scan after two
    // fields: Level and SourceLine are then set, Method and File stay empty.
    if (std::sscanf(place.c_str(), "%d|-1|%d|%255[^|]|%255s", &line.Level, &line.SourceLine, method, file) ==
        4) {
        line.Method = method;
        line.File = file;
    }
    return line;
}

int SendTo(const std::string& path, const std::string& text) {
    const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    const int sent = static_cast<int>(
        sendto(s, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    close(s);
    return sent;
}

} // namespace

TTraceViewer& TTraceViewer::Get() {
    static TTraceViewer viewer;
    return viewer;
}

void TTraceViewer::Start() {
    char dir[] = "/tmp/qv-trace-XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "mkdtemp";
        return;
    }
    FDir = dir;
    FPath = FDir + "/TFormTrace";
    setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
    FSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", FPath.c_str());
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ADD_FAILURE() << "bind " << FPath;
        return;
    }
    FReader = std::thread([this] { Read(); });
}

void TTraceViewer::Stop() {
    // The reader blocks in recv, so a datagram has to end it. It is joined before the socket
    // closes, and the socket file goes first because rmdir removes only an empty folder.
    if (FReader.joinable()) {
        SendTo(FPath, StopText);
        FReader.join();
    }
    if (FSocket >= 0)
        close(FSocket);
    unlink(FPath.c_str());
    rmdir(FDir.c_str());
}

void TTraceViewer::Read() {
    std::vector<char> buffer(70000);
    for (;;) {
        const ssize_t n = recv(FSocket, buffer.data(), buffer.size(), 0);
        if (n < 0)
            continue;
        std::string text(buffer.data(), static_cast<size_t>(n));
        const bool zero = !text.empty() && text.back() == '\0'; // a line arrives with its zero
        if (zero)
            text.pop_back();
        if (text == StopText)
            return;
        std::lock_guard<std::mutex> hold(FLock);
        if (text.rfind(MarkerPrefix, 0) == 0)
            FMarkersSeen = static_cast<unsigned>(std::stoul(text.substr(std::strlen(MarkerPrefix))));
        else
            FLines.push_back(ParseLine(text, zero));
        FChanged.notify_all();
    }
}

// A marker sent after the runner's lines arrives after them: waiting for it drains the socket.
std::vector<TTraceLine> TTraceViewer::Take() {
    // The lock is released while sending: the reader needs it to store lines, and a send into a
    // full queue waits for the reader.
    std::unique_lock<std::mutex> hold(FLock);
    const unsigned marker = ++FMarkersSent;
    hold.unlock();
    SendTo(FPath, MarkerPrefix + std::to_string(marker));
    hold.lock();
    // At least, not equal: a later marker of another caller may already have been seen. After a
    // timeout the lines received so far are still returned.
    if (!FChanged.wait_for(hold, std::chrono::seconds(10), [&] { return FMarkersSeen >= marker; }))
        ADD_FAILURE() << "the trace viewer got no marker";
    std::vector<TTraceLine> lines;
    lines.swap(FLines);
    return lines;
}

std::vector<TTraceLine> Containing(const std::vector<TTraceLine>& lines, const std::string& part) {
    std::vector<TTraceLine> found;
    for (const TTraceLine& line : lines)
        if (line.Text.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

bool AnyContains(const std::vector<TTraceLine>& lines, const std::string& part) {
    return !Containing(lines, part).empty();
}

bool TTraceViewer::ListenThroughout() {
    ::testing::AddGlobalTestEnvironment(new TViewerEnvironment);
    return true;
}
