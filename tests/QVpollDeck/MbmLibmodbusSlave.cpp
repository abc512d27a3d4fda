// A Modbus slave made with libmodbus, for the tests and benchmarks: Modbus TCP on 127.0.0.1 or RTU
// on a serial device. It writes "ready <port>" on stdout once it serves and runs until killed.
//
// Data: coil i is on when i % 3 == 0, input i when i % 2 == 0, holding register i holds i, input
// register i holds 1000 + i (i < 200). Reads of holding registers at these addresses misbehave:
//   0x0F01-0x0F04  exception 1-4
//   0x0E00         no reply           0x0E01  the first 3 bytes of the reply
//   0x0E02         the reply with its last byte changed (RTU: a wrong CRC)
//   0x0E03         a well-framed reply with one register less than asked
//   0x0E04         the reply after a reply to another transaction (Modbus TCP)
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <modbus.h>

#include "../common/RtuSlaveLine.h"
#include "../common/TcpSlaveListen.h"

#include "MbmCheck.h"

namespace {

constexpr int Items = 200;

void Fill(modbus_mapping_t* map) {
    for (int i = 0; i < Items; ++i) {
        map->tab_bits[i] = i % 3 == 0;
        map->tab_input_bits[i] = i % 2 == 0;
        map->tab_registers[i] = uint16_t(i);
        map->tab_input_registers[i] = uint16_t(1000 + i);
    }
}

// The reply frame of a read of `count` holding registers (values 0xAAAA), in the context's framing.
std::vector<uint8_t> ReadReply(bool tcp, const uint8_t* req, int header, int count) {
    std::vector<uint8_t> pdu = {req[header - 1], 3, uint8_t(2 * count)};
    for (int i = 0; i < 2 * count; ++i)
        pdu.push_back(0xAA);
    if (!tcp) {
        const uint16_t crc = MbmCrc16(pdu);
        pdu.push_back(uint8_t(crc & 0xFF));
        pdu.push_back(uint8_t(crc >> 8));
        return pdu;
    }
    std::vector<uint8_t> frame = {req[0], req[1], 0, 0, 0, uint8_t(pdu.size())};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

void Send(modbus_t* ctx, const std::vector<uint8_t>& bytes) {
    (void)!write(modbus_get_socket(ctx), bytes.data(), bytes.size());
}

// Answers one request; false when the link ended.
bool Serve(modbus_t* ctx, modbus_mapping_t* map, bool tcp) {
    uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
    const int length = modbus_receive(ctx, req);
    if (length < 0)
        return false;
    if (length == 0)
        return true; // not addressed to this slave
    const int h = modbus_get_header_length(ctx);
    const int fn = req[h], addr = req[h + 1] << 8 | req[h + 2], qty = req[h + 3] << 8 | req[h + 4];
    if (fn != 3 || addr < 0x0E00) {
        modbus_reply(ctx, req, length, map);
        return true;
    }
    std::vector<uint8_t> reply = ReadReply(tcp, req, h, qty);
    switch (addr) {
    case 0x0F01:
    case 0x0F02:
    case 0x0F03:
    case 0x0F04:
        modbus_reply_exception(ctx, req, addr - 0x0F00);
        break;
    case 0x0E01:
        reply.resize(3);
        Send(ctx, reply);
        break;
    case 0x0E02:
        reply.back() ^= 0x5A;
        Send(ctx, reply);
        break;
    case 0x0E03:
        Send(ctx, ReadReply(tcp, req, h, qty - 1));
        break;
    case 0x0E04: {
        std::vector<uint8_t> late = reply;
        late[1] ^= 0x01;
        late.back() = 0x11;
        Send(ctx, late);
        Send(ctx, reply);
        break;
    }
    default:
        break; // 0x0E00 and the rest: silence
    }
    return true;
}

int RunTcp(modbus_mapping_t* map) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", 0);
    int server = ListenTcpSlave(ctx, 1);
    if (server < 0)
        return 1;
    for (;;) {
        if (modbus_tcp_accept(ctx, &server) < 0)
            return 1;
        while (Serve(ctx, map, true)) {
        }
        close(modbus_get_socket(ctx));
    }
}

int RunRtu(modbus_mapping_t* map, const char* device) {
    modbus_t* ctx = OpenRtuSlaveLine(device);
    if (!ctx)
        return 1;
    for (;;)
        Serve(ctx, map, false);
}

} // namespace

int main(int argc, char** argv) {
    modbus_mapping_t* map = modbus_mapping_new(Items, Items, Items, Items);
    if (!map)
        return 1;
    Fill(map);
    if (argc >= 2 && std::strcmp(argv[1], "tcp") == 0)
        return RunTcp(map);
    if (argc >= 3 && std::strcmp(argv[1], "rtu") == 0)
        return RunRtu(map, argv[2]);
    std::fprintf(stderr, "usage: %s tcp | rtu <device>\n", argv[0]);
    return 2;
}
