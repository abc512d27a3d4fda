/*
 * Runs a simulator as a single-threaded poll loop over one line (TCP or a terminal), a control
 * socket and a pipe that carries stop signals. Bytes from the line go through the connection's
 * codec and become frames; Handle logs each, has the service answer it and applies the current
 * fault before the reply is sent or parked in FPending. Control clients send text commands that
 * read or change the same model, faults and log. The loop also advances the model's clock, and its
 * poll timeout is computed from whatever is due next. Since everything happens on one thread,
 * nothing is locked, and a slow model call holds up all the rest.
 */
#include "SimServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "SimControl.h"
#include "SimFaults.h"

// Monotonic, so that setting the system's date neither triggers nor postpones ticks, delays and
// gaps. Only the difference between two readings has a meaning.
int64_t SimNowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

namespace {

constexpr int MaxClients = 16;
constexpr int64_t TtyReopenUs = 200000; // a pty that hung up is looked for again this often
constexpr int MaxCatchUpTicks = 5000;   // ticks of the real clock made up at once after a stall

// Turns a stop signal into input that poll can wait for. The byte stays in the pipe until poll
// looks, so a signal that arrives between two polls is not lost.
int StopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    // The handler may interrupt code that is about to read errno, so the write must not leave its
    // own value there.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(StopPipe[1], &byte, 1);
    errno = saved;
}

bool InstallStopSignals() {
    // Nonblocking keeps the handler from hanging on a full pipe; a write refused for that reason
    // loses nothing, as bytes are already waiting. The pipe has to exist before the handlers are
    // set.
    if (pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a peer that has gone then fails with EPIPE, which the write loops handle, instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// B0 stands for a rate without a constant here; OpenTty then leaves the terminal at the speed it
// already had, since setting B0 itself would ask for a hang-up.
speed_t BaudConstant(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

// Opens and sets up the terminal; -1 with errno when it cannot be opened.
int OpenTty(const TSimOptions& o) {
    const int fd = open(o.TtyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // Raw mode passes every byte value through without echo or translation and sets 8 data
        // bits. Parity and stop bits are cleared next, so that settings left by an earlier user of
        // the terminal do not survive.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~(PARENB | PARODD | CSTOPB);
        if (o.Parity != 'N')
            t.c_cflag |= PARENB | (o.Parity == 'O' ? PARODD : 0);
        if (o.StopBits == 2)
            t.c_cflag |= CSTOPB;
        if (const speed_t speed = BaudConstant(o.Baud); speed != B0) {
            cfsetispeed(&t, speed);
            cfsetospeed(&t, speed);
        }
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

int ListenTcp(int port, int& bound) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname is what makes port 0 usable: the system picks the port in bind, and bound
    // receives the real number for the ready line.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, MaxClients) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close may change errno, and Open still prints the reason from it.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    bound = ntohs(address.sin_port);
    return fd;
}

class TServer {
public:
    TServer(const std::string& program, const TSimOptions& o, TSimModel& model, TSimService& service)
        : FProgram(program), FOptions(o), FModel(model), FService(service) {
        // A codec made only to be asked; the answer goes to FFaults.Command with every fault
        // command.
        FChecksum = service.NewCodec(o)->HasChecksum();
    }
    ~TServer() {
        for (TConn& c : FConns)
            close(c.Fd);
        for (TClient& c : FClients)
            close(c.Fd);
        if (FListen >= 0)
            close(FListen);
        if (FTty >= 0)
            close(FTty);
    }

    // 0 when everything is open, else the exit code.
    int Open() {
        if (FOptions.Line == TSimOptions::TLine::Tcp) {
            int port = 0;
            FListen = ListenTcp(FOptions.Port, port);
            if (FListen < 0) {
                std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%d: %s\n", FProgram.c_str(),
                             FOptions.Port, std::strerror(errno));
                return 1;
            }
            // Only stored here and printed by Run, after the control socket is open too, so
            // whoever waits for the line can connect to both.
            FReady = "ready tcp 127.0.0.1:" + std::to_string(port);
        } else {
            FTty = OpenTty(FOptions);
            if (FTty < 0) {
                std::fprintf(stderr, "%s: cannot open %s: %s\n", FProgram.c_str(), FOptions.TtyPath.c_str(),
                             std::strerror(errno));
                return 1;
            }
            AddConn(FTty, true);
            FReady = "ready tty " + FOptions.TtyPath;
        }
        if (!FOptions.ControlPath.empty()) {
            const std::string error = FControl.Open(FOptions.ControlPath);
            if (!error.empty()) {
                std::fprintf(stderr, "%s: control socket: %s\n", FProgram.c_str(), error.c_str());
                return 1;
            }
        }
        return 0;
    }

    void Run() {
        std::printf("%s\n", FReady.c_str());
        // Standard output is buffered in full when it is a pipe, and the reader would wait for the
        // line.
        std::fflush(stdout);
        FLastTickUs = SimNowUs();
        for (;;) {
            std::vector<pollfd> fds;
            // The order of these entries is a contract with Dispatch, which finds each descriptor
            // by position alone: stop pipe, listener, control listener, connections, clients.
            fds.push_back({StopPipe[0], POLLIN, 0});
            if (FListen >= 0)
                fds.push_back({FListen, POLLIN, 0});
            if (FControl.ListenFd() >= 0)
                fds.push_back({FControl.ListenFd(), POLLIN, 0});
            // POLLOUT is asked for only while output is left over; an idle socket is nearly always
            // writable, and poll would return at once each time.
            for (const TConn& c : FConns)
                fds.push_back({c.Fd, short(POLLIN | (c.Out.empty() ? 0 : POLLOUT)), 0});
            for (const TClient& c : FClients)
                fds.push_back({c.Fd, short(POLLIN | (c.Out.empty() ? 0 : POLLOUT)), 0});
            const size_t conns = FConns.size();
            const size_t clients = FClients.size();
            const int n = poll(fds.data(), fds.size(), TimeoutMs());
            if (n < 0 && errno != EINTR)
                return;
            if (n > 0 && (fds[0].revents & POLLIN))
                return;
            // The model catches up before requests are served, so a reply shows the state of now
            // and not that of the last wake-up.
            RunClock();
            if (n > 0)
                Dispatch(fds, conns, clients);
            // Comes after Dispatch so that bytes which had already arrived move LastByteUs before
            // Gaps measures the silence.
            SendDue();
            Gaps();
            ReopenTty();
        }
    }

private:
    struct TConn {
        int Fd = -1;
        bool Tty = false;
        // Names the connection in FPending. An index or pointer would go stale when FConns grows
        // or shrinks, and a descriptor number can be reused; ids count up and are not given out
        // again.
        uint64_t Id = 0;
        std::unique_ptr<TSimCodec> Codec;
        std::vector<uint8_t> Out;
        int64_t LastByteUs = 0;
        bool Closing = false;
    };
    struct TClient {
        int Fd = -1;
        std::string In;
        std::string Out;
        bool Closing = false;
    };
    struct TPending {
        int64_t DueUs = 0;
        uint64_t Conn = 0;
        std::vector<uint8_t> Wire;
        bool Held = false; // until the control socket's release
    };

    void AddConn(int fd, bool tty) {
        TConn c;
        c.Fd = fd;
        c.Tty = tty;
        c.Id = ++FNextId;
        c.Codec = FService.NewCodec(FOptions);
        FConns.push_back(std::move(c));
    }

    // The time until the earliest thing the loop must do by itself, or -1 to wait for input alone.
    // Each kind of timed work in Run needs its due time here, or it waits until something else
    // wakes the loop. Held replies have none, as only the release command frees them.
    int TimeoutMs() const {
        const int64_t now = SimNowUs();
        int64_t wait = -1;
        auto least = [&wait, now](int64_t due) {
            const int64_t left = std::max<int64_t>(0, due - now);
            wait = wait < 0 ? left : std::min(wait, left);
        };
        if (!FOptions.ManualClock && FModel.Moving())
            least(FLastTickUs + 1000);
        for (const TPending& p : FPending)
            if (!p.Held)
                least(p.DueUs);
        for (const TConn& c : FConns)
            if (const int64_t gap = c.Codec->GapUs(); gap >= 0)
                least(c.LastByteUs + gap);
        if (FTty < 0 && FOptions.Line == TSimOptions::TLine::Tty)
            least(FTtyLostUs + TtyReopenUs);
        // Rounded up: with 300 us left, rounding down would give 0 and the loop would spin until
        // the moment came. 300 us becomes 1 ms.
        return wait < 0 ? -1 : int((wait + 999) / 1000);
    }

    // The real clock ticks once a millisecond while anything moves.
    void RunClock() {
        const int64_t now = SimNowUs();
        if (FOptions.ManualClock)
            return;
        if (!FModel.Moving()) {
            // Time spent at rest is not owed to the model, so a motion that starts later begins
            // ticking from then.
            FLastTickUs = now;
            return;
        }
        int64_t ticks = (now - FLastTickUs) / 1000;
        // After a stall of 8 s, 8000 ticks would be owed; 5000 are made and the other 3000 are
        // dropped for good.
        if (ticks > MaxCatchUpTicks) {
            FLastTickUs = now - MaxCatchUpTicks * 1000;
            ticks = MaxCatchUpTicks;
        }
        for (int64_t i = 0; i < ticks && FModel.Moving(); ++i)
            FModel.Tick();
        // Moves on by whole ticks only, so the remainder counts next time: after 7400 us, 7 ticks
        // are made and 400 us stay owed.
        FLastTickUs += ticks * 1000;
        if (!FModel.Moving())
            FLastTickUs = now;
    }

    // The descriptors in the order Run polled them: the listeners, then conns connections and
    // clients control clients; new ones are accepted last.
    void Dispatch(const std::vector<pollfd>& fds, size_t conns, size_t clients) {
        size_t i = 1;
        // The index advances only when the listener exists, matching the conditional entries Run
        // pushed. Accepting waits until the loops below are done, because it appends to FConns and
        // FClients.
        const bool tcp = FListen >= 0 && (fds[i++].revents & POLLIN);
        const bool control = FControl.ListenFd() >= 0 && (fds[i++].revents & POLLIN);
        for (size_t k = 0; k < conns; ++k, ++i)
            ServeConn(FConns[k], fds[i].revents);
        for (size_t k = 0; k < clients; ++k, ++i)
            ServeClient(FClients[k], fds[i].revents);
        if (tcp)
            AcceptTcp();
        if (control)
            AcceptControl();
        // Connections are only marked while they are served and erased here, where no loop holds a
        // reference to them. After an erase the next one moves into position k, so k stays.
        for (size_t k = 0; k < FConns.size();)
            if (FConns[k].Closing)
                DropConn(k);
            else
                ++k;
        std::erase_if(FClients, [](const TClient& c) {
            if (c.Closing)
                close(c.Fd);
            return c.Closing;
        });
    }

    void AcceptTcp() {
        const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // The surplus connection is accepted and then closed; left in the queue, it would keep the
        // listener readable and poll returning at once.
        if (FConns.size() >= MaxClients) {
            close(fd);
            return;
        }
        const int on = 1;
        // Replies are small and each is awaited by the other side, so they should not be held back
        // to be joined with later data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        AddConn(fd, false);
    }

    void AcceptControl() {
        const int fd = FControl.Accept();
        if (fd < 0)
            return;
        if (FClients.size() >= MaxClients) {
            close(fd);
            return;
        }
        FClients.push_back({fd, {}, {}, false});
    }

    void DropConn(size_t k) {
        TConn& c = FConns[k];
        // Copied because c no longer refers to this connection after the erase, while its id is
        // still needed to discard its delayed and held replies.
        const uint64_t id = c.Id;
        close(c.Fd);
        if (c.Tty) {
            FTty = -1;
            FTtyLostUs = SimNowUs();
        }
        FConns.erase(FConns.begin() + long(k));
        std::erase_if(FPending, [id](const TPending& p) { return p.Conn == id; });
    }

    void ServeConn(TConn& c, short events) {
        if (events & POLLIN) {
            uint8_t buffer[4096];
            const ssize_t n = read(c.Fd, buffer, sizeof buffer);
            if (n > 0) {
                const int64_t now = SimNowUs();
                c.LastByteUs = now;
                std::vector<TSimFrame> frames;
                // One read may complete several frames or none; the codec keeps the state between
                // reads. Complete frames are handled before Broken is asked, so they are still
                // served when the bytes after them are bad.
                c.Codec->Feed(buffer, size_t(n), now, frames);
                for (TSimFrame& f : frames)
                    Handle(c, f);
                if (c.Codec->Broken())
                    c.Closing = true;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                c.Closing = true;
            }
        } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            c.Closing = true;
        }
        if ((events & POLLOUT) && !c.Out.empty())
            Flush(c);
    }

    void Handle(TConn& c, const TSimFrame& frame) {
        const TSimService::TDescribed d = FService.Describe(frame);
        if (!d.Log.empty())
            FLog.Add(frame.ArrivalUs, d.Log);
        // The request is in the log by now, but FFaults.Next is not called and the model does not
        // see it.
        if (FFaults.Kind() == TSimFaults::TKind::Silent)
            return; // the line neither hears nor answers
        // Requests that get no answer, such as broadcasts, do not call Next, so a fault is not
        // spent where nobody would notice it.
        const TSimFaults::TAction fault = d.Answerable ? FFaults.Next() : TSimFaults::TAction{};
        using K = TSimFaults::TKind;
        if (fault.Kind == K::Drop)
            return;
        std::vector<uint8_t> body;
        // Drop and Exception bypass Serve, so the request has no effect on the model. With the
        // remaining faults it is carried out and only the reply suffers.
        if (fault.Kind == K::Exception) {
            body = FService.ExceptionReply(frame);
        } else {
            std::optional<std::vector<uint8_t>> reply = FService.Serve(frame);
            // Tested after Serve because a request that goes unanswered must still be carried out.
            if (!reply || !d.Answerable)
                return;
            body = fault.Kind == K::Garble ? FService.Garbled(frame, std::move(*reply)) : std::move(*reply);
        }
        std::vector<uint8_t> wire = c.Codec->Encode(frame, body);
        if (fault.Kind == K::BadCrc)
            wire = c.Codec->BreakChecksum(std::move(wire));
        // Cuts the finished frame, so its end is what is missing: 8 bytes become 5, while 3 or
        // fewer become 1.
        if (fault.Kind == K::Short)
            wire.resize(wire.size() > 3 ? wire.size() - 3 : 1);
        if (fault.Kind == K::Delay) {
            // Delays run on the real clock even when the model's clock is manual.
            FPending.push_back({SimNowUs() + int64_t(fault.DelayMs) * 1000, c.Id, std::move(wire)});
            return;
        }
        if (fault.Kind == K::Hold) {
            FPending.push_back({0, c.Id, std::move(wire), true});
            return;
        }
        Send(c, wire);
    }

    void Send(TConn& c, const std::vector<uint8_t>& wire) {
        c.Out.insert(c.Out.end(), wire.begin(), wire.end());
        Flush(c);
    }

    // Writes what the descriptor takes now; the rest stays in Out until poll reports POLLOUT.
    void Flush(TConn& c) {
        while (!c.Out.empty()) {
            const ssize_t n = write(c.Fd, c.Out.data(), c.Out.size());
            if (n > 0) {
                c.Out.erase(c.Out.begin(), c.Out.begin() + n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            // A failed terminal only loses its output and stays open; its hang-up is found on the
            // reading side in ServeConn.
            c.Closing = !c.Tty;
            c.Out.clear();
            return;
        }
    }

    void SendDue() {
        const int64_t now = SimNowUs();
        for (size_t k = 0; k < FPending.size();) {
            if (FPending[k].Held || FPending[k].DueUs > now) {
                ++k;
                continue;
            }
            // Taken out of the list before it is sent, and k stays since the next entry has moved
            // into its place. A reply whose connection is gone matches no id and is discarded.
            const TPending p = std::move(FPending[k]);
            FPending.erase(FPending.begin() + long(k));
            for (TConn& c : FConns)
                if (c.Id == p.Conn)
                    Send(c, p.Wire);
        }
    }

    void Gaps() {
        const int64_t now = SimNowUs();
        for (TConn& c : FConns) {
            const int64_t gap = c.Codec->GapUs();
            if (gap < 0 || now - c.LastByteUs < gap)
                continue;
            std::vector<TSimFrame> frames;
            // For codecs that end a frame by silence. The time passed on is that of the last byte,
            // not of this wake-up, which may be later.
            c.Codec->OnGap(c.LastByteUs, frames);
            for (TSimFrame& f : frames)
                Handle(c, f);
        }
    }

    void ReopenTty() {
        if (FOptions.Line != TSimOptions::TLine::Tty || FTty >= 0 || SimNowUs() - FTtyLostUs < TtyReopenUs)
            return;
        FTty = OpenTty(FOptions);
        // The reopened terminal gets a fresh codec, so half a frame from before the hang-up is not
        // joined to new bytes. A failed attempt restarts the wait instead.
        if (FTty >= 0)
            AddConn(FTty, true);
        else
            FTtyLostUs = SimNowUs();
    }

    void ServeClient(TClient& c, short events) {
        if (events & POLLIN) {
            char buffer[4096];
            const ssize_t n = read(c.Fd, buffer, sizeof buffer);
            if (n > 0) {
                // A command may arrive in pieces, so In keeps the text between reads and the lines
                // are taken from it.
                c.In.append(buffer, size_t(n));
                std::vector<std::string> lines;
                if (!TSimControl::TakeLines(c.In, lines))
                    c.Closing = true;
                for (const std::string& line : lines)
                    c.Out += Command(line);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                c.Closing = true;
            }
        } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            c.Closing = true;
        }
        while (!c.Out.empty() && !c.Closing) {
            const ssize_t n = write(c.Fd, c.Out.data(), c.Out.size());
            if (n > 0)
                c.Out.erase(0, size_t(n));
            else if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            else
                c.Closing = true;
        }
    }

    static std::string Answer(const std::string& error) {
        return error.empty() ? "ok\n" : "error " + error + "\n";
    }

    // Built-in names are tried first, so a model cannot replace them with commands of its own; it
    // is asked only about names unknown here. Each command is carried out before its answer is
    // queued, so a client that has read the answer can rely on the effect.
    std::string Command(const std::string& line) {
        std::vector<std::string> words = TSimControl::Words(line);
        if (words.empty())
            return Answer("empty command");
        const std::string command = words[0];
        words.erase(words.begin());
        if (command == "state")
            return words.empty() ? FModel.StateJson() + "\n" : Answer("state takes no arguments");
        if (command == "set")
            return Answer(FModel.Set(words));
        if (command == "fault")
            return Answer(FFaults.Command(words, FChecksum));
        if (command == "log")
            return words.empty() ? FLog.Take() : Answer("log takes no arguments");
        if (command == "release") {
            if (!words.empty())
                return Answer("release takes no arguments");
            for (TPending& p : FPending)
                p.Held = false; // due at once, in the order they were held
            // The freed replies are written or queued on their connections before the client gets
            // its "ok".
            SendDue();
            return Answer({});
        }
        if (command == "clock") {
            if (!FOptions.ManualClock)
                return Answer("the clock is real (--clock manual makes it the control socket's)");
            int64_t ms = 0;
            if (words.size() != 1 || !SimParseInt(words[0], 0, SimMaxClockStepMs, ms))
                return Answer("clock wants milliseconds from 0 to " + std::to_string(SimMaxClockStepMs));
            // Ticks even when nothing moves, unlike the real clock, and finishes them all within
            // this call. No request is served in between, so "clock 50" followed by "state" shows
            // the model exactly 50 ticks on.
            for (int64_t i = 0; i < ms; ++i)
                FModel.Tick();
            return Answer({});
        }
        if (const std::optional<std::string> answer = FModel.Command(command, words))
            return *answer + "\n";
        return Answer("unknown command " + command);
    }

    std::string FProgram;
    TSimOptions FOptions;
    TSimModel& FModel;
    TSimService& FService;
    bool FChecksum = false;
    std::string FReady;
    int FListen = -1;
    int FTty = -1;
    int64_t FTtyLostUs = 0;
    int64_t FLastTickUs = 0;
    uint64_t FNextId = 0;
    std::vector<TConn> FConns;
    std::vector<TClient> FClients;
    std::vector<TPending> FPending;
    TSimControl FControl;
    TSimFaults FFaults;
    TSimRequestLog FLog;
};

} // namespace

// The result serves as the exit code: 1 when the signals, the line or the control socket cannot be
// set up, 0 once the loop has ended. Signals are installed before anything is opened, so one that
// comes during Open ends the loop at its first poll. The server keeps references to model and
// service, which must live until this returns.
int RunSimulator(const std::string& program, const TSimOptions& options, TSimModel& model,
                 TSimService& service) {
    if (!InstallStopSignals()) {
        std::perror(program.c_str());
        return 1;
    }
    TServer server(program, options, model, service);
    if (const int code = server.Open())
        return code;
    server.Run();
    return 0;
}
