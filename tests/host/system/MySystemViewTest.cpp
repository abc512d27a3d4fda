// What the tree shows: the texts and colours of links, devices and units by their live values, the
// Address cell's progress strip and activity fill in a grab of the window, and the show modes.
#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenu>

#include "ClsLocals.h"
#include "ClsNodeLook.h"
#include "ClsSystemTreeView.h"
#include "SystemFixture.h"

namespace {
// Loads one link and one device plug-in, then checks the look of records that each test fills by
// hand. Text and Colour pass such a record straight to TNodeLook, so only the tests about pixels
// and row heights put nodes into the tree.
class TreeLook : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        Link = Tree().PinzMgr().LoadPinzDllFile("SysProbeLink.so", -1, 0, ntFree, {}, true, nullptr);
        Device = Tree().PinzMgr().LoadPinzDllFile("SysProbeDevice.so", -1, 1, ntFree, {}, true, nullptr);
        // A fatal assertion in SetUp keeps the test body from running, so the tests use Link,
        // Device and Header without checking them again.
        ASSERT_TRUE(Link && Device);
        ASSERT_TRUE(Header.Load(QV_SYSTEM_DATA_DIR "/Device/ProbeDevice.dev"));
    }
    // Builds by hand the facts a tree node would supply. The defaults describe a childless node at
    // level 1; level 0 asks for the text of a root node.
    std::string Text(const TLinkData& d, int column, int level = 1, int children = 0) const {
        TNodeFacts facts;
        facts.Data = &d;
        facts.Level = level;
        facts.ChildCount = children;
        return TNodeLook(&Host->Locals->Texts(lsMySystem)).Text(facts, column);
    }
    QColor Colour(const TLinkData& d, int column) const {
        TNodeFacts facts;
        facts.Data = &d;
        facts.Level = 1;
        return TNodeLook(&Host->Locals->Texts(lsMySystem)).TextColour(facts, column);
    }

    TPinzQV* Link = nullptr;
    TPinzQV* Device = nullptr;
    TDeviceXMLData Header;
};

// The pixels of the progress strip: the 3 rows along the bottom of a cell.
struct TStrip {
    // A copy of the pixels, so a strip still shows the values of its moment after a test has
    // changed them.
    QImage Image;
    QRect Cell;
    QColor At(double fraction) const {
        // QRect::bottom() is the last row inside the cell, so one row less is the middle of the
        // strip's three rows. With left 50 and width 100, fraction 0.25 reads x = 75.
        return Image.pixelColor(Cell.left() + int(Cell.width() * fraction), Cell.bottom() - 1);
    }
};
} // namespace

TEST_F(TreeLook, StatusTextsOfLinksDevicesAndUnits) {
    // The records hold the addresses of these two variables, so assigning to them changes the next
    // text without touching the record.
    int32_t status = 0, errors = 0;
    TLinkData link;
    link.Pinz = Link;
    link.ConnectState = &status;
    // The last row has a status without a text of its own: 7 falls back to "Disconnected" with the
    // number appended.
    const struct {
        int32_t status;
        const char* text;
    } links[] = {{0, "Disconnected"}, {1, "Connected"},     {2, "Connecting"},
                 {3, "Reconnecting"}, {4, "Reconnecting2"}, {7, "Disconnected7"}};
    for (const auto& c : links) {
        status = c.status;
        EXPECT_EQ(Text(link, 2), c.text) << c.status;
    }
    link.ConnectState = nullptr;
    EXPECT_EQ(Text(link, 2), "Disconnected");
    // Being unused outranks the connection state: the same record read "Disconnected" one step
    // earlier.
    link.UsePin = 0;
    EXPECT_EQ(Text(link, 2), "Not used");
    EXPECT_EQ(Text(link, 0, 0), "1:Probe Link") << "a root node shows its position";
    EXPECT_EQ(Text(link, 0, 1), "Probe Link");

    TLinkData unit;
    unit.Pinz = Device;
    unit.Name = "P3";
    unit.ConnectState = &status;
    unit.UnitPinState = &errors;
    // The error count appears in brackets only with the two reconnecting states and only when it
    // is above zero: 3 with 2 errors gives "Reconnecting(2)", while 1 with 5 errors stays
    // "Connected". Status 9 shows that a unit's unknown state becomes "X", unlike a link's.
    const struct {
        int32_t status, errors;
        const char* text;
    } units[] = {{3, 2, "Reconnecting(2)"},
                 {3, 0, "Reconnecting"},
                 {4, 1, "Reconnecting2(1)"},
                 {1, 5, "Connected"},
                 {9, 0, "X"},
                 {0, 0, "Disconnected"}};
    for (const auto& c : units) {
        status = c.status;
        errors = c.errors;
        EXPECT_EQ(Text(unit, 2), c.text) << c.status << "/" << c.errors;
    }
    std::string detail = "north";
    unit.UnitName = &detail;
    EXPECT_EQ(Text(unit, 0), "P3 - north");
    unit.ConnectState = nullptr;
    EXPECT_EQ(Text(unit, 2), "") << "a unit without status shows none";

    TLinkData device;
    device.Pinz = Device;
    device.DeviceData = &Header;
    EXPECT_EQ(Text(device, 0), "Probe Device");
    EXPECT_EQ(Text(device, 1), "Probe Works") << "the vendor";
    EXPECT_EQ(Text(device, 2, 1, 3), "(3) EA");
}

TEST_F(TreeLook, ColoursFollowTheStatus) {
    int32_t status = 1, errors = 0;
    TLinkData link;
    link.Pinz = Link;
    link.ConnectState = &status;
    EXPECT_EQ(Colour(link, 2), QColor(0, 128, 0)) << "a connected link in green";
    status = 0;
    EXPECT_EQ(Colour(link, 2), QColor(128, 128, 128));
    TLinkData unit;
    unit.Pinz = Device;
    unit.Name = "P1";
    unit.ConnectState = &status;
    unit.UnitPinState = &errors;
    status = 1;
    EXPECT_EQ(Colour(unit, 2), QColor(0, 0, 255)) << "a connected unit in blue";
    // The unit is still connected here, so the red shows that errors take precedence over the
    // connected colour.
    errors = 1;
    EXPECT_EQ(Colour(unit, 1), QColor(255, 0, 0)) << "red with errors";
    TLinkData device;
    device.Pinz = Device;
    device.DeviceData = &Header;
    EXPECT_EQ(Colour(device, 1), QColor(0, 0, 128));
}

TEST_F(TreeLook, ProgressStripAndActivityFillInTheAddressCell) {
    int32_t status = 1, active = 0;
    double progress = 50;
    TLinkData unit;
    unit.Pinz = Device;
    unit.Name = "P1";
    unit.ConnectState = &status;
    unit.Progress = &progress;
    TLinkData link;
    link.Pinz = Link;
    link.Activity = &active;
    TSystemTreeView& view = Tree().Tree();
    TSystemNode* linkNode = TSystemTreeModel::Handle(view.AddChild(nullptr, &link, 2));
    TSystemNode* unitNode = TSystemTreeModel::Handle(view.AddChild(linkNode, &unit, 2));
    // A unit below a collapsed link has no visible row, and visualRect would give an empty cell to
    // sample.
    view.Expand(linkNode);
    Tree().resize(309, 300);
    Tree().show();
    // Each call renders the viewport anew, so a value changed through its pointer shows up without
    // any notice to the model.
    const auto grab = [&](TSystemNode* node) {
        TStrip strip;
        strip.Image = view.viewport()->grab().toImage();
        strip.Cell = view.visualRect(Model().IndexOf(node, 1));
        return strip;
    };
    TStrip half = grab(unitNode);
    ASSERT_GT(half.Cell.width(), 20);
    QDir().mkpath(QV_SCREENSHOT_DIR);
    EXPECT_TRUE(half.Image.save(QV_SCREENSHOT_DIR "/tree_progress_half.png"));
    EXPECT_EQ(half.At(0.25), QColor(0, 0, 255)) << "blue while connected below 100 %";
    // The samples at 0.45 and 0.75 lie on both sides of the edge expected at 0.5, so rounding of
    // the cell width cannot decide the result.
    EXPECT_EQ(half.At(0.45), QColor(0, 0, 255));
    EXPECT_NE(half.At(0.75), QColor(0, 0, 255)) << "half the cell";
    progress = 100;
    TStrip full = grab(unitNode);
    EXPECT_EQ(full.At(0.05), QColor(0, 128, 0));
    EXPECT_EQ(full.At(0.95), QColor(0, 128, 0)) << "green and full at 100 %";
    progress = 250; // clamped
    EXPECT_EQ(grab(unitNode).At(0.95), QColor(0, 128, 0));
    // Progress is still 250, so the strip stays full and its middle pixel shows nothing but the
    // status colour.
    status = 0;
    EXPECT_EQ(grab(unitNode).At(0.5), QColor(128, 128, 128)) << "grey while not connected";

    active = 1;
    TStrip fill = grab(linkNode);
    // Two pixels in from the top right corner lies outside the strip's rows at the bottom, so the
    // colour comes from the fill.
    EXPECT_EQ(fill.Image.pixelColor(fill.Cell.right() - 2, fill.Cell.top() + 2), QColor(255, 0, 0))
        << "an active link's Address cell is red";
    // The nodes were made from records that are local to this test, while the tree lives on until
    // TearDown, so they have to go before the function ends.
    Tree().Model().DeleteNode(linkNode);
}

TEST_F(TreeLook, ShowModesSetImagesAndRowHeights) {
    TUnitList units{"P1"};
    TLinkData* device = Add("Probe Device", 0, &units.List);
    ASSERT_NE(device, nullptr);
    int32_t mode = 2;
    // The tree gets the address of the setting, not its value: the menu action below writes 0 back
    // into this variable.
    Tree().SetShowMode(&mode);
    EXPECT_EQ(Model().RowHeight(NodeOf(device)), 35) << "a device row in 32 x 32 mode";
    EXPECT_EQ(Model().RowHeight(Host->Root(0)), 20) << "a link row";
    EXPECT_EQ(Model().RowHeight(Host->Child(NodeOf(device), 0)), 20) << "a unit row";
    EXPECT_EQ(Tree().Tree().iconSize(), QSize(32, 32));
    QAction* text = Tree().findChild<QAction*>("miShowText");
    ASSERT_NE(text, nullptr);
    text->trigger();
    EXPECT_EQ(mode, 0) << "the shared setting follows the menu";
    EXPECT_EQ(Model().RowHeight(NodeOf(device)), 20);
}
