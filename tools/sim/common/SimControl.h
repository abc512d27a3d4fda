// The control socket of a simulator: a Unix stream socket at a path, for the user only (mode
// 0600, and every peer's user checked), with one command a line and one answer a line (log
// excepted). The commands themselves are the server's.
#pragma once
#include <string>
#include <vector>

class TSimControl {
public:
    TSimControl() = default;
    ~TSimControl();
    TSimControl(const TSimControl&) = delete;
    TSimControl& operator=(const TSimControl&) = delete;

    // Empty when the socket listens, else why not. A socket left at the path by a simulator that
    // is gone is replaced; anything else there, or a socket someone listens on, is refused.
    std::string Open(const std::string& path);
    // Closes every connection and removes the socket file.
    void Close();
    int ListenFd() const { return FListen; }

    // A new connection of the same user, non-blocking; -1 when there is none or it is refused.
    int Accept() const;

    // Splits what a client sent into its complete lines (without their newlines); false when a
    // line grew beyond the bound, which ends the client.
    static bool TakeLines(std::string& pending, std::vector<std::string>& lines);
    // The words of a command line, split at blanks.
    static std::vector<std::string> Words(const std::string& line);

private:
    std::string FPath;
    int FListen = -1;
};
