// The graph window's chart: a QCustomPlot whose overlay layer draws what the window adds after
// every paint (limit lines, data panel, cursor read-out), also into exported pictures, and whose
// rectangle zoom reports to the window (a drag toward the upper left undoes the zoom). Main thread
// only; included by the window's sources alone.
#pragma once
#include <functional>

#include "qcustomplot.h"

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
