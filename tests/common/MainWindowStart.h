// The host's main window started in this process as the program starts it (the command-line object
// and its factory), without the splash library, for the tests and benchmarks that run the whole host
// on a program folder of their own; and the interface chooser that always builds a new TCP/IP port.
#pragma once
#include <QCoreApplication>
#include <QEventLoop>
#include <memory>
#include <string>
#include <vector>

#include "ClsComInterface.h"
#include "ClsCommandParam.h"
#include "FormMain.h"
#include "EventWait.h"

inline TSplashCalls NoSplash() {
    return {[](QApplication*, int32_t, const char*, const char*, QIODevice*, int32_t, int32_t) {}, [] {},
            [](const char*) {}};
}

// Creates the command line's objects and the main window for the arguments and runs the events until
// the start-up sequence has run through (bounded by ms); window is the main window, null when none was
// made. started tells whether the start-up ended in time.
inline std::unique_ptr<TCommandParam> StartMainWindow(const std::vector<std::string>& arguments, TfrmMain*& window,
                                                      bool& started, int ms = 60000) {
    started = false;
    window = nullptr;
    auto param = std::make_unique<TCommandParam>(arguments, [&window, &started] {
        auto main = std::make_unique<TfrmMain>(nullptr, NoSplash());
        window = main.get();
        QObject::connect(main.get(), &TfrmMain::StartupFinished, [&started] { started = true; });
        return std::unique_ptr<TRunModeWindow>(std::move(main));
    });
    WaitForEvents([&started] { return started; }, ms);
    return param;
}

// The device tree's chooser answering "a new TCP/IP port" without a dialog.
class TNewTcpPortChooser : public TComInterfaceChooser {
public:
    void SetLocals(const TTList<std::string>&) override {}
    void SetPinzFiles(TDeviceXMLData*, const TPinzFileList*) override {}
    void SetDeviceTree(TDeviceXMLData*, const TSystemTreeModel*) override {}
    bool Execute() override { return true; }
    int Answer() const override { return 1; }
    TLinkData* Node() const override { return nullptr; }
};
