// One application object for the whole binary (menus and the plug-in's form are widgets), and the
// trace viewer.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "TraceViewer.h"

namespace {
class TAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QV_BIN_DIR", QV_BIN_DIR, 0); // the program folder whose plug-ins the tests load
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    char name[16] = "test_QVnodeHub";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};
const auto* const appEnvironment = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);
// The tools' tests read what the plug-ins trace.
const bool traceViewer = TTraceViewer::ListenThroughout();
} // namespace
