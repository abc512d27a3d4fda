/*
 * Repaints the whole widget from its two stored colours, top to bottom, on each paint event.
 */
#include "ClsGradientPanel.h"

#include <QPainter>

#include "ClsGradient.h"

TGradientPanel::TGradientPanel(int32_t from, int32_t to, QWidget* parent)
    : QWidget(parent), FFrom(from), FTo(to) {}

void TGradientPanel::paintEvent(QPaintEvent*) {
    QPainter g(this);
    DrawGradientRect(g, FFrom, FTo, 1, rect());
}
