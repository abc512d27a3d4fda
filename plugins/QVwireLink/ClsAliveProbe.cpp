/*
 * Finds out whether a host answers, by sending one ICMP echo and waiting for the reply until a
 * deadline, or by trying one TCP connect. The constructor picks the way and Probe dispatches on
 * it. Both ways end in the same four statuses. For the echo, a failure can show up as errno from
 * send or recv, or as an entry in the socket's error queue, which poll announces with POLLERR.
 */
#include "ClsAliveProbe.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>

#include "ClsTcpSocket.h"

namespace {
using TClock = std::chrono::steady_clock;

TSocketFd OpenIcmpSocket() {
    return TSocketFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
}

// ECONNREFUSED belongs to the set, so a refused TCP connect gives Unreachable, not Reply.
bool IsUnreachableError(int error) {
    return error == EHOSTUNREACH || error == ENETUNREACH || error == ECONNREFUSED || error == EHOSTDOWN;
}

// An ICMP error queued on the socket (IP_RECVERR): destination unreachable or another error.
TEchoStatus ReadQueuedError(int fd) {
    char control[512];
    char data[64];
    iovec io = {data, sizeof data};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
        return TEchoStatus::Error;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err error;
        // Copied out because CMSG_DATA does not promise an address aligned for the structure.
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        if (error.ee_origin == SO_EE_ORIGIN_ICMP && error.ee_type == ICMP_DEST_UNREACH)
            return TEchoStatus::Unreachable;
        return IsUnreachableError(int(error.ee_errno)) ? TEchoStatus::Unreachable : TEchoStatus::Error;
    }
    return TEchoStatus::Error;
}

// Waits for the echo reply of sequence 0 on a connected ICMP socket.
TEchoStatus AwaitEchoReply(int fd, int timeoutMs) {
    // The deadline is fixed once, so interruptions and foreign packets do not lengthen the wait:
    // with 1000 ms allowed and 300 ms gone, the next poll waits at most 700 ms.
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        // Less than a whole millisecond left is cut to 0 and counts as a timeout, as does a
        // timeoutMs of 0 or less.
        if (left <= 0)
            return TEchoStatus::Timeout;
        pollfd in = {fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return TEchoStatus::Error;
        if (ready == 0)
            return TEchoStatus::Timeout;
        if (in.revents & POLLERR)
            return ReadQueuedError(fd);
        icmphdr reply{};
        // MSG_DONTWAIT keeps recv from blocking beyond the deadline if the packet that woke poll
        // is gone; EAGAIN then starts another round.
        const ssize_t n = ::recv(fd, &reply, sizeof reply, MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return IsUnreachableError(errno) ? TEchoStatus::Unreachable : TEchoStatus::Error;
        // Sequence 0 is the same in both byte orders, so no conversion is needed. Shorter or other
        // packets are ignored and the wait goes on.
        if (n >= ssize_t(sizeof reply) && reply.type == ICMP_ECHOREPLY && reply.un.echo.sequence == 0)
            return TEchoStatus::Reply;
    }
}

TEchoStatus IcmpEcho(const std::string& host, int timeoutMs) {
    sockaddr_in target;
    // ICMP has no ports, hence port 0.
    if (ResolveIPv4(host, 0, target) != 0)
        return TEchoStatus::Error;
    const TSocketFd socket = OpenIcmpSocket();
    const int one = 1;
    // IP_RECVERR makes the kernel queue ICMP errors for ReadQueuedError. The connect fixes the
    // peer, so send and recv need no address.
    if (!socket.Valid() || ::setsockopt(socket.Get(), SOL_IP, IP_RECVERR, &one, sizeof one) != 0 ||
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return TEchoStatus::Error;
    icmphdr echo{}; // empty payload, sequence 0; the system fills in the identifier and the checksum
    echo.type = ICMP_ECHO;
    if (::send(socket.Get(), &echo, sizeof echo, 0) < 0)
        return IsUnreachableError(errno) ? TEchoStatus::Unreachable : TEchoStatus::Error;
    return AwaitEchoReply(socket.Get(), timeoutMs);
}

TEchoStatus TcpConnectProbe(const std::string& host, int port, int timeoutMs) {
    const TSocketResult probe = ConnectTcp(host, port, timeoutMs, -1);
    if (probe.Socket.Valid())
        return TEchoStatus::Reply;
    if (probe.Error == ETIMEDOUT)
        return TEchoStatus::Timeout;
    return IsUnreachableError(probe.Error) ? TEchoStatus::Unreachable : TEchoStatus::Error;
}
} // namespace

bool IcmpEchoPermitted() {
    return OpenIcmpSocket().Valid();
}

TAliveProbe::TAliveProbe() : kind(IcmpEchoPermitted() ? TAliveKind::IcmpEcho : TAliveKind::TcpConnect) {}

TEchoStatus TAliveProbe::Probe(const std::string& host, int port, int timeoutMs) const {
    return kind == TAliveKind::IcmpEcho ? IcmpEcho(host, timeoutMs) : TcpConnectProbe(host, port, timeoutMs);
}
