// Deleting, freeing and changing: the confirmation, links left empty, objects that several nodes
// share, units, clearing the whole tree, and a unit's new address.
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "ClsDeviceLibraryModel.h"
#include "FormDevNodeList.h"
#include "FormMsg.h"
#include "QVPaths.h"
#include "SystemFixture.h"
#include "pinz/PinzHost.h"

namespace {
// Each test builds a small tree, deletes through the button's handler, and checks which nodes and
// objects remain. The helpers cover the confirmation box, the recorded plug-in lines and the list
// of loaded objects.
class DeleteNodes : public SystemTest {
protected:
    // Deletes the selected nodes, answering the confirmation with OK or Cancel.
    void DeleteSelected(TSystemNode* node, bool ok) {
        Select(node);
        // The answer is prepared before btnDelClick, which waits for the confirmation box. A modal
        // window of another type gets no click.
        OnNextModal([ok](QWidget* box) {
            if (auto* msg = qobject_cast<TfrmMsg*>(box))
                (ok ? msg->btnOk : msg->btnCancel)->click();
        });
        Tree().btnDelClick();
    }
    // Matches a complete line, so "6" is not found inside "66".
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Compares addresses without reading the object, so it may also be asked about one that has
    // been unloaded.
    bool Loaded(const TPinzQV* object) {
        const std::vector<TPinzQV*> all = Objects();
        return std::find(all.begin(), all.end(), object) != all.end();
    }
};

} // namespace

TEST_F(DeleteNodes, CancelDeletesNothing) {
    ASSERT_NE(Add("Probe Device", 0), nullptr);
    const size_t loaded = Objects().size();
    // The device is the last child of its link, so a delete that went ahead would have taken the
    // link as well.
    DeleteSelected(Host->Child(Host->Root(0), 0), false);
    EXPECT_EQ(Host->ChildCount(Host->Root(0)), 1);
    EXPECT_EQ(Objects().size(), loaded);
}

TEST_F(DeleteNodes, OnlyDeviceBelowAMasterTakesMasterAndPortWithIt) {
    Host->Chooser.Answer = 0;
    TLinkData* device = Add("Sample Power Meter", -1);
    ASSERT_NE(device, nullptr);
    // The delete works upwards: without its device the master is empty, and without the master so
    // is the port.
    DeleteSelected(NodeOf(device), true);
    EXPECT_TRUE(Tree().IsEmpty());
    EXPECT_TRUE(Objects().empty()) << "port, master, device and pass-through object are unloaded";
}

TEST_F(DeleteNodes, DeviceOfASharedObjectKeepsItLoadedAndSelectsTheOther) {
    TLinkData* first = Add("Probe Device", 0);
    ChooseBelow(Host->Root(0));
    TLinkData* second = Add("Probe Zero", -1);
    ASSERT_TRUE(first && second);
    // Kept apart from the record, because the first record goes with its node while the object
    // must stay.
    TPinzQV* object = first->Pinz;
    // Reading the lines also discards them, so a "6" found later comes from the delete and not
    // from the adds.
    Lines("SysProbeDevice.so");
    DeleteSelected(NodeOf(first), true);
    EXPECT_TRUE(Loaded(object));
    EXPECT_EQ(Host->ChildCount(Host->Root(0)), 1);
    EXPECT_TRUE(Has(Lines("SysProbeDevice.so"), "6")) << "code 6 for the deleted device";
    EXPECT_EQ(Tree().LastSelected(), NodeOf(second));
    // The last device goes with its object, and the link left empty goes too.
    DeleteSelected(NodeOf(second), true);
    EXPECT_TRUE(Tree().IsEmpty());
    EXPECT_TRUE(Objects().empty());
}

TEST_F(DeleteNodes, ObjectStaysLoadedWhileANodeStandsForItAnywhereAmongItsSiblings) {
    // Link → relay → [device D1 of X, device D2 of X, device V of Y], then Ctrl+Up puts V between.
    TLinkData* d1 = Add("Probe Deep", 0);
    ASSERT_NE(d1, nullptr);
    ChooseBelow(Host->Root(0));
    TLinkData* d2 = Add("Probe Deep", -1);
    TLinkData* v = Add("Probe Beside", -1);
    ASSERT_TRUE(d2 && v);
    TSystemNode* relay = Host->Child(Host->Root(0), 0);
    ASSERT_EQ(Host->ChildCount(relay), 3);
    // The setup needs D1 and D2 on one object and V on another; otherwise moving V between them
    // would test nothing.
    ASSERT_EQ(d2->Pinz, d1->Pinz);
    ASSERT_NE(v->Pinz, d1->Pinz);
    Select(NodeOf(v));
    // The key acts on the view's current row, so that is set as well as the tree's selection.
    Tree().Tree().setCurrentIndex(Model().IndexOf(NodeOf(v)));
    QTest::keyClick(&Tree().Tree(), Qt::Key_Up, Qt::ControlModifier);
    ASSERT_EQ(Host->Child(relay, 1), NodeOf(v)) << "D1, V, D2";

    pugi::xml_document saved;
    Tree().SaveSystem("p.qvp", saved.append_child("System"));
    // The first Node is the port and the one inside it the relay. The relay's three tree nodes
    // come out as two entries, one for X with both its devices and one for Y.
    const pugi::xml_node relayNode = saved.child("System").child("Node").child("Node");
    EXPECT_EQ(std::distance(relayNode.children("Node").begin(), relayNode.children("Node").end()), 2)
        << "the device object is written once, however its nodes stand";

    TPinzQV* x = d1->Pinz;
    // D1's direct neighbour is now V. A check of adjacent siblings alone would miss D2 and unload
    // an object still in use.
    DeleteSelected(NodeOf(d1), true);
    EXPECT_TRUE(Loaded(x)) << "D2 still stands for the object";
    EXPECT_EQ(d2->Pinz, x);
    EXPECT_EQ(Host->ChildCount(relay), 2);
    // D2 is preferred over V, although V stands nearer to the deleted row.
    EXPECT_EQ(Tree().LastSelected(), NodeOf(d2)) << "the other device of the object is selected";
}

TEST_F(DeleteNodes, LinkWithAnotherChildStaysAfterADelete) {
    TLinkData* deep = Add("Probe Deep", 0);
    ChooseBelow(Host->Root(0));
    TLinkData* beside = Add("Probe Beside", -1);
    ASSERT_TRUE(deep && beside);
    TSystemNode* relay = Host->Child(Host->Root(0), 0);
    DeleteSelected(NodeOf(deep), true);
    ASSERT_EQ(Host->ChildCount(Model().Root()), 1) << "the port keeps its relay";
    // The same node pointer is expected, so the relay was kept and not built anew.
    EXPECT_EQ(Host->Child(Host->Root(0), 0), relay) << "the relay keeps its other device";
    EXPECT_EQ(Host->ChildCount(relay), 1);
    EXPECT_EQ(Host->Child(relay, 0), NodeOf(beside));
}

TEST_F(DeleteNodes, UnitDeleteSendsCode6AndTellsTheIOListHandler) {
    // Two units, so the device still has P2 after P1 is deleted.
    TUnitList units{"P1", "P2"};
    TLinkData* device = Add("Probe Device", 0, &units.List);
    ASSERT_NE(device, nullptr);
    TSystemNode* unit = Host->Child(NodeOf(device), 0);
    ASSERT_NE(unit, nullptr);
    // Fetched before the delete, since the unit's node is gone afterwards. From then on the
    // pointer serves for comparison alone.
    TLinkData* record = unit->Data;
    Lines("SysProbeDevice.so");
    // Drops the calls made during the add, so the single call counted below belongs to the delete.
    Host->IOCalls.clear();
    DeleteSelected(unit, true);
    EXPECT_EQ(Host->ChildCount(NodeOf(device)), 1);
    EXPECT_TRUE(Has(Lines("SysProbeDevice.so"), "6"));
    ASSERT_EQ(Host->IOCalls.size(), 1u);
    EXPECT_EQ(Host->IOCalls[0].Link, record);
    EXPECT_EQ(Host->IOCalls[0].Flag, 1);
    // The unit shares its device's object, which has to stay loaded for the device and P2.
    EXPECT_TRUE(Loaded(device->Pinz));
}

TEST_F(DeleteNodes, ClearUnloadsEveryObjectAndLibrary) {
    Host->Chooser.Answer = 0;
    TUnitList units{"1", "2"};
    ASSERT_NE(Add("Sample Power Meter", 0, &units.List), nullptr);
    // Mode 1 puts the second device on another path than mode 0, so Clear has two separate chains
    // to take down.
    ASSERT_NE(Add("Sample Temperature Controller", 1), nullptr);
    ASSERT_EQ(Host->ChildCount(Model().Root()), 2);
    // Shows that the libraries are mapped beforehand; without this, finding them unmapped at the
    // end would prove nothing.
    ASSERT_TRUE(IsMapped("/QVnodeHub.so"));
    ASSERT_TRUE(IsMapped("/QVnodeCell.so")) << "the device plug-in loads a poller per unit";
    Tree().Clear(false);
    EXPECT_TRUE(Tree().IsEmpty());
    EXPECT_TRUE(Objects().empty());
    // A library stays mapped while a handle to it is open, so this also catches an object that was
    // removed without closing its library.
    for (const char* library : {"/QVwireLink.so", "/QVportLink.so", "/QVpollDeck.so", "/QVnodeHub.so",
                                "/QVnodeCell.so", "/QVtapNode.so"})
        EXPECT_FALSE(IsMapped(library)) << library << " is still mapped";
    EXPECT_EQ(Tree().AllIOs().count, 0);
}

TEST_F(DeleteNodes, ChangeInAddressModeRenamesTheUnit) {
    TUnitList units{"P1", "P2"};
    TLinkData* device = Add("Probe Device", 0, &units.List);
    ASSERT_NE(device, nullptr);
    TSystemNode* unit = Host->Child(NodeOf(device), 0);
    ASSERT_EQ(unit->Data->Name, "P1");
    Select(unit);
    Lines("SysProbeDevice.so");
    // Both start as true, so the checks for false also fail if the dialog never appeared and the
    // handler did not run.
    bool okWhileOwn = true, okWhileTaken = true;
    // Capturing by reference works because the handler runs inside btnChangeClick, while these
    // locals still exist.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Selects one row and reads OK at once, so the button must follow the selection directly.
        const auto pick = [&](int row) {
            dialog->vst1->clearSelection();
            dialog->vst1->topLevelItem(row)->setSelected(true);
            return dialog->btnOk->isEnabled();
        };
        okWhileOwn = pick(0);   // P1, its own address
        okWhileTaken = pick(1); // P2, another unit's
        // Leaves the free address P5 selected, and the OK click below accepts that one.
        EXPECT_TRUE(pick(4));   // P5
        dialog->btnOk->click();
    });
    Tree().btnChangeClick();
    EXPECT_FALSE(okWhileOwn);
    EXPECT_FALSE(okWhileTaken);
    const std::vector<std::string> lines = Lines("SysProbeDevice.so");
    EXPECT_TRUE(Has(lines, "85"));
    // The new name travels with code 27, so the plug-in learns of the change as well as the tree.
    EXPECT_TRUE(Has(lines, "27 P5"));
    EXPECT_EQ(unit->Data->Name, "P5");
    ASSERT_EQ(Host->Renames.size(), 1u);
    EXPECT_EQ(Host->Renames[0], unit->Data);
}

// A tool's device-tree closure hears each node added, selected and deleted with its record, and
// the tree's model gives every node's record under the role a tool reads.
TEST_F(DeleteNodes, TheToolsClosureHearsAddSelectAndDeleteWithTheRecords) {
    // Keeps every call in order as a pair of record and kind. The checks below use 0 for added, 1
    // for deleted and 2 for selected.
    struct TEvents {
        std::vector<std::pair<TLinkData*, int>> Heard;
        void On(TLinkData* node, int kind) { Heard.emplace_back(node, kind); }
    } events;
    Tree().HMILink = MakeClosure<TClosure<void(TLinkData*, int)>, &TEvents::On>(&events);
    TUnitList units{"P1"};
    TLinkData* parent = Add("Probe Device", 0, &units.List);
    ASSERT_NE(parent, nullptr);
    TSystemNode* unit = Host->Child(NodeOf(parent), 0);
    ASSERT_NE(unit, nullptr);
    TLinkData* device = unit->Data;
    // Searched for and not compared as a full list, because the port and the device are added in
    // the same step.
    EXPECT_NE(std::find(events.Heard.begin(), events.Heard.end(), std::make_pair(device, 0)),
              events.Heard.end())
        << "the added unit";
    const QModelIndex index = Model().IndexOf(NodeOf(device));
    // The role hands out an untyped pointer, so the record is cast to void* for the comparison.
    EXPECT_EQ(Model().data(index, LinkRecordRole).value<void*>(), static_cast<void*>(device));
    TLinkData* port = Host->Root(0)->Data;
    EXPECT_EQ(Model().data(Model().IndexOf(Host->Root(0)), LinkRecordRole).value<void*>(),
              static_cast<void*>(port));
    // The library's models carry their records under the same role.
    TDeviceLibraryModel& library = Host->Library->Model();
    ASSERT_FALSE(library.Groups().empty());
    ASSERT_FALSE(library.Groups()[0]->Children.empty());
    const auto& model = library.Groups()[0]->Children[0];
    EXPECT_EQ(library.data(library.IndexOf(model.get()), LinkRecordRole).value<void*>(),
              static_cast<void*>(model->Data));
    // Emptied before each action, so an event left from the previous step cannot satisfy the next
    // check.
    events.Heard.clear();
    Select(NodeOf(device));
    ASSERT_FALSE(events.Heard.empty());
    EXPECT_EQ(events.Heard.back(), std::make_pair(device, 2)) << "the selected node";
    events.Heard.clear();
    DeleteSelected(NodeOf(device), true);
    // The record may be gone by now; the pair compares its address and does not read it.
    EXPECT_NE(std::find(events.Heard.begin(), events.Heard.end(), std::make_pair(device, 1)),
              events.Heard.end())
        << "the deleted node";
    // The closure points to the local events, which ends before the fixture's tree does, so it is
    // taken out here.
    Tree().HMILink = {};
}
