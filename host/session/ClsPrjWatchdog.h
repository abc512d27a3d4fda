// The project state holder: one a process, into which the main window writes the last project
// event (2 new project, 3 opened, 4 connected, 5 connecting, 6 running, 7 stopped, 8 disconnected).
#pragma once
#include <QDateTime>
#include <QObject>
#include <cstdint>
#include <string>

class TPrjWatchdog : public QObject {
public:
    enum : int32_t {
        psNew = 2,
        psOpened = 3,
        psConnected = 4,
        psConnecting = 5,
        psRunning = 6,
        psStopped = 7,
        psDisconnected = 8
    };

    // The process's holder, made on first use.
    static TPrjWatchdog* Instance();
    // Frees the holder; the next Instance makes a new one.
    static void Free();

    // A project was opened: state 3 and its path.
    void SetOpened(const std::string& path);

    std::string Text;
    QDateTime DateTime;
    int32_t State = 0;
    std::string ProjectPath;

private:
    TPrjWatchdog() = default;
};
