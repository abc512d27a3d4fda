// What the grid view's tests stand on beside the view kit: the grid window on a host control, and
// the cells as the grid shows them.
#pragma once
#include <QWidget>
#include <string>

#include "ViewFixture.h"

class TfrmGridView;

// Bound of the waits for what the grid's own worker and timers do.
constexpr int WaitMs = 10000;

// A grid window on a host control of its own (800 x 600 unless said otherwise), with the tree.
struct TGridWindow {
    explicit TGridWindow(THostTagTree* tree = nullptr, QSize hostSize = {800, 600});
    ~TGridWindow();
    QWidget Host;
    TfrmGridView* Window = nullptr;
};

// The text of a cell as the grid shows it.
std::string Cell(const TfrmGridView& window, int row, int column);
// Waits until the worker has run count more passes than now and the main thread has applied them.
bool WaitForPasses(TfrmGridView& window, int count, int ms = 10000);
