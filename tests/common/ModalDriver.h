// Drives modal windows from a test: an action runs once the modal window of a name is up (a
// modal window blocks the caller in exec()); one still up after the bound is closed, so a failing
// test ends instead of hanging.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

inline QTimer* WhenModalNamed(const QString& name, std::function<void(QWidget*)> action, int boundMs = 10000) {
    auto* poll = new QTimer(QCoreApplication::instance());
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, [poll, name, action, started, boundMs] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool late = std::chrono::steady_clock::now() - started > std::chrono::milliseconds(boundMs);
        if ((!modal || modal->objectName() != name) && !late)
            return;
        poll->stop();
        poll->deleteLater();
        if (!late)
            action(modal);
        else if (modal)
            modal->close();
    });
    poll->start(5);
    return poll;
}
