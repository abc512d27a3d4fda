/*
 * Runs a child process and gathers its two output streams in buffers that only grow, so a text
 * found once is found again by a later wait. Data moves into them only when a wait calls Collect,
 * hence output is read after WaitForLine or Ended. The destructor kills a child that still runs.
 */
#include "ProgramPeer.h"

#include <QProcessEnvironment>
#include <chrono>
#include <csignal>

TProgramPeer::TProgramPeer(const QString& program, const QStringList& arguments, const QStringList& env) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& entry : env) {
        const qsizetype equals = entry.indexOf('=');
        if (equals < 0)
            environment.remove(entry);
        else
            environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    Process.setProcessEnvironment(environment);
    Process.start(program, arguments);
    Process.waitForStarted(WaitMs);
}

TProgramPeer::~TProgramPeer() {
    if (Running()) {
        Signal(SIGKILL);
        Process.waitForFinished(WaitMs);
    }
}

void TProgramPeer::Collect() {
    Out += Process.readAllStandardOutput();
    Err += Process.readAllStandardError();
}

std::string TProgramPeer::WaitForLine(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    for (;;) {
        Collect();
        for (const QByteArray& line : Out.split('\n'))
            if (line.contains(text.c_str()))
                return line.toStdString();
        // The time left is worked out anew for each round, so a child that keeps writing cannot
        // stretch the bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Running())
            return {};
        Process.waitForReadyRead(int(left.count()));
    }
}

void TProgramPeer::Signal(int number) {
    // Once the process is gone its id is 0, and kill with 0 would signal the test's own process
    // group.
    if (Running())
        ::kill(pid_t(Process.processId()), number);
}

bool TProgramPeer::Ended() {
    const bool ended = !Running() || Process.waitForFinished(WaitMs);
    Collect();
    return ended;
}
