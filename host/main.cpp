// Host program entry: the command line picks the run mode, makes the single-instance test and
// builds the main window; the program runs until the main window closes and ends with a non-zero
// status when an exception reaches this point. SIGTERM, SIGINT, SIGHUP and the session manager's
// end of session close the main window through its close query.
#include <QApplication>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "ClsCommandParam.h"
#include "ClsEntryPoint.h"
#include "ClsTermSignals.h"
#include "ClsToolBase.h"
#include "FormMain.h"
#include "FormMsg.h"

namespace {

void ShowFatal(const std::string& text) {
    std::fprintf(stderr, "Quorvista: %s\n", text.empty() ? "unknown error" : text.c_str());
    // A box nobody can see would keep the program from ending.
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal")
        ShowMsgBox(QString::fromStdString(text).toHtmlEscaped().toStdString(), "OK");
}

QPointer<TfrmMain> MainWindow;

// Closes what stands open: a modal box first, then the main window through its close query; without
// a main window the program ends.
void CloseOnSignal(int) {
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    if (MainWindow)
        QTimer::singleShot(0, MainWindow.data(), &QWidget::close);
    else if (!QApplication::activeModalWidget())
        QCoreApplication::quit();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("opKinara");
    QApplication::setApplicationName("Quorvista");
    TTerminationSignals termination;
    termination.OnSignal = CloseOnSignal;
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
        if (MainWindow) {
            MainWindow->closeBlocked = false;
            MainWindow->close();
        }
    });
    return RunGuarded(
        [&] {
            TCommandParam param(ProgramArguments(), [] {
                auto window = std::make_unique<TfrmMain>();
                MainWindow = window.get();
                QObject::connect(window.get(), &TfrmMain::StartupFinished, [] {
                    std::printf("Quorvista: ready\n");
                    std::fflush(stdout);
                });
                return std::unique_ptr<TRunModeWindow>(std::move(window));
            });
            if (param.AlreadyRunning)
                return 0;
            const TQVHMITool& tool = *param.HMITool;
            std::printf(
                "Quorvista: run mode %d \"%s\" (main window mode %d), tool library %s%s, argument \"%s\"\n",
                param.RunMode, param.Title.c_str(), param.InitMode,
                tool.LibraryPath.empty() ? "none" : tool.LibraryPath.c_str(),
                tool.LibraryPath.empty() || tool.FileExists ? "" : " (missing)", param.Argument.c_str());
            std::fflush(stdout);
            return QApplication::exec();
        },
        ShowFatal);
}
