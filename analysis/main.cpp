// The analysis program's entry: the first start of the user's session takes the instance mark,
// builds the main window and listens for the hand-over; a later start hands its path to it and
// ends with status 1. An exception that reaches this point is shown and ends the program with a
// non-zero status.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "ClsEntryPoint.h"
#include "ClsHandOver.h"
#include "ClsInstanceMark.h"
#include "ClsLensEntry.h"
#include "FormMain.h"
#include "FormMsg.h"

namespace {

void ShowFatal(const std::string& text) {
    std::fprintf(stderr, "QuorLens: %s\n", text.empty() ? "unknown error" : text.c_str());
    // A box nobody can see would keep the program from ending.
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != "offscreen" &&
        platform != "minimal")
        ShowMsgBox(QString::fromStdString(text).toHtmlEscaped().toStdString(), "OK");
}

int FirstInstance(const TInstanceMark& mark) {
    lens::TfrmMain window;
    lens::THandOverServer handOver;
    // Only the holder of the mark listens; without a private runtime folder nothing is handed over.
    if (mark.Held())
        handOver.Listen(lens::HandOverSocketPath());
    QObject::connect(&handOver, &lens::THandOverServer::Received, &window, &lens::TfrmMain::HandOverReceived);
    QObject::connect(&window, &lens::TfrmMain::StartupFinished, [] {
        std::printf("QuorLens: ready\n");
        std::fflush(stdout);
    });
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[]) {
    TInstanceMark mark;
    if (mark.Take(lens::InstanceMarkName) == TInstanceMark::TResult::HeldElsewhere) {
        QCoreApplication app(argc, argv);
        return RunGuarded([] { return lens::RunSecondStart(ProgramArguments()); }, ShowFatal);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("QuorLens");
    QApplication::setOrganizationName("opKinara");
    return RunGuarded([&] { return FirstInstance(mark); }, ShowFatal);
}
