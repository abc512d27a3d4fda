#include "ScriptHostSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr char MarkerPrefix[] = "#marker ";
constexpr char StopText[] = "#stop";

// Sets up the viewer before any test runs and stops it after the last one.
class TViewerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TTraceViewer::Get().Start(); }
    void TearDown() override { TTraceViewer::Get().Stop(); }
};
const auto* const ViewerEnvironment = ::testing::AddGlobalTestEnvironment(new TViewerEnvironment);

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

TScriptHost& TScriptHost::Get() {
    static TScriptHost host = [] {
        TScriptHost h;
        const std::string path = std::string(QV_BIN_DIR).append("/").append(LuaRunnerLibraryPath);
        h.Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h.Handle)
            ADD_FAILURE() << "dlopen " << path << ": " << dlerror();
        else {
            h.Create = reinterpret_cast<TCreateLuaRunner>(dlsym(h.Handle, "CreateLuaRunner"));
            h.Delete = reinterpret_cast<TDeleteLuaRunner>(dlsym(h.Handle, "DeleteLuaRunner"));
        }
        return h;
    }();
    return host;
}

TRunnerPtr NewRunner() {
    TScriptHost& host = TScriptHost::Get();
    if (!host.Create || !host.Delete)
        throw std::runtime_error("the script runner library is not loaded");
    return TRunnerPtr(host.Create());
}

std::string Fixture(const char* name) {
    return std::string(QV_TEST_DATA_DIR).append("/").append(name);
}

// --- trace viewer ---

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
    std::unique_lock<std::mutex> hold(FLock);
    const unsigned marker = ++FMarkersSent;
    hold.unlock();
    SendTo(FPath, MarkerPrefix + std::to_string(marker));
    hold.lock();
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

// --- recorder ---

void TRecorder::Attach(QVLua_Runner& runner) {
    runner.OnReadItemsNext = QVLua_Runner::TOnReadItemsNext::Of<&TRecorder::OnNext>(this);
    runner.OnItemsOk = QVLua_Runner::TOnItemsOk::Of<&TRecorder::OnOk>(this);
    runner.OnItemsFail = QVLua_Runner::TOnItemsFail::Of<&TRecorder::OnFail>(this);
    runner.OnReadItemsProp = QVLua_Runner::TOnReadItemsProp::Of<&TRecorder::OnProp>(this);
    runner.OnWriteItemsNext = QVLua_Runner::TOnWriteItemsNext::Of<&TRecorder::OnWrite>(this);
}

void TRecorder::OnNext(int step, int function, int address, int quantity) {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back("next " + std::to_string(step) + " " + std::to_string(function) + " " +
                      std::to_string(address) + " " + std::to_string(quantity));
}

void TRecorder::OnOk(int step, QVLua_Runner::TReadItemsStatus status) {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back("ok " + std::to_string(step) + " " + std::to_string(status));
}

void TRecorder::OnFail() {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back("fail");
}

void TRecorder::OnProp(int size, unsigned char* data, bool advance, int* index) {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back("prop " + std::to_string(*index) + " " + Hex(data, size) + (advance ? " advance" : ""));
}

void TRecorder::OnWrite(int step, int function, int address, int size, int* indexes, int count, int* data,
                        int indexCount) {
    std::lock_guard<std::mutex> hold(FLock);
    std::string text = "write " + std::to_string(step) + " " + std::to_string(function) + " " +
                       std::to_string(address) + " " + std::to_string(size) + " [";
    for (int i = 0; indexes && i < indexCount; ++i)
        text += (i ? " " : "") + std::to_string(indexes[i]);
    text += "] " + std::to_string(count) + " ";
    if (!data) {
        text += "null";
    } else {
        text += "[";
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + std::to_string(data[i]);
        text += "]";
    }
    FEvents.push_back(text);
}

std::vector<std::string> TRecorder::Take() {
    std::lock_guard<std::mutex> hold(FLock);
    std::vector<std::string> events;
    events.swap(FEvents);
    return events;
}

// --- guarded buffer ---

std::string Hex(const unsigned char* data, int size) {
    std::string text;
    char byte[3];
    for (int i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof(byte), "%02X", data[i]);
        text += byte;
    }
    return text;
}
