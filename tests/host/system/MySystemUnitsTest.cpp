// Units and check boxes on the probe plug-ins: automatic unit names, units from a list and through
// the add-units dialog, the use-pin cascade with its permission, and what connecting refuses.
#include <QPushButton>
#include <QTreeWidget>

#include "FormDevNodeList.h"
#include "SystemFixture.h"

namespace {
// Exercises unit nodes and check boxes and reads the outcome from two sides: the nodes themselves,
// and the command lines the probe device plug-in logged. Check goes through the model's setData,
// so the permission and connection rules apply to it. Where only later commands count, a test
// first calls Lines and drops the result, then calls it again after the action and filters it with
// Matching.
class Units : public SystemTest {
protected:
    TSystemNode* Unit(TLinkData* device, int index) { return Host->Child(NodeOf(device), index); }
    // Keeps the lines that begin with the prefix, in their order. The space in a prefix such as "2
    // " matters: without it "20" and "21" would match too.
    static std::vector<std::string> Matching(const std::vector<std::string>& lines,
                                             const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0)
                found.push_back(l);
        return found;
    }
    void Check(TSystemNode* node, Qt::CheckState state) {
        Model().setData(Model().IndexOf(node), static_cast<int>(state), Qt::CheckStateRole);
    }
};
} // namespace

TEST_F(Units, AutomaticUnitsOfADeviceWithoutAddressesAreNumbered) {
    TUnitList none{};
    TLinkData* device = Add("Probe Zero", 0, &none.List);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Host->ChildCount(NodeOf(device)), 1) << "MaxAddress 0: one automatic unit";
    EXPECT_EQ(Unit(device, 0)->Data->Name, "1");
    Select(NodeOf(device));
    ASSERT_TRUE(Tree().AddButton()->isEnabled());
    Tree().btnAddClick();
    ASSERT_EQ(Host->ChildCount(NodeOf(device)), 2);
    EXPECT_EQ(Unit(device, 1)->Data->Name, "2");
    // Command 2 is logged once for each new unit, with the unit's name behind it.
    EXPECT_EQ(Matching(Lines("SysProbeDevice.so"), "2 "), (std::vector<std::string>{"2 1", "2 2"}));
    EXPECT_EQ(Host->Text(NodeOf(device), 2), "(2) EA");

    // With "1" gone, the next automatic unit does not repeat "2".
    Tree().Model().DeleteNode(Unit(device, 0));
    Select(NodeOf(device));
    Tree().btnAddClick();
    // After the deletion "2" is child 0 and the new unit is child 1. Naming by child count would
    // give 1 + 1 = "2" again, a duplicate.
    EXPECT_EQ(Unit(device, 1)->Data->Name, "3");
}

TEST_F(Units, UnitsFromTheDialogListPath) {
    TLinkData* device = Add("Probe Device", 0);
    ASSERT_NE(device, nullptr);
    Select(NodeOf(device));
    // Must be in place before btnAddClick, which does not return until the dialog closes.
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
        ASSERT_NE(dialog, nullptr);
        for (int row : {0, 1, 4}) // P1, P2, P5
            dialog->vst1->topLevelItem(row)->setSelected(true);
        dialog->btnRight->click();
        dialog->btnOk->click();
    });
    Tree().btnAddClick();
    EXPECT_EQ(Matching(Lines("SysProbeDevice.so"), "2 "), (std::vector<std::string>{"2 P1", "2 P2", "2 P5"}));
    ASSERT_EQ(Host->ChildCount(NodeOf(device)), 3);
    EXPECT_EQ(Host->Text(Unit(device, 2), 0), "P5");
    EXPECT_EQ(Host->Text(Unit(device, 2), 1), "probe unit") << "the address text the plug-in answers";
}

TEST_F(Units, UncheckingADeviceUnchecksItsUnitsAndTellsTheirPlugin) {
    TUnitList units{"P1", "P2"};
    TLinkData* device = Add("Probe Device", 0, &units.List);
    ASSERT_NE(device, nullptr);
    // Discards what adding the device logged, so the 88 lines counted below come from the uncheck
    // alone.
    Lines("SysProbeDevice.so");
    Check(NodeOf(device), Qt::Unchecked);
    for (TSystemNode* n : {NodeOf(device), Unit(device, 0), Unit(device, 1)}) {
        EXPECT_EQ(n->Check, Qt::Unchecked);
        EXPECT_EQ(n->Data->UsePin, 0);
    }
    EXPECT_EQ(device->Pinz->UsePin, 0);
    // One "88 0" for the device node and one for each of its two units.
    EXPECT_EQ(Matching(Lines("SysProbeDevice.so"), "88 "),
              (std::vector<std::string>{"88 0", "88 0", "88 0"}));
    EXPECT_EQ(Host->Text(Unit(device, 0), 2), "Not used");
    EXPECT_GE(Host->ModifiedCount, 1);

    // Checking a unit checks its device (and the link) again, then nothing below the unit.
    Check(Unit(device, 1), Qt::Checked);
    EXPECT_EQ(Unit(device, 1)->Check, Qt::Checked);
    EXPECT_EQ(NodeOf(device)->Check, Qt::Checked);
    EXPECT_EQ(Host->Root(0)->Check, Qt::Checked);
    // The cascade upward touches ancestors only, so the sibling P1 stays unchecked.
    EXPECT_EQ(Unit(device, 0)->Check, Qt::Unchecked);
}

TEST_F(Units, RefusedPermissionLeavesEveryBox) {
    TUnitList units{"P1"};
    TLinkData* device = Add("Probe Device", 0, &units.List);
    ASSERT_NE(device, nullptr);
    // A refusal has to come before any change: the boxes, UsePin and the plug-in's log must all
    // stay as they were.
    Host->Permit = false;
    Lines("SysProbeDevice.so");
    Check(NodeOf(device), Qt::Unchecked);
    EXPECT_EQ(NodeOf(device)->Check, Qt::Checked);
    EXPECT_EQ(Unit(device, 0)->Check, Qt::Checked);
    EXPECT_EQ(device->UsePin, 1);
    EXPECT_TRUE(Matching(Lines("SysProbeDevice.so"), "88").empty());
}

TEST_F(Units, WhileConnectedChecksAndButtonsRefuse) {
    TUnitList units{"P1"};
    TLinkData* device = Add("Probe Device", 0, &units.List);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(Tree().ShowConnectProgress(true));
    EXPECT_TRUE(WaitUntil([&] { return Tree().UpdateConnectProgress(); }));
    EXPECT_EQ(Host->Text(Unit(device, 0), 2), "Connected");
    // A unit still connecting keeps the connection incomplete, unless the top of its chain reconnects.
    auto* unitState = const_cast<int32_t*>(Unit(device, 0)->Data->ConnectState);
    auto* linkState = const_cast<int32_t*>(Host->Root(0)->Data->ConnectState);
    ASSERT_TRUE(unitState && linkState);
    *unitState = 2;
    EXPECT_FALSE(Tree().UpdateConnectProgress());
    *linkState = 4;
    // The unit is still at 2 here; 4 on the root link alone makes the connection count as
    // complete.
    EXPECT_TRUE(Tree().UpdateConnectProgress());
    *linkState = 0;
    *unitState = 1;
    // With the unit at 1 the connection is complete even though the link reads 0, so the link need
    // not read 1 itself.
    EXPECT_TRUE(Tree().UpdateConnectProgress());
    for (TSystemNode* n : {NodeOf(device), Unit(device, 0)}) {
        Select(n);
        EXPECT_FALSE(Tree().AddButton()->isEnabled());
        EXPECT_FALSE(Tree().DeleteButton()->isEnabled());
        EXPECT_FALSE(Tree().ChangeButton()->isEnabled());
    }
    Check(Unit(device, 0), Qt::Unchecked);
    EXPECT_EQ(Unit(device, 0)->Check, Qt::Checked);
    // Calls the handler directly, past the disabled button, so the handler itself must refuse
    // while connected: the child count stays 1.
    Tree().btnAddClick(); // the plug-in's menu may still call it
    EXPECT_EQ(Host->ChildCount(NodeOf(device)), 1);
    Tree().ShowConnectProgress(false);
    Select(NodeOf(device));
    EXPECT_TRUE(Tree().AddButton()->isEnabled());
}
