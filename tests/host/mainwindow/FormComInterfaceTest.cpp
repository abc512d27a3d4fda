// The interface chooser with a device whose interface list has three groups: the new list names
// each group by its kind's plug-in, the existing list offers the fitting root nodes, a node that
// already holds the device cannot be chosen, and the answer tells group and node.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "../../common/TreeTexts.h"
#include "../pinz/PinzHost.h"
#include "ClsPinzMgr.h"
#include "FormComInterface.h"
#include "_HPinDevice.h"

namespace {

// Stand-ins for the tree's node records: the chooser only hands them back.
TLinkData* Record(int& slot) {
    // The pointer is really the address of an int, so it may be compared but never dereferenced.
    // Different slots give different records.
    return reinterpret_cast<TLinkData*>(&slot);
}

// Rows count from zero in the order the list shows. Making an item current selects it too, so the
// form reacts as it does to a user's choice.
void Select(QTreeWidget* list, int row) {
    list->setCurrentItem(list->topLevelItem(row));
}

// SetUp fills the form once for every test: texts, then new interfaces, then existing ones. The
// tests rely on the row numbers that result, so a changed entry in Supported or Roots shifts the
// rows they select.
class ComInterface : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken by position: the window title, the two buttons, then the headings of the two
        // lists.
        for (const char* s : {"DAQ Interface", "OK", "Cancel", "New DAQ Interface", "Added DAQ Interface"})
            Interface.Add(s);
        // The value -1 separates groups, giving {0, 5}, {1} and {2}, numbered 0, 1 and 2. The
        // first kind of a group names it and decides which existing nodes fit; kind 5 does
        // neither.
        for (const int id : {0, 5, -1, 1, -1, 2})
            Device.Supported.Add(id);
        Device.ProductName = "Sample Power Meter";
        // Deliberately not in group order: "Other Port" stands third, yet group 2 is called
        // "ModBus Master", so names are found by Kind and not by position.
        AddPin(0, "RS-232");
        AddPin(1, "TCP/IP");
        AddPin(5, "Other Port");
        AddPin(2, "ModBus Master");
        // Each entry holds the record, its kind, its name, a further text and the products already
        // connected. Kinds 1 and 2 fit groups 1 and 2, while kind 9 belongs to no group.
        Roots = {
            {Record(Slots[0]), 1, "TCP/IP", "127.0.0.1:15020", {}},
            {Record(Slots[1]), 2, "ModBus Master", "", {"Other Meter", "Sample Power Meter"}},
            {Record(Slots[2]), 2, "ModBus Master 2", "", {"Other Meter"}},
            {Record(Slots[3]), 5, "Other Port", "", {}}, // in group 0, but not the kind naming it
            {Record(Slots[4]), 9, "Unrelated", "", {}},
        };
        Form.SetTexts(Interface);
        Form.FillNewList(Device, Files);
        Form.FillAddedList(Device, Roots);
    }
    void AddPin(int kind, const std::string& name) {
        auto* file = new TPinzLoadFiles;
        file->Kind = kind;
        file->Name = name;
        Files.Add(file);
    }

    THostApp App;
    TDeviceXMLData Device;
    TPinzFileList Files;
    // Only the addresses matter; the values are never read.
    int Slots[5] = {};
    std::vector<TComInterfaceNode> Roots;
    TTList<std::string> Interface;
    TfrmComInterface Form;
};

TEST_F(ComInterface, TheInterfaceListGivesOneNewEntryAGroupAndTheFittingExistingNodes) {
    EXPECT_EQ(Form.windowTitle(), "Sample Power Meter - DAQ Interface");
    EXPECT_EQ(Form.btnOk->text(), "OK");
    EXPECT_EQ(Form.LMDButton2->text(), "Cancel");
    EXPECT_EQ(Form.Label1->text(), "New DAQ Interface");
    EXPECT_EQ(Form.Label2->text(), "Added DAQ Interface");
    EXPECT_EQ(TopLevelTexts(Form.vst), (QStringList{"RS-232", "TCP/IP", "ModBus Master"}))
        << "kinds 0, 1 and 2 name the groups";
    // The further text follows the name after " - ", and an empty one leaves no dash behind. The
    // node that already holds the meter is still listed.
    EXPECT_EQ(TopLevelTexts(Form.vst2),
              (QStringList{"TCP/IP - 127.0.0.1:15020", "ModBus Master", "ModBus Master 2"}));
    // Runs parallel to the rows of the second list, so a row number finds its record.
    EXPECT_EQ(Form.Offered(),
              (std::vector<TLinkData*>{Record(Slots[0]), Record(Slots[1]), Record(Slots[2])}));
    // The first new entry is chosen at the start.
    EXPECT_TRUE(Form.btnOk->isEnabled());
    EXPECT_EQ(Form.Answer(), 0);
    EXPECT_EQ(Form.Node(), nullptr);

    // Looks idle, but an explicit size keeps show() from adjusting the form to its layout's
    // preferred size.
    Form.resize(Form.size());
    Form.show();
    Select(Form.vst2, 2);
    QDir().mkpath(QV_SCREENSHOT_DIR);
    Form.grab().save(QV_SCREENSHOT_DIR "/com-interface.png");
    Form.hide();
}

TEST_F(ComInterface, AnswersTheGroupOfANewInterfaceOrTheExistingNodeAndItsGroup) {
    Select(Form.vst, 1);
    EXPECT_EQ(Form.Answer(), 1);
    EXPECT_EQ(Form.Node(), nullptr);
    Select(Form.vst2, 2);
    // An existing node answers 1000 plus its group, a new interface the group alone. Row 2 is
    // "ModBus Master 2" of group 2, hence 1002; row 0 is of group 1, hence 1001.
    EXPECT_EQ(Form.Answer(), 1002);
    EXPECT_EQ(Form.Node(), Record(Slots[2]));
    EXPECT_TRUE(Form.btnOk->isEnabled());
    EXPECT_TRUE(Form.vst->selectedItems().isEmpty()) << "one list holds the choice";
    Select(Form.vst2, 0);
    EXPECT_EQ(Form.Answer(), 1001);
    Select(Form.vst, 2);
    EXPECT_EQ(Form.Answer(), 2);
    EXPECT_TRUE(Form.vst2->selectedItems().isEmpty());
}

TEST_F(ComInterface, AnInterfaceThatHoldsTheDeviceIsListedButCannotBeChosen) {
    Select(Form.vst2, 1);
    EXPECT_FALSE(Form.btnOk->isEnabled());
    bool stayed = false;
    // Queued before Execute, the steps run once its event loop does. Visibility is read before
    // Cancel is clicked, because Cancel closes the form in any case and is what ends Execute with
    // false.
    QTimer::singleShot(0, [&] {
        QTreeWidgetItem* held = Form.vst2->topLevelItem(1);
        Form.vst2->setFocus();
        Select(Form.vst2, 1);
        QTest::keyClick(Form.vst2, Qt::Key_Return);
        emit Form.vst2->itemDoubleClicked(held, 0);
        stayed = Form.isVisible();
        Form.LMDButton2->click();
    });
    EXPECT_FALSE(Form.Execute());
    EXPECT_TRUE(stayed) << "neither Enter nor a double-click closes it";
}

TEST_F(ComInterface, DoubleClickAndEnterCloseWithTheChoice) {
    QTimer::singleShot(0, [&] {
        QTreeWidgetItem* item = Form.vst2->topLevelItem(2);
        Select(Form.vst2, 2);
        emit Form.vst2->itemDoubleClicked(item, 0);
    });
    ASSERT_TRUE(Form.Execute());
    EXPECT_EQ(Form.Answer(), 1002);
    EXPECT_EQ(Form.Node(), Record(Slots[2]));

    // The same form runs a second time, so the new choice has to replace the old node with null.
    // Here the keypad's Enter is sent; the refusal test uses Return.
    QTimer::singleShot(0, [&] {
        Form.vst->setFocus();
        Select(Form.vst, 1);
        QTest::keyClick(Form.vst, Qt::Key_Enter);
    });
    ASSERT_TRUE(Form.Execute());
    EXPECT_EQ(Form.Answer(), 1);
    EXPECT_EQ(Form.Node(), nullptr);
}

TEST(ComInterfaceAlone, AKindWithoutPlugInAndMissingTextsKeepWhatTheyHave) {
    HostApp();
    TDeviceXMLData device;
    device.ProductName = "Meter";
    // Empty groups do not count: the leading -1 and the doubled one add nothing, leaving {7, 8} as
    // group 0 and {3} as group 1. Were they counted, kind 3 would be in group 3 and the answer
    // below would differ.
    for (const int id : {-1, 7, 8, -1, -1, 3})
        device.Supported.Add(id);
    TPinzFileList none;
    TfrmComInterface form;
    TTList<std::string> shortList;
    shortList.Add("Interface");
    form.SetTexts(shortList);
    form.FillNewList(device, none);
    EXPECT_EQ(form.windowTitle(), "Meter - Interface");
    EXPECT_EQ(form.btnOk->text(), QString::fromUtf8("확   인")) << "the designed caption stays";
    EXPECT_EQ(TopLevelTexts(form.vst), (QStringList{"", ""}))
        << "kinds 7 and 3 name groups 0 and 1; no plug-in has them";
    Select(form.vst, 1);
    EXPECT_EQ(form.Answer(), 1);
}

} // namespace
