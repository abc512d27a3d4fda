// The charts' widget: a QCustomPlot whose overlay layer draws what a window adds after every paint
// (limit lines, data panel, cursor read-out), also into exported pictures, and whose rectangle
// zoom reports to the window (a drag toward the upper left undoes the zoom); the series, the time
// ticker and the point marks the chart windows share. Main thread only; included by the chart
// windows' sources alone.
#pragma once
#include <QPointer>
#include <functional>
#include <vector>

#include "ChartLibrary.h"

// A channel's series: a QCPGraph whose adaptive sampling (many points to one pixel column) skips whole
// blocks of points by their kept minimum and maximum instead of looking at every point, so a
// replot costs about the same with a million points in view as with ten thousand. The line it
// draws is the one QCPGraph draws; the block summary is brought up to date at each draw (points
// appended at the end are added to it, any other change rebuilds it).
class TSeriesGraph : public QCPGraph {
public:
    TSeriesGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;

private:
    static constexpr int BlockSize = 64;
    struct TBlock {
        double Min;
        double Max;
        bool HasNan;
    };
    void UpdateBlocks() const;

    mutable std::vector<TBlock> blocks; // of the whole blocks from the container's start
    mutable int summarized = 0;         // points the blocks cover
    mutable double firstKey = 0;        // the container's first key when they were made
};

// The time axis's ticker: a step at least as long as a label takes on the axis (its text and a gap),
// so that however narrow the graph, its time labels never overlap; a wide graph keeps the ticker's
// own steps.
class TTimeAxisTicker : public QCPAxisTickerDateTime {
public:
    // axis: the axis whose width and label font the step is measured against.
    explicit TTimeAxisTicker(QCPAxis* axis) : labelAxis(axis) {}
    static constexpr int LabelGap = 12; // pixels between two labels at the least
    // The least step for a range, in keys (seconds); 0 while the axis has no width.
    double LeastStep(const QCPRange& range) const;

protected:
    double getTickStep(const QCPRange& range) override;

private:
    QPointer<QCPAxis> labelAxis;
};

// Point marks of a point-style value (0 square, 1 disc, 2 and 3 triangles, 4 and 5 cross, 6 star,
// 7 diamond, 8 dot, 10 and 11 side triangles, 12 hexagon), filled in the series colour without an
// outline of their own; size is the half width.
QCPScatterStyle PointMarks(int32_t style, int size, const QColor& color);

// A legend entry with a check box before its icon while showChecks says so; the box shows
// whether its series is visible.
class TCheckLegendItem : public QCPPlottableLegendItem {
public:
    TCheckLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable, std::function<bool()> showChecks)
        : QCPPlottableLegendItem(legend, plottable), showChecks(std::move(showChecks)) {}
    bool ShowsCheck() const { return showChecks && showChecks(); }
    // The check box's rectangle in the chart's pixels.
    QRect BoxRect() const;

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;

private:
    std::function<bool()> showChecks;
};

class TChartPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit TChartPlot(QWidget* parent);

    // Drawn above everything else after every paint.
    std::function<void(QCPPainter*)> OnAfterDraw;
    // A rectangle drag in zoom mode: zoomed (true) or undone (false).
    std::function<void(bool zoomed)> OnZoom;
    // The main axis rectangle's axes a rectangle zoom scales.
    QList<QCPAxis*> ZoomAxes;

protected:
    void processRectZoom(QRect rect, QMouseEvent* event) override;

private:
    class TOverlay : public QCPLayerable {
    public:
        explicit TOverlay(TChartPlot* plot) : QCPLayerable(plot, "overlay"), plot(plot) {}

    protected:
        void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
            applyAntialiasingHint(painter, false, QCP::aeOther);
        }
        void draw(QCPPainter* painter) override {
            if (plot->OnAfterDraw)
                plot->OnAfterDraw(painter);
        }

    private:
        TChartPlot* plot;
    };
    TOverlay* overlay;
};
