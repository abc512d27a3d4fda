// What the graph view's tests stand on beside the view kit: the graph window on a host control.
#pragma once
#include <QPushButton>
#include <QWidget>

#include "HubHost.h"
#include "ViewFixture.h"

class TfrmViewer;

using TGraphMaps = TViewMaps;

// The bound of a wait for the window to show what a map got.
constexpr int GraphWaitMs = 10000;
// One second as a date-time.
constexpr double GraphSecond = 1.0 / 86400.0;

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
