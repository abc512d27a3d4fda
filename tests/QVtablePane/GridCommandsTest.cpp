// What the user does to the grid beyond watching it: adding tags from the host's tag list (drops
// and code 78 take one road), deleting, moving, sorting, colouring and copying rows, the
// show-update switch, the window's close, and the presses a docked grid passes to a host in
// design mode.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "../common/EventWait.h"
#include "FormGridView.h"
#include "GridFixture.h"

using namespace TablePane;

namespace {

// Counts the layout-change reports of a window.
struct TReports {
    int Count = 0;
    // A report counts only without an item, with index -2 and type 4; other property changes are
    // answered with success and ignored, so the tests' numbers are those of layout changes alone.
    TPropChangeResult On(TPropValue* item, int index, TPropChangeType type, void*) {
        if (!item && index == -2 && type == 4)
            ++Count;
        return crSuccess;
    }
    void Watch(TfrmGridView& window) {
        // The closure holds a pointer to this object, which must therefore outlive the window. The
        // tests use the fixture's Reports, destroyed only after the window that a test holds as a
        // local.
        window.SetResultClosure(MakeClosure<TPropChangeEvent, &TReports::On>(this));
    }
};

class GridCommands : public ::testing::Test {
protected:
    std::vector<std::string> Names(const TfrmGridView& window) {
        std::vector<std::string> names;
        for (int i = 0; i < window.RowCount(); ++i)
            names.push_back(Cell(window, i, colTagName));
        return names;
    }
    std::vector<std::string> Numbers(const TfrmGridView& window) {
        std::vector<std::string> numbers;
        for (int i = 0; i < window.RowCount(); ++i)
            numbers.push_back(Cell(window, i, colNo));
        return numbers;
    }
    // Selects the records in the host's tag list and hands that list's view to AddRows, which
    // takes the selection from it; no drag is simulated.
    void Drop(TfrmGridView& window, const std::vector<const TLinkIOData*>& records) {
        Tree.Select(records);
        window.AddRows(&Tree.View);
    }

    THostTagTree Tree;
    TReports Reports;
};

TEST_F(GridCommands, DropsAddTagsAndAskBeforeADuplicate) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    Reports.Watch(v);
    TLinkIOData* a = Tree.AddTag("A");
    TLinkIOData* video = Tree.AddTag("camera", stVideo);
    TLinkIOData* command = Tree.AddTag("command");
    command->IO->Access = srtWrite;
    // Four nodes go in and two rows come out, with a single report for the whole drop rather than
    // one a row.
    Drop(v, {Tree.Group(0), a, video, command});
    EXPECT_EQ(Names(v), (std::vector<std::string>{"A", "command"})) << "folders and video tags are refused";
    EXPECT_EQ(Reports.Count, 1);
    EXPECT_EQ(Cell(v, 0, colDevice), "Port_TestMeter") << "the level-1 node's name, then the model";
    {
        TBoxAnswer answer(true);
        Drop(v, {command});
        EXPECT_EQ(answer.Asked, 0) << "a write-only tag shown already is skipped silently";
        Drop(v, {a});
        EXPECT_EQ(answer.Asked, 1);
        EXPECT_TRUE(answer.LastText.contains(">A<")) << answer.LastText.toStdString();
    }
    EXPECT_EQ(Names(v), (std::vector<std::string>{"A", "command", "A"})) << "OK adds it once more";
    {
        TBoxAnswer answer(false);
        Drop(v, {a});
        EXPECT_EQ(answer.Asked, 1);
    }
    EXPECT_EQ(v.RowCount(), 3) << "Cancel adds nothing";
    // A tree that is not the host's tag list adds nothing.
    QTreeView foreign;
    // This view shows the very model of the host's tag list, with everything selected, and is
    // still turned down: sharing the model is not enough, it has to be the host's own view.
    foreign.setModel(&Tree.Model);
    foreign.selectAll();
    v.AddRows(&foreign);
    EXPECT_EQ(v.RowCount(), 3);
    // Nor does a drop while running.
    Tree.PortPin->Connected = 1;
    TViewMaps maps;
    ASSERT_TRUE(maps.Make(*a->IO));
    ASSERT_TRUE(v.DAQRun());
    Drop(v, {Tree.AddTag("late")});
    EXPECT_EQ(v.RowCount(), 3);
    v.DAQStop();
}

TEST_F(GridCommands, DeletingIsForAStoppedGridAndRenumbers) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    TViewMaps maps;
    for (const char* name : {"A", "B", "C", "D"}) {
        TLinkIOData* tag = Tree.AddTag(name);
        ASSERT_TRUE(maps.Make(*tag->IO));
        v.AppendRow(tag);
    }
    v.SelectRows({1});
    v.vst->setFocus();
    ASSERT_TRUE(v.DAQRun());
    // The menu entry is off while running, and the key and the direct call are tried as well, so
    // the refusal cannot rest on the disabled entry alone.
    EXPECT_FALSE(v.IO1->isEnabled());
    QTest::keyClick(v.vst, Qt::Key_Delete);
    v.DeleteSelectedRows();
    EXPECT_EQ(v.RowCount(), 4) << "Delete while running does nothing";
    v.DAQStop();
    EXPECT_TRUE(v.IO1->isEnabled());
    QTest::keyClick(v.vst, Qt::Key_Delete);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(Numbers(v), (std::vector<std::string>{"1", "2", "3"}));
    // D was the fourth row before B went. Deleting closes the gap in the reader indexes, unlike
    // moving, which leaves each row the index it has.
    EXPECT_EQ(v.Row(2)->ReaderIndex, 2);
    // The host deletes a tag: every row showing it goes.
    v.AppendRow(v.Row(0)->Source);
    // The tag's pointer is copied into the record before the call below, because that call removes
    // the row it is read from.
    TPinzSendParam deleted{0, 0, pkDeletedSource, v.Row(0)->Source};
    // The rows are A, C, D, A by now, since AppendRow does not ask about a tag that is shown
    // already; one call has to remove both rows of A.
    v.RemoveRowsOf(static_cast<TLinkIOData*>(deleted.Data));
    EXPECT_EQ(Names(v), (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(Numbers(v), (std::vector<std::string>{"1", "2"}));
    v.IO2->trigger();
    EXPECT_EQ(v.RowCount(), 0);
}

TEST_F(GridCommands, RowsMoveUpAndDownAlsoWhileRunning) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    Reports.Watch(v);
    TViewMaps maps;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        TLinkIOData* tag = Tree.AddTag(name);
        ASSERT_TRUE(maps.Make(*tag->IO));
        v.AppendRow(tag);
    }
    ASSERT_TRUE(v.DAQRun());
    // B and D are selected. One step up swaps each with the row above it: B passes A, and D passes
    // C.
    v.SelectRows({1, 3});
    v.N3->trigger();
    EXPECT_EQ(Names(v), (std::vector<std::string>{"B", "A", "D", "C", "E"}));
    EXPECT_EQ(v.SelectedRows(), (std::vector<int>{0, 2})) << "the moved rows stay selected";
    v.vst->setFocus();
    // B is at the top and stays, while D goes from position 2 to 1 and closes up behind it. The
    // selected rows are then 0 and 1.
    QTest::keyClick(v.vst, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"B", "D", "A", "C", "E"})) << "a block at the top stays";
    // Two steps down, one by key and one by menu, take the block B, D past A and then past C:
    // first A, B, D, C, E, then A, C, B, D, E.
    QTest::keyClick(v.vst, Qt::Key_Down, Qt::ControlModifier);
    v.N4->trigger();
    EXPECT_EQ(Names(v), (std::vector<std::string>{"A", "C", "B", "D", "E"}));
    EXPECT_EQ(v.SelectedRows(), (std::vector<int>{2, 3}));
    EXPECT_EQ(Numbers(v), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // C was appended third and B second, so they keep the indexes 2 and 1 in their new places,
    // while the numbers in the first column follow the position.
    EXPECT_EQ(v.Row(1)->ReaderIndex, 2) << "a moved row keeps its reader index";
    EXPECT_EQ(v.Row(2)->ReaderIndex, 1);
    EXPECT_EQ(Reports.Count, 4);
    v.SelectRows({});
    v.N3->trigger();
    EXPECT_EQ(Reports.Count, 4) << "nothing selected, nothing moved";
    v.DAQStop();
}

TEST_F(GridCommands, HeaderClicksSortAscendingDescendingThenLeaveTheRows) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    // Equal keys: two "pump" rows, told apart by their statistics.
    const char* names[] = {"valve", "pump", "boiler", "pump"};
    for (int i = 0; i < 4; ++i) {
        TLinkIOData2* row = v.AppendRow(Tree.AddTag(names[i]));
        row->Value = 10 - i;
        // The maximum is the row's starting position and prints as one digit without decimals, so
        // pump1 and pump3 tell the two equal names apart in the lists below.
        row->Maximum = i;
        row->Minimum = i;
        row->StatisticsDecimals = 0;
    }
    auto order = [&] {
        std::vector<std::string> rows;
        for (int i = 0; i < v.RowCount(); ++i)
            rows.push_back(Cell(v, i, colTagName) + Cell(v, i, colMax));
        return rows;
    };
    QHeaderView* header = v.vst->header();
    const auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    click(colTagName);
    EXPECT_EQ(order(), (std::vector<std::string>{"boiler2", "pump1", "pump3", "valve0"}))
        << "equal keys keep their order";
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Descending is not the ascending list read backwards: that would put pump3 before pump1, but
    // rows with equal keys keep their order here too.
    click(colTagName);
    EXPECT_EQ(order(), (std::vector<std::string>{"valve0", "pump1", "pump3", "boiler2"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The third click ends the sort without bringing back the order in which the rows were added,
    // which was valve, pump, boiler, pump.
    click(colTagName);
    EXPECT_EQ(order(), (std::vector<std::string>{"valve0", "pump1", "pump3", "boiler2"}))
        << "unsorted: as they are";
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(v.SortColumn(), -1);
    // Values compare as numbers, another column starts ascending.
    click(colMax);
    EXPECT_EQ(order(), (std::vector<std::string>{"valve0", "pump1", "boiler2", "pump3"}));
    EXPECT_EQ(Cell(v, 0, colNo), "1") << "the numbers follow the positions";
    // Column 0 is never compared.
    v.HeaderClicked(colNo);
    EXPECT_EQ(order(), (std::vector<std::string>{"valve0", "pump1", "boiler2", "pump3"}));
}

TEST_F(GridCommands, CtrlCCopiesTheGridTabSeparated) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    v.AppendRow(Tree.AddTag("temp"));
    v.AppendRow(Tree.AddTag("flag", stDigital, 0));
    // A hidden column is left out of the copy: the header line below has nine names and none for
    // the average.
    v.vst->setColumnHidden(colAverage, true);
    v.vst->setFocus();
    // A known text goes in first, so a copy that did nothing could not pass on what was left on
    // the clipboard.
    QApplication::clipboard()->setText("old");
    QTest::keyClick(v.vst, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), "No\tDevice\tTag Name\tTime\tValue\tUnit\tMax\tMin\tP-P");
    // Nothing read yet: both rows show the no-sample mark.
    EXPECT_EQ(lines[1].toStdString(), "1\tPort_TestMeter\ttemp\t\t--\tdegC\t-\t-\t-");
    EXPECT_EQ(lines[2].toStdString(), "2\tPort_TestMeter\tflag\t\t--\t-\t-\t-\t-");
}

TEST_F(GridCommands, RowColoursResetAndTheUpdateSwitch) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    Reports.Watch(v);
    for (const char* name : {"A", "B", "C"})
        v.AppendRow(Tree.AddTag(name));
    // The colour dialog with no row selected changes nothing and reports nothing.
    auto answerColour = [](const QColor& color, bool ok) {
        // The dialog blocks the trigger that opens it, so the timer is started first and answers
        // from inside the dialog's event loop. It polls until a colour dialog is the active modal
        // window, and stops itself before it accepts or rejects.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, color, ok] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            dialog->setCurrentColor(color);
            ok ? dialog->accept() : dialog->reject();
        });
        timer->start(5);
    };
    answerColour(QColor(1, 2, 3), true);
    v.miRowColour->trigger();
    EXPECT_EQ(Reports.Count, 0);
    v.SelectRows({0, 2});
    answerColour(QColor(0x11, 0x22, 0x33), false);
    v.miRowColour->trigger();
    EXPECT_FALSE(v.Row(0)->UserColorSet) << "cancelled";
    answerColour(QColor(0x11, 0x22, 0x33), true);
    v.miRowColour->trigger();
    EXPECT_TRUE(v.Row(0)->UserColorSet);
    EXPECT_FALSE(v.Row(1)->UserColorSet);
    // The stored colour has red in the low byte: 0x11 + 0x2200 + 0x330000 = 0x332211, the reverse
    // of the order in QRgb.
    EXPECT_EQ(v.Row(2)->UserColor, 0x332211);
    // One report for the two rows coloured; the cancelled dialog and the one without a selection
    // gave none.
    EXPECT_EQ(Reports.Count, 1);
    v.SelectRows({2});
    v.miDefaultRowColour->trigger();
    EXPECT_FALSE(v.Row(2)->UserColorSet);
    EXPECT_TRUE(v.Row(0)->UserColorSet);
    EXPECT_EQ(Reports.Count, 2);

    v.Row(1)->Maximum = 5;
    v.Row(1)->Minimum = 1;
    v.Row(1)->AverageStarted = true;
    // The test selected row 2 last, yet row 1 is reset: the command does not keep to the
    // selection.
    v.miInitValue->trigger();
    EXPECT_TRUE(v.Row(1)->StatisticsUnset());
    EXPECT_FALSE(v.Row(1)->AverageStarted);

    v.Row(0)->Updated = true;
    EXPECT_TRUE(v.ShowUpdate());
    v.miUpdate->trigger();
    EXPECT_FALSE(v.ShowUpdate());
    EXPECT_FALSE(v.Row(0)->Updated) << "the highlight goes with the switch";
    EXPECT_EQ(Reports.Count, 3);
}

TEST_F(GridCommands, TheCloseBoxAsksTheHostAndPressesSelectTheViewNode) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    struct THost {
        std::vector<std::pair<void*, int>> Closes;
        std::vector<void*> Selects;
        void Close(void* pinz, int reason) { Closes.emplace_back(pinz, reason); }
        void Select(void* node, QWidget*) { Selects.push_back(node); }
    } host;
    // Only its address matters: it stands for the tree node and has to come back unchanged in
    // Select.
    int node = 0;
    QTreeView viewTree;
    v.SetCloseRequest(MakeClosure<TViewCloseRequest, &THost::Close>(&host));
    v.SetSelectNode(MakeClosure<TViewSelectNode, &THost::Select>(&host));
    v.SetViewNode(&node, &viewTree);
    // The close is turned into a request to the host, so the window must stay visible and exactly
    // one request, with reason 0, must arrive.
    v.close();
    EXPECT_TRUE(v.isVisible()) << "the host removes the view";
    ASSERT_EQ(host.Closes.size(), 1u);
    EXPECT_EQ(host.Closes[0].second, 0);
    QTest::mouseClick(v.vst->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(host.Selects.size(), 1u);
    EXPECT_EQ(host.Selects[0], &node);
}

// A host panel in design state records the presses the docked grid passes on.
class TDesignPanel : public QWidget {
public:
    std::vector<std::pair<int, QPoint>> Events;

protected:
    void mousePressEvent(QMouseEvent* e) override { Events.emplace_back(e->type(), e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        Events.emplace_back(e->type(), e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override { Events.emplace_back(e->type(), e->position().toPoint()); }
};

TEST_F(GridCommands, ADockedGridPassesPressesToAHostInDesignMode) {
    TDesignPanel panel;
    panel.resize(600, 400);
    panel.show();
    panel.setProperty(DesignStateProperty, true);
    auto* v = new TfrmGridView(&panel);
    v->RunMode = 2;
    v->SetClientAlign(true);
    v->AppendRow(Tree.AddTag("A"));
    QWidget* rows = v->vst->viewport();
    const int header = v->vst->header()->height();
    // The left button's drag gives a press, a move and a release, and the right click a press and
    // a release: five events in all.
    QTest::mousePress(rows, Qt::LeftButton, {}, QPoint(30, 5));
    QTest::mouseMove(rows, QPoint(40, 8));
    QTest::mouseRelease(rows, Qt::LeftButton, {}, QPoint(40, 8));
    QTest::mouseClick(rows, Qt::RightButton, {}, QPoint(50, 9));
    ASSERT_EQ(panel.Events.size(), 5u);
    // The events are sent in coordinates of the rows' viewport but must arrive in those of the
    // panel, so the viewport's offset is added to the expected positions.
    const QPoint offset = rows->mapTo(&panel, QPoint(0, 0));
    EXPECT_GE(offset.y(), header) << "the grid fills the panel: its rows begin below the header";
    EXPECT_EQ(panel.Events[0], std::make_pair(int(QEvent::MouseButtonPress), QPoint(30, 5) + offset));
    EXPECT_EQ(panel.Events[1].first, int(QEvent::MouseMove));
    EXPECT_EQ(panel.Events[2], std::make_pair(int(QEvent::MouseButtonRelease), QPoint(40, 8) + offset));
    EXPECT_EQ(panel.Events[3].first, int(QEvent::MouseButtonPress));
    EXPECT_EQ(panel.Events[4].first, int(QEvent::MouseButtonRelease));
    EXPECT_TRUE(v->SelectedRows().empty()) << "the host, not the grid, takes the presses";
    // The grid follows the property without being told: the next click selects row 0 and adds
    // nothing to the panel's five events.
    panel.setProperty(DesignStateProperty, false);
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(30, 5));
    EXPECT_EQ(panel.Events.size(), 5u) << "out of design mode the grid keeps its presses";
    EXPECT_EQ(v->SelectedRows(), std::vector<int>{0});
    // Deleted by hand while the panel still exists; a child's destructor takes it off its parent's
    // list, so the panel does not delete it again.
    delete v;
}

} // namespace
