// The graph window's chart: a QCustomPlot whose overlay layer draws what the window adds after
// every paint (limit lines, data panel, cursor read-out), also into exported pictures, and whose
// rectangle zoom reports to the window (a drag toward the upper left undoes the zoom). Main thread
// only; included by the window's sources alone.
#pragma once
#include <QPointer>
#include <functional>
#include <vector>

#include "ChartLibrary.h"

// A row's series: a QCPGraph whose adaptive sampling (many points to one pixel column) skips whole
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

// Point marks of a point-style value, filled in the series colour.
QCPScatterStyle PointMarks(int32_t style, int size, const QColor& color);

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
