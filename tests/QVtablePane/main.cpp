// One QApplication for every test of the grid view; offscreen unless the caller chose a platform.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "../common/TraceListener.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)TraceRuntimeDir;               // the trace client's runtime folder is this process's own
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0); // the program folder of the build tree
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
