// The alive check of a silent device: one ICMP echo over an unprivileged ICMP datagram socket, or,
// where the system refuses those (net.ipv4.ping_group_range), one TCP connect to the device's port.
#pragma once
#include <string>

// Reply status of one probe, numbered as the trace line shows it.
enum class TEchoStatus { Reply = 0, Timeout = 1, Unreachable = 2, Error = 3 };

enum class TAliveKind { IcmpEcho, TcpConnect };

class TAliveProbe {
public:
    // Tries the ICMP socket once; the kind stays for the life of the object.
    TAliveProbe();

    TAliveKind Kind() const { return kind; }
    // Probes host (port for the TCP connect probe), waiting at most timeoutMs for the answer.
    TEchoStatus Probe(const std::string& host, int port, int timeoutMs) const;

private:
    TAliveKind kind;
};

// True when the system lets this process open an ICMP datagram socket.
bool IcmpEchoPermitted();
