// The series' sampling through block summaries gives the line QCPGraph's own adaptive sampling
// gives, for data in view, zoomed, grown at its end, trimmed at its front and with gaps.
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ClsChartPlot.h"

namespace {

// Compares two reductions of the same data to line points: the block summaries of TSeriesGraph and
// the plain scan of QCPGraph. The probe opens the protected sampling call to the test, and one
// graph is then zoomed, grown and trimmed in turn, so summaries made in an earlier step have to
// stay right after each change.
class TProbeGraph : public TSeriesGraph {
public:
    using TSeriesGraph::TSeriesGraph;
    QVector<QCPGraphData> Blocks(const QCPRange& keys) const { return Sampled(keys, false); }
    QVector<QCPGraphData> Plain(const QCPRange& keys) const { return Sampled(keys, true); }

private:
    QVector<QCPGraphData> Sampled(const QCPRange& keys, bool plain) const {
        const auto begin = data()->findBegin(keys.lower), end = data()->findEnd(keys.upper);
        QVector<QCPGraphData> out;
        // The qualified call goes past the override to QCPGraph's own code; the unqualified one
        // runs the override.
        if (plain)
            QCPGraph::getOptimizedLineData(&out, begin, end);
        else
            getOptimizedLineData(&out, begin, end);
        return out;
    }
};

void ExpectSameLine(const QVector<QCPGraphData>& a, const QVector<QCPGraphData>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].key, b[i].key) << what << " point " << i;
        // NaN is unequal even to itself, so a gap point needs its own check.
        if (std::isnan(a[i].value))
            EXPECT_TRUE(std::isnan(b[i].value)) << what << " point " << i;
        else
            EXPECT_EQ(a[i].value, b[i].value) << what << " point " << i;
    }
}

TEST(SeriesGraph, SamplesAsQCPGraphDoes) {
    QCustomPlot plot;
    plot.resize(800, 400);
    auto* graph = new TProbeGraph(plot.xAxis, plot.yAxis);
    // A fixed seed gives the same noise in each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-5, 5);
    QVector<QCPGraphData> points;
    for (int i = 0; i < 200000; ++i)
        points.append(QCPGraphData(i * 0.5, 40 * std::sin(i / 3000.0) + noise(random)));
    for (int i = 120000; i < 120010; ++i)
        points[i].value = NAN; // a gap
    graph->data()->set(points, true);
    plot.xAxis->setRange(0, 100000);
    plot.replot();
    ExpectSameLine(graph->Plain(plot.xAxis->range()), graph->Blocks(plot.xAxis->range()), "all in view");
    // This lower bound lies between the keys 12345 and 12345.5, so the view does not start on a
    // point.
    plot.xAxis->setRange(12345.25, 70001);
    plot.replot();
    ExpectSameLine(graph->Plain(plot.xAxis->range()), graph->Blocks(plot.xAxis->range()), "zoomed");

    for (int i = 200000; i < 200500; ++i)
        graph->addData(i * 0.5, noise(random));
    plot.xAxis->setRange(0, 100250);
    ExpectSameLine(graph->Plain(plot.xAxis->range()), graph->Blocks(plot.xAxis->range()), "grown at its end");
    // Keys up to 777.5 go, so the first one left is 778 and the indexes of the remaining points
    // shift by 1556.
    graph->data()->removeBefore(777.7);
    plot.xAxis->setRange(700, 100250);
    ExpectSameLine(graph->Plain(plot.xAxis->range()), graph->Blocks(plot.xAxis->range()),
                   "trimmed at its front");
    plot.xAxis->setRange(0, 400);
    ExpectSameLine(graph->Plain(plot.xAxis->range()), graph->Blocks(plot.xAxis->range()),
                   "few points per pixel");
}

} // namespace
