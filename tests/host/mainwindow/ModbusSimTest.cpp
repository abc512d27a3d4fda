// The Modbus simulator against the test's own libmodbus clients: the sample meter's registers,
// several clients at a time, values that move once a second, 127.0.0.1 only, its command line,
// and its end on SIGTERM and SIGINT with the port free again; on a serial line (a socat pair of
// pseudo-terminals) the same registers in Modbus RTU to unit 1, and its end when the line hangs up.
#include <QEventLoop>
#include <QTimer>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../../common/TempFolder.h"
#include "../../common/WaitEvents.h"
#include "PtyPeers.h"
#include "../pinz/PinzHost.h"
#include "ProgramPeer.h"

namespace {

// The simulator on a free port, up and ready.
using TSimulator = TModbusSimPeer;

// A libmodbus client of the test, connected to 127.0.0.1.
class TClient {
public:
    // Ctx is null when libmodbus cannot make a context, and a failed connect leaves Connected
    // false, so a test asserts Connected before it reads. The timeout of 2 s bounds the wait for
    // each later reply.
    explicit TClient(int port) : Ctx(modbus_new_tcp("127.0.0.1", port)) {
        Connected = Ctx && modbus_connect(Ctx) == 0;
        if (Ctx)
            modbus_set_response_timeout(Ctx, 2, 0);
    }
    // Ctx belongs to this object alone, so a TClient must not be copied: two destructors would
    // free one context.
    ~TClient() {
        if (Ctx) {
            modbus_close(Ctx);
            modbus_free(Ctx);
        }
    }
    // The register's 16 bits fit in an int as 0 to 65535, so -1 can stand for a refused or failed
    // read without hiding a real value. The readers below use the same convention.
    int InputRegister(int address) {
        uint16_t value = 0;
        return modbus_read_input_registers(Ctx, address, 1, &value) == 1 ? value : -1;
    }
    int Holding(int address) {
        uint16_t value = 0;
        return modbus_read_registers(Ctx, address, 1, &value) == 1 ? value : -1;
    }
    int Coil(int address) {
        uint8_t value = 0;
        return modbus_read_bits(Ctx, address, 1, &value) == 1 ? value : -1;
    }
    int DiscreteInput(int address) {
        uint8_t value = 0;
        return modbus_read_input_bits(Ctx, address, 1, &value) == 1 ? value : -1;
    }
    // Registers 30 and 31 hold one 32-bit counter, high word first: words 1 and 2 give 1 * 65536 +
    // 2 = 65538. The high word is widened before the shift because 0x8000 << 16 would not fit in
    // an int.
    int64_t Energy() {
        uint16_t words[2] = {};
        return modbus_read_input_registers(Ctx, 30, 2, words) == 2 ? (int64_t(words[0]) << 16) | words[1]
                                                                   : -1;
    }
    modbus_t* Ctx;
    bool Connected = false;
};

// Whether a server could listen on a TCP port of 127.0.0.1 now (as servers do, connections of an
// earlier one still closing do not count).
bool PortFree(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // With SO_REUSEADDR the bind passes over connections still in TIME_WAIT, but it fails while a
    // socket listens on the port. The probe itself never listens and is closed at once, so it does
    // not hold the port against the next server.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// The local addresses of the listening TCP sockets on a port, as /proc/net/tcp lists them.
std::vector<std::string> ListeningAddresses(int port) {
    std::vector<std::string> found;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char wanted[8];
    // The table writes ports as four upper-case hex digits, so port 5020 is looked for as "139C".
    std::snprintf(wanted, sizeof wanted, "%04X", port);
    while (std::getline(table, line)) {
        char local[64] = {}, remote[64] = {}, state[8] = {};
        if (std::sscanf(line.c_str(), "%*d: %63s %63s %7s", local, remote, state) != 3)
            continue;
        const std::string l = local;
        if (std::string(state) == "0A" && l.substr(l.find(':') + 1) == wanted)
            found.push_back(l.substr(0, l.find(':')));
    }
    return found;
}

// Asks until the condition holds, every 10 ms; false when it does not within ms.
bool Within(int ms, const std::function<bool()>& condition) {
    HostApp();
    return WaitWithEvents(condition, ms, 10);
}

TEST(ModbusSim, ServesTheSampleMetersRegistersToSeveralClients) {
    TSimulator sim;
    ASSERT_GT(sim.Port, 0) << sim.Errors();
    // The whole list is compared, so a second listener on the port, such as one on 00000000, would
    // fail the test too.
    EXPECT_EQ(ListeningAddresses(sim.Port), std::vector<std::string>{"0100007F"}) << "127.0.0.1 only";
    std::vector<std::unique_ptr<TClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<TClient>(sim.Port));
        ASSERT_TRUE(clients.back()->Connected) << i;
    }
    for (auto& c : clients) { // the three are served in turn, each on its open connection
        for (const int address : {10, 110, 210}) {
            // A failed read gives -1, which the lower bound catches as well.
            const int v = c->InputRegister(address);
            EXPECT_GE(v, 2150) << address;
            EXPECT_LE(v, 2450) << address;
        }
        for (const int address : {20, 120, 220}) {
            const int i = c->InputRegister(address);
            EXPECT_GE(i, 5) << address;
            EXPECT_LE(i, 400) << address;
        }
        EXPECT_GT(c->Energy(), 0);
        for (const int address : {40, 41}) {
            const int coil = c->Coil(address);
            EXPECT_TRUE(coil == 0 || coil == 1);
            // One tick may fall between the two reads: the alarm toggles at most every 4 s.
            EXPECT_TRUE(Within(3000, [&] { return c->Coil(address) == c->DiscreteInput(address); }));
        }
    }
    EXPECT_EQ(clients[0]->Holding(50), 15) << "the demand period";
    // Clients 0 and 2 hold separate connections, so reading 30 back shows that the register
    // belongs to the server and not to a connection.
    ASSERT_EQ(modbus_write_register(clients[0]->Ctx, 50, 30), 1);
    EXPECT_EQ(clients[2]->Holding(50), 30) << "what one client writes, another reads";
    uint16_t beyond = 0;
    // libmodbus turns the exception reply into -1 and sets errno; errno is checked at once, before
    // another call can change it.
    EXPECT_EQ(modbus_read_input_registers(clients[1]->Ctx, 300, 1, &beyond), -1);
    EXPECT_EQ(errno, EMBXILADD) << "addresses beyond the tables are refused";
    EXPECT_GT(clients[1]->InputRegister(10), 0) << "the connection stays usable";
}

TEST(ModbusSim, ValuesMoveOnceASecondAndTheAlarmsToggle) {
    TSimulator sim;
    ASSERT_GT(sim.Port, 0);
    TClient client(sim.Port);
    ASSERT_TRUE(client.Connected);
    // The list starts with one reading and takes a value only when it differs from the last, so
    // three entries mean two observed steps, however many polls fell between them. After a good
    // first reading, a failed one would add -1 and break the order checked below.
    std::vector<int64_t> energy = {client.Energy()};
    const int v0[3] = {client.InputRegister(10), client.InputRegister(110), client.InputRegister(210)};
    ASSERT_TRUE(Within(10000, [&] {
        const int64_t e = client.Energy();
        if (e != energy.back())
            energy.push_back(e);
        return energy.size() >= 3;
    })) << "the energy counter moves every second";
    EXPECT_TRUE(std::is_sorted(energy.begin(), energy.end())) << "and only counts up";
    EXPECT_TRUE(Within(20000, [&] {
        return client.InputRegister(10) != v0[0] || client.InputRegister(110) != v0[1] ||
               client.InputRegister(210) != v0[2];
    })) << "the voltages wander";
    bool seen[2] = {};
    EXPECT_TRUE(Within(20000, [&] {
        seen[client.Coil(40) == 1 ? 1 : 0] = true;
        return seen[0] && seen[1];
    })) << "the over-voltage alarm toggles";
}

TEST(ModbusSim, EndsOnSigtermAndSigintAndFreesItsPort) {
    for (const int number : {SIGTERM, SIGINT}) {
        TSimulator sim;
        ASSERT_GT(sim.Port, 0);
        TClient client(sim.Port); // a client still connected does not hold it up
        ASSERT_TRUE(client.Connected);
        EXPECT_FALSE(PortFree(sim.Port));
        sim.Signal(number);
        ASSERT_TRUE(sim.Ended()) << number;
        // QProcess reports a process killed by a signal as a crash, so a normal exit with code 0
        // shows that the program handled the signal and ended by itself.
        EXPECT_TRUE(sim.NormalExit());
        EXPECT_EQ(sim.ExitCode(), 0);
        EXPECT_TRUE(Within(5000, [&] { return PortFree(sim.Port); }));
        // The client keeps its end of the old connection open until the loop body ends, so the new
        // simulator takes the port while that connection still lingers.
        TSimulator again({"--port", QString::number(sim.Port)});
        EXPECT_EQ(again.Port, sim.Port) << "a new one listens on the same port";
    }
}

TEST(ModbusSim, RefusesABadCommandLineAndATakenPort) {
    for (const QStringList& arguments :
         {QStringList{"--port", "70000"}, QStringList{"--port", "12x"}, QStringList{"--port"},
          QStringList{"--verbose"}, QStringList{"--tty"}, QStringList{"--tty", ""},
          QStringList{"--tty", "/tmp/x", "--port", "1"}}) {
        // The cases are a port above 65535, a port with a letter after it, a missing value, an
        // unknown option, a missing and an empty device, and both options together. Ended() comes
        // before Errors(), because it collects what the program wrote.
        TProgramPeer sim(QV_MODBUSSIM_PROGRAM, arguments);
        ASSERT_TRUE(sim.Ended());
        EXPECT_EQ(sim.ExitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_NE(sim.Errors().find("usage: qvmodbussim [--port N]"), std::string::npos);
        EXPECT_NE(sim.Errors().find("qvmodbussim --tty DEVICE"), std::string::npos);
    }
    TSimulator first;
    ASSERT_GT(first.Port, 0);
    TProgramPeer second(QV_MODBUSSIM_PROGRAM, {"--port", QString::number(first.Port)});
    ASSERT_TRUE(second.Ended());
    EXPECT_EQ(second.ExitCode(), 1);
    EXPECT_NE(second.Errors().find("cannot listen on 127.0.0.1:" + std::to_string(first.Port)),
              std::string::npos)
        << second.Errors();
    EXPECT_TRUE(first.Running());
}

// The test's own Modbus RTU master on a serial line (9600 baud, 8 data bits, no parity, 2 stop bits).
class TLineClient {
public:
    // The unit number goes into the requests, so it is set before the first one. The timeout of 1
    // s is what ends the wait when no unit answers.
    TLineClient(const std::string& device, int unit) : Ctx(modbus_new_rtu(device.c_str(), 9600, 'N', 8, 2)) {
        Connected = Ctx && modbus_set_slave(Ctx, unit) == 0 && modbus_connect(Ctx) == 0;
        if (Ctx)
            modbus_set_response_timeout(Ctx, 1, 0);
    }
    ~TLineClient() {
        if (Ctx) {
            modbus_close(Ctx);
            modbus_free(Ctx);
        }
    }
    modbus_t* Ctx;
    bool Connected = false;
};

TEST(ModbusSim, OnASerialLineAnswersUnitOneInRtuUntilTheLineHangsUp) {
    TTempFolder folder("qv-sim-line-");
    TSocatPair line(folder.path);
    line.Start();
    TProgramPeer sim(QV_MODBUSSIM_PROGRAM, {"--tty", QString::fromStdString(line.A)});
    EXPECT_EQ(sim.WaitForLine("ready "), "ready " + line.A) << sim.Errors();
    {
        // The block closes this master before the next one opens the same end of the line.
        TLineClient client(line.B, 1);
        ASSERT_TRUE(client.Connected);
        uint16_t words[2] = {};
        for (const int address : {10, 110, 210}) {
            ASSERT_EQ(modbus_read_input_registers(client.Ctx, address, 1, words), 1) << address;
            EXPECT_GE(words[0], 2150) << address;
            EXPECT_LE(words[0], 2450) << address;
        }
        ASSERT_EQ(modbus_read_input_registers(client.Ctx, 30, 2, words), 2);
        EXPECT_GT((int64_t(words[0]) << 16) | words[1], 0) << "the energy";
        // A start value outside 0 and 1 makes the check fail if the read leaves it untouched.
        uint8_t coil = 9;
        ASSERT_EQ(modbus_read_bits(client.Ctx, 40, 1, &coil), 1);
        EXPECT_LE(coil, 1);
        ASSERT_EQ(modbus_read_registers(client.Ctx, 50, 1, words), 1);
        EXPECT_EQ(words[0], 15) << "the demand period";
        ASSERT_EQ(modbus_write_register(client.Ctx, 50, 30), 1);
        ASSERT_EQ(modbus_read_registers(client.Ctx, 50, 1, words), 1);
        EXPECT_EQ(words[0], 30) << "what the master wrote";
        EXPECT_EQ(modbus_read_input_registers(client.Ctx, 300, 1, words), -1);
        EXPECT_EQ(errno, EMBXILADD) << "addresses beyond the tables are refused";
    }
    {
        TLineClient other(line.B, 2);
        ASSERT_TRUE(other.Connected);
        uint16_t word = 0;
        // Unlike the refused address, which gets an exception reply, this request gets silence,
        // and the client's own timeout sets errno.
        EXPECT_EQ(modbus_read_input_registers(other.Ctx, 10, 1, &word), -1);
        EXPECT_EQ(errno, ETIMEDOUT) << "another unit's request goes unanswered";
    }
    // Still running here, so the end that follows comes from the hang-up; its code is 1, where a
    // signal gives 0.
    EXPECT_TRUE(sim.Running());
    line.Stop();
    ASSERT_TRUE(sim.Ended()) << "the line hung up";
    EXPECT_EQ(sim.ExitCode(), 1);
    EXPECT_NE(sim.Errors().find("the line " + line.A + " hung up"), std::string::npos) << sim.Errors();
}

TEST(ModbusSim, OnASerialLineEndsOnSigtermAndRefusesALineThatIsNotThere) {
    TTempFolder folder("qv-sim-line-");
    TSocatPair line(folder.path);
    line.Start();
    {
        TProgramPeer sim(QV_MODBUSSIM_PROGRAM, {"--tty", QString::fromStdString(line.A)});
        // The signal waits for the ready line, since one sent earlier could reach the program
        // while it is still starting.
        ASSERT_FALSE(sim.WaitForLine("ready ").empty()) << sim.Errors();
        sim.Signal(SIGTERM);
        ASSERT_TRUE(sim.Ended());
        EXPECT_TRUE(sim.NormalExit());
        EXPECT_EQ(sim.ExitCode(), 0);
    }
    const std::string missing = (folder.path / "none").string();
    TProgramPeer absent(QV_MODBUSSIM_PROGRAM, {"--tty", QString::fromStdString(missing)});
    ASSERT_TRUE(absent.Ended());
    EXPECT_EQ(absent.ExitCode(), 1);
    EXPECT_NE(absent.Errors().find("cannot open " + missing), std::string::npos) << absent.Errors();
}

} // namespace
