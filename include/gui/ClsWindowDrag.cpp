/*
 * Hands a move to the window system or, if that is refused, stores the grab offset with which Move
 * keeps the window under the mouse.
 */
#include "ClsWindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

void TWindowDrag::Press(QWidget* window, const QMouseEvent* e) {
    FWindow = nullptr;
    if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove())
        return;
    FWindow = window;
    FOffset = e->globalPosition().toPoint() - window->pos();
}

void TWindowDrag::Move(const QMouseEvent* e) {
    if (FWindow && e->buttons() != Qt::NoButton)
        FWindow->move(e->globalPosition().toPoint() - FOffset);
}
