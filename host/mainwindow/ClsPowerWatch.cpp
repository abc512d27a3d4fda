/*
 * Takes logind's sleep inhibitors over D-Bus as file descriptors; a lock lasts until its
 * descriptor is closed. SetConnected and SetRunning each manage one descriptor, both obtained
 * through Inhibit. The sleep signal runs OnSuspend, drops the delay and, after waking, takes it
 * again if still connected.
 */
#include "ClsPowerWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "ClsTrace.h"

namespace {
constexpr const char* Service = "org.freedesktop.login1";
constexpr const char* Path = "/org/freedesktop/login1";
constexpr const char* Manager = "org.freedesktop.login1.Manager";
} // namespace

TPowerWatch::TPowerWatch(bool bus, QObject* parent) : QObject(parent) {
    if (!bus)
        return;
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected() || !system.interface() || !system.interface()->isServiceRegistered(Service)) {
        QV_TRACE(2, "TPowerWatch", "power events not watched : no system bus or logind");
        return;
    }
    // Inhibit takes no lock while this is false: without the signal, nothing here would release
    // the delay when sleep is due.
    FAvailable = system.connect(Service, Path, Manager, "PrepareForSleep", this, SLOT(PrepareForSleep(bool)));
    if (!FAvailable)
        QV_TRACE(2, "TPowerWatch", "power events not watched : %s",
                 system.lastError().message().toUtf8().constData());
}

QDBusUnixFileDescriptor TPowerWatch::Inhibit(const char* mode, const char* why) {
    if (!FAvailable)
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Manager, "Inhibit");
    call << QStringLiteral("sleep") << QStringLiteral("Quorvista") << QString::fromUtf8(why)
         << QString::fromLatin1(mode);
    const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call);
    if (!reply.isValid()) {
        QV_TRACE(2, "TPowerWatch::Inhibit", "%s inhibitor refused : %s", mode,
                 reply.error().message().toUtf8().constData());
        return {};
    }
    return reply.value();
}

// FConnected outlives the lock, which is gone during sleep, so waking can restore it. A repeated
// true keeps the descriptor already held.
void TPowerWatch::SetConnected(bool connected) {
    FConnected = connected;
    if (!connected)
        FDelay = {};
    else if (!FDelay.isValid())
        FDelay = Inhibit("delay", "devices are connected");
}

void TPowerWatch::SetRunning(bool running) {
    if (!running)
        FBlock = {};
    else if (!FBlock.isValid())
        FBlock = Inhibit("block", "acquisition runs");
}

void TPowerWatch::PrepareForSleep(bool start) {
    if (!start) {
        // Awake again: still connected, the host waits for the next sleep too.
        SetConnected(FConnected);
        return;
    }
    // The delay is still held here, so the system waits for OnSuspend, though no longer than
    // logind's own limit.
    if (OnSuspend)
        OnSuspend();
    FDelay = {}; // the system may go on sleeping
}
