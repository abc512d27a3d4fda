// Enter (either key) on a control runs an action and is consumed; for the small dialogs.
#pragma once
#include <functional>

class QWidget;

// The filter lives as long as the control.
void OnEnterKey(QWidget* control, std::function<void()> action);
