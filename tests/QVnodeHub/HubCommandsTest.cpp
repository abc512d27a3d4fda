// The device plug-in loaded by the real plug-in manager, driven with the host's command codes.
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "HubHost.h"
#include "NodeHubConst.h"
#include "QVIOList.h"

using namespace NodeHub;

namespace {

class HubCommands : public ::testing::Test {
protected:
    void SetUp() override {
        Host.Hub = Host.Load("QVnodeHub.so", nullptr);
        ASSERT_NE(Host.Hub, nullptr);
        Host.Send(cdOwner37, &Host.Tree);
    }
    THubHost Host;
};

TEST_F(HubCommands, IdentityOfThePlugin) {
    EXPECT_EQ(Host.Hub->KindID, 8);
    EXPECT_STREQ(Host.Hub->GetName(), "ModBus Device");
    EXPECT_STREQ(Host.Hub->Description, "ModBus Device Plugin Library");
    EXPECT_STREQ(Host.Hub->Date, "2009.03.10");
}

TEST_F(HubCommands, DevicesAndUnitsAreAddedQueriedAndDeleted) {
    void* dev = nullptr;
    ASSERT_EQ(Host.AddDevice("SampleMeter.dev", &dev), 0);
    void* missing = nullptr;
    // An answer of 0 means added and 1 means refused. AddDevice makes the tree node before it
    // asks, so the missing variable holds a node even after the refusal.
    EXPECT_EQ(Host.AddDevice("NoSuchDevice.dev", &missing), 1);

    void* u1 = nullptr;
    void* u2 = nullptr;
    ASSERT_EQ(Host.AddUnit(dev, "SampleMeter.dev", 3, &u1), 0);
    ASSERT_EQ(Host.AddUnit(dev, "SampleMeter.dev", 7, &u2), 0);
    void* stray = nullptr;
    EXPECT_EQ(Host.AddUnit(dev, "SampleController.dev", 9, &stray), 1) << "no device holds that file";

    TTList<std::string> paths;
    Host.Send(cdDevicePaths, nullptr, nullptr, {}, &paths);
    ASSERT_EQ(paths.count, 1);
    EXPECT_NE(paths[0].find("SampleMeter.dev"), std::string::npos);

    // Addresses come back as text. "-1" is the answer for a node that is no unit, which covers the
    // device node here and the deleted nodes further down.
    EXPECT_EQ(Host.AddressOf(u1), "3");
    EXPECT_EQ(Host.AddressOf(u2), "7");
    EXPECT_EQ(Host.AddressOf(dev), "-1");
    // The same command is answered by the kind of node: the I/O list exists for a unit and is null
    // for a device, while cdModelList below works the other way round.
    EXPECT_NE(Host.Send(cdIOList, u1).Param3, nullptr);
    EXPECT_EQ(Host.Send(cdIOList, dev).Param3, nullptr);
    EXPECT_EQ(Host.Send(cdHostValue74, dev).Param3, nullptr);
    EXPECT_NE(Host.Send(cdModelName, u1).Param3, nullptr);
    EXPECT_NE(Host.Send(cdUnitTree, u1).Param3, nullptr);
    EXPECT_NE(Host.Send(cdProgress, u1).Param3, nullptr);
    EXPECT_NE(Host.Send(cdModelList, dev).Param3, nullptr);
    EXPECT_EQ(Host.Send(cdModelList, u1).Param3, nullptr);

    TTList<TPinUnitInfo> infos;
    Host.Send(cdUnitInfo, dev, nullptr, {}, &infos);
    ASSERT_EQ(infos.count, 2);
    EXPECT_EQ(infos[0].Address, "3");
    EXPECT_EQ(infos[1].Address, "7");
    ASSERT_NE(infos[1].Node, nullptr);
    EXPECT_EQ(*infos[1].Node, u2) << "the slot of the unit's node";
    void* moved = Host.Tree.NewNode(); // a host rebuilding its tree writes the new node there
    *infos[1].Node = moved;
    // Node points at the plug-in's own slot, so writing to it moves the unit: the new node now
    // answers "7". The slot gets u2 back afterwards because the rename and the deletes below still
    // look the unit up by u2.
    EXPECT_EQ(Host.AddressOf(moved), "7");
    *infos[1].Node = u2;

    // For a unit the rename text is its new address, so 7 becomes 12 while the node stays the
    // same.
    Host.Send(cdRename, u2, nullptr, "12");
    EXPECT_EQ(Host.AddressOf(u2), "12");

    Host.Send(cdDelete, u1);
    EXPECT_EQ(Host.AddressOf(u1), "-1");
    EXPECT_EQ(Host.AddressOf(u2), "12");
    // Deleting the device takes its remaining unit along: u2 answers "-1" without a delete of its
    // own, and the list of device paths ends empty.
    Host.Send(cdDelete, dev);
    EXPECT_EQ(Host.AddressOf(u2), "-1");
    paths.Clear();
    Host.Send(cdDevicePaths, nullptr, nullptr, {}, &paths);
    EXPECT_EQ(paths.count, 0);
}

TEST_F(HubCommands, SelectionAndMenus) {
    void* dev = nullptr;
    void* unit = nullptr;
    ASSERT_EQ(Host.AddDevice("SampleMeter.dev", &dev), 0);
    ASSERT_EQ(Host.AddUnit(dev, "SampleMeter.dev", 4, &unit), 0);

    TPinDevice deviceMenu = Host.Send(cdPopupMenu, dev);
    TPinDevice unitMenu = Host.Send(cdPopupMenu, unit);
    ASSERT_NE(deviceMenu.Param3, nullptr);
    ASSERT_NE(unitMenu.Param3, nullptr);
    EXPECT_NE(deviceMenu.Param3, unitMenu.Param3);
    EXPECT_EQ(static_cast<QMenu*>(deviceMenu.Param3)->actions().size(), 10);
    EXPECT_EQ(static_cast<QMenu*>(unitMenu.Param3)->actions().size(), 12);
    // A node the plug-in has never been told about gets the unit menu, the very same object and
    // not a copy.
    EXPECT_EQ(Host.Send(cdPopupMenu, Host.Tree.NewNode()).Param3, unitMenu.Param3);

    // Param3 serves as a flag here, not as a pointer to an object: 1 for a unit node, null for a
    // device node.
    EXPECT_EQ(Host.Send(cdSelectNode, unit).Param3, PinParam(1));
    EXPECT_EQ(Host.Send(cdSelectNode, dev).Param3, nullptr);

    auto* info = static_cast<TUnitMenuInfo*>(Host.Send(cdUnitMenuInfo, unit).Param3);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->OnClick, nullptr);
    // The host's mask bar hands the item back; its data names the form to open.
    ASSERT_NE(info->Item4, nullptr);
    ASSERT_NE(info->Item5, nullptr);
    EXPECT_EQ(static_cast<QAction*>(info->Item4)->data().toInt(), utMask);
    EXPECT_EQ(static_cast<QAction*>(info->Item5)->data().toInt(), utUserGroup);
}

TEST_F(HubCommands, RunWhileNotConnectedStartsNothing) {
    void* dev = nullptr;
    ASSERT_EQ(Host.AddDevice("SampleMeter.dev", &dev), 0);
    EXPECT_FALSE(Host.Hub->DAQRun(drFirst));
    // Pause and resume act only while acquisition runs.
    void* unit = nullptr;
    ASSERT_EQ(Host.AddUnit(dev, "SampleMeter.dev", 4, &unit), 0);
    Host.Send(cdPauseResume, unit, nullptr, "0");
    Host.Send(cdPauseResume, unit, nullptr, "2");
    // With no run going, both commands must leave the unit as it was, so it still answers its
    // address.
    EXPECT_EQ(Host.AddressOf(unit), "4");
}

TEST_F(HubCommands, BroadcastUnitNeedsAutoUnit) {
    void* dev = nullptr;
    Host.Send(cdOwner37, &Host.Tree);
    ASSERT_EQ(Host.AddDevice("SampleMeter.dev", &dev), 0);
    // The record is used as loaded here, and the request must then leave the device without
    // children.
    Host.Send(cdBroadcast, dev, nullptr, "");
    EXPECT_TRUE(Host.Tree.ChildrenOf(dev).empty());

    void* dev2 = nullptr;
    // AutoUnit has to be set before the plug-in receives the record. Host.AddDevice loads and
    // sends in one step, so the node and the command are made by hand here.
    TDeviceXMLData* record = Host.Record("SampleController.dev");
    record->AutoUnit = 1;
    dev2 = Host.Tree.NewNode();
    ASSERT_EQ(Host.Send(cdAddDevice, dev2, record).Value, 0);
    Host.Send(cdBroadcast, dev2, nullptr, "");
    // The plug-in adds this unit to the tree by itself, so the test has no node for it and finds
    // it through its parent.
    const std::vector<void*> children = Host.Tree.ChildrenOf(dev2);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(Host.AddressOf(children[0]), "240");
    EXPECT_EQ(Host.Tree.GetNodeData(children[0])->Name, "Broadcast");
}

TEST_F(HubCommands, InitDeletesEverything) {
    void* dev = nullptr;
    void* unit = nullptr;
    ASSERT_EQ(Host.AddDevice("SampleMeter.dev", &dev), 0);
    ASSERT_EQ(Host.AddUnit(dev, "SampleMeter.dev", 4, &unit), 0);
    // The command names no node and clears the whole plug-in: the unit no longer has an address
    // and no device path is left.
    Host.Send(cdInit);
    EXPECT_EQ(Host.AddressOf(unit), "-1");
    TTList<std::string> paths;
    Host.Send(cdDevicePaths, nullptr, nullptr, {}, &paths);
    EXPECT_EQ(paths.count, 0);
}

} // namespace
