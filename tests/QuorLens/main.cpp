// One QApplication for every test of the analysis program; offscreen unless the caller chose a
// platform. The process's runtime folder is its own (TraceRuntimeDir): the program's processes
// the tests start share it, with their traces, instance mark and hand-over socket.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "common/TraceListener.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)TraceRuntimeDir;
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
