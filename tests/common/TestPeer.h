// A forked second process for tests that need one; the two sides exchange single bytes through a
// pair of pipes, and every wait on the other side is bounded.
#pragma once
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

inline constexpr int PeerWaitMs = 10000; // bound of every wait on the other process

// A second process running Body; the two sides exchange single bytes through a pair of pipes.
class TPeer {
public:
    using Body = std::function<int(TPeer&)>;

    explicit TPeer(const Body& body) {
        int toPeer[2], fromPeer[2];
        if (pipe(toPeer) != 0 || pipe(fromPeer) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toPeer[1]);
            close(fromPeer[0]);
            in_ = toPeer[0];
            out_ = fromPeer[1];
            _exit(body(*this));
        }
        close(toPeer[0]);
        close(fromPeer[1]);
        in_ = fromPeer[0];
        out_ = toPeer[1];
    }
    ~TPeer() {
        Kill();
        close(in_);
        close(out_);
    }

    bool Send(char c) { return write(out_, &c, 1) == 1; }
    // A number, as its four bytes.
    bool SendNumber(int value) { return write(out_, &value, sizeof value) == sizeof value; }
    bool ReceiveNumber(int& value) { return Readable() && read(in_, &value, sizeof value) == sizeof value; }

    // Waits for the next byte from the other side; false when it is another byte or none comes.
    bool Expect(char c) {
        char got = 0;
        return Readable() && read(in_, &got, 1) == 1 && got == c;
    }

    pid_t Pid() const { return pid_; }

    void Kill() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // The peer's exit code once its end of the pipe closes; -1 when it does not end in time.
    int Wait() {
        char c;
        while (Readable() && read(in_, &c, 1) == 1) {
        }
        if (!Readable()) {
            Kill();
            return -1;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool Readable() {
        pollfd p = {in_, POLLIN, 0};
        return poll(&p, 1, PeerWaitMs) == 1;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};
