// The master plug-in loaded below a test port plug-in that talks to a libmodbus TCP slave: requests
// of children, turns on one port, settings and the test form's texts.
#include <QApplication>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClsPinzInterface.h"
#include "MbmFormText.h"
#include "MbmPeers.h"
#include "PinzLoader.h"
#include "TMbmRequest.h"

namespace {
// Qt lives from the first test to the last (the plug-ins make their forms with it).
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance())
            App = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { App.reset(); }

private:
    int argc = 1;
    char name[16] = "test_QVpollDeck";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> App;
};
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

struct TLib {
    explicit TLib(const char* path) { Module = PINZ_LoadDll(path, Entries); }
    ~TLib() { PINZ_FreeDll(Module); }
    void* Module = nullptr;
    TPinzEntries Entries;
};

// A child plug-in's side: its read handler records what the master hands it.
struct TChild {
    void OnRead(void* sender, int code, int length, const void* data) {
        std::lock_guard lock(Guard);
        Sender = sender;
        ++Calls;
        Length = length;
        const auto* bytes = static_cast<const uint8_t*>(data);
        Data.assign(bytes, bytes + (length > 0 ? length : 1));
    }
    DoNotifyUpdate Handler() { return MakeClosure<DoNotifyUpdate, &TChild::OnRead>(this); }
    // One request the way a child sends it: register, send under the port lock, remove.
    void Request(TPinzQV* master, uint8_t function, uint16_t address, uint16_t quantity, uint8_t wait = 1) {
        std::lock_guard lock(master->Parent->Lock);
        TMbmRequest request;
        request.SlaveAddr = 1;
        request.Function = function;
        request.RegAddr = address;
        request.Quantity = quantity;
        request.WaitAnswer = wait;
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

class MbmPlugin : public testing::Test {
protected:
    void SetUp() override {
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
    TLib PortLib{QV_TEST_PORT_PLUGIN};
    TLib MasterLib{QV_BIN_DIR "/Plugin/QVpollDeck.so"};
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
};

std::vector<uint8_t> Registers(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes;
    for (const uint16_t v : values) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v & 0xFF));
    }
    return bytes;
}
} // namespace

TEST_F(MbmPlugin, ReadAndExceptionReachTheChildsHandler) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    TChild child;
    child.Request(Master, 3, 10, 3);
    EXPECT_EQ(child.Calls, 1);
    EXPECT_EQ(child.Sender, Master);
    EXPECT_EQ(child.Data, Registers({10, 11, 12}));

    TChild failing;
    failing.Request(Master, 3, 0x0F02, 1);
    ASSERT_EQ(failing.Calls, 1);
    EXPECT_EQ(failing.Length, -1);
    EXPECT_EQ(failing.Data, std::vector<uint8_t>{2});
}

TEST_F(MbmPlugin, DisconnectReportsLinkDroppedOnceAndForgetsHandlers) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    TChild child;
    Master->SetAddReadEvent(Master, child.Handler());
    Master->SetAddReadEvent(Master, child.Handler());
    Master->Disconnect();
    ASSERT_EQ(child.Calls, 1);
    EXPECT_EQ(child.Length, -1);
    EXPECT_EQ(child.Data, std::vector<uint8_t>{10});
    Master->Disconnect();
    EXPECT_EQ(child.Calls, 1);
}

TEST_F(MbmPlugin, TwoChildrenTakeTurnsThroughThePortLock) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    TChild first, second;
    constexpr int Rounds = 20;
    int firstOk = 0, secondOk = 0;
    std::thread other([&] {
        for (int i = 0; i < Rounds; ++i) {
            second.Request(Master, 4, 5, 1);
            secondOk += second.Data == Registers({1005});
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        first.Request(Master, 3, 7, 2);
        firstOk += first.Data == Registers({7, 8});
    }
    other.join();
    EXPECT_EQ(firstOk, Rounds);
    EXPECT_EQ(secondOk, Rounds);
    EXPECT_EQ(first.Calls, Rounds);
    EXPECT_EQ(second.Calls, Rounds);
}

TEST_F(MbmPlugin, AChildThatGaveUpNeverGetsTheNextChildsAnswer) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    TChild quitter, next;
    quitter.Request(Master, 3, 20, 1, 0); // sent without waiting: its reply comes late
    next.Request(Master, 3, 30, 2);
    EXPECT_EQ(quitter.Calls, 0);
    ASSERT_EQ(next.Calls, 1);
    EXPECT_EQ(next.Data, Registers({30, 31}));
}

TEST_F(MbmPlugin, SettingsRoundTripAndPageRules) {
    TPropList& rows = *Master->PropList;
    EXPECT_EQ(Master->PropertyChange(rows[6], 6, pcTextCommitted, nullptr), crSuccess);
    rows[6]->SetValue("60001");
    EXPECT_EQ(Master->PropertyChange(rows[6], 6, pcTextCommitted, nullptr), crRangeError);
    rows[6]->SetValue("abc");
    EXPECT_EQ(Master->PropertyChange(rows[6], 6, pcTextCommitted, nullptr), crInputError);
    rows[6]->SetValue("1500");
    rows[7]->SetValue("101");
    EXPECT_EQ(Master->PropertyChange(rows[7], 7, pcTextCommitted, nullptr), crRangeError);
    rows[7]->SetValue("-1");
    EXPECT_EQ(Master->PropertyChange(rows[7], 7, pcTextCommitted, nullptr), crSuccess);
    rows[5]->ItemIndex = 1;
    EXPECT_EQ(Master->PropertyChange(rows[5], 5, pcChoicePicked, nullptr), crSuccessUpdate);
    EXPECT_FALSE(rows[8]->Enabled);

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Pinz");
    Master->WriteConfig(node);
    TPinzQV* copy = MasterLib.Entries.Create(QCoreApplication::instance(), Port, 2, false, nullptr);
    ASSERT_NE(copy, nullptr);
    copy->ReadConfig(node, TPinReadType{});
    EXPECT_EQ((*copy->PropList)[5]->ItemIndex, 1);
    EXPECT_STREQ((*copy->PropList)[6]->Value, "1500");
    EXPECT_STREQ((*copy->PropList)[7]->Value, "-1");
    node.remove_child("Retry");
    copy->ReadConfig(node, TPinReadType{});
    EXPECT_STREQ((*copy->PropList)[7]->Value, "3");
    MasterLib.Entries.Delete(copy);
}

TEST(MbmFormText, FramePreviewAndCrc) {
    TMbmRequest request;
    request.SlaveAddr = 1;
    request.Function = 3;
    request.RegAddr = 0;
    request.Quantity = 10;
    EXPECT_EQ(MbmFramePreview(request, 1, 0, 1), "01 03 00 00 00 0A C5 CD ");
    EXPECT_EQ(MbmFramePreview(request, 3, 7, 1), "00 07 00 00 00 06 01 03 00 00 00 0A ");
    EXPECT_EQ(MbmFramePreview(request, 2, 0, 1).substr(0, 3), "3A ");
    request.Quantity = 126;
    EXPECT_NE(MbmFramePreview(request, 1, 0, 1).find_first_not_of("0123456789ABCDEF "), std::string::npos);
    EXPECT_EQ(MbmCrcText("01 03 00 00 00 0A"), "C5 CD");
    EXPECT_EQ(MbmCrcText("01 0x"), "invalid hex data");
}
