// The Modbus slave of the unit tests and the benchmark, made with libmodbus (TCP on 127.0.0.1 or RTU).
// nodecell_slave [PORT]: serves one client at a time and writes "ready <port>" once it listens.
// nodecell_slave rtu DEVICE: the same registers as RTU slave 1 at 115200 8N1, "ready 0" once open.
// nodecell_slave multi [PORT]: as the first form, serving several clients at once (a test reads the
// registers back with a client of its own while the plug-ins hold their connection).
//
// Holding register 0 counts the read requests served (it changes with every read), holding
// register i (1 to 199) holds 100 + i. Registers 500 to 509 identify the unit: hardware version 1,
// software version 2, then the text "NodeSlave" two letters a register. Coil 0 turns over with
// every coil read from address 0 (the first such read finds it on); coil i (1 to 63) is on when i is a
// multiple of 3. Discrete input 0 turns over with every discrete-input read from address 0 in the
// same way; discrete input i (1 to 63) is on when i is odd.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <modbus.h>

#include "../common/RtuSlaveLine.h"
#include "../common/TcpSlaveListen.h"

namespace {
constexpr int Registers = 600;
constexpr int Bits = 64;
constexpr int IdentStart = 500;

void Fill(modbus_mapping_t* map) {
    for (int i = 1; i < Bits; ++i)
        map->tab_bits[i] = i % 3 == 0;
    for (int i = 0; i < Bits; ++i)
        map->tab_input_bits[i] = i % 2 == 1;
    for (int i = 1; i < 200; ++i)
        map->tab_registers[i] = uint16_t(100 + i);
    map->tab_registers[IdentStart] = 1;
    map->tab_registers[IdentStart + 1] = 2;
    const char text[] = "NodeSlave";
    for (int i = 0; i < 8; ++i) {
        const uint8_t hi = 2 * i < int(sizeof text) ? uint8_t(text[2 * i]) : 0;
        const uint8_t lo = 2 * i + 1 < int(sizeof text) ? uint8_t(text[2 * i + 1]) : 0;
        map->tab_registers[IdentStart + 2 + i] = uint16_t(hi << 8 | lo);
    }
}

// What a request (its PDU) changes before it is answered.
void Count(const uint8_t* pdu, modbus_mapping_t* map) {
    if (pdu[0] == 3)
        ++map->tab_registers[0];
    else if (pdu[0] == 1 && pdu[1] == 0 && pdu[2] == 0)
        map->tab_bits[0] = !map->tab_bits[0];
    else if (pdu[0] == 2 && pdu[1] == 0 && pdu[2] == 0)
        map->tab_input_bits[0] = !map->tab_input_bits[0];
}

// Serves requests on an open context until the link ends.
void Serve(modbus_t* ctx, modbus_mapping_t* map, int headerLength) {
    for (;;) {
        uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
        const int got = modbus_receive(ctx, request);
        if (got < 0)
            return;
        if (got == 0)
            continue;
        Count(request + headerLength, map);
        modbus_reply(ctx, request, got, map);
    }
}

// One request of a client whose socket is ready; false when the client has gone.
bool ServeOne(modbus_t* ctx, modbus_mapping_t* map, int client) {
    modbus_set_socket(ctx, client);
    uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
    const int got = modbus_receive(ctx, request);
    if (got < 0)
        return false;
    if (got > 0) {
        Count(request + modbus_get_header_length(ctx), map);
        modbus_reply(ctx, request, got, map);
    }
    return true;
}

// Serves every client that connects, one request at a time.
int RunMulti(modbus_t* ctx, modbus_mapping_t* map, int server) {
    ServeTcpClients(server, [&](int fd) { return ServeOne(ctx, map, fd); });
    return 3;
}

int RunRtu(modbus_mapping_t* map, const char* device) {
    modbus_t* ctx = OpenRtuSlaveLine(device);
    if (!ctx)
        return 1;
    for (;;)
        Serve(ctx, map, modbus_get_header_length(ctx));
}
} // namespace

int main(int argc, char** argv) {
    modbus_mapping_t* map = modbus_mapping_new(Bits, Bits, Registers, 0);
    if (!map)
        return 1;
    Fill(map);
    if (argc >= 3 && std::strcmp(argv[1], "rtu") == 0)
        return RunRtu(map, argv[2]);
    const bool multi = argc > 1 && std::strcmp(argv[1], "multi") == 0;
    const char* portArgument = multi ? (argc > 2 ? argv[2] : nullptr) : (argc > 1 ? argv[1] : nullptr);
    const int port = portArgument ? std::atoi(portArgument) : 0;
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx)
        return 1;
    const int server = modbus_tcp_listen(ctx, multi ? 8 : 1);
    if (server < 0)
        return 2;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("ready %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    if (multi)
        return RunMulti(ctx, map, server);
    for (;;) {
        int listening = server; // accept leaves it alone and serves on the context's own socket
        if (modbus_tcp_accept(ctx, &listening) < 0)
            continue;
        Serve(ctx, map, modbus_get_header_length(ctx));
        modbus_close(ctx); // the client's socket; the listening one stays open for the next client
    }
}
