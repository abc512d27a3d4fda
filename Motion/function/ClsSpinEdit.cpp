/*
 * A text field for a whole number that applies its range only when the focus leaves, so a value
 * outside it can stand during typing. The wheel and the Up and Down keys go to callbacks, which
 * decide on any step.
 */
#include "ClsSpinEdit.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>

#include "ClsViewText.h"

TSpinEdit::TSpinEdit(QWidget* parent, int64_t min, int64_t max, int64_t value)
    : QLineEdit(parent), FMin(min), FMax(max) {
    SetValue(value);
}

// The text stays as it is until the next loss of focus. The minimum must not exceed the maximum,
// as std::clamp requires.
void TSpinEdit::SetRange(int64_t min, int64_t max) {
    FMin = min;
    FMax = max;
}

std::optional<int64_t> TSpinEdit::Value() const {
    return ParseWhole(text().trimmed().toStdString());
}

void TSpinEdit::SetValue(int64_t value) {
    setText(QString::number(value));
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Without a value the text stays as typed. With a range of 0 to 100, 250 becomes 100.
    if (const auto v = Value(); v && (*v < FMin || *v > FMax))
        SetValue(std::clamp(*v, FMin, FMax));
}

void TSpinEdit::wheelEvent(QWheelEvent* event) {
    if (OnWheel)
        OnWheel(event->angleDelta().y());
    QLineEdit::wheelEvent(event);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    const std::function<void()>* step = event->key() == Qt::Key_Up     ? &OnStepUp
                                        : event->key() == Qt::Key_Down ? &OnStepDown
                                                                       : nullptr;
    if (step && *step) {
        (*step)();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
