// The TCP side of the libmodbus test slaves: a listening socket on the context's address at a free
// port, announced with "ready <port>" once it listens.
#pragma once
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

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
