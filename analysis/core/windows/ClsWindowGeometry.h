// The geometry of the analysis windows inside a work space, as pure functions of rectangles
// (left, top, width, height in the work space's client coordinates): snapping while a window is
// moved or resized, the maximise toggle, tiling, cascading and the scroll extent.
#pragma once
#include <QRect>
#include <QSize>
#include <vector>

namespace lens {

// Snapping distance in pixels.
inline constexpr int SnapDistance = 10;

// The proposed rectangle snapped to the siblings, each against the position the earlier ones gave,
// then to the parent's client rectangle, which comes last and wins. The size never changes.
QRect SnapWindowRect(const QRect& proposed, const std::vector<QRect>& siblings, const QRect& parentRect,
                     int distance = SnapDistance);

// The maximise toggle inside the parent: a normal window keeps its rectangle and fills the parent
// less 5 pixels each way from (0, 0); a maximised one gets its kept rectangle back.
struct TMaximiseState {
    bool Maximised = false;
    QRect Kept;
};
QRect ToggleMaximise(TMaximiseState& state, const QRect& current, const QSize& parent);

// Side by side: columns from the left, each filled from the top; the last columns have one row less
// when the count does not fill the grid. In list order.
std::vector<QRect> TileSideBySide(int count, const QSize& parent);
// One above the other: rows from the top, each filled from the left; the last rows have one column
// less when the count does not fill the grid.
std::vector<QRect> TileOneAboveOther(int count, const QSize& parent);
// Half the parent's width and height each, the first at (0, 0), each next a caption height further
// right and down.
std::vector<QRect> CascadeRects(int count, const QSize& parent, int captionHeight);

// The largest right and bottom edge of the windows: the work space's scroll extent.
QSize WindowsExtent(const std::vector<QRect>& windows);
// A window above the top comes back at the top; one wholly left of the work space comes back
// until one pixel column of it shows.
QRect KeepReachable(const QRect& window);

} // namespace lens
