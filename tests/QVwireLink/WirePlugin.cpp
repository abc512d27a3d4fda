/*
 * Supports the plug-in tests with a Qt application for the whole run, loaded libraries and a wait
 * that keeps the main thread's events flowing. Objects are created and deleted through their
 * library's own entries, and other threads post an empty event to make the wait look again.
 */
#include "WirePlugin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// One application object from before the first test to after the last (the plug-in's information
// form is a widget; posted work runs on this thread).
class TAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The final 0 keeps a platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    // QApplication keeps referring to argc and argv, so they are members that outlive it.
    int argc = 1;
    char name[16] = "test_QVwireLink";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};
const auto* const appEnvironment = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);
} // namespace

TPluginLib::TPluginLib(const std::string& name) {
    std::string path = QV_BIN_DIR "/Plugin/";
    path += name;
    path += ".so";
    module = PINZ_LoadDll(path.c_str(), entries);
}

TPluginLib::~TPluginLib() {
    PINZ_FreeDll(module);
}

TPluginLib::TObject TPluginLib::Create(TPinzQV* parent, TTreeNodeType type, bool noForm) {
    // The deleter points into the library, so the object must be destroyed before its TPluginLib.
    return TObject(entries.Create(QCoreApplication::instance(), parent, type, noForm, nullptr),
                   TDelete{entries.Delete});
}

bool PumpUntil(const std::function<bool()>& condition, int boundMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer deadline; // its event ends the last wait
    deadline.setSingleShot(true);
    deadline.start(boundMs);
    while (!condition()) {
        if (elapsed.elapsed() >= boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void WakePump() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] {}, Qt::QueuedConnection);
}
