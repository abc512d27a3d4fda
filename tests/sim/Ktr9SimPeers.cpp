/*
 * Runs a simulator process for a test and talks to it as a plain client. TKtr9Sim builds the
 * arguments for TCP or a tty; Start adds the control path and the clock, launches the process and,
 * once it is ready, connects the control client. Client opens a TLineClient on the same line, and
 * its received bytes gather in FPending until Line finds a CR. A failed connect leaves FFd at -1
 * and a failed start leaves FControl null, so callers check Ok and Ready first.
 */
#include "Ktr9SimPeers.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down and stops at 0, because poll takes a negative timeout as a wait without end.
int LeftMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace

std::unique_ptr<TLineClient> TLineClient::Tcp(int port) {
    auto client = std::unique_ptr<TLineClient>(new TLineClient);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const int one = 1;
        // Without this a short command could be held back until an earlier one is acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        client->FFd = fd;
    } else if (fd >= 0) {
        close(fd);
    }
    return client;
}

std::unique_ptr<TLineClient> TLineClient::Tty(const std::string& path) {
    auto client = std::unique_ptr<TLineClient>(new TLineClient);
    client->FFd = OpenRawPeer(path);
    return client;
}

TLineClient::~TLineClient() {
    if (FFd >= 0)
        close(FFd);
}

void TLineClient::Write(const std::string& bytes) {
    if (FFd >= 0)
        WriteAllTo(FFd, bytes.data(), bytes.size());
}

std::optional<std::string> TLineClient::Line(int boundMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        // The buffer is searched before the descriptor, so the second of two replies read together
        // comes back without another poll.
        const size_t end = FPending.find('\r');
        if (end != std::string::npos) {
            std::string line = FPending.substr(0, end);
            FPending.erase(0, end + 1);
            return line;
        }
        if (FFd < 0)
            return std::nullopt;
        pollfd p = {FFd, POLLIN, 0};
        // The one deadline covers the whole line, so bytes that trickle in do not extend the wait.
        // An incomplete line stays in FPending and begins the next result.
        if (poll(&p, 1, LeftMs(deadline)) <= 0)
            return std::nullopt;
        char buffer[1024];
        const ssize_t n = read(FFd, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        FPending.append(buffer, size_t(n));
    }
}

std::optional<std::string> TLineClient::Ask(const std::string& command, int boundMs) {
    Write(command + "\r");
    return Line(boundMs);
}

// ---- the simulator of a test

TKtr9Sim::TKtr9Sim(TLine line, const std::string& model, bool manual, const std::vector<std::string>& extra)
    : FFolder("qvsim-ktr9"), FControlPath((FFolder.path / "control").string()) {
    std::vector<std::string> argv = {QV_SIM_KTR9, "--model", model};
    if (line == TLine::Tcp) {
        argv.insert(argv.end(), {"--tcp", "0"});
    } else {
        // The pair must be started before its A end goes into the arguments.
        FSocat = std::make_unique<TSocatPair>(FFolder.path);
        FSocat->Start();
        argv.insert(argv.end(), {"--tty", FSocat->A});
        // Any extra replaces the default baud rate, so a caller who passes options gives the rate
        // too.
        if (extra.empty())
            argv.insert(argv.end(), {"--baud", "115200"});
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    Start(std::move(argv), manual);
}

TKtr9Sim::TKtr9Sim(const std::string& device, const std::string& model, bool manual)
    : FFolder("qvsim-ktr9"), FControlPath((FFolder.path / "control").string()) {
    std::vector<std::string> argv = {QV_SIM_KTR9, "--model", model};
    if (device.empty())
        argv.insert(argv.end(), {"--tcp", "0"});
    else
        argv.insert(argv.end(), {"--tty", device, "--baud", "115200"});
    Start(std::move(argv), manual);
}

void TKtr9Sim::Start(std::vector<std::string> argv, bool manual) {
    argv.insert(argv.end(), {"--control", FControlPath, "--clock", manual ? "manual" : "real"});
    FProcess = std::make_unique<TSimProcess>(argv);
    if (FProcess->Ready())
        FControl = std::make_unique<TControlClient>(FControlPath);
}

TKtr9Sim::~TKtr9Sim() {
    // The control connection goes before the process it leads to, and the pair last, after the
    // process that was given its A end.
    FControl.reset();
    FProcess.reset();
    FSocat.reset();
}

std::unique_ptr<TLineClient> TKtr9Sim::Client() {
    return FSocat ? TLineClient::Tty(FSocat->B) : TLineClient::Tcp(TcpPort());
}

QJsonObject TKtr9Sim::Axis(const char* letter) {
    return FControl ? FControl->State().value(letter).toObject() : QJsonObject();
}

void KeepKtr9File(const std::string& name, const std::vector<std::string>& lines) {
    const std::filesystem::path folder = std::filesystem::path(QV_KEPT_DIR) / "ktr9";
    std::error_code ignored;
    // A folder that can't be made is passed over: the stream then fails to open and drops what is
    // written, so keeping a file never fails a test.
    std::filesystem::create_directories(folder, ignored);
    std::ofstream file(folder / name);
    for (const std::string& line : lines)
        file << line << "\n";
}
