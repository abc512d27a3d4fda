// The TCP side of the libmodbus test slaves: a listening socket on the context's address at a free
// port, announced with "ready <port>" once it listens.
#pragma once
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <modbus.h>

// The listening socket, or -1 when it cannot listen.
inline int ListenTcpSlave(modbus_t* ctx, int backlog) {
    const int server = ctx ? modbus_tcp_listen(ctx, backlog) : -1;
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (server < 0 || getsockname(server, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return -1;
    std::printf("ready %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    return server;
}

// Serves every client that connects to the listening socket, one request at a time, with select:
// serveOne(fd) handles one ready client and returns false when that client has gone. Returns when
// select fails.
template <typename ServeOne>
void ServeTcpClients(int server, ServeOne serveOne) {
    fd_set clients;
    FD_ZERO(&clients);
    FD_SET(server, &clients);
    int highest = server;
    for (;;) {
        fd_set ready = clients;
        if (select(highest + 1, &ready, nullptr, nullptr, nullptr) < 0)
            return;
        for (int fd = 0; fd <= highest; ++fd) {
            if (!FD_ISSET(fd, &ready))
                continue;
            if (fd == server) {
                const int client = accept(server, nullptr, nullptr);
                if (client >= 0 && client < FD_SETSIZE) {
                    FD_SET(client, &clients);
                    highest = client > highest ? client : highest;
                } else if (client >= 0) {
                    close(client);
                }
            } else if (!serveOne(fd)) {
                close(fd);
                FD_CLR(fd, &clients);
            }
        }
    }
}
