// The program bin/QuorLens started as a process of its own: offscreen, on a program folder given
// by the caller, in the runtime folder of the calling process (inherited), so that its traces,
// its instance mark and its hand-over socket are the caller's. Its readiness is the line
// "QuorLens: ready"; it is stopped by its process id. Every wait is bounded.
#pragma once
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <string>

class TLensProcess {
public:
    static constexpr int WaitMs = 20000;

    TLensProcess(const QStringList& arguments, const std::string& programFolder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QV_BIN_DIR", QString::fromStdString(programFolder));
        FProcess.setProcessEnvironment(environment);
        FProcess.start(QStringLiteral(QV_QUORLENS_PROGRAM), arguments);
        FProcess.waitForStarted(WaitMs);
    }
    ~TLensProcess() {
        if (Running()) {
            Signal(SIGKILL);
            FProcess.waitForFinished(WaitMs);
        }
    }
    TLensProcess(const TLensProcess&) = delete;
    TLensProcess& operator=(const TLensProcess&) = delete;

    // The main window is shown and the hand-over listens.
    bool Ready() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
        while (!FOut.contains("QuorLens: ready\n")) {
            FOut += FProcess.readAllStandardOutput();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (FOut.contains("QuorLens: ready\n"))
                break;
            if (left.count() <= 0 || !Running())
                return false;
            FProcess.waitForReadyRead(int(left.count()));
        }
        return true;
    }
    // Waits for the end; false when the process outlives the bound.
    bool Ended() {
        const bool ended = !Running() || FProcess.waitForFinished(WaitMs);
        FOut += FProcess.readAllStandardOutput();
        return ended;
    }
    void Signal(int number) {
        if (Running())
            ::kill(pid_t(FProcess.processId()), number);
    }
    bool Running() const { return FProcess.state() != QProcess::NotRunning; }
    int ExitCode() const { return FProcess.exitCode(); }
    bool NormalExit() const { return FProcess.exitStatus() == QProcess::NormalExit; }
    std::string Output() const { return FOut.toStdString(); }
    std::string Errors() { return FProcess.readAllStandardError().toStdString(); }

private:
    QProcess FProcess;
    QByteArray FOut;
};
