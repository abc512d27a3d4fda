// A grid write of a unit row over a Modbus TCP bus: port, master and device plug-ins against the
// two-slave peer. The write is asked for the row's own parameter and ends with the grid unlocked;
// once answered, the echo is the value and command 69's register read gives it back. A value outside
// the row's range, or no number, is refused with a box and sends nothing.
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsParamValue.h"
#include "ClsValueList.h"
#include "HubHost.h"
#include "HubWait.h"
#include "MbmPeers.h"
#include "NodeHubConst.h"
#include "QVPaths.h"
#include "ToolRig.h"

using namespace NodeHub;

namespace {

const std::string MeterFile = QV_TEST_DATA_DIR "/RowsMeter.dev"; // no identification

struct TWriteStates {
    std::vector<std::pair<int, int>> Calls;
    int On(int item, int state) {
        Calls.emplace_back(item, state);
        return 1;
    }
};

struct TReadBack {
    std::vector<uint8_t> Bytes;
    bool Failed = false;
    void Ok(int32_t length, const uint8_t* data, int32_t) { Bytes.assign(data, data + length); }
    void Fail(int32_t, const uint8_t*, int32_t) { Failed = true; }
};

class HubBusWrite : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(ProgramFile("Plugin/QVpollDeck.so")))
            GTEST_SKIP() << "the Modbus master plug-in is not built";
        const std::string port = StartTwoSlaves(Peer);
        ASSERT_FALSE(port.empty());
        ASSERT_TRUE(Host.LoadTcpMaster(port, &Port, &Master));
        Host.Hub = Host.Load("QVnodeHub.so", Master);
        ASSERT_NE(Host.Hub, nullptr);
        Host.Send(cdOwner37, &Host.Tree);
        Host.Send(cdGrid, &Grid);
        ASSERT_EQ(Host.AddDevice(MeterFile, &Dev), 0);
        ASSERT_EQ(Host.AddUnit(Dev, MeterFile, 3, &UnitNode), 0);
        Hub = static_cast<THubUnit*>(Host.UnitObject(Dev));
        ASSERT_NE(Hub, nullptr);
        // The TCP client port connects in the background; the chain connects once it has.
        Port->Connect(nullptr);
        ASSERT_TRUE(WaitFor([&] { return std::atomic_ref<int32_t>(Port->Connected).load() == 1; }));
        ASSERT_EQ(Host.Hub->Connect(nullptr), 1);
    }
    void TearDown() override {
        Grid.Clear();
        if (Host.Hub)
            Host.Hub->Disconnect();
    }

    std::unique_ptr<TPeerProcess> Peer;
    TClsValueList Grid;
    THubHost Host;
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
    void* Dev = nullptr;
    void* UnitNode = nullptr;
    THubUnit* Hub = nullptr;
    TWriteStates States;
    TWriteStateEvent Notify;
    int LevelParam = -1;
    int LevelPos = -1;
    void WriteLevel();
};

// Writes "42" into the Level row (after the "Values" heading) and waits until the write is over.
void HubBusWrite::WriteLevel() {
    ASSERT_TRUE(WaitFor([&] { return Hub->Unit().FConnectStatus.load() == TDeviceUnit::csConnectedOk; }));
    Notify = MakeClosure<TWriteStateEvent, &TWriteStates::On>(&States);
    Host.Send(cdWriteState, UnitNode, nullptr, {}, &Notify);
    Host.Send(cdSelectNode, UnitNode);
    TDeviceBase& model = *Hub->Unit().FDeviceBase;
    Grid.SetItem(&model.WorkRows, false);
    int level = -1;
    for (int i = 0; i < model.WorkRows.count; ++i)
        level = std::string(model.WorkRows[i]->Name) == "Level" ? i : level;
    ASSERT_GE(level, 0);
    LevelParam = level - model.RowBase;
    ASSERT_EQ(model.Params[LevelParam]->Name, "Level");
    TPropValue* row = model.WorkRows[level];
    row->SetValue("42");
    ASSERT_EQ(Host.Hub->PropertyChange(row, level, pcTextCommitted, nullptr), crSuccess);
    ASSERT_TRUE(WaitFor([&] { return !States.Calls.empty() && States.Calls.back().second != 0; }));
    // The notifier names the parameter by its place in the value list, which has no headings.
    LevelPos = model.IndexOfParam(level);
    ASSERT_EQ(LevelPos, LevelParam - 1);
    EXPECT_EQ(States.Calls.front(), std::make_pair(LevelPos, 0)) << "asked for the row's own parameter";
    EXPECT_TRUE(WaitFor([&] { return !Grid.Lock(); })) << "the grid is unlocked after the write";
    EXPECT_EQ(Hub->Unit().FWriteBusy, 0);
}

TEST_F(HubBusWrite, GridWriteOfARowAfterAHeadingEndsAndUnlocksTheGrid) {
    WriteLevel();
}

TEST_F(HubBusWrite, GridWriteReachesItsRegister) {
    WriteLevel();
    EXPECT_EQ(States.Calls.back(), std::make_pair(LevelPos, 2));
    TParamValue* v = Hub->Unit().ValueOf(LevelParam);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Value, 42) << "the answer's echo";
    EXPECT_EQ(v->ActState, 1);

    auto* read = static_cast<TMBReadEvent*>(Host.Send(cdWriteCall, UnitNode).Param3);
    ASSERT_NE(read, nullptr);
    TReadBack back;
    (*read)(3, Hub->Unit().FDeviceBase->Params[LevelParam]->Address, 1, {},
            MakeClosure<TCommResultEvent, &TReadBack::Ok>(&back),
            MakeClosure<TCommResultEvent, &TReadBack::Fail>(&back));
    ASSERT_TRUE(WaitFor([&] { return !back.Bytes.empty() || back.Failed; }));
    EXPECT_EQ(back.Bytes, (std::vector<uint8_t>{0, 42}));
}

TEST_F(HubBusWrite, AValueOutsideTheRowsRangeIsRefusedWithABoxAndNotSent) {
    WriteLevel();
    TDeviceBase& model = *Hub->Unit().FDeviceBase;
    const int level = LevelParam + model.RowBase;
    TPropValue* row = model.WorkRows[level];
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"1001", "\"1001\" (0 .. 1000)"}, {"-1", "\"-1\" (0 .. 1000)"}, {"deep", "\"deep\" (not a number)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const size_t calls = States.Calls.size();
        TMsgBoxAnswer box;
        row->SetValue(c.typed);
        EXPECT_EQ(Host.Hub->PropertyChange(row, level, pcTextCommitted, nullptr), crInputError);
        ASSERT_TRUE(box.Wait());
        EXPECT_TRUE(box.Seen.Text.contains(QString::fromUtf8(c.shown))) << box.Seen.Text.toStdString();
        EXPECT_TRUE(WaitFor([&] { return !Grid.Lock(); })) << "the grid is unlocked after the refusal";
        ASSERT_GT(States.Calls.size(), calls);
        EXPECT_EQ(States.Calls.back(), std::make_pair(LevelPos, 1)) << "told as a failed write";
    }
    // The register keeps the last value sent (read after the refusals on the same queue).
    auto* read = static_cast<TMBReadEvent*>(Host.Send(cdWriteCall, UnitNode).Param3);
    ASSERT_NE(read, nullptr);
    TReadBack back;
    (*read)(3, model.Params[LevelParam]->Address, 1, {}, MakeClosure<TCommResultEvent, &TReadBack::Ok>(&back),
            MakeClosure<TCommResultEvent, &TReadBack::Fail>(&back));
    ASSERT_TRUE(WaitFor([&] { return !back.Bytes.empty() || back.Failed; }));
    EXPECT_EQ(back.Bytes, (std::vector<uint8_t>{0, 42}));
}

} // namespace
