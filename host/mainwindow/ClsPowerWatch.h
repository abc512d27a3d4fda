// The system's power events as the host sees them: while connected it holds logind's "delay"
// inhibitor for sleep (the system waits for the host to let go), while acquisition runs a "block"
// inhibitor (the system refuses to sleep). logind's PrepareForSleep(true) is the suspend notice.
// Without a system bus or logind the watch does nothing but say so once. Main thread only.
#pragma once
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

class TPowerWatch : public QObject {
    Q_OBJECT
public:
    // bus: watch logind on the system bus; without, only the calls below act.
    explicit TPowerWatch(bool bus, QObject* parent = nullptr);

    void SetConnected(bool connected);
    void SetRunning(bool running);
    // Whether logind answered on the system bus.
    bool Available() const { return FAvailable; }
    bool HoldsDelay() const { return FDelay.isValid(); }
    bool HoldsBlock() const { return FBlock.isValid(); }

    // The suspend notice, before the delay inhibitor goes.
    std::function<void()> OnSuspend;

public slots:
    // logind's signal: start true before sleeping, false after waking.
    void PrepareForSleep(bool start);

private:
    QDBusUnixFileDescriptor Inhibit(const char* mode, const char* why);

    bool FAvailable = false;
    bool FConnected = false;
    QDBusUnixFileDescriptor FDelay;
    QDBusUnixFileDescriptor FBlock;
};
