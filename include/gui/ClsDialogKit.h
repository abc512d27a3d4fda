// Pieces the small dialogs share: Enter on a control as an action, and the OK and Cancel pair.
#pragma once
#include <functional>

class QDialog;
class QPushButton;
class QRect;
class QString;
class QWidget;

// Enter (either key) on the control runs the action and is consumed; the filter lives as long as
// the control.
void OnEnterKey(QWidget* control, std::function<void()> action);

// btnOk (accepts) and btnCancel (rejects, as Esc does), neither of them taking Enter.
void AddOkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, const QString& okText,
                 const QRect& okPlace, const QRect& cancelPlace);
