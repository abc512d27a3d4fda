// The TCP/IP port plug-in loaded as the host loads it, driven through its plug-in object: page,
// project settings, commands, a client and a server against real peers on loopback addresses, and
// the pass-through nodes below it.
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>

#include "ClsQzTrace.h"
#include "QVwireLinkConst.h"
#include "TcpTestPeer.h"
#include "WirePlugin.h"

using namespace WireLink;

namespace {
// Turns a whole element into text, so two saved configurations can be compared in one step, child
// order included.
std::string Xml(pugi::xml_node node) {
    std::ostringstream text;
    node.print(text);
    return text.str();
}

// The connected field, written by the port's threads too.
int ConnectedOf(const TPinzQV* object) {
    // The field is a plain integer in the plug-in's object; the atomic view lets the test read it
    // while a port thread writes it, without a data race.
    return std::atomic_ref<const int32_t>(object->Connected).load();
}

// Holds its own copy of the bytes, so an entry does not depend on the buffer the handler was
// given. The defaulted comparison lets a test check sender, code and bytes together.
struct TRead {
    void* Sender;
    int Code;
    std::string Bytes;
    bool operator==(const TRead&) const = default;
};
} // namespace

class WireLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wire.Loaded());
        ASSERT_TRUE(tap.Loaded());
        port = wire.Create(nullptr, ntDevice);
        ASSERT_NE(port, nullptr);
    }

    // The pointer belongs to the port of the moment. A test that replaces port has to ask for its
    // rows again.
    TPropValue* Row(int index) const { return (*port->PropList)[index]; }
    // Does what the property page does, in the same order: the text goes into the row first, then
    // the port is told and judges it. The result says whether the text was taken.
    TPropChangeResult Edit(int index, const std::string& text) {
        Row(index)->SetValue(text);
        return port->PropertyChange(Row(index), index, pcTextCommitted, nullptr);
    }
    TPropChangeResult Pick(int index, int choice) {
        Row(index)->ItemIndex = choice;
        return port->PropertyChange(Row(index), index, pcChoicePicked, nullptr);
    }
    // Gives -1 for a text that is not in the list, the same index that rows without a choice
    // carry.
    int ChoiceOf(int index, const std::string& text) const {
        const auto& list = *Row(index)->List;
        const auto found = std::find(list.begin(), list.end(), text);
        return found == list.end() ? -1 : int(found - list.begin());
    }
    // Sends a command and returns what the port left in Param3. What that points at depends on the
    // code: a std::string for pcmAddress, the port's own Connected field for pcmStatus. The caller
    // has to cast accordingly.
    void* Answer(int code, std::string text = {}) {
        TPinDevice command(code, nullptr, nullptr, std::move(text));
        PinzSendCommand(port.get(), command);
        return command.Param3;
    }
    std::string PortName() { return *static_cast<std::string*>(Answer(pcmAddress)); }
    // Has to be sent before the step whose log lines a test waits for.
    void UseMessageLog() {
        TPinDevice command(pcmMessageLog, nullptr, nullptr, {}, 0, &trace);
        PinzSendCommand(port.get(), command);
    }
    void UseStatusClosure() {
        TTcpStatusEvent closure = MakeClosure<TTcpStatusEvent, &WireLinkTest::OnStatus>(this);
        TPinDevice command(pcmStatusClosure, nullptr, nullptr, {}, 0, &closure);
        PinzSendCommand(port.get(), command);
    }
    // Builds a new closure at each call, over the same object and method, so the one given to
    // SetDelReadEvent stands for the same handler as the one added earlier.
    DoNotifyUpdate Handler() { return MakeClosure<DoNotifyUpdate, &WireLinkTest::OnRead>(this); }
    // A client of 127.0.0.1:peerPort without reconnection.
    void UseClient(int peerPort) {
        // A failed ASSERT here leaves this helper and not the test that called it. Reconnection is
        // switched off so that a refused or lost connection ends in a final state instead of a new
        // attempt.
        ASSERT_EQ(Edit(rowPort, std::to_string(peerPort)), crSuccess);
        ASSERT_EQ(Pick(rowAutoReconnect, 0), crSuccessUpdate);
    }
    // A pass-through node below the port.
    TPluginLib::TObject AddPassThrough() {
        // The node is made with the port as its parent and then also entered as its child. The
        // caller keeps the returned object; as a local of the test it is destroyed before the
        // port.
        TPluginLib::TObject pin = tap.Create(port.get(), ntDevice);
        port->SetAddChildPinz(pin.get());
        return pin;
    }
    // Pumps the main thread's events while it waits, as the port passes part of its work to that
    // thread.
    bool WaitForConnected(int state) {
        return PumpUntil([&] { return ConnectedOf(port.get()) == state; });
    }
    bool WaitForStatus(int state) {
        return PumpUntil([&] {
            // Looks at the newest status, so an earlier entry with the same state does not satisfy
            // it. The inner wait has a bound of 0, because blocking there would keep PumpUntil
            // from running the events that bring the next status.
            return statuses.WaitFor(
                [&](const auto& all) { return !all.empty() && all.back().first == state; }, 0);
        });
    }

    void OnStatus(int state, const char* reason) {
        // Stored before the pump is woken, so that the check this wakes up finds the entry.
        statuses.Add({state, reason});
        WakePump();
    }
    void OnRead(void* sender, int code, int length, const void* data) {
        // Built from pointer and length, so zero bytes in the data are kept.
        reads.Add({sender, code, std::string(static_cast<const char*>(data), std::size_t(length))});
        WakePump();
    }
    // TCP keeps no message borders, so one message may arrive as several blocks; the tests compare
    // the blocks joined in order of arrival.
    std::string ReadBytes() const {
        std::string all;
        for (const TRead& read : reads.Entries())
            all += read.Bytes;
        return all;
    }

    // The order of these members matters, as they are destroyed from last to first: the port goes
    // before the recorders, trace and log it reports to, and the two libraries that hold the
    // objects' code are unloaded after that.
    TPluginLib wire{"QVwireLink"};
    TPluginLib tap{"QVtapNode"};
    TPumpedLog log;
    TqzTrace trace{&log};
    TRecorder<std::pair<int, std::string>> statuses;
    TRecorder<TRead> reads;
    // Empty until SetUp creates the port, after it has checked that both libraries are loaded.
    TPluginLib::TObject port{nullptr, {nullptr}};
};

TEST_F(WireLinkTest, IdentityPageAndAnswers) {
    EXPECT_EQ(port->KindID, 1);
    EXPECT_STREQ(port->GetName(), "TCP/IP");
    EXPECT_STREQ(port->Description, "TCP/IP Communication Plugin Library");
    EXPECT_STREQ(port->TypeText, "TCP/IP Communication Plugin Library");
    EXPECT_STREQ(port->Date, "2017.12.17");
    EXPECT_EQ(port->Category, 0);
    EXPECT_EQ(port->TreeRole, 1);
    EXPECT_NE(port->GetIcon(), nullptr);
    EXPECT_EQ(port->InfoForm->windowTitle(), "TCP/IP");
    EXPECT_EQ(port->GetMaxChild(nullptr), -1);

    // A row with choices keeps its state in ItemIndex and has an empty Value; the other rows have
    // their text in Value and -1 as the choice.
    const struct {
        int row;
        const char* name;
        TPropType kind;
        const char* value;
        int choice;
    } rows[] = {
        {rowGeneral, "General", ptCategory, "", -1},
        {rowName, "Name", ptEdit, "TCP/IP", -1},
        {rowAbout, "About", ptReadRunOut, "...", -1},
        {rowID, "ID", ptReadEdit, "", -1},
        {rowConfig, "Config", ptCategory, "", -1},
        {rowSocketType, "Socket Type", ptCombobox, "", 1},
        {rowAddress, "Address", ptEdit, "127.0.0.1", -1},
        {rowPort, "Port", ptEdit, "502", -1},
        {rowTimeout, "Connection Timeout", ptEdit, "3000", -1},
        {rowClientType, "Client Type", ptCombobox, "", 0},
        {rowReconnection, "Reconnection", ptCategory, "", -1},
        {rowAutoReconnect, "Auto ReConnect", ptCombobox, "", 1},
        {rowReconnectInterval, "ReConnect Intervel", ptEdit, "5000", -1},
        {rowAliveStatus, "Alive Status", ptCombobox, "", 2},
        {rowAliveInterval, "Check Alive Interval", ptEdit, "5000", -1},
        {rowRetryCount, "Retry Count", ptEdit, "-1", -1},
        {rowServer, "Server", ptCategory, "", -1},
        {rowAllowedPeers, "Allowed Peers", ptEdit, "", -1},
    };
    // Asserted first, so the loop does not index past the list, and a row added to the page
    // without an entry here is noticed.
    ASSERT_EQ(port->PropList->count, int(std::size(rows)));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(Row(r.row)->Name, r.name);
        EXPECT_EQ(Row(r.row)->Kind, r.kind);
        EXPECT_STREQ(Row(r.row)->Value, r.value);
        EXPECT_EQ(Row(r.row)->ItemIndex, r.choice);
    }
    EXPECT_FALSE(Row(rowID)->Visible);
    EXPECT_STREQ(Row(rowPort)->Max, "65535");
    EXPECT_FALSE(Row(rowAllowedPeers)->Visible) << "a server row";

    TPinzReadParam kind;
    kind.Kind = 4;
    port->ReadParam(&kind);
    EXPECT_EQ(*static_cast<int32_t*>(kind.Data), 1);
    // The port's name is its address and port number joined by an underscore, so it changes when
    // either row is edited.
    EXPECT_EQ(PortName(), "127.0.0.1_502");
    // The answer is the address of the live field and not a copy of its value, so whoever asks
    // once can follow later changes.
    EXPECT_EQ(Answer(pcmStatus), &port->Connected);
    EXPECT_NE(Answer(pcmTransmitStopwatch), nullptr);

    // The library makes a port without a parent and also one below another port; for ntView it
    // answers null.
    EXPECT_NE(wire.Create(nullptr, ntNoParent), nullptr);
    EXPECT_NE(wire.Create(port.get(), ntDevice), nullptr);
    EXPECT_EQ(wire.Create(nullptr, ntView), nullptr);
}

// Rows that are numbers take digits, '.' and '-' within the row's limits; ports end at 65535.
TEST_F(WireLinkTest, PageChecksTypedNumbersAndPeers) {
    const struct {
        int row;
        const char* text;
        TPropChangeResult result;
    } cases[] = {
        {rowPort, "65535", crSuccess},
        {rowPort, "65536", crRangeError},
        {rowPort, "0", crRangeError},
        {rowPort, "50a", crInputError},
        {rowPort, "1", crSuccess},
        {rowTimeout, "10000", crSuccess},
        {rowTimeout, "10001", crRangeError},
        {rowTimeout, "x", crInputError},
        {rowReconnectInterval, "0", crRangeError},
        {rowReconnectInterval, "100000", crSuccess},
        {rowAliveInterval, "-1", crSuccess},
        {rowAliveInterval, "-2", crRangeError},
        {rowRetryCount, "100", crSuccess},
        {rowRetryCount, "101", crRangeError},
        {rowAllowedPeers, "127.0.0.2, 127.0.0.3", crSuccess},
        {rowAllowedPeers, "", crSuccess},
        {rowAllowedPeers, "127.0.0.2 device", crInputError},
    };
    // The pairs stand on both sides of a limit: 65535 and 65536 for the port, 10000 and 10001 for
    // the timeout, -1 and -2 for the alive interval, 100 and 101 for the retries. A number outside
    // gives crRangeError, a text that is no number, such as "50a", gives crInputError.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << Row(c.row)->Name << " " << c.text);
        EXPECT_EQ(Edit(c.row, c.text), c.result);
    }
    EXPECT_EQ(PortName(), "127.0.0.1_1") << "the last port accepted";
}

TEST_F(WireLinkTest, SocketTypeSwitchesTheAddressRow) {
    ASSERT_EQ(Edit(rowAddress, "127.0.0.2"), crSuccess); // not an address of this computer
    EXPECT_EQ(Pick(rowSocketType, stServer), crSuccessUpdate);
    EXPECT_EQ(Row(rowAddress)->Kind, ptCombobox);
    EXPECT_EQ(Row(rowAddress)->ShownText(), "0.0.0.0");
    EXPECT_EQ(PortName(), "0.0.0.0_502");
    // These rows belong to a client that opens connections itself and are hidden for a server;
    // Allowed Peers is the opposite case.
    for (int row : {rowTimeout, rowClientType, rowAutoReconnect, rowRetryCount})
        EXPECT_FALSE(Row(row)->Visible) << row;
    EXPECT_TRUE(Row(rowAllowedPeers)->Visible);

    EXPECT_EQ(Pick(rowAddress, ChoiceOf(rowAddress, "127.0.0.1")), crSuccess);
    EXPECT_EQ(PortName(), "127.0.0.1_502");
    // The address picked from the server's list is carried over as the text of the client's edit
    // row, where it can be typed over again.
    EXPECT_EQ(Pick(rowSocketType, stClient), crSuccessUpdate);
    EXPECT_EQ(Row(rowAddress)->Kind, ptEdit);
    EXPECT_STREQ(Row(rowAddress)->Value, "127.0.0.1");
    EXPECT_TRUE(Row(rowRetryCount)->Visible);
    EXPECT_EQ(Pick(rowSocketType, stServer), crSuccess) << "127.0.0.1 is in the list";
    EXPECT_EQ(Row(rowAddress)->ShownText(), "127.0.0.1");
}

TEST_F(WireLinkTest, SettingsRoundTrip) {
    for (const int socketType : {stClient, stServer}) {
        SCOPED_TRACE(socketType);
        // A new port for each round, so nothing set in the client round carries over into the
        // server round.
        port = wire.Create(nullptr, ntDevice);
        ASSERT_EQ(Edit(rowName, "Line 3"), crSuccess);
        // The values from here on differ from the defaults, for example 1502 for 502, 750 for 3000
        // and 4 for -1. A setting that was dropped on the way would come back as its default and
        // show up in the comparison.
        ASSERT_EQ(Edit(rowPort, "1502"), crSuccess);
        ASSERT_EQ(Edit(rowTimeout, "750"), crSuccess);
        Pick(rowClientType, 1);
        Pick(rowAutoReconnect, 0);
        ASSERT_EQ(Edit(rowReconnectInterval, "250"), crSuccess);
        Pick(rowAliveStatus, 1);
        ASSERT_EQ(Edit(rowAliveInterval, "-1"), crSuccess);
        ASSERT_EQ(Edit(rowRetryCount, "4"), crSuccess);
        ASSERT_EQ(Edit(rowAllowedPeers, "127.0.0.2"), crSuccess);
        Pick(rowSocketType, socketType);
        // Picked after the switch to a server, since it is then that the address row has its list.
        if (socketType == stServer)
            Pick(rowAddress, ChoiceOf(rowAddress, "127.0.0.1"));

        pugi::xml_document saved, again;
        pugi::xml_node first = saved.append_child("Pin");
        port->WriteConfig(first);
        TPluginLib::TObject other = wire.Create(nullptr, ntDevice);
        other->ReadConfig(first, prDevice);
        pugi::xml_node second = again.append_child("Pin");
        other->WriteConfig(second);
        // Equal text shows that what was written is read back and written again. A setting missing
        // from both would go unnoticed here, which is why the rows are compared one by one below.
        EXPECT_EQ(Xml(second), Xml(first));
        for (int row = rowSocketType; row <= rowAllowedPeers; ++row) {
            SCOPED_TRACE(Row(row)->Name);
            // ShownText serves rows with typed text and rows with a choice alike, so one
            // comparison fits the whole range.
            EXPECT_EQ((*other->PropList)[row]->ShownText(), Row(row)->ShownText());
            EXPECT_EQ((*other->PropList)[row]->Visible, Row(row)->Visible);
        }
        EXPECT_STREQ(other->GetName(), "Line 3");
        EXPECT_STREQ(first.child_value("SocketType"), socketType == stServer ? "0" : "1");
        EXPECT_STREQ(first.child_value("RetryCount"), "4");
    }
}

TEST_F(WireLinkTest, ProjectsWithMissingOrBadElements) {
    pugi::xml_document doc;
    pugi::xml_node fresh = doc.append_child("Fresh");
    // An empty element counts as a new project and becomes a client, SocketType 1. An element that
    // has children but no SocketType, as in the next block, is read as a server.
    port->ReadConfig(fresh, prDevice); // no children: the defaults are written into it
    EXPECT_STREQ(fresh.child_value("SocketType"), "1");
    EXPECT_STREQ(fresh.child_value("Address"), "127.0.0.1");
    EXPECT_STREQ(fresh.child_value("Port"), "502");
    EXPECT_STREQ(fresh.child_value("AliveStatus"), "2");

    pugi::xml_node older = doc.append_child("Older");
    older.append_child("Address").text().set("127.0.0.1");
    older.append_child("Port").text().set("70000");
    // The row has two choices, so 9 points past them and the reading falls back to the first. The
    // peer text that is no address is likewise dropped and leaves the list empty.
    older.append_child("ClientType").text().set("9");
    older.append_child("AllowedPeers").text().set("not an address");
    port->ReadConfig(older, prDevice);
    EXPECT_EQ(Row(rowSocketType)->ItemIndex, stServer) << "no SocketType: a server";
    EXPECT_STREQ(Row(rowPort)->Value, "502") << "a port outside 1-65535 is refused";
    EXPECT_EQ(Row(rowClientType)->ItemIndex, 0);
    // From here the elements are simply absent, and the rows hold their defaults.
    EXPECT_EQ(Row(rowAutoReconnect)->ItemIndex, 1);
    EXPECT_STREQ(Row(rowReconnectInterval)->Value, "5000");
    EXPECT_EQ(Row(rowAliveStatus)->ItemIndex, 2);
    EXPECT_STREQ(Row(rowAliveInterval)->Value, "5000");
    EXPECT_STREQ(Row(rowRetryCount)->Value, "-1");
    EXPECT_STREQ(Row(rowAllowedPeers)->Value, "");
    EXPECT_EQ(Row(rowAddress)->ShownText(), "127.0.0.1");
}

TEST_F(WireLinkTest, LanguageTexts) {
    pugi::xml_document doc;
    pugi::xml_node section = doc.append_child("Language").append_child("_1");
    // Gives t0 to t16, so the text with index 17, the name of the reconnect interval, is the first
    // one absent.
    for (int i = 0; i < 17; ++i) // one text short of the last row's
        section.append_child("Text").text().set(("t" + std::to_string(i)).c_str());
    // The command carries pugixml's raw node pointer, which stays good as long as doc exists. The
    // same command can therefore be sent again after more texts are added.
    TPinDevice command(pcmFirstXmlNode, nullptr, nullptr, {}, 0, doc.first_child().internal_object());
    PinzSendCommand(port.get(), command);
    EXPECT_STREQ(Row(rowGeneral)->Name, "t0");
    EXPECT_STREQ(Row(rowClientType)->Name, "t9");
    // The section names the client first and the server second, while the list has the server at
    // index 0 and the client at 1, so the two texts change places.
    EXPECT_EQ(*Row(rowSocketType)->List, (TPropChoices{"t11", "t10"}));
    EXPECT_EQ(*Row(rowClientType)->List, (TPropChoices{"t12", "t13"}));
    EXPECT_STREQ(Row(rowAutoReconnect)->Name, "t14");
    EXPECT_EQ(*Row(rowAutoReconnect)->List, (TPropChoices{"t15", "t16"}));
    // A row whose text is absent keeps its built-in name and is not blanked.
    EXPECT_STREQ(Row(rowReconnectInterval)->Name, "ReConnect Intervel") << "text 17 is missing";
    EXPECT_STREQ(Row(rowRetryCount)->Name, "Retry Count");
    EXPECT_STREQ(Row(rowAliveStatus)->Name, "Alive Status");

    // A whole section names every row and choice, the reconnection group and the alive check too.
    for (int i = 17; i < 25; ++i)
        section.append_child("Text").text().set(("t" + std::to_string(i)).c_str());
    PinzSendCommand(port.get(), command);
    EXPECT_STREQ(Row(rowReconnectInterval)->Name, "t17");
    EXPECT_STREQ(Row(rowRetryCount)->Name, "t18");
    EXPECT_STREQ(Row(rowReconnection)->Name, "t19");
    EXPECT_STREQ(Row(rowAliveStatus)->Name, "t20");
    EXPECT_STREQ(Row(rowAliveInterval)->Name, "t21");
    EXPECT_EQ(*Row(rowAliveStatus)->List, (TPropChoices{"t22", "t23", "t24"}));
}

TEST_F(WireLinkTest, ClientConnectsTalksAndDisconnects) {
    TTestPeer peer(TPeerMode::Echo);
    const int peerPort = peer.Start();
    UseClient(peerPort);
    UseMessageLog();
    UseStatusClosure();
    auto pin = AddPassThrough();
    EXPECT_EQ(port->SetAddReadEvent(port.get(), Handler()), 0);

    // A client's Connect returns before the link is up: 2 means the attempt is under way, and the
    // 1 comes later through the events. Called again once connected, it returns 1 straight away.
    // The recorded statuses, 2 and then 1, show the same course.
    EXPECT_EQ(port->Connect(nullptr), 2);
    ASSERT_TRUE(WaitForConnected(1));
    ASSERT_TRUE(PumpUntil([&] { return ConnectedOf(pin.get()) == 1; }))
        << "the pass-through node is connected";
    EXPECT_EQ(statuses.Entries(), (std::vector<std::pair<int, std::string>>{{2, ""}, {1, ""}}));
    const std::string where = "127.0.0.1, Port : " + std::to_string(peerPort) + ", ";
    EXPECT_TRUE(log.WaitForText("Connecting... - Server IP : " + where));
    EXPECT_TRUE(log.WaitForText("Connect ok - Server IP : " + where));
    // The rows that define the endpoint are locked while the link is open and are released by
    // Disconnect.
    for (int row : {rowSocketType, rowAddress, rowPort})
        EXPECT_FALSE(Row(row)->Enabled) << row;
    EXPECT_EQ(port->Connect(nullptr), 1);

    EXPECT_EQ(port->SendData("hello", 5), 5);
    ASSERT_TRUE(PumpUntil([&] { return ReadBytes() == "hello"; }));
    EXPECT_EQ(reads.Entries().front(), (TRead{port.get(), 0, "hello"}));

    port->Disconnect();
    // Read without pumping, because Disconnect has already set the state when it returns.
    EXPECT_EQ(ConnectedOf(port.get()), 0);
    for (int row : {rowSocketType, rowAddress, rowPort})
        EXPECT_TRUE(Row(row)->Enabled) << row;
    EXPECT_EQ(port->SetDelReadEvent(port.get(), Handler()), -1) << "Disconnect empties the list";
    EXPECT_EQ(port->SendData("x", 1), -1);
    EXPECT_EQ(ConnectedOf(pin.get()), 0);
}

// The mended rule: state 0 disconnects the pass-through nodes even without a message log.
TEST_F(WireLinkTest, LostLinkDisconnectsThePassThroughNodes) {
    TTestPeer peer(TPeerMode::Echo);
    UseClient(peer.Start());
    // No message log is set in this test, so the pass-through node has to follow the link without
    // one.
    UseStatusClosure();
    auto pin = AddPassThrough();
    EXPECT_EQ(port->Connect(nullptr), 2);
    ASSERT_TRUE(PumpUntil([&] { return ConnectedOf(pin.get()) == 1; }));
    // The peer must hold the connection before it stops; otherwise the test would see a failed
    // attempt and not a lost link.
    ASSERT_TRUE(peer.WaitForAccepted(1));
    peer.Stop();
    ASSERT_TRUE(WaitForStatus(0));
    // Both fields are awaited together, as the node and the port need not change at the same
    // moment.
    EXPECT_TRUE(PumpUntil([&] { return ConnectedOf(pin.get()) == 0 && ConnectedOf(port.get()) == 0; }));
}

TEST_F(WireLinkTest, FailedConnectionIsLogged) {
    // Nothing listens on this port, so loopback refuses the connection at once and the state
    // becomes -1, which differs from the 0 of a closed link.
    const int nobody = FreeLoopbackPort();
    UseClient(nobody);
    UseMessageLog();
    EXPECT_EQ(port->Connect(nullptr), 2);
    ASSERT_TRUE(WaitForConnected(-1));
    EXPECT_TRUE(
        log.WaitForText("Connect fail - Server IP : 127.0.0.1, Port : " + std::to_string(nobody) + ", 2"));
    EXPECT_EQ(port->SendData("x", 1), -1) << "a write while not connected";
}

// A handler that throws keeps the handlers after it from that block only.
TEST_F(WireLinkTest, ThrowingHandlerEndsOnlyThatBlock) {
    struct TThrower {
        // Atomic because the handler counts while the test's own thread polls the number.
        std::atomic<int> calls{0};
        void OnRead(void*, int, int, const void*) {
            // Counted before the pump is woken: woken first, it could look, find nothing and
            // sleep on to its bound.
            const int call = ++calls;
            WakePump();
            if (call == 1)
                throw std::runtime_error("handler failed");
        }
    } thrower;
    TTestPeer peer(TPeerMode::Echo);
    UseClient(peer.Start());
    // Added before the fixture's handler, so it is called first and its exception can keep the
    // block from the second one.
    port->SetAddReadEvent(port.get(), MakeClosure<DoNotifyUpdate, &TThrower::OnRead>(&thrower));
    port->SetAddReadEvent(port.get(), Handler());
    EXPECT_EQ(port->Connect(nullptr), 2);
    ASSERT_TRUE(WaitForConnected(1));
    EXPECT_EQ(port->SendData("one", 3), 3);
    // "two" is sent after the first block has reached the thrower. Sent earlier, TCP could deliver
    // both words as one block, and the exception would take them both.
    ASSERT_TRUE(PumpUntil([&] { return thrower.calls == 1; }));
    EXPECT_EQ(port->SendData("two", 3), 3);
    ASSERT_TRUE(PumpUntil([&] { return ReadBytes() == "two"; })) << "the first block did not reach it";
    EXPECT_EQ(thrower.calls, 2);
    // The port outlives the local thrower, and Disconnect empties the handler list, so no closure
    // to it is left behind.
    port->Disconnect();
}

TEST_F(WireLinkTest, ServerWritesReachEveryClient) {
    UseMessageLog();
    // The type comes first, because the address can be picked from a list only once the port is a
    // server.
    Pick(rowSocketType, stServer);
    Pick(rowAddress, ChoiceOf(rowAddress, "127.0.0.1"));
    const int listenPort = FreeLoopbackPort();
    ASSERT_EQ(Edit(rowPort, std::to_string(listenPort)), crSuccess);
    port->SetAddReadEvent(port.get(), Handler());
    // A server has nobody to wait for: Connect returns 1 as soon as it listens, without the 2 of a
    // client.
    ASSERT_EQ(port->Connect(nullptr), 1);
    EXPECT_EQ(ConnectedOf(port.get()), 1);
    TTestClient first(listenPort), second(listenPort);
    // A client's connect can finish while it still waits in the listener's queue. SendData reaches
    // accepted clients, so both acceptances are awaited before the write.
    for (const TTestClient* client : {&first, &second})
        ASSERT_TRUE(log.WaitForText("TCP/IP Server client accepted : 127.0.0.1:" +
                                    std::to_string(client->LocalPort())));
    // 3 and not 6: the count is that of the block, however many clients receive it.
    EXPECT_EQ(port->SendData("abc", 3), 3) << "the bytes written";
    EXPECT_EQ(first.Receive(3), "abc");
    EXPECT_EQ(second.Receive(3), "abc");
    second.Send("from a device");
    ASSERT_TRUE(PumpUntil([&] { return ReadBytes() == "from a device"; }));
    // The sender is the port and not the client the bytes came from.
    EXPECT_EQ(reads.Entries().front().Sender, port.get());
    port->Disconnect();
    EXPECT_EQ(ConnectedOf(port.get()), 0);
    EXPECT_TRUE(first.SeesEnd());
}

TEST_F(WireLinkTest, ServerAllowListAndBusyPort) {
    UseMessageLog();
    Pick(rowSocketType, stServer);
    Pick(rowAddress, ChoiceOf(rowAddress, "0.0.0.0"));
    // Holds the port open, so the server cannot listen on it and Connect fails with -1 at once.
    TTestPeer holder(TPeerMode::Silent);
    ASSERT_EQ(Edit(rowPort, std::to_string(holder.Start())), crSuccess);
    EXPECT_EQ(port->Connect(nullptr), -1);
    EXPECT_EQ(ConnectedOf(port.get()), -1);
    EXPECT_TRUE(log.WaitForText("TCP Server active fail : 0.0.0.0"));
    EXPECT_TRUE(Row(rowPort)->Enabled) << "disconnected again";

    const int listenPort = FreeLoopbackPort();
    ASSERT_EQ(Edit(rowPort, std::to_string(listenPort)), crSuccess);
    ASSERT_EQ(Edit(rowAllowedPeers, "127.0.0.2"), crSuccess);
    ASSERT_EQ(port->Connect(nullptr), 1);
    // The two clients differ in their own loopback address, which is what the allow list is
    // compared with.
    TTestClient refused(listenPort, "127.0.0.1"), allowed(listenPort, "127.0.0.2");
    EXPECT_TRUE(
        log.WaitForText("TCP/IP Server client refused : 127.0.0.1:" + std::to_string(refused.LocalPort())));
    // A refused peer does get through the TCP connect and then finds the connection closed, so the
    // refusal shows as the end of the stream.
    EXPECT_TRUE(refused.SeesEnd());
    EXPECT_TRUE(
        log.WaitForText("TCP/IP Server client accepted : 127.0.0.2:" + std::to_string(allowed.LocalPort())));
    port->Disconnect();
}

TEST_F(WireLinkTest, PortNotInUseNeitherConnectsNorRuns) {
    Answer(pcmUsePin, "0");
    // 0 stands apart from the -1 of a failure and the 2 of an attempt: a port that is not in use
    // does not try at all, and its rows stay editable.
    EXPECT_EQ(port->Connect(nullptr), 0);
    EXPECT_FALSE(port->DAQRun(drFirst));
    EXPECT_TRUE(Row(rowPort)->Enabled);
    Answer(pcmUsePin, "1");
    EXPECT_TRUE(port->DAQRun(drFirst));
    EXPECT_EQ(port->DAQStop(drSecond), 0);
}

// Work the port queued for the main thread goes with the object, before its library is unloaded.
TEST(WireLinkLibrary, QueuedWorkDoesNotOutliveTheLibrary) {
    TTestPeer peer(TPeerMode::Echo);
    const int peerPort = peer.Start();
    {
        // Declared before the port, so at the end of the block the object is destroyed first and
        // the library unloaded after it.
        TPluginLib library("QVwireLink");
        ASSERT_TRUE(library.Loaded());
        TPluginLib::TObject port = library.Create(nullptr, ntDevice);
        (*port->PropList)[rowPort]->SetValue(std::to_string(peerPort));
        EXPECT_EQ(port->Connect(nullptr), 2);
        // Waits without running the main thread's events, so what the port has queued for that
        // thread is still waiting when the block ends.
        ASSERT_TRUE(peer.WaitForAccepted(1)); // reported, queued, not run
    }
    // Runs the event loop after object and library are gone. Work left in the queue would be
    // carried out here and call into code that is no longer loaded.
    EXPECT_TRUE(PumpUntil([] { return true; }));
    QCoreApplication::processEvents();
}
