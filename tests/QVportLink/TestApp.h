// The one application object of the test process, made on first use on the test's main thread.
#pragma once
#include <QCoreApplication>

inline void EnsureTestApp() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_QVportLink";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
