// End to end through real plug-ins: children's requests through the master plug-in, in RTU carried
// by the RS-232 port plug-in on a socat pty pair to a libmodbus RTU slave, and in Modbus TCP carried
// by the TCP/IP port plug-in to a libmodbus TCP slave on 127.0.0.1.
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsFindCOM.h"
#include "MbmPlugins.h"
#include "MbmTestBytes.h"

namespace {

std::mutex LineGuard;
std::string LinePath;

std::vector<TComPortInfo> TestLines() {
    std::lock_guard lock(LineGuard);
    return {{LinePath, "socat"}};
}

class MbmPortLink : public testing::Test {
protected:
    void SetUp() override {
        EnsureMbmTestApp();
        ASSERT_TRUE(Slave.Ready());
        ASSERT_TRUE(PortLib.Module && MasterLib.Module);
        auto setSource = reinterpret_cast<void (*)(std::vector<TComPortInfo> (*)())>(
            dlsym(PortLib.Module, "QVportLinkSetPortSource"));
        ASSERT_NE(setSource, nullptr);
        {
            std::lock_guard lock(LineGuard);
            LinePath = Pair.B();
        }
        setSource(TestLines);
        Port = PortLib.Entries.Create(QCoreApplication::instance(), nullptr, ntNoParent, false, nullptr);
        ASSERT_NE(Port, nullptr);
        pugi::xml_node node = Settings.append_child("Port0");
        node.append_child("Port").text().set(Pair.B().c_str());
        node.append_child("Baudrate").text().set("115200");
        node.append_child("StopBits").text().set("0");
        Port->ReadConfig(node, prDevice);
        Master = MasterLib.Entries.Create(QCoreApplication::instance(), Port, ntDevice, false, nullptr);
        ASSERT_NE(Master, nullptr);
        (*Master->PropList)[5]->ItemIndex = 0; // RTU
        (*Master->PropList)[6]->SetValue("1000");
        ASSERT_EQ(Master->Connect(nullptr), 1);
        ASSERT_EQ(Port->Connected, 1);
    }
    void TearDown() override {
        if (Master) {
            Master->Disconnect();
            MasterLib.Entries.Delete(Master);
        }
        if (Port)
            PortLib.Entries.Delete(Port);
    }

    TSerialPair Pair;
    TLibmodbusSlave Slave{Pair.A()};
    TPluginLib PortLib{QV_BIN_DIR "/Plugin/QVportLink.so"};
    TPluginLib MasterLib{QV_BIN_DIR "/Plugin/QVpollDeck.so"};
    pugi::xml_document Settings;
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
};

} // namespace

TEST_F(MbmPortLink, FunctionCodesAndExceptionsReachTheChildsHandler) {
    const struct {
        uint8_t Function;
        uint16_t Address;
        uint16_t Quantity;
        const char* Data;
        int Length; // -1: an error code
        const char* Reply;
    } exchanges[] = {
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
    };
    for (const auto& e : exchanges) {
        SCOPED_TRACE(testing::Message() << int(e.Function) << " at " << e.Address);
        TMbmChild child;
        child.Request(Master, e.Function, e.Address, e.Quantity, 1, Hex(e.Data));
        ASSERT_EQ(child.Calls, 1);
        EXPECT_EQ(child.Sender, Master);
        EXPECT_EQ(child.Length, e.Length);
        EXPECT_EQ(child.Data, Hex(e.Reply));
    }
}

TEST_F(MbmPortLink, ChildrenTakeTurnsAndATimedOutOneGetsNoOtherAnswer) {
    TMbmChild first, second, quitter;
    constexpr int Rounds = 10;
    int firstOk = 0, secondOk = 0;
    std::thread other([&] {
        for (int i = 0; i < Rounds; ++i) {
            second.Request(Master, 4, 5, 1);
            secondOk += second.Data == MbmRegisters({1005});
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        first.Request(Master, 3, 7, 2);
        firstOk += first.Data == MbmRegisters({7, 8});
    }
    other.join();
    EXPECT_EQ(firstOk, Rounds);
    EXPECT_EQ(secondOk, Rounds);

    (*Master->PropList)[6]->SetValue("200");
    ASSERT_EQ(Master->PropertyChange((*Master->PropList)[6], 6, pcTextCommitted, nullptr), crSuccess);
    quitter.Request(Master, 3, 0x0E00, 1); // the slave stays silent
    EXPECT_EQ(quitter.Data, std::vector<uint8_t>{20});
    first.Request(Master, 3, 9, 1);
    EXPECT_EQ(first.Data, MbmRegisters({9}));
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

namespace {

int ConnectedOf(const TPinzQV* object) {
    return std::atomic_ref<const int32_t>(object->Connected).load();
}

class MbmWireLink : public testing::Test {
protected:
    void SetUp() override {
        EnsureMbmTestApp();
        ASSERT_TRUE(Slave.Ready());
        ASSERT_TRUE(PortLib.Module && MasterLib.Module);
        Port = PortLib.Entries.Create(QCoreApplication::instance(), nullptr, ntDevice, false, nullptr);
        ASSERT_NE(Port, nullptr);
        TPropList& rows = *Port->PropList;
        rows[5]->ItemIndex = 1; // client
        ASSERT_EQ(Port->PropertyChange(rows[5], 5, pcChoicePicked, nullptr), crSuccessUpdate);
        rows[7]->SetValue(std::to_string(Slave.Port()));
        ASSERT_EQ(Port->PropertyChange(rows[7], 7, pcTextCommitted, nullptr), crSuccess);
        rows[11]->ItemIndex = 0; // no reconnection
        ASSERT_EQ(Port->PropertyChange(rows[11], 11, pcChoicePicked, nullptr), crSuccessUpdate);
        Master = MasterLib.Entries.Create(QCoreApplication::instance(), Port, ntDevice, false, nullptr);
        ASSERT_NE(Master, nullptr);
        (*Master->PropList)[5]->ItemIndex = 2; // Modbus TCP
        (*Master->PropList)[6]->SetValue("1000");
        // The client connects in the background: the master connects once the port has.
        ASSERT_EQ(Master->Connect(nullptr), 2);
        ASSERT_TRUE(MbmWaitFor([&] { return ConnectedOf(Port) == 1; }));
        ASSERT_EQ(Master->Connect(nullptr), 1);
    }
    void TearDown() override {
        if (Master) {
            Master->Disconnect();
            MasterLib.Entries.Delete(Master);
        }
        if (Port)
            PortLib.Entries.Delete(Port);
    }

    TLibmodbusSlave Slave;
    TPluginLib PortLib{QV_BIN_DIR "/Plugin/QVwireLink.so"};
    TPluginLib MasterLib{QV_BIN_DIR "/Plugin/QVpollDeck.so"};
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
};

} // namespace

TEST_F(MbmWireLink, ChildrenGetTheirAnswersAndErrorsOverTcp) {
    const struct {
        uint8_t Function;
        uint16_t Address;
        uint16_t Quantity;
        const char* Data;
        int Length;
        const char* Reply;
    } exchanges[] = {
        {3, 5, 3, "", 6, "00 05 00 06 00 07"},
        {16, 40, 2, "AB CD 00 01", 2, "00 02"},
        {3, 40, 2, "", 4, "AB CD 00 01"},
        {15, 30, 10, "FF 03", 4, "00 1E 00 0A"},
        {1, 30, 10, "", 2, "FF 03"},
        {3, 0x0F03, 1, "", -1, "03"},
        {3, 0x0E04, 1, "", 2, "AA AA"}, // a reply to another transaction comes first
    };
    for (const auto& e : exchanges) {
        SCOPED_TRACE(testing::Message() << int(e.Function) << " at " << e.Address);
        TMbmChild child;
        child.Request(Master, e.Function, e.Address, e.Quantity, 1, Hex(e.Data));
        ASSERT_EQ(child.Calls, 1);
        EXPECT_EQ(child.Length, e.Length);
        EXPECT_EQ(child.Data, Hex(e.Reply));
    }
}

TEST_F(MbmWireLink, ChildrenTakeTurnsAndOneThatGaveUpGetsNoOtherAnswer) {
    TMbmChild first, second, quitter;
    constexpr int Rounds = 10;
    int firstOk = 0, secondOk = 0;
    std::thread other([&] {
        for (int i = 0; i < Rounds; ++i) {
            second.Request(Master, 4, 5, 1);
            secondOk += second.Data == MbmRegisters({1005});
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        first.Request(Master, 3, 7, 2);
        firstOk += first.Data == MbmRegisters({7, 8});
    }
    other.join();
    EXPECT_EQ(firstOk, Rounds);
    EXPECT_EQ(secondOk, Rounds);

    quitter.Request(Master, 3, 20, 1, 0); // does not wait: its reply comes late
    first.Request(Master, 3, 30, 2);
    EXPECT_EQ(first.Data, MbmRegisters({30, 31}));
    EXPECT_EQ(quitter.Calls, 0);
}
