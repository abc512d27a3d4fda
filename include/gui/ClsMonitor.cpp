/*
 * Finds the monitor a point lies on or nearest to, and fits a form into a monitor's work area. The
 * two choosing functions work on a plain list passed to them, while the cursor and form functions
 * read a fresh list from Qt at each call. An index is therefore tied to the screen order at that
 * moment.
 */
#include "ClsMonitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <climits>

namespace {
// Squared distance from the point to the rectangle (0 inside).
long long DistanceSquared(const QRect& rect, const QPoint& point) {
    // QRect::right() is the last pixel inside: for a rectangle from 0 to 1919 an x of 1919 gives 0
    // and one of 1925 gives 6.
    const long long dx =
        point.x() < rect.left() ? rect.left() - point.x() : std::max(0, point.x() - rect.right());
    const long long dy =
        point.y() < rect.top() ? rect.top() - point.y() : std::max(0, point.y() - rect.bottom());
    return dx * dx + dy * dy;
}
} // namespace

std::vector<TMonitorArea> CurrentMonitors() {
    std::vector<TMonitorArea> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back({screen->geometry(), screen->availableGeometry()});
    return monitors;
}

int MonitorIndexAt(const std::vector<TMonitorArea>& monitors, const QPoint& point) {
    int best = 0;
    long long bestDistance = LLONG_MAX;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const long long d = DistanceSquared(monitors[i].Bounds, point);
        // Strictly less, so of two monitors at equal distance the earlier one in the list wins.
        if (d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

QRect MonitorFormRect(const std::vector<TMonitorArea>& monitors, int index) {
    if (monitors.empty())
        return {};
    if (monitors.size() == 1 || index < 0 || size_t(index) >= monitors.size())
        return monitors.front().WorkArea;
    return monitors[size_t(index)].WorkArea;
}

int GetCursorMonitorIndex() {
    return MonitorIndexAt(CurrentMonitors(), QCursor::pos());
}

void MoveFormToMonitor(QWidget* form, int index) {
    const QRect rect = MonitorFormRect(CurrentMonitors(), index);
    if (form == nullptr || rect.isEmpty())
        return;
    form->setGeometry(rect);
}
