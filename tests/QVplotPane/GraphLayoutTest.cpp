// The graph's layout in the project file: written into the view's node, saved to disk, read back
// into a new window; the rules for values that are absent or do not convert.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../common/TempFolder.h"
#include "ClsChartPlot.h"
#include "FormViewer.h"
#include "GraphFixture.h"
#include "QVGuid.h"

namespace {

// Sends layouts through a real file. Loaded owns the XML that the returned nodes point into, so a
// node outlives the window that wrote it, but the next SaveAndLoad replaces the document and
// leaves earlier nodes unusable.
class GraphLayout : public ::testing::Test {
protected:
    // Saves the window's layout as a project file on disk and reads the file back.
    pugi::xml_node SaveAndLoad(const TfrmViewer& window) {
        pugi::xml_document doc;
        pugi::xml_node view = doc.append_child("Quorvista").append_child("RuiList").append_child("Rui");
        // TabIndex and ID are set here by the test and not taken from the window; the first test
        // expects the 3 back in the window that reads the node.
        view.append_attribute("TabIndex").set_value(3);
        view.append_child("ID").text().set("1002");
        window.WriteLayout(view);
        const std::string path = (Folder.path / "layout.qvp").string();
        EXPECT_TRUE(doc.save_file(path.c_str()));
        EXPECT_TRUE(Loaded.load_file(path.c_str()));
        // A pugixml node is only a handle. Returning one from the local doc would leave it
        // dangling, so it is taken from the member Loaded.
        return Loaded.child("Quorvista").child("RuiList").child("Rui");
    }
    // A layout of the elements given, with the rest as a window writes them.
    pugi::xml_node Edited(const TfrmViewer& window,
                          const std::vector<std::pair<std::string, std::string>>& set) {
        pugi::xml_node node = SaveAndLoad(window);
        // Replaces the text of elements the window has already written. A misspelt name gives a
        // null node, on which set does nothing, so the test would then run on the unedited layout.
        for (const auto& [name, value] : set)
            node.child(name.c_str()).text().set(value.c_str());
        return node;
    }

    TTempFolder Folder{"qv-graph-layout-"};
    pugi::xml_document Loaded;
    THostTagTree Tree;
};

// Nearly every setting gets a value of its own, so that an element that is lost or swapped with
// another shows up as a wrong value after the read.
TEST_F(GraphLayout, WriteThenReadRestoresTheWholeLayout) {
    TLinkIOData* a = Tree.AddTag("A");
    // The one digital tag among the three; it is why the window that reads the layout must have
    // exactly one digital axis rectangle and a separate time strip.
    TLinkIOData* b = Tree.AddTag("B", stDigital, 0);
    TLinkIOData* c = Tree.AddTag("C");
    pugi::xml_node node;
    {
        // The writing window is gone before the reading one is made, so nothing can pass between
        // them except through the file and the shared tag tree.
        TGraphWindow w(&Tree);
        TfrmViewer& v = *w.Window;
        v.SetCaption("Furnace");
        v.setGeometry(15, 25, 640, 420);
        v.SetListHeight(95);
        v.AddTagRow(a, 0x0000FF);
        v.AddTagRow(b, 0x00FF00);
        v.AddTagRow(c, 0xFF00FF);
        // Axis 1 is the right axis: after the read this row's series must hang on yAxis2, not just
        // carry the number.
        v.Row(0)->Axis = 1;
        v.Row(2)->FlowLeft = 120;
        TGraphConfig& g = v.Config();
        g.Hour = 2;
        g.Min = 30;
        g.Sec = 15;
        g.Format_Idx = 1;
        g.LeftMin = -12.5;
        g.LeftMax = 310.25;
        g.RightMin = 1;
        g.RightMax = 9;
        g.LeftGrid = 25;
        g.RightGrid = 2;
        g.LeftInverted = true;
        g.LineThick = 3;
        g.ShowPoint = false;
        g.PointStyle = 7;
        g.PointSize = 4;
        g.ShowData = true;
        g.DIAxis = 40;
        g.LeftAxisTitle = "degC";
        g.RightAxisTitle = "bar";
        g.LeftAxisAutomatic = false; // a new graph's left axis scales itself; this one is fixed
        g.RightAxisAutomatic = true;
        g.ThemeIndex = 1;
        // The fields are Show, YValue, Color, Width, EachColor and ChangeColor. The upper and
        // lower lines differ in every field but Show, so mixing up the two is noticed.
        g.Aux[auxUpper] = {true, 180, 0x0000FF, 3, true, 0x00FFFF};
        g.Aux[auxLower] = {true, -5.5, 0xFF0000, 1, false, 255};
        // The fields are Name, Color, Start, Stop, Transparent and Axis. The second band is the
        // one compared field by field below, which also proves that the order of the bands is
        // kept.
        g.Bands = {{"warm", 0x0080FF, 50, 80, 30, 0}, {"hot", 0x0000FF, 100, 150, 60, 1}};
        v.SetTimeFormat("hh:nn");
        v.SetShowTagName(true);
        v.SetShowTagCheck(false);
        v.SetShowFlowTagName(true);
        v.SetShowFlowValue(false);
        v.SetUpdateInterval(250);
        v.vst->setColumnWidth(3, 222);
        node = SaveAndLoad(v);
    }
    TGraphWindow w(&Tree);
    TfrmViewer& r = *w.Window;
    r.ReadLayout(node);
    EXPECT_EQ(r.LayoutProblems(), "");
    EXPECT_TRUE(r.updatesEnabled() && r.vst->updatesEnabled()) << "the window and its list draw again";
    EXPECT_EQ(r.TabIndex, 3);
    EXPECT_EQ(r.Caption(), "Furnace");
    EXPECT_EQ(r.geometry(), QRect(15, 25, 640, 420));
    EXPECT_EQ(r.ListHeight(), 95);
    EXPECT_EQ(r.pnlList->height(), 95);
    EXPECT_TRUE(r.btnShowList->isChecked());
    const TGraphConfig& g = r.Config();
    EXPECT_EQ(g.Hour, 2);
    EXPECT_EQ(g.Min, 30);
    EXPECT_EQ(g.Sec, 15);
    EXPECT_EQ(g.Format_Idx, 1);
    EXPECT_EQ(r.TimeFormat(), "hh:nn");
    ASSERT_EQ(r.DigitalRects().size(), 1u) << "the digital row has its axis";
    ASSERT_NE(r.TimeStrip(), nullptr);
    // The format's minutes are written "nn", but the axis title shows them as "mm": "hh:nn"
    // becomes "Time (hh:mm)".
    EXPECT_EQ(r.TimeStrip()->axis(QCPAxis::atBottom)->label().toStdString(), "Time (hh:mm)")
        << "the time axis title under the digital axes";
    EXPECT_DOUBLE_EQ(g.LeftMin, -12.5);
    EXPECT_DOUBLE_EQ(g.LeftMax, 310.25);
    EXPECT_DOUBLE_EQ(g.RightMin, 1);
    EXPECT_DOUBLE_EQ(g.RightMax, 9);
    EXPECT_DOUBLE_EQ(g.LeftGrid, 25);
    EXPECT_DOUBLE_EQ(g.RightGrid, 2);
    EXPECT_TRUE(g.LeftInverted);
    // Never set in the writing window, so the true of LeftInverted must not spill over to the
    // right axis.
    EXPECT_FALSE(g.RightInverted);
    EXPECT_EQ(g.LineThick, 3);
    EXPECT_FALSE(g.ShowPoint);
    EXPECT_EQ(g.PointStyle, 7);
    EXPECT_EQ(g.PointSize, 4);
    EXPECT_TRUE(g.ShowData);
    EXPECT_EQ(g.DIAxis, 40);
    EXPECT_EQ(g.LeftAxisTitle, "degC");
    EXPECT_EQ(g.RightAxisTitle, "bar");
    EXPECT_FALSE(g.LeftAxisAutomatic);
    EXPECT_TRUE(g.RightAxisAutomatic);
    EXPECT_EQ(g.ThemeIndex, 1);
    EXPECT_EQ(r.UpdateInterval(), 250);
    for (int line : {int(auxUpper), int(auxLower)}) {
        SCOPED_TRACE(line);
        const TAuxLine expected = line == auxUpper ? TAuxLine{true, 180, 0x0000FF, 3, true, 0x00FFFF}
                                                   : TAuxLine{true, -5.5, 0xFF0000, 1, false, 255};
        EXPECT_EQ(g.Aux[line].Show, expected.Show);
        EXPECT_DOUBLE_EQ(g.Aux[line].YValue, expected.YValue);
        EXPECT_EQ(g.Aux[line].Color, expected.Color);
        EXPECT_EQ(g.Aux[line].Width, expected.Width);
        EXPECT_EQ(g.Aux[line].EachColor, expected.EachColor);
        EXPECT_EQ(g.Aux[line].ChangeColor, expected.ChangeColor);
    }
    ASSERT_EQ(g.Bands.size(), 2u);
    EXPECT_EQ(g.Bands[1].Name, "hot");
    EXPECT_EQ(g.Bands[1].Color, 0x0000FF);
    EXPECT_DOUBLE_EQ(g.Bands[1].Start, 100);
    EXPECT_DOUBLE_EQ(g.Bands[1].Stop, 150);
    EXPECT_EQ(g.Bands[1].Transparent, 60);
    EXPECT_EQ(g.Bands[1].Axis, 1);
    // The menu items have to follow the values read as well, or the user would see a check mark
    // that contradicts the graph.
    EXPECT_TRUE(r.ShowTagName1->isChecked());
    EXPECT_FALSE(r.ShowTagVisible1->isChecked());
    EXPECT_TRUE(r.ShowFlowTagName1->isChecked());
    EXPECT_FALSE(r.ShowFlowValue1->isChecked());
    EXPECT_TRUE(r.ShowData1->isChecked());
    EXPECT_FALSE(r.ShowPoint1->isChecked());
    EXPECT_TRUE(r.RightYAxisAutoScale1->isChecked());
    EXPECT_EQ(r.vst->columnWidth(3), 222);
    ASSERT_EQ(r.RowCount(), 3);
    // Rows come back in the order they were added, each bound to the same tag object, since both
    // windows use one tree.
    const TLinkIOData* order[3] = {a, b, c};
    const TColor colors[3] = {0x0000FF, 0x00FF00, 0xFF00FF};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.Row(i)->Source, order[i]);
        EXPECT_EQ(r.Row(i)->Color, colors[i]);
    }
    EXPECT_EQ(r.Row(0)->Axis, 1);
    EXPECT_EQ(r.Row(0)->Series->valueAxis(), r.Chart()->yAxis2);
    EXPECT_EQ(r.Row(2)->FlowLeft, 120);
}

TEST_F(GraphLayout, RealsWithADecimalCommaAreRead) {
    TGraphWindow w(&Tree);
    // A reader that takes only the point as decimal sign would stop at the comma and get -12 or
    // 1234 here. The comma must count as the decimal sign whatever the number of digits after it,
    // as in "-12,50" and "1234,5".
    const pugi::xml_node node = Edited(
        *w.Window, {{"LeftMin", "-12,50"}, {"LeftMax", "1234,5"}, {"RightMax", "7,25"}, {"LeftGrid", "0,5"}});
    TGraphWindow r(&Tree);
    r.Window->ReadLayout(node);
    EXPECT_EQ(r.Window->LayoutProblems(), "");
    EXPECT_DOUBLE_EQ(r.Window->Config().LeftMin, -12.5);
    EXPECT_DOUBLE_EQ(r.Window->Config().LeftMax, 1234.5);
    EXPECT_DOUBLE_EQ(r.Window->Config().RightMax, 7.25);
    EXPECT_DOUBLE_EQ(r.Window->Config().LeftGrid, 0.5);
}

// With Align 1 the window fills its host, and Left, Top, Width and Height are kept as the bounds
// to return to. On the 800 x 600 host it becomes 795 x 595, 5 less each way.
TEST_F(GraphLayout, AlignFillsTheParentAndRestoresTheStoredBounds) {
    TGraphWindow w(&Tree);
    const pugi::xml_node node = Edited(
        *w.Window, {{"Align", "1"}, {"Left", "10"}, {"Top", "20"}, {"Width", "300"}, {"Height", "200"}});
    TGraphWindow r(&Tree, {800, 600});
    r.Window->ReadLayout(node);
    EXPECT_TRUE(r.Window->FillParent);
    EXPECT_EQ(r.Window->geometry(), QRect(0, 0, 795, 595));
    // scMaximize works as a toggle: on a window that fills its parent it brings back the stored
    // bounds, and the second call below fills the parent again.
    r.Window->SysCommand(TFormRUI::scMaximize);
    EXPECT_EQ(r.Window->geometry(), QRect(10, 20, 300, 200));
    // Saved while filling its parent, the window keeps the bounds it restores to.
    r.Window->SysCommand(TFormRUI::scMaximize);
    TGraphWindow again(&Tree, {800, 600});
    // The save must write 10, 20, 300, 200 and not the 795 x 595 on screen, or the toggle in the
    // new window would have nothing smaller to go back to. This call also replaces Loaded, so node
    // must not be used after it.
    again.Window->ReadLayout(SaveAndLoad(*r.Window));
    again.Window->SysCommand(TFormRUI::scMaximize);
    EXPECT_EQ(again.Window->geometry(), QRect(10, 20, 300, 200));
}

// Some settings are read as groups: the first value that does not convert ends its group, and the
// members from there on keep what the window already had. This differs from single values such as
// LeftMin, which fall back to a default.
TEST_F(GraphLayout, GroupsEndAtTheirFirstBadValue) {
    TGraphWindow w(&Tree);
    TGraphConfig& s = w.Window->Config();
    s.RightMin = 3;
    s.RightMax = 4;
    s.LeftAxisAutomatic = true;
    s.RightAxisAutomatic = true;
    s.LeftAxisTitle = "new left";
    s.RightInverted = true;
    s.LeftGrid = 5;
    s.RightGrid = 6;
    s.DIAxis = 55;
    const pugi::xml_node node = Edited(*w.Window, {{"RightMax", "abc"}, {"RightGrid", "x"}});
    TGraphWindow r(&Tree);
    TGraphConfig& g = r.Window->Config();
    // These values differ from both the saved ones and the bad text, so the checks can tell a
    // setting that was kept from one that was read. g refers to the window's own configuration and
    // therefore shows what ReadLayout changes.
    g.RightMax = 111;
    g.LeftAxisTitle = "old";
    g.RightGrid = 9;
    g.LeftAxisAutomatic = false;
    r.Window->ReadLayout(node);
    EXPECT_DOUBLE_EQ(g.RightMin, 3) << "read before the bad value";
    EXPECT_DOUBLE_EQ(g.RightMax, 111) << "the bad value";
    EXPECT_FALSE(g.LeftAxisAutomatic) << "after it in group 1: kept";
    // Saved as true, but it comes after RightMax in the group, so the new window's own false
    // stays.
    EXPECT_FALSE(g.RightAxisAutomatic);
    EXPECT_EQ(g.LeftAxisTitle, "old");
    EXPECT_FALSE(g.RightInverted);
    EXPECT_DOUBLE_EQ(g.LeftGrid, 5) << "group 2 is read";
    EXPECT_DOUBLE_EQ(g.RightGrid, 9) << "up to its own bad value";
    EXPECT_EQ(g.DIAxis, 55) << "everything after the groups is read";
    // The report gives the element's name with the offending text in quotes, which is enough to
    // find it in the project file.
    EXPECT_NE(r.Window->LayoutProblems().find("RightMax \"abc\""), std::string::npos);
}

TEST_F(GraphLayout, BadValuesTakeTheirDefaultsAreNamedOnceAndReadingGoesOn) {
    TLinkIOData* a = Tree.AddTag("A");
    TLinkIOData* b = Tree.AddTag("B");
    TGraphWindow w(&Tree);
    w.Window->AddTagRow(a, 0x0000FF);
    w.Window->AddTagRow(b, 0x00FF00);
    w.Window->Config().Aux[1] = {true, 50, 0x00FF00, 4, false, 0};
    w.Window->Config().Aux[2] = {true, -50, 0xFF0000, 2, false, 0};
    w.Window->Config().Bands = {{"one", 0x00FF00, 1, 2, 50, 0}, {"two", 0x0000FF, 3, 4, 50, 0}};
    // Three of these values do not convert, while ThemeIndex "5" does and is refused for its
    // range. The elements of the limit lines are numbered from 1, so AuxColor_2 belongs to Aux[1];
    // Column_4 is column index 4 itself.
    pugi::xml_node node = Edited(
        *w.Window,
        {{"LeftMin", "minus ten"}, {"ThemeIndex", "5"}, {"AuxColor_2", "notacolor"}, {"Column_4", "wide"}});
    // Bad values inside the lists hit the first row and the first band, so the second of each
    // shows whether reading went on. Problems in lists are numbered from 1, hence "DAQ 1" and
    // "ColorBand 1".
    node.child("DAQList").first_child().child("Color").text().set("reddish");
    node.child("ColorBandTool").first_child().child("Start").text().set("low");
    TGraphWindow r(&Tree);
    r.Window->ReadLayout(node);
    const TGraphConfig& g = r.Window->Config();
    EXPECT_DOUBLE_EQ(g.LeftMin, -50) << "its default";
    EXPECT_EQ(g.ThemeIndex, 0) << "outside the two themes";
    // The whole line goes back to its defaults: Show from true to false, Width from 4 to 2 and the
    // colour to 255. Its neighbour Aux[2] keeps what was saved.
    EXPECT_FALSE(g.Aux[1].Show) << "a bad limit-line colour resets only that line";
    EXPECT_EQ(g.Aux[1].Color, 255);
    EXPECT_EQ(g.Aux[1].Width, 2);
    EXPECT_TRUE(g.Aux[2].Show);
    EXPECT_DOUBLE_EQ(g.Aux[2].YValue, -50);
    EXPECT_EQ(r.Window->vst->columnWidth(4), 180);
    ASSERT_EQ(r.Window->RowCount(), 2) << "the rows after the bad value are kept";
    // The row was saved as 0x0000FF; the first place in the list has 0x00FF00 as its own colour,
    // which happens to equal the saved colour of the second row.
    EXPECT_EQ(r.Window->Row(0)->Color, 0x00FF00) << "a bad row colour takes the row colour of its place";
    EXPECT_EQ(r.Window->Row(1)->Color, 0x00FF00);
    ASSERT_EQ(g.Bands.size(), 2u);
    // Only the bad field is replaced, its 1 by 0; the band itself stays in the list.
    EXPECT_DOUBLE_EQ(g.Bands[0].Start, 0);
    EXPECT_EQ(g.Bands[1].Name, "two");
    const std::string& problems = r.Window->LayoutProblems();
    for (const char* named : {"LeftMin \"minus ten\"", "ThemeIndex \"5\"", "AuxColor_2 \"notacolor\"",
                              "Column_4 \"wide\"", "DAQ 1 Color \"reddish\"", "ColorBand 1 Start \"low\""})
        EXPECT_NE(problems.find(named), std::string::npos) << named << " in " << problems;
    // The message box is found by its object name among the window's children, so the name is part
    // of what the window must keep.
    auto* box = r.Window->findChild<QMessageBox*>("msgLayoutProblems");
    ASSERT_NE(box, nullptr) << "one message";
    EXPECT_NE(box->text().indexOf("LeftMin"), -1);
    // The next save keeps the rows and bands.
    TGraphWindow again(&Tree);
    // Reading has put a usable value in place of each bad one, so a layout saved afterwards reads
    // back with no problems and with nothing lost.
    again.Window->ReadLayout(SaveAndLoad(*r.Window));
    EXPECT_EQ(again.Window->RowCount(), 2);
    EXPECT_EQ(again.Window->Config().Bands.size(), 2u);
    EXPECT_EQ(again.Window->LayoutProblems(), "");
}

TEST_F(GraphLayout, RowsAreBoundByMapIdOrByTheirOlderAddress) {
    TLinkIOData* a = Tree.AddTag("A");
    TLinkIOData* b = Tree.AddTag("B");
    TLinkIOData* old = Tree.AddTag("Old");
    TGraphWindow w(&Tree);
    w.Window->AddTagRow(a, 0x0000FF);
    w.Window->AddTagRow(b, 0x00FF00);
    pugi::xml_node node = SaveAndLoad(*w.Window);
    pugi::xml_node list = node.child("DAQList");
    // A fresh GUID matches no tag, so this row cannot be bound.
    list.first_child().child("MapID").text().set(NewGuidText().c_str()); // a tag no longer in the list
    // Has to come before the older row is appended, because last_child is still B's row here. The
    // 10 is below the smallest label position and is read as 40.
    list.last_child().child("FlowLeft").text().set("10");
    // An element without a MapID, so the tag has to be found through its vendor, model, IO number,
    // address and name. Its colour is given by name: clAqua reads as 0xFFFF00, since a TColor
    // keeps blue in the high byte and red in the low one.
    pugi::xml_node older = list.append_child("DAQ");
    for (auto [name, value] : {std::pair{"Axis", "0"},
                               {"Color", "clAqua"},
                               {"FlowLeft", "40"},
                               {"Vendor", "Quorvista"},
                               {"Name", "TestMeter"},
                               {"IO", "2"},
                               {"Address", "1"},
                               {"TagName", "Old"}})
        older.append_child(name).text().set(value);
    TGraphWindow r(&Tree);
    r.Window->ReadLayout(node);
    ASSERT_EQ(r.Window->RowCount(), 2) << "the missing tag is dropped, the rest are read";
    EXPECT_EQ(r.Window->Row(0)->Source, b);
    EXPECT_EQ(r.Window->Row(0)->FlowLeft, 40) << "FlowLeft 10 places the label at 40";
    EXPECT_EQ(r.Window->Row(1)->Source, old) << "found by vendor, model, IO number, address and tag name";
    EXPECT_EQ(r.Window->Row(1)->Color, 0xFFFF00);
    // The row must also be tied to its node in the tag tree, not only to the tag's data.
    EXPECT_TRUE(r.Window->Row(1)->SourceNode.isValid());
    EXPECT_EQ(r.Window->LayoutProblems(), "") << "dropped rows are no conversion errors";
}

// ReadLayout adds to the rows and bands that are there and does not clear them or merge equal
// ones: one tag and one band read twice give two of each. To replace a layout, read it into a new
// window.
TEST_F(GraphLayout, ReadingTwiceAppendsTwice) {
    TLinkIOData* a = Tree.AddTag("A");
    TGraphWindow w(&Tree);
    w.Window->AddTagRow(a, 0x0000FF);
    w.Window->Config().Bands = {{"band", 0x00FF00, 1, 2, 50, 0}};
    const pugi::xml_node node = SaveAndLoad(*w.Window);
    TGraphWindow r(&Tree);
    r.Window->ReadLayout(node);
    r.Window->ReadLayout(node);
    EXPECT_EQ(r.Window->RowCount(), 2);
    EXPECT_EQ(r.Window->Config().Bands.size(), 2u);
}

} // namespace
