// The shipped sample project for a test of its own: its TCP/IP port's "Port" set to the test's
// port, and map names of its own, since tests running at once (or the demonstration of
// scripts/run.sh, whose simulator holds the shipped port) would otherwise share maps and a peer.
#pragma once
#include <QUuid>
#include <arpa/inet.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// The project text of the sample at path with that port and fresh map names; empty when the file
// cannot be read or does not hold the shipped port. Copies given the same renamed table share
// their map names (the same project copied twice).
inline std::string SampleProjectText(const std::string& path, int port,
                                     std::map<std::string, std::string>* sharedNames = nullptr) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string project = text.str();
    const std::string shipped = "<Port>15020</Port>";
    const size_t at = project.find(shipped);
    if (at == std::string::npos)
        return {};
    project.replace(at, shipped.size(), "<Port>" + std::to_string(port) + "</Port>");
    static const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    std::map<std::string, std::string> own;
    std::map<std::string, std::string>& renamed = sharedNames ? *sharedNames : own;
    std::string fresh;
    size_t last = 0;
    for (std::sregex_iterator it(project.begin(), project.end(), guid), end; it != end; ++it) {
        std::string& name = renamed[it->str()];
        if (name.empty())
            name = QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
        fresh += project.substr(last, size_t(it->position()) - last) + name;
        last = size_t(it->position() + it->length());
    }
    return fresh + project.substr(last);
}

// A loopback port that refuses every connection for the object's life: bound, never listening, so
// that no other program can listen there meanwhile. Port() is 0 when none could be bound.
class TRefusingPort {
public:
    TRefusingPort() {
        FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FSocket >= 0 && bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            FPort = ntohs(address.sin_port);
    }
    ~TRefusingPort() {
        if (FSocket >= 0)
            close(FSocket);
    }
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;
    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};
