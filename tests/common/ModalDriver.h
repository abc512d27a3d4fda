// Drives modal windows from a test: an action runs once the modal window of a name is up (a
// modal window blocks the caller in exec()), however long it takes to open. A modal window that no
// waiting action is for and that stays up for the bound is closed, so a failing test ends instead
// of hanging. An action still waiting when its test ends is dropped unused, also when the same test
// runs again (--gtest_repeat).
#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace ModalDriverDetail {
// The names the actions still wait for, each with the number of actions waiting.
inline std::map<QString, int>& Waiting() {
    static std::map<QString, int> names;
    return names;
}

// Counts the tests started, so that a test's run is told from the next run of the same test.
class TTestRuns : public testing::EmptyTestEventListener {
public:
    static int Current() {
        static TTestRuns* runs = [] {
            auto* listener = new TTestRuns; // the listener list owns it
            testing::UnitTest::GetInstance()->listeners().Append(listener);
            return listener;
        }();
        return runs->FStarted;
    }

private:
    void OnTestStart(const testing::TestInfo&) override { ++FStarted; }
    int FStarted = 0;
};

inline void Done(const QString& name) {
    auto& names = Waiting();
    if (auto it = names.find(name); it != names.end() && --it->second <= 0)
        names.erase(it);
}
} // namespace ModalDriverDetail

inline QTimer* WhenModalNamed(const QString& name, std::function<void(QWidget*)> action,
                              int boundMs = 10000) {
    auto* poll = new QTimer(QCoreApplication::instance());
    ++ModalDriverDetail::Waiting()[name];
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const int run = ModalDriverDetail::TTestRuns::Current();
    struct TStray {
        QPointer<QWidget> Modal;
        std::chrono::steady_clock::time_point Since;
    };
    QObject::connect(poll, &QTimer::timeout, [poll, name, action, test, run, boundMs, stray = TStray{}]() mutable {
        const auto finish = [&] {
            poll->stop();
            poll->deleteLater();
            ModalDriverDetail::Done(name);
        };
        if (testing::UnitTest::GetInstance()->current_test_info() != test ||
            ModalDriverDetail::TTestRuns::Current() != run) {
            finish(); // its test is over
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == name) {
            finish();
            action(modal);
            return;
        }
        if (!modal || ModalDriverDetail::Waiting().count(modal->objectName())) {
            stray = {};
            return;
        }
        // A modal window nobody answers.
        const auto now = std::chrono::steady_clock::now();
        if (stray.Modal != modal) {
            stray = {modal, now};
            return;
        }
        if (now - stray.Since > std::chrono::milliseconds(boundMs)) {
            stray = {};
            modal->close();
        }
    });
    poll->start(5);
    return poll;
}
