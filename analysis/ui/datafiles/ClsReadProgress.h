// Work that walks records runs on a worker while the caller waits with a progress dialog whose
// Cancel stops it: the dialog shows once the work has taken a moment, and the caller gets the
// work's result on the main thread once the worker has ended.
#pragma once
#include <QString>
#include <functional>

#include "ClsSourceRead.h"

class QWidget;

namespace lens {

class TReadProgress {
public:
    // The dialog's object name, for tests that press its button.
    static constexpr const char* DialogName = "dlgReadProgress";
    static constexpr int ShowAfterMs = 200;

    // Runs work on a worker with a control the dialog follows and cancels; onStep is called on the
    // worker at each step. Returns when the worker has ended.
    static TSourceRead Run(QWidget* owner, const QString& label,
                           const std::function<TSourceRead(TReadControl&)>& work,
                           const std::function<void()>& onStep = {});
};

} // namespace lens
