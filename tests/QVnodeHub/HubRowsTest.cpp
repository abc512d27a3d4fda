// The unit's rows in the host's property grid: the hint line, the key filter of text-check rows,
// and the row queries and hooks the host reaches through the commands.
#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <gtest/gtest.h>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsParamValue.h"
#include "ClsReadProp.h"
#include "ClsValueList.h"
#include "HubHost.h"
#include "HubWait.h"
#include "NodeHubConst.h"

using namespace NodeHub;

namespace {

const std::string RowsMeterFile = QV_TEST_DATA_DIR "/RowsMeter.dev";

// The host's parameter table: counts its nodes and asks the plug-in for cell texts.
class TTestTable : public TReportTable {
public:
    void SetCellText(TCellText handler) override { Cell = std::move(handler); }
    void Clear() override { Nodes = 0; }
    void BeginUpdate() override { ++Updates; }
    void EndUpdate() override { --Updates; }
    void AddNode() override { ++Nodes; }
    TCellText Cell;
    int Nodes = 0;
    int Updates = 0;
};

class HubRows : public ::testing::Test {
protected:
    void SetUp() override {
        Host.Hub = Host.Load("QVnodeHub.so", nullptr);
        ASSERT_NE(Host.Hub, nullptr);
        Host.Send(cdOwner37, &Host.Tree);
        Host.Send(cdStatusPanel, &Panel);
        Host.Send(cdGrid, &Grid);
        ASSERT_EQ(Host.AddDevice(RowsMeterFile, &Dev), 0);
        ASSERT_EQ(Host.AddUnit(Dev, RowsMeterFile, 1, &UnitNode), 0);
        Hub = static_cast<THubUnit*>(Host.UnitObject(Dev));
        ASSERT_NE(Hub, nullptr);
        Select();
        Hint = Panel.findChild<QLabel*>();
        ASSERT_NE(Hint, nullptr);
    }
    void TearDown() override { Grid.Clear(); } // the rows belong to the unit's model

    // Selects the unit's node and shows its rows, as the host does.
    void Select() {
        EXPECT_EQ(Host.Send(cdSelectNode, UnitNode).Param3, PinParam(1));
        Grid.SetItem(&Hub->Unit().FDeviceBase->WorkRows, false);
    }
    int RowNamed(const char* name) {
        for (int i = 0; i < Grid.Count(); ++i)
            if (std::string(Grid.GetItem(i)->Name) == name)
                return i;
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    TParamValue* ValueNamed(const char* name) {
        for (TParamValue* v : Hub->Unit().FParamValues)
            if (v->Param && v->Param->Name == name)
                return v;
        return nullptr;
    }
    std::string Enter(int row) {
        Grid.SetItemIndex(row);
        return Hint->text().toStdString();
    }
    // The state a connected unit reaches once its values were read.
    void ReadValues() {
        Hub->Unit().FConnectStatus = TDeviceUnit::csConnectedOk;
        Hub->Unit().FValuesRead = 1;
        for (TParamValue* v : Hub->Unit().FParamValues)
            v->ActState = 1;
    }

    QWidget Panel;
    TClsValueList Grid;
    THubHost Host; // the plug-in goes before the host's panel and grid
    void* Dev = nullptr;
    void* UnitNode = nullptr;
    THubUnit* Hub = nullptr;
    QLabel* Hint = nullptr;
};

TEST_F(HubRows, HintLineOfUnitRowsAndFailedRows) {
    TPropValue* interval = Grid.GetItem(4);
    TPropValue* frame = Grid.GetItem(5);
    EXPECT_EQ(Enter(4), std::string(" : ") + interval->Min + " ~  " + interval->Unit);
    EXPECT_EQ(Enter(5), std::string(" : ") + frame->Min + " ~ " + frame->Max + " " + frame->Unit);
    const int level = RowNamed("Level");
    Grid.GetItem(level)->Marker = true;
    EXPECT_EQ(Enter(level), " comm error!");
    EXPECT_NE(Hint->styleSheet().indexOf("red"), -1);
    Grid.GetItem(level)->Marker = false;
    EXPECT_EQ(Enter(level), "") << "not read yet: no range";
    EXPECT_EQ(Hint->styleSheet().indexOf("red"), -1);

    // A status panel the host frees first takes the hint line and the progress bar with it.
    auto* panel = new QWidget;
    Host.Send(cdStatusPanel, panel);
    delete panel;
    EXPECT_EQ(Enter(level), "");
    Host.Send(cdDeselect);
}

TEST_F(HubRows, TheGridOnTheUnitsListTakesTheRowsTheUnitMakesAnewNeverTheFreedOnes) {
    // As the host's property panel shows a selected node: the plug-in's own list.
    Grid.SetItem(Host.Hub->PropList, false);
    Grid.resize(320, 480);
    Grid.show();
    const auto onModelRows = [&] {
        const TTList<TPropValue*>& rows = Hub->Unit().FDeviceBase->WorkRows;
        if (Grid.Count() == 0 || Grid.Count() != rows.count)
            return false;
        for (int i = 0; i < rows.count; ++i)
            if (Grid.GetItem(i) != rows[i])
                return false;
        return true;
    };
    ASSERT_TRUE(onModelRows());
    // Disconnect and a failed connect check free the model's rows and make them anew while the
    // unit stays selected (a freed row painted ended the host; AddressSanitizer sees it here).
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round == 1)
            Hub->Unit().SetConnectCheckResult(TDeviceUnit::csConnectFail, "", -1, -1);
        else
            Host.Hub->Disconnect();
        EXPECT_TRUE(onModelRows()) << "before any paint";
        Grid.grab();
        const int level = RowNamed("Level");
        ASSERT_GE(level, 0);
        EXPECT_EQ(Enter(level), "") << "the entered row is a live one";
    }
}

TEST_F(HubRows, RangeHintAndRowRangeOfAReadRow) {
    const int level = RowNamed("Level");
    TPinDevice asked = Host.Send(cdRowRange, UnitNode, nullptr, std::to_string(level));
    ASSERT_NE(asked.Param3, nullptr);
    EXPECT_FALSE(static_cast<TRowRange*>(asked.Param3)->Found) << "not connected";

    ReadValues();
    EXPECT_EQ(Enter(level), " : 0 ~ 1000 m");
    ValueNamed("Level")->Decimal = 1;
    EXPECT_EQ(Enter(level), " : 0.0 ~ 100.0 m");
    const TRowRange range =
        *static_cast<TRowRange*>(Host.Send(cdRowRange, UnitNode, nullptr, std::to_string(level)).Param3);
    EXPECT_TRUE(range.Found);
    EXPECT_DOUBLE_EQ(range.Min, 0);
    EXPECT_DOUBLE_EQ(range.Max, 100);
    EXPECT_EQ(range.Decimals, 1);

    ValueNamed("Level")->Enable = 0;
    EXPECT_EQ(Enter(level), "") << "a disabled row shows no hint";
    EXPECT_FALSE(
        static_cast<TRowRange*>(Host.Send(cdRowRange, UnitNode, nullptr, std::to_string(level)).Param3)
            ->Found);
    EXPECT_FALSE(static_cast<TRowRange*>(Host.Send(cdRowRange, UnitNode, nullptr, "x").Param3)->Found);
}

TEST_F(HubRows, TextCheckRowFiltersKeysWhileEntered) {
    ReadValues();
    EXPECT_EQ(Enter(RowNamed("Code")), " : [0123456789]0 ~ 9999");
    ASSERT_TRUE(Grid.OnEditKeyPress2);
    QChar letter('a');
    QChar digit('5');
    Grid.OnEditKeyPress2(nullptr, letter);
    Grid.OnEditKeyPress2(nullptr, digit);
    EXPECT_TRUE(letter.isNull());
    EXPECT_EQ(digit, QChar('5'));

    Hub->Unit().FConnectStatus = TDeviceUnit::csNotConnected;
    QChar kept('b');
    Grid.OnEditKeyPress2(nullptr, kept);
    EXPECT_EQ(kept, QChar('b')) << "nothing is filtered while not connected";

    Enter(RowNamed("Level"));
    EXPECT_FALSE(Grid.OnEditKeyPress2) << "another row removes the filter";

    Hub->Unit().FConnectStatus = TDeviceUnit::csConnectedOk;
    Enter(RowNamed("Code"));
    ASSERT_TRUE(Grid.OnEditKeyPress2);
    Host.Send(cdSelectNode, Dev);
    EXPECT_FALSE(Grid.OnEditKeyPress2) << "the device's rows take no filter";
    EXPECT_EQ(Enter(RowNamed("Level")), "") << "nor the unit's hints";
}

TEST_F(HubRows, OwnerRowsAndParameterTable) {
    const auto group = [&](int row) {
        return Host.Send(cdPropGroup, UnitNode, nullptr, std::to_string(row)).Text;
    };
    const int bank = RowNamed("Bank");
    EXPECT_EQ(group(RowNamed("Setpoint")), std::to_string(bank));
    EXPECT_EQ(group(bank), std::to_string(bank));
    EXPECT_EQ(group(RowNamed("Level")), "-1");
    EXPECT_EQ(Host.Send(cdPropGroup, Dev, nullptr, "9").Text, "9") << "no unit: the text stays";

    TTestTable table;
    Host.Send(cdReportTable, UnitNode, nullptr, {}, &table);
    ASSERT_TRUE(table.Cell);
    EXPECT_EQ(table.Nodes, Hub->Unit().FDeviceBase->Params.count);
    EXPECT_EQ(table.Updates, 0);
    int level = -1;
    int flow = -1;
    for (int n = 0; n < table.Nodes; ++n) {
        EXPECT_EQ(table.Cell(n, 0), std::to_string(n));
        level = table.Cell(n, 1) == "Level" ? n : level;
        flow = table.Cell(n, 1) == "Flow" ? n : flow;
    }
    ASSERT_GE(level, 0);
    ASSERT_GE(flow, 0);
    EXPECT_EQ(table.Cell(level, 2) + "|" + table.Cell(level, 3) + "|" + table.Cell(level, 4) + "|" +
                  table.Cell(level, 5) + "|" + table.Cell(level, 6),
              "Analog|R/W|0|1000|m");
    EXPECT_EQ(table.Cell(flow, 2) + "|" + table.Cell(flow, 4) + "|" + table.Cell(flow, 5), "Digital||");
    EXPECT_EQ(table.Cell(table.Nodes, 1), "");
    Host.Send(cdDelete, UnitNode);
    EXPECT_EQ(table.Cell(level, 1), "") << "a deleted unit answers no cells";
}

struct TRefreshes {
    int Calls = 0;
    void* Groups = nullptr;
    void On(void* groups) {
        ++Calls;
        Groups = groups;
    }
};

TEST_F(HubRows, HandedOutClosuresAndTheRefreshHook) {
    EXPECT_NE(Host.Send(cdWritePropValueAction, UnitNode).Param3, nullptr);
    EXPECT_EQ(Host.Send(cdWritePropValueAction, Dev).Param3, nullptr);
    EXPECT_EQ(Host.Send(cdHostValue74, Dev).Param3, nullptr);
    void* read = Host.Send(cdWriteCall, UnitNode).Param3;
    EXPECT_NE(read, nullptr);
    EXPECT_NE(read, Host.Send(cdMBWrite, UnitNode).Param3) << "the register read is no write";

    TRefreshes refreshes;
    const auto hook = MakeClosure<TRowsRefreshedEvent, &TRefreshes::On>(&refreshes);
    Host.Send(cdRowsRefreshed, UnitNode, nullptr, {}, const_cast<TRowsRefreshedEvent*>(&hook));
    Select();
    EXPECT_EQ(refreshes.Calls, 0) << "rows of a unit without values are not refreshed";
    ReadValues();
    Select();
    EXPECT_GE(refreshes.Calls, 1);
    EXPECT_EQ(refreshes.Groups, &Hub->Unit().FParamGroups);

    // Not connected: a row write with actions changes nothing.
    auto* write =
        static_cast<TWritePropValueActionEvent*>(Host.Send(cdWritePropValueAction, UnitNode).Param3);
    const int level = RowNamed("Level");
    const std::string before = Grid.GetItem(level)->Value;
    (*write)(-1, level, QVariant("512"), -1);
    EXPECT_EQ(Grid.GetItem(level)->Value, before);
}

TEST_F(HubRows, FinishedReadThreadsAreFreedOnTheStepTimer) {
    TDeviceUnit& unit = Hub->Unit();
    const TReadPropAccess& access = unit.FParamAction.ReadAccess;
    ASSERT_TRUE(access.Make);
    const int before = unit.ReadProps().count;
    TReadProp* done = access.Make(access.Object);
    TReadProp* gone = access.Make(access.Object);
    ASSERT_EQ(unit.ReadProps().count, before + 2);
    ASSERT_TRUE(done->OnEnd);
    ASSERT_TRUE(done->OnAction);

    // A thread freed elsewhere before its request is served: its address is never used again.
    unit.ReadProps().Delete(unit.ReadProps().IndexOf(gone));
    TReadProp* stale = gone;
    delete gone;
    done->OnEnd(done);
    done->OnEnd(stale);
    EXPECT_EQ(Hub->PendingDelReadProps(), 2);
    EXPECT_TRUE(WaitFor([&] { return Hub->PendingDelReadProps() == 0; }));
    EXPECT_EQ(unit.ReadProps().count, before);

    // Action requests of changed values run together on one tick.
    TReadProp* repeat = access.Make(access.Object);
    repeat->OnAction(3);
    repeat->OnAction(7);
    EXPECT_EQ(Hub->PendingPropActs(), 2);
    EXPECT_TRUE(WaitFor([&] { return Hub->PendingPropActs() == 0; }));
}

} // namespace
