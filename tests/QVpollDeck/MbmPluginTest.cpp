// The master plug-in loaded below a test port plug-in that talks to a libmodbus TCP slave: requests
// of children, turns on one port, the retry setting, settings and language texts.
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsQzTrace.h"
#include "MbmPlugins.h"
#include "QVNumText.h"

namespace {
// The fixture starts the slave and makes the port with the master below it in Modbus TCP, but
// leaves them unconnected, so a test that sends requests must connect first.
class MbmPlugin : public TMbmPluginFixture {};

// The host's message window: keeps the records it receives.
class TRecords : public TqzTraceReceiver {
public:
    // The view is copied into a string of its own, so the record need not outlive the call.
    // Taken() copies the list under the same lock, so a test can inspect it while more records
    // arrive.
    void ReceiveRecord(std::string_view record) override {
        std::lock_guard lock(Guard);
        All.emplace_back(record);
    }
    std::vector<std::string> Taken() {
        std::lock_guard lock(Guard);
        return All;
    }

private:
    std::mutex Guard;
    std::vector<std::string> All;
};
} // namespace

TEST_F(MbmPlugin, ReadAndExceptionReachTheChildsHandler) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    TMbmChild child;
    // The slave's holding registers hold their own addresses, so three registers from 10 arrive as
    // the six bytes 00 0A 00 0B 00 0C.
    child.Request(Master, 3, 10, 3);
    EXPECT_EQ(child.Calls, 1);
    EXPECT_EQ(child.Sender, Master);
    EXPECT_EQ(child.Data, MbmRegisters({10, 11, 12}));

    TRecords records;
    TqzTrace log(&records);
    _TPinLibCommon host;
    host.MessageLog = &log;
    TPinDevice hostObjects(pcmHostObjects, nullptr, nullptr, {}, 0, &host);
    PinzSendCommand(Master, hostObjects);
    TMbmChild failing;
    // Address 0x0F02 makes the slave answer with exception 2. The handler then gets length -1 and
    // a single byte, the error code, which is why OnRead copies one byte when the length is not
    // positive.
    failing.Request(Master, 3, 0x0F02, 1);
    ASSERT_EQ(failing.Calls, 1);
    EXPECT_EQ(failing.Length, -1);
    EXPECT_EQ(failing.Data, std::vector<uint8_t>{2});
    // One warning naming the port, as the port names itself.
    const std::vector<std::string> lines = records.Taken();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this checks the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(lines[0].rfind("3|ModBus Master|127.0.0.1_" + std::to_string(Slave.Port()) + ", ", 0), 0u) << lines[0];
}

TEST_F(MbmPlugin, DisconnectReportsLinkDroppedOnceAndForgetsHandlers) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    TMbmChild child;
    Master->SetAddReadEvent(Master, child.Handler());
    // The same handler is added a second time on purpose: the drop must still be reported to it
    // once.
    Master->SetAddReadEvent(Master, child.Handler());
    Master->Disconnect();
    ASSERT_EQ(child.Calls, 1);
    EXPECT_EQ(child.Length, -1);
    EXPECT_EQ(child.Data, std::vector<uint8_t>{10});
    // The first call has emptied the handler list, so a second one has nobody left to tell and the
    // count stays at 1.
    Master->Disconnect();
    EXPECT_EQ(child.Calls, 1);
}

TEST_F(MbmPlugin, TwoChildrenTakeTurnsThroughThePortLock) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    MbmExpectTurns(Master, 20);
}

TEST_F(MbmPlugin, AChildThatGaveUpNeverGetsTheNextChildsAnswer) {
    ASSERT_EQ(Master->Connect(nullptr), 1);
    TMbmChild quitter, next;
    quitter.Request(Master, 3, 20, 1, 0); // sent without waiting: its reply comes late
    // By now the first child has removed its handler and given back the port lock, so its reply
    // may arrive during this wait. It must be neither delivered to the first child nor taken for
    // the answer 30, 31.
    next.Request(Master, 3, 30, 2);
    EXPECT_EQ(quitter.Calls, 0);
    ASSERT_EQ(next.Calls, 1);
    EXPECT_EQ(next.Data, MbmRegisters({30, 31}));
}

TEST_F(MbmPlugin, SettingsRoundTripAndPageRules) {
    TPropList& rows = *Master->PropList;
    EXPECT_EQ(Master->PropertyChange(rows[6], 6, pcTextCommitted, nullptr), crSuccess);
    rows[6]->SetValue("60001");
    EXPECT_EQ(Master->PropertyChange(rows[6], 6, pcTextCommitted, nullptr), crRangeError);
    rows[6]->SetValue("abc");
    EXPECT_EQ(Master->PropertyChange(rows[6], 6, pcTextCommitted, nullptr), crInputError);
    // A valid text goes back into the row, since the rejected one would otherwise be what
    // WriteConfig saves below.
    rows[6]->SetValue("1500");
    rows[7]->SetValue("101");
    EXPECT_EQ(Master->PropertyChange(rows[7], 7, pcTextCommitted, nullptr), crRangeError);
    rows[7]->SetValue("-1");
    EXPECT_EQ(Master->PropertyChange(rows[7], 7, pcTextCommitted, nullptr), crSuccess);
    // Picking choice 1 changes the page itself: the result asks for an update, and row 8 becomes
    // disabled.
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
    // The copy still holds -1 from the first read, so the 3 found afterwards shows that a missing
    // node resets the row to its default rather than leaving the old value.
    node.remove_child("Retry");
    copy->ReadConfig(node, TPinReadType{});
    EXPECT_STREQ((*copy->PropList)[7]->Value, "3");
    // TearDown deletes only Master and Port, so the copy has to go here, while its parent port
    // still exists.
    MasterLib.Entries.Delete(copy);
}

TEST_F(MbmPlugin, AChildThatTimedOutLeavesTheNextChildsAnswerAlone) {
    (*Master->PropList)[6]->SetValue("200");
    ASSERT_EQ(Master->Connect(nullptr), 1);
    TMbmChild quitter, next;
    quitter.Request(Master, 3, 0x0E00, 1); // the slave stays silent
    ASSERT_EQ(quitter.Calls, 1);
    // Code 20 is the time-out, delivered through the handler like an exception code.
    EXPECT_EQ(quitter.Data, std::vector<uint8_t>{20});
    // The next child waits as long as a loaded slave may take: only the quitter's wait is short.
    TPropList& rows = *Master->PropList;
    rows[6]->SetValue("10000");
    ASSERT_EQ(Master->PropertyChange(rows[6], 6, pcTextCommitted, nullptr), crSuccess);
    // Input registers hold 1000 plus their address, so an answer to function 4 can't be confused
    // with one to function 3.
    next.Request(Master, 4, 3, 2);
    ASSERT_EQ(next.Calls, 1);
    EXPECT_EQ(next.Data, MbmRegisters({1003, 1004}));
    EXPECT_EQ(quitter.Calls, 1);
}

// The master sends each request once; the children repeat failed ones up to the Retry row's count.
TEST_F(MbmPlugin, RetrySettingIsTheChildrensAndTheMasterSendsOnce) {
    TPropList& rows = *Master->PropList;
    rows[7]->SetValue("5");
    ASSERT_EQ(Master->PropertyChange(rows[7], 7, pcTextCommitted, nullptr), crSuccess);
    EXPECT_EQ(TextToIntDef(rows[7]->Value, 3), 5);
    TPinDevice describe(20);
    PinzSendCommand(Master, describe);
    ASSERT_NE(describe.Param3, nullptr);
    EXPECT_EQ(*static_cast<const std::string*>(describe.Param3), "ModBus TCP, 5, 1");

    rows[6]->SetValue("200");
    ASSERT_EQ(Master->PropertyChange(rows[6], 6, pcTextCommitted, nullptr), crSuccess);
    ASSERT_TRUE(Master->DAQRun(drResume)); // run type 3 connects first
    EXPECT_TRUE(rows[7]->Greyed);
    TMbmChild child;
    // Row 2 of the test port shows how many requests it has sent. With the retry row at 5, a rise
    // of exactly one after a time-out proves that the master did not repeat the request itself.
    const int sentBefore = TextToIntDef((*Port->PropList)[2]->Value, -1);
    child.Request(Master, 3, 0x0E00, 1);
    EXPECT_EQ(child.Calls, 1);
    EXPECT_EQ(child.Data, std::vector<uint8_t>{20});
    EXPECT_EQ(TextToIntDef((*Port->PropList)[2]->Value, -1), sentBefore + 1);
    Master->DAQStop(drFirst);
    EXPECT_FALSE(rows[7]->Greyed);
}

TEST_F(MbmPlugin, LanguageTextsNameTheRows) {
    pugi::xml_document doc;
    pugi::xml_node section = doc.append_child("Lang").append_child("_2");
    for (int i = 0; i < 30; ++i)
        section.append_child("T").text().set(("text " + std::to_string(i)).c_str());
    // The command carries a raw node pointer into doc, so doc must stay alive until the command
    // has been handled.
    TPinDevice command(pcmFirstXmlNode, nullptr, nullptr, {}, 0, doc.child("Lang").internal_object());
    PinzSendCommand(Master, command);
    TPropList& rows = *Master->PropList;
    EXPECT_STREQ(rows[5]->Name, "text 5");
    // Text numbers and row numbers differ here: row 7 takes text 27 and row 8 text 28, while row 5
    // happens to take text 5.
    EXPECT_STREQ(rows[7]->Name, "text 27");
    EXPECT_STREQ(rows[8]->Name, "text 28");
}

TEST(MbmPluginAlone, WithoutAParentNothingConnects) {
    EnsureMbmTestApp();
    TPluginLib lib(QV_BIN_DIR "/Plugin/QVpollDeck.so");
    ASSERT_NE(lib.Module, nullptr);
    TPinzQV* master = lib.Entries.Create(QCoreApplication::instance(), nullptr, ntFree, false, nullptr);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Connect(nullptr), 0);
    EXPECT_FALSE(master->DAQRun(drResume));
    master->Disconnect();
    // The request is built by hand because TMbmChild::Request locks the parent's port lock, and
    // this master has no parent.
    TMbmRequest request;
    request.Function = 3;
    request.Quantity = 1;
    TMbmSendRecord record;
    record.Request = &request;
    EXPECT_EQ(master->SendData(&record, sizeof record), 0);
    // The object must be deleted before lib goes out of scope, because its code lives in the
    // library that lib's destructor frees.
    lib.Entries.Delete(master);
}
