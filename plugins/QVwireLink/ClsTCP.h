// The TCP/IP port's connection engine: as a client it keeps one connection to a device (a connect
// thread makes and remakes it, a reader thread per connection delivers what arrives, an alive check
// probes a silent device); as a server it listens and serves any number of clients.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClsAliveProbe.h"
#include "ClsWakeEvent.h"
#include "QVDirectRead.h"

class TqzTrace;
class TTcpConnection;
class TTcpServer;
struct TPeerName;
enum class TTcpEnd;

// What the engine asks of the pass-through nodes below the port.
enum class TTcpPins {
    Connect,    // the link came up for the first time: connect them
    Pause,      // the link is being remade: pause their acquisition (run type 2)
    Resume,     // the link is back while running: resume it (run type 3)
    Disconnect, // the link is gone for good: disconnect them
};

class TClsTCP {
public:
    using ReceiveCallback = std::function<void(const std::uint8_t* data, int length)>;
    using StatusCallback = std::function<void(int state, const std::string& reason)>;
    using PinsCallback = std::function<void(TTcpPins action)>;

    TClsTCP();
    ~TClsTCP();
    TClsTCP(const TClsTCP&) = delete;
    TClsTCP& operator=(const TClsTCP&) = delete;

    // Settings; the client-mode ones are read at each connection attempt.
    void SetSocketType(int type); // 0 server, any other value client
    int SocketType() const { return socketType; }
    void SetAddress(const std::string& address); // "0" keeps the address
    std::string Address() const;
    bool SetPort(int port); // false (port kept) outside 1-65535
    int Port() const { return port; }
    void SetConnectTimeout(int ms) { connectTimeoutMs = ms; } // <= 0: the system's own time-out
    int ConnectTimeout() const { return connectTimeoutMs; }
    void SetClientType(int type) { clientType = type; } // kept; both types behave alike
    int ClientType() const { return clientType; }
    void SetAutoReconnect(bool on) { autoReconnect = on; }
    bool AutoReconnect() const { return autoReconnect; }
    void SetReconnectInterval(int ms) { reconnectIntervalMs = ms; }
    void SetAliveMode(int mode) { aliveMode = mode; } // 0 no use, 1 only time-out, 2 time-out + echo
    void SetAliveInterval(int ms) { aliveIntervalMs = ms; }
    void SetRetryCount(int count) { retryCount = count; } // -1 never gives up
    void SetAnyAddress(bool any) { anyAddress = any; }    // server listens on 0.0.0.0
    bool AnyAddress() const { return anyAddress; }
    // Peers the server admits (dotted IPv4 texts); empty admits any peer.
    void SetAllowedPeers(std::vector<std::string> peers);
    std::vector<std::string> AllowedPeers() const;

    // Not owned. The message log gets the engine's lines with the source "TCP/IP".
    void SetMessageLog(TqzTrace* log) { messageLog = log; }
    // A word the engine keeps equal to its state (the port's connected field); null: none.
    void SetStateAddress(std::int32_t* address);
    // Writes the state into that word again (after another writer, such as the shell, stored into it).
    void SyncStateWord();

    // Callbacks run on the engine's threads; set them while disconnected.
    void SetClientReceive(ReceiveCallback callback); // reader thread, one block at a time
    void SetServerReceive(ReceiveCallback callback); // a client's thread, under the engine's lock
    void SetStatusCallback(StatusCallback callback); // connect thread, or the writer's thread
    void SetPinsCallback(PinsCallback callback);

    // Clears the running flag and connects (client: 2 started, 1 connected already) or starts to
    // listen (server: 1 listening, -1 failed).
    int Connect(int timeoutMs);
    int ClientConnect(int timeoutMs);
    int ServerActivate(int timeoutMs);
    // Client: ends the connection and any reconnecting; server: stops listening.
    void Close();
    // Client: length, or -1 when not connected or the write failed. Server: the length when the block
    // reached at least one client, 0 with no client, -1 when every client's write failed.
    int Write(const void* data, int length);
    // Received bytes reach the receive callbacks; nothing is kept for Read, which returns 0.
    int Read(void* buffer, int length);
    void SetDAQRun(bool run);

    int State() const;
    bool Running() const { return running; }
    bool Established() const { return established; }
    int ReconnectCount() const { return reconnectCount; }
    int ServerClientCount() const;
    TAliveKind AliveKind() const { return aliveProbe.Kind(); }
    // The computer's IPv4 addresses, read at construction.
    const std::vector<std::string>& LocalAddresses() const { return localAddresses; }
    // The client link's direct read: a requester takes the turn at the current connection's socket
    // (none while no link is up, nor in server mode).
    TDirectRead& DirectRead() { return direct; }

    static constexpr int ProbeTimeoutMs = 100; // the alive check's reply wait
    static constexpr int ReaderCheckMs = 100;  // the reader's idle pass while connected
    static constexpr int DefaultWriteTimeoutMs = 3000;

private:
    class TDirect final : public TDirectRead {
    public:
        explicit TDirect(TClsTCP& engine) : engine(engine) {}
        bool Take() override;
        TWait ReadUntil(TClock::time_point deadline) override;
        void Give() override;
        void Wake() override;

    private:
        TClsTCP& engine;
        std::mutex guard; // held
        std::shared_ptr<TTcpConnection> held;
    };

    struct TLinkLoss {
        TTcpConnection* Link = nullptr; // null: no loss pending
        int End = 0;                    // a TTcpEnd value
        int Error = 0;
    };

    // The connect thread and its steps.
    void ConnectLoop();
    int WaitMs() const;
    void Arm(bool immediately); // attempt at once, or when the reconnect interval has passed
    void HandleLinkLoss(const TLinkLoss& loss);
    void LoseToPeerClose();
    void LoseToError(int error);
    void LoseToDrop(const char* separator);
    void ReconnectWakeUp();
    void GiveUp();
    void Attempt();
    void AttemptFailed(int error);
    void AttemptConnected(std::shared_ptr<TTcpConnection> connection);
    void StartReader(const std::shared_ptr<TTcpConnection>& connection);

    // The reader thread's handlers.
    void OnClientData(const ReceiveCallback& receive, const std::uint8_t* data, int length);
    bool OnClientIdle();
    bool AliveCheckFails();
    void OnClientEnd(TTcpConnection* ended, TTcpEnd end, int error);

    // Server side.
    bool AdmitPeer(const TPeerName& peer);
    void OnServerData(TTcpConnection& client, const std::uint8_t* data, int length);
    int ServerWrite(const void* data, int length);

    int ClientWrite(const void* data, int length);
    void WriteFailed(TTcpConnection* failed, int error);
    int WriteTimeoutMs() const;
    std::shared_ptr<TTcpConnection> TakeLink();
    void EndLink(std::shared_ptr<TTcpConnection> ended);
    void JoinRetired();

    void SetState(int state);
    void Report(const std::string& reason = std::string());
    void Pins(TTcpPins action);
    void Message(int level, const std::string& text) const;
    std::string Endpoint(const char* separator) const; // address, separator, port
    void RestartStopwatch();
    std::int64_t ElapsedMs() const;
    void Wake();
    template <class T> void Store(T& callback, T value) {
        std::lock_guard guard(callbackMutex);
        callback = std::move(value);
    }
    template <class T> T Copy(const T& callback) const {
        std::lock_guard guard(callbackMutex);
        return callback;
    }

    // Settings.
    std::atomic<int> socketType{1};
    mutable std::mutex addressMutex;
    std::string address = "127.0.0.1";
    std::vector<std::string> allowedPeers;
    std::atomic<int> port{502};
    std::atomic<int> connectTimeoutMs{3000};
    std::atomic<int> clientType{0};
    std::atomic<bool> autoReconnect{false};
    std::atomic<int> reconnectIntervalMs{5000};
    std::atomic<int> aliveMode{2};
    std::atomic<int> aliveIntervalMs{5000};
    std::atomic<int> retryCount{-1};
    std::atomic<bool> anyAddress{true};
    std::atomic<TqzTrace*> messageLog{nullptr};

    // Callbacks, guarded by callbackMutex; the threads call copies.
    mutable std::mutex callbackMutex;
    ReceiveCallback clientReceive;
    ReceiveCallback serverReceive;
    StatusCallback statusCallback;
    PinsCallback pinsCallback;

    // State shared by the threads.
    std::atomic<int> state{0};
    std::mutex stateMutex; // keeps state and its word in step
    std::int32_t* stateAddress = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> established{false};
    std::atomic<int> reconnectCount{0};
    std::atomic<std::int64_t> stopwatchNs{0};
    TAliveProbe aliveProbe;
    std::atomic<bool> aliveKindTold{false};
    std::vector<std::string> localAddresses;

    // Requests to the connect thread, guarded by mutex.
    mutable std::mutex mutex;
    bool stopping = false;
    bool disconnectRequest = false;
    bool attemptNow = false;
    bool reconnectArmed = false; // state 4: wake up when the reconnect interval has passed
    TLinkLoss pendingLoss;
    std::shared_ptr<TTcpConnection> link;
    std::vector<std::shared_ptr<TTcpConnection>> retired;
    TWakeEvent wake;
    std::thread connectThread;

    // Server side.
    std::recursive_mutex lock;           // held around every server block delivery
    ReceiveCallback activeServerReceive; // the server receive callback while listening
    std::unique_ptr<TTcpServer> server;

    TDirect direct{*this};
};
