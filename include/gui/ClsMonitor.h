// Placing a main window on a chosen monitor. Main thread only.
#pragma once
#include <QPoint>
#include <QRect>
#include <vector>

class QWidget;

// One monitor: its full bounds and its work area (the bounds less panels and task bars).
struct TMonitorArea {
    QRect Bounds;
    QRect WorkArea;
};

// The monitors in the order of QGuiApplication::screens() (the primary one first).
std::vector<TMonitorArea> CurrentMonitors();

// Index of the monitor holding the point, else of the nearest one; 0 when there is none.
int MonitorIndexAt(const std::vector<TMonitorArea>& monitors, const QPoint& point);

// The rectangle a form takes for monitor index: the primary work area with one monitor or an
// index out of range, else the work area of that monitor (its full bounds when no panel is on it).
QRect MonitorFormRect(const std::vector<TMonitorArea>& monitors, int index);

// The monitor under the mouse pointer.
int GetCursorMonitorIndex();

// Sets the form's position and size for the monitor (MonitorFormRect); nothing without monitors.
void MoveFormToMonitor(QWidget* form, int index);
