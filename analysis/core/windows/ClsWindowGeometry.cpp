/*
 * Computes window rectangles from rectangles and sizes alone; only ToggleMaximise changes state,
 * in the record its caller passes. Both tilings choose a grid with GridFor and lay it out with
 * FillLines, swapping the roles of rows and columns. Snapping works in steps, so the order of the
 * siblings can change the result.
 */
#include "ClsWindowGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace lens {

namespace {

bool Within(int value, int low, int high) {
    return low <= value && value <= high;
}

// Rows and columns of a tile: the first grows when both are equal, the second otherwise, until
// the grid holds count windows.
void GridFor(int count, int& first, int& second) {
    // For 5 windows the pair goes 1x1, 2x1, 2x2, 3x2 and stops at 6 cells. The grid before the
    // last step was too small, so fewer cells stay empty than first counts.
    first = 1;
    second = 1;
    while (first * second < count) {
        if (first == second)
            ++first;
        else
            ++second;
    }
}

// Lines (columns or rows) of cells along the line direction; lines after the first full ones hold
// one cell less. Cell (line, k) is handed to place.
template <typename Place>
void FillLines(int count, int lines, int cells, int fullLines, const QSize& space, bool columns,
               Place place) {
    const int lineSize = (columns ? space.width() - 5 : space.height() - 5) / std::max(lines, 1);
    int line = 0;
    int k = 0;
    for (int i = 0; i < count; ++i) {
        // Worked out again for each cell because cells drops by one after the full lines; the
        // windows of a shorter line stretch over the whole space.
        const int cellSize = (columns ? space.height() - 5 : space.width() - 5) / std::max(cells, 1);
        place(columns ? QRect(line * lineSize, k * cellSize, lineSize, cellSize)
                      : QRect(k * cellSize, line * lineSize, cellSize, lineSize));
        if (++k >= cells) {
            k = 0;
            if (++line == fullLines)
                --cells;
        }
    }
}

} // namespace

QRect SnapWindowRect(const QRect& proposed, const std::vector<QRect>& siblings, const QRect& parentRect,
                     int d) {
    int x = proposed.x();
    int y = proposed.y();
    const int cx = proposed.width();
    const int cy = proposed.height();
    for (const QRect& other : siblings) {
        const int L = other.x(), T = other.y(), R = L + other.width(), B = T + other.height();
        if (Within(x, R - d, R + d)) {
            if (T < y && y < B)
                x = R;
        } else if (Within(x + cx, L - d, L + d) && T < y && y < B) {
            x = L - cx;
        }
        // x may have just moved to R or L - cx, which is no longer strictly between L and R, so
        // one sibling moves the window along one axis at most.
        if (Within(y, B - d, B + d)) {
            if (L < x && x < R)
                y = B;
        } else if (Within(y + cy, T - d, T + d) && L < x && x < R) {
            y = T - cy;
        }
    }
    const int PL = parentRect.x(), PT = parentRect.y();
    const int PR = PL + parentRect.width(), PB = PT + parentRect.height();
    // With PL 0 and d 10, an x from -10 to 10 becomes 0. The left edge is tested first, so it wins
    // when both edges are in range.
    if (std::abs(x) <= PL + d)
        x = PL;
    else if (Within(x + cx, PR - d, PR + d))
        x = PR - cx;
    if (std::abs(y) <= PT + d)
        y = PT;
    else if (Within(y + cy, PB - d, PB + d))
        y = PB - cy;
    return QRect(x, y, cx, cy);
}

QRect ToggleMaximise(TMaximiseState& state, const QRect& current, const QSize& parent) {
    if (state.Maximised) {
        state.Maximised = false;
        return state.Kept;
    }
    state.Kept = current;
    state.Maximised = true;
    return QRect(0, 0, parent.width() - 5, parent.height() - 5);
}

std::vector<QRect> TileSideBySide(int count, const QSize& parent) {
    std::vector<QRect> rects;
    int columns = 0, rows = 0;
    GridFor(count, columns, rows);
    // For 5 windows in 3 columns and 2 rows this is 5 - 3 * 1 = 2: two columns of two windows,
    // then one column with a single window.
    const int fullColumns = count - columns * (rows - 1);
    FillLines(count, columns, rows, fullColumns, parent, true, [&](const QRect& r) { rects.push_back(r); });
    return rects;
}

std::vector<QRect> TileOneAboveOther(int count, const QSize& parent) {
    std::vector<QRect> rects;
    int rows = 0, columns = 0;
    GridFor(count, rows, columns);
    const int fullRows = count - rows * (columns - 1);
    FillLines(count, rows, columns, fullRows, parent, false, [&](const QRect& r) { rects.push_back(r); });
    return rects;
}

std::vector<QRect> CascadeRects(int count, const QSize& parent, int captionHeight) {
    std::vector<QRect> rects;
    for (int i = 0; i < count; ++i)
        rects.emplace_back(i * captionHeight, i * captionHeight, parent.width() / 2, parent.height() / 2);
    return rects;
}

QSize WindowsExtent(const std::vector<QRect>& windows) {
    // Starting at 0 gives an empty list a 0 by 0 extent and keeps windows beyond the left or top
    // from making it negative.
    int right = 0, bottom = 0;
    for (const QRect& w : windows) {
        right = std::max(right, w.x() + w.width());
        bottom = std::max(bottom, w.y() + w.height());
    }
    return QSize(right, bottom);
}

QRect KeepReachable(const QRect& window) {
    QRect kept = window;
    if (kept.y() < 0)
        kept.moveTop(0);
    // A window 200 wide at x -200 shows nothing and moves to -199, where its last pixel column
    // lies at 0.
    if (kept.x() <= -kept.width())
        kept.moveLeft(1 - kept.width());
    return kept;
}

} // namespace lens
