// The master plug-in's tests: plug-in libraries loaded as the host loads them, and a child plug-in's
// side of a request.
#pragma once
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MbmPeers.h"
#include "MbmTestBytes.h"
#include "PinzLoader.h"
#include "QVClosure.h"
#include "TMbmRequest.h"
#include "../common/EventWait.h"

// The one application object of the test process (the plug-ins make their forms with it).
inline void EnsureMbmTestApp() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_QVpollDeck";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
}

// Runs the event loop until the test holds or the time runs out.
template <typename Test> bool MbmWaitFor(Test test, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return WaitForEvents(test, int(limit.count()));
}

struct TPluginLib {
    explicit TPluginLib(const char* path) { Module = PINZ_LoadDll(path, Entries); }
    ~TPluginLib() { PINZ_FreeDll(Module); }
    TPluginLib(const TPluginLib&) = delete;
    TPluginLib& operator=(const TPluginLib&) = delete;
    void* Module = nullptr;
    TPinzEntries Entries;
};

// A child plug-in's side: its read handler records what the master hands it.
struct TMbmChild {
    void OnRead(void* sender, int code, int length, const void* data) {
        std::lock_guard lock(Guard);
        Sender = sender;
        ++Calls;
        Length = length;
        const auto* bytes = static_cast<const uint8_t*>(data);
        Data.assign(bytes, bytes + (length > 0 ? length : 1));
    }
    DoNotifyUpdate Handler() { return MakeClosure<DoNotifyUpdate, &TMbmChild::OnRead>(this); }
    // One request the way a child sends it: register, send under the port lock, remove.
    void Request(TPinzQV* master, uint8_t function, uint16_t address, uint16_t quantity, uint8_t wait = 1,
                 std::vector<uint8_t> data = {}) {
        std::lock_guard lock(master->Parent->Lock);
        TMbmRequest request;
        request.SlaveAddr = 1;
        request.Function = function;
        request.RegAddr = address;
        request.Quantity = quantity;
        request.WaitAnswer = wait;
        request.Data = data.data();
        request.DataCount = uint8_t(data.size());
        TMbmSendRecord record;
        record.Request = &request;
        master->SetAddReadEvent(master, Handler());
        master->SendData(&record, 16); // "four 32-bit words": the master does not read the length
        master->SetDelReadEvent(master, Handler());
    }
    std::mutex Guard;
    void* Sender = nullptr;
    int Calls = 0;
    int Length = 0;
    std::vector<uint8_t> Data;
};

// Big-endian register values as the master delivers them.
inline std::vector<uint8_t> MbmRegisters(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes;
    for (const uint16_t v : values) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v & 0xFF));
    }
    return bytes;
}

// One request of a child and what its handler must receive.
struct TMbmExchange {
    uint8_t Function;
    uint16_t Address;
    uint16_t Quantity;
    const char* Data; // hex bytes sent
    int Length;       // -1: an error code
    const char* Reply; // hex bytes delivered: data bytes or the error code
};

// Sends each request as a child and checks what reached its handler.
inline void MbmExpectExchanges(TPinzQV* master, std::initializer_list<TMbmExchange> exchanges) {
    for (const TMbmExchange& e : exchanges) {
        SCOPED_TRACE(testing::Message() << int(e.Function) << " at " << e.Address);
        TMbmChild child;
        child.Request(master, e.Function, e.Address, e.Quantity, 1, Hex(e.Data));
        ASSERT_EQ(child.Calls, 1);
        EXPECT_EQ(child.Sender, master);
        EXPECT_EQ(child.Length, e.Length);
        EXPECT_EQ(child.Data, Hex(e.Reply));
    }
}

// Two children on two threads send in turns through the port lock; each gets only its own answers.
inline void MbmExpectTurns(TPinzQV* master, int rounds) {
    TMbmChild first, second;
    int firstOk = 0, secondOk = 0;
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            second.Request(master, 4, 5, 1);
            secondOk += second.Data == MbmRegisters({1005});
        }
    });
    for (int i = 0; i < rounds; ++i) {
        first.Request(master, 3, 7, 2);
        firstOk += first.Data == MbmRegisters({7, 8});
    }
    other.join();
    EXPECT_EQ(firstOk, rounds);
    EXPECT_EQ(secondOk, rounds);
    EXPECT_EQ(first.Calls, rounds);
    EXPECT_EQ(second.Calls, rounds);
}

// A port plug-in and a master below it, both deleted after the test.
class TMbmPlugins : public testing::Test {
protected:
    explicit TMbmPlugins(const char* portLibrary) : PortLib(portLibrary) {}
    // The port object (node type nodeType, no parent) and the master below it with the protocol
    // choice (0 RTU, 2 Modbus TCP) and a time-out of 1000 ms.
    void Make(int nodeType, int protocol) {
        EnsureMbmTestApp();
        ASSERT_TRUE(PortLib.Module && MasterLib.Module);
        Port = PortLib.Entries.Create(QCoreApplication::instance(), nullptr, nodeType, false, nullptr);
        ASSERT_NE(Port, nullptr);
        Master = MasterLib.Entries.Create(QCoreApplication::instance(), Port, ntDevice, false, nullptr);
        ASSERT_NE(Master, nullptr);
        (*Master->PropList)[5]->ItemIndex = protocol;
        (*Master->PropList)[6]->SetValue("1000");
    }
    void TearDown() override {
        if (Master) {
            Master->Disconnect();
            MasterLib.Entries.Delete(Master);
        }
        if (Port)
            PortLib.Entries.Delete(Port);
    }

    TPluginLib PortLib;
    TPluginLib MasterLib{QV_BIN_DIR "/Plugin/QVpollDeck.so"};
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
};

// A master in Modbus TCP below the test port plug-in, which reaches a libmodbus slave on 127.0.0.1.
class TMbmPluginFixture : public TMbmPlugins {
protected:
    TMbmPluginFixture() : TMbmPlugins(QV_TEST_PORT_PLUGIN) {}
    void SetUp() override {
        ASSERT_TRUE(Slave.Ready());
        Make(ntNoParent, 2);
        (*Port->PropList)[1]->SetValue(std::to_string(Slave.Port()));
    }

    TLibmodbusSlave Slave;
};
