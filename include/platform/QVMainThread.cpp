/*
 * Work reaches the main thread as a queued call on the application object: the blocking form
 * carries an exception back to its caller, the posting form ends it in a trace line.
 */
#include "QVMainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

#include "ClsTrace.h"

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void RunOnMainThread(std::function<void()> function) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the main thread to itself would deadlock, hence the inline run.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        function();
        return;
    }
    std::exception_ptr failure;
    // The references into this frame stay valid because the blocking connection returns only after
    // the lambda ran; failure carries the exception around Qt's event loop, which must not be
    // thrown through.
    QMetaObject::invokeMethod(
        app,
        [&function, &failure] {
            try {
                function();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void PostToMainThread(std::function<void()> function) {
    auto guarded = [function = std::move(function)] {
        try {
            function();
        } catch (const std::exception& e) {
            QV_TRACE(2, "PostToMainThread", "queued call failed: %s", e.what());
        } catch (...) {
            QV_TRACE(2, "PostToMainThread", "queued call failed");
        }
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        guarded();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(guarded), Qt::QueuedConnection);
}
