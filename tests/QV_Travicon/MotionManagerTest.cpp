// The manager on the landed road against qvsim-drive: an added unit is bound to its plug-in (the
// requests in their order as the plug-in receives them, its I/O list, address, write and read
// closures and tag entries), "Selected Unit" polls only the selected unit of a serial line and
// leaves another line alone, and a device removed while its poll thread runs leaves the thread
// running without it.
#include <QApplication>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "../datamap/DataMapPeers.h"
#include "ClsMDeviceNuv.h"
#include "ClsMotionManager.h"
#include "MainHost.h"
#include "MotionRoad.h"
#include "QVGuid.h"

namespace {

using TLine = TMotionRoad::TLine;

struct TTagEntries {
    std::vector<std::pair<int, void*>> Calls;
    void On(TLinkData*, int operation, void* list) { Calls.emplace_back(operation, list); }
};

class MotionManagerRoad : public ::testing::TestWithParam<TLine> {
protected:
    QApplication* app = TestApp();
};

TEST_P(MotionManagerRoad, AnAddedUnitIsBoundToItsPlugin) {
    TMotionRoad road(GetParam(), {"--unit", "1:base"});
    ASSERT_EQ(road.Error(), "");
    TTagEntries tags;
    road.Manager.m_OnTagList = MakeClosure<TToolIOListEntry, &TTagEntries::On>(&tags);
    TRecordingHub hub(road.Links[0]->Pinz);
    TVX_DeviceNuv* device = nullptr;
    {
        auto watched = hub.Watch(road.Links[0].get());
        device = dynamic_cast<TVX_DeviceNuv*>(road.Add());
    }
    ASSERT_TRUE(device);
    // The requests as they reached the plug-in, all for the unit's node: the parameter results'
    // closure with the node, then the binding.
    EXPECT_EQ(hub.Codes(), (std::vector<int>{79, 5, 67, 71, 70, 68, 69, 80}));
    for (const TRecordingHub::TCall& c : hub.Calls)
        EXPECT_EQ(c.Node, road.Links[0]->Node) << c.Code;
    EXPECT_EQ(hub.Texts(71), std::vector<std::string>{"0"});
    EXPECT_EQ(hub.Texts(70), std::vector<std::string>{"0"});
    EXPECT_EQ(hub.Texts(80), std::vector<std::string>{"0"});
    // The write and read closures are the ones the plug-in answered with.
    const TRecordingHub::TCall* write = hub.Find(68);
    const TRecordingHub::TCall* read = hub.Find(69);
    ASSERT_TRUE(write && read);
    ASSERT_TRUE(write->Answer && read->Answer);
    EXPECT_EQ(reinterpret_cast<void*>(device->m_WriteFunc.Function), write->Answer.Function);
    EXPECT_EQ(device->m_WriteFunc.Object, write->Answer.Object);
    EXPECT_EQ(reinterpret_cast<void*>(device->m_OnRead.Function), read->Answer.Function);
    EXPECT_EQ(device->m_OnRead.Object, read->Answer.Object);
    EXPECT_EQ(road.Manager.Selected(), device);
    EXPECT_EQ(road.Manager.FindDevice(road.Links[0].get()), device);
    EXPECT_EQ(device->m_UnitAddress, 1);
    EXPECT_EQ(device->m_IOList, &road.Road.IOs(0));
    EXPECT_TRUE(device->m_WriteFunc);
    // The tag entries: the unit's list opened, then each item, every one in use.
    TTList<TIOList*>& ios = road.Road.IOs(0);
    ASSERT_EQ(tags.Calls.size(), size_t(ios.count) + 1);
    EXPECT_EQ(tags.Calls[0], std::make_pair(1, static_cast<void*>(nullptr)));
    for (int i = 0; i < ios.count; ++i) {
        EXPECT_EQ(tags.Calls[i + 1], std::make_pair(2, static_cast<void*>(ios[i])));
        EXPECT_EQ(ios[i]->InUse, 1);
    }
    // The write closure reaches the drive.
    device->WriteRegisters(10, {0x12, 0x34});
    EXPECT_TRUE(Contains(PdusOf(road.Until("06000A1234"), 1), "06000A1234"));
    // Removed, the device takes back the two closures the plug-in keeps for the node: the very ones
    // it registered, with the release mark.
    {
        auto watched = hub.Watch(road.Links[0].get());
        hub.Calls.clear();
        road.Manager.RemoveDevice(device);
    }
    EXPECT_EQ(hub.Codes(), (std::vector<int>{80, 79}));
    for (const TRecordingHub::TCall& c : hub.Calls) {
        EXPECT_EQ(c.Node, road.Links[0]->Node) << c.Code;
        EXPECT_EQ(c.Value, ClosureRelease) << c.Code;
    }
}

// The plug-ins and node records go before the device (the host's tree cleared before the motion
// module lets its devices go): the device's end touches neither.
TEST(MotionManagerLine, ADeviceWhosePluginWentFirstLeavesItAlone) {
    TestApp();
    TMotionManager manager;
    auto road = std::make_unique<TMotionRoad>(TLine::Tcp, std::vector<std::string>{"--unit", "1:base"});
    ASSERT_EQ(road->Error(), "");
    TMotionBase* device = manager.AddDevice(road->Links[0].get());
    ASSERT_TRUE(device);
    road.reset();
    manager.RemoveDevice(device);
    EXPECT_EQ(manager.Count(), 0);
}

TEST_P(MotionManagerRoad, ADeviceRemovedWhilePolledLeavesThePollThreadRunning) {
    TMotionRoad road(GetParam(), {"--unit", "1:base"});
    ASSERT_EQ(road.Error(), "");
    TMotionBase* device = road.Add();
    ASSERT_TRUE(device);
    ASSERT_TRUE(road.Road.Poll());
    device->NotifyCommState(3);
    int updates = 0;
    road.Manager.m_OnUpdate = [&] { ++updates; };
    road.Manager.SetPause(true);
    ASSERT_TRUE(WaitUntil([&] { return updates > 3; })) << "the selected unit's values come";
    road.Manager.RemoveDevice(device);
    EXPECT_EQ(road.Manager.Count(), 0);
    EXPECT_EQ(road.Manager.Selected(), nullptr);
    const int passes = road.Manager.Passes();
    EXPECT_TRUE(WaitUntil([&] { return road.Manager.Passes() > passes + 3; })) << "the thread goes on";
    road.Manager.SetPause(false);
    EXPECT_TRUE(road.Manager.Paused());
}

INSTANTIATE_TEST_SUITE_P(Line, MotionManagerRoad, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) {
                             return std::string(info.param == TLine::Tcp ? "Tcp" : "Rtu");
                         });

// Two drives on one serial line: with "Selected Unit" the plug-in polls only the selected one.
TEST(MotionManagerLine, SelectedUnitPollsOnlyTheSelectedUnitOfTheLine) {
    TestApp();
    TMotionRoad road(TLine::Rtu, {"--unit", "1:base", "--unit", "2:base"}, "Nuv.dev", {1, 2});
    ASSERT_EQ(road.Error(), "");
    auto* first = dynamic_cast<TVX_DeviceNuv*>(road.Add(0));
    auto* second = dynamic_cast<TVX_DeviceNuv*>(road.Add(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->m_RootKind, RootSerialPort);
    ASSERT_TRUE(road.Road.Poll());
    const auto isRead = [](const std::string& pdu) {
        return pdu.rfind("01", 0) == 0 || pdu.rfind("02", 0) == 0 || pdu.rfind("03", 0) == 0 ||
               pdu.rfind("04", 0) == 0;
    };
    // The reads by unit after a marker write of the selected unit, until it was read five times.
    const auto readsAfterMarker = [&](TVX_DeviceNuv* marking) {
        marking->WriteRegisters(10, {0x12, 0x34});
        EXPECT_TRUE(Contains(PdusOf(road.Until("06000A1234"), marking->m_UnitAddress), "06000A1234"));
        std::map<int, int> reads;
        EXPECT_TRUE(WaitUntil([&] {
            for (const TDriveLogged& l : ParsedDriveLog(road.Road.Sim->Control().Log()))
                if (isRead(l.Pdu))
                    ++reads[l.Unit];
            return reads[marking->m_UnitAddress] >= 5;
        }));
        return reads;
    };
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        TVX_DeviceNuv* selected = k == 0 ? first : second;
        ASSERT_EQ(road.Manager.GetSelectUnit(2, road.Links[k].get()), selected);
        std::map<int, int> reads = readsAfterMarker(selected);
        const int other = k == 0 ? 2 : 1;
        EXPECT_EQ(reads[other], 0) << "unit " << other << " is not polled";
        EXPECT_GE(reads[selected->m_UnitAddress], 5) << "the selected unit is";
    }
}

// Two drives on one serial line and a third on another: selecting one suspends the units of its own
// line only and resumes it; the other line's unit goes on being polled.
TEST(MotionManagerLine, SelectedUnitLeavesAnotherLineAlone) {
    TestApp();
    TMotionRoad other(TLine::Rtu, {"--unit", "3:base"}, "Nuv.dev", {3});
    ASSERT_EQ(other.Error(), "");
    TMotionRoad road(TLine::Rtu, {"--unit", "1:base", "--unit", "2:base"}, "Nuv.dev", {1, 2});
    ASSERT_EQ(road.Error(), "");
    TMotionManager& manager = road.Manager;
    TMotionBase* first = road.Add(0);
    TMotionBase* second = road.Add(1);
    TMotionBase* third = manager.AddDevice(other.Links[0].get());
    manager.AdjustPortSettings(other.Links[0].get(), third);
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(third->m_RootKind, RootSerialPort);
    ASSERT_NE(third->RootPlugin(), first->RootPlugin());
    ASSERT_TRUE(road.Road.Poll());
    ASSERT_TRUE(other.Road.Poll());

    TRecordingHub hubFirst(road.Links[0]->Pinz), hubSecond(road.Links[1]->Pinz),
        hubThird(other.Links[0]->Pinz);
    {
        auto w1 = hubFirst.Watch(road.Links[0].get());
        auto w2 = hubSecond.Watch(road.Links[1].get());
        auto w3 = hubThird.Watch(other.Links[0].get());
        ASSERT_EQ(manager.GetSelectUnit(2, road.Links[0].get()), first);
    }
    EXPECT_EQ(hubFirst.Texts(107), (std::vector<std::string>{"0", "1"})) << "suspended, then resumed";
    EXPECT_EQ(hubSecond.Texts(107), std::vector<std::string>{"0"}) << "suspended";
    EXPECT_TRUE(hubThird.Calls.empty()) << "the other line's unit is left alone";

    // The other line's unit keeps polling: its data map goes on taking newer records.
    TMapDump reader({"-r", GuidToText(other.Road.IOs(0)[0]->Guid)});
    double newest = 0;
    int newer = 0;
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<TRecordLine> got;
        reader.Read(0, got);
        for (const TRecordLine& r : got)
            if (r.Time > newest) {
                newest = r.Time;
                ++newer;
            }
        return newer >= 5;
    })) << "new records: "
        << newer;
}

} // namespace
