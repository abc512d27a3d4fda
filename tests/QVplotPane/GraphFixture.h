// What the graph view's tests stand on beside the view kit: the graph window on a host control.
#pragma once
#include <QPushButton>
#include <QWidget>

#include "HubHost.h"
#include "ViewFixture.h"

class TfrmViewer;

using TGraphMaps = TViewMaps;

// A graph window on a host control of its own (800 x 600 unless said otherwise), with the tree.
struct TGraphWindow {
    explicit TGraphWindow(THostTagTree* tree = nullptr, QSize hostSize = {800, 600});
    ~TGraphWindow();
    QWidget Host;
    TfrmViewer* Window = nullptr;
};

// The number of points of the row's series.
int PointCount(TfrmViewer& window, int row);
// The seconds key of a date-time on the time axis.
double Key(double dateTime);
