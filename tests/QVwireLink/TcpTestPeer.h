// Peers on 127.0.0.1 for the TCP tests: a listening socket served by one thread in one of several
// manners, and the plain blocking client the server tests connect with.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class TPeerMode {
    Echo,   // sends back what it reads
    Silent, // reads and never answers
    NoRead, // never reads
    Reset,  // resets a connection as soon as bytes arrive on it (SO_LINGER 0)
    Flood,  // sends without pause, reads nothing
};

class TTestPeer {
public:
    explicit TTestPeer(TPeerMode mode) : mode(mode) {}
    ~TTestPeer() { Stop(); }
    TTestPeer(const TTestPeer&) = delete;
    TTestPeer& operator=(const TTestPeer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and serves; returns the port.
    int Start(int port = 0);
    // Stops serving: closes the listener and every connection.
    void Stop();
    // Closes only the listener: accepted connections stay, new ones are refused.
    void CloseListener();
    int Port() const { return port; }
    int Accepted() const { return accepted; }
    // True once count connections have been accepted, within boundMs.
    bool WaitForAccepted(int count, int boundMs = 10000);
    // Sends text on every open connection (from the test's thread).
    void SendToAll(const std::string& text);

private:
    void Serve();
    void ServeConnection(std::size_t index, short events);

    TPeerMode mode;
    int port = 0;
    int listener = -1;
    int wake = -1;
    std::thread thread;
    std::mutex mutex; // guards connections and listener
    std::vector<int> connections;
    std::atomic<int> accepted{0};
    std::condition_variable acceptedChanged; // with mutex
    std::atomic<bool> closeListener{false};
};

// A port on 127.0.0.1 with nothing listening (taken from the system, then released).
int FreeLoopbackPort();

// A listener that never accepts: its queue has one place, so once that is taken (by the filler, or
// by the first client when not filled) further connects time out.
class TFullListener {
public:
    explicit TFullListener(bool filled = true);
    ~TFullListener();
    int Port() const { return port; }

private:
    int listener = -1;
    int filler = -1;
    int port = 0;
};

// A blocking client socket from a loopback source address to a loopback target.
class TTestClient {
public:
    explicit TTestClient(int port, const char* source = "127.0.0.1", const char* target = "127.0.0.1");
    ~TTestClient();
    bool Connected() const { return fd >= 0; }
    int LocalPort() const { return localPort; }
    void Send(const std::string& text);
    // Reads until count bytes arrived, the peer closed, or timeoutMs passed.
    std::string Receive(std::size_t count, int timeoutMs = 10000);
    // True when the peer has closed the connection within timeoutMs.
    bool SeesEnd(int timeoutMs = 10000);
    void Close();

private:
    int fd = -1;
    int localPort = 0;
};
