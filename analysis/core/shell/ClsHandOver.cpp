#include "ClsHandOver.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

#include "ClsInstanceMark.h"
#include "ClsTrace.h"

namespace lens {

namespace {

constexpr int CountBytes = 4;
constexpr const char* PendingProperty = "HandOverBytes";

QByteArray CountOf(uint32_t n) {
    QByteArray bytes(CountBytes, '\0');
    for (int i = 0; i < CountBytes; ++i)
        bytes[i] = char((n >> (8 * i)) & 0xFF);
    return bytes;
}

uint32_t CountIn(const QByteArray& bytes) {
    uint32_t n = 0;
    for (int i = 0; i < CountBytes; ++i)
        n |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    return n;
}

// The user id of the process at the other end of a connected local socket; -1 when unknown.
long PeerUser(QLocalSocket* peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const int fd = int(peer->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return long(credentials.uid);
}

void Drop(QLocalSocket* peer) {
    peer->abort();
    peer->deleteLater();
}

} // namespace

std::string HandOverSocketPath() {
    const std::string folder = TInstanceMark::RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + HandOverSocketName;
}

THandOverServer::THandOverServer(QObject* parent) : QObject(parent), FServer(new QLocalServer(this)) {
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &THandOverServer::Accept);
}

THandOverServer::~THandOverServer() = default;

bool THandOverServer::Listen(const std::string& path) {
    const QString name = QString::fromStdString(path);
    QLocalServer::removeServer(name);
    if (FServer->listen(name))
        return true;
    QV_TRACE(3, "THandOverServer::Listen", "hand-over socket %s : %s", path.c_str(),
             FServer->errorString().toUtf8().constData());
    return false;
}

bool THandOverServer::Listening() const {
    return FServer->isListening();
}

void THandOverServer::Accept() {
    while (QLocalSocket* peer = FServer->nextPendingConnection()) {
        const long user = PeerUser(peer);
        if (user != long(geteuid())) {
            QV_TRACE(3, "THandOverServer::Accept", "hand-over refused: a peer of user %ld", user);
            Drop(peer);
            continue;
        }
        QV_TRACE(0, "THandOverServer::Accept", "hand-over connection");
        // A peer that stays silent is dropped.
        auto* bound = new QTimer(peer);
        bound->setSingleShot(true);
        connect(bound, &QTimer::timeout, peer, [peer] {
            QV_TRACE(3, "THandOverServer::Accept", "hand-over refused: no text in time");
            Drop(peer);
        });
        bound->start(HandOverWaitMs);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { Read(peer); });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        Read(peer);
    }
}

void THandOverServer::Read(QLocalSocket* peer) {
    QByteArray bytes = peer->property(PendingProperty).toByteArray();
    bytes += peer->read(CountBytes + MaxHandOverBytes - bytes.size());
    peer->setProperty(PendingProperty, bytes);
    if (bytes.size() < CountBytes)
        return;
    const uint32_t count = CountIn(bytes);
    if (count > uint32_t(MaxHandOverBytes)) {
        QV_TRACE(3, "THandOverServer::Read", "hand-over refused: a text of %u bytes", count);
        Drop(peer);
        return;
    }
    if (bytes.size() < CountBytes + qsizetype(count))
        return;
    disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
    emit Received(QString::fromUtf8(bytes.mid(CountBytes, count)));
    peer->write(QByteArray(1, HandOverAck));
    peer->flush();
    peer->disconnectFromServer();
}

bool SendHandOver(const std::string& path, const std::string& text) {
    if (text.size() > size_t(MaxHandOverBytes))
        return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    if (!socket.waitForConnected(HandOverWaitMs))
        return false;
    socket.write(CountOf(uint32_t(text.size())) + QByteArray(text.data(), qsizetype(text.size())));
    if (!socket.waitForBytesWritten(HandOverWaitMs))
        return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(HandOverWaitMs))
            return false;
    char ack = 0;
    return socket.read(&ack, 1) == 1 && ack == HandOverAck;
}

} // namespace lens
