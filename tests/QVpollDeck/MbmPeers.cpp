/*
 * Runs the tests' peers as child processes. The constructor of TPeerProcess spawns the program
 * with one output stream on a pipe, waits for the line that says it is ready, and then leaves a
 * thread to empty the pipe. Stop ends and reaps the process first, which lets that thread finish,
 * and closes the pipe last. The slave classes only choose a command line for it.
 */
#include "MbmPeers.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int ReadyWaitMs = 20000; // bound of the readiness handshake
constexpr int StopWaitMs = 5000;   // after this a stopped peer is killed

// Reads lines from fd until one contains text or the deadline passes.
bool WaitForLine(int fd, const std::string& text, std::string& line) {
    // One deadline covers all reads, so a peer that keeps printing other lines cannot extend the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadyWaitMs);
    std::string pending;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
            return false;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, size_t(n));
        // A read may end inside a line; the unfinished part stays in pending for the next one.
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            line = pending.substr(0, end);
            if (line.find(text) != std::string::npos)
                return true;
        }
    }
}

// Waits for the child's end on its process descriptor; false when it outlives the bound.
bool WaitForExit(int pid, int ms) {
    // A process descriptor becomes readable when the process ends, which gives waitpid a time
    // limit. If it cannot be opened, the state is checked once without waiting.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, ms);
        close(fd);
    }
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

} // namespace

TPeerProcess::TPeerProcess(const std::vector<std::string>& argv, const std::string& readyText,
                           bool readyOnStderr) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the peer; the copy made by dup2 does not inherit the
    // flag and stays open there.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], readyOnStderr ? 2 : 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While this end stayed open here, read would never report the end of the pipe and the drain
    // thread could not finish.
    close(fds[1]);
    out_ = fds[0];
    ready_ = pid_ > 0 && WaitForLine(out_, readyText, readyLine_);
    // Whatever the peer writes later is read and dropped, so it never blocks on a full pipe.
    drain_ = std::thread([fd = out_] {
        char buffer[512];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
    });
}

TPeerProcess::~TPeerProcess() {
    Stop();
}

void TPeerProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        kill(pid_, SIGCONT); // a frozen peer takes the signal too
        if (!WaitForExit(pid_, StopWaitMs)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        // Makes a second call harmless, such as the destructor's after an explicit Stop.
        pid_ = -1;
    }
    // Joined before the close, so the thread never reads from a descriptor number that has been
    // reused.
    if (drain_.joinable())
        drain_.join();
    if (out_ >= 0)
        close(out_);
    out_ = -1;
}

bool TPeerProcess::Signal(int number) {
    return pid_ > 0 && kill(pid_, number) == 0;
}

TLibmodbusSlave::TLibmodbusSlave(const std::string& rtuDevice)
    : process_(rtuDevice.empty() ? std::vector<std::string>{QV_MBM_SLAVE_PROGRAM, "tcp"}
                                 : std::vector<std::string>{QV_MBM_SLAVE_PROGRAM, "rtu", rtuDevice},
               "ready") {}

int TLibmodbusSlave::Port() const {
    // Skips the six characters of "ready ": the line "ready 1502" gives 1502.
    return Ready() ? std::atoi(process_.ReadyLine().c_str() + 6) : -1;
}

TSerialPair::TSerialPair() : folder_("qvmbm"), socat_(folder_.path) {
    socat_.Start();
}

TPymodbusAsciiSlave::TPymodbusAsciiSlave(const std::string& device, bool rtu)
    : process_(rtu ? std::vector<std::string>{"/usr/bin/python3", QV_MBM_ASCII_SCRIPT, device, "rtu"}
                   : std::vector<std::string>{"/usr/bin/python3", QV_MBM_ASCII_SCRIPT, device},
               "ready") {}
