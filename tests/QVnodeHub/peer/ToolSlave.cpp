// The Modbus TCP slave of the device tools' tests, made with libmodbus: units 1, 2 and 3 on
// 127.0.0.1, each with its own registers and coils, several clients at a time (the master under
// test and the tests' own libmodbus client). It writes "ready <port>" once it listens. With
// --connect it serves one connection it makes to a TCP/IP server port of the host instead
// ("ready <port>" once connected); with --rtu, unit 2 as RTU slave at 115200 8N1 on a serial
// device ("ready 0" once open).
//
//   nodehub_tool_slave --log FILE [--access REG:CODE:END] [--protect FROM-TO]... [--refuse UNIT:ADDR]...
//                      [--stall UNIT:ADDR]... [--hr UNIT:ADDR=VALUE]... [--coil UNIT:ADDR=VALUE]...
//                      [--connect PORT | --rtu DEVICE]
//
// Writes into a protected range are answered with exception 4 unless the access code was written
// to the access register first and the access end has not followed; --refuse answers every write
// of that unit that touches the address with exception 4; --stall leaves every request of that unit
// that touches the address unanswered. Each request is one line of the log, in order:
// "u=UNIT f=FUNCTION a=ADDRESS n=COUNT STATE", STATE one of ok, open (the access code), close (the
// access end), locked, refused, stalled. Values are not logged.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <modbus.h>

#include "../../common/TcpSlaveListen.h"

namespace {
constexpr int Registers = 1000;
constexpr int Coils = 200;

struct TUnit {
    modbus_mapping_t* Map = nullptr;
    bool Open = false; // the access code was written
};

struct TConfig {
    FILE* Log = nullptr;
    int AccessRegister = -1;
    int AccessCode = -1;
    int AccessEnd = -1;
    std::vector<std::pair<int, int>> Protected;
    std::vector<std::pair<int, int>> Refused; // unit, address
    std::vector<std::pair<int, int>> Stalled; // unit, address
};

bool Overlaps(int a, int n, int from, int to) {
    return a <= to && a + n - 1 >= from;
}

void Log(const TConfig& c, int unit, int fn, int address, int count, const char* state) {
    if (!c.Log)
        return;
    std::fprintf(c.Log, "u=%d f=%d a=%d n=%d %s\n", unit, fn, address, count, state);
    std::fflush(c.Log);
}

// Serves one request of a unit; writes are checked first.
void Serve(modbus_t* ctx, const uint8_t* req, int length, TUnit& unit, int id, const TConfig& c) {
    const int h = modbus_get_header_length(ctx);
    const int fn = req[h];
    const int address = req[h + 1] << 8 | req[h + 2];
    const int count = fn == 5 || fn == 6 ? 1 : req[h + 3] << 8 | req[h + 4];
    const bool write = fn == 5 || fn == 6 || fn == 15 || fn == 16;
    const char* state = "ok";
    for (const auto& [u, a] : c.Stalled)
        if (u == id && Overlaps(address, count, a, a)) {
            Log(c, id, fn, address, count, "stalled");
            return;
        }
    if (write) {
        for (const auto& [u, a] : c.Refused)
            if (u == id && Overlaps(address, count, a, a))
                state = "refused";
        bool inProtected = false;
        for (const auto& [from, to] : c.Protected)
            inProtected = inProtected || Overlaps(address, count, from, to);
        if (std::strcmp(state, "ok") == 0 && inProtected && !unit.Open)
            state = "locked";
        if (std::strcmp(state, "ok") == 0 && fn == 6 && address == c.AccessRegister) {
            const int value = req[h + 3] << 8 | req[h + 4];
            if (value == c.AccessCode) {
                unit.Open = true;
                state = "open";
            } else if (value == c.AccessEnd) {
                unit.Open = false;
                state = "close";
            }
        }
    }
    Log(c, id, fn, address, count, state);
    if (std::strcmp(state, "refused") == 0 || std::strcmp(state, "locked") == 0)
        modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
    else
        modbus_reply(ctx, req, length, unit.Map);
}

bool Pair(const char* text, int& a, int& b, char sep) {
    const char* at = std::strchr(text, sep);
    if (!at)
        return false;
    a = std::atoi(text);
    b = std::atoi(at + 1);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    TConfig config;
    std::string connectPort, rtuDevice;
    std::map<int, TUnit> units;
    for (int id : {1, 2, 3}) {
        units[id].Map = modbus_mapping_new(Coils, Coils, Registers, Registers);
        if (!units[id].Map)
            return 1;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        int a = 0, b = 0;
        if (option == "--connect") {
            connectPort = value;
        } else if (option == "--rtu") {
            rtuDevice = value;
        } else if (option == "--log") {
            config.Log = std::fopen(value, "w");
        } else if (option == "--access") {
            if (std::sscanf(value, "%d:%d:%d", &config.AccessRegister, &config.AccessCode,
                            &config.AccessEnd) != 3)
                return 2;
        } else if (option == "--protect" && Pair(value, a, b, '-')) {
            config.Protected.emplace_back(a, b);
        } else if (option == "--refuse" && Pair(value, a, b, ':')) {
            config.Refused.emplace_back(a, b);
        } else if (option == "--stall" && Pair(value, a, b, ':')) {
            config.Stalled.emplace_back(a, b);
        } else if (option == "--hr" || option == "--coil") {
            int unit = 0, address = 0, v = 0;
            if (std::sscanf(value, "%d:%d=%d", &unit, &address, &v) != 3 || !units.count(unit))
                return 2;
            modbus_mapping_t* m = units[unit].Map;
            if (option == "--hr" && address >= 0 && address < Registers)
                m->tab_registers[address] = uint16_t(v);
            else if (option == "--coil" && address >= 0 && address < Coils)
                m->tab_bits[address] = v ? 1 : 0;
        } else {
            return 2;
        }
    }

    if (!rtuDevice.empty() || !connectPort.empty()) {
        const bool rtu = !rtuDevice.empty();
        modbus_t* ctx = rtu ? modbus_new_rtu(rtuDevice.c_str(), 115200, 'N', 8, 1)
                            : modbus_new_tcp("127.0.0.1", std::atoi(connectPort.c_str()));
        if (!ctx || (rtu && modbus_set_slave(ctx, 2) != 0) || modbus_connect(ctx) != 0)
            return 1;
        std::printf("ready %s\n", rtu ? "0" : connectPort.c_str());
        std::fflush(stdout);
        for (;;) {
            uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
            const int got = modbus_receive(ctx, req);
            if (got == -1 && (!rtu || errno == EBADF || errno == EIO))
                return 0; // the host closed the connection or the line
            if (got <= 0)
                continue;
            const int id = req[modbus_get_header_length(ctx) - 1];
            auto unit = units.find(id);
            if (unit != units.end())
                Serve(ctx, req, got, unit->second, id, config);
        }
    }

    modbus_t* ctx = modbus_new_tcp("127.0.0.1", 0);
    const int server = ListenTcpSlave(ctx, 4);
    if (server < 0)
        return 1;

    ServeTcpClients(server, [&](int fd) {
        modbus_set_socket(ctx, fd);
        uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
        const int got = modbus_receive(ctx, req);
        if (got == -1)
            return false;
        const int id = req[modbus_get_header_length(ctx) - 1];
        auto unit = units.find(id);
        if (got > 0 && unit != units.end())
            Serve(ctx, req, got, unit->second, id, config);
        return true;
    });
    return 1;
}
