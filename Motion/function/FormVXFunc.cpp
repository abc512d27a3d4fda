/*
 * Sets the dark palette of the function windows and looks up language texts, a number outside the
 * list giving an empty one.
 */
#include "FormVXFunc.h"

#include <QPalette>

TFormVXFunc::TFormVXFunc(QWidget* parent) : QWidget(parent) {
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x2D, 0x2D, 0x30));
    p.setColor(QPalette::WindowText, QColor(0xE6, 0xE6, 0xE6));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9A, 0x9A, 0x9A));
    setPalette(p);
    // Without this a child widget would show its parent's ground, not the Window colour.
    setAutoFillBackground(true);
}

QString TFormVXFunc::Entry(const TTList<std::string>* texts, int n) {
    if (!texts || n < 0 || n >= texts->count)
        return {};
    return QString::fromStdString((*texts)[n]);
}
