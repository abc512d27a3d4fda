/*
 * Runs a TCP link in either role: as a client, one connection made by a connect thread and read by
 * a reader thread; as a server, a listener whose client threads deliver under one lock.
 * ClientConnect, the reader and a failed write do not connect themselves: they store a request or
 * a loss under mutex and signal wake, and ConnectLoop acts on it. Whoever first moves link out
 * under mutex owns its ending. The state is 0 closed, 2 connecting, 1 connected or listening, 3
 * after a failed write, 4 waiting to reconnect, -1 failed or given up.
 */
#include "ClsTCP.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <utility>

#include "ClsQzTrace.h"
#include "ClsTcpConnection.h"
#include "ClsTcpServer.h"
#include "ClsTrace.h"

namespace {
constexpr const char* LogSource = "TCP/IP";
constexpr int LevelInfo = 2;
constexpr int LevelError = 4;

// Lists IPv4 addresses in text form, loopback included because nothing filters it out. A failed
// query gives an empty list rather than an error.
std::vector<std::string> ReadLocalAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs reports some interfaces with a null address, so the pointer must be tested
        // before its family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                    sizeof text);
        addresses.emplace_back(text);
    }
    ::freeifaddrs(list);
    return addresses;
}

// The steady clock does not jump when the system time is set, so intervals measured from it hold.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TClsTCP::TClsTCP() : localAddresses(ReadLocalAddresses()) {
    TTcpServer::Handlers handlers;
    handlers.admit = [this](const TPeerName& peer) { return AdmitPeer(peer); };
    handlers.data = [this](TTcpConnection& client, const std::uint8_t* data, int length) {
        OnServerData(client, data, length);
    };
    handlers.connected = [this](const TPeerName& peer) {
        QV_TRACE(0, "TClsTCP::IdTCPServerConnect", "TCP/IP Connect : %s : %d", peer.Address.c_str(),
                 peer.Port);
        Message(LevelInfo,
                "TCP/IP Server client accepted : " + peer.Address + ":" + std::to_string(peer.Port));
    };
    handlers.disconnected = [](const TPeerName& peer, int index, int count) {
        QV_TRACE(0, "TClsTCP::IdTCPServerDisconnect", "TCP/IP disconnect : %s : %d, %d/%d",
                 peer.Address.c_str(), peer.Port, index, count);
    };
    server = std::make_unique<TTcpServer>(std::move(handlers));
    RestartStopwatch();
    // Started last: the loop uses the members at once, so they must be built and the stopwatch set
    // by then.
    connectThread = std::thread(&TClsTCP::ConnectLoop, this);
}

// The connect thread is joined before the link is taken, so no attempt can install a new link
// behind the teardown. JoinRetired comes last, to pick up links retired up to that point.
TClsTCP::~TClsTCP() {
    QV_TRACE(0, "TClsTCP::~TClsTCP", "tcp destroy 1/2 : %s", Address().c_str());
    server->Deactivate();
    {
        std::lock_guard guard(mutex);
        stopping = true;
    }
    Wake();
    connectThread.join();
    EndLink(TakeLink());
    JoinRetired();
    QV_TRACE(0, "TClsTCP::~TClsTCP", "tcp destroy 2/2 : %s", Address().c_str());
}

// ---- settings

void TClsTCP::SetSocketType(int type) {
    socketType = type == 0 ? 0 : 1;
}

void TClsTCP::SetAddress(const std::string& text) {
    if (text == "0")
        return;
    std::lock_guard guard(addressMutex);
    address = text;
}

// Returns a copy, since another thread may replace the text as soon as the lock is released.
std::string TClsTCP::Address() const {
    std::lock_guard guard(addressMutex);
    return address;
}

bool TClsTCP::SetPort(int value) {
    if (!IsValidPort(value))
        return false;
    port = value;
    return true;
}

void TClsTCP::SetAllowedPeers(std::vector<std::string> peers) {
    std::lock_guard guard(addressMutex);
    allowedPeers = std::move(peers);
}

std::vector<std::string> TClsTCP::AllowedPeers() const {
    std::lock_guard guard(addressMutex);
    return allowedPeers;
}

// Swapping the pointer under stateMutex means SetState no longer writes the old word once this
// returns. The new word receives the current state at once instead of waiting for the next change.
void TClsTCP::SetStateAddress(std::int32_t* stateWord) {
    std::lock_guard guard(stateMutex);
    stateAddress = stateWord;
    if (stateAddress)
        std::atomic_ref<std::int32_t>(*stateAddress).store(state);
}

void TClsTCP::SyncStateWord() {
    std::lock_guard guard(stateMutex);
    if (stateAddress)
        std::atomic_ref<std::int32_t>(*stateAddress).store(state);
}

void TClsTCP::SetClientReceive(ReceiveCallback callback) {
    Store(clientReceive, std::move(callback));
}

void TClsTCP::SetServerReceive(ReceiveCallback callback) {
    Store(serverReceive, std::move(callback));
}

void TClsTCP::SetStatusCallback(StatusCallback callback) {
    Store(statusCallback, std::move(callback));
}

void TClsTCP::SetPinsCallback(PinsCallback callback) {
    Store(pinsCallback, std::move(callback));
}

// ---- operations of the port

int TClsTCP::Connect(int timeoutMs) {
    // Cleared so that the coming link is announced to the nodes as Connect; AttemptConnected sends
    // Resume when the flag is set.
    running = false;
    return socketType == 0 ? ServerActivate(timeoutMs) : ClientConnect(timeoutMs);
}

// Only posts the request. The argument is unused: Attempt takes its time-out from
// connectTimeoutMs.
int TClsTCP::ClientConnect(int) {
    if (State() == 1)
        return 1;
    {
        std::lock_guard guard(mutex);
        if (State() == 2)
            return 2; // an attempt is under way
        // Withdraws a Close the loop has not taken yet, which would otherwise cancel this request,
        // and replaces any reconnect wait with an attempt at once.
        disconnectRequest = false;
        reconnectCount = 0;
        reconnectArmed = false;
        attemptNow = true;
        // Set before the mutex is released, so a second caller finds state 2 and does not post
        // another attempt.
        SetState(2);
    }
    Wake();
    return 2;
}

// Handles both roles in turn. The nodes are told to disconnect only if a client link existed;
// closing during an attempt just cancels it through disconnectRequest.
void TClsTCP::Close() {
    if (server->Active()) {
        server->Deactivate();
        SetState(0);
    }
    std::shared_ptr<TTcpConnection> closing;
    {
        std::lock_guard guard(mutex);
        disconnectRequest = true;
        attemptNow = false;
        reconnectArmed = false;
        established = false;
        // Only moved out here and ended after the lock is released: the reader needs the same
        // mutex in OnClientEnd, so waiting for it while holding the mutex could deadlock.
        closing = std::move(link);
        SetState(0);
    }
    if (!closing)
        return Wake();
    EndLink(std::move(closing));
    Wake();
    QV_TRACE(0, "TClsTCP::IdTCPClientDisconnected", "%s:%d", Address().c_str(), port.load());
    Pins(TTcpPins::Disconnect);
}

int TClsTCP::Write(const void* data, int length) {
    if (length < 0 || (length > 0 && !data))
        return -1;
    // The listening server decides the route, not socketType, so changing the type setting does
    // not redirect writes while the server is up.
    return server->Active() ? ServerWrite(data, length) : ClientWrite(data, length);
}

int TClsTCP::Read(void*, int) {
    return 0;
}

void TClsTCP::SetDAQRun(bool run) {
    running = run;
    // Silence before the run must not count towards the alive check, which works only while
    // running.
    RestartStopwatch();
}

int TClsTCP::State() const {
    return state;
}

int TClsTCP::ServerClientCount() const {
    return server->ClientCount();
}

// ---- the connect thread

void TClsTCP::ConnectLoop() {
    for (;;) {
        pollfd woken = {wake.Fd(), POLLIN, 0};
        ::poll(&woken, 1, WaitMs());
        // Drained before the flags are read. A request stored later signals again and wakes the
        // next poll; draining afterwards could swallow that signal and leave the request waiting.
        wake.Drain();
        TLinkLoss loss;
        bool disconnect = false, attempt = false, reconnectDue = false;
        {
            std::lock_guard guard(mutex);
            if (stopping)
                return;
            loss = std::exchange(pendingLoss, TLinkLoss());
            disconnect = std::exchange(disconnectRequest, false);
            // A close outranks the rest: a loss taken along with it is dropped, and the attempt
            // flags are not consumed in this pass.
            if (!disconnect) {
                attempt = std::exchange(attemptNow, false);
                reconnectDue = reconnectArmed && ElapsedMs() >= reconnectIntervalMs;
                if (reconnectDue)
                    reconnectArmed = false;
            }
        }
        // Ended readers are joined before any new attempt, and outside the mutex, because a
        // finishing reader may still need it in OnClientEnd.
        JoinRetired();
        if (disconnect)
            SetState(0);
        else if (loss.Link)
            HandleLinkLoss(loss);
        else if (attempt)
            Attempt();
        else if (reconnectDue)
            ReconnectWakeUp();
    }
}

// Poll time-out for the loop: 0 with a request pending, -1 (no limit) with nothing armed,
// otherwise the rest of the reconnect interval. With an interval of 5000 and 1200 ms elapsed it is
// 3800; an overdue one gives 0, not a negative value that poll would take as endless.
int TClsTCP::WaitMs() const {
    std::lock_guard guard(mutex);
    if (stopping || disconnectRequest || attemptNow || pendingLoss.Link)
        return 0;
    if (!reconnectArmed)
        return -1;
    return int(std::clamp<std::int64_t>(reconnectIntervalMs - ElapsedMs(), 0, 1 << 30));
}

// The flag is stored before the signal, so the woken loop finds it. Callers restart the stopwatch
// first where the interval should count from now.
void TClsTCP::Arm(bool immediately) {
    {
        std::lock_guard guard(mutex);
        (immediately ? attemptNow : reconnectArmed) = true;
    }
    Wake();
}

// Runs on the connect thread after the link has already been moved to retired, so only the state,
// the messages and the nodes remain to be dealt with.
void TClsTCP::HandleLinkLoss(const TLinkLoss& loss) {
    established = false;
    switch (TTcpEnd(loss.End)) {
    case TTcpEnd::PeerClosed:
        return LoseToPeerClose();
    case TTcpEnd::Failed:
        return LoseToError(loss.Error);
    case TTcpEnd::Dropped:
        return LoseToDrop(":");
    }
}

void TClsTCP::LoseToPeerClose() {
    Message(LevelInfo, "Disconnected TCP/IP Client : " + Endpoint(", "));
    if (State() == 1 && autoReconnect) {
        // Must precede Report, which passes on whatever state it finds.
        SetState(4);
        Report();
        // As after any other loss: the nodes below wait for the link, and resume when it is back.
        Message(LevelError, "TCP/IP Client reconnection and unit pause : " + Endpoint(", "));
        Pins(TTcpPins::Pause);
        // The stopwatch still holds the time of the last activity. After 8000 ms of silence and
        // with an interval of 5000, arming without this restart would make the reconnect due at
        // once.
        RestartStopwatch();
        Arm(false);
        return;
    }
    SetState(0);
    Report();
    Pins(TTcpPins::Disconnect);
}

void TClsTCP::LoseToError(int error) {
    Message(LevelError,
            "TCP/IP Client check connection error! : " + Endpoint(", ") + ", " + SocketErrorText(error));
    LoseToDrop(", ");
}

// A link ended by the engine (a failed alive check) or by a connection error.
void TClsTCP::LoseToDrop(const char* separator) {
    if (autoReconnect) {
        SetState(4);
        Report();
        Message(LevelError, "TCP/IP Client reconnection and unit pause : " + Endpoint(separator));
        Pins(TTcpPins::Pause);
        RestartStopwatch();
        Arm(false);
        return;
    }
    SetState(0);
    Report();
    Message(LevelError, "TCP/IP Client disconnect : " + Endpoint(separator));
    Pins(TTcpPins::Disconnect);
}

// Counts and limits the retries of an outage. If the state is no longer 4 or auto-reconnect was
// switched off, it makes one plain attempt that is not counted.
void TClsTCP::ReconnectWakeUp() {
    if (State() != 4 || established || !autoReconnect)
        return Attempt();
    const int count = ++reconnectCount;
    const int retries = retryCount;
    // The count is raised before the test: with 3 retries, wake-ups 1 and 2 attempt and the third
    // gives up. 0 gives up at the first wake-up, a negative value never does.
    if (retries == 0 || (retries > 0 && count >= retries))
        return GiveUp();
    QV_TRACE(2, "TClsTCP::IdThreadConnectRun", "Retry Count : %d, Reconnecting TCP/IP Server : %s", count,
             Address().c_str());
    // The outage is one error line when the link goes and one when it is back; the attempts in
    // between are counted at the information level.
    Message(LevelInfo, std::to_string(count) + ", Reconnecting TCP/IP Server : " + Endpoint(", "));
    Attempt();
}

void TClsTCP::GiveUp() {
    SetState(-1);
    Message(LevelError, "TCP/IP Client disconnect : " + Endpoint(":"));
    Pins(TTcpPins::Disconnect);
    Report();
    QV_TRACE(0, "TClsTCP::IdThreadConnectRun", "TCP/IP Client disconnect : %s, %d, m_ReconnectingNum : %d ",
             Address().c_str(), port.load(), reconnectCount.load());
    // Reset after the trace has used it, so a later outage counts from 1 again.
    reconnectCount = 0;
}

void TClsTCP::Attempt() {
    // State 4 is kept through a retry. AttemptFailed uses it to choose the message level and
    // AttemptConnected to recognise a link that is back.
    if (State() != 4)
        SetState(2);
    Report();
    const std::string host = Address();
    const int timeoutMs = connectTimeoutMs;
    QV_TRACE(2, "TClsTCP::IdThreadConnectRun", "TCP/IP %s, Connecting, %d, %d, %d, %d", host.c_str(),
             port.load(), reconnectIntervalMs.load(), reconnectCount.load(), timeoutMs);
    established = false;
    // Only a request ends the wait: a wake whose request the loop has taken already (its sender
    // signals after storing it) would throw the connection away, and the next attempt would tell
    // state 2 a second time.
    TSocketResult attempt = ConnectTcp(host, port, timeoutMs, wake.Fd(), [this] {
        std::lock_guard guard(mutex);
        wake.Drain();
        return stopping || disconnectRequest || attemptNow;
    });
    if (attempt.Error == ECANCELED) // Close, a new Connect or the engine's end: the loop takes it
        return;
    // The reconnect interval thus counts from the end of an attempt: with a 3000 ms time-out fully
    // used and an interval of 5000, retries start about 8000 ms apart.
    RestartStopwatch();
    if (!attempt.Socket.Valid())
        return AttemptFailed(attempt.Error);
    AttemptConnected(std::make_shared<TTcpConnection>(std::move(attempt.Socket), TPeerName{host, port}));
}

void TClsTCP::AttemptFailed(int error) {
    const std::string text = SocketErrorText(error);
    QV_TRACE(2, "TClsTCP::IdThreadConnectRun", "TCP/IP %s, Connect Error 1. %d, %s", Address().c_str(),
             port.load(), text.c_str());
    Message(State() == 4 ? LevelInfo : LevelError, Endpoint(", ") + ", " + text);
    if (autoReconnect) {
        // State 0 means Close ran meanwhile; going on would put the state back to 4 and arm a
        // reconnect after the user had closed.
        if (State() == 0)
            return;
        SetState(4);
        Report();
        QV_TRACE(2, "TClsTCP::IdThreadConnectRun", "TCP/IP %s, Connect Error 2. %d, %s", Address().c_str(),
                 port.load(), text.c_str());
        Arm(false);
        return;
    }
    QV_TRACE(2, "TClsTCP::IdThreadConnectRun",
             "TCP/IP %s, 서버 접속 실패입니다. 다시 확인하십시오, %d, %d, %d", Address().c_str(), port.load(),
             reconnectIntervalMs.load(), connectTimeoutMs.load());
    Message(LevelInfo, "TCP/IP Client Connection Fail 2 : " + Endpoint(", ") + ", Connect=0");
    SetState(-1);
    Report("2");
}

// The check for a close, the new link and state 1 share one locked section. A Close on another
// thread therefore either stops the link from being installed or finds it there to take.
void TClsTCP::AttemptConnected(std::shared_ptr<TTcpConnection> connection) {
    int attempts = 0;
    bool back = false;
    {
        std::lock_guard guard(mutex);
        if (stopping || disconnectRequest)
            return; // closed during the attempt: the loop goes to state 0
        link = connection;
        established = true;
        attempts = reconnectCount.exchange(0);
        // Read before SetState overwrites it.
        back = State() == 4;
        SetState(1);
    }
    if (back)
        Message(LevelError, "TCP/IP Client connected again : " + Endpoint(", ") + " (after " + std::to_string(attempts) +
                                (attempts == 1 ? " attempt)" : " attempts)"));
    QV_TRACE(0, "TClsTCP::IdThreadConnectRun", "TCP/IP %s, Connecting, %d, connected=%d, %d",
             Address().c_str(), port.load(), 1, State());
    Report();
    Pins(running ? TTcpPins::Resume : TTcpPins::Connect);
    RestartStopwatch();
    aliveKindTold = false;
    // Comes after Report and Pins, so the status and the nodes have been told before the first
    // received block is delivered.
    StartReader(connection);
}

// The receive callback is copied once per connection, so replacing it takes effect with the next
// one. The end handler holds a raw pointer, used only to identify the connection; a shared one
// would let the connection keep itself alive.
void TClsTCP::StartReader(const std::shared_ptr<TTcpConnection>& connection) {
    const ReceiveCallback receive = Copy(clientReceive);
    TTcpConnection* raw = connection.get();
    auto onData = [this, receive](const std::uint8_t* data, int length) {
        OnClientData(receive, data, length);
    };
    auto onIdle = [this] { return OnClientIdle(); };
    auto onEnd = [this, raw](TTcpEnd end, int error) { OnClientEnd(raw, end, error); };
    if (!connection->Start(onData, onIdle, onEnd, ReaderCheckMs))
        OnClientEnd(raw, TTcpEnd::Failed, EAGAIN); // no effect when Close took the link meanwhile
}

// ---- the reader thread

void TClsTCP::OnClientData(const ReceiveCallback& receive, const std::uint8_t* data, int length) {
    RestartStopwatch();
    if (!receive)
        return;
    try {
        receive(data, length);
    } catch (const std::exception& error) {
        QV_TRACE(2, "TClsTCP::IdThreadComponentRun", "%s:%d, TCP/IP Client, read error : %s",
                 Address().c_str(), port.load(), error.what());
    } catch (...) {
        QV_TRACE(2, "TClsTCP::IdThreadComponentRun", "%s:%d, TCP/IP Client, read error", Address().c_str(),
                 port.load());
    }
}

// True keeps the link. The comparison is strict: with an interval of 5000, a pass at exactly 5000
// ms does not probe yet, a later one does.
bool TClsTCP::OnClientIdle() {
    if (!running || aliveMode <= 0 || aliveIntervalMs <= 0 || ElapsedMs() <= aliveIntervalMs)
        return true;
    return !AliveCheckFails();
}

bool TClsTCP::AliveCheckFails() {
    // Names the kind of probe once per connection; AttemptConnected clears the flag.
    if (!aliveKindTold.exchange(true))
        Message(LevelInfo, aliveProbe.Kind() == TAliveKind::IcmpEcho
                               ? "TCP/IP Client check alive by ICMP echo : " + Address()
                               : "TCP/IP Client check alive by TCP connect (ICMP echo not permitted) : " +
                                     Endpoint(":"));
    const std::string host = Address();
    const TEchoStatus status = aliveProbe.Probe(host, port, ProbeTimeoutMs);
    // The next probe waits a full interval again, instead of following on the next idle pass.
    RestartStopwatch();
    Message(LevelError,
            "TCP/IP Client check alive : " + Endpoint(":") + ", " + std::to_string(aliveIntervalMs));
    QV_TRACE(0, "TClsTCP::OnIdIcmpClient1Reply", "%s:%d, TCP/IP Client, icmp status=%d", host.c_str(),
             port.load(), int(status));
    // An answered echo keeps the link in every mode; "Only Timeout" drops it only on a time-out.
    if (status == TEchoStatus::Timeout) {
        QV_TRACE(0, "TClsTCP::OnIdIcmpClient1Reply", "%s:%d, TCP/IP Client, icmp status=timeout",
                 host.c_str(), port.load());
        return true;
    }
    // Unreachable ends the link in mode 2 and is ignored in mode 1.
    return status == TEchoStatus::Unreachable && aliveMode == 2;
}

void TClsTCP::OnClientEnd(TTcpConnection* ended, TTcpEnd end, int error) {
    {
        std::lock_guard guard(mutex);
        if (link.get() != ended)
            return; // Close or a failed write has taken it
        // A thread cannot join itself, so the reader leaves its connection here for the connect
        // thread.
        retired.push_back(std::move(link));
        // The pointer serves only as a "loss pending" mark. JoinRetired may release the connection
        // before the loss is handled, so it must not be dereferenced.
        pendingLoss = {ended, int(end), error};
    }
    Wake();
}

// ---- writes

int TClsTCP::ClientWrite(const void* data, int length) {
    std::shared_ptr<TTcpConnection> current;
    {
        std::lock_guard guard(mutex);
        current = link;
    }
    if (!current)
        return -1;
    const int error = current->Write(data, length, WriteTimeoutMs());
    if (error == 0)
        return length;
    WriteFailed(current.get(), error);
    return -1;
}

// Without auto-reconnect the link and state are left alone, and the caller learns of the failure
// from the -1. Otherwise this thread takes the link, so the reader's own end report finds another
// link, or none, and is ignored.
void TClsTCP::WriteFailed(TTcpConnection* failed, int error) {
    const std::string text = SocketErrorText(error);
    Message(LevelError, "TCP/IP Client write error! : " + Address() + ", " + text);
    QV_TRACE(2, "TClsTCP::Write", "%s:%d, %s", Address().c_str(), port.load(), text.c_str());
    if (!autoReconnect)
        return;
    {
        std::lock_guard guard(mutex);
        if (link.get() != failed)
            return;          // another writer or the reader got there first
        link->RequestStop(); // joined by the connect thread: this thread may hold locks the reader waits for
        retired.push_back(std::move(link));
        established = false;
        SetState(3);
    }
    Report();
    Message(LevelError, "TCP/IP Client reconnection and unit pause : " + Endpoint(":"));
    Pins(TTcpPins::Pause);
    RestartStopwatch();
    Arm(true); // state 3: reconnect at once
}

// A connect time-out of 0 or less leaves the limit to the system; a write gets the 3000 ms default
// instead.
int TClsTCP::WriteTimeoutMs() const {
    const int timeoutMs = connectTimeoutMs;
    return timeoutMs > 0 ? timeoutMs : DefaultWriteTimeoutMs;
}

// ---- the direct read

bool TClsTCP::TDirect::Take() {
    std::shared_ptr<TTcpConnection> current;
    {
        std::lock_guard linkGuard(engine.mutex);
        current = engine.link;
    }
    std::lock_guard taken(guard);
    if (!current || held || !current->TakeTurn())
        return false;
    held = std::move(current);
    return true;
}

// Call only between a successful Take and Give, since held is used unchecked. Guard is not taken,
// because Wake needs it to interrupt this wait.
TDirectRead::TWait TClsTCP::TDirect::ReadUntil(TClock::time_point deadline) {
    return held->ReadTurn(deadline);
}

// held is emptied first, so a late Wake finds nothing to wake. Without a turn this does nothing.
void TClsTCP::TDirect::Give() {
    std::shared_ptr<TTcpConnection> given;
    {
        std::lock_guard taken(guard);
        given = std::move(held);
    }
    if (given)
        given->GiveTurn();
}

void TClsTCP::TDirect::Wake() {
    std::lock_guard taken(guard);
    if (held)
        held->WakeTurn();
}

// ---- server side

int TClsTCP::ServerActivate(int) {
    if (server->Active())
        return 1;
    activeServerReceive = Copy(serverReceive); // read by the client threads, which start after this
    const std::string bindAddress = anyAddress ? std::string("0.0.0.0") : Address();
    const int error = server->Activate(bindAddress, port);
    if (error != 0) {
        QV_TRACE(2, "TClsTCP::ServerActivate", "%s:%d, %s", bindAddress.c_str(), port.load(),
                 SocketErrorText(error).c_str());
        Message(LevelError, "TCP Server active fail : " + bindAddress);
        return -1;
    }
    SetState(1);
    return 1;
}

// Compares the whole text, so ranges or masks in the list match nothing. The list is consulted
// once per call, which leaves clients admitted earlier unaffected by a change.
bool TClsTCP::AdmitPeer(const TPeerName& peer) {
    const std::vector<std::string> allowed = AllowedPeers();
    if (allowed.empty() || std::find(allowed.begin(), allowed.end(), peer.Address) != allowed.end())
        return true;
    Message(LevelError, "TCP/IP Server client refused : " + peer.Address + ":" + std::to_string(peer.Port));
    return false;
}

void TClsTCP::OnServerData(TTcpConnection& client, const std::uint8_t* data, int length) {
    std::lock_guard delivery(lock);
    if (client.Stopping() || !activeServerReceive)
        return; // the server went down while this block waited for the lock
    try {
        activeServerReceive(data, length);
    } catch (const std::exception& error) {
        QV_TRACE(2, "TClsTCP::IdTCPServerExecute", "%s:%d, TCP/IP Read Error : %s", Address().c_str(),
                 port.load(), error.what());
        // Unlike in client mode, a callback that throws costs this client its connection.
        client.Shutdown();
    } catch (...) {
        QV_TRACE(2, "TClsTCP::IdTCPServerExecute", "%s:%d, TCP/IP Read Error", Address().c_str(),
                 port.load());
        client.Shutdown();
    }
}

// One successful client is enough: with three clients and one failing, 10 bytes still return 10.
int TClsTCP::ServerWrite(const void* data, int length) {
    const auto clients = server->Clients();
    if (clients.empty())
        return 0;
    int delivered = 0;
    for (const auto& client : clients) {
        const int error = client->Write(data, length, WriteTimeoutMs());
        if (error == 0) {
            ++delivered;
            continue;
        }
        Message(LevelError, "TCP/IP Server write error! : " + Address() + ", " + SocketErrorText(error));
        client->Shutdown(); // its thread takes it off the list
    }
    return delivered > 0 ? length : -1;
}

// ---- helpers

std::shared_ptr<TTcpConnection> TClsTCP::TakeLink() {
    std::lock_guard guard(mutex);
    return std::move(link);
}

// Call without the mutex, which is taken here when the caller is the reader thread itself.
void TClsTCP::EndLink(std::shared_ptr<TTcpConnection> ended) {
    if (!ended)
        return;
    ended->Stop();
    if (ended->OnReaderThread()) { // Close from a receive callback: the connect thread joins it
        std::lock_guard guard(mutex);
        retired.push_back(std::move(ended));
    }
}

void TClsTCP::JoinRetired() {
    StopTaken(mutex, retired);
}

// Takes only stateMutex, so it may be called with mutex held, as Close does. Code holding
// stateMutex must not then take mutex, or the two orders could deadlock.
void TClsTCP::SetState(int value) {
    std::lock_guard guard(stateMutex);
    state = value;
    if (stateAddress)
        std::atomic_ref<std::int32_t>(*stateAddress).store(value);
}

void TClsTCP::Report(const std::string& reason) {
    // Calling a copy leaves callbackMutex free, so the callback may itself replace callbacks.
    const StatusCallback callback = Copy(statusCallback);
    if (!callback)
        return;
    try {
        callback(State(), reason);
    } catch (const std::exception& error) {
        QV_TRACE(2, "TClsTCP::NotifyStatus", "%s", error.what());
    }
}

void TClsTCP::Pins(TTcpPins action) {
    const PinsCallback callback = Copy(pinsCallback);
    if (!callback)
        return;
    try {
        callback(action);
    } catch (const std::exception& error) {
        QV_TRACE(2, "TClsTCP::Pins", "%d, %s", int(action), error.what());
    }
}

void TClsTCP::Message(int level, const std::string& text) const {
    // The pointer is read once, so clearing the log between the test and the call cannot yield a
    // null here.
    if (TqzTrace* log = messageLog)
        log->Send(level, LogSource, text);
}

std::string TClsTCP::Endpoint(const char* separator) const {
    return Address() + separator + std::to_string(port);
}

void TClsTCP::RestartStopwatch() {
    stopwatchNs = NowNs();
}

std::int64_t TClsTCP::ElapsedMs() const {
    // Truncates to whole milliseconds: 4999.9 counts as 4999, so a 5000 ms reconnect is not due
    // yet and WaitMs still returns 1 rather than spinning on 0.
    return (NowNs() - stopwatchNs) / 1000000;
}

void TClsTCP::Wake() {
    wake.Signal();
}
