// The RS-232 plug-in loaded as the host loads it, on socat pseudo-terminal pairs: settings round trip,
// bytes both ways, the fan-out to several handlers, a vanished port and its return.
#include <fstream>
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <termios.h>
#include <thread>

#include "ClsFindCOM.h"
#include "ClsValueList.h"
#include "LanguageWalk.h"
#include "ClsQzTrace.h"
#include "ClsTimeCounter.h"
#include "PinzLoader.h"
#include "PtyPeers.h"
#include "QVClosure.h"
#include "TestApp.h"
#include "../common/TempFolder.h"
#include "../common/EventWait.h"

using namespace std::chrono_literals;

namespace {
// Guards Ports, which the tests change while the plug-in may be calling ListedPorts.
std::mutex PortsGuard;
std::vector<TComPortInfo> Ports;

// The ports the plug-in sees: the listed links that exist now.
std::vector<TComPortInfo> ListedPorts() {
    std::lock_guard lock(PortsGuard);
    std::vector<TComPortInfo> present;
    // An entry whose link is gone is left out, so stopping and starting the socat pair changes the
    // list without an edit of Ports.
    for (const TComPortInfo& port : Ports)
        if (std::filesystem::exists(port.Port))
            present.push_back(port);
    return present;
}

// Keeps the bytes in order of arrival and the length of each block, so that two handlers can be
// compared block by block. The mutex is needed because blocks are delivered while the test thread
// polls Count.
struct THandler {
    std::mutex Guard;
    std::vector<uint8_t> Bytes;
    std::vector<int> Sizes;
    void OnRead(void*, int code, int length, const void* data) {
        std::lock_guard lock(Guard);
        const auto* bytes = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), bytes, bytes + length);
        Sizes.push_back(length);
    }
    DoNotifyUpdate Closure() { return MakeClosure<DoNotifyUpdate, &THandler::OnRead>(this); }
    std::size_t Count() {
        std::lock_guard lock(Guard);
        return Bytes.size();
    }
};

// Waits through WaitForEvents and not with a plain sleep, since the tests need timers to fire
// meanwhile. The limit is passed on as a number of milliseconds: 10s becomes 10000.
template <typename Test> bool WaitFor(Test test, std::chrono::milliseconds limit = 10s) {
    return WaitForEvents(test, int(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()));
}

// Records what the plug-in writes to the message log.
struct TLogRecorder : TqzTraceReceiver {
    std::mutex Guard;
    std::vector<std::string> Records;
    TqzTrace Sender{this};
    // The host-objects command is given the address of a pointer, so the pointer needs storage of
    // its own beside the Sender it refers to.
    TqzTrace* SenderPointer = &Sender;
    void ReceiveRecord(std::string_view record) override {
        std::lock_guard lock(Guard);
        Records.emplace_back(record);
    }
    bool Has(const std::string& record) {
        std::lock_guard lock(Guard);
        // Compares whole records, so a test must give the text with its leading fields and the
        // closing bar.
        return std::find(Records.begin(), Records.end(), record) != Records.end();
    }
};

// Answers the common message box as the user would: keeps its text and button caption, closes it.
struct TBoxAnswer {
    std::vector<std::string> Texts, Buttons;
    QTimer Poll;
    TBoxAnswer() {
        // A timer fires in whichever event loop is running, including one that a box starts inside
        // Connect. The box can thus be closed while the test itself is still held in that call.
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QDialog*>(widget);
                // The visibility check keeps a box that was already rejected, but still exists,
                // from being recorded a second time.
                if (!box || box->objectName() != "frmMsg" || !box->isVisible())
                    continue;
                // The texts are copied before reject, because the box need not exist once its loop
                // has ended.
                Texts.push_back(box->findChild<QLabel*>("lbMsg")->text().toStdString());
                Buttons.push_back(box->findChild<QPushButton*>("btnCancel")->text().toStdString());
                box->reject();
            }
        });
        // An interval of 0 fires whenever the event loop has nothing else to do, so a box is
        // answered almost as soon as it shows.
        Poll.start(0);
    }
};

void SendCommand(TPinzQV* object, TPinDevice& command) {
    PinzSendCommand(object, command);
}

// As text, two nodes compare equal only when the element names, the values and the order of the
// children agree.
std::string Xml(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out);
    return out.str();
}

// Gives each test a loaded library, a running socat pair and one Object configured for link A but
// not yet connected. Tests use link B as the far end, change Ports to alter what the plug-in
// finds, and stop or start Peer to make the port vanish and return.
class PortLinkPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApp();
        Module = PINZ_LoadDll(QV_BIN_DIR "/Plugin/QVportLink.so", Entries);
        ASSERT_NE(Module, nullptr);
        auto setSource = reinterpret_cast<void (*)(std::vector<TComPortInfo>(*)())>(
            dlsym(Module, "QVportLinkSetPortSource"));
        ASSERT_NE(setSource, nullptr);
        // Set before the first object is made, so that the object finds the test's ports and not
        // the machine's.
        setSource(ListedPorts);
        // Must run before the object reads its settings: ListedPorts offers A only while its link
        // exists.
        Peer.Start();
        {
            std::lock_guard lock(PortsGuard);
            Ports = {{Peer.A, "socat"}};
        }
        Object = Make();
        ASSERT_NE(Object, nullptr);
        // The node belongs to the member Doc and so stays valid until after TearDown; one test
        // changes it later and has it read again.
        Node = Doc.append_child("Port0");
        Node.append_child("Port").text().set(Peer.A.c_str());
        Object->ReadConfig(Node, prDevice);
    }
    void TearDown() override {
        // Objects go before the library is unloaded, since their code, destructors included, lives
        // in it.
        for (TPinzQV* object : Made)
            Entries.Delete(object);
        PINZ_FreeDll(Module);
    }
    TPinzQV* Make() {
        TPinzQV* object = Entries.Create(QCoreApplication::instance(), nullptr, ntNoParent, false, nullptr);
        // Registers the object for deletion in TearDown, so tests that make extra objects must not
        // delete them.
        if (object)
            Made.push_back(object);
        return object;
    }
    // Rows the tests address by number: 5 is how the port list is kept, 6 the port, 7 the speed, 8
    // the parity, 9 the stop bits, 10 the data bits, 11 and 12 hardware and software flow control,
    // 14 RTS. The index is not checked here.
    TPropValue* Row(int index, TPinzQV* object = nullptr) {
        return (*(object ? object : Object)->PropList)[index];
    }
    // Hands the object the language node of a language file, as the host does with command 15.
    void LoadLanguage(const char* file) {
        // A failed assertion leaves this helper only, not the test that called it; no command is
        // sent then.
        ASSERT_TRUE(Language.load_file((std::string(QV_BIN_DIR "/lang/") + file).c_str()));
        // The command carries a raw pointer into Language. The document is a member, so its nodes
        // still exist after this method returns.
        TPinDevice command(pcmFirstXmlNode, nullptr, nullptr, {}, 0,
                           Language.child("Language").child("DevicePin").internal_object());
        SendCommand(Object, command);
    }
    void UseLog(TLogRecorder& log) {
        TPinDevice command(pcmHostObjects, nullptr, nullptr, {}, 0, &log.SenderPointer);
        SendCommand(Object, command);
    }
    // Connect opens the port and bytes reach the peer.
    void ConnectsAndSends() { ConnectsAndSendsTo(Peer.B); }
    // peerEnd must be the end opposite the object's port: B while the object is on A, and A in the
    // test that types the path of B's terminal.
    void ConnectsAndSendsTo(const std::string& peerEnd) {
        ASSERT_EQ(Object->Connect(nullptr), 1);
        const int peer = OpenRawPeer(peerEnd);
        ASSERT_GE(peer, 0);
        EXPECT_EQ(Object->SendData("ok", 2), 2);
        // The bytes pass through the socat process, so they arrive some time after SendData has
        // returned; hence the wait of up to five seconds.
        EXPECT_EQ(ReadFor(peer, 2, 5s), (std::vector<uint8_t>{'o', 'k'}));
        ::close(peer);
    }
    // The object answers by writing the address of its counter into Param3, so the caller watches
    // the live counter and not a copy.
    TTimeCounter* Stopwatch() {
        TPinDevice command(pcmTransmitStopwatch);
        SendCommand(Object, command);
        return static_cast<TTimeCounter*>(command.Param3);
    }

    // Folder must be declared before Peer, whose constructor reads its path. Members are destroyed
    // in reverse, so socat is ended while the folder object still exists.
    TTempFolder Folder{"qvportlink-"};
    TSocatPair Peer{Folder.path};
    TPinzEntries Entries;
    void* Module = nullptr;
    std::vector<TPinzQV*> Made;
    TPinzQV* Object = nullptr;
    pugi::xml_document Doc;
    pugi::xml_node Node;
    pugi::xml_document Language;
};
} // namespace

TEST_F(PortLinkPlugin, NewNodeDefaultsAndSettingsRoundTrip) {
    TPinzQV* fresh = Make();
    pugi::xml_document doc;
    pugi::xml_node empty = doc.append_child("Port1");
    fresh->ReadConfig(empty, prDevice); // an empty node gets the current settings
    EXPECT_STREQ(empty.child_value("Baudrate"), "9600");
    EXPECT_STREQ(empty.child_value("Parity"), "0");
    // A position in the list of choices, not a number of bits: 0 is one stop bit, 1 is 1.5 and 2
    // is two. The speed above is stored as its own text.
    EXPECT_STREQ(empty.child_value("StopBits"), "2");
    EXPECT_STREQ(empty.child_value("ByteSize"), "3");
    EXPECT_STREQ(empty.child_value("Hw"), "0");
    // The only listed port is a pseudo-terminal: nobody's serial line, not taken unasked.
    EXPECT_STREQ(empty.child_value("Port"), "");
    {
        // With a serial line listed (after the terminal), a new node takes it.
        const std::string line = (Folder.path / "ttyS9").string();
        // An empty plain file will do, because ListedPorts asks only whether the path exists and
        // this test connects nothing. It is listed second, so simply taking the first entry would
        // fail the check.
        std::ofstream(line) << "";
        {
            std::lock_guard lock(PortsGuard);
            Ports = {{Peer.A, "socat"}, {line, "serial line"}};
        }
        pugi::xml_node second = doc.append_child("Port2");
        Make()->ReadConfig(second, prDevice);
        EXPECT_EQ(std::string(second.child_value("Port")), line);
        // Taken after ReadConfig has returned: ListedPorts locks the same mutex, and a list read
        // on this thread with the lock held would block on itself.
        std::lock_guard lock(PortsGuard);
        Ports = {{Peer.A, "socat"}};
    }

    pugi::xml_node saved = doc.append_child("Saved");
    // The values differ from the defaults checked above, for example speed 57600 against 9600 and
    // stop bits 0 against 2, so a setting that is not read or not written back shows up.
    for (auto [name, value] : {std::pair{"Port", Peer.A.c_str()},
                               {"Name", "Line 2"},
                               {"Baudrate", "57600"},
                               {"PortList", "1"},
                               {"Parity", "2"},
                               {"StopBits", "0"},
                               {"ByteSize", "2"},
                               {"Hw", "1"},
                               {"Sw", "1"},
                               {"DTR", "1"},
                               {"RTS", "3"}})
        saved.append_child(name).text().set(value);
    fresh->ReadConfig(saved, prDevice);
    EXPECT_STREQ(fresh->GetName(), "Line 2");
    // Has the same element name as the source node, because the name is part of the text compared
    // below.
    pugi::xml_node written = doc.append_child("Saved");
    fresh->WriteConfig(written);
    EXPECT_EQ(Xml(written), Xml(saved));
}

TEST_F(PortLinkPlugin, BytesBothWaysAndEveryHandlerSeesEachBlockInOrder) {
    ASSERT_EQ(Object->Connect(nullptr), 1);
    EXPECT_EQ(Object->Connected, 1);
    const int peer = OpenRawPeer(Peer.B);
    ASSERT_GE(peer, 0);
    // 300 bytes run past 255 and start again at 0, so each possible byte value crosses the line,
    // control characters included.
    const std::vector<uint8_t> out = Pattern(300);
    EXPECT_EQ(Object->SendData(out.data(), static_cast<int>(out.size())), 300);
    EXPECT_EQ(ReadFor(peer, out.size(), 5s), out);

    THandler first, second;
    Object->SetAddReadEvent(nullptr, first.Closure());
    Object->SetAddReadEvent(nullptr, second.Closure());
    // Starts at 7 while the outgoing data started at 0, so an echo of the sent bytes could not
    // pass for this block.
    const std::vector<uint8_t> in = Pattern(5000, 7);
    WriteAllTo(peer, in.data(), in.size());
    ASSERT_TRUE(WaitFor([&] { return first.Count() >= in.size() && second.Count() >= in.size(); }));
    EXPECT_EQ(first.Bytes, in);
    EXPECT_EQ(second.Bytes, in);
    // Equal sizes show more than equal bytes: both handlers got the same blocks, cut at the same
    // places.
    EXPECT_EQ(first.Sizes, second.Sizes);
    ::close(peer);
    Object->Disconnect();
    // A closed port answers -1, which cannot be mistaken for a number of bytes sent.
    EXPECT_EQ(Object->SendData(out.data(), 1), -1);
}

TEST_F(PortLinkPlugin, RefusesOneAndAHalfStopBitsWithAClearMessage) {
    // Sets position and text together, as a pick from the list would; position 1 stands for 1.5
    // stop bits.
    Row(9)->ItemIndex = 1;
    Row(9)->SetValue("1.5");
    // Has to exist before Connect is called, because the test cannot close a box while it is held
    // inside that call.
    TBoxAnswer box;
    try {
        Object->Connect(nullptr);
        FAIL() << "opened with 1.5 stop bits";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find(Peer.A), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("1.5"), std::string::npos) << error.what();
    }
    // The tests tell three states apart: 1 is open, 0 is dropped after having been open, and -1 is
    // an attempt to open that failed.
    EXPECT_EQ(Object->Connected, -1);
    ASSERT_EQ(box.Texts.size(), 1u);
    EXPECT_NE(box.Texts[0].find("1.5"), std::string::npos) << box.Texts[0];
    EXPECT_EQ(box.Buttons[0], "OK");

    // With language texts the message and the button are the language's.
    LoadLanguage("Korean.lang");
    // The same TBoxAnswer is still polling, so the second box is appended and its text and caption
    // stand at index 1.
    EXPECT_THROW(Object->Connect(nullptr), std::runtime_error);
    ASSERT_EQ(box.Texts.size(), 2u);
    EXPECT_NE(box.Texts[1].find("포트를 열 수 없습니다"), std::string::npos) << box.Texts[1];
    EXPECT_EQ(box.Buttons[1], "확인");
    // Two stop bits. Just the position is changed, and Connect succeeds: a refused attempt does
    // not keep the object from opening later.
    Row(9)->ItemIndex = 2;
    EXPECT_EQ(Object->Connect(nullptr), 1);
}

TEST_F(PortLinkPlugin, VanishedPortIsDroppedKeepsItsSavedNameAndConnectsAgain) {
    TLogRecorder log;
    UseLog(log);
    ASSERT_EQ(Object->Connect(nullptr), 1);
    THandler handler;
    Object->SetAddReadEvent(nullptr, handler.Closure());
    // A sender holds the port lock while the port vanishes: the removal waits for it, and the main
    // thread keeps running meanwhile.
    std::atomic<int> ticks{0};
    std::atomic<bool> holding{false}, release{false};
    int sentWhileLost = 0;
    // The two flags fix the order: the test stops socat after holding is set, and the thread sends
    // after release is set. The send thus happens on a line that is already dead while the lock is
    // still held.
    std::thread sender([&] {
        Object->SetLock();
        holding = true;
        while (!release)
            std::this_thread::yield();
        const uint8_t byte = 0x55;
        sentWhileLost = Object->SendData(&byte, 1);
        Object->SetUnLock();
    });
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
    Peer.Stop();
    const int startTicks = ticks;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    // Twenty ticks of 5 ms mean that the event loop ran for about 100 ms or longer while the
    // removal was waiting for the lock.
    ASSERT_TRUE(WaitFor([&] { return ticks >= startTicks + 20; })); // the main thread is not blocked
    // A list check finds the port gone meanwhile and marks the row; the removal still waits.
    ASSERT_TRUE(WaitFor([&] { return Row(6)->Marker; }));
    EXPECT_EQ(Object->Connected, 1); // not dropped while the lock is held
    release = true;
    ASSERT_TRUE(WaitFor([&] { return Object->Connected == 0; }));
    // sentWhileLost is a plain int, so it may be read only after the join.
    sender.join();
    // The send fails although Connected was still 1 when it was made: the lock delays the removal
    // but does not keep the line alive.
    EXPECT_EQ(sentWhileLost, -1);
    const uint8_t byte = 1;
    EXPECT_EQ(Object->SendData(&byte, 1), -1);
    EXPECT_TRUE(log.Has("4|RS-232|ejected used comm port : " + Peer.A + "=socat (the port went away: unplugged, or its link removed; it is opened again as soon as it is back)|"));

    // Saved while absent: the port name stays.
    ASSERT_TRUE(WaitFor([&] { return Row(6)->Marker; }));
    TPinDevice activity(pcmActivity);
    SendCommand(Object, activity);
    ASSERT_NE(activity.Param3, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(activity.Param3), 1) << "the tree reads the mark as a 32-bit flag";
    pugi::xml_document doc;
    pugi::xml_node saved = doc.append_child("Port0");
    Object->WriteConfig(saved);
    EXPECT_STREQ(saved.child_value("Port"), Peer.A.c_str());

    // The port is back: the choice follows it and Connect opens it again.
    Peer.Start();
    // Changing the position alone tells the object nothing; the PropertyChange call that follows
    // is what makes it act, as after a pick in the panel.
    Row(5)->ItemIndex = 0; // "Auto Detect" picked: the list is read again
    Object->PropertyChange(Row(5), 5, pcChoicePicked, nullptr);
    // A position of 0 or more means that the port was found in the list again; -1 stands for a
    // port that is not listed.
    ASSERT_GE(Row(6)->ItemIndex, 0);
    ConnectsAndSends();
}

TEST_F(PortLinkPlugin, PortBackBeforeTheNextListCheckIsStillDropped) {
    TLogRecorder log;
    UseLog(log);
    // A child (a master) and its own child (a device): the nodes below the child are disconnected.
    TPinzQV* child = Make();
    TPinzQV* grandchild = Make();
    Object->SetAddChildPinz(child);
    child->SetAddChildPinz(grandchild);
    // Set by hand, since these two objects open no port themselves; otherwise there would be no
    // change to see when the parent is dropped.
    child->Connected = 1;
    grandchild->Connected = 1;
    ASSERT_EQ(Object->Connect(nullptr), 1);
    // Gone and back at once: the port list looks the same at the next check.
    Peer.Stop();
    // Start waits without running Qt events, so no timer of this thread can check the list between
    // Stop and Start. The link has its old name but leads to a new terminal, while the object
    // still holds the dead one. The loss therefore has to be noticed on the line itself.
    Peer.Start();
    ASSERT_TRUE(WaitFor([&] { return Object->Connected == 0; }));
    EXPECT_TRUE(log.Has("4|RS-232|ejected used comm port : " + Peer.A + "=socat (the port went away: unplugged, or its link removed; it is opened again as soon as it is back)|"));
    EXPECT_EQ(grandchild->Connected, 0);
    // The drop reaches the grandchild's flag but leaves the direct child's own flag as it was.
    EXPECT_EQ(child->Connected, 1);
    const uint8_t byte = 1;
    EXPECT_EQ(Object->SendData(&byte, 1), -1);
    EXPECT_EQ(Row(6)->ShownText(), Peer.A + "=socat");
    // Connect has to return 1 here whether or not the object has meanwhile reopened the port by
    // itself.
    ConnectsAndSends();
}

TEST_F(PortLinkPlugin, EjectedPortOpensAgainByItselfWhenItsDeviceIsBack) {
    TLogRecorder log;
    UseLog(log);
    ASSERT_EQ(Object->Connect(nullptr), 1);
    Peer.Stop();
    // Waits for the drop before socat is started again, so the Connected == 1 seen later is a new
    // opening and not the old state.
    ASSERT_TRUE(WaitFor([&] { return Object->Connected == 0; }));
    ASSERT_TRUE(log.Has("4|RS-232|ejected used comm port : " + Peer.A + "=socat (the port went away: unplugged, or its link removed; it is opened again as soon as it is back)|"));
    // The device is back under its name: the port opens it again, without a Connect and without a
    // message box, and bytes go both ways.
    Peer.Start();
    // No Connect is called from here on; the wait merely lets events run until the object has
    // opened the port.
    ASSERT_TRUE(WaitFor([&] { return Object->Connected == 1; }));
    EXPECT_TRUE(log.Has("2|RS-232|comm port back, connected again : " + Peer.A + "=socat|"));
    // Opened after the restart, because B now leads to a new terminal and a descriptor from before
    // would belong to the ended pair.
    const int peer = OpenRawPeer(Peer.B);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(Object->SendData("up", 2), 2);
    EXPECT_EQ(ReadFor(peer, 2, 5s), (std::vector<uint8_t>{'u', 'p'}));
    ::close(peer);
}

TEST_F(PortLinkPlugin, HostCommandsAnswerTheFieldsTheyName) {
    QWidget tree;
    TPinDevice activity(pcmActivity, nullptr, nullptr, {}, 0, &tree);
    SendCommand(Object, activity);
    ASSERT_NE(activity.Param3, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(activity.Param3), Row(6)->Marker ? 1 : 0)
        << "a 32-bit copy of the mark";
    TPinDevice status(pcmStatus, nullptr, nullptr, {}, 0, &tree);
    SendCommand(Object, status);
    // The answer is the address of the field itself, so whoever holds it sees later changes
    // without asking again.
    EXPECT_EQ(status.Param3, &Object->Connected);
    TPinDevice name(pcmAddress);
    SendCommand(Object, name);
    ASSERT_NE(name.Param3, nullptr);
    EXPECT_EQ(*static_cast<std::string*>(name.Param3), Peer.A);
    ASSERT_NE(Stopwatch(), nullptr);
    // Two requests must give the same address, so a pointer kept from an earlier request still
    // refers to the counter in use.
    EXPECT_EQ(Stopwatch(), Stopwatch());

    // The refresh closure is called with 0 after the port list was filled again.
    struct TRefreshes {
        std::vector<void*> Arguments;
        void OnRefresh(void* argument) { Arguments.push_back(argument); }
    } refreshes;
    auto closure = MakeClosure<TClosure<void(void*)>, &TRefreshes::OnRefresh>(&refreshes);
    TPinDevice refresh(pcmInUse, nullptr, nullptr, {}, 0, &closure);
    SendCommand(Object, refresh);
    Object->PropertyChange(Row(5), 5, pcChoicePicked, nullptr);
    // A list with one null element: the closure ran exactly once, and its argument was null.
    EXPECT_EQ(refreshes.Arguments, std::vector<void*>{nullptr});

    // Not in use: Connect does nothing.
    TPinDevice unused(pcmUsePin, nullptr, nullptr, "0");
    SendCommand(Object, unused);
    // Returns 0 without throwing: a port that is not in use is passed over and not treated as a
    // failed opening.
    EXPECT_EQ(Object->Connect(nullptr), 0);
    TPinDevice used(pcmUsePin, nullptr, nullptr, "x"); // not a number: in use
    SendCommand(Object, used);
    EXPECT_EQ(Object->Connect(nullptr), 1);
}

TEST_F(PortLinkPlugin, StopwatchRestartsAfterEachTransmissionAndEachDeliveredBlock) {
    ASSERT_EQ(Object->Connect(nullptr), 1);
    TTimeCounter* watch = Stopwatch();
    const int peer = OpenRawPeer(Peer.B);
    ASSERT_GE(peer, 0);
    // Reads under the object's lock because the reader thread may restart the watch at the same
    // moment.
    auto startOf = [&] {
        std::lock_guard lock(Object->Lock);
        return watch->StartCount;
    };
    // Zero serves as the mark for "not restarted": a restart writes a start count other than 0, so
    // a later nonzero value proves that one took place.
    auto clear = [&] {
        std::lock_guard lock(Object->Lock);
        watch->StartCount = 0;
    };
    clear();
    EXPECT_EQ(Object->SendData("a", 1), 1);
    // Checked without a wait, as the restart has to be done by the time SendData returns.
    EXPECT_NE(startOf(), 0);

    THandler handler;
    Object->SetAddReadEvent(nullptr, handler.Closure());
    // Wipes the restart left by the send above, which would otherwise pass for the one that the
    // received block must cause.
    clear();
    WriteAllTo(peer, "b", 1);
    // Watched without the port lock: the reader restarts the watch only while nobody holds it.
    auto restarted = [&] { return std::atomic_ref<int64_t>(watch->StartCount).load() != 0; };
    // Waits for both signs, the delivered byte and the restarted watch, so the test does not
    // depend on which of them comes first.
    ASSERT_TRUE(WaitFor([&] { return handler.Count() == 1 && restarted(); }));
    ::close(peer);
}

TEST_F(PortLinkPlugin, LanguageTextsNameTheRowsAndAShortSectionChangesOnlyItsTexts) {
    LoadLanguage("Korean.lang");
    EXPECT_STREQ(Row(7)->Name, "통신 속도");
    EXPECT_STREQ(Row(14)->Name, "RTS");
    EXPECT_EQ(Row(5)->Choices(), (TPropChoices{"자동 검출", "초기 목록 고정"}));
    EXPECT_STREQ(Row(8)->Value, "없음"); // the chosen parity shows its new text
    EXPECT_EQ(Row(13)->Choices()[2], "핸드셰이크");
    EXPECT_EQ(Row(14)->Choices()[3], "토글");
    EXPECT_EQ(Row(11)->Choices(), (TPropChoices{"없음", "RTS/CTS"}));
    EXPECT_EQ(Row(12)->Choices(), (TPropChoices{"없음", "XON/XOFF"}));

    // A new object starts with the built-in English texts, so the Korean ones loaded into Object
    // must not show up in it.
    TPinzQV* other = Make();
    pugi::xml_document doc;
    // The section holds two row names in _0 and one text in _1, with _1 placed first. Rows 0 and 1
    // become A and B, so the group is found by its name and not by its place. Row 2 has no text
    // here and stays About, and the choices keep their built-in texts.
    ASSERT_TRUE(doc.load_string("<DevicePin><_1><t>x</t></_1><_0><t>A</t><t>B</t></_0></DevicePin>"));
    TPinDevice command(pcmSecondXmlNode, nullptr, nullptr, {}, 0, doc.child("DevicePin").internal_object());
    SendCommand(other, command);
    EXPECT_STREQ(Row(0, other)->Name, "A");
    EXPECT_STREQ(Row(1, other)->Name, "B");
    EXPECT_STREQ(Row(2, other)->Name, "About");
    EXPECT_EQ(Row(5, other)->Choices()[0], "Auto Detect");
    EXPECT_STREQ(Row(8, other)->Value, "none");
}

TEST_F(PortLinkPlugin, InformationFormSearchesPortsAndHighlightsThePinUnderTheMouse) {
    Object->InitInformForm(nullptr);
    QWidget* form = Object->InfoForm;
    ASSERT_TRUE(Object->HasInfoForm());
    form->show();
    auto* ports = form->findChild<QComboBox*>("cbxPort");
    auto* count = form->findChild<QLabel*>("pnlNum");
    auto* search = form->findChild<QPushButton*>("btnSearch");
    ASSERT_TRUE(ports && count && search);
    // Just link A is listed, although socat made two terminals, because SetUp puts no entry for B
    // into Ports.
    ASSERT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->currentText().toStdString(), Peer.A + "=socat");
    EXPECT_EQ(count->text(), "1");

    {
        std::lock_guard lock(PortsGuard);
        // The form keeps its old entry until a search, so the click below is what has to empty the
        // box and set the count to 0.
        Ports.clear();
    }
    search->click();
    EXPECT_EQ(ports->count(), 0);
    EXPECT_EQ(count->text(), "0");
    // The button has to be usable again after a search that found nothing.
    EXPECT_TRUE(search->isEnabled());

    auto pin = [&](int n) { return form->findChild<QLabel*>(QString("lbPin%1").arg(n)); };
    // Judges the highlight by the text colour in the label's palette, so no picture of the form is
    // needed.
    auto red = [&](int n) { return pin(n)->palette().color(QPalette::WindowText) == QColor(Qt::red); };
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // The events are sent straight to the label, so the test needs no real mouse and no particular
    // window position.
    QCoreApplication::sendEvent(form->findChild<QLabel*>("Label20"), &enter); // marker "4"
    // Goes through the nine pins to show that pin 4 turned red and that the others kept their
    // colour.
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(red(n), n == 4) << n;
    EXPECT_EQ(pin(4)->font().pointSize(), 10);
    EXPECT_EQ(pin(4)->text(), "4. DTR : Data Terminal Ready");
    QCoreApplication::sendEvent(form->findChild<QLabel*>("Label20"), &leave);
    EXPECT_FALSE(red(4));
    // Leaving has to undo both parts of the highlight: the colour, and the font size, which goes
    // from 10 back to 8.
    EXPECT_EQ(pin(4)->font().pointSize(), 8);
    form->hide();

    // Shown again after language texts: the form takes its texts from them.
    LoadLanguage("Korean.lang");
    form->show();
    EXPECT_EQ(form->windowTitle(), "정보");
    EXPECT_EQ(search->text(), "포트 검색");
    EXPECT_EQ(form->findChild<QTabBar*>("TabSet1")->tabText(1), "정보...");
    form->hide();
}

// The rows and the information form (both pages) in each shipped language: no text of the other
// language but the port's and the signals' names.
TEST_F(PortLinkPlugin, RowsAndInformationFormSpeakTheShippedLanguage) {
    Object->InitInformForm(nullptr);
    QWidget* form = Object->InfoForm;
    ASSERT_NE(form, nullptr);
    // Both languages go through the same form and object, so the Korean round also shows that the
    // English texts set before it were replaced.
    for (const char* file : {"English.lang", "Korean.lang"}) {
        SCOPED_TRACE(file);
        const bool english = std::string(file) == "English.lang";
        LoadLanguage(file);
        TLanguageWalk walk;
        for (TPropValue* row : *Object->PropList) {
            walk.Add("row", QString::fromUtf8(row->Name));
            for (const std::string& choice : row->Choices())
                walk.Add(QString("row %1 choice").arg(row->Name), QString::fromStdString(choice));
        }
        form->show();
        auto* tabs = form->findChild<QTabBar*>("TabSet1");
        ASSERT_NE(tabs, nullptr);
        // Makes one tab current after the other and walks the form each time, so texts that belong
        // to a single page are seen as well.
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            walk.Widget(form);
        }
        walk.Add("window title", form->windowTitle());
        form->hide();
        // The pin descriptions are the signals' standard names.
        QStringList names = {QString::fromStdString(Peer.A), "socat", "RTS/CTS", "XON/XOFF"};
        for (int pin = 1; pin <= 9; ++pin)
            names << form->findChild<QLabel*>(QString("lbPin%1").arg(pin))->text();
        // English is checked for leftover Hangul, which needs no exceptions. Korean is checked for
        // leftover English, where device names and signal names are rightly in Latin letters and
        // are therefore passed as exceptions.
        const std::vector<TShownText> left = english ? walk.Hangul() : walk.English(names);
        EXPECT_TRUE(left.empty()) << ShownList(left).toStdString();
    }
}

TEST_F(PortLinkPlugin, TypedValuesAreCheckedAgainstTheirLimits) {
    // Tells two refusals apart: text that is not a decimal number is an input error, and a number
    // outside the limits is a range error. So 12a and 0x10 are input errors, while -1 is read as a
    // number and then found too low. Row 15 reaches up to 4294967295, the largest 32-bit unsigned
    // value, and one more is refused.
    const struct {
        int Row;
        const char* Text;
        TPropChangeResult Result;
    } cases[] = {
        {7, "57600", crSuccess},       {7, "49", crRangeError},
        {7, "12a", crInputError},      {7, "10000001", crRangeError},
        {10, "7", crSuccess},          {10, "9", crRangeError},
        {15, "4294967295", crSuccess}, {15, "4294967296", crRangeError},
        {15, "0x10", crInputError},    {15, "-1", crRangeError},
    };
    for (const auto& c : cases) {
        TPropValue* row = Row(c.Row);
        // Position -1 marks the value as typed and not picked from the list, so that the text is
        // what gets checked.
        row->ItemIndex = -1;
        row->SetValue(c.Text);
        EXPECT_EQ(Object->PropertyChange(row, c.Row, pcTextCommitted, nullptr), c.Result)
            << c.Row << " " << c.Text;
    }
}

TEST_F(PortLinkPlugin, APortIsKeptAsNamedAndNeverReplacedByAnother) {
    // The listed port is Peer.A; none of these is listed, and some are absent.
    const std::string unlisted = std::filesystem::canonical(Peer.B).string(); // /dev/pts/N
    const struct {
        const char* what;
        std::string port;
        bool present;
    } cases[] = {
        {"a pseudo-terminal the list does not offer", unlisted, true},
        {"an adapter that is not plugged in", "/dev/ttyUSB9", false},
        {"a stable name of an absent adapter", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0",
         false},
        {"a link in a folder of its own", (Folder.path / "line-absent").string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case, so that no port or mark of the case before can influence
        // it.
        TPinzQV* object = Make();
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("Port0");
        node.append_child("Port").text().set(c.port.c_str());
        node.append_child("Baudrate").text().set("9600");
        object->ReadConfig(node, prDevice);
        // The mark follows whether the device exists and not whether it is listed: the unlisted
        // but present terminal has none.
        EXPECT_EQ(Row(6, object)->Marker, !c.present) << "an absent device is marked";
        TPinDevice name(pcmAddress);
        SendCommand(object, name);
        ASSERT_NE(name.Param3, nullptr);
        EXPECT_EQ(*static_cast<const std::string*>(name.Param3), c.port);
        if (c.present) {
            EXPECT_EQ(object->Connect(nullptr), 1);
            object->Disconnect();
        } else {
            // A device that is not there is no setting to correct: no box, a line in the message
            // window, and the port is looked for again by itself.
            TLogRecorder log;
            TPinDevice logTo(pcmHostObjects, nullptr, nullptr, {}, 0, &log.SenderPointer);
            SendCommand(object, logTo);
            TBoxAnswer box;
            try {
                object->Connect(nullptr);
                ADD_FAILURE() << "connected to an absent device";
            } catch (const std::exception& error) {
                EXPECT_NE(std::string(error.what()).find(c.port), std::string::npos) << error.what();
            }
            EXPECT_EQ(object->Connected, -1);
            // Lets the polling timer of TBoxAnswer run once more, so a box opened without holding
            // up Connect would be recorded before the check.
            QCoreApplication::processEvents();
            EXPECT_TRUE(box.Texts.empty()) << box.Texts.front();
            const std::string said = "4|RS-232|RS232 : " + c.port + " : the port cannot be opened (The port " + c.port +
                                     " does not exist); it is opened as soon as it is there|";
            EXPECT_TRUE(log.Has(said)) << (log.Records.empty() ? std::string() : log.Records.back());
        }
        pugi::xml_node written = doc.append_child("Written");
        object->WriteConfig(written);
        // Checked after the attempt to connect, so neither a failed nor a successful opening may
        // alter the saved name.
        EXPECT_EQ(std::string(written.child_value("Port")), c.port) << "saved back unchanged";
        if (!c.present && c.port == "/dev/ttyUSB9") {
            // The page as the property panel shows it: the absent port named and marked.
            QWidget window;
            auto* grid = new TClsValueList(&window);
            grid->setGeometry(0, 0, 360, 380);
            window.resize(360, 380);
            grid->SetItem(object->PropList, true);
            window.show();
            // QPixmap::save does not create missing folders, so the folder is made first.
            QDir().mkpath(QV_SCREENSHOT_DIR);
            EXPECT_TRUE(window.grab().save(QV_SCREENSHOT_DIR "/portlink_absent_port.png"));
            grid->Clear();
        }
    }

    // A path typed into the box is taken as typed; a listed one takes its entry.
    TPropValue* port = Row(6);
    EXPECT_EQ(port->Kind, ptComboEdit);
    port->ItemIndex = -1;
    // The blanks on both sides have to be removed: " /dev/pts/5 " must end up as "/dev/pts/5".
    port->SetValue(" " + unlisted + " ");
    EXPECT_EQ(Object->PropertyChange(port, 6, pcTextCommitted, nullptr), crSuccessUpdate);
    // The path is valid but not in the list, so the row keeps the typed text and gets no position.
    EXPECT_EQ(port->ItemIndex, -1);
    EXPECT_EQ(std::string(port->Value), unlisted);
    // The object now holds the terminal behind link B, so the far end is A here.
    ConnectsAndSendsTo(Peer.A);
    Object->Disconnect();
    // Typed without the description; the bare path is enough to find entry 0, which is then shown
    // with "=socat" behind it.
    port->SetValue(Peer.A);
    EXPECT_EQ(Object->PropertyChange(port, 6, pcTextCommitted, nullptr), crSuccessUpdate);
    EXPECT_EQ(port->ItemIndex, 0);
    EXPECT_EQ(port->ShownText(), Peer.A + "=socat");
}

TEST_F(PortLinkPlugin, PageSettingsReachTheLineIncludingFlowControl) {
    TPtyPair pty; // its master shows the line's settings
    {
        std::lock_guard lock(PortsGuard);
        // Added beside the socat entry and before ReadConfig, so the new port is found in the list
        // and shown with its description.
        Ports.push_back({pty.SlavePath, "pty"});
    }
    Node.child("Port").text().set(pty.SlavePath.c_str());
    Object->ReadConfig(Node, prDevice);
    ASSERT_EQ(Row(6)->ShownText(), pty.SlavePath + "=pty");
    // Acts like typing into a row: clears the position, sets the text and commits it. The commit
    // must succeed, so a refused value is reported here and not later on the line.
    auto type = [&](int index, const char* text) {
        Row(index)->ItemIndex = -1;
        Row(index)->SetValue(text);
        ASSERT_EQ(Object->PropertyChange(Row(index), index, pcTextCommitted, nullptr), crSuccess);
    };
    // Acts like a pick from the list: position and text are brought into line before the object is
    // told, with the text taken from the row's own choices.
    auto pick = [&](int index, int choice) {
        Row(index)->ItemIndex = choice;
        Row(index)->SetValue(Row(index)->Choices()[std::size_t(choice)]);
        Object->PropertyChange(Row(index), index, pcChoicePicked, nullptr);
    };
    type(7, "57600");
    type(10, "7");
    pick(8, 2);  // even
    pick(9, 0);  // one stop bit
    pick(11, 1); // RTS/CTS
    pick(12, 1); // XON/XOFF
    ASSERT_EQ(Object->Connect(nullptr), 1);
    termios line{};
    ASSERT_EQ(tcgetattr(pty.Master, &line), 0);
    // (A pseudo-terminal may hold its framing at eight bits without parity: the line tests cover it.)
    EXPECT_EQ(cfgetospeed(&line), speed_t(B57600));
    // CSTOPB clear means one stop bit and set means two, so this matches the pick of position 0 in
    // row 9.
    EXPECT_FALSE(line.c_cflag & CSTOPB);
    EXPECT_TRUE(line.c_cflag & CRTSCTS);
    EXPECT_TRUE(line.c_iflag & IXON);

    // Picked on the open port: at once.
    pick(7, 4); // 19200
    // There is no new Connect between these picks and the check below, so the change has to reach
    // the terminal through PropertyChange.
    pick(9, 2); // two stop bits
    // Reads the settings again because line is a snapshot: it still holds the 57600 and the single
    // stop bit of the first check.
    ASSERT_EQ(tcgetattr(pty.Master, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B19200));
    EXPECT_TRUE(line.c_cflag & CSTOPB);
    Object->Disconnect();
}
