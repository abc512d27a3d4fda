// Where the project window's three window commands put the view windows of a work space: a
// cascade, a grid filled column by column, and a grid filled row by row. Pure geometry.
#pragma once
#include <QRect>
#include <QSize>
#include <vector>

namespace TViewArranger {
// Each window half the parent's size, the n-th one at (n * step, n * step).
std::vector<QRect> Step(int count, QSize parent, int step);
// Columns and rows grow alternately, columns first, until they hold every window; the windows fill
// the columns from the top, and once the spare windows are used up the later columns lose a row.
std::vector<QRect> Vertical(int count, QSize parent);
// The same with rows and columns exchanged: rows grow first and are filled from the left.
std::vector<QRect> Horizontal(int count, QSize parent);
} // namespace TViewArranger
