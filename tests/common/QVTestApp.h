// The one QApplication of the test binary, created on first use and kept to the end.
#pragma once
#include <QApplication>

inline QApplication* TestApp() {
    static int argc = 1;
    static char name[] = "test_common";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QApplication(argc, argv); // lives as long as the process
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}
