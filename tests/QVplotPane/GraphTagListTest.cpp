// The graph's tag list and series: rows from the host's tree, duplicates, refused nodes, the
// digital axes by the share, check boxes, the list's keys and deletions while running.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "ClsChartPlot.h"
#include "ClsGradient.h"
#include "FormViewer.h"
#include "GraphFixture.h"
#include "QVDateTime.h"

namespace {

// Adds rows to the graph the way the host does, by selecting nodes in the tag tree and handing its
// view to AddRows, and then reads the result back from the rows, the list model, the series and
// the chart's layout. A row, its series and its number in the list depend on its position, so
// adding, moving and deleting must keep them in step. Tests that run the graph make the tags' maps
// before DAQRun, and tests that measure pixels call RefreshChart first, because positions are
// valid only after a layout.
class GraphTagList : public ::testing::Test {
protected:
    void Drop(const std::vector<const TLinkIOData*>& records) {
        Tree.Select(records);
        W.Window->AddRows(&Tree.View);
    }
    THostTagTree Tree;
    TGraphWindow W{&Tree};
};

TEST_F(GraphTagList, DroppedTagsGetTheRowColoursInTurn) {
    TLinkIOData* a = Tree.AddTag("A");
    TLinkIOData* b = Tree.AddTag("B");
    TLinkIOData* c = Tree.AddTag("C");
    Drop({a, b, c});
    TfrmViewer& v = *W.Window;
    ASSERT_EQ(v.RowCount(), 3);
    // A TColor holds blue in the high byte and red in the low one, so 0xFFFF00 is aqua and not
    // yellow.
    const TColor expected[3] = {0x00FF00, 0xFFFF00, 0xFF00FF}; // lime, aqua, fuchsia
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v.Row(i)->Color, expected[i]);
        // Index 0 belongs to the placeholder series, so three rows give four series.
        EXPECT_EQ(v.SeriesAt(i + 1), v.Row(i)->Series) << "a row's series is its position + 1";
        EXPECT_EQ(v.Row(i)->Series->pen().color(), QvColor(expected[i]));
        EXPECT_TRUE(v.Row(i)->SourceNode.isValid());
    }
    EXPECT_EQ(v.SeriesCount(), 4) << "with the placeholder";
    EXPECT_EQ(v.Rows->index(1, 2).data().toString(), "Port_TestMeter") << "device prefix and model";
    EXPECT_EQ(v.Rows->index(1, 3).data().toString(), "B");
    // The first column is the position counted from 1: model row 2 shows "3".
    EXPECT_EQ(v.Rows->index(2, 0).data().toString(), "3");
}

TEST_F(GraphTagList, GroupAndVideoNodesAreRefusedAndADuplicateAsksFirst) {
    TLinkIOData* a = Tree.AddTag("A<i>");
    TLinkIOData* video = Tree.AddTag("Camera", stVideo);
    // All three nodes come in one selection, so the refused ones must be skipped without stopping
    // the tag after them.
    Drop({Tree.Group(0), video, a});
    ASSERT_EQ(W.Window->RowCount(), 1);
    EXPECT_EQ(W.Window->Row(0)->Source, a);
    {
        // Each block has a TBoxAnswer of its own, so each count of questions starts at zero.
        TBoxAnswer cancel(false);
        Drop({a});
        EXPECT_EQ(cancel.Asked, 1);
        EXPECT_TRUE(cancel.LastText.contains("A&lt;i&gt;")) << "the name as text, not markup";
        EXPECT_EQ(W.Window->RowCount(), 1) << "Cancel adds nothing";
    }
    {
        TBoxAnswer ok(true);
        Drop({a});
        EXPECT_EQ(ok.Asked, 1);
        EXPECT_EQ(W.Window->RowCount(), 2) << "OK adds a second row";
    }
    TGraphMaps maps;
    ASSERT_TRUE(maps.Make(*a->IO));
    ASSERT_TRUE(W.Window->DAQRun());
    Drop({Tree.AddTag("Late")});
    EXPECT_EQ(W.Window->RowCount(), 2) << "nothing is added while running";
    QMimeData mime;
    QDragEnterEvent foreign(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(W.Window->Chart(), &foreign);
    EXPECT_FALSE(foreign.isAccepted()) << "drags from anything but the host's tag list are refused";
}

TEST_F(GraphTagList, DigitalAxesShareTheBandBelowTheLeftAxis) {
    TfrmViewer& v = *W.Window;
    // A tall window keeps the rounding to whole pixels below the tolerance of one percent used for
    // the shares.
    W.Host.resize(800, 700);
    v.setGeometry(0, 0, 780, 680);
    TLinkIOData* analog = Tree.AddTag("Level");
    TLinkIOData* d1 = Tree.AddTag("Pump", stDigital, 0);
    Tree.AddOnOff(d1);
    TLinkIOData* d2 = Tree.AddTag("Valve", stDigital, 0);
    Drop({analog, d1});
    v.RefreshChart();
    ASSERT_EQ(v.DigitalRects().size(), 1u);
    // Shares of the plotting height: from the top of the left axis to the bottom of the last
    // digital axis.
    auto share = [&](QCPAxisRect* rect) {
        // The total runs from the top of the main rectangle to the bottom of the last digital one,
        // so it stays right when a second digital axis is added.
        const double total = v.DigitalRects().back()->rect().bottom() - v.MainRect()->rect().top();
        return rect->rect().height() / total;
    };
    EXPECT_NEAR(share(v.DigitalRects()[0]), 0.30, 0.01) << "the digital share, 30 %";
    EXPECT_NEAR(share(v.MainRect()), 0.70, 0.01) << "the left axis ends at 70 %";
    // QRect::bottom() is the last row inside the rectangle, so rectangles that touch differ by
    // one; the tolerance allows for it.
    EXPECT_NEAR(v.DigitalRects()[0]->rect().top(), v.MainRect()->rect().bottom(), 1)
        << "right below the left axis";
    ASSERT_NE(v.TimeStrip(), nullptr);
    EXPECT_EQ(v.TimeStrip()->rect().height(), 0) << "the time labels' strip has no plotting height";
    QCPAxis* axis = v.DigitalRects()[0]->axis(QCPAxis::atLeft);
    // The range leaves half a unit below 0 and above 1, so neither state is drawn on the edge of
    // the axis.
    EXPECT_EQ(axis->range(), QCPRange(-0.5, 1.5));
    // dynamicCast gives a null pointer for a ticker of another type, which the assertion catches
    // before the labels are read.
    auto labels = axis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->ticks().value(0), "OFF");
    EXPECT_EQ(labels->ticks().value(1), "ON");
    EXPECT_EQ(v.Row(1)->Series->valueAxis(), axis);

    Drop({d2});
    v.RefreshChart();
    ASSERT_EQ(v.DigitalRects().size(), 2u);
    // The digital share is divided, not added up: 30 % over two axes is 15 % each, and the left
    // axis keeps its 70 %.
    EXPECT_NEAR(share(v.DigitalRects()[0]), 0.15, 0.01) << "two digital tags: 15 % each";
    EXPECT_NEAR(share(v.DigitalRects()[1]), 0.15, 0.01);
    EXPECT_NEAR(v.DigitalRects()[1]->rect().bottom(), v.TimeStrip()->rect().top(), 1)
        << "the last ends at 100 %, above the time labels";
    // The strip's labels lie in its margin, outside rect(), so outerRect() is what must fit into
    // the chart.
    EXPECT_LT(v.TimeStrip()->outerRect().bottom(), v.Chart()->height()) << "inside the chart";

    v.SetRowChecked(1, false);
    EXPECT_FALSE(v.Row(1)->Series->visible()) << "unticking hides the series";
    ASSERT_EQ(v.DigitalRects().size(), 1u) << "and removes its digital axis";
    // DigitalRects counts only ticked digital rows. With row 1 hidden, row 2 moves up to the first
    // rectangle, so a row's position cannot serve as an index here.
    EXPECT_EQ(v.Row(2)->Series->valueAxis(), v.DigitalRects()[0]->axis(QCPAxis::atLeft));
}

TEST_F(GraphTagList, CtrlCCopiesTheRowsTabSeparated) {
    Drop({Tree.AddTag("A"), Tree.AddTag("B")});
    // The list handles the key itself, so it gets the focus first.
    W.Window->vst->setFocus();
    QTest::keyClick(W.Window->vst, Qt::Key_C, Qt::ControlModifier);
    // Skipping empty parts keeps a line end after the last row from counting as a third line.
    const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Ten columns give nine tabs, and empty cells keep theirs so that the columns line up when
    // pasted. The "--" stands in the data column because nothing has been read.
    EXPECT_EQ(lines[0], "1\t\tPort_TestMeter\tA\t\t--\tdegC\t\t\t");
    EXPECT_EQ(lines[1].split('\t').value(3), "B");
}

TEST_F(GraphTagList, DeletionsWaitForTheStop) {
    TGraphMaps maps;
    TLinkIOData* a = Tree.AddTag("A");
    TLinkIOData* b = Tree.AddTag("B");
    ASSERT_TRUE(maps.Make(*a->IO));
    ASSERT_TRUE(maps.Make(*b->IO));
    Drop({a, b});
    TfrmViewer& v = *W.Window;
    ASSERT_TRUE(v.DAQRun());
    EXPECT_FALSE(v.Delete1->isEnabled());
    EXPECT_FALSE(v.Clear1->isEnabled());
    // The Delete key and ClearRows do not pass through the disabled menu actions, so both are
    // tried here to show that they refuse on their own.
    v.vst->selectAll();
    QTest::keyClick(v.vst, Qt::Key_Delete);
    v.ClearRows();
    EXPECT_EQ(v.RowCount(), 2) << "nothing is deleted while running";
    // The host's notice of a deleted tag comes at any time: the worker pauses around it.
    v.RemoveRowsOf(a);
    ASSERT_EQ(v.RowCount(), 1);
    EXPECT_EQ(v.Row(0)->Source, b);
    // Row b was added second; with a gone it has to take reader index 0, so that the samples read
    // next still reach the right row.
    EXPECT_EQ(v.Row(0)->ReaderIndex, 0);
    // Recorded only after the removal, so a point in the series proves that the worker went on
    // reading.
    ASSERT_TRUE(maps.Record(*b->IO, DateTimeNow(), 42, 1));
    ASSERT_TRUE(WaitForEvents([&] { return PointCount(v, 0) >= 1; }, 10000)) << "the rest keeps running";
    v.DAQStop();
    EXPECT_TRUE(v.Delete1->isEnabled());
    v.vst->selectAll();
    QTest::keyClick(v.vst, Qt::Key_Delete);
    EXPECT_EQ(v.RowCount(), 0);
}

TEST_F(GraphTagList, FlowLabelsFollowTheNewestValueAndSnapBackInside) {
    TfrmViewer& v = *W.Window;
    TLinkIOData2* row = v.AddTagRow(Tree.AddTag("Level"), 0x00FF00);
    // TimeKey turns the window's start into a key of the time axis; 5 beyond it lies inside the
    // visible window.
    row->Series->addData(TfrmViewer::TimeKey(v.Config().WindowStart) + 5, 120);
    v.SetShowFlowTagName(true);
    v.RefreshChart();
    QCPItemText* label = row->FlowLabel;
    ASSERT_TRUE(label->visible());
    EXPECT_EQ(label->text(), "Level : 120.0 degC");
    const double y = v.Chart()->yAxis->coordToPixel(120);
    const QPointF at = label->position->pixelPosition();
    // The label's position is its top edge, so half the text height and 2 pixels of padding are
    // added to reach its middle, which must be level with the value.
    EXPECT_NEAR(at.y() + QFontMetrics(label->font()).height() / 2.0 + 2, y, 2) << "beside the newest value";
    // Five pixels in from the corner, so that the press hits the label and starts a drag.
    const QPoint grab = (at + QPointF(5, 5)).toPoint();
    QTest::mousePress(v.Chart(), Qt::LeftButton, {}, grab);
    // 2000 pixels take the label far past the chart's right edge, which forces the snap back on
    // release.
    QTest::mouseMove(v.Chart(), grab + QPoint(2000, 0));
    QTest::mouseRelease(v.Chart(), Qt::LeftButton, {}, grab + QPoint(2000, 0));
    EXPECT_TRUE(row->LabelPlaced);
    // The label is as wide as its text plus the padding on both sides; taken from the chart's
    // width, that gives the rightmost x at which all of it still shows.
    const int width = QFontMetrics(label->font()).horizontalAdvance(label->text()) + label->padding().left() +
                      label->padding().right();
    EXPECT_EQ(int(label->position->pixelPosition().x()), v.Chart()->width() - width)
        << "back inside the chart";
    // A newer value would move a label that follows the series; LabelPlaced holds this one at the
    // place chosen by the drag.
    row->Series->addData(TfrmViewer::TimeKey(v.Config().WindowStart) + 6, 10);
    v.RefreshChart();
    EXPECT_EQ(int(label->position->pixelPosition().x()), v.Chart()->width() - width)
        << "it stays where it was put";
    v.Config().LeftMax = 50;
    v.Config().LeftAxisAutomatic = false; // a fixed axis the value can leave
    v.ApplyAxes();
    row->Series->addData(TfrmViewer::TimeKey(v.Config().WindowStart) + 7, 90);
    // Clearing the flag lets the label follow its value again, so 90 on an axis ending at 50 can
    // hide it.
    row->LabelPlaced = false;
    v.RefreshChart();
    EXPECT_FALSE(label->visible()) << "a newest value above the left axis hides the label";
}

TEST_F(GraphTagList, RowsMoveResetAndToggleAllTogether) {
    TLinkIOData* a = Tree.AddTag("A");
    TLinkIOData* b = Tree.AddTag("B");
    Drop({a, b});
    TfrmViewer& v = *W.Window;
    // Both the current index and the selection are set, so the list has one unambiguous row for
    // the move.
    v.vst->setCurrentIndex(v.Rows->index(1, 0));
    v.vst->selectionModel()->select(v.Rows->index(1, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    v.MoveSelectedRow(-1);
    EXPECT_EQ(v.Row(0)->Source, b);
    // The series order changes with the rows, which keeps the rule of position + 1 after a move.
    EXPECT_EQ(v.SeriesAt(1), v.Row(0)->Series);
    EXPECT_EQ(v.Rows->index(0, 0).data().toString(), "1");
    v.MoveSelectedRow(-1);
    EXPECT_EQ(v.Row(0)->Source, b) << "no row above the first";
    // Extremes are set by hand, since without a run there would be nothing for the reset to clear.
    v.Row(0)->Maximum = 10;
    v.Row(0)->Minimum = 2;
    v.ResetExtremes();
    EXPECT_TRUE(v.Row(0)->ExtremesUnset());
    // Both rows start ticked, so the first call unticks them together and the second brings them
    // back.
    v.ToggleAllRows();
    EXPECT_FALSE(v.Row(0)->Checked);
    EXPECT_FALSE(v.Row(1)->Series->visible());
    v.ToggleAllRows();
    EXPECT_TRUE(v.Row(1)->Series->visible());
}

} // namespace
