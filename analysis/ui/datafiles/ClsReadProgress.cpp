/*
 * Runs a read on a second thread while a local event loop keeps the window system alive. The two
 * threads meet in the control: the worker advances Done and Total, a timer turns them into the
 * bar's position, and the dialog's Cancel sets a flag the work has to look at.
 */
#include "ClsReadProgress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <climits>
#include <thread>

namespace lens {

TSourceRead TReadProgress::Run(QWidget* owner, const QString& label,
                               const std::function<TSourceRead(TReadControl&)>& work,
                               const std::function<void()>& onStep) {
    TReadControl control;
    control.OnStep = onStep;
    TSourceRead result;
    QEventLoop loop;
    QProgressDialog dialog(label, QStringLiteral("Cancel"), 0, 1000, owner);
    dialog.setObjectName(QString::fromLatin1(DialogName));
    dialog.setWindowTitle(QStringLiteral("QuorLens"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(INT_MAX); // shown by the timer below, not by its own estimate
    QObject::connect(&dialog, &QProgressDialog::canceled, [&control] { control.Cancel = true; });
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &dialog, [&dialog] { dialog.show(); });
    show.start(ShowAfterMs);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        const int64_t total = control.Total.load();
        // Without a total the bar stays put; otherwise 250 done of 500 gives 500 of the bar's 1000
        // steps.
        if (total > 0 && !dialog.wasCanceled())
            dialog.setValue(int(std::min<int64_t>(1000, control.Done.load() * 1000 / total)));
    });
    poll.start(50);
    std::thread worker([&] {
        try {
            result = work(control);
        } catch (const std::exception& error) {
            result = TSourceRead{};
            result.Error = error.what();
        }
        // Queued, the quit is handled inside loop.exec even if the worker finishes before the loop
        // starts; a direct call could come too early and be lost.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    // The worker uses this function's locals by reference, so it must have ended before result is
    // returned.
    worker.join();
    return result;
}

} // namespace lens
