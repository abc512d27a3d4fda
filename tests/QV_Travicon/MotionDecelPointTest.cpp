// The manual deceleration point of a circular move and the octant counting it rests on, worked out
// by hand from the circle's octants for each case.
#include <gtest/gtest.h>

#include "ClsCircleMath.h"

namespace {

TEST(MotionDecelPoint, OctantsOfTheCircle) {
    struct TCase {
        double X, Y;
        int Octant;
    };
    for (const TCase& c : {TCase{10, 3, 0},
                           {10, 10, 1},
                           {3, 10, 1},
                           {0, 10, 2},
                           {-10, 10, 3},
                           {-10, 0, 4},
                           {-10, -10, 5},
                           {0, -10, 6},
                           {10, -10, 7},
                           {10, 0, 0},
                           {0, 0, 0},
                           {0.5, 0.2, 1}})
        EXPECT_EQ(CircleOctant(c.X, c.Y), c.Octant) << c.X << "," << c.Y;
}

TEST(MotionDecelPoint, TheTableOfMoves) {
    struct TCase {
        const char* Name;
        TDecelPointInput In; // M, A, D, S, V, CX, CY, EX, EY, clockwise, fixed line speed
        TDecelPointResult Want;
        bool Failed;
    };
    const std::vector<TCase> cases = {
        // Half a circle from octant 4 round to octant 0: four octants of h = 707.1068.
        {"equal speeds give the total pulses",
         {1, 1, 1, 100, 100, 1000, 0, 2000, 0},
         {false, 0, 2828},
         false},
        {"a full circle is trunc(8h)", {1, 1, 1, 100, 100, 1000, 0, 0, 0}, {false, 0, 5656}, false},
        {"clockwise the other half", {1, 1, 1, 100, 100, 1000, 0, 2000, 0, true}, {false, 0, 2828}, false},
        {"a short move in octant 0", {1, 1, 1, 100, 100, -1000, 0, -10, 300}, {false, 0, 300}, false},
        // s = (1000, 300), v = (1040, 100), both in octant 0 with the end behind: seven octants of
        // h = 738.2412 and the two parts |h - 300| and 100.
        {"the end behind goes round", {1, 1, 1, 100, 100, -1000, -300, 40, -200}, {false, 0, 5705}, false},
        // La = 25596 > 300: Q = 187500, W = 444, C = 44; Ld = (440² - 100²) / 2500 = 73.
        {"too short for the drive speed", {10, 1, 1, 10, 800, -1000, 0, -10, 300}, {true, 44, 227}, false},
        // Fixed line speed: d = 73 + h - 300, t = √(r² - 227²) - √(r² - 300²) = 19.9556,
        // m = 73 / (0.41421356 t / 73 + 1) = 65.575.
        {"fixed line speed shortens the ramp",
         {10, 1, 1, 10, 800, -1000, 0, -10, 300, false, true},
         {true, 44, 234},
         false},
        // V' = 80000: its square needs 64 bits; Ld = 6399999900 / 20000000 = 319.
        {"drive speed 8000 with multiplier 10",
         {10, 8000, 8000, 1, 8000, -1000000, 0, -10000, 100000},
         {false, 0, 99681},
         false},
        // Not short, plain ramp: Ld = 30000 / 25000 = 1.2.
        {"the plain ramp distance", {1, 100, 100, 100, 200, 1000, 0, 2000, 0}, {false, 0, 2826}, false},
        {"a centre at the start fails", {1, 1, 1, 1, 100, 0, 0, 100, 100}, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool failed = !c.Failed;
        const TDecelPointResult r = CalculateManualDecelPoint(c.In, &failed);
        EXPECT_EQ(failed, c.Failed);
        EXPECT_EQ(r.SpeedChanged, c.Want.SpeedChanged);
        EXPECT_EQ(r.ChangedSpeed, c.Want.ChangedSpeed);
        EXPECT_EQ(r.DecelPoint, c.Want.DecelPoint);
    }
}

} // namespace
