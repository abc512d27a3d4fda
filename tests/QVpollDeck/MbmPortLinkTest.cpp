// End to end through real plug-ins: children's requests through the master plug-in, in RTU carried
// by the RS-232 port plug-in on a socat pty pair to a libmodbus RTU slave, and in Modbus TCP carried
// by the TCP/IP port plug-in to a libmodbus TCP slave on 127.0.0.1. Both ports let the master's wait
// read the reply itself; with a scripted slave, what another child of the port sees and how a wait
// ends when the link does.
#include <arpa/inet.h>
#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../common/HandOverChecks.h"
#include "ClsFindCOM.h"
#include "MbmFakeSlave.h"
#include "MbmError.h"
#include "MbmFraming.h"
#include "MbmPeers.h"
#include "MbmPlugins.h"
#include "PinzCodes.h"
#include "QVDirectRead.h"

namespace {

std::mutex LineGuard;
std::string LinePath;

std::vector<TComPortInfo> TestLines() {
    std::lock_guard lock(LineGuard);
    return {{LinePath, "socat"}};
}

int ConnectedOf(const TPinzQV* object) {
    return std::atomic_ref<const int32_t>(object->Connected).load();
}

// Points the loaded RS-232 port object at device (115200 8N1), listed as the only line.
bool UseSerialLine(const TPluginLib& library, TPinzQV* port, const std::string& device,
                   pugi::xml_document& settings) {
    auto setSource = reinterpret_cast<void (*)(std::vector<TComPortInfo>(*)())>(
        dlsym(library.Module, "QVportLinkSetPortSource"));
    if (!setSource)
        return false;
    {
        std::lock_guard lock(LineGuard);
        LinePath = device;
    }
    setSource(TestLines);
    pugi::xml_node node = settings.append_child("Port0");
    node.append_child("Port").text().set(device.c_str());
    node.append_child("Baudrate").text().set("115200");
    node.append_child("StopBits").text().set("0");
    port->ReadConfig(node, prDevice);
    return true;
}

class MbmPortLink : public TMbmPlugins {
protected:
    MbmPortLink() : TMbmPlugins(QV_BIN_DIR "/Plugin/QVportLink.so") {}
    void SetUp() override {
        ASSERT_TRUE(Slave.Ready());
        ASSERT_NE(PortLib.Module, nullptr);
        Make(ntNoParent, 0);
        ASSERT_TRUE(UseSerialLine(PortLib, Port, Pair.B(), Settings));
        ASSERT_EQ(Master->Connect(nullptr), 1);
        ASSERT_EQ(Port->Connected, 1);
    }

    TSerialPair Pair;
    TLibmodbusSlave Slave{Pair.A()};
    pugi::xml_document Settings;
};

class MbmWireLink : public TMbmPlugins {
protected:
    MbmWireLink() : TMbmPlugins(QV_BIN_DIR "/Plugin/QVwireLink.so") {}
    void SetUp() override {
        ASSERT_TRUE(Slave.Ready());
        Make(ntDevice, 2);
        TPropList& rows = *Port->PropList;
        rows[5]->ItemIndex = 1; // client
        ASSERT_EQ(Port->PropertyChange(rows[5], 5, pcChoicePicked, nullptr), crSuccessUpdate);
        rows[7]->SetValue(std::to_string(Slave.Port()));
        ASSERT_EQ(Port->PropertyChange(rows[7], 7, pcTextCommitted, nullptr), crSuccess);
        rows[11]->ItemIndex = 0; // no reconnection
        ASSERT_EQ(Port->PropertyChange(rows[11], 11, pcChoicePicked, nullptr), crSuccessUpdate);
        // The client connects in the background (2): the master connects once the port has.
        const int result = Master->Connect(nullptr);
        ASSERT_TRUE(result == 1 || result == 2) << result;
        if (result == 2) {
            ASSERT_TRUE(MbmWaitFor([&] { return ConnectedOf(Port) == 1; }));
            ASSERT_EQ(Master->Connect(nullptr), 1);
        }
    }

    TLibmodbusSlave Slave;
};

// A project's RS-232 node that names a pseudo-terminal as the system names it (/dev/pts/N): the
// port is taken as stored, with the machine's own port list, and carries RTU to a pymodbus slave.
class MbmProjectPty : public TMbmPlugins {
protected:
    MbmProjectPty() : TMbmPlugins(QV_BIN_DIR "/Plugin/QVportLink.so") {}
    void SetUp() override {
        ASSERT_TRUE(Slave.Ready());
        ASSERT_NE(PortLib.Module, nullptr);
        auto setSource = reinterpret_cast<void (*)(std::vector<TComPortInfo>(*)())>(
            dlsym(PortLib.Module, "QVportLinkSetPortSource"));
        ASSERT_NE(setSource, nullptr);
        setSource(nullptr); // the machine's ports, as the host sees them
        Make(ntNoParent, 0);
    }

    TSerialPair Pair;
    std::string Device = std::filesystem::canonical(Pair.B()).string();
    TPymodbusAsciiSlave Slave{Pair.A(), true};
};

} // namespace

TEST_F(MbmProjectPty, APseudoTerminalNamedInTheProjectPollsAnRtuSlave) {
    ASSERT_EQ(Device.rfind("/dev/pts/", 0), 0u) << Device;
    pugi::xml_document project;
    pugi::xml_node node = project.append_child("Property");
    node.append_child("Port").text().set(Device.c_str());
    node.append_child("Baudrate").text().set("115200");
    node.append_child("StopBits").text().set("0");
    Port->ReadConfig(node, prDevice);
    pugi::xml_document saved;
    Port->WriteConfig(saved.append_child("Property"));
    EXPECT_EQ(std::string(saved.first_child().child_value("Port")), Device) << "kept as the project names it";
    ASSERT_EQ(Master->Connect(nullptr), 1);
    ASSERT_EQ(ConnectedOf(Port), 1);
    for (int round = 0; round < 3; ++round)
        MbmExpectExchanges(Master, {
                                       {3, 10, 3, "", 6, "00 0A 00 0B 00 0C"},
                                       {4, 5, 2, "", 4, "03 ED 03 EE"},
                                       {1, 0, 8, "", 1, "49"},
                                   });
}

TEST_F(MbmPortLink, FunctionCodesAndExceptionsReachTheChildsHandler) {
    MbmExpectExchanges(Master, {
                                   {1, 0, 10, "", 2, "49 02"},
                                   {2, 0, 10, "", 2, "55 01"},
                                   {3, 5, 3, "", 6, "00 05 00 06 00 07"},
                                   {4, 0, 2, "", 4, "03 E8 03 E9"},
                                   {5, 10, 1, "FF 00", 2, "FF 00"},
                                   {6, 20, 1, "12 34", 2, "12 34"},
                                   {15, 30, 10, "FF 03", 4, "00 1E 00 0A"},
                                   {16, 40, 2, "AB CD 00 01", 2, "00 02"},
                                   {3, 40, 2, "", 4, "AB CD 00 01"},
                                   {1, 30, 10, "", 2, "FF 03"},
                                   {3, 0x0F02, 1, "", -1, "02"},
                                   {3, 0x0F04, 1, "", -1, "04"},
                               });
}

TEST_F(MbmPortLink, ChildrenTakeTurnsAndATimedOutOneGetsNoOtherAnswer) {
    MbmExpectTurns(Master, 10);
    (*Master->PropList)[6]->SetValue("200");
    ASSERT_EQ(Master->PropertyChange((*Master->PropList)[6], 6, pcTextCommitted, nullptr), crSuccess);
    TMbmChild quitter, next;
    quitter.Request(Master, 3, 0x0E00, 1); // the slave stays silent
    EXPECT_EQ(quitter.Data, std::vector<uint8_t>{20});
    // The answered request gets a bound that a loaded machine cannot miss.
    (*Master->PropList)[6]->SetValue("5000");
    ASSERT_EQ(Master->PropertyChange((*Master->PropList)[6], 6, pcTextCommitted, nullptr), crSuccess);
    next.Request(Master, 3, 9, 1);
    EXPECT_EQ(next.Data, MbmRegisters({9}));
    EXPECT_EQ(quitter.Calls, 1);
}

TEST_F(MbmPortLink, DisconnectTellsTheChildrenTheLinkDropped) {
    TMbmChild child;
    Master->SetAddReadEvent(Master, child.Handler());
    Master->Disconnect();
    EXPECT_EQ(Port->Connected, 0);
    ASSERT_EQ(child.Calls, 1);
    EXPECT_EQ(child.Data, std::vector<uint8_t>{10});
    ASSERT_EQ(Master->Connect(nullptr), 1);
    child.Request(Master, 4, 0, 1);
    EXPECT_EQ(child.Data, MbmRegisters({1000}));
}

TEST_F(MbmWireLink, ChildrenGetTheirAnswersAndErrorsOverTcp) {
    MbmExpectExchanges(Master,
                       {
                           {3, 5, 3, "", 6, "00 05 00 06 00 07"},
                           {16, 40, 2, "AB CD 00 01", 2, "00 02"},
                           {3, 40, 2, "", 4, "AB CD 00 01"},
                           {15, 30, 10, "FF 03", 4, "00 1E 00 0A"},
                           {1, 30, 10, "", 2, "FF 03"},
                           {3, 0x0F03, 1, "", -1, "03"},
                           {3, 0x0E04, 1, "", 2, "AA AA"}, // a reply to another transaction comes first
                       });
}

TEST_F(MbmWireLink, ChildrenTakeTurnsAndOneThatGaveUpGetsNoOtherAnswer) {
    MbmExpectTurns(Master, 10);
    TMbmChild quitter, next;
    quitter.Request(Master, 3, 20, 1, 0); // does not wait: its reply comes late
    next.Request(Master, 3, 30, 2);
    EXPECT_EQ(next.Data, MbmRegisters({30, 31}));
    EXPECT_EQ(quitter.Calls, 0);
}

namespace {

// A listening socket on 127.0.0.1 at a free port.
class TLoopbackListener {
public:
    TLoopbackListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~TLoopbackListener() { close(fd_); }
    int Port() const { return port_; }
    // The connection that came, or -1 when none came within the bound.
    int Accept() {
        pollfd in = {fd_, POLLIN, 0};
        return poll(&in, 1, 10000) == 1 ? accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }

private:
    int fd_;
    int port_ = 0;
};

// Another child of the port: it keeps every block the port hands it, with the handing thread.
struct TPortChild {
    void OnRead(void*, int, int length, const void* data) {
        Log.Add(static_cast<const uint8_t*>(data), length);
    }
    DoNotifyUpdate Handler() { return MakeClosure<DoNotifyUpdate, &TPortChild::OnRead>(this); }
    THandOverLog Log;
};

// A master below a real port plug-in whose peer is a slave the test scripts: on a socat pty pair for
// the RS-232 port (RTU), on a loopback connection for the TCP/IP port (Modbus TCP). Another child of
// the port sees what the port receives.
class MbmPortTurn : public TMbmPlugins, public testing::WithParamInterface<bool> {
protected:
    MbmPortTurn()
        : TMbmPlugins(Tcp() ? QV_BIN_DIR "/Plugin/QVwireLink.so" : QV_BIN_DIR "/Plugin/QVportLink.so") {}
    static bool Tcp() { return GetParam(); }
    void SetUp() override {
        const int fd = Tcp() ? ConnectTcp() : ConnectSerial();
        ASSERT_GE(fd, 0);
        Slave = std::make_unique<TFakeSlave>(fd, Tcp() ? 3 : 1, [this](const auto& request, int index) {
            std::lock_guard lock(Guard);
            return Script ? Script(request, index) : std::vector<uint8_t>{};
        });
        Port->SetAddReadEvent(Port, Other.Handler());
        SetTimeoutMs(5000); // a bound on answered requests; the vanishing peers set their own
    }
    void TearDown() override {
        Slave.reset();
        TMbmPlugins::TearDown();
    }
    int ConnectTcp() {
        Make(ntDevice, 2);
        TPropList& rows = *Port->PropList;
        rows[5]->ItemIndex = 1; // client
        Port->PropertyChange(rows[5], 5, pcChoicePicked, nullptr);
        rows[7]->SetValue(std::to_string(Listener.Port()));
        Port->PropertyChange(rows[7], 7, pcTextCommitted, nullptr);
        rows[11]->ItemIndex = 0; // no reconnection
        Port->PropertyChange(rows[11], 11, pcChoicePicked, nullptr);
        if (Master->Connect(nullptr) != 1 &&
            !(MbmWaitFor([&] { return std::atomic_ref<const int32_t>(Port->Connected).load() == 1; }) &&
              Master->Connect(nullptr) == 1))
            return -1;
        return Listener.Accept();
    }
    int ConnectSerial() {
        Pair = std::make_unique<TSerialPair>();
        Make(ntNoParent, 0);
        if (!UseSerialLine(PortLib, Port, Pair->B(), Settings) || Master->Connect(nullptr) != 1)
            return -1;
        return OpenRawPeer(Pair->A());
    }
    // A reply frame of the framing, to the request's transaction.
    static std::vector<uint8_t> Reply(const std::vector<uint8_t>& request, const char* message) {
        const uint16_t tid = Tcp() ? uint16_t(request[0] << 8 | request[1]) : 0;
        return MbmFraming(Tcp() ? 3 : 1).Frame(Hex(message), tid);
    }
    void SetTimeoutMs(int ms) {
        TPropValue* row = (*Master->PropList)[6];
        row->SetValue(std::to_string(ms));
        ASSERT_EQ(Master->PropertyChange(row, 6, pcTextCommitted, nullptr), crSuccess);
    }
    void ExpectVanishDuringAWait(bool half);
    // Waits until the port's reader thread has ended handing a block on: a turn is taken and given
    // back. (A requester waits for the reader only a few milliseconds and then leaves the reply to
    // it, which a loaded machine can make it do.)
    bool ReaderRests() {
        TPinDevice command(pcmDirectRead);
        PinzSendCommand(Port, command);
        TDirectRead* direct = PinzReply<pcmDirectRead>(command);
        return direct && MbmWaitFor([direct] {
                   if (!direct->Take())
                       return false;
                   direct->Give();
                   return true;
               });
    }
    // A child's request on a thread of its own, which the test waits for.
    void RequestAside(TMbmChild& child, uint16_t address) {
        Aside = std::thread([this, &child, address] {
            child.Request(Master, 3, address, 1);
            Done = true;
        });
    }

    TLoopbackListener Listener;
    std::unique_ptr<TSerialPair> Pair;
    pugi::xml_document Settings;
    std::mutex Guard; // Script
    TFakeSlave::THandler Script;
    std::unique_ptr<TFakeSlave> Slave;
    TPortChild Other;
    std::thread Aside;
    std::atomic<bool> Done{false};
};

std::string PortName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "WireLink" : "PortLink";
}

} // namespace

// Bytes the slave sends between requests and the replies the master reads itself reach the port's
// other child too, each once and in the order sent: the bytes between on the port's reader thread,
// each reply on the thread that requested it (as a unit's acquisition thread does); the master's
// child gets its answers.
TEST_P(MbmPortTurn, AnotherChildOfThePortGetsEveryByteOnceInOrder) {
    std::vector<uint8_t> sent; // everything the slave wrote, in order (under Guard)
    {
        std::lock_guard lock(Guard);
        Script = [&](const std::vector<uint8_t>& request, int index) {
            const char* values[] = {"01 03 02 00 64", "01 03 02 00 65", "01 03 02 00 66"};
            const std::vector<uint8_t> reply = Reply(request, values[index % 3]);
            sent.insert(sent.end(), reply.begin(), reply.end());
            return reply;
        };
    }
    const auto sentCount = [&] {
        std::lock_guard lock(Guard);
        return sent.size();
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> between = HandOverBytes(size_t(20 + i), uint32_t(10 + i));
        {
            std::lock_guard lock(Guard);
            sent.insert(sent.end(), between.begin(), between.end());
        }
        Slave->Send(between);
        const size_t replyFrom = sentCount();
        ASSERT_TRUE(Other.Log.WaitBytes(replyFrom));
        ASSERT_TRUE(ReaderRests());
        TMbmChild child;
        std::thread::id requester;
        std::thread([&] {
            requester = std::this_thread::get_id();
            child.Request(Master, 3, uint16_t(i), 1);
        }).join();
        EXPECT_EQ(child.Data, MbmRegisters({uint16_t(100 + i)}));
        const size_t replyTo = sentCount();
        ASSERT_TRUE(Other.Log.WaitBytes(replyTo));
        EXPECT_TRUE(Other.Log.HandedOn(replyFrom - between.size(), replyFrom, requester, false));
        EXPECT_TRUE(Other.Log.HandedOn(replyFrom, replyTo, requester)) << "the reply came through the reader";
    }
    ASSERT_TRUE(Other.Log.WaitBytes(sentCount()));
    std::lock_guard lock(Guard);
    EXPECT_EQ(Other.Log.Bytes(), sent);
    EXPECT_FALSE(Other.Log.Overlapped());
}

// A peer that vanishes while the master waits, before it answers or halfway through its reply:
// the port finds out on its reader thread as it always does, and the wait ends at its time-out with
// 20 or 23, as it did before the master read its replies itself.
void MbmPortTurn::ExpectVanishDuringAWait(bool half) {
    std::vector<uint8_t> request;
    {
        std::lock_guard lock(Guard);
        Script = [&](const std::vector<uint8_t>& rq, int) {
            request = rq;
            return std::vector<uint8_t>{};
        };
    }
    SetTimeoutMs(1000);
    TMbmChild child;
    RequestAside(child, 9);
    ASSERT_TRUE(Slave->WaitForRequests(1));
    if (half) {
        std::vector<uint8_t> reply;
        {
            std::lock_guard lock(Guard);
            reply = Reply(request, "01 03 02 00 09");
        }
        reply.resize(reply.size() / 2);
        Slave->Send(reply);
        ASSERT_TRUE(Other.Log.WaitBytes(reply.size())); // read by the waiting request
    }
    if (Tcp())
        Slave.reset(); // closes its end
    else
        Pair->Stop();
    ASSERT_TRUE(MbmWaitFor([&] { return Done.load(); }));
    Aside.join();
    EXPECT_EQ(child.Data, std::vector<uint8_t>{uint8_t(half ? meRxTimeOut : meTimeOut)});
    EXPECT_EQ(child.Calls, 1);
    EXPECT_TRUE(MbmWaitFor([&] { return std::atomic_ref<const int32_t>(Port->Connected).load() == 0; }))
        << "the port saw its peer go";
}

TEST_P(MbmPortTurn, APeerThatVanishesBeforeItAnswersEndsTheWaitAtItsTimeOut) {
    ExpectVanishDuringAWait(false);
}

TEST_P(MbmPortTurn, APeerThatVanishesHalfwayThroughItsReplyEndsTheWaitAtItsTimeOut) {
    ExpectVanishDuringAWait(true);
}

using MbmWireTurn = MbmPortTurn;

// Disconnecting the master while its request waits ends the wait at once, long before its
// time-out; the children registered with the master are told the link dropped (10). The waiting
// child hears 10 too unless its request has ended and left before that report. (The RS-232 port's
// own disconnect waits for the port lock, which the waiting request holds.)
TEST_P(MbmWireTurn, DisconnectDuringAWaitEndsItAtOnce) {
    SetTimeoutMs(60000);
    TMbmChild watcher, child;
    Master->SetAddReadEvent(Master, watcher.Handler());
    RequestAside(child, 9);
    ASSERT_TRUE(Slave->WaitForRequests(1));
    Master->Disconnect();
    ASSERT_TRUE(MbmWaitFor([&] { return Done.load(); }));
    Aside.join();
    EXPECT_EQ(watcher.Calls, 1);
    EXPECT_EQ(watcher.Data, std::vector<uint8_t>{10});
    EXPECT_LE(child.Calls, 1);
    if (child.Calls == 1) {
        EXPECT_EQ(child.Data, std::vector<uint8_t>{10});
    }
    Master->SetDelReadEvent(Master, watcher.Handler());
}

INSTANTIATE_TEST_SUITE_P(Ports, MbmPortTurn, testing::Bool(), PortName);
INSTANTIATE_TEST_SUITE_P(Tcp, MbmWireTurn, testing::Values(true), PortName);
