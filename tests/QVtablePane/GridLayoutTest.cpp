// The grid's layout in the project file: written into the view's node of a project file that the
// project file object saves to disk and opens again, read back into a new window; the rows found again by their MapID or, for older layouts, by
// device and I/O; the rules for values that are absent or do not convert.
#include <QAction>
#include <QHeaderView>
#include <QMessageBox>
#include <QTreeView>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../common/EventWait.h"
#include "../common/TempFolder.h"
#include "ClsProjectFile.h"
#include "FormGridView.h"
#include "GridFixture.h"
#include "QVGuid.h"

using namespace TablePane;

namespace {

// Fixture for the round trip through a project file. SaveAndLoad drives two TProjectFile objects
// whose node events come back into OnSave and OnLoad; those get only the project node and the file
// object, so the window to write and the node read travel through the members Saving and View. The
// windows are locals of the tests and go before Tree, whose tags their rows refer to.
class GridLayout : public ::testing::Test {
protected:
    // Saves a project file holding the window's layout as its view's node (the project file object
    // writes the file), opens the file again with the project file object and returns the view's
    // node as it was read.
    pugi::xml_node SaveAndLoad(const TfrmGridView& window) {
        // The file lies in the fixture's own temporary folder, so the fixed name cannot meet a
        // file of another test.
        const std::string path = (Folder.path / "grid.qvp").string();
        // OnSave takes the window from here, so it has to be set before SaveToFile runs.
        Saving = &window;
        TProjectFile saved;
        saved.OnProjectNode = MakeClosure<TProjectNodeEvent, &GridLayout::OnSave>(this);
        EXPECT_NO_THROW(saved.SaveToFile(path));
        Loaded.OnProjectNode = MakeClosure<TProjectNodeEvent, &GridLayout::OnLoad>(this);
        EXPECT_NO_THROW(Loaded.LoadFromFile(path));
        // A pugixml node is a handle and not a copy: it is usable only as long as Loaded keeps the
        // document it was read into.
        return View;
    }
    void OnSave(pugi::xml_node project, TProjectFile*) {
        // UIList has to be in the project node already. On a null node pugixml's append_child
        // returns another null node and the writes below would vanish without an error.
        pugi::xml_node view = project.child("UIList").append_child("UI");
        view.append_child("ID").text().set("1015");
        Saving->WriteLayout(view);
        // The fixture adds this attribute itself, after the layout; it is the source of the 2 that
        // the first test expects as TabIndex after reading.
        view.append_attribute("TabIndex").set_value(2);
    }
    void OnLoad(pugi::xml_node project, TProjectFile*) { View = project.child("UIList").child("UI"); }
    // Lists the tag names from the top row down, so that one comparison checks both which rows
    // exist and their order.
    std::vector<std::string> TagNames(const TfrmGridView& window) {
        std::vector<std::string> names;
        for (int i = 0; i < window.RowCount(); ++i)
            names.push_back(window.Row(i)->IO()->TagName);
        return names;
    }

    TTempFolder Folder{"qv-grid-layout-"};
    const TfrmGridView* Saving = nullptr;
    TProjectFile Loaded; // holds the document the returned node belongs to
    pugi::xml_node View;
    THostTagTree Tree;
};

TEST_F(GridLayout, WriteThenReadRestoresTheWholeLayout) {
    TLinkIOData* a = Tree.AddTag("A");
    TLinkIOData* b = Tree.AddTag("B", stDigital, 0);
    TLinkIOData* c = Tree.AddTag("C", stAnalog, 2, 1);
    pugi::xml_node node;
    {
        // This window is destroyed at the end of the block, before the layout is read. What the
        // second window shows can then come only from the node and the tag tree.
        TGridWindow w(&Tree);
        TfrmGridView& v = *w.Window;
        v.SetCaption("Boiler values");
        v.setGeometry(15, 25, 640, 420);
        v.SetUpdateInterval(250);
        v.miUpdate->setChecked(false);
        QFont font = v.vst->font();
        font.setFamily("DejaVu Sans");
        font.setPointSize(11);
        font.setBold(true);
        v.vst->setFont(font);
        v.setProperty("Tag", 7);
        // The rows are appended as C, A, B, unlike the tree's A, B, C, so a restore that merely
        // followed the tree would fail.
        for (TLinkIOData* tag : {c, a, b})
            v.AppendRow(tag);
        // Rows 0 and 2 are C and B; row 1, A, stays uncoloured to show that the colour belongs to
        // single rows.
        v.SelectRows({0, 2});
        v.SetSelectedRowsColour(QColor(0x10, 0x20, 0x30));
        v.vst->setColumnWidth(colTagName, 222);
        v.vst->setColumnWidth(colMin, 61);
        // The width is set before the column is hidden, and the saved 61 has to survive the
        // hiding.
        v.vst->setColumnHidden(colMin, true);
        v.vst->setColumnHidden(colDevice, true);
        node = SaveAndLoad(v);
    }
    EXPECT_STREQ(node.child_value("Column_7"), "61") << "a hidden column keeps its width";
    EXPECT_STREQ(node.child("Column_7").attribute("Visible").value(), "0");
    EXPECT_STREQ(node.child("DAQList").first_child().child_value("UserRowColor"), "1");

    TGridWindow w(&Tree);
    TfrmGridView& r = *w.Window;
    r.ReadLayout(node);
    EXPECT_EQ(r.LayoutProblems(), "");
    EXPECT_EQ(r.TabIndex, 2);
    EXPECT_EQ(r.Caption(), "Boiler values");
    EXPECT_EQ(r.geometry(), QRect(15, 25, 640, 420));
    EXPECT_FALSE(r.FillParent);
    EXPECT_EQ(r.property("Tag").toInt(), 7);
    EXPECT_EQ(r.UpdateInterval(), 250);
    EXPECT_FALSE(r.ShowUpdate());
    EXPECT_EQ(r.vst->font().family(), "DejaVu Sans");
    EXPECT_EQ(r.vst->font().pointSize(), 11);
    EXPECT_TRUE(r.vst->font().bold());
    EXPECT_EQ(r.Look().FontColor, QColor(Qt::white));
    EXPECT_EQ(r.vst->columnWidth(colTagName), 222);
    // Qt reports width 0 for a hidden column, so the window's own ColumnWidth is asked here and
    // not the tree view.
    EXPECT_EQ(r.ColumnWidth(colMin), 61);
    EXPECT_TRUE(r.vst->isColumnHidden(colMin));
    EXPECT_TRUE(r.vst->isColumnHidden(colDevice));
    EXPECT_FALSE(r.vst->isColumnHidden(colValue));
    EXPECT_EQ(TagNames(r), (std::vector<std::string>{"C", "A", "B"})) << "the rows in their order";
    ASSERT_EQ(r.RowCount(), 3);
    for (int i : {0, 2}) {
        EXPECT_TRUE(r.Row(i)->UserColorSet) << i;
        // Red sits in the low byte: the colour (0x10, 0x20, 0x30) becomes 0x30 * 65536 + 0x20 *
        // 256 + 0x10 = 0x302010.
        EXPECT_EQ(r.Row(i)->UserColor, 0x302010) << "the user's row colour is kept with the row";
    }
    EXPECT_FALSE(r.Row(1)->UserColorSet);
    EXPECT_EQ(r.Row(2)->ReaderIndex, 2);
    // Drawing was held while the layout was read, and only then.
    EXPECT_TRUE(r.updatesEnabled() && r.vst->updatesEnabled());

    // Reading the same layout again appends the rows again.
    r.ReadLayout(node);
    // ReadLayout does not clear the rows that are there: three rows plus three read again make
    // six, with duplicates allowed.
    EXPECT_EQ(TagNames(r), (std::vector<std::string>{"C", "A", "B", "C", "A", "B"}));
    EXPECT_TRUE(r.vst->updatesEnabled());
}

TEST_F(GridLayout, AlignFillsTheParentAndRestoresTheStoredBounds) {
    TGridWindow w(&Tree, {800, 600});
    TfrmGridView& v = *w.Window;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Rui");
    for (auto [name, value] :
         {std::pair{"Left", "10"}, {"Top", "20"}, {"Width", "300"}, {"Height", "200"}, {"Align", "1"}})
        node.append_child(name).text().set(value);
    v.ReadLayout(node);
    // Filling leaves 5 pixels of the host free in each direction: 800 x 600 gives 795 x 595. The
    // stored 10, 20, 300, 200 are only remembered meanwhile.
    EXPECT_EQ(v.geometry(), QRect(0, 0, 795, 595));
    EXPECT_TRUE(v.FillParent);
    // scMaximize works as a toggle: on a filling window it restores the normal bounds, and the
    // second call further down fills the parent again.
    v.SysCommand(TFormRUI::scMaximize);
    EXPECT_EQ(v.geometry(), QRect(10, 20, 300, 200)) << "the stored bounds come back";
    EXPECT_FALSE(v.FillParent);
    // Written again while filling its parent, the layout keeps the normal bounds.
    v.SysCommand(TFormRUI::scMaximize);
    pugi::xml_document out;
    v.WriteLayout(out.append_child("Rui"));
    // The window is 795 wide at this moment, but 300 is written; otherwise the normal bounds would
    // be lost after one save while filled.
    EXPECT_STREQ(out.first_child().child_value("Width"), "300");
    EXPECT_STREQ(out.first_child().child_value("Align"), "1");
}

TEST_F(GridLayout, AbsentAndBadValuesTakeTheirDefaultsAndAreNamed) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Rui");
    // Three situations are mixed here: values that do not convert (Interval, Column_4), one that
    // does (Column_2), and elements left out altogether, such as the bounds and Column_3.
    node.append_child("Interval").text().set("soon");
    node.append_child("Column_4").text().set("x");
    node.append_child("Column_2").text().set("133");
    pugi::xml_node font = node.append_child("Font");
    font.append_attribute("FontName").set_value("DejaVu Serif");
    font.append_attribute("FontColor").set_value("clYellow");
    v.ReadLayout(node);
    EXPECT_EQ(v.geometry(), QRect(0, 0, 300, 300)) << "absent bounds: 0, 0, 300, 300";
    EXPECT_EQ(v.UpdateInterval(), 1000);
    EXPECT_TRUE(v.ShowUpdate()) << "ShowUpdate is ticked by default";
    EXPECT_EQ(v.vst->columnWidth(colValue), 50) << "column 4 holding \"x\"";
    EXPECT_EQ(v.vst->columnWidth(colTagName), 133);
    EXPECT_EQ(v.vst->columnWidth(colTime), 70) << "the layout's default of column 3";
    EXPECT_EQ(v.vst->font().family(), "DejaVu Serif");
    EXPECT_EQ(v.vst->font().pointSize(), 10) << "FontSize is 10 when the element has none";
    EXPECT_EQ(v.Look().FontColor, QColor(Qt::yellow)) << "colour names are taken";
    // Only values that are present but do not convert are listed; the absent bounds and Column_3
    // take their defaults silently.
    EXPECT_EQ(v.LayoutProblems(), "Interval \"soon\", Column_4 \"x\"");
    // The box is still open after ReadLayout has returned, so the message does not block reading.
    // It is found by its object name among the window's children.
    QMessageBox* box = v.findChild<QMessageBox*>("msgLayoutProblems");
    ASSERT_NE(box, nullptr) << "the values that did not convert are named to the user";
    EXPECT_TRUE(box->text().contains("Column_4"));
    box->close();
}

TEST_F(GridLayout, OlderEntriesAreFoundByDeviceAndIOInTheirSearchOrder) {
    // Folder 0: X (IO 0), Y (IO 1), Y2 (IO 1 again); folder 1: Z (IO 1).
    TLinkIOData* x = Tree.AddTag("X");
    TLinkIOData* y = Tree.AddTag("Y");
    TLinkIOData* y2 = Tree.AddTag("Y2");
    // Y and Y2 now share IO 1 in one folder, so device and I/O alone cannot tell them apart; the
    // cases with a tag name rest on this.
    y2->IO->IONumber = 1;
    TLinkIOData* z = Tree.AddTag("Z", stAnalog, 1, 1);
    z->IO->IONumber = 1;
    // Each case lists only what differs from the common entry built in the loop. For IO 1 without
    // DAQIndex, position 0 holds X with IO 0 and does not match; the search through the children
    // then meets Y before Y2.
    struct TCase {
        const char* what;
        std::vector<std::pair<const char*, const char*>> elements;
        TLinkIOData* found;
    } cases[] = {
        {"the child at DAQIndex of the first folder", {{"IO", "0"}, {"DAQIndex", "0"}}, x},
        {"no DAQIndex: position 0 is tried first, then every child", {{"IO", "1"}}, y},
        {"a tag name picks its child", {{"IO", "1"}, {"TagName", "Y2"}}, y2},
        {"DAQLevel 1 looks in the second folder", {{"IO", "1"}, {"DAQLevel", "1"}, {"TagName", "Z"}}, z},
        {"a tag name not found falls back to the first match", {{"IO", "1"}, {"TagName", "gone"}}, y},
        {"another address finds nothing", {{"IO", "0"}, {"Address", "9"}}, nullptr},
        {"another vendor finds nothing", {{"IO", "0"}, {"Vendor", "Other"}}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new window, because reading a layout appends rows and the count of 1
        // would not hold in a shared one.
        TGridWindow w(&Tree);
        TfrmGridView& v = *w.Window;
        pugi::xml_document doc;
        pugi::xml_node daq = doc.append_child("Rui").append_child("DAQList").append_child("DAQ");
        std::map<std::string, std::string> e = {{"Vendor", "Quorvista"},
                                                {"Name", "TestMeter"},
                                                {"Address", "1"},
                                                {"UserRowColor", "1"},
                                                {"RowColor", "255"}};
        // Assigning by key replaces a default instead of adding a second element: in the case with
        // Address 9 the entry holds only that address, not the 1 as well.
        for (const auto& [name, value] : c.elements)
            e[name] = value;
        for (const auto& [name, value] : e)
            daq.append_child(name.c_str()).text().set(value.c_str());
        v.ReadLayout(doc.first_child());
        if (!c.found) {
            EXPECT_EQ(v.RowCount(), 0) << "a tag that is not found is skipped";
            continue;
        }
        ASSERT_EQ(v.RowCount(), 1);
        EXPECT_EQ(v.Row(0)->Source, c.found);
        EXPECT_TRUE(v.Row(0)->UserColorSet);
        // With red in the low byte, 255 is pure red.
        EXPECT_EQ(v.Row(0)->UserColor, 255) << "older entries keep their row colours";
    }
    (void)y;
}

TEST_F(GridLayout, AnEmptyMapIDMatchesTheFirstTagWithoutGuid) {
    TLinkIOData* guided = Tree.AddTag("guided");
    TLinkIOData* plain = Tree.AddTag("plain");
    // The tag without GUID is the second in the tree, so simply taking the first tag would give
    // row 0 the wrong source.
    plain->IO->HasGuid = false;
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("Rui").append_child("DAQList");
    list.append_child("DAQ").append_child("MapID").text().set("");
    list.append_child("DAQ").append_child("MapID").text().set(GuidToText(guided->IO->Guid).c_str());
    // A newly made GUID belongs to no tag of the tree: three entries are read, but only two become
    // rows.
    list.append_child("DAQ").append_child("MapID").text().set(GuidToText(NewGuid()).c_str());
    v.ReadLayout(doc.first_child());
    ASSERT_EQ(v.RowCount(), 2) << "the unknown MapID is dropped";
    EXPECT_EQ(v.Row(0)->Source, plain);
    EXPECT_EQ(v.Row(1)->Source, guided);
}

} // namespace
