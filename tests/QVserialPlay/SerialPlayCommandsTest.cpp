// The host's commands to QVserialPlay.so, loaded by the real plug-in manager below QVportLink.so:
// what each code answers for a device node, a unit node and a node the plug-in does not hold, and
// what the codes that change state do.
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "SerialPlayHost.h"

namespace {

// Two devices of the Pascal sample: device A with units "1" and "2", device B with unit "3".
class SerialPlayCommands : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests use the three units
    // without checking them again. Both devices load the same script, which lets the tests tell
    // answers kept per device from answers kept per script.
    void SetUp() override {
        ASSERT_TRUE(Host.Ready());
        DeviceA = Host.AddDevice("SampleAscii.pas");
        Unit1 = Host.AddUnit(DeviceA, "1");
        Unit2 = Host.AddUnit(DeviceA, "2");
        DeviceB = Host.AddDevice("SampleAscii.pas");
        Unit3 = Host.AddUnit(DeviceB, "3");
        ASSERT_TRUE(Unit1 && Unit2 && Unit3);
    }
    // The text is moved into the command, and p3 goes out in the same parameter the answer comes
    // back in. A code that does not answer therefore returns p3 as it was sent, which the tests
    // use to notice silence.
    TPinDevice Send(int code, void* node, std::string text = {}, void* p3 = nullptr) {
        return Host.Send(code, node, nullptr, std::move(text), p3);
    }
    // The plug-in fills a list that the caller owns. It is copied into a vector so that a test can
    // compare the names, their order and their duplicates in one expression.
    std::vector<std::string> Files() {
        TTList<std::string> files;
        Send(pcmDevicePaths, nullptr, {}, &files);
        return {files.begin(), files.end()};
    }
    // A node that is no device's leaves the list empty, so the result is then the same as for a
    // device without units.
    std::vector<std::string> UnitNames(void* device) {
        TTList<TPinUnitInfo> infos;
        Send(pcmUnitInfo, device, {}, &infos);
        std::vector<std::string> names;
        for (const TPinUnitInfo& info : infos)
            names.push_back(info.Address);
        return names;
    }
    // The list is the plug-in's own and changes with each pcmSelectObject, so select the node
    // first and fetch rows by index afterwards, instead of keeping a row across selections.
    TPropList& Page() { return *Host.Plugin->PropList; }

    TSerialPlayHost Host;
    void *DeviceA = nullptr, *DeviceB = nullptr, *Unit1 = nullptr, *Unit2 = nullptr, *Unit3 = nullptr;
    int Foreign = 0; // a node the plug-in does not hold
    void* Stranger = &Foreign;
};

// A marker that is neither null nor a real object and is only compared, never dereferenced. Sent
// as Param3 it separates a code that answers null from one that leaves the parameter alone.
void* const Untouched = PinParam(0x5A5A);

} // namespace

TEST_F(SerialPlayCommands, QueriesAnswerTheUnitsRecordsAndNullOrNothingForAStrangeNode) {
    TTList<TIOList*>* tags = Host.Tags(Unit1);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->count, 7) << "the sample's seven tags";
    struct TCase {
        int Code;
        void* Unit;      // the answer for Unit1
        void* Stranger;  // the answer for a strange node
    };
    const TLinkData* link = Host.Link(Unit1);
    // The answer to 67 is compared by address: it has to be the very list that Host.Tags returned,
    // not an equal copy.
    const TCase cases[] = {
        {pcmTagTree, nullptr, nullptr},
        {pcmErrorCount, nullptr, nullptr},
        {67, tags, nullptr},
    };
    // The marker goes in with each command, so an expected null passes only if the plug-in really
    // wrote a null.
    for (const TCase& c : cases) {
        EXPECT_EQ(Send(c.Code, Unit1, {}, Untouched).Param3, c.Unit) << "code " << c.Code;
        EXPECT_EQ(Send(c.Code, Stranger, {}, Untouched).Param3, c.Stranger) << "code " << c.Code;
    }
    // 22 hands the unit the tag tree and answers its connect state.
    QWidget tree;
    EXPECT_EQ(Send(pcmStatus, Unit1, {}, &tree).Param3, link->ConnectState);
    EXPECT_EQ(Send(pcmStatus, Stranger, {}, &tree).Param3, nullptr);
    Send(pcmStatus, Unit1, {}, nullptr); // the tree goes before the plug-in
    // Closures and slots the unit keeps: the same record each time, distinct per unit.
    for (const int code : {int(pcmProgress), 68, 75, 81}) {
        // The first answer is the reference for the rest of the round: asking Unit1 again must
        // give the same address, and asking another unit shows whether the record belongs to the
        // unit or to its device.
        void* first = Send(code, Unit1, {}, Untouched).Param3;
        EXPECT_NE(first, Untouched) << "code " << code;
        EXPECT_NE(first, nullptr) << "code " << code;
        EXPECT_EQ(Send(code, Unit1, {}, Untouched).Param3, first) << "code " << code;
        if (code != 81) {
            EXPECT_NE(Send(code, Unit2, {}, Untouched).Param3, first) << "code " << code;
        } else {
            EXPECT_EQ(Send(code, Unit2, {}, Untouched).Param3, first) << "code 81 is the device's";
            EXPECT_NE(Send(code, Unit3, {}, Untouched).Param3, first) << "code 81 of another device";
        }
    }
    // A strange node gets two kinds of treatment: these three codes leave Param3 as sent, while 75
    // below overwrites it with null.
    for (const int code : {int(pcmProgress), 68, 81})
        EXPECT_EQ(Send(code, Stranger, {}, Untouched).Param3, Untouched) << "code " << code;
    EXPECT_EQ(Send(75, Stranger, {}, Untouched).Param3, nullptr);
    // The range setter refuses an index outside the device's property IOs.
    const auto* range = static_cast<const TScriptPropRangeEvent*>(Send(81, Unit1).Param3);
    // Index 999 lies outside the property IOs and yields false, while index 0 is accepted. The two
    // calls together show that the refusal depends on the index.
    EXPECT_FALSE((*range)(999, 1, "bar", 10, 0));
    EXPECT_TRUE((*range)(0, 0, "x", 10, 0));

    void* watch = Send(pcmTransmitStopwatch, nullptr).Param3;
    EXPECT_NE(watch, nullptr);
    EXPECT_EQ(Send(pcmTransmitStopwatch, nullptr).Param3, watch);

    // Two devices on one script give the name twice: the list has an entry per device and does not
    // merge equal names.
    EXPECT_EQ(Files(), (std::vector<std::string>{"SampleAscii.pas", "SampleAscii.pas"}));
    EXPECT_EQ(UnitNames(DeviceA), (std::vector<std::string>{"1", "2"}));
    // One blank entry is put in beforehand, so that both kinds of interference show: clearing the
    // list would leave 0 entries and appending to it would leave 2.
    TTList<TPinUnitInfo> untouched;
    untouched.Add(TPinUnitInfo{});
    Send(pcmUnitInfo, Stranger, {}, &untouched);
    EXPECT_EQ(untouched.count, 1) << "code 9 for a node that is no device's leaves the list";
}

TEST_F(SerialPlayCommands, SelectionShowsThePagesAndEachUnitsMenuIsItsOwnDevices) {
    TDeviceXMLData* record = Host.RecordOf(DeviceA);
    TPropList details;
    for (const char* name : {"Device", "Description", "Created", "Modified"}) {
        auto* row = new TPropValue();
        row->SetName(name);
        details.Add(row);
    }
    record->Descript = "ASCII sample";
    // The record now points at a list on this test's stack, so the pointer has to be taken back
    // before the test returns.
    record->Details = &details;
    EXPECT_EQ(Send(pcmSelectObject, DeviceA).Param3, nullptr);
    ASSERT_EQ(Page().count, 4);
    EXPECT_STREQ(Page()[1]->Value, "ASCII sample");

    EXPECT_EQ(Send(pcmSelectObject, Unit3).Param3, PinParam(1));
    ASSERT_GT(Page().count, 5);
    EXPECT_STREQ(Page()[1]->Value, "3") << "the unit's name row";
    EXPECT_STREQ(Page()[4]->Value, "1000") << "the interval row";

    // Code 11: the device's menu; a unit's menu is its own device's, even after the other device.
    auto* menuA = static_cast<QMenu*>(Send(pcmPopupMenu, DeviceA).Param3);
    auto* menuB = static_cast<QMenu*>(Send(pcmPopupMenu, DeviceB).Param3);
    ASSERT_NE(menuA, nullptr);
    EXPECT_NE(menuA, menuB);
    const QMenu* unitMenuA = Host.Link(Unit1)->PopupMenu;
    const QMenu* unitMenuB = Host.Link(Unit3)->PopupMenu;
    ASSERT_NE(unitMenuA, nullptr);
    EXPECT_NE(unitMenuA, unitMenuB);
    EXPECT_EQ(Send(pcmPopupMenu, Unit1).Param3, unitMenuA) << "device B was asked last";
    EXPECT_EQ(Send(pcmPopupMenu, Unit3).Param3, unitMenuB);
    EXPECT_EQ(Send(pcmPopupMenu, Stranger).Param3, unitMenuB) << "the device asked last";

    // Selecting a node the plug-in does not hold empties the page. This happens before the detail
    // rows are deleted, so the page lists none of them by then.
    Send(pcmSelectObject, Stranger);
    EXPECT_EQ(Page().count, 0);
    // The record lets go of the list first, then the rows created with new above are deleted.
    record->Details = nullptr;
    for (TPropValue* row : details)
        delete row;
}

// A plain TEST, because the fixture would already have added devices. The suite has its own name
// since GoogleTest does not allow TEST and TEST_F in one suite.
TEST(SerialPlayCommandsFresh, WithoutADeviceThereIsNoMenuAndNoFileAndNoUnit) {
    TSerialPlayHost host;
    ASSERT_TRUE(host.Ready());
    int node = 0;
    EXPECT_EQ(host.Send(pcmPopupMenu, &node, nullptr, {}, Untouched).Param3, nullptr);
    TTList<std::string> files;
    // The entry put in beforehand shows that without devices the caller's list is neither cleared
    // nor extended.
    files.Add("kept");
    host.Send(pcmDevicePaths, nullptr, nullptr, {}, &files);
    EXPECT_EQ(files.count, 1);
    TDeviceXMLData stranger;
    // The record is a valid object but belongs to no device, and the refusal is reported as 1 in
    // Value.
    EXPECT_EQ(host.Send(pcmAddUnit, &node, &stranger, {}, nullptr).Value, 1) << "no device of that record";
}

TEST_F(SerialPlayCommands, CommandsThatChangeUnitsAndDevices) {
    // 70: the interval (not a number: the default); 88: the use flag.
    Send(70, Unit1, "250");
    Send(pcmSelectObject, Unit1);
    EXPECT_STREQ(Page()[4]->Value, "250");
    // Text that is no number does not keep the earlier 250: the interval goes back to 1000. The
    // unit is selected again before each look, so the row read belongs to a page shown after the
    // change.
    Send(70, Unit1, "soon");
    Send(pcmSelectObject, Unit1);
    EXPECT_STREQ(Page()[4]->Value, "1000");
    // The flag is cleared for Unit2 alone. Unit1 is checked as well, to show that the command does
    // not reach the device's other units.
    Send(pcmUsePin, Unit2, "0");
    TTList<TPinUnitInfo> infos;
    Send(pcmUnitInfo, DeviceA, {}, &infos);
    ASSERT_EQ(infos.count, 2);
    EXPECT_TRUE(infos[0].UseUnit);
    EXPECT_FALSE(infos[1].UseUnit);

    // 79: a write check that says no refuses the unit's property writes.
    struct TCheck {
        // Returning 0 is the refusal. Each call is noted with its index and phase, so the test can
        // count how often it was asked.
        int Check(int index, int phase) {
            Asked.emplace_back(index, phase);
            return 0;
        }
        std::vector<std::pair<int, int>> Asked;
    } check;
    auto closure = MakeClosure<TScriptWriteCheckEvent, &TCheck::Check>(&check);
    Send(79, Unit1, {}, &closure);
    Send(pcmSelectObject, Unit1);
    const int row = 6; // the sample's "Reply Timeout" edit row
    ASSERT_GT(Page().count, row);
    // The new text is put into the row first and then committed through PropertyChange, which is
    // where the check gets asked. Its no at phase 0 ends the write, so exactly one call is
    // recorded.
    Page()[row]->SetValue("500");
    EXPECT_EQ(Host.Plugin->PropertyChange(Page()[row], row, pcTextCommitted, nullptr), crInputError);
    ASSERT_EQ(check.Asked.size(), 1u);
    EXPECT_EQ(check.Asked[0].second, 0);

    // 15/16: the language section "_96" renames the unit rows.
    pugi::xml_document language;
    pugi::xml_node section = language.append_child("DevicePin").append_child("_96");
    // The section gets 36 entries, "text 0" to "text 35", so a row's name tells which entry it
    // came from. The Frame Time row shows "text 34", the entry at index 34 counted from 0.
    for (int i = 0; i <= 35; ++i)
        section.append_child("T").text().set(("text " + std::to_string(i)).c_str());
    // The command carries the raw node pointer of DevicePin, the parent of "_96". The document
    // owns that node and must be alive while the plug-in reads it.
    Send(pcmFirstXmlNode, nullptr, {}, language.child("DevicePin").internal_object());
    Send(pcmSelectObject, Unit1);
    EXPECT_STREQ(Page()[3]->Name, "text 34") << "Frame Time";

    // 8: rebinding; items beyond the devices are ignored.
    int nodeA = 0, nodeB = 0, extra = 0;
    TTList<TDeviceRecordPair> items;
    // From here on the addresses of nodeA and nodeB stand for the two devices, and the later
    // commands use them in place of DeviceA and DeviceB.
    items.Add({Host.RecordOf(DeviceA), &nodeA});
    items.Add({Host.RecordOf(DeviceB), &nodeB});
    items.Add({nullptr, &extra});
    Send(pcmDeviceList, nullptr, {}, &items);
    EXPECT_NE(Send(pcmPopupMenu, &nodeB).Param3, nullptr);
    EXPECT_EQ(Send(pcmPopupMenu, &extra).Param3, Host.Link(Unit3)->PopupMenu) << "no device has it";

    // 6: a unit, then a whole device.
    Send(pcmDeleteObject, Unit1);
    EXPECT_EQ(UnitNames(&nodeA), std::vector<std::string>{"2"});
    EXPECT_EQ(Host.Tags(Unit1), nullptr);
    // Deleting the device takes its remaining unit "2" along, while device B keeps its script
    // entry and its unit's tags.
    Send(pcmDeleteObject, &nodeA);
    EXPECT_EQ(Files(), std::vector<std::string>{"SampleAscii.pas"});
    EXPECT_EQ(Host.Tags(Unit2), nullptr);
    EXPECT_NE(Host.Tags(Unit3), nullptr);
}

// 79 taken back (a device that goes): the registration is answered with the keeper's life; a
// release of another closure leaves the unit's check in place, the release of its own ends it and
// the unit's writes go unasked.
TEST_F(SerialPlayCommands, AWriteCheckTakenBackIsAskedNoMore) {
    struct TCheck {
        int Check(int index, int phase) {
            Asked.emplace_back(index, phase);
            return 0;
        }
        std::vector<std::pair<int, int>> Asked;
    } check, other;
    auto mine = MakeClosure<TScriptWriteCheckEvent, &TCheck::Check>(&check);
    auto theirs = MakeClosure<TScriptWriteCheckEvent, &TCheck::Check>(&other);
    const TPinDevice registered = Send(79, Unit1, {}, &mine);
    ASSERT_NE(registered.Param2, nullptr) << "the keeper's life";
    EXPECT_TRUE(static_cast<const TKeeperLife*>(registered.Param2)->Watch().Alive());
    // A release is the same code 79 with ClosureRelease as an extra parameter. The fixture's Send
    // has no argument for it, so the command is built by hand.
    const auto release = [&](TScriptWriteCheckEvent& closure) {
        TPinDevice command(79, Unit1, nullptr, {}, ClosureRelease, &closure);
        PinzSendCommand(Host.Plugin, command);
    };
    const int row = 6; // the sample's "Reply Timeout" edit row
    // Selects the unit, types a value and commits it, returning the plug-in's verdict, so that
    // each edit starts from a newly shown page.
    const auto edit = [&](const char* value) {
        Send(pcmSelectObject, Unit1);
        Page()[row]->SetValue(value);
        return Host.Plugin->PropertyChange(Page()[row], row, pcTextCommitted, nullptr);
    };
    // The foreign closure is released first, while the own one is still registered. In the other
    // order this step could not show that the check survives.
    release(theirs);
    EXPECT_EQ(edit("500"), crInputError) << "still checked";
    EXPECT_EQ(check.Asked.size(), 1u);
    release(mine);
    EXPECT_EQ(edit("600"), crSuccess);
    EXPECT_EQ(check.Asked.size(), 1u) << "asked no more";
    EXPECT_TRUE(other.Asked.empty());
}

TEST_F(SerialPlayCommands, AUnitMoreThanTheScriptAllowsIsRefused) {
    // The sample takes 16 units a device.
    for (int n = 2; n < 16; ++n)
        ASSERT_NE(Host.AddUnit(DeviceA, std::to_string(n + 1)), nullptr) << n;
    TLinkData link;
    int node = 0;
    // The seventeenth unit is sent as a bare command so that its answer can be read: Value is 1,
    // and Param3 comes back null although the address of link went in.
    const TPinDevice added = Host.Send(pcmAddUnit, &node, Host.RecordOf(DeviceA), {}, &link);
    EXPECT_EQ(added.Value, 1);
    EXPECT_EQ(added.Param3, nullptr);
    EXPECT_EQ(UnitNames(DeviceA).size(), 16u);
}

TEST(SerialPlayCommandsFresh, TheUnitMenuOpensTheTagManagerWhichTellsTheHostThroughCode30) {
    TSerialPlayHost host;
    ASSERT_TRUE(host.Ready());
    struct THostTags {
        void OnTag(TLinkData* key, int code, void* io) {
            // The tag's name is copied during the call, so the later checks do not depend on the
            // pointer that was passed.
            Seen.emplace_back(key, code, static_cast<TIOList*>(io)->TagName);
        }
        std::vector<std::tuple<TLinkData*, int, std::string>> Seen;
    } hostTags;
    auto closure = MakeClosure<TTagListEvent, &THostTags::OnTag>(&hostTags);
    // The handler is registered before the device and its unit are added, and it still receives
    // the tag made in that unit's manager.
    host.Send(pcmIOListHandler, nullptr, nullptr, {}, &closure);
    void* device = host.AddDevice("SampleAsciiPlc.pas");
    void* unit = host.AddUnit(device, "1");
    ASSERT_NE(unit, nullptr);
    host.Send(pcmSelectObject, unit);
    QMenu* menu = host.Link(unit)->PopupMenu;
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());

    bool managerShown = false;
    // Each handler is set up before the action that opens its window, because a modal window keeps
    // that action from returning. The captured locals stay valid, as the handlers run while
    // trigger() below is still active.
    WhenModalNamed("frmPLCType", [&managerShown](QWidget* manager) {
        managerShown = true;
        WhenModalNamed("frmPLCTag", [manager](QWidget* editor) {
            editor->findChild<QLineEdit*>("edtTagName")->setText("Level");
            editor->findChild<QPushButton*>("btnOk")->click();
            // OK closes the editor and leaves the manager as the modal window again. Escape then
            // closes it, which lets the trigger() call return.
            WhenModalNamed("frmPLCType", [](QWidget* again) { QTest::keyClick(again, Qt::Key_Escape); });
        });
        manager->findChild<QPushButton*>("btnAddIO")->click();
    });
    menu->actions().front()->trigger();
    EXPECT_TRUE(managerShown);
    ASSERT_EQ(hostTags.Seen.size(), 1u);
    EXPECT_EQ(std::get<0>(hostTags.Seen[0]), host.Link(unit)) << "the unit's record is the key";
    EXPECT_EQ(std::get<1>(hostTags.Seen[0]), 2);
    EXPECT_EQ(std::get<2>(hostTags.Seen[0]), "Level");
    ASSERT_EQ(host.Tags(unit)->count, 1);
    EXPECT_EQ((*host.Tags(unit))[0]->TagName, "Level");
}
