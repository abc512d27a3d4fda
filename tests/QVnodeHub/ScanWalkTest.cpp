// The scan walk: sorting of answers, and walks over a Modbus TCP bus with two slaves reached
// through the real port and master plug-ins and the device plug-in's request engine.
#include <QCoreApplication>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

#include "ClsDeviceXML.h"
#include "ClsMbmCommProc.h"
#include "ClsScanWalk.h"
#include "HubHost.h"
#include "MbmPeers.h"
#include "QVPaths.h"
#include "../common/EventWait.h"

namespace {

std::string ScanDeviceFile() {
    return QV_TEST_DATA_DIR "/ScanMeter.dev";
}

TEST(ScanSort, ModelTextAndSorting) {
    const uint8_t answer[] = {0, 2, 0, 5, 'q', 'v', 'm', '-', '1', 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(TScanWalk::ModelText(answer, sizeof answer, true), "QVM-1");
    const uint8_t padded[] = {0, 1, 0, 1, ' ', 'a', 'b', ' ', 0, 'x'};
    EXPECT_EQ(TScanWalk::ModelText(padded, sizeof padded, false), "AB");

    TDeviceXML device;
    ASSERT_TRUE(device.Load(ScanDeviceFile()));
    ASSERT_EQ(device.Models.count, 1);
    const std::vector<TScanEntry> entries = TScanWalk::EntriesOf(*device.Models[0]);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Address, 102);
    EXPECT_EQ(entries[0].Expected, "QVM");
    EXPECT_TRUE(TScanWalk::SortUnitScan(device, "QVM-10", 2, 5));
    EXPECT_FALSE(TScanWalk::SortUnitScan(device, "QVM-99", 2, 5)) << "expected text but no model name";
    EXPECT_FALSE(TScanWalk::SortUnitScan(device, "OTHER-X", 1, 1));
    EXPECT_TRUE(TScanWalk::SortAutoScan(*device.Models[0], entries[0], "QVM-10"));
    EXPECT_FALSE(TScanWalk::SortAutoScan(*device.Models[0], entries[0], "OTHER-X"));
}

// Port (TCP/IP client) -> master -> engine, against the two-slave peer.
class ScanBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(ProgramFile("Plugin/QVpollDeck.so")))
            GTEST_SKIP() << "the Modbus master plug-in is not built";
        // Slaves 3 and 5: the walks from 3 to 5 meet one silent address between them.
        const std::string port = StartTwoSlaves(Peer, 3, 5);
        ASSERT_FALSE(port.empty());
        ASSERT_TRUE(Host.LoadTcpMaster(port, &Port, &Master));
        // Silent addresses cost one master time-out each; a present slave must answer within it
        // however loaded the machine, or the walk would take it for a silent one.
        TPropValue* timeout = (*Master->PropList)[6];
        timeout->SetValue("1000");
        ASSERT_EQ(Master->PropertyChange(timeout, 6, pcTextCommitted, nullptr), crSuccess);
        Engine.SetParent(Master);
        ASSERT_TRUE(Device.Load(ScanDeviceFile()));
        // A TCP client port may still be connecting when the master is first asked.
        int connected = Engine.Connect();
        WaitForEvents(
            [&] {
                if (connected != 1 && std::atomic_ref<int32_t>(Port->Connected).load() == 1)
                    connected = Engine.Connect();
                return connected == 1;
            },
            10000);
        ASSERT_EQ(connected, 1);
    }
    void TearDown() override {
        if (Master)
            Engine.Disconnect();
    }
    // Runs the main thread's events until the walk has finished (bounded).
    bool RunWalk(TScanWalk& walk, int start, int end, int retry) {
        if (!walk.Start(start, end, retry))
            return false;
        return WaitForEvents([&] { return walk.Done(); }, 60000);
    }

    std::unique_ptr<TPeerProcess> Peer;
    THubHost Host;
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
    TMbmCommProc Engine;
    TDeviceXML Device;
};

TEST_F(ScanBus, UnitScanFindsExactlyTheTwoSlaves) {
    TScanWalk walk(TScanWalk::skUnitScan, &Device, &Engine);
    ASSERT_TRUE(RunWalk(walk, 3, 5, 0));
    const std::vector<TScanRow> found = walk.Found();
    const std::vector<TScanRow> others = walk.Others();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Address, 3);
    EXPECT_EQ(found[0].HWVer, 2);
    EXPECT_EQ(found[0].SWVer, 5);
    EXPECT_EQ(found[0].ModelName, "QVM-10");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].Address, 5);
    EXPECT_EQ(others[0].ModelName, "OTHER-X");
    EXPECT_EQ(walk.CurrentAddress(), 6) << "one step per address";
}

TEST_F(ScanBus, AutoScanWithRetriesAndAStop) {
    TScanWalk walk(TScanWalk::skAutoScan, &Device, &Engine);
    ASSERT_TRUE(RunWalk(walk, 3, 5, 1));
    ASSERT_EQ(walk.Found().size(), 1u);
    ASSERT_EQ(walk.Others().size(), 1u);
    EXPECT_EQ(walk.Others()[0].Address, 5);

    // A stop ends the walk after the step in progress and the port is free again.
    ASSERT_TRUE(walk.Start(1, 200, 2));
    walk.Stop();
    EXPECT_TRUE(WaitForEvents([&] { return walk.Done(); }, 20000));
    EXPECT_LT(walk.CurrentAddress(), 10);
    EXPECT_TRUE(Port->Lock.try_lock());
    Port->Lock.unlock();
}

} // namespace
