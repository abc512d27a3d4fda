// qvmodbussim [--port N]: a Modbus TCP slave for demonstrations and tests. It listens on
// 127.0.0.1 only (default port 15020; 0 takes a free one), serves several clients at a time, prints
// "ready PORT" once it listens, changes its values once a second and ends on SIGTERM or SIGINT.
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

namespace {

constexpr int DefaultPort = 15020;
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
    std::fprintf(stderr, "usage: qvmodbussim [--port N]   (N from 0 to 65535; 0 takes a free port)\n");
}

// The port of the command line: the default, N, or -1 after a bad command line.
int PortOf(int argc, char** argv) {
    if (argc == 1)
        return DefaultPort;
    if (argc != 3 || std::strcmp(argv[1], "--port") != 0)
        return -1;
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || port < 0 || port > 65535)
        return -1;
    return int(port);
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
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(Listener, &ready);
            FD_SET(StopPipe[0], &ready);
            int highest = std::max(Listener, StopPipe[0]);
            for (const int fd : Clients) {
                FD_SET(fd, &ready);
                highest = std::max(highest, fd);
            }
            const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                                       nextTick - std::chrono::steady_clock::now());
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
            timeval timeout{time_t(us / 1000000), suseconds_t(us % 1000000)};
            const int n = select(highest + 1, &ready, nullptr, nullptr, &timeout);
            if (n < 0 && errno != EINTR)
                return;
            if (std::chrono::steady_clock::now() >= nextTick) {
                meter.Tick();
                meter.Publish(*Map);
                nextTick += TickInterval;
            }
            if (n <= 0)
                continue;
            if (FD_ISSET(StopPipe[0], &ready))
                return;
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
        if (length > 0)
            modbus_reply(Ctx, query, length, Map);
        return true;
    }

    modbus_t* Ctx;
    modbus_mapping_t* Map;
    int Listener;
    std::vector<int> Clients;
};

} // namespace

int main(int argc, char** argv) {
    const int port = PortOf(argc, argv);
    if (port < 0) {
        Usage();
        return 2;
    }
    if (!InstallStopSignals()) {
        std::perror("qvmodbussim");
        return 1;
    }
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_mapping_t* map = modbus_mapping_new(TMeterSim::RegisterCount, TMeterSim::RegisterCount,
                                               TMeterSim::RegisterCount, TMeterSim::RegisterCount);
    if (!ctx || !map) {
        std::fprintf(stderr, "qvmodbussim: %s\n", modbus_strerror(errno));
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
    TMeterSim meter(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    meter.PublishFirst(*map);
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
