// Looking at the graph: the view modes and their tools, the data-display box, the wheel by key
// mode and time format, zoom, panning and undo, and the options of the chart's menu.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ClsChartPlot.h"
#include "FormViewer.h"
#include "GraphFixture.h"

namespace {

class GraphDraw : public ::testing::Test {
protected:
    // The window gets a fixed size and is drawn once before each test, so that pixel positions and
    // plot rectangles taken later belong to an 800 by 600 window.
    void SetUp() override {
        W.Host.resize(820, 620);
        W.Window->setGeometry(0, 0, 800, 600);
        W.Window->RefreshChart();
    }
    TfrmViewer& V() { return *W.Window; }
    // Turns axis values into a chart pixel, with the fraction cut off. The result can lie up to a
    // pixel off the exact place, so tests aim between points and not right at one.
    QPoint Pixel(double key, double value) {
        return {int(V().Chart()->xAxis->coordToPixel(key)), int(V().Chart()->yAxis->coordToPixel(value))};
    }
    // Tree comes first because W is given its address; in reverse order of declaration, W is also
    // destroyed before it.
    THostTagTree Tree;
    TGraphWindow W{&Tree};
};

TEST_F(GraphDraw, ANewWindowAndItsBandsAndThemes) {
    const TGraphConfig& g = V().Config();
    // The window bounds are counted in days, so the difference is multiplied by 86400 to get
    // seconds.
    EXPECT_NEAR((g.WindowEnd - g.WindowStart) * 86400, 60, 1e-6) << "now to now + 1 minute";
    EXPECT_EQ(V().Chart()->xAxis->label(), "Time (hh:mm:ss)");
    EXPECT_TRUE(V().Zoom1->isChecked());
    EXPECT_TRUE(V().btnShowList->isChecked());
    EXPECT_TRUE(V().pnlList->isVisible());
    EXPECT_FALSE(V().btnSimpleXInit->isVisible());
    V().Config().Bands = {{"a", 0x0000FF, 0, 10, 50, 0}, {"b", 0x00FF00, 20, 30, 50, 1}};
    V().ApplyColorBands();
    // The second call has to replace the items of the first. If it only added its own, the count
    // below would be 4.
    V().ApplyColorBands();
    int bands = 0;
    // Bands are told from other chart items, such as the cursor lines, by their object name.
    for (int i = 0; i < V().Chart()->itemCount(); ++i)
        bands += V().Chart()->item(i)->objectName() == "ColorBand";
    EXPECT_EQ(bands, 2) << "applied twice: still two bands";
    V().ApplyTheme(1);
    EXPECT_EQ(V().Chart()->xAxis->basePen().color(), QColor(Qt::black)) << "axis lines black";
    EXPECT_EQ(V().Chart()->xAxis->grid()->pen().color(), QColor(Qt::black)) << "grid lines black";
    EXPECT_EQ(V().vst->palette().color(QPalette::Base), QColor(Qt::white)) << "the tag list white";
}

TEST_F(GraphDraw, ViewModesSwitchTheirTools) {
    struct TCase {
        int mode;
        QCP::SelectionRectMode rect;
        bool cursor, horizontal, box;
    } cases[] = {
        {TfrmViewer::vmZoom, QCP::srmZoom, false, false, false},
        {TfrmViewer::vmAnalysis, QCP::srmNone, true, true, false},
        {TfrmViewer::vmDataDisplay, QCP::srmNone, true, false, true},
    };
    // The same window goes through the modes one after another, so each round also checks that the
    // tools of the mode before it were switched off.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        V().SetViewMode(c.mode);
        EXPECT_EQ(V().Chart()->selectionRectMode(), c.rect) << "zoom only in zoom mode";
        EXPECT_EQ(V().CursorActive, c.cursor);
        EXPECT_EQ(V().DataBoxActive, c.box);
        // The centre of the plot is certainly inside it, so a cursor line that stays hidden is
        // hidden because of the mode and not because of the position.
        const QRect plot = V().MainRect()->rect();
        V().CursorChanged(plot.center().x(), plot.center().y());
        EXPECT_EQ(V().CursorV->visible(), c.cursor);
        EXPECT_EQ(V().CursorH->visible(), c.horizontal)
            << "a cross in data analysis, a vertical line in data display";
        // The plain numbers rely on vmZoom being 0 and vmAnalysis being 1; a change to those
        // constants would make this pick the wrong menu item.
        QAction* item = c.mode == 0 ? V().Zoom1 : c.mode == 1 ? V().DataView1 : V().N1;
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(V().LMDSpeedButton1->text(), item->text());
    }
}

TEST_F(GraphDraw, TheDataBoxFindsAValueOnlyStrictlyBetweenTwoPoints) {
    TLinkIOData2* row = V().AddTagRow(Tree.AddTag("Level"), 0x00FF00);
    row->Series->addData({10, 20, 30}, {1, 2, 3});
    row->SampleDecimals = 1;
    double value = 0;
    // The key 15 lies between the points (10, 1) and (20, 2). The result is 2, the value of the
    // later point, and not the 1.5 that interpolation would give.
    EXPECT_TRUE(TfrmViewer::ValueAtX(row->Series, 15, value));
    EXPECT_EQ(value, 2) << "the right-hand point's value";
    // Keys exactly on a point (20 and 10) count as not found, just like keys before the first
    // point or after the last.
    for (double x : {20.0, 10.0, 5.0, 35.0})
        EXPECT_FALSE(TfrmViewer::ValueAtX(row->Series, x, value)) << x;

    // The points have the plain keys 10 to 30, so the axis is put in buffer mode and set to 0 to
    // 40 by hand to bring them into view.
    V().Config().XAxisMode = xmBuffer;
    V().Chart()->xAxis->setRange(0, 40);
    V().SetViewMode(TfrmViewer::vmDataDisplay);
    V().RefreshChart();
    // 25.3 lies well inside the gap from 20 to 30, so the rounding to a pixel cannot reach a
    // point. The later point's value 3 is shown as 3.0 because of the one sample decimal.
    const QPoint between = Pixel(25.3, 0);
    V().CursorChanged(between.x(), between.y());
    ASSERT_TRUE(V().ChartTool2->visible());
    EXPECT_TRUE(V().ChartTool2->text().contains("Level : 3.0degC")) << V().ChartTool2->text().toStdString();
    // Key 45 is past both the last point at 30 and the end of the axis at 40.
    V().CursorChanged(Pixel(45, 0).x(), between.y());
    EXPECT_FALSE(V().ChartTool2->visible()) << "no value found: the box goes";
}

TEST_F(GraphDraw, WheelStepsByKeyModeAndTimeFormat) {
    // One row is one wheel event; a delta of 120 is one notch up. A step carries over: 0:00:59
    // plus a second is 0:01:00, and 1:00 less a minute is 0:59. A step past a limit is dropped
    // whole: in format 1, 23:59 stays as it is and does not wrap to 0:00, while format 0 goes on
    // to hour 24.
    struct TCase {
        const char* what;
        int format;
        THms window;
        int keyMode;
        int delta;
        THms expected;
        double leftMax;
    } cases[] = {
        {"format 2: 0:00:01 down keeps 1 s", 2, {0, 0, 1}, TfrmViewer::kmCtrl, -120, {0, 0, 1}, 200},
        {"format 2: up from 0:00:59", 2, {0, 0, 59}, TfrmViewer::kmCtrl, 120, {0, 1, 0}, 200},
        {"format 1: 1:00 down", 1, {1, 0, 0}, TfrmViewer::kmCtrl, -120, {0, 59, 0}, 200},
        {"format 1: hours stay below 24", 1, {23, 59, 0}, TfrmViewer::kmCtrl, 120, {23, 59, 0}, 200},
        {"format 2: hours stay below 24", 2, {23, 59, 59}, TfrmViewer::kmCtrl, 120, {23, 59, 59}, 200},
        {"format 0: days of hours", 0, {23, 59, 0}, TfrmViewer::kmCtrl, 120, {24, 0, 0}, 200},
        {"format 0: minutes down with none left", 0, {0, 1, 0}, TfrmViewer::kmCtrl, -120, {0, 1, 0}, 200},
        {"format 4: no change", 4, {0, 1, 0}, TfrmViewer::kmCtrl, 120, {0, 1, 0}, 200},
        {"no key: the window and the left maximum", 2, {0, 1, 0}, TfrmViewer::kmNone, 120, {0, 1, 1}, 201},
        {"Shift: only the left maximum", 2, {0, 1, 0}, TfrmViewer::kmShift, -120, {0, 1, 0}, 199},
        {"Alt: nothing", 2, {0, 1, 0}, TfrmViewer::kmAlt, 120, {0, 1, 0}, 200},
        {"Ctrl+Shift: nothing", 2, {0, 1, 0}, TfrmViewer::kmCtrlShift, 120, {0, 1, 0}, 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row writes the full starting state again, so no result depends on the row before
        // it.
        TGraphConfig& g = V().Config();
        g.Format_Idx = c.format;
        g.Hour = c.window.Hour;
        g.Min = c.window.Min;
        g.Sec = c.window.Sec;
        g.LeftMin = -50;
        g.LeftMax = 200;
        // The key mode is set directly, so the test needs no real key presses.
        V().SetKeyMode(c.keyMode);
        V().WheelZoom(c.delta);
        EXPECT_EQ(g.Hour, c.expected.Hour);
        EXPECT_EQ(g.Min, c.expected.Min);
        EXPECT_EQ(g.Sec, c.expected.Sec);
        EXPECT_DOUBLE_EQ(g.LeftMax, c.leftMax);
        // Picks the rows where the wheel works on the time window, which relies on the numeric
        // order of the key modes. Format 4 is left out because its step does nothing.
        if (c.keyMode <= TfrmViewer::kmCtrl && c.format != 4) {
            const QCPRange x = V().Chart()->xAxis->range();
            // The axis counts in seconds: a window of 0:01:01 must give a length of 61. WindowEnd
            // is kept in days, so TimeKey converts it before it is compared with the right edge.
            EXPECT_NEAR(x.size(), double(g.WindowSeconds()), 1e-6) << "the bottom axis shows the new window";
            EXPECT_NEAR(TfrmViewer::TimeKey(g.WindowEnd), x.upper, 1e-6);
        }
    }
    TGraphConfig& g = V().Config();
    // One step down would take the maximum from 11 to 10, which equals the minimum and would leave
    // an empty range.
    g.LeftMin = 10;
    g.LeftMax = 11;
    V().SetKeyMode(TfrmViewer::kmShift);
    V().WheelZoom(-120);
    EXPECT_DOUBLE_EQ(g.LeftMax, 11) << "undone when it would reach the left minimum";

    // Ctrl+wheel keeps the digital series on the analog series' time range.
    TLinkIOData* digital = Tree.AddTag("Pump", stDigital, 0);
    // AddRows takes the tags that are selected in the view, so the selection has to come first.
    Tree.Select({digital});
    V().AddRows(&Tree.View);
    // Stops the test if there is no digital plot, since the first one is used by index below.
    ASSERT_EQ(V().DigitalRects().size(), 1u);
    V().SetKeyMode(TfrmViewer::kmCtrl);
    V().WheelZoom(120);
    EXPECT_EQ(V().DigitalRects()[0]->axis(QCPAxis::atBottom)->range(), V().Chart()->xAxis->range());
}

TEST_F(GraphDraw, ZoomAndPanningPauseTheDrawingAndUndoResumesIt) {
    V().Config().LeftAxisAutomatic = false; // a fixed left axis, which the undo restores
    V().ApplyAxes();
    V().SetViewMode(TfrmViewer::vmZoom);
    const QRect plot = V().MainRect()->rect();
    const QCPRange before = V().Chart()->xAxis->range();
    // Point a is the upper left corner and b the lower right, 200 by 140 pixels apart. The
    // direction matters: from a to b zooms in, from b to a undoes it.
    const QPoint a = plot.topLeft() + QPoint(100, 60), b = plot.topLeft() + QPoint(300, 200);
    QTest::mousePress(V().Chart(), Qt::LeftButton, {}, a);
    // The stop halfway makes this a real drag with a move inside it, not a jump from press to
    // release.
    QTest::mouseMove(V().Chart(), (a + b) / 2);
    QTest::mouseMove(V().Chart(), b);
    QTest::mouseRelease(V().Chart(), Qt::LeftButton, {}, b);
    EXPECT_TRUE(V().Paused()) << "a zoom pauses the drawing";
    EXPECT_EQ(V().btnDrawRun->property("Picture").toInt(), 1);
    EXPECT_LT(V().Chart()->xAxis->range().size(), before.size());

    QTest::mousePress(V().Chart(), Qt::LeftButton, {}, b);
    QTest::mouseMove(V().Chart(), (a + b) / 2);
    QTest::mouseMove(V().Chart(), a);
    QTest::mouseRelease(V().Chart(), Qt::LeftButton, {}, a);
    EXPECT_FALSE(V().Paused()) << "a drag toward the upper left undoes the zoom and resumes";
    // Undo does not bring back the range saved in before; it puts the right edge at the newest
    // key, as for a running graph.
    EXPECT_NEAR(V().Chart()->xAxis->range().upper, V().XKeyMax(), 1e-6);
    EXPECT_EQ(V().Chart()->yAxis->range(), QCPRange(V().Config().LeftMin, V().Config().LeftMax));

    QTest::mousePress(V().Chart(), Qt::RightButton, {}, a);
    QTest::mouseMove(V().Chart(), a + QPoint(40, 30));
    QTest::mouseRelease(V().Chart(), Qt::RightButton, {}, a + QPoint(40, 30));
    EXPECT_TRUE(V().Paused()) << "panning pauses the drawing";
    EXPECT_FALSE(V().pm1->isVisible()) << "and the menu does not open on that release";
    V().btnDrawRun->click();
    EXPECT_FALSE(V().Paused()) << "the run button resumes";
}

TEST_F(GraphDraw, MenuOptions) {
    // The range is set by hand while the axis is automatic, so 3 and 8 are not yet in the
    // settings. Switching automatic off must copy them there, or the next use of the settings
    // would move the axis.
    V().Chart()->yAxis2->setRange(3, 8);
    V().Config().RightAxisAutomatic = true;
    V().SetRightAutoScale(false);
    EXPECT_EQ(V().Chart()->yAxis2->range(), QCPRange(3, 8)) << "the right axis stays where it was";
    EXPECT_DOUBLE_EQ(V().Config().RightMin, 3);
    EXPECT_DOUBLE_EQ(V().Config().RightMax, 8);
    EXPECT_DOUBLE_EQ(V().Config().LeftMax, 200) << "the left range stays";

    V().SetShowTagName(true);
    EXPECT_TRUE(V().Chart()->legend->visible());
    EXPECT_TRUE(V().ShowTagVisible1->isEnabled());
    V().SetShowTagName(false);
    EXPECT_FALSE(V().ShowTagVisible1->isEnabled());

    // A state text of four or more characters widens the right margin to 50 pixels.
    TLinkIOData* pump = Tree.AddTag("Pump", stDigital, 0);
    Tree.AddOnOff(pump);
    // Seven characters, which is over the limit of four. The point added below has the value 1, so
    // this is the state text that belongs to it.
    Tree.Tag(pump).Values[1].Name = "RUNNING";
    TLinkIOData2* row = V().AddTagRow(pump, 0x00FF00);
    row->Series->addData(1, 1);
    V().SetShowData(true);
    V().RefreshChart();
    V().RefreshChart();
    EXPECT_EQ(V().MainRect()->minimumMargins().right(), 50);
    V().SetShowData(false);
    V().RefreshChart();
    // Without the data texts the margin goes back to 35, so the wider one does not stick.
    EXPECT_EQ(V().MainRect()->minimumMargins().right(), 35);
}

} // namespace

namespace {

// The time labels of a narrow or wide graph, over a short or long window: none overlaps the next,
// and a wide graph still shows several.
TEST(GraphTimeAxis, LabelsNeverOverlap) {
    struct TCase {
        int width;
        double seconds;
        const char* format;
    } cases[] = {{160, 60, "hh:nn:ss"},    {240, 600, "hh:nn:ss"}, {320, 3600, "nn:ss:zzz"},
                 {240, 86400, "dd:hh:nn"}, {1200, 60, "hh:nn:ss"}, {1200, 3600, "nn:ss:zzz"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " px, " + std::to_string(c.seconds) + " s, " + c.format);
        // Each case builds its own tree and window, so no size or time format carries over.
        THostTagTree tree;
        TGraphWindow w{&tree};
        w.Host.resize(c.width + 20, 420);
        w.Window->setGeometry(0, 0, c.width, 400);
        w.Window->SetTimeFormat(c.format);
        QCPAxis* axis = w.Window->Chart()->xAxis;
        axis->setRange(1000, 1000 + c.seconds);
        // The ticks and their labels are worked out when the chart is drawn. Read before this
        // call, they would still belong to the old range and size.
        w.Window->RefreshChart();
        const QVector<double> ticks = axis->tickVector();
        const QVector<QString> labels = axis->tickVectorLabels();
        ASSERT_EQ(ticks.size(), labels.size());
        const QFontMetrics metrics(axis->tickLabelFont());
        int shown = 0;
        // Far left of any pixel, so the first label always passes.
        double right = -1e9;
        for (int i = 0; i < ticks.size(); ++i) {
            const double centre = axis->coordToPixel(ticks[i]);
            // The tick list can hold ticks just outside the visible range. Their labels are not
            // drawn and must not count as neighbours.
            if (centre < axis->axisRect()->left() || centre > axis->axisRect()->right())
                continue;
            // A label is centred on its tick. One of 50 pixels at 100 covers 75 to 125, so the
            // next of the same width may stand at 160, where it starts at 135, but not at 140,
            // where it starts at 115.
            const double half = metrics.horizontalAdvance(labels[i]) / 2.0;
            EXPECT_GT(centre - half, right) << labels[i].toStdString() << " runs into the label before it";
            right = centre + half;
            ++shown;
        }
        // Without this, an axis with no labels at all would pass the overlap check.
        EXPECT_GE(shown, 1);
        if (c.width >= 1200) {
            EXPECT_GE(shown, 4) << "a wide graph keeps several labels";
        }
    }
}

} // namespace
