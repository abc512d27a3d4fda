// A listening TCP socket with an accepting thread and one reader thread per connected client.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ClsTcpConnection.h"
#include "ClsWakeEvent.h"

class TTcpServer {
public:
    struct Handlers {
        // Asked for every peer before it is served; false refuses it (the socket is closed at once).
        std::function<bool(const TPeerName& peer)> admit;
        // Runs on the client's own thread, one block at a time per client.
        std::function<void(TTcpConnection& client, const std::uint8_t* data, int length)> data;
        std::function<void(const TPeerName& peer)> connected;
        // index is the client's place in the list before removal, count the list's size then.
        std::function<void(const TPeerName& peer, int index, int count)> disconnected;
    };

    explicit TTcpServer(Handlers handlers);
    ~TTcpServer();
    TTcpServer(const TTcpServer&) = delete;
    TTcpServer& operator=(const TTcpServer&) = delete;

    // Listens on address:port: 0, or the errno value of the failure. Already active: 0.
    int Activate(const std::string& address, int port);
    // Stops listening and ends every client, the last connected first.
    void Deactivate();
    bool Active() const;

    // The connected clients in connection order.
    std::vector<std::shared_ptr<TTcpConnection>> Clients() const;
    int ClientCount() const;

private:
    void AcceptLoop();
    void AcceptPending();
    void Serve(TSocketFd socket);
    void OnClientEnd(TTcpConnection* client);

    Handlers handlers;
    TSocketFd listener;
    TWakeEvent wake;
    std::thread acceptor;
    bool stopping = false;    // guarded by mutex
    mutable std::mutex mutex; // guards listener's state, clients, retired, stopping
    std::vector<std::shared_ptr<TTcpConnection>> clients;
    std::vector<std::shared_ptr<TTcpConnection>> retired;   // ended, waiting to be joined
    std::vector<std::shared_ptr<TTcpConnection>> lingering; // ended from a client's thread, joined later
};
