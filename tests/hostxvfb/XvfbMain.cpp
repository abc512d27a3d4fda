// The binary's own main: a private X server (Xvfb on a free display number, no TCP, no socket file)
// for the whole run, the application on the xcb platform against it, the tests, and the server
// stopped at the end.
// Listing the tests (CTest's discovery) starts no server.
#include <QApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "XvfbServer.h"

namespace {

constexpr int ReadyMs = 20000; // bound of the server's start on a loaded machine
constexpr int FirstDisplay = 70;
constexpr int LastDisplay = 400;

pid_t ServerPid = -1;
int ServerDisplay = -1;

// Starts Xvfb on display n; true once it reports that it is ready (-displayfd writes the number
// when it accepts clients; a taken display ends it at once).
bool StartOn(int n) {
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM); // the server goes with a test process that was killed
        const std::string display = ":" + std::to_string(n);
        const std::string fd = std::to_string(ready[1]);
        // The server's own chatter stays out of the test output.
        if (FILE* quiet = std::freopen("/dev/null", "w", stderr); !quiet)
            _exit(126);
        // Clients reach it by its abstract socket alone: no /tmp/.X11-unix is made for it.
        execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-nolisten", "unix", "-screen", "0",
               "1600x1000x24", "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return false;
    }
    std::string answer;
    pollfd p = {ready[0], POLLIN, 0};
    while (answer.find('\n') == std::string::npos && poll(&p, 1, ReadyMs) == 1) {
        char buffer[32];
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        answer.append(buffer, size_t(got));
    }
    close(ready[0]);
    if (answer.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    ServerPid = pid;
    ServerDisplay = n;
    return true;
}

bool StartServer() {
    // Displays of other runs are skipped by their lock files before a server is tried.
    for (int n = FirstDisplay + int(getpid() % 97); n <= LastDisplay; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0)
            continue;
        if (StartOn(n))
            return true;
    }
    return false;
}

void StopServer() {
    if (ServerPid <= 0)
        return;
    kill(ServerPid, SIGTERM);
    waitpid(ServerPid, nullptr, 0);
    ServerPid = -1;
}

bool Listing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

} // namespace

int XvfbDisplay() {
    return ServerDisplay;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (Listing(argc, argv))
        return RUN_ALL_TESTS();
    if (!StartServer()) {
        std::fprintf(stderr, "test_host_xvfb: no Xvfb could be started (is the xvfb package installed?)\n");
        return 1;
    }
    setenv("DISPLAY", (":" + std::to_string(ServerDisplay)).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int status = 1;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    StopServer();
    return status;
}
