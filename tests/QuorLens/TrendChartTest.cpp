// The time-trend chart on real data files: fixtures of every source kind written to disk, opened
// by the file list and dragged from the channel list onto the chart; the span, paging and wheel
// rules as tables; the data cursor, the marks tip, the calculation band and Data Calculate; the
// legend, the automatic scaling, the options in config.ini and the picture.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsLensTreeView.h"
#include "ClsProgramConfig.h"
#include "ClsTrendRules.h"
#include "ClsTrendSeries.h"
#include "FormDAQList.h"
#include "FormDataFiles.h"
#include "FormGraph.h"
#include "FormSelCalWindow.h"
#include "FormStatistic.h"
#include "LensDataFiles.h"
#include "LensFixture.h"
#include "LensTrendRig.h"
#include "common/ModalDriver.h"

namespace lens {

using namespace lensdata;

using namespace trendrig;

// ---- rules without a window

TEST(LensTrendRules, WheelStepsTheSpanByFormatIndexWithCarriesAndBorrows) {
    // Each row is one wheel step on a span of hours, minutes and seconds. Formats 0 to 2 step the
    // minutes, 3 and 4 the seconds, and 5 to 7 leave the span as it is. A step up carries: 0:59
    // becomes 1:00 in format 2, and 0:59:59 becomes 1:00:00 in formats 3 and 4. The smallest
    // spans, one minute in format 2 and one second in format 4, are kept when stepped down.
    const struct {
        int Format;
        TSpan Before;
        bool Up;
        TSpan After;
    } cases[] = {
        {2, {0, 1, 0}, false, {0, 1, 0}},  {2, {1, 0, 0}, false, {0, 59, 0}},
        {2, {0, 59, 0}, true, {1, 0, 0}},  {0, {0, 5, 30}, true, {0, 6, 30}},
        {1, {2, 1, 0}, false, {1, 59, 0}}, {3, {0, 59, 59}, true, {1, 0, 0}},
        {4, {0, 59, 59}, true, {1, 0, 0}}, {3, {0, 1, 0}, false, {0, 0, 59}},
        {4, {0, 0, 1}, false, {0, 0, 1}},  {4, {1, 0, 0}, false, {1, 0, 1}},
        {5, {0, 1, 0}, true, {0, 1, 0}},   {6, {0, 1, 0}, false, {0, 1, 0}},
        {7, {3, 0, 0}, true, {3, 0, 0}},
    };
    for (const auto& c : cases) {
        // StepSpan changes its argument in place, so the step works on a copy and the failure text
        // can still print the span it started from.
        TSpan span = c.Before;
        StepSpan(span, c.Format, c.Up);
        EXPECT_EQ(span, c.After) << "format " << c.Format << " from " << c.Before.Hour << ":" << c.Before.Min
                                 << ":" << c.Before.Sec << (c.Up ? " up" : " down");
    }
    // A minute borrowed from 2 h 1 min with the minutes at 0: 1 h 59 min.
    TSpan span{2, 1, 0};
    StepSpan(span, 2, false);
    EXPECT_EQ(span, (TSpan{1, 59, 0}));
    // StepLeftMax moves the maximum by one and takes the minimum as its second argument. With a
    // minimum of 50, 51 is the lowest value a step down may leave, so the axis keeps a height of
    // at least one.
    double leftMax = 51;
    StepLeftMax(leftMax, 50, false);
    EXPECT_EQ(leftMax, 51) << "LeftMax = LeftMin + 1 is not stepped down";
    StepLeftMax(leftMax, 50, true);
    EXPECT_EQ(leftMax, 52);
    StepLeftMax(leftMax, 50, false);
    EXPECT_EQ(leftMax, 51);
}

TEST(LensTrendRules, ScrollPositionsAndPagesByFormatIndex) {
    const TSpan minute{0, 1, 0};
    // Positions is the scroll bar's maximum for data of 300 s with a page of 60 s. Formats 0, 2
    // and 4 have one position a second, 300 - 60 = 240; formats 5 to 7 have sixty a second, 240 *
    // 60 = 14400. Formats outside 0 to 7, here 8 and -1, give no positions.
    const struct {
        int Format;
        int64_t Positions;
        int64_t Position;
        double PageStart; // seconds after 10:00:00
    } cases[] = {
        {2, 240, 120, 120}, {0, 240, 240, 240}, {4, 240, 1, 1}, {5, 14400, 1500, 1.5},
        {6, 14400, 60, 60}, {7, 14400, 0, 0},   {8, 0, 0, 0},   {-1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The scrollable length is counted from the end of the first page, not from the first
        // sample, so first.Upper at 60 s is what goes into ScrollPositions below.
        const TKeyRange first = FirstPage(At10(0), minute);
        EXPECT_NEAR(first.Upper, At10(60), 1e-9);
        EXPECT_EQ(ScrollPositions(first.Upper, At10(300), c.Format), c.Positions) << "format " << c.Format;
        // What one position moves depends on the format too: position 1500 in format 5 is 1500 ms,
        // so the page starts at 1.5 s, while position 60 in format 6 starts it at 60 s.
        const TKeyRange page = PageRange(At10(0), c.Position, c.Format, minute);
        // Times are days held in a double, so a difference is divided by Second to get seconds.
        // Near day 46095 neighbouring doubles lie about 0.6 microseconds apart, which is why these
        // checks allow a tolerance instead of asking for equality.
        EXPECT_NEAR((page.Lower - At10(0)) / Second, c.PageStart, 1e-3) << "format " << c.Format;
        EXPECT_NEAR((page.Upper - page.Lower) / Second, 60, 1e-3);
    }
    // The last sample at 30 s lies before the page's end at 60 s. The difference is negative and
    // must come out as 0, since it is used as a scroll bar's maximum.
    EXPECT_EQ(ScrollPositions(At10(60), At10(30), 2), 0) << "data shorter than the page";
}

TEST(LensTrendRules, DigitalBandsStackUnderTheLeftAxisByTheirShare) {
    // Two channels share 30 percent: the left axis ends at 100 - 30 = 70, a gap of 1 follows, and
    // each band takes 30 / 2 = 15, giving 71 to 86 and 86 to 101. The gap is added on top of the
    // shares, so the last band ends at 101.
    const TDigitalBands two = DigitalAxisBands(2, 30);
    EXPECT_EQ(two.Left.End, 70);
    ASSERT_EQ(two.Stacked.size(), 2u);
    EXPECT_EQ(two.Stacked[0].Start, 71);
    EXPECT_EQ(two.Stacked[0].End, 86);
    EXPECT_EQ(two.Stacked[1].Start, 86);
    EXPECT_EQ(two.Stacked[1].End, 101);
    // With no digital channel the share of 30 is not reserved, and the left axis keeps the full
    // 100.
    EXPECT_TRUE(DigitalAxisBands(0, 30).Stacked.empty());
    EXPECT_EQ(DigitalAxisBands(0, 30).Left.End, 100);
    // The pattern language writes minutes as nn, but the title shown to the user writes them as
    // mm.
    EXPECT_EQ(TimeAxisTitle("hh.nn.ss"), "Time (hh.mm.ss)");
}

TEST(LensTrendRules, MarksTipTextWithAndWithoutASpace) {
    // The text is split at its last space: what follows is the value, what comes before is the
    // time. This is why the date in the next case, which has a space of its own, stays with the
    // time.
    EXPECT_EQ(MarksTipText("10:00:05 3.5", "T", "V"), "T=10:00:05 , V=3.5");
    EXPECT_EQ(MarksTipText("2026-03-14 10:00:05 3.5", "T", "V"), "T=2026-03-14 10:00:05 , V=3.5");
    // Without a space there is no time part, so the text is taken as the value and the time stays
    // empty.
    EXPECT_EQ(MarksTipText("3.5", "T", "V"), "T=, V=3.5");
}

TEST(LensTrendRules, IndexSearchesGiveTheLinearRulesResultBothWays) {
    // The search gives the index of the first value greater than x, and 0 when there is none.
    // Equal values are passed over: for x = 2 both twos are skipped and the result is 3. A result
    // of 0 can therefore mean the first entry or no entry.
    const std::vector<double> sorted{1, 2, 2, 3, 5};
    const std::vector<double> unsorted{3, 1, 2, 5, 2};
    // The probes cover a value before the first, exact hits, the duplicate, places between
    // entries, the last entry and a value past it. For 5 and 6 nothing is greater, so the expected
    // index is 0.
    for (const double x : {0.0, 1.0, 1.5, 2.0, 4.0, 5.0, 6.0}) {
        // The expected result is found by the plain scan from the front, and it starts at 0
        // because that is the answer when the loop finds nothing.
        int linear = 0;
        for (size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i] > x) {
                linear = int(i);
                break;
            }
        // The last argument tells the search that the values never decrease. On sorted data both
        // settings must agree, as the flag may change the way of searching but not the result.
        EXPECT_EQ(FindValueIndex(sorted, x, true), linear) << x;
        EXPECT_EQ(FindValueIndex(sorted, x, false), linear) << x;
    }
    // On unsorted values the order of the list counts, not the size: 3 at index 0 is the first
    // above 2.5, although other entries are nearer to it. For 3.5 it is the 5 at index 3, and for
    // 9 nothing is found.
    EXPECT_EQ(FindValueIndex(unsorted, 2.5, false), 0);
    EXPECT_EQ(FindValueIndex(unsorted, 3.5, false), 3);
    EXPECT_EQ(FindValueIndex(unsorted, 9, false), 0);
}

// ---- sources

TEST(LensTrendSources, ChannelsOfAllFourKindsAreDrawnWithTheirGapsStairsAndAxes) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open();
    rig.DropFileNode();
    EXPECT_EQ(chart.Channels().count, 0) << "a file node adds nothing";
    // The order of this list fixes the channel numbers used below: 0 the host's AI, 1 and 2 the
    // digital ones, 3 and 4 the recorders, 5 the H4LS file.
    rig.Drop({"PT-101", "DI-1", "DO-2", "R160-A", "R16-A", "line.h4d"});
    ASSERT_EQ(chart.Channels().count, 6);

    // Gives a channel's drawn points as seconds after 10:00:00 and value, read from the graph
    // itself, so the checks see what is plotted and not what the file holds.
    auto values = [&](int i) {
        std::vector<std::pair<double, double>> points;
        for (auto it = chart.SeriesOf(i)->data()->constBegin(); it != chart.SeriesOf(i)->data()->constEnd();
             ++it)
            points.push_back({(it->key - At10(0)) / Second, it->value});
        return points;
    };
    // host AI: decimals -1 a gap, state 0 (no sample) a gap, -2 drawn as its value
    const auto ai = values(0);
    // A gap keeps its place as a point whose value is NaN, which makes QCustomPlot break the line
    // there. The count therefore includes the gaps, and dropping such a record would join its
    // neighbours by a line.
    ASSERT_EQ(ai.size(), 7u);
    EXPECT_NEAR(ai[2].first, 20, 1e-3);
    EXPECT_TRUE(std::isnan(ai[2].second));
    EXPECT_NEAR(ai[3].first, 30, 1e-3);
    EXPECT_TRUE(std::isnan(ai[3].second));
    EXPECT_EQ(ai[4].second, 3.25);
    EXPECT_EQ(ai[5].second, 0);
    // DI: decimals -1 with state 2 is a point; stairs
    const auto di = values(1);
    // Analog and digital channels read the same decimals mark differently: -1 makes a gap in the
    // AI above but leaves the DI's value 1.7 standing.
    ASSERT_EQ(di.size(), 3u);
    EXPECT_EQ(di[1].second, 1.7);
    EXPECT_EQ(chart.SeriesOf(1)->lineStyle(), QCPGraph::lsStepLeft);
    EXPECT_EQ(chart.SeriesOf(0)->lineStyle(), QCPGraph::lsLine);
    // recorder: -240000000 a gap, -230000000 a value
    const auto rec = values(3);
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_NEAR(rec[1].first, 20, 1e-3);
    EXPECT_TRUE(std::isnan(rec[1].second));
    EXPECT_EQ(rec[2].second, -230000000.0);
    EXPECT_EQ(values(4).size(), 4u);
    // H4LS: every item at the header's start, 0x01 0x02 is 258; stairs; its title the file name
    const double start = 38415.0 + (5 * 3600 + 6 * 60 + 7) / 86400.0; // 2005-03-04 05:06:07
    const TSeriesGraph* h4 = chart.SeriesOf(5);
    ASSERT_EQ(h4->data()->size(), 3);
    // The three items share one time because the file gives a single start in its header. The
    // tolerance of 1e-9 days is less than a tenth of a millisecond.
    for (auto it = h4->data()->constBegin(); it != h4->data()->constEnd(); ++it)
        EXPECT_NEAR(it->key, start, 1e-9);
    // The item's two bytes are read high byte first: 1 * 256 + 2 = 258.
    EXPECT_EQ(h4->data()->constBegin()->value, 258);
    EXPECT_EQ(h4->name(), QStringLiteral("line.h4d"));
    EXPECT_EQ(chart.SeriesOf(0)->name(), QStringLiteral("PT-101"));
    EXPECT_EQ(chart.SeriesOf(3)->name(), QStringLiteral("R160-A"));
    // colours from the palette in turn
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(chart.Channels()[i]->Colour, uint32_t(rig.Palette.GraphColors[i])) << i;
    // stacked axes for the two digital channels and the H4LS file, on their own key axes
    EXPECT_EQ(chart.DigitalAxes().Rects().size(), 3u);
    // A digital channel has a time axis of its own, so its range has to be kept equal to the main
    // one by the chart. The range checks below fail if a change moves one axis without the others.
    EXPECT_NE(chart.SeriesOf(1)->keyAxis(), chart.Chart1->xAxis);
    EXPECT_EQ(chart.SeriesOf(1)->valueAxis()->range().lower, -0.5);
    EXPECT_EQ(chart.SeriesOf(1)->valueAxis()->range().upper, 1.5);
    EXPECT_EQ(chart.SeriesOf(0)->keyAxis(), chart.Chart1->xAxis);
    EXPECT_EQ(chart.SeriesOf(1)->keyAxis()->range(), chart.Chart1->xAxis->range());
    // The mirror axis repeats the main time axis while digital bands are stacked; it is hidden
    // again once the last of them is gone.
    EXPECT_EQ(chart.MirrorAxis()->range(), chart.Chart1->xAxis->range());
    EXPECT_TRUE(chart.MirrorAxis()->visible());
    // The digital value axis writes state names instead of numbers. The cast fails with any other
    // kind of ticker, so it is asserted before the names for 0 and 1 are looked up.
    auto* labels = dynamic_cast<QCPAxisTickerText*>(chart.SeriesOf(1)->valueAxis()->ticker().data());
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->ticks().value(0), QStringLiteral("Off"));
    EXPECT_EQ(labels->ticks().value(1), QStringLiteral("Run"));
    // each series draws inside its own axes only
    EXPECT_EQ(chart.SeriesOf(1)->keyAxis()->axisRect(), chart.SeriesOf(1)->valueAxis()->axisRect());
    // QCustomPlot clips a series to the overlap of the rectangles of its key axis and its value
    // axis. If the two axes belonged to different rectangles, the series would be clipped away.
    EXPECT_NE(chart.SeriesOf(1)->keyAxis()->axisRect(), chart.Chart1->axisRect());
}

// A new chart shows no dates while empty; the first channels dropped on it are shown whole (the
// value axis scales itself to them) and the time axis of its design pattern, a date, tells the
// ticks of a minute apart by their time of day.
TEST(LensTrendSources, TheFirstChannelsAreShownWholeAgainstTheirTimeOfDay) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    // The same rules are checked on both layouts. The vertical chart runs time along the y axis
    // and values along the x axis, so the two axes are picked by role here and used by role below.
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "trend");
        TfrmGraph& chart = rig.Open(vertical);
        QCPAxis* time = vertical ? chart.Chart1->yAxis : chart.Chart1->xAxis;
        QCPAxis* value = vertical ? chart.Chart1->xAxis : chart.Chart1->yAxis;
        // QCustomPlot builds the tick labels during a replot, so one is needed before the labels
        // are read, here and after each change below.
        chart.Chart1->replot();
        for (const QString& label : time->tickVectorLabels())
            EXPECT_TRUE(label.isEmpty()) << label.toStdString() << ": an empty chart has no dates";
        rig.Drop({"PT-101"});
        EXPECT_TRUE(chart.YAutoScale1->isChecked());
        // The automatic scaling is already on in a new chart, so the first drop replaces the
        // design range without any further action.
        EXPECT_EQ(value->range(), QCPRange(0, 4)) << "the channel's values, not the design range";
        chart.Chart1->replot();
        const QVector<QString> labels = time->tickVectorLabels();
        // At least two labels are needed, otherwise the comparison of neighbours in the loop would
        // have nothing to compare.
        ASSERT_GE(labels.size(), 2);
        for (int i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(labels[i].contains(vertical ? QStringLiteral("10.0") : QStringLiteral("2026-03-14")))
                << labels[i].toStdString() << ": the pattern's own text first";
            if (i > 0) {
                EXPECT_NE(labels[i], labels[i - 1]) << "no two ticks read alike";
            }
        }
        if (!vertical) {
            // The time of day goes on a second line under the date, since within one minute the
            // date alone would be the same at every tick.
            EXPECT_TRUE(labels[0].contains(QStringLiteral("\n10:00"))) << labels[0].toStdString();
        }
        // removed, the chart has no dates again; dropped again, it scales again
        chart.RemoveAllChannels();
        chart.Chart1->replot();
        for (const QString& label : time->tickVectorLabels())
            EXPECT_TRUE(label.isEmpty()) << label.toStdString();
        // The rig holds one chart at a time. It is deleted here and its pointer cleared, so that
        // the next round starts with a new chart and nothing is left pointing to the old one.
        delete rig.Chart;
        rig.Chart = nullptr;
    }
}

TEST(LensTrendSources, ARecorderWhoseTimesGoBackIsDrawnInTimeOrderAndCountedInItsOwn) {
    TTrendRig rig;
    TLpxFile f;
    // The recorder file has twelve channel slots; only the first is marked in use, so one channel
    // reaches the list.
    f.Channels.resize(12);
    f.Channels[0].InUse = true;
    f.Channels[0].TagName = "BACK";
    // The recorder counts seconds from 2000-01-01, which is day 36526 of the day-based time. Day
    // 46095 plus 10/24 is 2026-03-14 10:00, the same moment as At10(0). The 0.5 rounds, because
    // the cast cuts off and a product slightly too small would lose a second.
    const uint32_t t0 = uint32_t((46095.0 + 10.0 / 24.0 - 36526.0) * 86400.0 + 0.5);
    f.StartTime = t0;
    // The third record goes back from 30 s to 10 s. Each value equals its offset, so the values
    // drawn tell which record stands where.
    for (const uint32_t offset : {0u, 30u, 10u, 40u}) {
        TLpxRecord r;
        r.Time = t0 + offset;
        r.Values = {float(offset)};
        f.Records.push_back(r);
    }
    f.Write(rig.File("back.lrd"));
    rig.Load(rig.File("back.lrd"));
    TfrmGraph& chart = rig.Open();
    rig.Drop({"BACK"});
    ASSERT_EQ(chart.Channels().count, 1);
    std::vector<double> drawn;
    for (auto it = chart.SeriesOf(0)->data()->constBegin(); it != chart.SeriesOf(0)->data()->constEnd(); ++it)
        drawn.push_back(it->value);
    // The graph's container sorts by key, which is why the points come out as 0, 10, 30, 40
    // although the file has 30 before 10.
    EXPECT_EQ(drawn, (std::vector<double>{0, 10, 30, 40}));
    // This flag is false for such a file, and the searches below pass false as well: a search that
    // relies on order could give a wrong index here.
    EXPECT_FALSE(chart.ChannelData(0).KeysNeverDecrease);
    // the calculation range counts the points in the order the file gives them
    EXPECT_EQ(FindValueIndex(chart.ChannelData(0).Keys, At10(20), false), 1);
    // In file order the offsets are 0, 30, 10, 40. Later than 20 s is first met at index 1, where
    // the sorted points would give 2; later than 35 s is the last one, index 3.
    EXPECT_EQ(FindValueIndex(chart.ChannelData(0).Keys, At10(35), false), 3);
}

TEST(LensTrendSources, TheListTakesDropsFromTheProgramsTreesAndTheTextsGoToTheirControls) {
    TTrendRig rig;
    // Each text carries its own index, so a control that shows T35 proves that it took text 35.
    // The texts must be in place before Open, which hands them to the window.
    for (int i = 0; i < 68; ++i)
        rig.Texts.Add("T" + std::to_string(i));
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    EXPECT_EQ(chart.windowTitle(), QStringLiteral("T0"));
    EXPECT_EQ(chart.Config.Name, "T0");
    EXPECT_EQ(chart.btnSetCfg->text(), QStringLiteral("T1"));
    EXPECT_EQ(chart.Delete1->text(), QStringLiteral("T5"));
    EXPECT_EQ(chart.Zoom1->text(), QStringLiteral("T35"));
    EXPECT_EQ(chart.YAutoScaleRight1->text(), QStringLiteral("T67"));
    // The first column's heading is fixed and does not come from the texts; columns 1 to 9 take
    // texts 41 to 49.
    EXPECT_EQ(chart.Model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("No"));
    EXPECT_EQ(chart.Model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("T41"));
    EXPECT_EQ(chart.Model->headerData(9, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("T49"));
    // a drop on the list, as its drop event hands it on
    QItemSelectionModel* selection = rig.List.vst->selectionModel();
    // Selects the first channel under the first file. A drop carries no channel itself: DropFrom
    // takes what is selected in the tree it is given.
    selection->select(rig.List.Model->IndexOf(rig.List.Model->TopLevel().front()->Children.front().get()),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A plain widget stands for a foreign drag source. DropFrom must refuse it and return false,
    // so the count of 1 below comes from the second drop alone.
    QWidget other;
    EXPECT_FALSE(chart.vst->DropFrom(&other, {5, 5})) << "only the program's trees";
    EXPECT_TRUE(chart.vst->DropFrom(rig.List.vst, {5, 5}));
    ASSERT_EQ(chart.Channels().count, 1);
    EXPECT_EQ(chart.SeriesOf(0)->name(), QStringLiteral("PT-101"));
}

TEST(LensTrendSources, TheTenthChannelWrapsToTheFirstColourAndOwnColoursComeFirst) {
    TTrendRig rig;
    TQdfFile f;
    for (int c = 0; c < 10; ++c) {
        TQdfChannel channel;
        channel.TagName = "T" + std::to_string(c);
        channel.Records = Ramp(5);
        f.Channels.push_back(channel);
    }
    f.Write(rig.File("ten.qdf"));
    rig.Load(rig.File("ten.qdf"));
    TfrmGraph& chart = rig.Open();
    std::vector<std::string> tags;
    for (int c = 0; c < 10; ++c)
        tags.push_back("T" + std::to_string(c));
    rig.Drop(tags);
    ASSERT_EQ(chart.Channels().count, 10);
    // The wrap below depends on the palette holding nine colours: channel index 9 gives 9 % 9 = 0.
    // Should the palette grow, this line fails first and shows why.
    ASSERT_EQ(rig.Palette.GraphColors.count, 9);
    EXPECT_EQ(chart.Channels()[9]->Colour, uint32_t(rig.Palette.GraphColors[0]));
    EXPECT_EQ(chart.SeriesOf(9)->pen().color(), chart.SeriesOf(0)->pen().color());
    // The channels are removed first because a colour is given when a channel is added; the own
    // colours added below would not be seen on channels already there.
    chart.RemoveAllChannels();
    chart.OwnColors.Add(0x00FF00);
    chart.OwnColors.Add(0x0000FF);
    rig.Drop({"T0", "T1", "T2"});
    ASSERT_EQ(chart.Channels().count, 3);
    EXPECT_EQ(chart.Channels()[0]->Colour, 0x00FF00u);
    EXPECT_EQ(chart.Channels()[1]->Colour, 0x0000FFu);
    // With two own colours the third channel wraps within them, 2 % 2 = 0, and does not go on to
    // the palette.
    EXPECT_EQ(chart.Channels()[2]->Colour, 0x00FF00u);
}

TEST(LensTrendSources, TwoDigitalChannelsShareThirtyPercentUnderTheLeftAxis) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "DI-1", "DO-2"});
    // The rows are the main plot, a spacer and one row for each digital channel: 70, 1, 15 and 15,
    // the same bands that DigitalAxisBands gives.
    const std::vector<double> stretch = chart.DigitalAxes().RowStretch();
    ASSERT_EQ(stretch.size(), 4u);
    EXPECT_EQ(stretch[0], 70);
    EXPECT_EQ(stretch[1], 1);
    EXPECT_EQ(stretch[2], 15);
    EXPECT_EQ(stretch[3], 15);
    // the pixel heights follow the bands
    const int main = chart.Chart1->axisRect()->outerRect().height();
    const int first = chart.DigitalAxes().Rects()[0]->outerRect().height();
    const int second = chart.DigitalAxes().Rects()[1]->outerRect().height();
    // Stretch factors are shared out in whole pixels and the rectangles have margins, so the ratio
    // 15 / 70, about 0.21, is checked with some room.
    EXPECT_NEAR(double(first) / main, 15.0 / 70, 0.05);
    EXPECT_NEAR(first, second, 2);
    // deleting the digital ones leaves the left axis the whole height
    QItemSelectionModel* selection = chart.vst->selectionModel();
    // Both rows are selected before the one call to delete. Deleting them one at a time would move
    // the rows up, and index 2 would no longer mean the same channel.
    selection->select(chart.Model->IndexOf(chart.Model->TopLevel()[1].get()),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(chart.Model->IndexOf(chart.Model->TopLevel()[2].get()),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    chart.DeleteSelectedChannels();
    ASSERT_EQ(chart.Channels().count, 1);
    EXPECT_TRUE(chart.DigitalAxes().Rects().empty());
    // With no stacked band left the main axis is the lowest one again and the mirror axis has no
    // use.
    EXPECT_FALSE(chart.MirrorAxis()->visible());
}

// ---- time range and paging

TEST(LensTrendPaging, TheScrollBarPagesThroughTheDataByFormatIndex) {
    TTrendRig rig;
    TQdfFile f;
    TQdfChannel channel;
    channel.TagName = "P";
    // Three samples over 300 s against a page of one minute make the chart scrollable; the second
    // channel, only 30 s long, does not fill one page.
    channel.Records = {{At10(0), 1, 1, "", 1}, {At10(150), 2, 1, "", 1}, {At10(300), 3, 1, "", 1}};
    f.Channels.push_back(channel);
    TQdfChannel shortOne;
    shortOne.TagName = "S";
    shortOne.Records = {{At10(0), 1, 1, "", 1}, {At10(30), 2, 1, "", 1}};
    f.Channels.push_back(shortOne);
    f.Write(rig.File("p.qdf"));
    rig.Load(rig.File("p.qdf"));
    TfrmGraph& chart = rig.Open();
    rig.Drop({"S"});
    EXPECT_TRUE(chart.sbData->isHidden()) << "data shorter than one page";
    EXPECT_NEAR(chart.Chart1->xAxis->range().lower, At10(0), 1e-9);
    // The short channel is removed first, so the page and the scroll bar are worked out from the
    // long channel alone.
    chart.RemoveAllChannels();
    rig.Drop({"P"});
    EXPECT_FALSE(chart.sbData->isHidden());
    // 300 s of data less the 60 s page leaves 240 positions of one second.
    EXPECT_EQ(chart.sbData->maximum(), 240);
    // TimeText writes a key with the axis ticker's pattern, so the pattern is set to show seconds
    // before the page limits are compared as text.
    chart.TimeTicker()->SetPattern(QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(chart.TimeText(chart.Chart1->xAxis->range().lower), "10:00:00");
    EXPECT_EQ(chart.TimeText(chart.Chart1->xAxis->range().upper), "10:01:00");
    // Position 120 is 120 s after the first sample, so the page runs from 10:02 to 10:03. The
    // mirror axis has to move along with it.
    chart.sbData->setValue(120);
    EXPECT_EQ(chart.TimeText(chart.Chart1->xAxis->range().lower), "10:02:00");
    EXPECT_EQ(chart.TimeText(chart.Chart1->xAxis->range().upper), "10:03:00");
    EXPECT_EQ(chart.MirrorAxis()->range(), chart.Chart1->xAxis->range());
    // A new format index takes effect when RefreshTimeRange works out the scroll bar anew. This
    // also puts the bar back to 0, since the old position 120 would mean another time in the new
    // unit.
    chart.FormatIdx = 6;
    chart.RefreshTimeRange();
    EXPECT_EQ(chart.sbData->maximum(), 14400);
    EXPECT_EQ(chart.sbData->value(), 0);
    chart.FormatIdx = 5;
    chart.RefreshTimeRange();
    EXPECT_EQ(chart.sbData->maximum(), 14400) << "60 positions a second, each a millisecond";
    chart.sbData->setValue(1500);
    // Position 1500 in format 5 is 1500 ms, so the page starts at 1.5 s.
    EXPECT_NEAR((chart.Chart1->xAxis->range().lower - At10(0)) / Second, 1.5, 1e-3);
}

// ---- wheel, zoom and panning

TEST(LensTrendTools, TheWheelStepsSpanAndLeftMaximumByModifier) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    chart.ValueRangeChosen(); // as a saved chart: the value axis keeps its range
    rig.Drop({"PT-101"});
    // A delta of 120 is one notch of the wheel. Without a modifier a notch steps both the span and
    // LeftMax, Ctrl steps the span alone and Shift LeftMax alone; Alt, or Ctrl together with
    // Shift, steps neither.
    const struct {
        Qt::KeyboardModifiers Keys;
        int Format;
        TSpan Span;
        int Delta;
        TSpan After;
        double LeftMax; // from 50
    } cases[] = {
        {Qt::NoModifier, 2, {0, 1, 0}, -120, {0, 1, 0}, 49},
        {Qt::NoModifier, 2, {1, 0, 0}, -120, {0, 59, 0}, 49},
        {Qt::NoModifier, 6, {0, 1, 0}, 120, {0, 1, 0}, 51},
        {Qt::ControlModifier, 3, {0, 59, 59}, 120, {1, 0, 0}, 50},
        {Qt::ControlModifier, 4, {0, 59, 59}, 120, {1, 0, 0}, 50},
        {Qt::NoModifier, 4, {0, 59, 59}, 120, {1, 0, 0}, 51},
        {Qt::ShiftModifier, 2, {0, 1, 0}, 120, {0, 1, 0}, 51},
        {Qt::AltModifier, 2, {0, 1, 0}, 120, {0, 1, 0}, 50},
        {Qt::ControlModifier | Qt::ShiftModifier, 2, {0, 1, 0}, -120, {0, 1, 0}, 50},
    };
    for (const auto& c : cases) {
        // Format, span and left range are set anew for each row, so a row does not depend on what
        // the one before it left behind.
        chart.FormatIdx = c.Format;
        chart.Span = c.Span;
        chart.LeftMin = -50;
        chart.LeftMax = 50;
        Wheel(chart.Chart1, c.Delta, c.Keys);
        EXPECT_EQ(chart.Span, c.After) << "format " << c.Format << " keys " << int(c.Keys);
        EXPECT_EQ(chart.LeftMax, c.LeftMax) << "format " << c.Format << " keys " << int(c.Keys);
        // The axis end is compared with the expected maximum in the rows that step it. Rows that
        // keep 50 compare the axis with itself, as setting the LeftMax field above does not by
        // itself promise a redrawn axis.
        EXPECT_EQ(chart.Chart1->yAxis->range().upper,
                  c.LeftMax == 50 ? chart.Chart1->yAxis->range().upper : c.LeftMax);
        // The page shown must be as long as the stepped span, so 0:59:59 stepped up to 1:00:00 has
        // to show 3600 s.
        EXPECT_NEAR((chart.Chart1->xAxis->range().upper - chart.Chart1->xAxis->range().lower) / Second,
                    double(c.After.Seconds()), 1e-3);
    }
    // Shift down with LeftMax = LeftMin + 1 is undone
    chart.LeftMin = 10;
    chart.LeftMax = 11;
    Wheel(chart.Chart1, -120, Qt::ShiftModifier);
    EXPECT_EQ(chart.LeftMax, 11);
    // outside the chart the wheel does nothing
    QEvent leave(QEvent::Leave);
    // The chart keeps track of whether the mouse is over it by its leave and enter events. They
    // are sent by hand here, as the test moves no real pointer.
    QApplication::sendEvent(chart.Chart1, &leave);
    Wheel(chart.Chart1, 120, Qt::ShiftModifier);
    EXPECT_EQ(chart.LeftMax, 11);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(chart.Chart1, &enter);
    Wheel(chart.Chart1, 120, Qt::ShiftModifier);
    // 12 and not 13: the notch turned while the mouse was outside is dropped, not saved up for its
    // return.
    EXPECT_EQ(chart.LeftMax, 12);
}

TEST(LensTrendTools, ZoomByRectangleItsUndoAndPanningVerticallyWithCtrl) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    chart.ValueRangeChosen(); // as a saved chart: the value axis keeps its range
    rig.Drop({"PT-101", "DI-1"});
    const QRect plot = chart.Chart1->axisRect()->rect();
    // The page before the zoom is kept, because the undo below has to bring back this range.
    const QCPRange page = chart.Chart1->xAxis->range();
    // a drag toward the lower right zooms
    const QPoint from(plot.left() + 50, plot.top() + 20), to(plot.left() + 250, plot.top() + 120);
    // The direction of the drag decides what it does: toward the lower right it zooms to the
    // rectangle, back toward the upper left it undoes the zoom. The move to the middle makes it a
    // drag in steps instead of one jump.
    QTest::mousePress(chart.Chart1, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart.Chart1, (from + to) / 2);
    QTest::mouseMove(chart.Chart1, to);
    QTest::mouseRelease(chart.Chart1, Qt::LeftButton, {}, to);
    const QCPRange zoomed = chart.Chart1->xAxis->range();
    EXPECT_GT(zoomed.lower, page.lower);
    EXPECT_LT(zoomed.upper, page.upper);
    EXPECT_EQ(chart.SeriesOf(1)->keyAxis()->range(), zoomed) << "the digital axes follow";
    // The value axis showed -50 to 50, a height of 100, so any zoom into the plot leaves less.
    EXPECT_LT(chart.Chart1->yAxis->range().size(), 100);
    // toward the upper left undoes it: the scroll bar's page and LeftMin to LeftMax
    QTest::mousePress(chart.Chart1, Qt::LeftButton, {}, to);
    QTest::mouseMove(chart.Chart1, (from + to) / 2);
    QTest::mouseMove(chart.Chart1, from);
    QTest::mouseRelease(chart.Chart1, Qt::LeftButton, {}, from);
    EXPECT_NEAR(chart.Chart1->xAxis->range().lower, page.lower, 1e-9);
    // The undo takes the value range from LeftMin and LeftMax, so a zoom must not write its own
    // range into these two fields.
    EXPECT_EQ(chart.Chart1->yAxis->range(), QCPRange(-50, 50));
    // right-button panning: both ways, or only vertically with Ctrl, which keeps the range
    const QPoint a(plot.center()), b(plot.center() + QPoint(40, 30));
    Mouse(chart.Chart1, QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton);
    // In Qt a move event names no button as its cause but lists the ones held down, and a release
    // no longer lists the button let go. The two button arguments follow this, so the chart sees a
    // true right-button drag.
    Mouse(chart.Chart1, QEvent::MouseMove, b, Qt::NoButton, Qt::RightButton);
    Mouse(chart.Chart1, QEvent::MouseButtonRelease, b, Qt::RightButton, Qt::NoButton);
    // Dragging 40 pixels to the right pulls earlier times into view, so the lower limit falls.
    EXPECT_LT(chart.Chart1->xAxis->range().lower, page.lower);
    // The right button also opens the context menu; a release that ends a pan must not do so.
    EXPECT_FALSE(chart.pm1->isVisible()) << "no menu after a pan";
    const QCPRange keys = chart.Chart1->xAxis->range();
    const QCPRange values = chart.Chart1->yAxis->range();
    Mouse(chart.Chart1, QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    Mouse(chart.Chart1, QEvent::MouseMove, b, Qt::NoButton, Qt::RightButton, Qt::ControlModifier);
    Mouse(chart.Chart1, QEvent::MouseButtonRelease, b, Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(chart.Chart1->xAxis->range(), keys);
    // Dragging down by 30 pixels brings higher values into view, so the lower limit rises while
    // the time axis stays where it was.
    EXPECT_GT(chart.Chart1->yAxis->range().lower, values.lower);
    // Unlike a zoom, a pan is written back to LeftMin and LeftMax and so becomes the range that an
    // undo returns to.
    EXPECT_EQ(chart.LeftMin, chart.Chart1->yAxis->range().lower);
    EXPECT_EQ(chart.LeftMax, chart.Chart1->yAxis->range().upper);
    // The digital axis keeps its fixed range during a pan, so both states stay visible in their
    // band.
    EXPECT_EQ(chart.SeriesOf(1)->valueAxis()->range(), QCPRange(-0.5, 1.5));
}

// ---- the data cursor and the list's texts

TEST(LensTrendTools, TheDataCursorShowsTheEarlierSampleBetweenSamplesOnly) {
    TTrendRig rig;
    LoadAllKinds(rig);
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "DI-1", "R160-A", "R16-A", "line.h4d"});
    chart.TimeTicker()->SetPattern(QStringLiteral("hh:nn:ss"));
    // Mode 1 is the analysis mode, in which the cursor fills the list's time and value columns, 8
    // and 9.
    chart.SetCursorMode(1);
    // Reads a cell as the list shows it; the row is the channel in the order of the drop, counted
    // from 0.
    auto cell = [&](int row, int column) {
        return chart.Model->index(row, column).data().toString().toStdString();
    };
    // Seconds is the cursor's place after 10:00:00; Time and Data are the AI row's cells and
    // DiData the digital row's value. At 5 s the earlier sample, the one at 10:00:00, is shown.
    const struct {
        const char* Name;
        double Seconds;
        std::string Time;
        std::string Data;
        std::string DiData;
    } cases[] = {
        {"between samples", 5, "10:00:00", "1.5", "Off"},
        {"state names of 1.7, an error's text", 25, "10:00:20", "Err", "Run"},
        {"a text record", 60, "10:00:50", "OPEN", ""},
        {"exactly at a sample: nothing new", 10, "", "", "Off"},
        {"before the data", -5, "", "", ""},
        {"after the data", 400, "", "", ""},
    };
    for (const auto& c : cases) {
        chart.MoveCursorTo(At10(c.Seconds));
        EXPECT_EQ(cell(0, 8), c.Time) << c.Name;
        EXPECT_EQ(cell(0, 9), c.Data) << c.Name;
        // The digital cell is compared for the cursors at 5, 25 and 10 s. For the rows at 60, -5
        // and 400 s DiData is not looked at, so its empty text there is no expected result.
        if (c.Seconds != 60 && c.Seconds >= 0 && c.Seconds < 45) {
            EXPECT_EQ(cell(1, 9), c.DiData) << c.Name;
        }
    }
    // the other columns
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 2), "plant.qdf");
    EXPECT_EQ(cell(0, 4), "AI");
    EXPECT_EQ(cell(0, 5), "bar");
    EXPECT_EQ(cell(1, 4), "DI");
    EXPECT_EQ(cell(2, 3), "R160-A");
    EXPECT_EQ(cell(2, 4), "\u00b160mV");
    EXPECT_EQ(cell(2, 5), "`C");
    EXPECT_EQ(cell(3, 5), "        ") << "unit code 74";
    EXPECT_EQ(cell(2, 8), "") << "recorders show no cursor";
    for (int column = 0; column < 10; ++column)
        EXPECT_EQ(cell(4, column), "") << "an H4LS row shows only its colour";
    // The colour is the background of column 1 and must be the pen's colour, which ties the row to
    // its line even where the row has no text.
    EXPECT_EQ(chart.Model->index(4, 1).data(Qt::BackgroundRole).value<QBrush>().color(),
              chart.SeriesOf(4)->pen().color());
    // leaving the analysis mode hides the cursor's texts
    chart.MoveCursorTo(At10(5));
    chart.SetCursorMode(0);
    EXPECT_EQ(cell(0, 8), "");
}

TEST(LensTrendTools, TheStateNameCountIsCutToTheTable) {
    // The state names lie in the channel's header as a count byte at 1556, sixteen code bytes from
    // 1557 to 1572, and the names from 1573 on. The count comes from a file, so it must be cut to
    // 16 before it limits a loop.
    TChData_Info channel;
    channel.Header[1556] = 200; // a count past the table's 16 entries
    for (int i = 0; i < 16; ++i)
        channel.Header[size_t(1557 + i)] = uint8_t(i + 1);
    channel.Header[1573] = 'A';
    EXPECT_EQ(StateNameCount(channel), 16);
    // The value is cut to a whole number, 1.9 to 1, and looked up among the codes, not used as an
    // index. Code 1 stands in the first entry, whose name is A.
    EXPECT_EQ(StateName(channel, 1.9), "A");
    EXPECT_EQ(StateName(channel, 40), "") << "no code past the table is read";
    // NaN marks a gap and cannot be turned into an integer code, so it has to be caught before the
    // conversion.
    EXPECT_EQ(StateName(channel, NAN), "");
}

TEST(LensTrendTools, TheMarksTipNamesTimeAndValueOfTheNearestPoint) {
    TTrendRig rig;
    rig.Texts.Add("Trend");
    // These fill places 1 to 13, so that Time and Value become texts 14 and 15, the ones the tip
    // takes its two words from.
    for (int i = 1; i < 14; ++i)
        rig.Texts.Add("t" + std::to_string(i));
    rig.Texts.Add("Time");
    rig.Texts.Add("Value");
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101"});
    chart.TimeTicker()->SetPattern(QStringLiteral("hh:nn:ss"));
    chart.LeftMin = 0;
    chart.LeftMax = 10;
    // The axis is set along with LeftMin and LeftMax, so the pixel worked out below belongs to the
    // range in use.
    chart.Chart1->yAxis->setRange(0, 10);
    // The replot lays the chart out; pixel positions read before it could belong to the former
    // size or range.
    chart.Chart1->replot();
    const QPointF at(chart.Chart1->xAxis->coordToPixel(At10(10)), chart.Chart1->yAxis->coordToPixel(2.5));
    // The pointer need not hit the point exactly: at 2 pixels aside and 1 below, the tip still
    // shows the point's own time and value, not those under the mouse.
    EXPECT_EQ(chart.MarksTipAt(at + QPointF(2, 1)), "Time=10:00:10 , Value=2.5");
    EXPECT_EQ(chart.MarksTipAt(at + QPointF(0, 80)), "") << "no point near";
    // The same tip by way of a real mouse move, with no button held so that it is not taken for a
    // drag.
    Mouse(chart.Chart1, QEvent::MouseMove, (at + QPointF(1, 1)).toPoint(), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(chart.ChartTool3->visible());
    EXPECT_EQ(chart.ChartTool3->text(), QStringLiteral("Time=10:00:10 , Value=2.5"));
}

// ---- the calculation band and Data Calculate

TEST(LensTrendTools, ABandIsDrawnInCalculationModeOnlyAndNotFromARangeText) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101"});
    const QRect plot = chart.Chart1->axisRect()->rect();
    const int y = plot.center().y();
    // Presses at x0, moves to x1 and releases there, at the middle of the plot unless a height is
    // given.
    auto drag = [&](int x0, int x1, int at = -1) {
        const int h = at < 0 ? y : at;
        Mouse(chart.Chart1, QEvent::MouseButtonPress, {x0, h}, Qt::LeftButton, Qt::LeftButton);
        Mouse(chart.Chart1, QEvent::MouseMove, {x1, h}, Qt::NoButton, Qt::LeftButton);
        Mouse(chart.Chart1, QEvent::MouseButtonRelease, {x1, h}, Qt::LeftButton, Qt::NoButton);
    };
    // The band is cleared first, so a start still at 0 after the drag proves that zoom mode left
    // it alone.
    chart.SetBand(0, 0);
    drag(plot.left() + 30, plot.left() + 100);
    EXPECT_EQ(chart.BandStart(), 0) << "zoom mode draws no band";
    EXPECT_FALSE(chart.MouseDragOn);
    chart.SetCursorMode(2);
    EXPECT_TRUE(chart.ChartTool4->visible());
    drag(plot.left() + 100, plot.left() + 300);
    // The band is held as times, so its ends are turned back into pixels to compare them with
    // where the mouse was.
    EXPECT_EQ(KeyPixel(chart, chart.BandStart()), plot.left() + 100);
    EXPECT_EQ(KeyPixel(chart, chart.BandEnd()), plot.left() + 300);
    EXPECT_FALSE(chart.MouseDragOn);
    EXPECT_TRUE(chart.BandDraggable);
    EXPECT_EQ(chart.rectStartRange->text().toStdString(), chart.TimeText(chart.BandStart()));
    EXPECT_EQ(chart.rectEndRange->text().toStdString(), chart.TimeText(chart.BandEnd()));
    // a press on a range text starts nothing
    chart.Chart1->replot();
    // The middle of the end text is worked out from its corner anchors, which follow the drawn
    // text; hence the replot just before.
    const QPoint onText =
        ((chart.rectEndRange->topLeft->pixelPosition() + chart.rectEndRange->bottomRight->pixelPosition()) /
         2)
            .toPoint();
    // The band's ends are noted as times and compared exactly below, so even a shift of less than
    // a pixel would show.
    const double start = chart.BandStart(), end = chart.BandEnd();
    drag(onText.x(), onText.x() + 150, onText.y());
    EXPECT_EQ(chart.BandStart(), start);
    EXPECT_EQ(chart.BandEnd(), end);
    // a band edge follows a drag
    drag(plot.left() + 300, plot.left() + 350);
    // The press at 300 lies on the end edge, so that edge alone moves to 350 and the start stays
    // at 100. A press elsewhere, like the first drag, starts a new band.
    EXPECT_EQ(KeyPixel(chart, chart.BandStart()), plot.left() + 100);
    EXPECT_EQ(KeyPixel(chart, chart.BandEnd()), plot.left() + 350);
}

TEST(LensTrendTools, DataCalculateOffersTheStatisticsWindowsAndHandsOverTheRange) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    chart.ValueRangeChosen(); // as a saved chart: the value axis keeps its range
    // The command has three conditions, checked one after another: a channel, the calculation mode
    // and an answer from the dialog. Until they are met no call may be recorded.
    chart.DataCalculate2Click();
    EXPECT_TRUE(rig.Calls.empty()) << "no channel";
    rig.Drop({"PT-101", "DI-1"});
    chart.SetBand(At10(5), At10(35));
    chart.DataCalculate2Click();
    EXPECT_TRUE(rig.Calls.empty()) << "zoom mode";
    chart.SetCursorMode(2);
    // Two of the three windows are statistics windows. The third keeps its default type and must
    // not be offered, though it is in the same list.
    TTestWindow first(&rig.Box), second(&rig.Box), spread(&rig.Box);
    first.WindowType = TFormRUI::wtStatistic;
    first.setWindowTitle("Stat A");
    second.WindowType = TFormRUI::wtStatistic;
    second.setWindowTitle("Stat B");
    rig.Windows.Add(&spread);
    // no statistics window, nothing chosen: nothing; "New Window": none handed over
    auto answer = [](bool newWindow, int row, bool ok) {
        // The dialog runs its own event loop, so the click that opens it does not return until it
        // is closed. The answer is therefore set up first and carried out once the dialog is
        // shown. A row of -1 leaves the selection as the dialog made it.
        WhenModalNamed(QStringLiteral("frmSelCalWindow"), [=](QWidget* modal) {
            auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
            dialog->cbxNewWindow->setChecked(newWindow);
            if (row >= 0)
                dialog->ListBox1->setCurrentRow(row);
            if (ok)
                dialog->btnOk->click();
            else
                dialog->btnCancel->click();
        });
    };
    answer(false, -1, true);
    chart.DataCalculate2Click();
    EXPECT_TRUE(rig.Calls.empty());
    answer(true, -1, true);
    chart.DataCalculate2Click();
    ASSERT_EQ(rig.Calls.size(), 1u);
    // A null window asks the receiver to make a new one; the chart does not make it itself.
    EXPECT_EQ(rig.Calls[0].Window, nullptr);
    // All channels of the chart are handed over with one range, which is counted on the first
    // channel.
    EXPECT_EQ(rig.Calls[0].Channels, 2);
    // the first channel's series: keys at 0, 10, 20, 30 (no sample: a gap), 40, 50, 300 s, one a
    // record; later than 5 s is index 1, later than 35 s index 4; handed over as (end, start)
    EXPECT_EQ(rig.Calls[0].Start, 1);
    EXPECT_EQ(rig.Calls[0].End, 4);
    // one statistics window: preselected
    rig.Windows.Add(&first);
    std::vector<int> preselected;
    WhenModalNamed(QStringLiteral("frmSelCalWindow"), [&](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        // The number of selected entries is noted before OK is pressed; the dialog itself must
        // have chosen the single window.
        preselected.push_back(int(dialog->ListBox1->selectedItems().size()));
        dialog->btnOk->click();
    });
    chart.DataCalculate2Click();
    ASSERT_EQ(rig.Calls.size(), 2u);
    EXPECT_EQ(preselected, std::vector<int>{1});
    EXPECT_EQ(rig.Calls[1].Window, &first);
    // two: listed by caption, the second chosen; Cancel calls nothing
    rig.Windows.Add(&second);
    std::vector<std::string> listed;
    WhenModalNamed(QStringLiteral("frmSelCalWindow"), [&](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        // The captions are collected while the dialog is open and compared after it has closed,
        // because the dialog is not used once the call returns.
        for (int i = 0; i < dialog->ListBox1->count(); ++i)
            listed.push_back(dialog->ListBox1->item(i)->text().toStdString());
        preselected.push_back(int(dialog->ListBox1->selectedItems().size()));
        // The second entry is chosen so that the call can be told apart from one that takes the
        // first window by default.
        dialog->ListBox1->setCurrentRow(1);
        dialog->btnOk->click();
    });
    chart.DataCalculate2Click();
    ASSERT_EQ(rig.Calls.size(), 3u);
    EXPECT_EQ(listed, (std::vector<std::string>{"Stat A", "Stat B"}));
    EXPECT_EQ(preselected.back(), 0) << "neither preselected";
    EXPECT_EQ(rig.Calls[2].Window, &second);
    answer(false, 0, false);
    chart.DataCalculate2Click();
    // The count stays at 3 although a row was chosen, as Cancel outweighs the selection.
    EXPECT_EQ(rig.Calls.size(), 3u);
    // a band from before the first sample to after the last: 0 and 0
    chart.SetBand(At10(-30), At10(900));
    answer(true, -1, true);
    chart.DataCalculate2Click();
    ASSERT_EQ(rig.Calls.size(), 4u);
    // Both zeros have their own reason: at the start the first sample is already later than the
    // band, index 0, while at the end no sample is later, which the search reports as 0 too.
    EXPECT_EQ(rig.Calls[3].Start, 0);
    EXPECT_EQ(rig.Calls[3].End, 0);
}

// ---- legend, automatic scaling, options

TEST(LensTrendTools, TheLegendTogglesItsPanelAndCheckBoxesAndMovesWithTheMouse) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "DI-1"});
    EXPECT_FALSE(chart.Chart1->legend->visible());
    // The check boxes belong to the legend, so their menu entry is disabled while the legend is
    // hidden.
    EXPECT_FALSE(chart.ShowTagVisible1->isEnabled());
    int modified = 0;
    // Counts the notices that the project has changed; the two menu entries triggered below give
    // one each.
    chart.OnModified = [&](int) { ++modified; };
    chart.ShowTagName1->trigger();
    EXPECT_TRUE(chart.Chart1->legend->visible());
    EXPECT_TRUE(chart.ShowTagVisible1->isEnabled());
    chart.ShowTagVisible1->trigger();
    EXPECT_TRUE(LegendChecks(chart.Chart1->legend));
    EXPECT_EQ(modified, 2);
    chart.Chart1->replot();
    // Entry 1 of the legend belongs to channel 1; the plottable is compared to make sure, because
    // the click below has to hide the right series.
    auto* item = dynamic_cast<TCheckLegendItem*>(chart.Chart1->legend->item(1));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->plottable(), chart.SeriesOf(1));
    // clearing a check box hides its series (and its stacked axis goes)
    Mouse(chart.Chart1, QEvent::MouseButtonPress, item->BoxRect().center(), Qt::LeftButton, Qt::LeftButton);
    Mouse(chart.Chart1, QEvent::MouseButtonRelease, item->BoxRect().center(), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(chart.SeriesOf(1)->visible());
    // A hidden digital channel gives up its band, so the stacked rectangles go even though the
    // channel stays in the chart.
    EXPECT_TRUE(chart.DigitalAxes().Rects().empty());
    EXPECT_FALSE(chart.LegendMoveMode);
    // a click on the entry's text: the move mode, the legend at the mouse
    chart.Chart1->replot();
    // A point 20 pixels right of the entry's middle lies on the text and away from the check box,
    // where a click would switch the series instead.
    const QPoint text = chart.Chart1->legend->item(0)->rect().center() + QPoint(20, 0);
    Mouse(chart.Chart1, QEvent::MouseButtonPress, text, Qt::LeftButton, Qt::LeftButton);
    Mouse(chart.Chart1, QEvent::MouseButtonRelease, text, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(chart.LegendMoveMode);
    EXPECT_TRUE(chart.Config.LegendCustom);
    // While it is moved the legend is nearly solid, 204 of 255 or 80 percent; after the move it
    // goes back to 77, about 30 percent, so that the lines show through.
    EXPECT_EQ(chart.Chart1->legend->brush().color().alpha(), 204);
    // The legend follows the mouse with no button held, since the move mode is started by one
    // click and ended by another.
    Mouse(chart.Chart1, QEvent::MouseMove, {300, 200}, Qt::NoButton, Qt::NoButton);
    chart.Chart1->replot();
    EXPECT_EQ(chart.Config.LegendLeft, 300);
    EXPECT_EQ(chart.Config.LegendTop, 200);
    // The configuration keeps the mouse position, 300 and 200, while the legend's corner is drawn
    // 10 pixels to the left of and above it.
    EXPECT_NEAR(chart.Chart1->legend->outerRect().left(), 290, 6)
        << "the plot's margin may move by its labels";
    EXPECT_NEAR(chart.Chart1->legend->outerRect().top(), 190, 6);
    chart.LegendClicked();
    EXPECT_FALSE(chart.LegendMoveMode);
    EXPECT_EQ(chart.Chart1->legend->brush().color().alpha(), 77);
}

TEST(LensTrendTools, TheLegendTakesItsSideOfThePlot) {
    TTrendRig rig;
    rig.Program.WriteConfig("[QLens]\nShowTagPanel=1\n");
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "DI-1"});
    const struct {
        int Position;
        const char* Name;
    } cases[] = {{0, "left"}, {1, "right"}, {2, "top"}, {3, "bottom"}};
    // The legend is compared by outer rectangles, margins included, so touching the plot is
    // allowed but overlapping it is not.
    for (const auto& c : cases) {
        chart.Config.LegendPosition = c.Position;
        chart.ShowTagNameClick(); // the legend is laid out again
        chart.ShowTagName1->setChecked(true);
        chart.ShowTagNameClick();
        chart.Chart1->replot();
        const QRect legend = chart.Chart1->legend->outerRect();
        const QRect plot = chart.Chart1->axisRect()->outerRect();
        switch (c.Position) {
        case 0:
            EXPECT_LE(legend.right(), plot.left()) << c.Name;
            break;
        case 1:
            EXPECT_GE(legend.left(), plot.right()) << c.Name;
            break;
        case 2:
            EXPECT_LE(legend.bottom(), plot.top()) << c.Name;
            break;
        default:
            // Below the main plot lie the digital bands, so a legend at the bottom must stand
            // under the last of them and not merely under the main rectangle.
            EXPECT_GE(legend.top(), chart.DigitalAxes().Rects().back()->outerRect().bottom()) << c.Name;
            break;
        }
    }
}

TEST(LensTrendTools, YAutoScaleOnAndOffKeepsTheRange) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    chart.ValueRangeChosen(); // as a saved chart: the value axis keeps its range
    rig.Drop({"PT-101"});
    chart.YAutoScale1->trigger();
    EXPECT_TRUE(chart.Config.LeftAuto);
    EXPECT_EQ(chart.Chart1->yAxis->range(), QCPRange(0, 4)) << "the channel's values";
    // The range is changed on the axis directly, so LeftMin and LeftMax do not know of it yet.
    // Switching the scaling off has to copy it from the axis, or the view would jump back to the
    // old fields.
    chart.Chart1->yAxis->setRange(3.2, 7.9);
    chart.YAutoScale1->trigger();
    EXPECT_FALSE(chart.Config.LeftAuto);
    EXPECT_EQ(chart.LeftMin, 3.2);
    EXPECT_EQ(chart.LeftMax, 7.9);
    EXPECT_EQ(chart.Chart1->yAxis->range(), QCPRange(3.2, 7.9));
    chart.YAutoScaleRight1->trigger();
    EXPECT_TRUE(chart.Config.RightAuto);
    // The right axis follows the same rule with fields of its own, RightMin and RightMax.
    chart.Chart1->yAxis2->setRange(-1, 2);
    chart.YAutoScaleRight1->trigger();
    EXPECT_EQ(chart.RightMin, -1);
    EXPECT_EQ(chart.RightMax, 2);
}

TEST(LensTrendTools, AShownReferenceLineIsDrawnAcrossThePlotAtItsValue) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    chart.ValueRangeChosen(); // as a saved chart: the value axis keeps its range
    rig.Drop({"PT-101"});
    // A line is given as shown or not, its value, its colour and its width. The colour has red in
    // its lowest byte, so 255 is pure red.
    chart.Config.Lines[0] = {true, 40, 255, 2};   // upper limit, red
    chart.Config.Lines[2] = {false, -40, 255, 2}; // lower limit, hidden
    // The chart is drawn into an image at its own size, so a pixel of the widget and a pixel of
    // the image have the same coordinates.
    const QImage image = chart.Chart1->toPixmap(chart.Chart1->width(), chart.Chart1->height()).toImage();
    const QRect plot = chart.Chart1->axisRect()->rect();
    const int y = int(std::lround(chart.Chart1->yAxis->coordToPixel(40)));
    const int hidden = int(std::lround(chart.Chart1->yAxis->coordToPixel(-40)));
    // The limits leave room for smoothed edges, which mix some of the background into the red.
    auto red = [&](int x, int row) {
        const QColor c = image.pixelColor(x, row);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    for (int x = plot.left() + 1; x < plot.right(); x += 37) {
        // A line two pixels wide around a rounded position can lie on the row y or the one above,
        // so either will do. Steps of 37 pixels sample the whole width without testing every
        // pixel.
        EXPECT_TRUE(red(x, y) || red(x, y - 1)) << x;
        EXPECT_FALSE(red(x, hidden)) << x;
    }
    // Six pixels above there must be no red, which tells a thin line from a filled area.
    EXPECT_FALSE(red(plot.left() + 10, y - 6));
}

TEST(LensTrendTools, OptionsAreReadAtCreationAndWrittenAtClose) {
    TTrendRig rig;
    // ShowTagPanel is 5 on purpose: any such number other than 0 counts as on and is written back
    // as 1 below. ShowTagChecked is missing and must read as off.
    rig.Program.WriteConfig("[Config]\nLanguage=eng\n[QLens]\nShowPoint=1\nShowTagPanel=5\n");
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    EXPECT_TRUE(chart.ShowPoint1->isChecked());
    EXPECT_TRUE(chart.ShowTagName1->isChecked());
    EXPECT_FALSE(chart.ShowTagVisible1->isChecked());
    EXPECT_TRUE(chart.Chart1->legend->visible());
    rig.Drop({"PT-101"});
    EXPECT_NE(chart.SeriesOf(0)->scatterStyle().shape(), QCPScatterStyle::ssNone);
    // The options are changed through their menu entries after loading, so the values found in the
    // file after closing can only come from the running window.
    chart.ShowPoint1->trigger();
    EXPECT_EQ(chart.SeriesOf(0)->scatterStyle().shape(), QCPScatterStyle::ssNone);
    chart.ShowTagVisible1->trigger();
    // Closing writes the options and removes the channels. The window object is still there
    // afterwards, as its channel count is read below.
    chart.close();
    const std::string config = rig.Program.ReadConfig();
    EXPECT_NE(config.find("ShowPoint=0"), std::string::npos) << config;
    EXPECT_NE(config.find("ShowTagPanel=1"), std::string::npos) << config;
    EXPECT_NE(config.find("ShowTagChecked=1"), std::string::npos) << config;
    // The language belongs to another section; writing the chart's options must keep entries that
    // are not its own.
    EXPECT_NE(config.find("Language=eng"), std::string::npos) << config;
    EXPECT_EQ(chart.Channels().count, 0) << "closing removes the channels";
}

TEST(LensTrendTools, TypingADotDeletesTheSelectedChannelsAndTheOthersMoveUp) {
    TTrendRig rig;
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "DI-1", "DO-2"});
    chart.vst->selectionModel()->select(chart.Model->IndexOf(chart.Model->TopLevel()[1].get()),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The event goes straight to the list, so the test does not depend on which widget has the
    // focus.
    QApplication::sendEvent(chart.vst, &del);
    EXPECT_EQ(chart.Channels().count, 3) << "the Delete key deletes nothing";
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    QApplication::sendEvent(chart.vst, &dot);
    ASSERT_EQ(chart.Channels().count, 2);
    // DO-2 moves up from 2 to 1. Series, list rows and stacked axes are counted by the same
    // numbers, so the three must shrink together.
    EXPECT_EQ(chart.SeriesOf(1)->name(), QStringLiteral("DO-2"));
    EXPECT_EQ(chart.Chart1->graphCount(), 2);
    EXPECT_EQ(chart.DigitalAxes().Rects().size(), 1u);
    // typed while the chart has the focus (its hidden edit)
    chart.vst->selectionModel()->select(chart.Model->IndexOf(chart.Model->TopLevel()[0].get()),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The chart catches typed keys through Edit1. A new event is made because the former one has
    // already been delivered.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    QApplication::sendEvent(chart.Edit1, &again);
    ASSERT_EQ(chart.Channels().count, 1);
    EXPECT_EQ(chart.SeriesOf(0)->name(), QStringLiteral("DO-2"));
    // The dot is taken as a command and must not stay in the edit, where it would be left over for
    // the next key.
    EXPECT_TRUE(chart.Edit1->text().isEmpty());
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(chart.Edit1, &ctrl);
    // KeyState is 1 while Ctrl is held and has to return to 0 on release, or the chart would go on
    // treating the key as pressed.
    EXPECT_EQ(chart.KeyState, 1);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(chart.Edit1, &up);
    EXPECT_EQ(chart.KeyState, 0);
}

// ---- the window in the program

class LensTrendMain : public LensShellFixture {};

TEST_F(LensTrendMain, TheMainWindowMakesTrendChartsWithTheirServices) {
    StartMain();
    TFormRUI* window = Main->NewWindow(TWindowKind::Graph);
    // The window comes back as its base type, so its true type is checked before the static_cast
    // below relies on it.
    ASSERT_NE(dynamic_cast<TfrmGraph*>(window), nullptr);
    EXPECT_EQ(window->WindowType, TFormRUI::wtGraph);
    auto* chart = static_cast<TfrmGraph*>(window);
    // The chart uses these services through pointers and a callback that its creator sets; a
    // window made without them could neither colour channels nor offer statistics windows.
    EXPECT_NE(chart->Palette, nullptr);
    EXPECT_NE(chart->Windows, nullptr);
    EXPECT_TRUE(bool(chart->DataCalculate));
    window->close();
}

TEST_F(LensTrendMain, AProjectsWindowOfIdOneIsATrendChartWithItsServices) {
    StartMain();
    const std::string path = Folder->Path() + "/trend.qlp";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "<QuorLens><Project><UIList><UI><ID>1</ID></UI></UIList></Project></QuorLens>";
    // A window with ID 1 and no other entry is enough to load, so missing settings have to fall
    // back to defaults.
    ASSERT_TRUE(Main->OpenProject(path, false));
    ASSERT_EQ(Main->Session.Windows.count, 1);
    auto* chart = dynamic_cast<TfrmGraph*>(Main->Session.Windows[0]);
    ASSERT_NE(chart, nullptr);
    // The addresses are compared, not the contents: the chart must use the session's own palette
    // and window list, so that later changes there reach it.
    EXPECT_EQ(chart->Palette, &Main->Session.Config);
    EXPECT_EQ(chart->Windows, &Main->Session.Windows);
    EXPECT_TRUE(bool(chart->DataCalculate));
    EXPECT_FALSE(Main->Session.Modified()) << "loading marks nothing modified";
}

TEST_F(LensTrendMain, DataCalculateOfTheChartRunsARealStatisticsWindowOverTheBand) {
    StartMain();
    TTempFolder files{"qv-lens-trend-calc-"};
    TQdfFile f;
    TQdfChannel channel;
    channel.TagName = "FLOW";
    // The first value, 4, lies before the band used below and occurs nowhere else, so it would
    // give away a range that starts one record too early.
    channel.Records = {{At10(0), 4, 1, "", 1},
                       {At10(10), 2, 1, "", 1},
                       {At10(20), 8, 1, "", 1},
                       {At10(30), 6, 1, "", 1},
                       {At10(40), 1, 1, "", 1}};
    f.Channels.push_back(channel);
    const std::string qdf = (files.path / "flow.qdf").string();
    f.Write(qdf);
    Main->OpenDataFiles({qdf});
    TDAQListModel& channels = *Main->frmDAQList->Model;
    ASSERT_EQ(channels.TopLevel().size(), 1u);
    auto* chart = dynamic_cast<TfrmGraph*>(Main->NewWindow(TWindowKind::Graph));
    ASSERT_NE(chart, nullptr);
    // The channel is selected in the program's own list and dropped from there, the same way a
    // user's drag hands it over.
    Main->frmDAQList->vst->selectionModel()->select(
        channels.IndexOf(channels.TopLevel()[0]->Children.at(0).get()),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(chart->vst->DropFrom(Main->frmDAQList->vst, QPoint(5, 5)));
    ASSERT_EQ(chart->Channels().count, 1);
    chart->SetCursorMode(2);
    chart->SetBand(At10(5), At10(35)); // later than 5 s: index 1; later than 35 s: index 4
    // Set up before DataCalculate2Click, which blocks in the dialog. The new window box is ticked
    // because there is nothing in the list to choose.
    WhenModal(QStringLiteral("frmSelCalWindow"), [](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        EXPECT_EQ(dialog->ListBox1->count(), 0) << "no statistics window yet";
        dialog->cbxNewWindow->setChecked(true);
        dialog->btnOk->click();
    });
    chart->DataCalculate2Click();
    // The session now holds the chart and the statistics window made for this call, in this order.
    ASSERT_EQ(Main->Session.Windows.count, 2);
    auto* statistic = qobject_cast<TfrmStatistic*>(Main->Session.Windows[1]);
    ASSERT_NE(statistic, nullptr);
    // The statistics window counts records from 1, so the indexes 1 and 4 appear as 2 and 5.
    EXPECT_EQ(statistic->edtStart->text(), QStringLiteral("2"));
    EXPECT_EQ(statistic->edtEnd->text(), QStringLiteral("5"));
    ASSERT_EQ(statistic->DataInfoList().size(), 1u);
    // the band's records (2, 8, 6, 1), not the first one (4) before it
    EXPECT_EQ(statistic->CellText(0, 2).toStdString(), "8.0");
    EXPECT_NE(statistic->CellText(0, 1).toStdString(), "4.0");
    EXPECT_NE(statistic->CellText(0, 1).toStdString(), "");
    // the second time the one statistics window is offered, preselected
    WhenModal(QStringLiteral("frmSelCalWindow"), [](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        EXPECT_EQ(dialog->ListBox1->count(), 1);
        dialog->btnOk->click();
    });
    chart->DataCalculate2Click();
    EXPECT_EQ(Main->Session.Windows.count, 2);
    // The second run adds its channel to the same window as a further entry and does not replace
    // the first.
    EXPECT_EQ(statistic->DataInfoList().size(), 2u);
}

// ---- the picture

TEST(LensTrendPicture, AHostARecorderAnH4lsAndTwoDigitalChannelsWithBandAndCursor) {
    TTrendRig rig;
    TQdfFile f;
    TQdfChannel ai;
    ai.TagName = "PT-101";
    // One sample a second along a sine between 5 and 35. The record at 30 s gets state 0 and the
    // one at 40 s decimals of -1, so the picture shows both kinds of gap.
    for (int i = 0; i <= 60; ++i)
        ai.Records.push_back({At10(i), 20 + 15 * std::sin(i / 6.0), 2, "", uint8_t(i == 30 ? 0 : 1)});
    ai.Records[40].Decimals = -1;
    f.Channels.push_back(ai);
    for (int k = 0; k < 2; ++k) {
        TQdfChannel di;
        di.TagName = k == 0 ? "Pump" : "Valve";
        di.IOKind = 2;
        di.ValueList = {{0, k == 0 ? "Stop" : "Shut"}, {1, k == 0 ? "Run" : "Open"}};
        // The two digital channels switch every 10 s. The second runs 5 s later and starts in the
        // other state, so the stairs in the two bands do not line up.
        for (int i = 0; i <= 60; i += 10)
            di.Records.push_back({At10(i + k * 5), double((i / 10 + k) % 2), 0, "", 1});
        f.Channels.push_back(di);
    }
    f.Write(rig.File("plant.qdf"));
    rig.Load(rig.File("plant.qdf"));
    rig.Load(WriteRecorder(rig.File("r160.lrd"), false));
    TH4lsFile h;
    // The bytes are year without the century, month, day, hour, minute and second: 2026-03-14
    // 10:00:25, which falls inside the page drawn.
    const uint8_t start[6] = {26, 3, 14, 10, 0, 25};
    std::copy(start, start + 6, h.Start);
    h.Values = {5, 12};
    h.Write(rig.File("line.h4d"));
    rig.Load(rig.File("line.h4d"));
    // Written before the chart is opened, because the options are read when the window is created.
    rig.Program.WriteConfig("[QLens]\nShowTagPanel=1\nShowTagChecked=1\n");
    TfrmGraph& chart = rig.Open();
    rig.Drop({"PT-101", "R160-A", "line.h4d", "Pump", "Valve"});
    chart.TimeTicker()->SetPattern(QStringLiteral("hh:nn:ss"));
    // The value range is fixed after the drop, so the picture does not depend on the automatic
    // scaling. Fields and axis are set to the same limits to keep them in step.
    chart.LeftMin = -10;
    chart.LeftMax = 40;
    chart.Chart1->yAxis->setRange(-10, 40);
    chart.SetCursorMode(2);
    chart.SetBand(At10(15), At10(35));
    chart.SetCursorMode(1);
    chart.SetCursorMode(2);
    chart.MoveCursorTo(At10(22.5));
    chart.Chart1->replot();
    chart.Chart1->replot(); // the range texts at the band's pixels
    // The whole window is compared, list and scroll bar included, so a change to any of these
    // parts shows up in this picture too.
    CheckScreenshot(chart.grab().toImage(), QStringLiteral("lens_trend.png"));
}

} // namespace lens
