#include "TestSupport.h"

#include <QApplication>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ClsTrace.h"

namespace {
// The trace client finds the viewer's socket in the runtime folder: a private one for this process.
const std::string RuntimeDir = [] {
    char folder[] = "/tmp/pct-runtime-XXXXXX";
    const char* made = mkdtemp(folder);
    const std::string dir = made ? made : "/tmp";
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
}();
} // namespace

std::string DoublesDir() {
    return PCT_PLUGIN_DIR;
}
std::string DoublePath(const std::string& name) {
    return DoublesDir() + name + ".so";
}
std::string ProbePath() {
    return PCT_SHELL_DIR "pct_ShellProbe.so";
}
std::string TapPath() {
    return QV_BIN_DIR "/Plugin/QVtapNode.so";
}

bool IsLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// The application object lives from before the first test to after the last: Qt must not be torn
// down by static destructors at exit.
class TAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        App = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { App.reset(); }

private:
    int argc = 1;
    char name[20] = "test_plugincontract";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> App;
};
const auto* const appEnvironment = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

TLoadedLib::TLoadedLib(const std::string& path) {
    Module = PINZ_LoadDll(path.c_str(), Entries);
}

TLoadedLib::~TLoadedLib() {
    PINZ_FreeDll(Module);
}

TPinzQV* TLoadedLib::Create(TPinzQV* parent, TTreeNodeType type, bool noForm) {
    return Entries.Create(QCoreApplication::instance(), parent, type, noForm, nullptr);
}

TPinPtr MakePin(TLoadedLib& lib, TPinzQV* parent, TTreeNodeType type, bool noForm) {
    return TPinPtr(lib.Create(parent, type, noForm), TPinDeleter{lib.Entries.Delete});
}

TTraceListener::TTraceListener() {
    const std::string path = RuntimeDir + "/TFormTrace";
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

TTraceListener::~TTraceListener() {
    if (Socket >= 0)
        close(Socket);
    unlink((RuntimeDir + "/TFormTrace").c_str());
}

std::vector<std::string> TTraceListener::Collect(const std::string& prefix, const std::string& until) {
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

bool TTraceListener::WaitFor(const std::string& text) {
    const std::vector<std::string> lines = Collect("", text);
    return !lines.empty() && lines.back().find(text) != std::string::npos;
}

bool TTraceListener::Live() {
    TraceSetPlace(__LINE__, "TTraceListener::Live", __FILE_NAME__);
    TraceWrite(0, "trace listener probe");
    return WaitFor("trace listener probe");
}
