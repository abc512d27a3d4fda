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

class MbmPortLink : public TMbmPlugins {
protected:
    MbmPortLink() : TMbmPlugins(QV_BIN_DIR "/Plugin/QVportLink.so") {}
    void SetUp() override {
        ASSERT_TRUE(Slave.Ready());
        ASSERT_NE(PortLib.Module, nullptr);
        auto setSource = reinterpret_cast<void (*)(std::vector<TComPortInfo> (*)())>(
            dlsym(PortLib.Module, "QVportLinkSetPortSource"));
        ASSERT_NE(setSource, nullptr);
        {
            std::lock_guard lock(LineGuard);
            LinePath = Pair.B();
        }
        setSource(TestLines);
        Make(ntNoParent, 0);
        pugi::xml_node node = Settings.append_child("Port0");
        node.append_child("Port").text().set(Pair.B().c_str());
        node.append_child("Baudrate").text().set("115200");
        node.append_child("StopBits").text().set("0");
        Port->ReadConfig(node, prDevice);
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

} // namespace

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
    MbmExpectExchanges(Master, {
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
