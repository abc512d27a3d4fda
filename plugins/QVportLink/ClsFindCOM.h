// The serial ports the system reports (ttyS, ttyUSB, ttyACM and the like, the stable names under
// /dev/serial/by-id, pseudo-terminals), as "port=device" entries, and the rules for sorting and
// matching them. A port is its device path ("/dev/ttyUSB0"); the device part names the adapter.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct TComPortInfo {
    std::string Port;   // device path
    std::string Device; // adapter description, else the kernel's name ("ttyS0")
    bool operator==(const TComPortInfo&) const = default;
};

class TFindCOM {
public:
    using TSource = std::function<std::vector<TComPortInfo>()>;

    // The ports of this machine, as the serial-port library finds them.
    static std::vector<TComPortInfo> SystemPorts();

    explicit TFindCOM(TSource source = SystemPorts) : source(std::move(source)) {}

    // Lists the ports again: "port=device" entries, or the ports alone; with onlyOpenable only the
    // ports that can be opened now. The list stays valid until the next call.
    const std::vector<std::string>& FindPorts(bool deviceNames, bool onlyOpenable);
    // The entries as the port choice shows them: with device names, sorted by port number.
    const std::vector<std::string>& SortedPorts();
    const TSource& Source() const { return source; }

    static bool CanOpen(const std::string& port);
    // Whether a device (or a link to one) is at the path now.
    static bool Present(const std::string& port);
    // A pseudo-terminal (/dev/pts/N, or a link to one): a terminal's or a program's, no serial line.
    static bool IsPseudoTerminal(const std::string& port);
    // Orders entries by the text before the port's number, then by that number (ttyS2 before ttyS10).
    static void SortPorts(std::vector<std::string>& entries);
    // The port of an entry: its text before the first "=".
    static std::string EntryPort(const std::string& entry);
    // The entry whose port is the given one: the same path, or a link to the same device
    // (/dev/serial/by-id/...); never a port that merely contains it. -1 when none.
    static int FindEntry(const std::vector<std::string>& entries, const std::string& port);

private:
    TSource source;
    std::vector<std::string> list;
};
