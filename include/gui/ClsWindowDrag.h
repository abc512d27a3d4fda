// Moving a borderless window with the mouse: the window system moves it where it can, else the
// window follows the mouse until the button is released.
#pragma once
#include <QPoint>

class QMouseEvent;
class QWidget;

class TWindowDrag {
public:
    // A press on the window (or one of its controls): starts the move.
    void Press(QWidget* window, const QMouseEvent* e);
    void Move(const QMouseEvent* e);
    void Release() { FWindow = nullptr; }

private:
    QWidget* FWindow = nullptr; // while moved by hand
    QPoint FOffset;
};
