// A second process for benchmarks that measure against one.
#pragma once
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks a process that runs body with a pipe end and writes 'r' to it once it is ready; waits up to
// 10 s for that and returns the process id, or -1 when it does not get ready (it is ended then).
inline pid_t StartBenchPeer(const std::function<void(int readyFd)>& body) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        body(ready[1]);
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    pollfd p = {ready[0], POLLIN, 0};
    const bool ok = pid > 0 && poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c == 'r';
    close(ready[0]);
    if (!ok && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}
