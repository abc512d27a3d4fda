// qvmodbussim [--port N | --tty DEVICE] [--control PATH [--clock real|manual]]: a Modbus slave of
// the sample meter for demonstrations and tests. By TCP it listens on 127.0.0.1 only (default port
// 15020; 0 takes a free one), serves several clients at a time and prints "ready PORT" once it
// listens. With --tty it answers Modbus RTU as unit 1 on the serial line DEVICE at 9600 baud, 8 data
// bits, no parity, 2 stop bits and prints "ready DEVICE" once the line is open. It changes its values
// once a second and ends on SIGTERM or SIGINT.
//
// --control PATH listens on a Unix socket (for the user only) for one command a line:
//   log          every request received since the last "log", one line each: the arrival time in
//                microseconds of the monotonic clock, the unit address and the PDU in hexadecimal,
//                then an empty line
//   clock MS     with --clock manual: MS milliseconds pass (the values change once a second of it);
//                without it the values change once a second of real time
// Answers are "ok" or "error <what>".
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <modbus.h>

#include "ClsMeterSim.h"
#include "SimControl.h"
#include "SimFaults.h"
#include "SimOptions.h"

namespace {

constexpr int DefaultPort = 15020;
constexpr int RtuUnit = 1;
constexpr int RtuBaud = 9600;
constexpr int MaxClients = 64;
constexpr auto TickInterval = std::chrono::seconds(1);

int StopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(StopPipe[1], &byte, 1);
    errno = saved;
}

bool InstallStopSignals() {
    if (pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN); // a client that went away is noticed by its socket
    return true;
}

void Usage() {
    std::fprintf(stderr, "usage: qvmodbussim [--port N]   (N from 0 to 65535; 0 takes a free port)\n"
                         "       qvmodbussim --tty DEVICE (a serial line, e.g. /dev/ttyUSB0 or /tmp/qv-a)\n"
                         "  either with --control PATH (a control socket: log, clock MS)\n"
                         "  and --clock real|manual (manual: time passes only by the control socket's clock)\n");
}

// What the command line asks for: a TCP port, or a serial line when Device is set.
struct TCommandLine {
    bool Valid = false;
    int Port = DefaultPort;
    std::string Device;
    std::string ControlPath;
    bool ManualClock = false;
};

TCommandLine CommandLineOf(int argc, char** argv) {
    TCommandLine line;
    if (argc % 2 == 0)
        return line;
    bool port = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--tty" && !value.empty() && !port && line.Device.empty()) {
            line.Device = value;
        } else if (option == "--port" && !port && line.Device.empty()) {
            int64_t number = 0;
            if (!SimParseInt(value, 0, 65535, number) || value.rfind("0x", 0) == 0)
                return line;
            line.Port = int(number);
            port = true;
        } else if (option == "--control" && !value.empty() && line.ControlPath.empty()) {
            line.ControlPath = value;
        } else if (option == "--clock" && (value == "real" || value == "manual")) {
            line.ManualClock = value == "manual";
        } else {
            return line;
        }
    }
    line.Valid = !line.ManualClock || !line.ControlPath.empty();
    return line;
}

// The control socket and what it commands: the request log and the manual clock.
class TControlPlane {
public:
    bool Manual = false;

    std::string Open(const std::string& path) { return path.empty() ? std::string() : FControl.Open(path); }

    // The descriptors to wait on.
    void AddTo(std::vector<int>& fds) const {
        if (FControl.ListenFd() >= 0)
            fds.push_back(FControl.ListenFd());
        for (const TClient& c : FClients)
            fds.push_back(c.Fd);
    }

    // Serves what is readable; true when the manual clock passed a second (the meter moves on).
    int Serve(const fd_set& ready) {
        int seconds = 0;
        if (FControl.ListenFd() >= 0 && FD_ISSET(FControl.ListenFd(), &ready))
            for (int fd; (fd = FControl.Accept()) >= 0;) {
                if (fd >= FD_SETSIZE)
                    close(fd);
                else
                    FClients.push_back({fd, {}});
            }
        for (std::size_t i = 0; i < FClients.size();) {
            TClient& c = FClients[i];
            bool keep = true;
            if (FD_ISSET(c.Fd, &ready)) {
                char buffer[4096];
                const ssize_t n = read(c.Fd, buffer, sizeof buffer);
                std::vector<std::string> lines;
                if (n > 0) {
                    c.In.append(buffer, std::size_t(n));
                    keep = TSimControl::TakeLines(c.In, lines);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    keep = false;
                }
                std::string out;
                for (const std::string& text : lines)
                    out += Command(text, seconds);
                // Answers are short; a client that does not take them is dropped.
                if (!out.empty() && write(c.Fd, out.data(), out.size()) != ssize_t(out.size()))
                    keep = false;
            }
            if (keep) {
                ++i;
            } else {
                close(c.Fd);
                FClients.erase(FClients.begin() + long(i));
            }
        }
        return seconds;
    }

    // A request as received (the whole frame of the line): arrival time, unit, PDU.
    void LogRequest(modbus_t* ctx, const uint8_t* query, int length, bool rtu) {
        const int header = modbus_get_header_length(ctx);
        const int end = length - (rtu ? 2 : 0);
        if (header < 1 || end <= header)
            return;
        static const char* const Hex = "0123456789ABCDEF";
        std::string pdu;
        for (int i = header; i < end; ++i) {
            pdu += Hex[query[i] >> 4];
            pdu += Hex[query[i] & 15];
        }
        FLog.Add(SimNow(), std::to_string(query[header - 1]) + " " + pdu);
    }

    ~TControlPlane() {
        for (const TClient& c : FClients)
            close(c.Fd);
    }

private:
    struct TClient {
        int Fd;
        std::string In;
    };

    static int64_t SimNow() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::string Command(const std::string& line, int& seconds) {
        std::vector<std::string> words = TSimControl::Words(line);
        if (words.empty())
            return "error empty command\n";
        if (words[0] == "log")
            return words.size() == 1 ? FLog.Take() : "error log takes no arguments\n";
        if (words[0] == "clock") {
            int64_t ms = 0;
            if (!Manual)
                return "error the clock is real (--clock manual makes it the control socket's)\n";
            if (words.size() != 2 || !SimParseInt(words[1], 0, 3600000, ms))
                return "error clock wants milliseconds from 0 to 3600000\n";
            FPendingMs += ms;
            seconds += int(FPendingMs / 1000);
            FPendingMs %= 1000;
            return "ok\n";
        }
        return "error unknown command " + words[0] + "\n";
    }

    TSimControl FControl;
    std::vector<TClient> FClients;
    TSimRequestLog FLog;
    int64_t FPendingMs = 0;
};

TControlPlane Control;

// Waits until one of fds is readable, a stop signal comes or the next tick is due; the meter moves on
// at each tick. -1 on a stop signal or a failed wait, else the number of readable descriptors.
int WaitOrTick(const std::vector<int>& fds, fd_set& ready, std::chrono::steady_clock::time_point& nextTick,
               TMeterSim& meter, modbus_mapping_t& map) {
    FD_ZERO(&ready);
    FD_SET(StopPipe[0], &ready);
    int highest = StopPipe[0];
    std::vector<int> all = fds;
    Control.AddTo(all);
    for (const int fd : all) {
        FD_SET(fd, &ready);
        highest = std::max(highest, fd);
    }
    const auto left =
        std::max(std::chrono::steady_clock::duration::zero(), nextTick - std::chrono::steady_clock::now());
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    timeval timeout{time_t(us / 1000000), suseconds_t(us % 1000000)};
    const int n = select(highest + 1, &ready, nullptr, nullptr, Control.Manual ? nullptr : &timeout);
    if (n < 0 && errno != EINTR)
        return -1;
    if (n > 0 && FD_ISSET(StopPipe[0], &ready))
        return -1;
    int seconds = n > 0 ? Control.Serve(ready) : 0;
    if (!Control.Manual && std::chrono::steady_clock::now() >= nextTick) {
        seconds = 1;
        nextTick += TickInterval;
    }
    if (seconds > 0) {
        for (; seconds > 0; --seconds)
            meter.Tick();
        meter.Publish(map);
    }
    if (n <= 0)
        return 0;
    // Only the line's descriptors count for the caller.
    int lineReady = 0;
    for (const int fd : fds)
        lineReady += FD_ISSET(fd, &ready) ? 1 : 0;
    return lineReady;
}

int BoundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    return getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port)
                                                                                    : -1;
}

class TServer {
public:
    TServer(modbus_t* ctx, modbus_mapping_t* map, int listener) : Ctx(ctx), Map(map), Listener(listener) {}
    ~TServer() {
        for (const int fd : Clients)
            close(fd);
    }

    // Serves until a stop signal; the meter moves on once a second.
    void Run(TMeterSim& meter) {
        auto nextTick = std::chrono::steady_clock::now() + TickInterval;
        for (;;) {
            std::vector<int> fds = Clients;
            fds.push_back(Listener);
            fd_set ready;
            const int n = WaitOrTick(fds, ready, nextTick, meter, *Map);
            if (n < 0)
                return;
            if (n == 0)
                continue;
            if (FD_ISSET(Listener, &ready))
                Accept();
            for (std::size_t i = 0; i < Clients.size();) {
                if (FD_ISSET(Clients[i], &ready) && !Serve(Clients[i])) {
                    close(Clients[i]);
                    Clients.erase(Clients.begin() + long(i));
                } else {
                    ++i;
                }
            }
        }
    }

private:
    void Accept() {
        const int fd = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (Clients.size() >= MaxClients || fd >= FD_SETSIZE) {
            close(fd);
            return;
        }
        Clients.push_back(fd);
    }

    // One request of a client; false when the client is gone or sent no Modbus TCP frame.
    bool Serve(int fd) {
        modbus_set_socket(Ctx, fd);
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        const int length = modbus_receive(Ctx, query);
        if (length < 0)
            return false;
        if (length > 0) {
            Control.LogRequest(Ctx, query, length, false);
            modbus_reply(Ctx, query, length, Map);
        }
        return true;
    }

    modbus_t* Ctx;
    modbus_mapping_t* Map;
    int Listener;
    std::vector<int> Clients;
};

// Answers the requests to unit 1 on an open serial line until a stop signal (0) or until the line
// hangs up (1); requests to other units go unanswered, as on a shared line.
int ServeLine(modbus_t* ctx, modbus_mapping_t* map, TMeterSim& meter, const std::string& device) {
    auto nextTick = std::chrono::steady_clock::now() + TickInterval;
    const int fd = modbus_get_socket(ctx);
    for (;;) {
        fd_set ready;
        const int n = WaitOrTick({fd}, ready, nextTick, meter, *map);
        if (n < 0)
            return 0;
        if (n == 0 || !FD_ISSET(fd, &ready))
            continue;
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        const int length = modbus_receive(ctx, query);
        if (length > 0) {
            Control.LogRequest(ctx, query, length, true);
            modbus_reply(ctx, query, length, map);
        } else if (length < 0 && (errno == ECONNRESET || errno == EIO || errno == EBADF)) {
            std::fprintf(stderr, "qvmodbussim: the line %s hung up\n", device.c_str());
            return 1;
        } // else a broken frame: it was dropped, the master asks again
    }
}

int RunOnLine(const std::string& device, modbus_mapping_t* map, TMeterSim& meter) {
    modbus_t* ctx = modbus_new_rtu(device.c_str(), RtuBaud, 'N', 8, 2);
    if (!ctx || modbus_set_slave(ctx, RtuUnit) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "qvmodbussim: cannot open %s: %s\n", device.c_str(), modbus_strerror(errno));
        if (ctx)
            modbus_free(ctx);
        return 1;
    }
    std::printf("ready %s\n", device.c_str());
    std::fflush(stdout);
    const int status = ServeLine(ctx, map, meter, device);
    modbus_close(ctx);
    modbus_free(ctx);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const TCommandLine line = CommandLineOf(argc, argv);
    if (!line.Valid) {
        Usage();
        return 2;
    }
    if (!InstallStopSignals()) {
        std::perror("qvmodbussim");
        return 1;
    }
    Control.Manual = line.ManualClock;
    if (const std::string error = Control.Open(line.ControlPath); !error.empty()) {
        std::fprintf(stderr, "qvmodbussim: %s\n", error.c_str());
        return 1;
    }
    modbus_mapping_t* map = modbus_mapping_new(TMeterSim::RegisterCount, TMeterSim::RegisterCount,
                                               TMeterSim::RegisterCount, TMeterSim::RegisterCount);
    if (!map) {
        std::fprintf(stderr, "qvmodbussim: %s\n", modbus_strerror(errno));
        return 1;
    }
    TMeterSim meter(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    meter.PublishFirst(*map);
    if (!line.Device.empty()) {
        const int status = RunOnLine(line.Device, map, meter);
        modbus_mapping_free(map);
        return status;
    }
    const int port = line.Port;
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx) {
        std::fprintf(stderr, "qvmodbussim: %s\n", modbus_strerror(errno));
        modbus_mapping_free(map);
        return 1;
    }
    const int listener = modbus_tcp_listen(ctx, MaxClients);
    if (listener < 0) {
        std::fprintf(stderr, "qvmodbussim: cannot listen on 127.0.0.1:%d: %s\n", port,
                     modbus_strerror(errno));
        modbus_mapping_free(map);
        modbus_free(ctx);
        return 1;
    }
    fcntl(listener, F_SETFD, FD_CLOEXEC);
    std::printf("ready %d\n", BoundPort(listener));
    std::fflush(stdout);
    {
        TServer server(ctx, map, listener);
        server.Run(meter);
    }
    close(listener);
    modbus_mapping_free(map);
    modbus_free(ctx);
    return 0;
}
