// What a view window needs when it applies a layout record (ClsViewLayout.h) or makes one: the
// window's own part, drawing held while it changes, and the notes of values that did not convert
// shown to the user. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "ClsViewLayout.h"

class QWidget;
class TFormRUI;

// The window's part as the window is now: a window filling its parent gives the bounds it
// restores to.
TWindowLayout WindowLayoutOf(const TFormRUI& window);
// Bounds 0, 0, 300, 300 by default; Align keeps the stored bounds to restore to and fills the
// parent less 5 pixels each way.
void ApplyWindowLayout(const TWindowLayout& layout, TFormRUI& window);

// Drawing of a widget stays suspended while a layout is applied. Locks nest: a widget inside a
// locked parent gets back its own setting, so it draws again once the parent does.
class TUpdateLock {
public:
    explicit TUpdateLock(QWidget* widget);
    ~TUpdateLock();
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

private:
    QWidget* widget;
    bool disabledByItself; // updates were switched off on the widget, not inherited from a parent
};

// The notes joined with ", " (empty when there are none); when there are notes they are traced
// and shown in one message box (non-blocking, named "msgLayoutProblems") over window, which says
// that the view's (what, such as "graph") values take their defaults.
std::string ReportLayoutProblems(QWidget* window, const char* what, const std::vector<std::string>& problems);
