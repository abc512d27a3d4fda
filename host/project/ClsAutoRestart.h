// The automatic stop and restart of a run after a set number of days: the state behind the project
// window's restart timer. The window asks it what each tick does; the clock is the window's.
#pragma once
#include <QDateTime>

class TAutoRestart {
public:
    enum TAction { taNone, taStop, taStart };

    // A run starts: with a period the timer is armed (true) from now on, without one it is off.
    bool RunStarted(const QDateTime& now, int periodDays);
    // The timer goes off (a manual stop, a new project).
    void Disarm();
    bool Armed() const { return FArmed; }
    // One tick: nothing before the period has passed since the start; then a stop, and at the
    // next tick a start. days: the whole days since the start.
    TAction Tick(const QDateTime& now, int periodDays, int& days);

    const QDateTime& StartTime() const { return FStart; }
    bool StopDone() const { return FStopDone; }

    // Whole days between two times.
    static int DaysBetween(const QDateTime& from, const QDateTime& to);

private:
    QDateTime FStart;
    bool FStopDone = false;
    bool FArmed = false;
};
