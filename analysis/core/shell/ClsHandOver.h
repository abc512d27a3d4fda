// The hand-over from a second program start to the first instance: a local socket in the user's
// private runtime folder. The first instance takes from each peer of the same user one text
// (a 32-bit little-endian byte count, then that many bytes of UTF-8) and answers with one
// acknowledgement byte once its handlers have run; any other peer, and any longer text, is dropped
// unread. Main thread only.
#pragma once
#include <QObject>
#include <QString>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace lens {

inline constexpr const char* HandOverSocketName = "QuorLens";
// The longest text a hand-over carries, in bytes.
inline constexpr int MaxHandOverBytes = 32768;
// How long either side waits for the other, in milliseconds.
inline constexpr int HandOverWaitMs = 5000;
inline constexpr char HandOverAck = 0x06;

// The socket's path in the private runtime folder; empty when there is no such folder.
std::string HandOverSocketPath();

class THandOverServer : public QObject {
    Q_OBJECT
public:
    explicit THandOverServer(QObject* parent = nullptr);
    ~THandOverServer() override;

    // Listens at path, after removing a socket file a killed instance left there. False when it
    // cannot listen.
    bool Listen(const std::string& path);
    bool Listening() const;

signals:
    // One text taken from a peer of this user (as sent, not yet trimmed).
    void Received(const QString& text);

private:
    void Accept();
    void Read(QLocalSocket* peer);

    QLocalServer* FServer;
};

// Sends text to the instance listening at path and waits for its acknowledgement. False when
// nobody listens, the text is longer than MaxHandOverBytes or no acknowledgement comes in time.
bool SendHandOver(const std::string& path, const std::string& text);

} // namespace lens
