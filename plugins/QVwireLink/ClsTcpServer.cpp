/*
 * Accepts TCP clients on one thread and gives each a connection whose reader thread delivers its
 * data. Activate opens the listener and starts AcceptLoop; Deactivate wakes and joins that thread
 * before it ends the clients. A client that ends by itself moves from clients to retired and
 * signals wake, and the accepting thread then joins it. The mutex is released before a thread is
 * joined, because an ending reader takes it in OnClientEnd.
 */
#include "ClsTcpServer.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

TTcpServer::TTcpServer(Handlers handlers) : handlers(std::move(handlers)) {}

TTcpServer::~TTcpServer() {
    Deactivate();
    StopTaken(mutex, lingering);
}

int TTcpServer::Activate(const std::string& address, int port) {
    if (Active())
        return 0;
    StopTaken(mutex, lingering);
    TSocketResult listening = ListenTcp(address, port);
    if (!listening.Socket.Valid())
        return listening.Error;
    std::lock_guard guard(mutex);
    listener = std::move(listening.Socket);
    stopping = false;
    wake.Drain();
    try {
        acceptor = std::thread(&TTcpServer::AcceptLoop, this);
    } catch (const std::system_error& error) {
        // Without an accepting thread the listener is closed again, so Active reports false and a
        // later Activate can retry.
        listener.Reset();
        return error.code().value();
    }
    return 0;
}

void TTcpServer::Deactivate() {
    std::thread ending;
    {
        std::lock_guard guard(mutex);
        stopping = true;
        ending = std::move(acceptor);
    }
    // The accepting thread uses the listener's descriptor without the lock, so it is woken and
    // joined before the listener is closed.
    wake.Signal();
    if (ending.joinable())
        ending.join();
    std::vector<std::shared_ptr<TTcpConnection>> ended;
    {
        std::lock_guard guard(mutex);
        listener.Reset();
        ended.swap(clients);
        // Retired clients go in front because the list is walked backwards: retired {R} and
        // clients {A, B} give {R, A, B}, ended as B, A, R.
        ended.insert(ended.begin(), retired.begin(), retired.end());
        retired.clear();
    }
    // From a client's own thread (a handler closing the port) the others may be waiting for the
    // delivery lock this thread holds: ask them to end and join them later instead.
    const bool fromClient =
        std::any_of(ended.begin(), ended.end(), [](const auto& client) { return client->OnReaderThread(); });
    for (auto client = ended.rbegin(); client != ended.rend(); ++client) {
        if (fromClient) {
            (*client)->RequestStop();
            (*client)->Shutdown();
            std::lock_guard guard(mutex);
            lingering.push_back(*client);
        } else {
            (*client)->Stop();
        }
    }
}

bool TTcpServer::Active() const {
    std::lock_guard guard(mutex);
    return listener.Valid();
}

std::vector<std::shared_ptr<TTcpConnection>> TTcpServer::Clients() const {
    std::lock_guard guard(mutex);
    return clients;
}

int TTcpServer::ClientCount() const {
    std::lock_guard guard(mutex);
    return int(clients.size());
}

void TTcpServer::AcceptLoop() {
    pollfd fds[2] = {{listener.Get(), POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            // Drained before the state is read: a Signal that comes after this makes poll return
            // again, so no stop or retired client is missed.
            wake.Drain();
            {
                std::lock_guard guard(mutex);
                if (stopping)
                    return;
            }
            StopTaken(mutex, retired);
        }
        if (fds[0].revents & POLLIN)
            AcceptPending();
    }
}

void TTcpServer::AcceptPending() {
    for (;;) {
        TSocketFd socket(::accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.Valid())
            return; // EAGAIN: none left; other errors: the peer is gone already
        Serve(std::move(socket));
    }
}

void TTcpServer::Serve(TSocketFd socket) {
    TPeerName peer = PeerNameOf(socket.Get());
    if (handlers.admit && !handlers.admit(peer))
        return;
    auto client = std::make_shared<TTcpConnection>(std::move(socket), peer);
    // The handlers capture a plain pointer; a shared one stored in the connection's own onData
    // would keep the connection alive for good.
    TTcpConnection* raw = client.get();
    {
        std::lock_guard guard(mutex);
        // Listed before Start, so OnClientEnd finds the client even if its reader ends at once.
        // The connected handler also runs before Start, and so before any data from this client.
        clients.push_back(client);
    }
    if (handlers.connected)
        handlers.connected(peer);
    auto onData = [this, raw](const std::uint8_t* data, int length) {
        if (handlers.data)
            handlers.data(*raw, data, length);
    };
    auto onEnd = [this, raw](TTcpEnd, int) { OnClientEnd(raw); };
    if (!client->Start(onData, nullptr, onEnd, -1))
        OnClientEnd(raw);
}

void TTcpServer::OnClientEnd(TTcpConnection* client) {
    {
        std::lock_guard guard(mutex);
        const auto found = std::find_if(clients.begin(), clients.end(),
                                        [client](const auto& entry) { return entry.get() == client; });
        if (found == clients.end())
            return; // Deactivate has taken it
        // Called with the mutex held so that index and count fit the list: when B of {A, B, C}
        // ends, they are 1 and 3. The handler must not call methods that lock it, such as
        // ClientCount.
        if (handlers.disconnected)
            handlers.disconnected(client->Peer(), int(found - clients.begin()), int(clients.size()));
        // This can run on the client's own reader thread, which cannot join itself; the entry in
        // retired keeps the connection alive until another thread does.
        retired.push_back(*found);
        clients.erase(found);
    }
    wake.Signal(); // the accepting thread joins it
}
