/*
 * Drives Qt widgets with synthetic mouse and key events and points the process environment at a
 * test's own home. Both click helpers first bring the row into view, since its position means
 * nothing until the layout has settled. The modal answer has to be armed before the blocking call
 * that opens the dialog.
 */
#include "HostKit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

#include "../common/EventWait.h"
#include "../common/QVTestApp.h"
#include "ClsValueList.h"

namespace fs = std::filesystem;

void HostApp() {
    // Qt reads the platform when the application object is constructed, so the variable must be
    // set before TestApp.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApp();
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    return WaitForEvents(done, ms);
}

void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        // At 5 ms a tick, 2000 empty ticks give up after about 10 s, and act is then not called.
        if (!modal && ++*tries < 2000)
            return;
        // The timer stops before act runs, because act may spin an event loop in which another
        // tick would call it again.
        timer->stop();
        timer->deleteLater();
        if (modal)
            act(modal);
    });
    timer->start(5);
}

// ---- rows

namespace {
void RowInView(QAbstractItemView* view, const QModelIndex& index) {
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->show();
            dock->raise();
        }
    QCoreApplication::processEvents();
    view->scrollTo(index);
}
} // namespace

void ClickRow(QAbstractItemView* view, const QModelIndex& index) {
    RowInView(view, index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QCoreApplication::processEvents();
}

void DoubleClickRow(QAbstractItemView* view, const QModelIndex& index) {
    RowInView(view, index);
    // Taken once, so both clicks hit the same point even if the first one moves the rows.
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

void TypeIntoRow(TClsValueList* grid, const std::string& name, const std::string& text) {
    int row = -1;
    // The last of several rows with the same name wins. With no match row stays -1, and the
    // assertion leaves this function only, so the caller runs on.
    for (int i = 0; i < grid->Count(); ++i)
        if (std::string(grid->GetItem(i)->Name) == name)
            row = i;
    ASSERT_GE(row, 0) << name;
    grid->SetItemIndex(row);
    QCoreApplication::processEvents();
    auto* edit = grid->findChild<QLineEdit*>("edtValue");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// ---- home

THomeScope::THomeScope(const fs::path& home) {
    if (home.empty()) {
        Own = std::make_unique<TTempFolder>("qvloghome");
        Path = Own->path;
    } else {
        Path = home;
    }
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        // "\x01" marks a variable that was unset, which keeps it apart from one set to an empty
        // text.
        const char* value = std::getenv(name);
        Saved.emplace_back(name, value ? std::string(value) : std::string("\x01"));
    }
    fs::create_directories(Path / "Documents");
    fs::create_directories(Path / ".config");
    setenv("HOME", Path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Path / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Path / ".local/share").c_str(), 1);
}

// The variables are restored here, before the member Own is destroyed, so they no longer name the
// folder when it goes.
THomeScope::~THomeScope() {
    for (const auto& [name, value] : Saved) {
        if (value == "\x01")
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}
