// Conversions between register values and rates, plane geometry, and continuous interpolation
// along a path of lines and arcs.
#include <cmath>
#include <vector>

#include "CardCore.h"
#include "QVExport.h"

using namespace ktr4q::card;

namespace {

constexpr uint64_t kClock = 8000000;
constexpr uint64_t kJerkClock = 62500000;

// The lower bound keeps the multiplier at 500 or less, the upper one at 1 or more, and a range of
// 0 never reaches the division.
bool ValidRange(uint32_t range) {
    return range >= 16000 && range <= kClock;
}

uint64_t Multiplier(uint32_t range) {
    return kClock / range;
}

uint32_t Result(uint64_t value) {
    if (value > UINT32_MAX)
        return Store(KTR4Q_ERR_RANGE);
    return uint32_t(value);
}

// Register values of one segment, computed before anything is written.
struct TSegmentRegisters {
    // Index 0 is the first axis of the assignment, 1 the second; both arrays are relative to the
    // segment's start. For a line centre stays 0 and is not written.
    int32_t pulses[2];
    int32_t centre[2];
    uint16_t code; // 0x30 line, 0x32 clockwise, 0x33 counter-clockwise
};

// Puts the start at (0, 0) and finds a third point on the arc: from the chord's middle, bulge
// times half the chord to the right of the direction of travel. With dx 200, dy 0 and bulge 1 that
// is (100, -100), which gives a centre near (100, 0) before truncation. A chord of length 0 has no
// circle and fails the path.
bool ArcCentre(double dx, double dy, double bulge, int32_t* centre) {
    const KTR4Q_POINT start{0, 0}, end{dx, dy};
    const double theta = util_math_angle(&start, &end) * M_PI / 180;
    const double h = std::hypot(dx, dy) / 2;
    const KTR4Q_POINT middle{h * std::cos(theta) + bulge * h * std::cos(theta - M_PI / 2),
                             h * std::sin(theta) + bulge * h * std::sin(theta - M_PI / 2)};
    KTR4Q_POINT c{};
    double radius = 0;
    return util_math_circle_3p(&start, &middle, &end, &c, &radius) == KTR4Q_OK && Truncate(c.x, centre[0]) &&
           Truncate(c.y, centre[1]);
}

// Needs segments + 1 points; the bulge of the last one is not used. Distances are truncated
// segment by segment: x values 0, 10.6 and 21.2 at scale 1 plan 10 and 10 pulses.
bool PlanPath(const KTR4Q_PATH_POINT* points, int segments, double scale,
              std::vector<TSegmentRegisters>& plan) {
    for (int i = 0; i < segments; ++i) {
        const double dx = (points[i + 1].x - points[i].x) * scale;
        const double dy = (points[i + 1].y - points[i].y) * scale;
        const double bulge = points[i].bulge;
        TSegmentRegisters seg{};
        if (!Truncate(dx, seg.pulses[0]) || !Truncate(dy, seg.pulses[1]) || !std::isfinite(bulge))
            return false;
        seg.code = 0x30;
        if (bulge != 0) {
            if (!ArcCentre(dx, dy, bulge, seg.centre))
                return false;
            seg.code = bulge > 0 ? 0x33 : 0x32;
        }
        plan.push_back(seg);
    }
    return true;
}

} // namespace

// ---- conversions ----

QV_EXTERN_C uint32_t ktr4qcard_calc_scale(uint32_t range) {
    // Reset first, so that the last error tells a result from an error code: range 888888 gives
    // multiplier 9, the same number as the range error.
    Store(KTR4Q_OK);
    return ValidRange(range) ? uint32_t(Multiplier(range)) : Store(KTR4Q_ERR_RANGE);
}

QV_EXTERN_C uint32_t ktr4qcard_calc_velocity(uint16_t speed, uint32_t range) {
    Store(KTR4Q_OK);
    if (speed < 1 || speed > 8000 || !ValidRange(range))
        return Store(KTR4Q_ERR_RANGE);
    return Result(Multiplier(range) * speed);
}

QV_EXTERN_C uint32_t ktr4qcard_calc_acceleration(uint16_t acc, uint32_t range) {
    Store(KTR4Q_OK);
    if (acc < 1 || acc > 8000 || !ValidRange(range))
        return Store(KTR4Q_ERR_RANGE);
    return Result(Multiplier(range) * acc * 125);
}

QV_EXTERN_C uint32_t ktr4qcard_calc_acac(uint32_t jerk, uint32_t range) {
    Store(KTR4Q_OK);
    if (jerk < 1 || jerk > 65535 || !ValidRange(range))
        return Store(KTR4Q_ERR_RANGE);
    // Divides before it multiplies, so the remainder is lost: jerk 40000 at range 800000 gives
    // 1562 * 10 = 15620. Jerk 1 at range 16000 gives 31250000000 and is refused.
    return Result(kJerkClock / jerk * Multiplier(range));
}

QV_EXTERN_C uint32_t ktr4qcard_rev_scale(uint16_t multiplier) {
    Store(KTR4Q_OK);
    if (multiplier < 1 || multiplier > 500)
        return Store(KTR4Q_ERR_RANGE);
    return uint32_t(kClock / multiplier);
}

QV_EXTERN_C uint32_t ktr4qcard_rev_velocity(uint16_t pps, uint32_t range) {
    Store(KTR4Q_OK);
    if (!ValidRange(range))
        return Store(KTR4Q_ERR_RANGE);
    return uint32_t(uint64_t(pps) * range / kClock);
}

QV_EXTERN_C uint32_t ktr4qcard_rev_acceleration(uint16_t pps2, uint32_t range) {
    Store(KTR4Q_OK);
    if (!ValidRange(range))
        return Store(KTR4Q_ERR_RANGE);
    // The divisor is kClock * 125, which undoes ktr4qcard_calc_acceleration: 50000 at range 800000
    // gives 40.
    return uint32_t(uint64_t(pps2) * range / 1000000000u);
}

QV_EXTERN_C uint16_t ktr4qcard_rev_acac(uint16_t jerk, uint32_t range) {
    Store(KTR4Q_OK);
    if (jerk < 1 || !ValidRange(range))
        return Store(KTR4Q_ERR_RANGE);
    // The formula of ktr4qcard_calc_acac, but the result must fit 16 bits: jerk 625 at range
    // 8000000 gives 100000 and is refused.
    const uint64_t value = kJerkClock / jerk * Multiplier(range);
    if (value > 65535)
        return Store(KTR4Q_ERR_RANGE);
    return uint16_t(value);
}

// ---- geometry ----

QV_EXTERN_C double util_math_dist(const KTR4Q_POINT* p1, const KTR4Q_POINT* p2) {
    if (!p1 || !p2) {
        Store(KTR4Q_ERR_RANGE);
        return 0;
    }
    Store(KTR4Q_OK);
    return std::hypot(p2->x - p1->x, p2->y - p1->y);
}

// Answers degrees from -90 to 270, not -180 to 180: from the origin towards (-1, -1) it gives 225.
// Equal points give -90.
QV_EXTERN_C double util_math_angle(const KTR4Q_POINT* p1, const KTR4Q_POINT* p2) {
    if (!p1 || !p2) {
        Store(KTR4Q_ERR_RANGE);
        return 0;
    }
    Store(KTR4Q_OK);
    const double dx = p2->x - p1->x, dy = p2->y - p1->y;
    if (dx == 0)
        return p2->y > p1->y ? 90.0 : -90.0;
    double angle = std::atan(dy / dx) * 180 / M_PI;
    if (p1->x > p2->x)
        angle += 180;
    return angle;
}

// The angle is in radians here, while util_math_angle answers degrees.
QV_EXTERN_C void util_math_polar(const KTR4Q_POINT* p, double angle, double radius, KTR4Q_POINT* out) {
    if (!p || !out) {
        Store(KTR4Q_ERR_RANGE);
        return;
    }
    Store(KTR4Q_OK);
    *out = KTR4Q_POINT{p->x + radius * std::cos(angle), p->y + radius * std::sin(angle)};
}

QV_EXTERN_C uint16_t util_math_circle_3p(const KTR4Q_POINT* p1, const KTR4Q_POINT* p2, const KTR4Q_POINT* p3,
                                         KTR4Q_POINT* centre, double* radius) {
    if (!p1 || !p2 || !p3 || !centre || !radius)
        return Store(KTR4Q_ERR_RANGE);
    const double d = p1->x * (p2->y - p3->y) + p2->x * (p3->y - p1->y) + p3->x * (p1->y - p2->y);
    if (!(d != 0) || !std::isfinite(d)) // on one line (or not numbers): no circle
        return Store(KTR4Q_ERR_RANGE);
    const double s1 = p1->x * p1->x + p1->y * p1->y;
    const double s2 = p2->x * p2->x + p2->y * p2->y;
    const double s3 = p3->x * p3->x + p3->y * p3->y;
    const KTR4Q_POINT c{(s1 * (p2->y - p3->y) + s2 * (p3->y - p1->y) + s3 * (p1->y - p2->y)) / (2 * d),
                        (s1 * (p3->x - p2->x) + s2 * (p1->x - p3->x) + s3 * (p2->x - p1->x)) / (2 * d)};
    const double r =
        std::fabs(std::hypot(p2->x - p1->x, p2->y - p1->y) * std::hypot(p3->x - p2->x, p3->y - p2->y) *
                  std::hypot(p1->x - p3->x, p1->y - p3->y) / (2 * d));
    // Large coordinates can overflow the squares even when d is finite. Both outputs are written
    // only after this check, so a failure leaves them as they were.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(r))
        return Store(KTR4Q_ERR_RANGE);
    *centre = c;
    *radius = r;
    return Store(KTR4Q_OK);
}

// ---- continuous interpolation ----

QV_EXTERN_C uint16_t ktr4qcard_con_imove2abs(uint16_t card, const uint16_t* assignment,
                                             const KTR4Q_PATH_POINT* points, int16_t segments, double scale) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    uint16_t words[2] = {};
    if (!assignment)
        return Store(KTR4Q_ERR_AXIS);
    words[0] = assignment[0];
    words[1] = assignment[1];
    // The first word may use bits 0-1 and the second bits 2-3, for an axis code of 0 to 3: words 0
    // and 4 name codes 0 and 1. The same code twice is refused.
    if ((words[0] & ~3u) || (words[1] & ~0xCu) || (words[0] & 3) == ((words[1] >> 2) & 3))
        return Store(KTR4Q_ERR_AXIS);
    const uint16_t a1 = uint16_t(KTR4Q_AXIS_X << (words[0] & 3));
    const uint16_t a2 = uint16_t(KTR4Q_AXIS_X << ((words[1] >> 2) & 3));
    const int count = segments > 0 ? segments : 0;
    std::vector<TSegmentRegisters> plan;
    // The whole path is computed before the first register write, so a bad point late in the path
    // moves nothing. Without segments, points may be null.
    if (count > 0 && (!points || !PlanPath(points, count, scale, plan)))
        return Store(KTR4Q_ERR_RANGE);

    Out(card, KTR4Q_PORT_RR5, uint16_t(words[0] | words[1]));
    uint16_t ended = KTR4Q_OK;
    for (const TSegmentRegisters& seg : plan) {
        if (seg.code != 0x30) {
            Setting(card, a1, 0x08, seg.centre[0], TData::HighFirst);
            Setting(card, a2, 0x08, seg.centre[1], TData::HighFirst);
        }
        Setting(card, a1, 0x06, seg.pulses[0], TData::HighFirst);
        Setting(card, a2, 0x06, seg.pulses[1], TData::HighFirst);
        Out(card, KTR4Q_PORT_COMMAND, seg.code);
        // Any of bits 4 to 7 set after the command ends the path at once, without the final wait.
        if (In(card, KTR4Q_PORT_COMMAND) & 0xF0)
            return Store(KTR4Q_ERR_OPEN);
        // The next segment's registers are loaded only once bit 9 is set; the wait for it has no
        // time limit.
        ended = ktr4qcard_nextwait(card, 0);
        if (ended != KTR4Q_OK) // 12: the dispatch callback ends the path; 13: the card was closed
            break;
    }
    // Waits for both axes even after a callback stop. Its own result is not returned, and since it
    // overwrites the last error, Store puts the path's result back.
    ktr4qcard_wait_timeout(card, uint16_t(a1 | a2), 0);
    return Store(ended);
}
