// The tag list window, offscreen and driven with QTest: its columns, sorting, the search box, the
// clipboard, in-place edits, the lock while running, and the advanced-tag add-on's place.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "CallLog.h"
#include "ClsPinUtil.h"
#include "ClsSearchBar.h"
#include "QVViewContract.h"
#include "TagsHost.h"

namespace fs = std::filesystem;

namespace {
// Five tags in a fixed order, which the row numbers in the tests rely on: 0 Reads, 1 Level and 2
// Alarm of TM1, then 3 Level and 4 CH_1 of TM2. Filters and searches keep these numbers; sorting
// changes them.
class TagWindow : public TagsTest {
protected:
    void SetUp() override {
        TagsTest::SetUp();
        ASSERT_TRUE(AddMeter({"TM1", "TM2"}));
        for (const char* source : {"Reads", "Level", "Alarm"})
            ASSERT_NE(Host->Tag(TM1, source), nullptr);
        for (const char* source : {"Level", "CH_1"})
            ASSERT_NE(Host->Tag(TM2, source), nullptr);
        Window().resize(1100, 330);
        // Mouse positions, focus and in-place editors need a window that is shown and laid out, so
        // pending events are processed before a test begins.
        Window().show();
        QCoreApplication::processEvents();
    }
    TfrmDAQList& Window() { return Host->Tags(); }
    QTreeView* View() { return Window().Tree(); }
    QModelIndex Group(int g) { return Window().Model().GroupIndex(g); }
    // The shown tag rows' cells of a column, top to bottom.
    std::vector<std::string> Column(int column, int group = TTagListModel::StandardGroup) {
        std::vector<std::string> cells;
        const QModelIndex parent = Group(group);
        // Filter and search hide rows in the view but leave them in the model, so the hidden ones
        // are skipped here.
        for (int r = 0; r < Window().Model().rowCount(parent); ++r)
            if (!View()->isRowHidden(r, parent))
                cells.push_back(Window().Model().index(r, column, parent).data().toString().toStdString());
        return cells;
    }
    // Clicks the middle of the column's header. The position is taken within the header's
    // viewport, which is the widget that receives the mouse, so it stays right when the view is
    // scrolled sideways.
    void ClickHeader(int column) {
        QHeaderView* header = View()->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // Counts rows in the model's current order, hidden ones included. After a sort the same number
    // can mean another tag.
    TTagRow* RowAt(int r) { return Window().Model().RowOf(Window().Model().index(r, 0, Group(0))); }
};
} // namespace

TEST_F(TagWindow, ThirteenColumnsShowTheTagAndCountsStandBeside) {
    TTagListModel& model = Window().Model();
    ASSERT_EQ(model.columnCount(), 13);
    std::vector<std::string> captions;
    for (int c = 0; c < 13; ++c)
        captions.push_back(model.headerData(c, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"No", "Device", "Address", "Source", "Tag Name", "Type",
                                                  "R/W", "Read Mode", "Unit", "Expression", "Trigger",
                                                  "Description", "Group"}));
    // Trigger and Group exist in the model, and their cells are read below, but the view does not
    // show them.
    EXPECT_TRUE(View()->isColumnHidden(10));
    EXPECT_TRUE(View()->isColumnHidden(12));
    EXPECT_EQ(View()->columnWidth(4), 160);
    const TTagRow* level = RowAt(1);
    ASSERT_NE(level, nullptr);
    // The Expression cell joins the read and write parts with a comma and a space. With the write
    // part empty, it reads "x*2, ".
    level->IO->ReadExpression = "x*2";
    std::vector<std::string> cells;
    for (int c = 0; c < 13; ++c)
        cells.push_back(Host->Cell(level, c));
    // The number column counts from 1, so row 1 shows 2. No user unit is set, so the unit shown is
    // the device's own mm.
    EXPECT_EQ(cells, (std::vector<std::string>{"2", "TCP/IP_Tag Meter", "TM1", "Level", "TCP/IP_TM1_Level",
                                               "Analog", "R/W", "Cont", "mm", "x*2, ", "", "", "0"}));
    EXPECT_EQ(Host->Cell(RowAt(0), TTagListModel::colAccess), "R");
    EXPECT_EQ(Host->Cell(RowAt(2), TTagListModel::colSignal), "Digital");
    // The group's caption stands in column 1, not in the index's own column 0.
    EXPECT_EQ(Group(0).siblingAtColumn(1).data().toString().toStdString(), "Standard Tags (5)");
    EXPECT_EQ(Group(1).siblingAtColumn(1).data().toString().toStdString(), "Advanced Tags (0)");
    EXPECT_TRUE(Group(0).data(Qt::FontRole).value<QFont>().bold());
    // What the views read of the tag list: its tag and each item's record.
    EXPECT_EQ(View()->property(TagProperty).toInt(), TagTreeTag);
    // The role hands out a bare void pointer, so the reader must cast it back to exactly the type
    // that was put in. That is TLinkIOData, hence the cast before comparing.
    EXPECT_EQ(Window().Model().IndexOf(level).data(TagRecordRole).value<void*>(),
              static_cast<TLinkIOData*>(RowAt(1)));
    EXPECT_EQ(Group(1).data(TagRecordRole).value<void*>(),
              Window().Model().GroupRecord(TTagListModel::AdvancedGroup));
    EXPECT_EQ(Group(0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));

    // Filter counts, and the filter rows restricting the list.
    QTreeWidgetItem** rows = Window().FilterRows;
    EXPECT_EQ(rows[0]->text(1), "5");
    EXPECT_EQ(rows[1]->text(1), "4");
    EXPECT_EQ(rows[2]->text(1), "1");
    EXPECT_EQ(rows[3]->text(1), "0");
    EXPECT_EQ(rows[1]->foreground(1).color(), QColor(Qt::red));
    EXPECT_EQ(rows[3]->foreground(1).color(), QColor(128, 128, 128));
    // Making a filter row current is enough to restrict the list; no click is needed.
    Window().vst2->setCurrentItem(rows[2]);
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Alarm"}));
    Window().vst2->setCurrentItem(rows[3]);
    EXPECT_TRUE(Column(3).empty()) << "String shows only text tags";
    // Back to all tags before the picture is taken.
    Window().vst2->setCurrentItem(rows[0]);
    EXPECT_EQ(Column(3).size(), 5u);
    SaveShot(Window(), "tag_list.png");
    // The picture: a black header with white captions, the group band, the red count of Analog.
    const QImage shot = Window().grab().toImage();
    // The picture is in window coordinates, so the rectangles of the inner widgets have to be
    // mapped to the window before pixels are counted.
    const QPoint origin = View()->mapTo(&Window(), QPoint(0, 0));
    const QRect header(origin, QSize(View()->width(), View()->header()->height()));
    EXPECT_GT(CountPixels(shot, header, Qt::black), header.width() * header.height() / 2);
    EXPECT_GT(CountPixels(shot, header, Qt::white, 60), 20);
    // visualRect is relative to the viewport, which begins below the header, so the viewport's
    // origin is used here and not the view's. The rectangle covers one column; the count below
    // widens it by 400 pixels to take in the band beyond it.
    const QRect group =
        View()->visualRect(Group(0)).translated(View()->viewport()->mapTo(&Window(), QPoint(0, 0)));
    EXPECT_GT(CountPixels(shot, group.adjusted(0, 0, 400, 0), QColor(0xF4, 0xF4, 0xEA), 4), 200);
    const QRect analog = Window().vst2->visualItemRect(rows[1]).translated(
        Window().vst2->viewport()->mapTo(&Window(), QPoint(0, 0)));
    EXPECT_GT(CountPixels(shot, analog, QColor(Qt::red), 60), 5);
}

TEST_F(TagWindow, HeaderClicksSortUpDownAndBackAndUnitSortsByTheDevicesUnit) {
    const std::vector<std::string> added = Column(TTagListModel::colSource);
    ClickHeader(TTagListModel::colSource);
    EXPECT_EQ(Column(TTagListModel::colSource),
              (std::vector<std::string>{"Alarm", "CH_1", "Level", "Level", "Reads"}));
    // Numbers belong to the position, not to the tag: after sorting they still run from 1 to 5
    // downwards.
    EXPECT_EQ(Column(TTagListModel::colNumber), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    ClickHeader(TTagListModel::colSource);
    EXPECT_EQ(Column(TTagListModel::colSource),
              (std::vector<std::string>{"Reads", "Level", "Level", "CH_1", "Alarm"}));
    ClickHeader(TTagListModel::colSource);
    EXPECT_EQ(Column(TTagListModel::colSource), added) << "the third click: the order of adding";

    // The unit column shows user units but sorts by the device's units: "", "", "V", "cnt", "mm", "mm".
    for (TTagRow* row : Host->TagRows())
        row->IO->UserUnit = row->IO->SourceName == "Reads" ? "zz" : row->IO->SourceName == "CH_1" ? "aa" : "";
    ClickHeader(TTagListModel::colUnit);
    // Sorted by the text shown, Reads with "zz" would come last. Its device unit cnt stands before
    // mm, so it comes ahead of both Level tags.
    EXPECT_EQ(Column(TTagListModel::colSource),
              (std::vector<std::string>{"Alarm", "CH_1", "Reads", "Level", "Level"}));
    EXPECT_EQ(Column(TTagListModel::colUnit), (std::vector<std::string>{"", "aa", "zz", "mm", "mm"}));
    // The selection follows its rows.
    TTagRow* chosen = Host->TagRows()[1];
    View()->selectionModel()->setCurrentIndex(
        Window().Model().IndexOf(chosen), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ClickHeader(TTagListModel::colUnit);
    EXPECT_EQ(Window().Model().RowOf(View()->currentIndex()), chosen);
    EXPECT_NE(Host->TagRows()[1], chosen) << "descending moved it";
}

TEST_F(TagWindow, SearchFindsAnyCaseHidesEmptyGroupsAndEscapeRestores) {
    QLineEdit* box = Window().edtSearch;
    EXPECT_EQ(box->text(), "Tag Name") << "the grey placeholder";
    // The placeholder is real text in the box, as text() shows. It has to go when the box gets the
    // focus, or the typed letters would be added to it.
    box->setFocus();
    QTest::keyClicks(box, "level");
    EXPECT_EQ(Column(TTagListModel::colTagName),
              (std::vector<std::string>{"TCP/IP_TM1_Level", "TCP/IP_TM2_Level"}));
    EXPECT_TRUE(View()->isRowHidden(TTagListModel::AdvancedGroup, {})) << "a group without matches hides";
    EXPECT_FALSE(View()->isRowHidden(TTagListModel::StandardGroup, {}));
    EXPECT_EQ(Window().Model().RowOf(View()->currentIndex())->IO->TagName, "TCP/IP_TM1_Level")
        << "the first match is focused";
    SaveShot(Window(), "tag_list_search.png");
    QTest::keyClick(box, Qt::Key_Down); // the tree's focus moves, the box keeps its text
    // Down goes from row 1 to row 3, passing over Alarm, which the search has hidden.
    EXPECT_EQ(Window().Model().RowOf(View()->currentIndex())->IO->TagName, "TCP/IP_TM2_Level");
    EXPECT_EQ(box->text(), "level");

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(Column(TTagListModel::colTagName).size(), 5u);
    EXPECT_FALSE(View()->isRowHidden(TTagListModel::AdvancedGroup, {}));
    // Escape clears the box but leaves the focus in it, so the text is empty rather than the
    // placeholder, and the next search can be typed at once.
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), "");
    EXPECT_TRUE(View()->selectionModel()->selectedRows().isEmpty());

    QTest::keyClicks(box, "CH");
    EXPECT_EQ(Column(TTagListModel::colSource), (std::vector<std::string>{"CH_1"}));
    // Two presses delete the two letters. Emptying the box this way ends the search differently
    // from Escape: the placeholder returns and the focus goes to the tree.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(Column(TTagListModel::colSource).size(), 5u);
    EXPECT_TRUE(Window().Panel2->PlaceholderShown());
    EXPECT_TRUE(View()->hasFocus());
}

TEST_F(TagWindow, CtrlCCopiesTheSelectedRowsAsTabSeparatedText) {
    View()->setFocus();
    // Select without Clear adds to the selection, so rows 0 and 3 are both chosen although they
    // are not neighbours.
    View()->selectionModel()->select(Window().Model().IndexOf(RowAt(0)),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    View()->selectionModel()->select(Window().Model().IndexOf(RowAt(3)),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Cleared first, so text left from an earlier copy cannot pass for the result.
    QApplication::clipboard()->clear();
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Eleven fields, not thirteen: the hidden Trigger and Group columns are left out. The line
    // ends with a tab because the last field, the description, is empty.
    EXPECT_EQ(lines[0].toStdString(),
              "1\tTCP/IP_Tag Meter\tTM1\tReads\tTCP/IP_TM1_Reads\tAnalog\tR\tCont\tcnt\t, \t");
    EXPECT_EQ(lines[1].split('\t').value(4).toStdString(), "TCP/IP_TM2_Level");
}

TEST_F(TagWindow, InPlaceEditsChangeTheTagAndReportEachChange) {
    TTagRow* level = RowAt(1);
    // Edits a cell as a user would. The cell is scrolled into view before the editor opens, and
    // the editor is found as the widget that then has the focus. A failed ASSERT_NE leaves just
    // this lambda, so the remaining edits still run.
    const auto edit = [&](int column, const QString& text) {
        const QModelIndex index = Window().Model().IndexOf(level, column);
        View()->setCurrentIndex(index);
        View()->scrollTo(index);
        QCoreApplication::processEvents();
        View()->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "column " << column << " is editable";
        // Selects the old text, so that typing replaces it instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits the editor's text a moment later
    };
    const int before = Host->TagChanged;
    edit(TTagListModel::colTagName, "Tank level");
    edit(TTagListModel::colUnit, "cm");
    edit(TTagListModel::colExpression, "a, b");
    edit(TTagListModel::colDescription, "north tank");
    EXPECT_EQ(level->IO->TagName, "Tank level");
    EXPECT_EQ(level->IO->UserUnit, "cm");
    // The Unit column edits the user unit; the device's own unit stays, and sorting goes by that
    // one.
    EXPECT_EQ(level->IO->Unit, "mm");
    EXPECT_EQ(level->IO->ReadExpression, "a");
    EXPECT_EQ(level->IO->WriteExpression, " b") << "the parts as they stand";
    EXPECT_EQ(level->IO->Description, "north tank");
    // Four edits, four announcements.
    EXPECT_EQ(Host->TagChanged, before + 4);
    EXPECT_EQ(Host->Cell(level, TTagListModel::colUnit), "cm");
    EXPECT_FALSE(Window().Model().flags(Window().Model().IndexOf(level, TTagListModel::colSource)) &
                 Qt::ItemIsEditable);
    // Column 4 can be edited on a tag row, as shown above, but not on a group row.
    EXPECT_FALSE(Window().Model().flags(Group(0).siblingAtColumn(TTagListModel::colTagName)) &
                 Qt::ItemIsEditable);
}

TEST_F(TagWindow, WhileRunningNothingIsDeletedOrDragged) {
    const QModelIndex tag = Window().Model().IndexOf(RowAt(0));
    EXPECT_TRUE(Window().Model().flags(tag) & Qt::ItemIsDragEnabled);
    // Shows that dragging works before the run starts, so the refusals below come from the run.
    ASSERT_NE(Window().Model().mimeData({tag}), nullptr);
    Window().SetConnect(true);
    Window().SetDAQRun(true);
    for (QAction* a : {Window().Delete1, Window().Clear1})
        EXPECT_FALSE(a->isEnabled());
    for (QToolButton* b : {Window().btnDelete, Window().btnClear, Window().btnDAQTools})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(Window().Model().flags(tag) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(View()->dragEnabled());
    View()->selectAll();
    // The handlers are called directly, past the disabled actions and buttons, so they have to
    // refuse by themselves. No answer is prepared, since no question may come up either.
    Window().Delete1Click();
    Window().Clear1Click();
    QTest::keyClick(View(), Qt::Key_Delete);
    EXPECT_EQ(Window().Model().TagCount(), 5);
    Window().SetDAQRun(false);
    // The lock ends with the run: the window is still connected here, as SetConnect(false) comes
    // at the end of the test.
    EXPECT_TRUE(Window().Delete1->isEnabled());
    EXPECT_TRUE(Window().Model().flags(tag) & Qt::ItemIsDragEnabled);
    // A disabled I/O is never dragged.
    RowAt(0)->IO->Use = 0;
    EXPECT_FALSE(Window().Model().flags(tag) & Qt::ItemIsDragEnabled);
    RowAt(0)->IO->Use = 1;
    Window().SetConnect(false);
}

TEST_F(TagWindow, WithoutAddOnsTheToolsItemIsDisabled) {
    // AdvancedTag() gives an object even when there is no add-on; Exists tells the two cases
    // apart.
    EXPECT_FALSE(Window().AdvancedTag()->Exists);
    EXPECT_FALSE(Window().miUserTag->isEnabled());
    CallLogTake();
    // Called directly although the item is disabled: without an add-on the handler must make no
    // recorded call.
    Window().miUserTagClick();
    EXPECT_TRUE(CallLogTake().empty());
}

namespace {
// The recording plug-in in the advanced-tag add-on's place below the program folder.
class TagWindowAddOn : public TagsTest {
protected:
    // Does not call TagsTest::SetUp. The add-on is loaded while the host is being created, so its
    // file has to be in the folder before that. This host therefore starts without the units and
    // tags of TagWindow.
    void SetUp() override {
        SystemTestApp();
        // Emptied before the host is created, so the test can read the calls made during creation
        // from the log.
        CallLogTake();
        KeptTagsFolder();
        Folder = std::make_unique<TSystemFolder>();
        const fs::path tools = fs::path(Folder->Path()) / "____Tools";
        fs::create_directories(tools);
        fs::copy_file(QV_TAGS_PROBE_DIR "/QV_AdvancedTag.so", tools / "QV_AdvancedTag.so");
        Host = std::make_unique<TTagsHost>(*Folder);
    }
};
} // namespace

TEST_F(TagWindowAddOn, TheAdvancedTagAddOnIsBoundByItsPathAndTold) {
    TfrmDAQList& window = Host->Tags();
    ASSERT_TRUE(window.AdvancedTag()->Loaded);
    // Just the advanced-tag file was copied, so the other add-on must not be reported as loaded.
    EXPECT_FALSE(window.MbEditor()->Loaded);
    EXPECT_TRUE(window.miUserTag->isEnabled());
    std::vector<std::string> log = CallLogTake();
    // Captures log by reference, so after each new CallLogTake it searches the newer calls. Taking
    // the log also empties it, which keeps the steps of the test apart.
    const auto has = [&](const std::string& part) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("Connect")) << "loaded and connected at creation";
    // The space after the number ends the match there, so a code that merely begins with the same
    // digits does not count.
    EXPECT_TRUE(has("code=0 ")) << "code 0 with the tag tree";
    window.miUserTagClick();
    log = CallLogTake();
    EXPECT_TRUE(has("code=47 "));
    window.SetDAQRun(true);
    window.SetDAQRun(false);
    pugi::xml_document project;
    // The order in which the two append_child arguments run is not fixed, so the elements may
    // stand either way round. LoadTags below gets them by name, which makes this harmless. The
    // list has no tags here, yet the add-on is still asked to write and read.
    window.SaveTags(project.append_child("Project"), project.append_child("UserTag"));
    window.LoadTags(project.child("Project"), project.child("UserTag"));
    log = CallLogTake();
    EXPECT_TRUE(has("DAQRun"));
    EXPECT_TRUE(has("DAQStop"));
    EXPECT_TRUE(has("WriteConfig"));
    EXPECT_TRUE(has("ReadConfig 0"));
}
