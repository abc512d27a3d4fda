// The one application object of the test process, made on first use on the test's main thread.
#pragma once
#include <QApplication>
#include <cstdlib>

inline void EnsureTestApp() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_QVportLink";
    static char* argv[] = {name, nullptr};
    // Widgets: the plug-in objects make their information form.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
}
