/*
 * Runs a callback when Return or keypad Enter is pressed on a control, through an event filter
 * that is the control's child and goes with it.
 */
#include "ClsEnterKey.h"

#include <QKeyEvent>
#include <QWidget>

namespace {
class TEnterKeyFilter : public QObject {
public:
    TEnterKeyFilter(QWidget* control, std::function<void()> action) : QObject(control), FAction(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, e);
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        FAction();
        // True keeps the key from the control and from a default button.
        return true;
    }

private:
    std::function<void()> FAction;
};
} // namespace

void OnEnterKey(QWidget* control, std::function<void()> action) {
    control->installEventFilter(new TEnterKeyFilter(control, std::move(action)));
}
