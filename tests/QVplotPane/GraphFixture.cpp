/*
 * Shows a host control, puts a graph window of at most 700 x 500 on it and gives it the tag tree
 * if there is one. The window is deleted while its host still exists.
 */
#include "GraphFixture.h"

#include "FormViewer.h"
#include "ChartLibrary.h"

TGraphWindow::TGraphWindow(THostTagTree* tree, QSize hostSize) {
    Host.setObjectName("pnlViews");
    Host.resize(hostSize);
    Host.show();
    Window = new TfrmViewer(&Host);
    Window->setGeometry(0, 0, std::min(hostSize.width(), 700), std::min(hostSize.height(), 500));
    if (tree)
        Window->SetTagTree(&tree->View);
}

TGraphWindow::~TGraphWindow() {
    delete Window;
}

int PointCount(TfrmViewer& window, int row) {
    return window.Row(row)->Series->dataCount();
}

double Key(double dateTime) {
    return TfrmViewer::TimeKey(dateTime);
}
