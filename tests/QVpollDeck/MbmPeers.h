// Outside peers of the Modbus tests and benchmarks, each a real process started with a readiness
// handshake and stopped by its process id: the libmodbus slave, a socat pty pair, the pymodbus
// ASCII (and RTU) slave.
#pragma once
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../QVportLink/PtyPeers.h"
#include "../common/TempFolder.h"

class TPeerProcess {
public:
    // Starts the program and waits (bounded) for a line on its stdout (or stderr) that contains
    // readyText.
    TPeerProcess(const std::vector<std::string>& argv, const std::string& readyText,
                 bool readyOnStderr = false);
    ~TPeerProcess();
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    bool Ready() const { return ready_; }
    const std::string& ReadyLine() const { return readyLine_; }
    void Stop();
    // Sends the signal to the peer (SIGSTOP freezes it, SIGCONT lets it go on); false when it ended.
    bool Signal(int number);

private:
    int pid_ = -1;
    int out_ = -1;
    bool ready_ = false;
    std::string readyLine_;
    std::thread drain_;
};

// The libmodbus slave program ("tcp" or "rtu <device>"); Port() is its TCP port.
class TLibmodbusSlave {
public:
    explicit TLibmodbusSlave(const std::string& rtuDevice = {});
    bool Ready() const { return process_.Ready(); }
    int Port() const;

private:
    TPeerProcess process_;
};

// Two linked pseudo-terminals made by socat in a folder of their own; throws when they do not come.
class TSerialPair {
public:
    TSerialPair();
    const std::string& A() const { return socat_.A; }
    const std::string& B() const { return socat_.B; }
    // Ends socat: both terminals hang up and their links go.
    void Stop() { socat_.Stop(); }
    // Joins two new terminals under the same links.
    void Start() { socat_.Start(); }

private:
    TTempFolder folder_;
    TSocatPair socat_;
};

// The pymodbus ASCII slave on a serial device (rtu: the same slave in RTU framing, 115200 8N1).
class TPymodbusAsciiSlave {
public:
    explicit TPymodbusAsciiSlave(const std::string& device, bool rtu = false);
    bool Ready() const { return process_.Ready(); }

private:
    TPeerProcess process_;
};
