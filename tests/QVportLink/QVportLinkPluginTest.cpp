// The RS-232 plug-in loaded as the host loads it, on socat pseudo-terminal pairs: settings round trip,
// bytes both ways, the fan-out to several handlers, a vanished port and its return.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

#include "ClsFindCOM.h"
#include "PinzLoader.h"
#include "PtyPeers.h"
#include "QVClosure.h"
#include "TestApp.h"
#include "../common/TempFolder.h"

using namespace std::chrono_literals;

namespace {
std::mutex PortsGuard;
std::vector<TComPortInfo> Ports;

// The ports the plug-in sees: the listed links that exist now.
std::vector<TComPortInfo> ListedPorts() {
    std::lock_guard lock(PortsGuard);
    std::vector<TComPortInfo> present;
    for (const TComPortInfo& port : Ports)
        if (std::filesystem::exists(port.Port))
            present.push_back(port);
    return present;
}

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

template <typename Test> bool WaitFor(Test test, std::chrono::milliseconds limit = 10s) {
    QDeadlineTimer deadline(limit);
    while (!test()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::string Xml(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out);
    return out.str();
}

class PortLinkPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApp();
        Module = PINZ_LoadDll(QV_BIN_DIR "/Plugin/QVportLink.so", Entries);
        ASSERT_NE(Module, nullptr);
        auto setSource = reinterpret_cast<void (*)(std::vector<TComPortInfo> (*)())>(
            dlsym(Module, "QVportLinkSetPortSource"));
        ASSERT_NE(setSource, nullptr);
        setSource(ListedPorts);
        Peer.Start();
        {
            std::lock_guard lock(PortsGuard);
            Ports = {{Peer.A, "socat"}};
        }
        Object = Make();
        ASSERT_NE(Object, nullptr);
        Node = Doc.append_child("Port0");
        Node.append_child("Port").text().set(Peer.A.c_str());
        Object->ReadConfig(Node, prDevice);
    }
    void TearDown() override {
        for (TPinzQV* object : Made)
            Entries.Delete(object);
        PINZ_FreeDll(Module);
    }
    TPinzQV* Make() {
        TPinzQV* object = Entries.Create(QCoreApplication::instance(), nullptr, ntNoParent, false, nullptr);
        if (object)
            Made.push_back(object);
        return object;
    }
    TPropValue* Row(int index, TPinzQV* object = nullptr) { return (*(object ? object : Object)->PropList)[index]; }

    TTempFolder Folder{"qvportlink-"};
    TSocatPair Peer{Folder.path};
    TPinzEntries Entries;
    void* Module = nullptr;
    std::vector<TPinzQV*> Made;
    TPinzQV* Object = nullptr;
    pugi::xml_document Doc;
    pugi::xml_node Node;
};
} // namespace

TEST_F(PortLinkPlugin, NewNodeDefaultsAndSettingsRoundTrip) {
    TPinzQV* fresh = Make();
    pugi::xml_document doc;
    pugi::xml_node empty = doc.append_child("Port1");
    fresh->ReadConfig(empty, prDevice); // an empty node gets the current settings
    EXPECT_STREQ(empty.child_value("Baudrate"), "9600");
    EXPECT_STREQ(empty.child_value("Parity"), "0");
    EXPECT_STREQ(empty.child_value("StopBits"), "2");
    EXPECT_STREQ(empty.child_value("ByteSize"), "3");
    EXPECT_STREQ(empty.child_value("Hw"), "0");
    EXPECT_STREQ(empty.child_value("Port"), Peer.A.c_str());

    pugi::xml_node saved = doc.append_child("Saved");
    for (auto [name, value] : {std::pair{"Port", Peer.A.c_str()}, {"Name", "Line 2"}, {"Baudrate", "57600"},
                               {"PortList", "1"}, {"Parity", "2"}, {"StopBits", "0"}, {"ByteSize", "2"},
                               {"Hw", "1"}, {"Sw", "1"}, {"DTR", "1"}, {"RTS", "3"}})
        saved.append_child(name).text().set(value);
    fresh->ReadConfig(saved, prDevice);
    EXPECT_STREQ(fresh->GetName(), "Line 2");
    pugi::xml_node written = doc.append_child("Saved");
    fresh->WriteConfig(written);
    EXPECT_EQ(Xml(written), Xml(saved));
}

TEST_F(PortLinkPlugin, BytesBothWaysAndEveryHandlerSeesEachBlockInOrder) {
    ASSERT_EQ(Object->Connect(nullptr), 1);
    EXPECT_EQ(Object->Connected, 1);
    const int peer = OpenRawPeer(Peer.B);
    ASSERT_GE(peer, 0);
    const std::vector<uint8_t> out = Pattern(300);
    EXPECT_EQ(Object->SendData(out.data(), static_cast<int>(out.size())), 300);
    EXPECT_EQ(ReadFor(peer, out.size(), 5s), out);

    THandler first, second;
    Object->SetAddReadEvent(nullptr, first.Closure());
    Object->SetAddReadEvent(nullptr, second.Closure());
    const std::vector<uint8_t> in = Pattern(5000, 7);
    WriteAllTo(peer, in.data(), in.size());
    ASSERT_TRUE(WaitFor([&] { return first.Count() >= in.size() && second.Count() >= in.size(); }));
    EXPECT_EQ(first.Bytes, in);
    EXPECT_EQ(second.Bytes, in);
    EXPECT_EQ(first.Sizes, second.Sizes);
    ::close(peer);
    Object->Disconnect();
    EXPECT_EQ(Object->SendData(out.data(), 1), -1);
}

TEST_F(PortLinkPlugin, RefusesOneAndAHalfStopBitsWithAClearMessage) {
    Row(9)->ItemIndex = 1;
    Row(9)->SetValue("1.5");
    try {
        Object->Connect(nullptr);
        FAIL() << "opened with 1.5 stop bits";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("1.5"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Object->Connected, -1);
    Row(9)->ItemIndex = 2;
    EXPECT_EQ(Object->Connect(nullptr), 1);
}

TEST_F(PortLinkPlugin, VanishedPortIsDroppedKeepsItsSavedNameAndConnectsAgain) {
    ASSERT_EQ(Object->Connect(nullptr), 1);
    THandler handler;
    Object->SetAddReadEvent(nullptr, handler.Closure());
    // A sender holds the port lock while the port vanishes: the removal waits for it, and the main
    // thread keeps running meanwhile.
    std::atomic<int> ticks{0};
    std::atomic<bool> holding{false}, release{false};
    int sentWhileLost = 0;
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
    ASSERT_TRUE(WaitFor([&] { return ticks >= startTicks + 20; })); // the main thread is not blocked
    EXPECT_EQ(Object->Connected, 1); // not dropped while the lock is held
    release = true;
    ASSERT_TRUE(WaitFor([&] { return Object->Connected == 0; }));
    sender.join();
    EXPECT_EQ(sentWhileLost, -1);
    const uint8_t byte = 1;
    EXPECT_EQ(Object->SendData(&byte, 1), -1);

    // Saved while absent: the port name stays.
    ASSERT_TRUE(WaitFor([&] { return Row(6)->Marker; }));
    pugi::xml_document doc;
    pugi::xml_node saved = doc.append_child("Port0");
    Object->WriteConfig(saved);
    EXPECT_STREQ(saved.child_value("Port"), Peer.A.c_str());

    // The port is back: the choice follows it and Connect opens it again.
    Peer.Start();
    Row(5)->ItemIndex = 0; // "Auto Detect" picked: the list is read again
    Object->PropertyChange(Row(5), 5, pcChoicePicked, nullptr);
    ASSERT_GE(Row(6)->ItemIndex, 0);
    ASSERT_EQ(Object->Connect(nullptr), 1);
    const int peer = OpenRawPeer(Peer.B);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(Object->SendData("ok", 2), 2);
    EXPECT_EQ(ReadFor(peer, 2, 5s), (std::vector<uint8_t>{'o', 'k'}));
    ::close(peer);
}
