// The peer device of the scripted serial-device tests: stations of the sample ASCII protocol on one
// end of a pseudo-terminal pair (--serial PATH) or on a TCP port of 127.0.0.1 (--tcp, the port of its
// choice or the one of --port N). It prints "ready" (serial) or "ready PORT" (TCP) once it listens, logs
// every request and reply with its time on the monotonic clock (microseconds) to --log FILE, and ends on
// SIGTERM.
//
//   request  $SS<command>*CC<CR>, CC the sum modulo 256 of the bytes between $ and *, two upper-case
//            hex digits; a request with a wrong checksum gets no answer
//   reply    !SS<answer>*CC<CR>
//   RDbccc        bank D (words) or M (bits), channel ccc  ->  RDbccc=value
//   WRbccc=v      -> WRbccc=OK        SF=n -> SF=OK        ST1 / ST0 -> ST1=OK / ST0=OK (stream)
//   anything else -> ER
// While a station streams, "!SSSV=n*CC<CR>" follows every 100 ms, n counting 1, 2, 3 ...
//
// Banks of every station: D000 tenths of seconds since the start (one decimal), D001 counts its
// reads from station * 1000, D002 -12.5, D004 2, D010 station * 11, D020 867.5, every other D 0;
// M000 toggles every 500 ms, M001 1, every other M 0.
//
// Faults by station (repeatable): --silent S (never answers), --badsum S:N (the first N replies, 0 all,
// carry a wrong checksum), --split S (each reply in three writes 20 ms apart), --garbage S (noise
// before each reply), --late S:MS (each reply MS ms late).
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) {
    Stop = 1;
}

int64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::string Checksum(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum % 256);
    return digits;
}

std::string Hex2(int n) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", n & 0xFF);
    return digits;
}

struct TStation {
    std::map<int, std::string> D;
    std::map<int, int> M;
    int Reads = 0;
    int Filter = 0;
    bool Streaming = false;
    int StreamCount = 0;
    int64_t NextStreamUs = 0;
};

struct TFaults {
    bool Silent = false;
    int BadSums = -1; // -1 none, 0 every reply, n the first n replies
    bool Split = false;
    bool Garbage = false;
    int LateMs = 0;
};

struct TOutput {
    int64_t DueUs;
    std::string Bytes;
    std::string Logged; // logged as a reply when written (empty for a later part)
};

class TPeer {
public:
    int64_t StartUs = NowUs();
    std::map<int, TStation> Stations;
    std::map<int, TFaults> Faults;
    std::vector<TOutput> Pending;
    FILE* Log = nullptr;
    int Fd = -1;

    // A reply is stamped before its bytes leave, a request after its CR came: whatever the peer's
    // scheduling, the sender saw the reply after its stamp and sent the request before its stamp.
    void Note(const char* kind, const std::string& text, int64_t us = 0) {
        if (!Log)
            return;
        std::fprintf(Log, "%lld %s %s\n", static_cast<long long>(us ? us : NowUs()), kind, text.c_str());
        std::fflush(Log);
    }

    TStation& StationOf(int number) {
        auto [it, fresh] = Stations.try_emplace(number);
        if (fresh) {
            TStation& s = it->second;
            s.D[2] = "-12.5";
            s.D[4] = "2";
            s.D[10] = std::to_string(number * 11);
            s.D[20] = "867.5";
            s.M[1] = 1;
            s.Reads = number * 1000;
        }
        return it->second;
    }

    std::string ReadValue(int number, char bank, int channel) {
        TStation& s = StationOf(number);
        if (bank == 'D') {
            if (channel == 0) {
                char text[32];
                std::snprintf(text, sizeof text, "%.1f", double((NowUs() - StartUs) / 100000) / 10.0);
                return text;
            }
            if (channel == 1)
                return std::to_string(++s.Reads);
            const auto found = s.D.find(channel);
            return found == s.D.end() ? "0" : found->second;
        }
        if (channel == 0)
            return std::to_string(((NowUs() - StartUs) / 500000) % 2);
        const auto found = s.M.find(channel);
        return found == s.M.end() ? "0" : std::to_string(found->second);
    }

    // The answer to one command of a station; empty: none.
    std::string Answer(int number, const std::string& command) {
        auto digits = [](const std::string& text) {
            return text.size() == 3 && text.find_first_not_of("0123456789") == std::string::npos;
        };
        if (command.size() == 6 && command.rfind("RD", 0) == 0 && (command[2] == 'D' || command[2] == 'M') &&
            digits(command.substr(3, 3)))
            return command + "=" + ReadValue(number, command[2], std::stoi(command.substr(3, 3)));
        if (command.size() > 7 && command.rfind("WR", 0) == 0 && (command[2] == 'D' || command[2] == 'M') &&
            digits(command.substr(3, 3)) && command[6] == '=') {
            TStation& s = StationOf(number);
            const int channel = std::stoi(command.substr(3, 3));
            const std::string value = command.substr(7);
            if (command[2] == 'D')
                s.D[channel] = value;
            else
                s.M[channel] = std::atoi(value.c_str()) != 0;
            return command.substr(0, 6) + "=OK";
        }
        if (command.rfind("SF=", 0) == 0 && command.size() > 3) {
            StationOf(number).Filter = std::atoi(command.c_str() + 3);
            return "SF=OK";
        }
        if (command == "ST1" || command == "ST0") {
            TStation& s = StationOf(number);
            s.Streaming = command == "ST1";
            s.NextStreamUs = NowUs() + 100000;
            return command + "=OK";
        }
        return "ER";
    }

    void Queue(int number, const std::string& answer) {
        const std::string body = Hex2(number) + answer;
        TFaults& f = Faults[number];
        std::string cs = Checksum(body);
        if (f.BadSums == 0 || f.BadSums > 0) {
            cs = cs == "00" ? "01" : "00";
            if (f.BadSums > 0 && --f.BadSums == 0)
                f.BadSums = -1;
        }
        const std::string frame = "!" + body + "*" + cs + "\r";
        int64_t due = NowUs() + int64_t(f.LateMs) * 1000;
        if (f.Garbage)
            Pending.push_back({due, "\x07zz#\x1b", ""});
        if (f.Split) {
            const std::size_t third = frame.size() / 3;
            Pending.push_back({due, frame.substr(0, third), ""});
            Pending.push_back({due + 20000, frame.substr(third, third), ""});
            Pending.push_back({due + 40000, frame.substr(2 * third), frame.substr(0, frame.size() - 1)});
        } else {
            Pending.push_back({due, frame, frame.substr(0, frame.size() - 1)});
        }
    }

    void Request(const std::string& line) {
        // line: $SS<command>*CC without the CR
        const std::size_t star = line.rfind('*');
        if (line.size() < 4 || line[0] != '$' || star == std::string::npos || star < 3) {
            Note("rx", line + " malformed");
            return;
        }
        const std::string body = line.substr(1, star - 1);
        if (line.substr(star + 1) != Checksum(body)) {
            Note("rx", line + " badsum");
            return;
        }
        Note("rx", line);
        const int number = int(std::strtol(body.substr(0, 2).c_str(), nullptr, 16));
        if (Faults[number].Silent)
            return;
        Queue(number, Answer(number, body.substr(2)));
    }

    void WriteDue() {
        const int64_t now = NowUs();
        for (auto it = Pending.begin(); it != Pending.end();) {
            if (it->DueUs > now) {
                ++it;
                continue;
            }
            const int64_t stamp = NowUs();
            if (Fd >= 0 && write(Fd, it->Bytes.data(), it->Bytes.size()) < 0 && errno != EAGAIN)
                Fd = -1;
            if (!it->Logged.empty())
                Note("tx", it->Logged, stamp);
            it = Pending.erase(it);
        }
        for (auto& [number, s] : Stations) {
            if (!s.Streaming || s.NextStreamUs > now)
                continue;
            s.NextStreamUs += 100000;
            const std::string body = Hex2(number) + "SV=" + std::to_string(++s.StreamCount);
            const std::string frame = "!" + body + "*" + Checksum(body) + "\r";
            const int64_t stamp = NowUs();
            if (Fd >= 0 && write(Fd, frame.data(), frame.size()) < 0 && errno != EAGAIN)
                Fd = -1;
            Note("tx", frame.substr(0, frame.size() - 1), stamp);
        }
    }

    int NextWaitMs() const {
        int64_t next = NowUs() + 200000;
        for (const TOutput& o : Pending)
            next = std::min(next, o.DueUs);
        for (const auto& [number, s] : Stations)
            if (s.Streaming)
                next = std::min(next, s.NextStreamUs);
        return int(std::max<int64_t>(0, (next - NowUs() + 999) / 1000));
    }
};

int StationArg(const char* text, int* extra) {
    const char* colon = std::strchr(text, ':');
    if (extra)
        *extra = colon ? std::atoi(colon + 1) : 0;
    return std::atoi(text);
}

int OpenSerial(const char* path) {
    const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    TPeer peer;
    const char* serial = nullptr;
    bool tcp = false;
    int tcpPort = 0; // 0: the system's choice
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        int extra = 0;
        if (a == "--serial") {
            serial = next;
            ++i;
        } else if (a == "--tcp") {
            tcp = true;
        } else if (a == "--port") {
            tcpPort = std::atoi(next);
            ++i;
        } else if (a == "--log") {
            peer.Log = std::fopen(next, "w");
            ++i;
        } else if (a == "--silent") {
            peer.Faults[StationArg(next, nullptr)].Silent = true;
            ++i;
        } else if (a == "--badsum") {
            const int s = StationArg(next, &extra);
            peer.Faults[s].BadSums = extra;
            ++i;
        } else if (a == "--split") {
            peer.Faults[StationArg(next, nullptr)].Split = true;
            ++i;
        } else if (a == "--garbage") {
            peer.Faults[StationArg(next, nullptr)].Garbage = true;
            ++i;
        } else if (a == "--late") {
            const int s = StationArg(next, &extra);
            peer.Faults[s].LateMs = extra;
            ++i;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    int listener = -1;
    if (tcp) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(tcpPort));
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "cannot listen\n");
            return 1;
        }
        std::printf("ready %d\n", ntohs(address.sin_port));
    } else {
        peer.Fd = serial ? OpenSerial(serial) : -1;
        if (peer.Fd < 0) {
            std::fprintf(stderr, "cannot open %s\n", serial ? serial : "(no --serial)");
            return 1;
        }
        std::printf("ready\n");
    }
    std::fflush(stdout);
    std::string line;
    while (!Stop) {
        pollfd fds[2];
        int n = 0;
        if (peer.Fd >= 0)
            fds[n++] = {peer.Fd, POLLIN, 0};
        if (listener >= 0 && peer.Fd < 0)
            fds[n++] = {listener, POLLIN, 0};
        const int ready = poll(fds, nfds_t(n), peer.NextWaitMs());
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n && ready > 0; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (fds[i].fd == listener) {
                peer.Fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                line.clear();
                continue;
            }
            char buffer[512];
            const ssize_t got = read(peer.Fd, buffer, sizeof buffer);
            if (got <= 0) {
                if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(peer.Fd);
                    peer.Fd = -1;
                    if (!tcp)
                        return 0; // the line hung up
                }
                continue;
            }
            for (ssize_t k = 0; k < got; ++k) {
                if (buffer[k] == '\r') {
                    peer.Request(line);
                    line.clear();
                } else if (buffer[k] == '$') {
                    line = "$";
                } else if (!line.empty() && line.size() < 256) {
                    line += buffer[k];
                }
            }
        }
        peer.WriteDue();
    }
    if (peer.Log)
        std::fclose(peer.Log);
    return 0;
}
