// The master plug-in's tests: plug-in libraries loaded as the host loads them, and a child plug-in's
// side of a request.
#pragma once
#include <QApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "MbmPeers.h"
#include "PinzLoader.h"
#include "QVClosure.h"
#include "TMbmRequest.h"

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
    QDeadlineTimer deadline(limit);
    while (!test()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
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
        master->SendData(&record, sizeof record);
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

// A master (Modbus TCP, time-out 1000 ms) below the test port plug-in, which reaches a libmodbus
// slave on 127.0.0.1.
class TMbmPluginFixture : public testing::Test {
protected:
    void SetUp() override {
        EnsureMbmTestApp();
        ASSERT_TRUE(Slave.Ready());
        ASSERT_TRUE(PortLib.Module && MasterLib.Module);
        Port = PortLib.Entries.Create(QCoreApplication::instance(), nullptr, 4, false, nullptr);
        ASSERT_NE(Port, nullptr);
        (*Port->PropList)[1]->SetValue(std::to_string(Slave.Port()));
        Master = MasterLib.Entries.Create(QCoreApplication::instance(), Port, 2, false, nullptr);
        ASSERT_NE(Master, nullptr);
        (*Master->PropList)[5]->ItemIndex = 2; // Modbus TCP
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

    TLibmodbusSlave Slave;
    TPluginLib PortLib{QV_TEST_PORT_PLUGIN};
    TPluginLib MasterLib{QV_BIN_DIR "/Plugin/QVpollDeck.so"};
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
};

