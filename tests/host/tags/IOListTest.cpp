// The I/O list: the channels the tree's units report, their rows and colours, what a double-click
// and the add command hand to the tag list (and what they refuse), the only-usable filter, the
// search box and the picture.
#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "ClsSearchBar.h"
#include "FormMsg.h"
#include "QVIOList.h"
#include "TagsHost.h"

namespace {
QString Cell(TIOListModel& model, const TLinkIOData* row, int column) {
    return model.CellText(*row, column);
}
// Asks through data() and the foreground role, the way a view gets its text colour. If the model
// gives no colour the result is an invalid QColor, which equals none of the colours compared here.
QColor Colour(TIOListModel& model, const TLinkIOData* row, int column = 0) {
    return model.data(model.IndexOf(row, column), Qt::ForegroundRole).value<QColor>();
}

// Runs the list on two meter units, TM1 and TM2, with five channels each, so that rows come from
// the tree and not from records built by hand.
class IOListReal : public TagsTest {
protected:
    void SetUp() override {
        TagsTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a tree
        // without its units.
        ASSERT_TRUE(AddMeter({"TM1", "TM2"}));
    }
    TfrmIOList& List() { return *Host->IOList; }
    TIOListModel& Model() { return List().Model(); }
    // Hiding is a state of the view, not of the model, and is kept per row under a parent. The
    // channel's row number therefore means something only together with its device's index.
    bool Hidden(const TIOChannelRow* c) {
        return List().vst->isRowHidden(c->Row, Model().IndexOf(c->Parent));
    }
};

// Channels of a device of the test's own, reported the way the tool host reports them.
class IOListOwn : public TagsTest {
protected:
    // Builds the records by hand and joins them by address: device to header and port, port to its
    // text, and the five channels to one State. A test that changes State thus changes the unit
    // state of all five at once, with no further update call.
    void SetUp() override {
        TagsTest::SetUp();
        Header.ProductName = "Probe Rack";
        Header.PreDef = "PR";
        // The empty name shows in two results: the tag is called PR3_CH1 with no port part, and
        // the device's third column starts with " - ".
        Port.Name.clear();
        Device.Name = "PR3";
        Device.DeviceData = &Header;
        Device.Parent = &Port;
        Port.ModelName = &PortText;
        const char* const sources[] = {"CH1", "xch10", "Temp", "CH2", "Pressure"};
        for (int i = 0; i < 5; ++i) {
            IOs[i].SourceName = sources[i];
            IOs[i].Use = 1;
            IOs[i].Access = srtReadWrite;
            IOs[i].StateCell = &State;
            List.Add(&IOs[i]);
        }
        IOs[4].Use = 0; // disabled
        Host->IOList->UpdateIOList(&Device, TfrmIOList::umList, &List);
    }
    // Looks a channel up by the address of its record, not by its position, so it still finds the
    // right row after sorting.
    TIOChannelRow* Row(int i) { return Host->IOList->Model().FindChannel(Host->DeviceRow(&Device), &IOs[i]); }

    TDeviceXMLData Header;
    TLinkData Port;
    TLinkData Device;
    std::string PortText = "9600,N,8,1";
    int32_t State = 1;
    TIOList IOs[5];
    TTList<TIOList*> List;
};
} // namespace

// Follows one device from its first report to its removal: cell texts, colours as its channels
// become tags, the drawn picture, and the tags that must go with it.
TEST_F(IOListReal, TheTreesUnitsFillTheListWithTheirChannels) {
    ASSERT_EQ(Model().Devices().size(), 2u);
    TIODeviceRow* first = Host->DeviceRow(TM1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Channels.size(), 5u);
    EXPECT_EQ(Cell(Model(), first, 0), "Tag Meter");
    // The first number counts the channels that are tags, the second those of the device: 0/5
    // here, 1/5 after one double-click, 5/5 at the end.
    EXPECT_EQ(Cell(Model(), first, 1), "TM1 (0/5)");
    EXPECT_EQ(Cell(Model(), first, 2), "TCP/IP - 127.0.0.1_502");
    EXPECT_GT(first->Spare, 0) << "the model's icon";
    const std::vector<std::pair<std::string, std::string>> expected = {{"Reads", "Analog, R"},
                                                                       {"Level", "Analog, R/W"},
                                                                       {"Mode", "Analog, R/W"},
                                                                       {"Alarm", "Digital, R"},
                                                                       {"CH_1", "Analog, R"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const TIOChannelRow* c = first->Channels[i].get();
        EXPECT_EQ(Cell(Model(), c, 0).toStdString(), expected[i].first);
        EXPECT_TRUE(Cell(Model(), c, 1).isEmpty());
        EXPECT_EQ(Cell(Model(), c, 2).toStdString(), expected[i].second);
        // Record and row point at each other. Code that holds only the record gets to its row
        // through ChannelRow, so the link must be right for each channel.
        EXPECT_EQ(c->IO->ChannelRow, c);
        EXPECT_EQ(c->Kind, 1);
    }
    EXPECT_EQ(Model().data(Model().IndexOf(first), Qt::SizeHintRole).toSize().height(), 35);
    EXPECT_EQ(Model().data(Model().IndexOf(first->Channels[0].get()), Qt::SizeHintRole).toSize().height(),
              20);

    // A channel taken into the tag list turns grey; all five turn the device's count green.
    TIOChannelRow* reads = Host->Channel(TM1, "Reads");
    EXPECT_EQ(Colour(Model(), reads), QColor(0, 0, 128));
    Host->DoubleClick(reads);
    EXPECT_EQ(reads->IO->InUse, 1);
    EXPECT_EQ(Colour(Model(), reads), QColor(128, 128, 128));
    EXPECT_EQ(Cell(Model(), first, 1), "TM1 (1/5)");
    // One of five is not enough; the count turns green when none is left to add.
    EXPECT_NE(Colour(Model(), first, 1), QColor(0, 128, 0));
    // Reads is double-clicked a second time in this loop. It is a tag already and adds nothing, so
    // the total is 5 and not 6.
    for (const auto& c : first->Channels)
        Host->DoubleClick(c.get());
    EXPECT_EQ(Cell(Model(), first, 1), "TM1 (5/5)");
    EXPECT_EQ(Colour(Model(), first, 1), QColor(0, 128, 0));
    EXPECT_EQ(Host->Tags().Model().TagCount(), 5);

    List().resize(380, 420);
    // Must come before the channel's rectangle is taken: the view has none for a row under a
    // collapsed device.
    List().vst->expandAll();
    List().show();
    SaveShot(List(), "io_list.png");
    // The count of a device whose channels are all tags is green, the listed channels grey.
    const QImage shot = List().grab().toImage();
    // visualRect counts from the view's viewport while the picture covers the whole window, so
    // both rectangles are moved by the viewport's origin.
    const QPoint viewport = List().vst->viewport()->mapTo(&List(), QPoint(0, 0));
    const QRect count = List().vst->visualRect(Model().IndexOf(first, 1)).translated(viewport);
    // Compares with a low bound and not an exact count, since the number of coloured pixels
    // depends on how the font is drawn.
    EXPECT_GT(CountPixels(shot, count, QColor(0, 128, 0), 40), 10);
    const QRect listed =
        List().vst->visualRect(Model().IndexOf(first->Channels[1].get(), 0)).translated(viewport);
    EXPECT_EQ(CountPixels(shot, listed, QColor(0, 0, 128), 30), 0) << "no navy text in a listed channel";

    // The unit's node goes: its channels leave the tag list and the list.
    List().UpdateIOList(TM1, TfrmIOList::umRemoveDevice, nullptr);
    EXPECT_EQ(Host->DeviceRow(TM1), nullptr);
    EXPECT_EQ(Host->Tags().Model().TagCount(), 0);
}

// A channel hides when three things hold together: the filter is on, the list is connected and the
// channel is a tag. The test switches each of them and looks at the rows after every change that
// matters.
TEST_F(IOListReal, OnlyUsableHidesListedChannelsWhileConnected) {
    TIOChannelRow* reads = Host->Channel(TM1, "Reads");
    TIOChannelRow* level = Host->Channel(TM1, "Level");
    Host->DoubleClick(reads);
    List().SetOnlyUsable(true);
    EXPECT_FALSE(Hidden(reads)) << "not connected: everything shows";
    List().SetConnect(true);
    EXPECT_TRUE(Hidden(reads));
    EXPECT_FALSE(Hidden(level));
    Host->DoubleClick(level);
    EXPECT_TRUE(Hidden(level)) << "adding hides it";
    // The tag list gives a tag back: the refresh shows the channel again.
    Host->Tags().RemoveTagOfIO(level);
    EXPECT_FALSE(Hidden(level));
    List().SetOnlyUsable(false);
    EXPECT_FALSE(Hidden(reads));
    List().SetConnect(false);
}

TEST_F(IOListReal, TheAddCommandAddsTheSelectionBehindTheWaitMessage) {
    // Sits between the list and the tag list: it notes whether the wait message is up at the
    // moment of each call, then passes the call on, so tags are really added.
    struct TSpy {
        TAddTagEvent Add;
        std::vector<bool> Waiting;
        int Forward(TLinkIOData* source) {
            Waiting.push_back(IsMsgShowing());
            return Add(source);
        }
    } spy{Host->Tags().AddTagEntry(), {}};
    // The spy is handed over by address and must live as long as the list can call OnAddTag.
    List().OnAddTag = MakeClosure<TAddTagEvent, &TSpy::Forward>(&spy);
    Host->DoubleClick(Host->Channel(TM2, "Reads")); // listed already: the command skips it
    // The double-click above went through the spy too; its entry must not count towards the
    // command's calls.
    spy.Waiting.clear();
    QItemSelectionModel* selection = List().vst->selectionModel();
    selection->clearSelection();
    // Select without Clear adds to the selection, so the three calls build it up together. The
    // device's row stands for its five channels.
    selection->select(Model().IndexOf(Host->DeviceRow(TM1)),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(Model().IndexOf(Host->Channel(TM2, "Level")),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(Model().IndexOf(Host->Channel(TM2, "Reads")),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    List().AddSelected();
    // The length of the vector checks the number of calls and its values check the message: 5 + 1
    // = 6, as Reads of TM2 is skipped.
    EXPECT_EQ(spy.Waiting, std::vector<bool>(6, true)) << "five of TM1, Level of TM2, under the wait message";
    EXPECT_FALSE(IsMsgShowing()) << "closed at the end";
    // The six added here and Reads of TM2 from before.
    EXPECT_EQ(Host->Tags().Model().TagCount(), 7);
    // While running the command adds nothing.
    List().SetDAQRun(true);
    // The menu item's state is worked out when the menu is about to open. Emitting the signal runs
    // that step without putting a menu on screen.
    emit List().PopupMenu1->aboutToShow();
    EXPECT_FALSE(List().miAdd->isEnabled());
    selection->select(Model().IndexOf(Host->Channel(TM2, "Mode")),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Called directly, past the disabled menu item: the command itself must refuse while running.
    // Mode is not a tag yet, so it would otherwise raise the count to 8.
    List().AddSelected();
    Host->DoubleClick(Host->Channel(TM2, "Mode"));
    EXPECT_EQ(Host->Tags().Model().TagCount(), 7);
    List().SetDAQRun(false);
}

// Goes through the reasons for refusal one at a time, with the others out of the way: disabled
// channel, unit state, permission, already listed. The last double-click that passes proves that
// nothing else was blocking.
TEST_F(IOListOwn, ADoubleClickAddsOnlyAUsableChannelThatIsNotListed) {
    TfrmIOList& list = *Host->IOList;
    int asked = 0;
    bool allow = true;
    // Answers yes only for the add permission, with an I/O given and allow set. It counts the
    // questions, so a test can tell "refused" from "never asked".
    struct TAsk {
        int* Asked;
        bool* Allow;
        bool Ask(int code, void* io) {
            ++*Asked;
            return code == TfrmIOList::PermissionAdd && io && *Allow;
        }
    } ask{&asked, &allow};
    list.OnPermission = MakeClosure<TIOPermissionEvent, &TAsk::Ask>(&ask);
    Host->DoubleClick(Row(4));
    EXPECT_EQ(IOs[4].InUse, 0) << "disabled";
    // A disabled channel is turned down before the permission question, so the user is not
    // bothered for nothing.
    EXPECT_EQ(asked, 0);
    // Every channel reads State through its StateCell. Of the values tried here, 1 alone lets the
    // channel be added; 0 and 2 do not.
    for (int state : {0, 2}) {
        State = state;
        Host->DoubleClick(Row(0));
        EXPECT_EQ(IOs[0].InUse, 0) << "unit state " << state;
    }
    // Back to the usable state, so that the next refusal can come from the permission alone.
    State = 1;
    allow = false;
    Host->DoubleClick(Row(0));
    EXPECT_EQ(IOs[0].InUse, 0) << "refused";
    allow = true;
    Host->DoubleClick(Row(0));
    EXPECT_EQ(IOs[0].InUse, 1);
    EXPECT_EQ(Host->Tags().Model().TagCount(), 1);
    const int changed = Host->TagChanged;
    Host->DoubleClick(Row(0));
    EXPECT_EQ(Host->TagChanged, changed) << "listed already: the tag list is not asked";
    EXPECT_EQ(IOs[0].TagName, "PR3_CH1") << "no link above the device: no port part";
    EXPECT_EQ(Cell(list.Model(), Host->DeviceRow(&Device), 2), " - 9600,N,8,1");

    // Access 0 leaves the third column empty; a signal type outside 0 to 3 says so.
    IOs[1].Access = srtNone;
    // The cast makes a value outside the enumeration, as a damaged or foreign record might hold.
    IOs[2].SignalType = static_cast<TSignalType>(7);
    EXPECT_TRUE(Cell(list.Model(), Row(1), 2).isEmpty());
    EXPECT_EQ(Cell(list.Model(), Row(2), 2), "SigType Error");
    EXPECT_EQ(Colour(list.Model(), Row(4)), QColor(0xDB, 0xDB, 0xDB)) << "disabled: light grey";
    EXPECT_EQ(Host->DeviceRow(&Device)->Spare, 0) << "no icon: image 0";

    // One channel more, then one less, as the tool host reports them.
    TIOList extra;
    extra.SourceName = "CH9";
    extra.Use = 1;
    extra.InUse = 1; // a tag of the loaded project
    // The mode decides what the third argument is: a list of channels for umList, one record for
    // umAddOne and umRemoveOne, nothing for umRemoveDevice.
    list.UpdateIOList(&Device, TfrmIOList::umAddOne, &extra);
    EXPECT_NE(list.Model().FindChannel(Host->DeviceRow(&Device), &extra), nullptr);
    // The record came in with InUse set, so adding the row also puts its tag into the tag list
    // without a double-click.
    EXPECT_TRUE(Host->Tags().IsTagInList(list.Model().FindChannel(Host->DeviceRow(&Device), &extra)));
    list.UpdateIOList(&Device, TfrmIOList::umRemoveOne, &extra);
    EXPECT_EQ(list.Model().FindChannel(Host->DeviceRow(&Device), &extra), nullptr);
    // The record outlives its row, so the link back must be cleared or it would point at a row
    // that is gone. Clear() below has to do the same.
    EXPECT_EQ(extra.ChannelRow, nullptr);
    EXPECT_EQ(Host->Tags().Model().TagCount(), 1) << "its tag went with it";
    list.Clear();
    EXPECT_TRUE(list.Model().Devices().empty());
    EXPECT_EQ(IOs[0].ChannelRow, nullptr);
}

// The search ignores case and matches anywhere in the source name: "ch1" finds CH1 and xch10 but
// not CH2. A second device with the single channel Pump shows what happens to a device without a
// match.
TEST_F(IOListOwn, SearchShowsMatchingChannelsAndTheirDevicesAndEnterAdds) {
    TfrmIOList& list = *Host->IOList;
    TTList<TIOList*> other;
    TIOList pump;
    pump.SourceName = "Pump";
    pump.Use = 1;
    other.Add(&pump);
    TLinkData second;
    second.Name = "PR4";
    second.DeviceData = &Header;
    list.UpdateIOList(&second, TfrmIOList::umList, &other);
    list.show();
    QLineEdit* box = list.edtSearch;
    // The hint is real text in the box, not an empty text with a hint drawn over it. It has to be
    // gone by the time keys arrive, or the search would be for more than "ch1".
    EXPECT_EQ(box->text(), "Source");
    box->setFocus();
    QTest::keyClicks(box, "ch1");
    const QModelIndex parent = list.Model().IndexOf(Host->DeviceRow(&Device));
    std::vector<std::string> shown;
    // Nothing has been sorted yet, so row i under the device is the record IOs[i].
    for (int i = 0; i < 5; ++i)
        if (!list.vst->isRowHidden(i, parent))
            shown.push_back(IOs[i].SourceName);
    EXPECT_EQ(shown, (std::vector<std::string>{"CH1", "xch10"}));
    EXPECT_TRUE(list.vst->isRowHidden(Host->DeviceRow(&second)->Row, {})) << "a device without a match hides";
    EXPECT_EQ(list.Model().ChannelOf(list.vst->currentIndex()), Row(0)) << "the first match";
    // Keys go to the search box while the tree's current row moves, so the user can search, step
    // and add without leaving the box.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(list.Model().ChannelOf(list.vst->currentIndex()), Row(1));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(IOs[1].InUse, 1) << "Enter adds the focused channel";
    SaveShot(list, "io_list_search.png");

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(list.vst->isRowHidden(Host->DeviceRow(&second)->Row, {}));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(list.vst->isRowHidden(i, parent));
    EXPECT_TRUE(box->hasFocus());
    // Deleting the last character has to act like Escape: the hint returns and the filter ends, so
    // no row stays hidden by an empty search.
    QTest::keyClicks(box, "x");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_TRUE(list.Panel2->PlaceholderShown());
    EXPECT_FALSE(list.vst->isRowHidden(Host->DeviceRow(&second)->Row, {}));
    list.UpdateIOList(&second, TfrmIOList::umRemoveDevice, nullptr); // its records end here
}

// The source column's header orders the devices and the device column's header orders the channels
// inside each device.
TEST_F(IOListOwn, HeaderClicksSortDevicesByNumberAndChannelsBySource) {
    TfrmIOList& list = *Host->IOList;
    TIOList one, two;
    one.SourceName = "b";
    two.SourceName = "a";
    TTList<TIOList*> channels;
    channels.Add(&one);
    TTList<TIOList*> more;
    more.Add(&two);
    TLinkData ten, four;
    ten.Name = "PR10";
    four.Name = "PR4";
    ten.DeviceData = four.DeviceData = &Header;
    // Added as PR10, PR4 after PR3, an order that is neither ascending nor descending, so a sort
    // that did nothing would be noticed.
    list.UpdateIOList(&ten, TfrmIOList::umList, &channels);
    list.UpdateIOList(&four, TfrmIOList::umList, &more);
    const auto order = [&] {
        std::string names;
        for (const auto& d : list.Model().Devices())
            names += d->Device->Name + " ";
        return names;
    };
    list.Model().Sort(TIOListModel::colSource, Qt::AscendingOrder);
    // The header's PreDef, "PR", is taken off and the rest compared as a number: 4 comes before
    // 10. As text, PR10 would come before PR3.
    EXPECT_EQ(order(), "PR3 PR4 PR10 ") << "by the number after the model's prefix, not by text";
    list.Model().Sort(TIOListModel::colSource, Qt::DescendingOrder);
    EXPECT_EQ(order(), "PR10 PR4 PR3 ");
    list.Model().Sort(TIOListModel::colDevice, Qt::AscendingOrder);
    std::string sources;
    for (const auto& c : Host->DeviceRow(&Device)->Channels)
        sources += c->IO->SourceName + " ";
    EXPECT_EQ(sources, "CH1 CH2 Pressure Temp xch10 ") << "texts byte by byte";
    // Sorting moves rows, yet the record must still lead to its own row.
    EXPECT_EQ(IOs[0].ChannelRow, list.Model().FindChannel(Host->DeviceRow(&Device), &IOs[0]));
    // Both devices and their channels are locals of this test, so they leave the list before they
    // go out of scope.
    list.UpdateIOList(&ten, TfrmIOList::umRemoveDevice, nullptr);
    list.UpdateIOList(&four, TfrmIOList::umRemoveDevice, nullptr);
}
