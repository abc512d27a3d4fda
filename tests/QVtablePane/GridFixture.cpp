#include "GridFixture.h"

#include <QTreeView>

#include "../common/EventWait.h"
#include "FormGridView.h"

TGridWindow::TGridWindow(THostTagTree* tree, QSize hostSize) {
    Host.setObjectName("pnlViews");
    Host.resize(hostSize);
    Host.show();
    Window = new TfrmGridView(&Host);
    Window->setGeometry(0, 0, std::min(hostSize.width(), 790), std::min(hostSize.height(), 500));
    if (tree) {
        Window->SetTagTree(&tree->View);
        // The tags' port is connected: their rows are linked.
        tree->PortPin->Connected = 1;
    }
}

TGridWindow::~TGridWindow() {
    delete Window;
}

std::string Cell(const TfrmGridView& window, int row, int column) {
    return window.vst->model()->index(row, column).data().toString().toStdString();
}

bool WaitForPasses(TfrmGridView& window, int count, int ms) {
    const int64_t target = window.Passes() + count;
    // A pass counts once its batch has been applied: one more event round after it ran.
    return WaitForEvents([&] { return window.Passes() >= target; }, ms) &&
           WaitForEvents([&] { return window.Passes() >= target + 1; }, ms);
}
