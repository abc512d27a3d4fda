// Host program entry: the command line picks the run mode and makes the single-instance test; the
// program runs until the main window closes (or, until the main window is built, until SIGTERM,
// SIGINT or SIGHUP) and ends with a non-zero status when an exception reaches this point.
#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "ClsCommandParam.h"
#include "ClsEntryPoint.h"
#include "ClsTermSignals.h"
#include "ClsToolBase.h"
#include "FormMsg.h"

namespace {

void ShowFatal(const std::string& text) {
    std::fprintf(stderr, "Quorvista: %s\n", text.empty() ? "unknown error" : text.c_str());
    // A box nobody can see would keep the program from ending.
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal")
        ShowMsgBox(QString::fromStdString(text).toHtmlEscaped().toStdString(), "OK");
}

// Closes what stands open: a modal box first, else the program.
void CloseOnSignal(int) {
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    else
        QCoreApplication::quit();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("opKinara");
    QApplication::setApplicationName("Quorvista");
    TTerminationSignals termination;
    termination.OnSignal = CloseOnSignal;
    return RunGuarded(
        [&] {
            TCommandParam param(ProgramArguments());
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
