#include "ClsChartPlot.h"

TChartPlot::TChartPlot(QWidget* parent) : QCustomPlot(parent), overlay(new TOverlay(this)) {
    setObjectName("Chart1");
}

void TChartPlot::processRectZoom(QRect rect, QMouseEvent* event) {
    Q_UNUSED(event);
    // rect runs from the press to the release: a drag toward the upper left undoes the zoom.
    replot(rpQueuedReplot); // the selection rectangle goes
    if (rect.width() < 0 || rect.height() < 0) {
        if (OnZoom)
            OnZoom(false);
        return;
    }
    const QRect r = rect.normalized();
    if (r.width() < 3 || r.height() < 3)
        return;
    for (QCPAxis* axis : ZoomAxes) {
        if (axis->orientation() == Qt::Horizontal)
            axis->setRange(axis->pixelToCoord(r.left()), axis->pixelToCoord(r.right()));
        else
            axis->setRange(axis->pixelToCoord(r.bottom()), axis->pixelToCoord(r.top()));
    }
    if (OnZoom)
        OnZoom(true);
}
