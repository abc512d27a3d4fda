// A program of the build started as a peer process: its output is collected, its readiness is a
// line it writes, and it is stopped by its process id. Every wait is bounded.
#pragma once
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <string>

class TProgramPeer {
public:
    static constexpr int WaitMs = 20000; // bound of a start or an end on a loaded machine

    // Starts program offscreen; env entries "NAME=value" are added, "NAME" alone removed.
    TProgramPeer(const QString& program, const QStringList& arguments, const QStringList& env = {});
    ~TProgramPeer(); // kills a peer still running
    TProgramPeer(const TProgramPeer&) = delete;
    TProgramPeer& operator=(const TProgramPeer&) = delete;

    // Waits for a line of the standard output that holds text; the line, or empty.
    std::string WaitForLine(const std::string& text);
    void Signal(int number);
    // Waits for the end; false when the peer outlives the bound.
    bool Ended();
    bool Running() const { return Process.state() != QProcess::NotRunning; }
    int ExitCode() const { return Process.exitCode(); }
    bool NormalExit() const { return Process.exitStatus() == QProcess::NormalExit; }
    std::string Output() const { return Out.toStdString(); }
    std::string Errors() const { return Err.toStdString(); }

private:
    void Collect();

    QProcess Process;
    QByteArray Out;
    QByteArray Err;
};

// The Modbus TCP simulator (bin/qvmodbussim), up and ready; Port is -1 when it did not start.
class TModbusSimPeer : public TProgramPeer {
public:
    explicit TModbusSimPeer(const QStringList& arguments = {"--port", "0"})
        : TProgramPeer(QV_MODBUSSIM_PROGRAM, arguments) {
        const std::string line = WaitForLine("ready ");
        Port = line.empty() ? -1 : std::stoi(line.substr(line.find("ready ") + 6));
    }
    int Port = -1;
};
