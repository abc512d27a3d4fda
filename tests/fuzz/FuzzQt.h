// What the fuzz targets that run windows share: the answer of every modal window as soon as its
// loop runs (a message box or question with its OK button, so the path that was asked for goes on;
// any other modal window closed), and the events run until a condition holds.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "FormMsg.h"

inline void AnswerModalsAtOnce(QApplication* application) {
    auto* answer = new QTimer(application);
    QObject::connect(answer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<TfrmMsg*>(modal); box && box->btnOk && box->btnOk->isVisible())
            box->btnOk->click();
        else
            modal->close();
    });
    answer->start(1);
}

// Runs the events (waiting for them) until done holds or ms have passed; whether it holds.
inline bool RunEventsUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}
