/*
 * Turns a stored program name into a path in the program folder and starts it with QProcess,
 * either detached or with a local event loop that runs until the program ends.
 */
#include "ClsRunShell.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include "QVPaths.h"

std::string ShellProgramPath(const std::string& file) {
    std::string rel = NormalizeStoredPath(file);
    // A bare .exe becomes an empty name here, which RunShell then refuses.
    if (QString::fromStdString(rel).endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        rel.resize(rel.size() - 4);
    return rel.empty() ? std::string() : ProgramFile(rel);
}

bool RunShell(const std::string& file, const QStringList& parameters, bool wait) {
    const QString path = QString::fromStdString(ShellProgramPath(file));
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return false;
    const QString folder = QString::fromStdString(ProgramFolder());
    if (!wait)
        return QProcess::startDetached(path, parameters, folder);
    QProcess process;
    process.setProgram(path);
    process.setArguments(parameters);
    process.setWorkingDirectory(folder);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start emits no finished signal, so errors have to end the loop too.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            loop.quit();
    });
    process.start();
    if (!process.waitForStarted())
        return false;
    // A short program may have ended during waitForStarted; its signal is then past and loop.exec
    // would not return.
    if (process.state() != QProcess::NotRunning)
        loop.exec(); // windows keep painting while the program runs
    return true;
}
