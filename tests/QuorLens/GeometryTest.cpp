// The geometry of the analysis windows as tables: snapping of proposed rectangles against siblings
// and the parent, the maximise toggle, tiling and cascading, and the scroll extent.
#include <gtest/gtest.h>

#include "ClsWindowGeometry.h"

namespace lens {

namespace {

// Shared by the snap tests. It starts at the origin, so its far edges lie at x = 800 and y = 600:
// a 100 wide window proposed at x = 695 ends at 795 and is moved to 700.
const QRect Parent(0, 0, 800, 600);

// One call of SnapWindowRect and its result. In each row the expected size equals the proposed
// one, because snapping moves a window and never resizes it.
struct TSnapCase {
    const char* What;
    QRect Proposed;
    // Empty in the rows that test the parent's edges alone.
    std::vector<QRect> Siblings;
    QRect Expected;
};

} // namespace

// The rows fix the reach at 10 pixels inclusive: x = 10 goes to 0, while a distance of 11 leaves
// the window alone. A sibling's vertical edge attracts only when the window's top lies strictly
// between the sibling's top and bottom, and its horizontal edge only when the window's left lies
// strictly inside its width. In the last row the sibling ends at -200 + 203 = 3, within reach of x
// = 8, yet the parent's edge at 0 decides.
TEST(LensShellGeometry, ProposedRectanglesSnapToSiblingsAndTheParent) {
    const QRect sibling(100, 100, 200, 150); // right edge 300, bottom 250
    const TSnapCase cases[] = {
        {"left edge 7 right of a sibling's right edge, top inside it",
         {307, 120, 100, 80},
         {sibling},
         {300, 120, 100, 80}},
        {"left edge 7 left of it", {293, 120, 100, 80}, {sibling}, {300, 120, 100, 80}},
        {"the same with the top above the sibling's top", {307, 90, 100, 80}, {sibling}, {307, 90, 100, 80}},
        {"top on the sibling's top is not inside it", {307, 100, 100, 80}, {sibling}, {307, 100, 100, 80}},
        {"11 pixels away: no snapping", {311, 120, 100, 80}, {sibling}, {311, 120, 100, 80}},
        {"right edge near the sibling's left edge",
         {105, 120, 90, 80},
         {QRect(200, 100, 100, 150)},
         {110, 120, 90, 80}},
        {"right edge 6 left of a far sibling's left edge",
         {404, 120, 90, 80},
         {QRect(500, 100, 100, 150)},
         {410, 120, 90, 80}},
        {"top below a sibling's bottom, left inside it", {150, 256, 100, 80}, {sibling}, {150, 250, 100, 80}},
        {"bottom near a sibling's top, left inside it",
         {150, 15, 100, 80},
         {QRect(100, 100, 200, 150)},
         {150, 20, 100, 80}},
        {"bottom 4 above a sibling's top",
         {150, 220, 100, 80},
         {QRect(100, 304, 200, 150)},
         {150, 224, 100, 80}},
        {"x = -8 lands on the parent's left edge", {-8, 200, 100, 80}, {}, {0, 200, 100, 80}},
        {"x = 10 too", {10, 200, 100, 80}, {}, {0, 200, 100, 80}},
        {"x = -11 stays", {-11, 200, 100, 80}, {}, {-11, 200, 100, 80}},
        {"right edge near the parent's right edge", {695, 200, 100, 80}, {}, {700, 200, 100, 80}},
        {"bottom near the parent's bottom", {300, 512, 100, 80}, {}, {300, 520, 100, 80}},
        {"top near the parent's top", {300, -6, 100, 80}, {}, {300, 0, 100, 80}},
        {"the parent wins over a sibling",
         {8, 120, 100, 80},
         {QRect(-200, 100, 203, 150)},
         {0, 120, 100, 80}},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and What tells which row failed.
    for (const TSnapCase& c : cases)
        EXPECT_EQ(SnapWindowRect(c.Proposed, c.Siblings, Parent), c.Expected) << c.What;
}

TEST(LensShellGeometry, LaterSiblingsSeeThePositionEarlierOnesGave) {
    // The first takes the left edge to 300, where the second no longer spans it above the window;
    // the other way round the second pulls the top up first.
    const QRect first(100, 100, 200, 150);
    // Its left edge equals the right edge of the first. A window moved to x = 300 is therefore on
    // its edge and not inside it, while one still at 307 is inside and has its top pulled from 120
    // to 115.
    const QRect second(300, 20, 100, 95); // bottom 115
    const QRect proposed(307, 120, 100, 80);
    EXPECT_EQ(SnapWindowRect(proposed, {first, second}, Parent), QRect(300, 120, 100, 80));
    EXPECT_EQ(SnapWindowRect(proposed, {second, first}, Parent), QRect(300, 115, 100, 80));
}

// The state carries the rectangle to restore between calls, so all three calls must share one
// object and run in this order.
TEST(LensShellGeometry, MaximiseTwiceGivesTheFirstRectangleBack) {
    TMaximiseState state;
    const QRect first(37, 52, 300, 200);
    const QRect maximised = ToggleMaximise(state, first, QSize(800, 600));
    // Five pixels less than the parent in each direction: 800 - 5 and 600 - 5.
    EXPECT_EQ(maximised, QRect(0, 0, 795, 595));
    EXPECT_TRUE(state.Maximised);
    // The parent has grown in between, which must not affect the restored rectangle.
    EXPECT_EQ(ToggleMaximise(state, maximised, QSize(1000, 900)), first);
    EXPECT_FALSE(state.Maximised);
    EXPECT_EQ(ToggleMaximise(state, first, QSize(1000, 900)), QRect(0, 0, 995, 895))
        << "the parent's size now";
}

namespace {

// Expected rectangles in window order; the vector comparison checks their number and order as well
// as their positions.
struct TTileCase {
    int Count;
    std::vector<QRect> SideBySide;
    std::vector<QRect> OneAboveOther;
};

} // namespace

// Side by side fills column by column, one above the other row by row. With 3 windows there are
// two columns: the first holds two of height 300, the last a single one of height 600. Column
// width is a whole-number division, so 800 / 3 gives 266 and two pixels stay unused on the right.
TEST(LensShellGeometry, TilingFillsTheGridAndTheLastLinesTakeTheRest) {
    const QSize parent(805, 605); // (W - 5) = 800, (H - 5) = 600
    const TTileCase cases[] = {
        {1, {{0, 0, 800, 600}}, {{0, 0, 800, 600}}},
        {4,
         {{0, 0, 400, 300}, {0, 300, 400, 300}, {400, 0, 400, 300}, {400, 300, 400, 300}},
         {{0, 0, 400, 300}, {400, 0, 400, 300}, {0, 300, 400, 300}, {400, 300, 400, 300}}},
        {5,
         // three columns of 266: two windows each in the first two, the fifth the whole height
         {{0, 0, 266, 300}, {0, 300, 266, 300}, {266, 0, 266, 300}, {266, 300, 266, 300}, {532, 0, 266, 600}},
         // three rows of 200: two windows each in the first two, the fifth the whole width
         {{0, 0, 400, 200},
          {400, 0, 400, 200},
          {0, 200, 400, 200},
          {400, 200, 400, 200},
          {0, 400, 800, 200}}},
        {3,
         {{0, 0, 400, 300}, {0, 300, 400, 300}, {400, 0, 400, 600}},
         {{0, 0, 400, 300}, {400, 0, 400, 300}, {0, 300, 800, 300}}},
        {0, {}, {}},
    };
    for (const TTileCase& c : cases) {
        EXPECT_EQ(TileSideBySide(c.Count, parent), c.SideBySide) << c.Count << " side by side";
        EXPECT_EQ(TileOneAboveOther(c.Count, parent), c.OneAboveOther) << c.Count << " one above the other";
    }
}

// Each window takes half the parent rounded down, 801 / 2 = 400 and 601 / 2 = 300, and lies 23
// further right and down than the one before.
TEST(LensShellGeometry, CascadeStepsByTheCaptionHeight) {
    EXPECT_EQ(CascadeRects(3, QSize(801, 601), 23),
              (std::vector<QRect>{{0, 0, 400, 300}, {23, 23, 400, 300}, {46, 46, 400, 300}}));
}

// The smallest x allowed is 1 - width, here -299, and the smallest y is 0. Both limits apply
// independently, as the row at (-500, -1) shows.
TEST(LensShellGeometry, WindowsOffTheTopOrTheLeftComeBack) {
    const struct {
        QRect Window;
        QRect Kept;
    } cases[] = {
        {{-300, 40, 300, 200}, {-299, 40, 300, 200}}, // wholly left: one column shows
        {{-450, 40, 300, 200}, {-299, 40, 300, 200}},
        {{-299, 40, 300, 200}, {-299, 40, 300, 200}}, // one column shows already
        {{20, -15, 300, 200}, {20, 0, 300, 200}},
        {{-500, -1, 300, 200}, {-299, 0, 300, 200}},
        {{20, 30, 300, 200}, {20, 30, 300, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepReachable(c.Window), c.Kept);
    // The extent reaches from the origin to the furthest right and bottom edges: 100 + 300 = 400
    // and 50 + 400 = 450. The part left of zero adds nothing.
    EXPECT_EQ(WindowsExtent({{-299, 0, 300, 200}, {100, 50, 300, 400}}), QSize(400, 450));
    EXPECT_EQ(WindowsExtent({}), QSize(0, 0));
}

} // namespace lens
