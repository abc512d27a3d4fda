// The vertical trend chart on real data files: time up the left axis and values along the bottom
// one, paging from position 100, the wheel by modifier, the settings' X Axis page, X Auto Scale,
// the calculation band across the time axis, digital channels side by side, and its layout in
// projects written and read back by the program's project writer and reader.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsProjectFile.h"
#include "FormGraphCfg.h"
#include "LensDatabases.h"
#include "LensTrendRig.h"

namespace lens {

using namespace trendrig;

namespace {

// Calling this again is harmless, because create_directories accepts a folder that is already
// there. It makes the folder but not the file, and the result lies outside the tests' temporary
// folders, so what is written there outlives the run.
std::string OutKeptPath(const std::string& name) {
    const std::string dir = std::string(QV_KEPT_DIR) + "/lens-charts";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// Drives the modal settings dialog from inside a test. The handler is handed to WhenModal before
// SetCfgClick opens the dialog, since code after that call doesn't run until the dialog is closed.
// The handler lets the caller edit the controls and then presses OK. The cast is unchecked and
// relies on DialogName belonging to a TfrmGraphCfg.
bool VerticalSettings(TfrmGraph& chart, const std::function<void(TfrmGraphCfg&)>& edit) {
    WhenModal(QString::fromLatin1(TfrmGraphCfg::DialogName), [&](QWidget* w) {
        auto& d = *static_cast<TfrmGraphCfg*>(w);
        edit(d);
        d.btnOk->click();
    });
    return chart.SetCfgClick();
}

// 10:00:00 to 10:05:00, and 10:00:00 to 10:01:30.
void WritePagingLog(TTrendRig& rig) {
    // The two lengths are chosen for the scroll bar. With a page of 60 s, P's 300 s leave a
    // maximum of 240, above the opening position of 100, and S's 90 s leave 30, below it.
    TQdfFile f;
    TQdfChannel channel;
    channel.TagName = "P";
    channel.Records = {{At10(0), 1, 1, "", 1}, {At10(150), 2, 1, "", 1}, {At10(300), 3, 1, "", 1}};
    f.Channels.push_back(channel);
    TQdfChannel shortOne;
    shortOne.TagName = "S";
    shortOne.Records = {{At10(0), 1, 1, "", 1}, {At10(90), 2, 1, "", 1}};
    f.Channels.push_back(shortOne);
    f.Write(rig.File("p.qdf"));
    rig.Load(rig.File("p.qdf"));
}

// Gives the height of a time in whole pixels, so that it can be compared exactly with the integer
// positions of mouse events. The time axis here is yAxis, hence no use of xAxis.
int TimePixel(const TfrmGraph& chart, double key) {
    return int(std::lround(chart.Chart1->yAxis->coordToPixel(key)));
}

} // namespace

TEST(LensVerticalChart, ANewChartHasTheValueAxisAcrossTheTimeAxisUpAndNoLegend) {
    TTrendRig rig;
    rig.Program.WriteConfig("[QLens]\nShowTagPanel=1\n");
    TfrmGraph& chart = rig.Open(true);
    EXPECT_EQ(chart.Chart1->xAxis->range(), QCPRange(0, 100));
    EXPECT_EQ(chart.Chart1->xAxis->label(), QStringLiteral("Value"));
    EXPECT_EQ(chart.Chart1->yAxis->label(), QStringLiteral("Time (hh.mm.ss)"));
    EXPECT_FALSE(chart.Chart1->yAxis->rangeReversed()) << "the oldest time at the bottom";
    EXPECT_FALSE(chart.Chart1->yAxis2->visible()) << "no right axis";
    EXPECT_FALSE(chart.Chart1->legend->visible());
    EXPECT_TRUE(chart.ShowTagName1->isChecked()) << "the item keeps its mark";
    EXPECT_EQ(chart.Config.LegendPosition, 0);
    EXPECT_FALSE(chart.Config.LegendCustom);
    EXPECT_EQ(chart.YAutoScale1->text(), QStringLiteral("X Auto Scale"));
    EXPECT_FALSE(chart.YAutoScaleRight1->isVisible());
    EXPECT_EQ(chart.sbData->orientation(), Qt::Vertical);
    EXPECT_EQ(chart.Channels().count, 0);
    EXPECT_EQ(chart.WindowType, TFormRUI::wtGraph);
    // the legend stays hidden when its item is toggled
    chart.ShowTagName1->trigger();
    // The second trigger brings a checkable item back to the state it had before the first, which
    // is why the tick is expected again below.
    chart.ShowTagName1->trigger();
    EXPECT_TRUE(chart.ShowTagName1->isChecked());
    EXPECT_FALSE(chart.Chart1->legend->visible());
}

TEST(LensVerticalChart, PointsAreValueAcrossAndTimeUpForEveryKindWithItsGaps) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open(true);
    // The order of the tags fixes the channel indexes used below: the host channel is 0 and the
    // H4LS stairs are 3.
    rig.Drop({"PT-101", "R160-A", "R16-A", "line.h4d"});
    // An assertion rather than an expectation, because the loop goes on to use SeriesOf(0) to
    // SeriesOf(3).
    ASSERT_EQ(chart.Channels().count, 4);
    for (int i = 0; i < 4; ++i) {
        // the H4LS stairs on an axis of their own beside the value axis, time still up
        const bool stairs = chart.ChannelData(i).Stairs;
        EXPECT_EQ(stairs, i == 3);
        EXPECT_EQ(chart.SeriesOf(i)->keyAxis()->orientation(), Qt::Vertical) << i;
        EXPECT_EQ(chart.SeriesOf(i)->valueAxis()->axisType(), QCPAxis::atBottom) << i;
        EXPECT_EQ(chart.SeriesOf(i)->keyAxis() == chart.Chart1->yAxis, !stairs) << i;
    }
    // the host channel: value 2.5 at 10:00:10 lies 2.5 along the bottom axis, at 10:00:10's height
    TSeriesGraph* host = chart.SeriesOf(0);
    // Points are held sorted by key, so the one after the first is the record at 10:00:10.
    const QCPGraphData second = *(host->data()->constBegin() + 1);
    EXPECT_NEAR(second.key, At10(10), 1e-9);
    EXPECT_EQ(second.value, 2.5);
    // QCustomPlot takes key and value in that order and returns x and y. With a vertical key axis
    // the value therefore ends up in x and the time in y, which the next two checks confirm
    // against the axes themselves.
    const QPointF pixel = host->coordsToPixels(second.key, second.value);
    EXPECT_NEAR(pixel.x(), chart.Chart1->xAxis->coordToPixel(2.5), 1e-6);
    EXPECT_NEAR(pixel.y(), chart.Chart1->yAxis->coordToPixel(At10(10)), 1e-6);
    // decimals -1 at 10:00:20: a gap at its time
    const QCPGraphData third = *(host->data()->constBegin() + 2);
    EXPECT_NEAR(third.key, At10(20), 1e-9);
    // NaN compares unequal even to itself, so an equality check could not work here. QCustomPlot
    // interrupts a graph's line at a NaN value, which makes the gap.
    EXPECT_TRUE(std::isnan(third.value));
}

TEST(LensVerticalChart, TheScrollBarAtTheRightOpensAtPositionHundredAndItsTopShowsTheLastPage) {
    TTrendRig rig;
    WritePagingLog(rig);
    TfrmGraph& chart = rig.Open(true);
    // Set before any comparison, because TimeText writes in the ticker's pattern and the expected
    // texts below use colons and seconds.
    chart.TimeTicker()->SetPattern(QStringLiteral("hh:nn:ss"));
    rig.Drop({"P"});
    ASSERT_FALSE(chart.sbData->isHidden());
    // One bar step is one second: 300 s of data less the 60 s page leave 240 positions below the
    // top one.
    EXPECT_EQ(chart.sbData->maximum(), 240);
    EXPECT_EQ(chart.sbData->value(), 100);
    // The position counts seconds back from the newest time, as the bar's top is the latest page.
    // At 100 the page ends at 10:05:00 less 100 s, which is 10:03:20, and starts 60 s earlier at
    // 10:02:20. At 240 it ends at 10:01:00 and starts with the first record.
    const struct {
        int Position;
        const char* Lower;
        const char* Upper;
    } cases[] = {
        {-1, "10:02:20", "10:03:20"}, // as opened
        {0, "10:04:00", "10:05:00"},
        {240, "10:00:00", "10:01:00"},
        {100, "10:02:20", "10:03:20"},
    };
    for (const auto& c : cases) {
        // A negative position leaves the bar alone, so the first row checks the page the drop
        // itself produced. The last row comes back to 100 by way of setValue and must give the
        // same page.
        if (c.Position >= 0)
            chart.sbData->setValue(c.Position);
        EXPECT_EQ(chart.TimeText(chart.Chart1->yAxis->range().lower), c.Lower) << c.Position;
        EXPECT_EQ(chart.TimeText(chart.Chart1->yAxis->range().upper), c.Upper) << c.Position;
    }
    // a maximum below 100: the position is the maximum, the first page
    chart.RemoveAllChannels();
    // S is dropped on an emptied chart so that P's longer time range no longer counts. 90 s less
    // 60 s give a maximum of 30, and the opening position of 100 is cut to it.
    rig.Drop({"S"});
    EXPECT_EQ(chart.sbData->maximum(), 30);
    EXPECT_EQ(chart.sbData->value(), 30);
    EXPECT_EQ(chart.TimeText(chart.Chart1->yAxis->range().lower), "10:00:00");
    EXPECT_EQ(chart.TimeText(chart.Chart1->yAxis->range().upper), "10:01:00");
}

TEST(LensVerticalChart, TheWheelStepsNothingAloneTheSpanWithCtrlAndTheValueMaximumWithShift) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open(true);
    chart.ValueRangeChosen(); // as a saved chart: the value axis keeps its range
    rig.Drop({"PT-101"});
    // A delta of 120 is one notch of a usual wheel. Shift moves LeftMax by 1, from 100 to 101.
    // From 1 a step down would reach 0, the minimum, and leave an empty range, so LeftMax stays at
    // 1. Ctrl and Shift together change neither span nor maximum.
    const struct {
        Qt::KeyboardModifiers Keys;
        int Delta;
        double LeftMin, LeftMax;
        TSpan After;
        double LeftMaxAfter;
    } cases[] = {
        {Qt::NoModifier, 120, 0, 100, {0, 1, 0}, 100},
        {Qt::NoModifier, -120, 0, 100, {0, 1, 0}, 100},
        {Qt::ControlModifier, 120, 0, 100, {0, 2, 0}, 100},
        {Qt::ShiftModifier, 120, 0, 100, {0, 1, 0}, 101},
        {Qt::ShiftModifier, -120, 0, 1, {0, 1, 0}, 1},
        {Qt::AltModifier, 120, 0, 100, {0, 1, 0}, 100},
        {Qt::ControlModifier | Qt::ShiftModifier, 120, 0, 100, {0, 1, 0}, 100},
    };
    for (const auto& c : cases) {
        chart.FormatIdx = 2;
        // The state is put back for each row so that one row's step doesn't leak into the next.
        // The time axis itself is not reset: after the Ctrl row it is still two minutes long, so
        // the Shift row that follows passes only if the wheel step lays the axis out again from
        // Span.
        chart.Span = {0, 1, 0};
        chart.LeftMin = c.LeftMin;
        chart.LeftMax = c.LeftMax;
        // The fields and the drawn axis are separate, so both are set to the row's range before
        // the wheel turns.
        chart.Chart1->xAxis->setRange(c.LeftMin, c.LeftMax);
        Wheel(chart.Chart1, c.Delta, c.Keys);
        EXPECT_EQ(chart.Span, c.After) << "keys " << int(c.Keys) << " delta " << c.Delta;
        EXPECT_EQ(chart.LeftMax, c.LeftMaxAfter) << "keys " << int(c.Keys) << " delta " << c.Delta;
        EXPECT_EQ(chart.Chart1->xAxis->range().upper, c.LeftMaxAfter);
        // Dividing by Second turns the axis' key units into seconds, so the visible length can be
        // compared with the span. The tolerance absorbs rounding in the large time keys.
        EXPECT_NEAR(chart.Chart1->yAxis->range().size() / Second, double(c.After.Seconds()), 1e-3);
    }
}

TEST(LensVerticalChart, PanningWithCtrlMovesOnlyTheTimesAndKeepsTheValueRange) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open(true);
    rig.Drop({"PT-101"});
    const QRect plot = chart.Chart1->axisRect()->rect();
    const QPoint a = plot.center(), b = a + QPoint(60, 40);
    // Both ranges are taken after the drop, because adding the first channel may rescale the value
    // axis and that change must not be mistaken for panning.
    const QCPRange values = chart.Chart1->xAxis->range(), times = chart.Chart1->yAxis->range();
    Mouse(chart.Chart1, QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    // A Qt move event names no button that caused it; the held right button appears in the second,
    // buttons argument. The drag goes both across and up or down, so a value axis that followed it
    // would show a change.
    Mouse(chart.Chart1, QEvent::MouseMove, b, Qt::NoButton, Qt::RightButton, Qt::ControlModifier);
    Mouse(chart.Chart1, QEvent::MouseButtonRelease, b, Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(chart.Chart1->xAxis->range(), values);
    EXPECT_NE(chart.Chart1->yAxis->range(), times);
    // A pan shifts the times without zooming, so the length stays equal apart from rounding.
    EXPECT_NEAR(chart.Chart1->yAxis->range().size(), times.size(), 1e-9);
    // The stored value range must agree with the axis after the drag too, not just the drawn one.
    EXPECT_EQ(chart.LeftMin, values.lower);
    EXPECT_EQ(chart.LeftMax, values.upper);
    // without Ctrl both ways
    Mouse(chart.Chart1, QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton);
    Mouse(chart.Chart1, QEvent::MouseMove, b, Qt::NoButton, Qt::RightButton);
    Mouse(chart.Chart1, QEvent::MouseButtonRelease, b, Qt::RightButton, Qt::NoButton);
    EXPECT_NE(chart.Chart1->xAxis->range(), values);
}

TEST(LensVerticalChart, TheXAxisPageHidesTheRightControlsAndOkSetsTheBottomAxis) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open(true);
    rig.Drop({"PT-101"});
    // The right axis has no controls on show in this chart, yet its range still passes through the
    // dialog. An unusual value shows that OK brings it back unchanged rather than overwriting it.
    chart.RightMin = -7;
    chart.RightMax = 7;
    // The same entries are made in both passes. With automatic off, the typed 0 and 200 become the
    // axis range; with it on, the typed 300 is ignored and the range comes from the series.
    const struct {
        bool Auto;
        const char* Max;
    } cases[] = {{false, "200"}, {true, "300"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(VerticalSettings(chart, [&](TfrmGraphCfg& d) {
            EXPECT_EQ(d.PageControl1->tabText(1), QStringLiteral("X Axis"));
            // isHidden tells whether a control was itself hidden. isVisible would also be false
            // for controls that merely sit on a tab page not in front, so it could not tell the
            // two cases apart.
            for (QWidget* hidden : std::initializer_list<QWidget*>{
                     d.bvlSeparator, d.lblRight, d.cbxRightAuto, d.edtRightMin, d.edtRightMax,
                     d.edtRightTitle, d.cbxRightInvert, d.RadioGroup1})
                EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
            EXPECT_FALSE(d.edtLeftMin->isHidden());
            EXPECT_EQ(d.edtRightMin->text().trimmed(), QStringLiteral("-7.00")) << "still loaded";
            if (!c.Auto) {
                d.PageControl1->setCurrentIndex(1);
                // Lets the page change be laid out and painted before the dialog is grabbed for
                // the image comparison.
                QApplication::processEvents();
                CheckScreenshot(d.grab().toImage(), QStringLiteral("lens_vertical_settings_1.png"));
            }
            d.cbxLeftAuto->setChecked(c.Auto);
            d.edtLeftMin->setText(QStringLiteral("0"));
            d.edtLeftMax->setText(QString::fromLatin1(c.Max));
            d.edtLeftTitle->setText(QStringLiteral("kPa"));
        }));
        EXPECT_EQ(chart.YAutoScale1->isChecked(), c.Auto);
        EXPECT_EQ(chart.Config.LeftAuto, c.Auto);
        EXPECT_EQ(chart.Chart1->xAxis->label(), QStringLiteral("kPa"));
        EXPECT_EQ(chart.RightMin, -7) << "read back";
        if (!c.Auto)
            EXPECT_EQ(chart.Chart1->xAxis->range(), QCPRange(0, 200));
        else { // the host channel's values
            bool found = false;
            // The automatic range is exactly the lowest to the highest value of the channel, with
            // no margin added at either end.
            EXPECT_EQ(chart.Chart1->xAxis->range(), chart.SeriesOf(0)->getValueRange(found));
        }
    }
}

TEST(LensVerticalChart, UntickingXAutoScaleKeepsTheAutomaticRange) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open(true);
    chart.ValueRangeChosen(); // as a saved chart: the value axis keeps its range
    rig.Drop({"PT-101"});
    // The chart starts with automatic scaling off, so the first trigger turns it on and the second
    // one below turns it off.
    chart.YAutoScale1->trigger();
    ASSERT_TRUE(chart.YAutoScale1->isChecked());
    bool found = false;
    const QCPRange values = chart.SeriesOf(0)->getValueRange(found);
    ASSERT_TRUE(found);
    EXPECT_EQ(chart.Chart1->xAxis->range(), values);
    // Guards the rest of the test: if the data happened to span 0 to 100, keeping the automatic
    // range and falling back to the former one would look the same.
    EXPECT_NE(values, QCPRange(0, 100));
    chart.YAutoScale1->trigger();
    EXPECT_FALSE(chart.Config.LeftAuto);
    // Unticking copies the range on show into the stored limits. Without that the axis would jump
    // back to 0 to 100, the limits from before automatic scaling.
    EXPECT_EQ(chart.LeftMin, values.lower);
    EXPECT_EQ(chart.LeftMax, values.upper);
    EXPECT_EQ(chart.Chart1->xAxis->range(), values);
}

TEST(LensVerticalChart, ADragFromOneHeightToAnotherMarksTheBandBetweenTwoTimes) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open(true);
    rig.Drop({"PT-101"});
    chart.SetCursorMode(2);
    const QRect plot = chart.Chart1->axisRect()->rect();
    const int x = plot.center().x();
    // Qt counts pixels downwards, so y0, near the bottom, is the larger number but the earlier
    // time. The drag starts there and goes up, which makes the band's start the earlier of the
    // two.
    const int y0 = plot.bottom() - 40, y1 = plot.top() + 60;
    Mouse(chart.Chart1, QEvent::MouseButtonPress, {x, y0}, Qt::LeftButton, Qt::LeftButton);
    Mouse(chart.Chart1, QEvent::MouseMove, {x, y1}, Qt::NoButton, Qt::LeftButton);
    Mouse(chart.Chart1, QEvent::MouseButtonRelease, {x, y1}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(TimePixel(chart, chart.BandStart()), y0);
    EXPECT_EQ(TimePixel(chart, chart.BandEnd()), y1);
    EXPECT_LT(chart.BandStart(), chart.BandEnd()) << "time runs up";
    // Item positions depend on the laid-out axes, so the plot is drawn once more before the band's
    // pixels are read.
    chart.Chart1->replot();
    // the band spans the plot's width between the two heights
    const QPointF a = chart.ChartTool4->topLeft->pixelPosition(),
                  b = chart.ChartTool4->bottomRight->pixelPosition();
    // Taking minimum and maximum makes the check independent of which named corner is on which
    // side. One is added on the right because QRect::right() is the last pixel inside, one less
    // than left plus width.
    EXPECT_NEAR(std::min(a.x(), b.x()), plot.left(), 1);
    EXPECT_NEAR(std::max(a.x(), b.x()), plot.right() + 1, 1);
    EXPECT_NEAR(std::max(a.y(), b.y()), y0, 1);
    EXPECT_NEAR(std::min(a.y(), b.y()), y1, 1);
    // both texts in the time axis' format, their middles at the two heights
    EXPECT_EQ(chart.rectStartRange->text().toStdString(), chart.TimeText(chart.BandStart()));
    EXPECT_EQ(chart.rectEndRange->text().toStdString(), chart.TimeText(chart.BandEnd()));
    for (const auto& [text, y] : {std::pair{chart.rectStartRange, y0}, std::pair{chart.rectEndRange, y1}}) {
        const double middle =
            (text->topLeft->pixelPosition().y() + text->bottomRight->pixelPosition().y()) / 2;
        EXPECT_NEAR(middle, y, 2);
    }
    // Data Calculate counts the band in the first channel's times
    EXPECT_EQ(FindValueIndex(chart.ChannelData(0).Keys, chart.BandStart(), true) >= 0, true);
}

TEST(LensVerticalChart, TwoDigitalChannelsStandSideBySideRightOfTheValueAxis) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open(true);
    // The analogue tag comes first, so it is series 0 and the digital ones are series 1 and 2.
    // That is why the loop below looks up series j + 1 for rectangle j.
    rig.Drop({"PT-101", "DI-1", "DO-2"});
    chart.Chart1->replot();
    const auto& rects = chart.DigitalAxes().Rects();
    ASSERT_EQ(rects.size(), 2u);
    const QRect main = chart.Chart1->axisRect()->rect();
    // Holds the right edge of the rectangle before. Since it moves on with each pass, the check
    // proves both the order from left to right and that no two rectangles overlap.
    int left = main.right();
    for (size_t j = 0; j < rects.size(); ++j) {
        const QRect r = rects[j]->rect();
        EXPECT_GT(r.left(), left) << j;
        EXPECT_EQ(r.top(), main.top()) << j;
        EXPECT_EQ(r.bottom(), main.bottom()) << j;
        left = r.right();
        TSeriesGraph* series = chart.SeriesOf(int(j) + 1);
        EXPECT_EQ(series->valueAxis()->axisRect(), rects[j]);
        EXPECT_EQ(series->valueAxis()->axisType(), QCPAxis::atBottom);
        // The range reaches half a unit past both states, so a line at 0 or 1 stands clear of the
        // rectangle's edges.
        EXPECT_EQ(series->valueAxis()->range(), QCPRange(-0.5, 1.5));
        // A digital rectangle has a time axis of its own, which must be kept equal to the main one
        // or the same height would mean different times.
        EXPECT_EQ(series->keyAxis()->range(), chart.Chart1->yAxis->range()) << "the times follow the page";
        auto* labels = dynamic_cast<QCPAxisTickerText*>(series->valueAxis()->ticker().data());
        // The cast gives null for any other kind of ticker, so the test stops here before the
        // labels are read. A missing label would come back as an empty text and fail the
        // comparisons below.
        ASSERT_NE(labels, nullptr);
        EXPECT_EQ(labels->ticks().value(0), QStringLiteral("Off"));
        EXPECT_EQ(labels->ticks().value(1), QStringLiteral("Run"));
    }
    // the value axis gives up the digital share of the width: 70 % against 2 x 15 %
    const double digital = rects[0]->outerRect().width() + rects[1]->outerRect().width();
    // The outer rectangles include the axis labels and margins, which is the width the layout
    // shares out. The aim is 70 / 30, about 2.33; the tolerance covers spacing and whole pixels.
    EXPECT_NEAR(chart.Chart1->axisRect()->outerRect().width() / digital, 70.0 / 30.0, 0.15);
    // the page moves them along
    chart.sbData->setValue(0);
    EXPECT_EQ(chart.SeriesOf(1)->keyAxis()->range(), chart.Chart1->yAxis->range());
}

TEST(LensVerticalChart, AReferenceLineMarksItsValueOnTheBottomAxis) {
    TTrendRig rig;
    TfrmGraph& chart = rig.Open(true);
    // The colour number has red in its lowest byte: 0x0000FF is drawn as QColor(255, 0, 0), the
    // colour counted below.
    chart.Config.Lines[0] = {true, 25, 0x0000FF, 3};
    QImage shot = chart.Chart1->toPixmap(400, 300).toImage();
    // the red line: a column of red pixels at value 25 of 0 to 100
    const QRect plot = chart.Chart1->axisRect()->rect();
    const int x = int(std::lround(chart.Chart1->xAxis->coordToPixel(25)));
    int red = 0;
    for (int y = plot.top() + 2; y < plot.bottom() - 2; ++y)
        if (shot.pixelColor(x, y) == QColor(255, 0, 0))
            ++red;
    // The loop leaves out the rows at the border and visits height - 5 of them, so at most four
    // may be another colour. For a height of 200 it visits 195 and needs 191 red ones.
    EXPECT_GT(red, plot.height() - 10);
}

TEST(LensVerticalChart, Screenshot) {
    TTrendRig rig;
    TQdfFile f;
    TQdfChannel ai;
    ai.TagName = "PT-101";
    // Computed values make the picture repeatable: a wave between about 5 and 35 over one minute.
    for (int i = 0; i <= 60; ++i)
        ai.Records.push_back({At10(i), 20 + 15 * std::sin(i / 6.0), 2, "", 1});
    f.Channels.push_back(ai);
    TQdfChannel di;
    di.TagName = "Pump";
    di.IOKind = 2;
    di.ValueList = {{0, "Stop"}, {1, "Run"}};
    // One record every 10 s, with the integer division and remainder giving 0, 1, 0 and so on, so
    // the pump starts and ends at Stop.
    for (int i = 0; i <= 60; i += 10)
        di.Records.push_back({At10(i), double((i / 10) % 2), 0, "", 1});
    f.Channels.push_back(di);
    f.Write(rig.File("plant.qdf"));
    rig.Load(rig.File("plant.qdf"));
    rig.Load(WriteRecorder(rig.File("r160.lrd"), false));
    TfrmGraph& chart = rig.Open(true);
    rig.Drop({"PT-101", "R160-A", "Pump"});
    chart.Config.Lines[0] = {true, 30, 0x0000FF, 2};
    chart.SetCursorMode(2);
    chart.SetBand(At10(15), At10(35));
    chart.Chart1->replot();
    chart.Chart1->replot(); // the range texts at the band's pixels
    CheckScreenshot(chart.grab().toImage(), QStringLiteral("lens_vertical.png"));
}

// ---- the layout node through the program's project writer and reader

class LensVerticalLayout : public LensShellFixture {
protected:
    // The main window is started here and not in a constructor, so the members below, with the
    // configuration folder among them, are already in place when it starts.
    void SetUp() override {
        LensShellFixture::SetUp();
        StartMain();
    }
    std::string File(const std::string& name) const { return (Files.path / name).string(); }
    // Matches by dynamic type, so derived windows count too: asking for TfrmGraph also finds the
    // vertical charts. The pointers are borrowed from the session and are of no use once another
    // project replaces its windows.
    template <class T> std::vector<T*> WindowsOf() const {
        std::vector<T*> found;
        for (int i = 0; i < Main->Session.Windows.count; ++i)
            if (auto* w = dynamic_cast<T*>(Main->Session.Windows[i]))
                found.push_back(w);
        return found;
    }
    // Selects rows in the program's own channel list and lets the chart add what is selected,
    // instead of calling for tags by name. The old selection is cleared first because Select adds
    // to it. A tag that matches no row is passed over silently, so callers check the channels
    // afterwards.
    void Drop(TfrmGraph& chart, const std::vector<std::string>& tags) {
        TDAQListModel& model = *Main->frmDAQList->Model;
        QItemSelectionModel* selection = Main->frmDAQList->vst->selectionModel();
        selection->clearSelection();
        for (TTreeNode* node : model.InTreeOrder()) {
            const auto* info = Record<TDAQData_Info>(node);
            for (const std::string& wanted : tags)
                if (info->IsChannel() && TrendCell(*info, 3, 1, false, {}) == wanted)
                    selection->select(model.IndexOf(node),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        chart.AddChannels(Main->frmDAQList->vst);
    }
    // Must stay above ConfigHome, whose initial value is built from this path; members are set up
    // in the order they are declared and torn down in reverse.
    TTempFolder Files{"qv-lens-vertical-"};
    TEnvScope ConfigHome{"XDG_CONFIG_HOME", (Files.path / "config").string()};
};

TEST_F(LensVerticalLayout, AVerticalChartReopensAsItselfBesideATrendChartAndWithoutItsMarkAsATrendChart) {
    Main->OpenDataFiles({WriteHostLog(File("plant.qdf")), WriteRecorder(File("r160.lrd"), false)});
    auto* trend = dynamic_cast<TfrmGraph*>(Main->NewWindow(TWindowKind::Graph));
    auto* vertical = dynamic_cast<TfrmVerticalGraph*>(Main->NewWindow(TWindowKind::VerticalGraph));
    ASSERT_NE(trend, nullptr);
    ASSERT_NE(vertical, nullptr);
    Drop(*trend, {"PT-101"});
    Drop(*vertical, {"PT-101", "R160-A"});
    vertical->setWindowTitle(QStringLiteral("Column"));
    vertical->Config.Name = "Column";
    vertical->Config.LegendCustom = true; // never written by this chart
    ASSERT_TRUE(vertical->Config.LeftAuto) << "the first channels scale the value axis";
    // Turning it off stores the automatic range in LeftMin and LeftMax, so the limits have to be
    // read after this line.
    vertical->YAutoScale1->trigger(); // X Auto Scale off, on the automatic range
    ASSERT_FALSE(vertical->Config.LeftAuto);
    vertical->Config.LeftTitle = "kPa";
    // The title is set in the configuration and on the axis by hand, because this path doesn't go
    // through the settings dialog.
    vertical->Chart1->xAxis->setLabel(QStringLiteral("kPa"));
    vertical->RightMin = -3;
    vertical->RightMax = 3;
    vertical->TimeTicker()->SetPattern(QStringLiteral("hh:nn:ss"));
    // Copied out now, because the project opened later brings a window of its own to compare them
    // with.
    const double leftMin = vertical->LeftMin, leftMax = vertical->LeftMax;

    const std::string path = File("vertical.qlp");
    ASSERT_TRUE(Main->SaveProject(path));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str()));
    // These are light handles into doc, not copies, so removing a child through them further down
    // changes the document that is saved again.
    std::vector<pugi::xml_node> uis;
    for (const pugi::xpath_node& n : doc.select_nodes("//UIList/UI"))
        uis.push_back(n.node());
    ASSERT_EQ(uis.size(), 2u);
    for (pugi::xml_node ui : uis) {
        EXPECT_STREQ(ui.child("ID").text().get(), "1");
        // Both kinds of chart carry the ID 1 and differ by ChartKind. For a missing child pugixml
        // gives an empty text rather than null, so the trend chart's node simply counts as
        // unmarked.
        const bool marked = std::string(ui.child("ChartKind").text().get()) == "Vertical";
        EXPECT_EQ(marked, std::string(ui.child("Caption").text().get()) == "Column");
        EXPECT_EQ(bool(ui.child("LegendCustomPos")), !marked);
        EXPECT_EQ(bool(ui.child("LegendCustomPosX")), !marked);
        EXPECT_EQ(bool(ui.child("LegendCustomPosY")), !marked);
        if (marked) {
            EXPECT_STREQ(ui.child("LeftAxisAutomatic").text().get(), "0");
            EXPECT_STREQ(ui.child("LeftAxisTitle").text().get(), "kPa");
            EXPECT_STREQ(ui.child("Format").text().get(), "hh:nn:ss");
            // With the three custom legend elements left out, AuxShow_1 follows directly, which
            // also fixes the order of the elements around them.
            EXPECT_STREQ(ui.child("LegendPosMode").next_sibling().name(), "AuxShow_1");
        }
    }
    // A copy from an earlier run may be there already, and without this option copy_file would
    // fail on it.
    std::filesystem::copy_file(path, OutKeptPath("vertical.qlp"),
                               std::filesystem::copy_options::overwrite_existing);

    Main->Session.SetSaved(path);
    ASSERT_TRUE(Main->OpenProject(path, true));
    auto verticals = WindowsOf<TfrmVerticalGraph>();
    ASSERT_EQ(verticals.size(), 1u);
    ASSERT_EQ(WindowsOf<TfrmGraph>().size(), 2u) << "one of them the trend chart";
    TfrmVerticalGraph& again = *verticals.front();
    EXPECT_EQ(again.windowTitle(), QStringLiteral("Column"));
    EXPECT_EQ(again.Channels().count, 2);
    EXPECT_FALSE(again.Config.LeftAuto);
    EXPECT_FALSE(again.YAutoScale1->isChecked());
    // Ranges are compared exactly, so the text in the project file must carry enough digits to
    // give back the same doubles.
    EXPECT_EQ(again.Chart1->xAxis->range(), QCPRange(leftMin, leftMax));
    EXPECT_EQ(again.Chart1->xAxis->label(), QStringLiteral("kPa"));
    // The pattern writes minutes as nn, while the axis title shows them as mm.
    EXPECT_EQ(again.Chart1->yAxis->label(), QStringLiteral("Time (hh:mm:ss)"));
    EXPECT_EQ(again.RightMin, -3);
    EXPECT_FALSE(again.Chart1->legend->visible());
    EXPECT_EQ(again.SeriesOf(0)->keyAxis(), again.Chart1->yAxis);
    EXPECT_EQ(again.SeriesOf(1)->valueAxis(), again.Chart1->xAxis) << "no right value axis";

    // without the mark the node opens as a trend chart
    for (pugi::xml_node ui : uis)
        ui.remove_child("ChartKind");
    const std::string plain = File("plain.qlp");
    ASSERT_TRUE(doc.save_file(plain.c_str()));
    Main->Session.SetSaved(plain);
    ASSERT_TRUE(Main->OpenProject(plain, true));
    EXPECT_TRUE(WindowsOf<TfrmVerticalGraph>().empty());
    // Both nodes now open as plain trend charts, so the count stays at two while the vertical list
    // is empty.
    EXPECT_EQ(WindowsOf<TfrmGraph>().size(), 2u);
}

TEST_F(LensVerticalLayout, AHandWrittenNodesRightAxisElementsChangeNothing) {
    const std::string path = File("hand.qlp");
    {
        // Saving a fresh window gives a complete node to edit, so the test need not spell out the
        // elements itself. The block keeps the pointer from being used after the project is opened
        // again.
        auto* vertical = Main->NewWindow(TWindowKind::VerticalGraph);
        ASSERT_NE(vertical, nullptr);
        ASSERT_TRUE(Main->SaveProject(path));
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str()));
    pugi::xml_node ui = doc.select_node("//UIList/UI").node();
    // Setting text on a missing child does nothing in pugixml. This shows that the element exists,
    // and with the value 0, so that the edit to 1 is a real change.
    ASSERT_STREQ(ui.child("RightAxisAutomatic").text().get(), "0");
    ui.child("RightAxisAutomatic").text().set("1");
    ui.child("RightAxisTitle").text().set("degC");
    ui.child("RightInverted").text().set("1");
    ui.child("LeftInverted").text().set("1");
    ui.child("ShowTagName").text().set("1");
    // With the element gone there is nothing to read, and the limit stays at the new window's -50.
    ui.remove_child("RightMin");
    ASSERT_TRUE(doc.save_file(path.c_str()));
    Main->Session.SetSaved(path);
    ASSERT_TRUE(Main->OpenProject(path, false));
    auto verticals = WindowsOf<TfrmVerticalGraph>();
    ASSERT_EQ(verticals.size(), 1u);
    TfrmVerticalGraph& v = *verticals.front();
    EXPECT_EQ(v.RightMin, -50) << "as the new window had it";
    EXPECT_FALSE(v.Config.RightInverted);
    EXPECT_FALSE(v.Config.RightAuto);
    // The left axis elements do count, as they stand for the value axis: the bottom axis is
    // reversed while time still runs up.
    EXPECT_TRUE(v.Config.LeftInverted);
    EXPECT_TRUE(v.Chart1->xAxis->rangeReversed());
    EXPECT_FALSE(v.Chart1->yAxis->rangeReversed());
    EXPECT_TRUE(v.ShowTagName1->isChecked());
    EXPECT_FALSE(v.Chart1->legend->visible());
}

TEST(LensVerticalReader, OnlyAnIdOneNodeMarkedVerticalIsAVerticalChart) {
    // The mark must match exactly, so lower case and an empty element both give a trend chart. The
    // ID is decisive before it: a node with ID 0 stays a Spread even when marked.
    const struct {
        const char* Xml;
        TWindowKind Kind;
    } cases[] = {
        {"<UI><ID>1</ID><ChartKind>Vertical</ChartKind></UI>", TWindowKind::VerticalGraph},
        {"<UI><ID>1</ID></UI>", TWindowKind::Graph},
        {"<UI><ID>1</ID><ChartKind>vertical</ChartKind></UI>", TWindowKind::Graph},
        {"<UI><ID>1</ID><ChartKind></ChartKind></UI>", TWindowKind::Graph},
        {"<UI><ID>0</ID><ChartKind>Vertical</ChartKind></UI>", TWindowKind::Spread},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string((std::string("<UIList>") + c.Xml + "</UIList>").c_str()));
        const std::vector<TUIEntry> entries = ReadUIEntries(doc.child("UIList"));
        ASSERT_EQ(entries.size(), 1u) << c.Xml;
        EXPECT_EQ(entries[0].Kind, c.Kind) << c.Xml;
        // The comparison counts as 1 for a Spread and 0 otherwise, so the expected ID is 0 for a
        // Spread and 1 for both kinds of chart.
        EXPECT_EQ(entries[0].Id, 1 - (c.Kind == TWindowKind::Spread)) << c.Xml;
    }
}

} // namespace lens
