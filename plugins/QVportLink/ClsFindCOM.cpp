/*
 * Collects the machine's serial ports from the serial-port library, the by-id links and the
 * pseudo-terminals, and turns them into sorted text entries. FindPorts rebuilds the one list the
 * object keeps, and SortedPorts sorts that same list in place, so each call overwrites the result
 * of the one before. The static helpers take an entry apart again and match ports, by path or by
 * the device a link resolves to.
 */
#include "ClsFindCOM.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <tuple>
#include <unistd.h>

namespace {
// Trailing digits of a port as its number; -1 when it has none.
struct TPortKey {
    std::string Prefix;
    long long Number;
};

// "/dev/ttyS10" gives the prefix "/dev/ttyS" and the number 10. At most 18 trailing digits are
// taken, which keeps stoll within a long long.
TPortKey KeyOf(const std::string& entry) {
    const std::string port = TFindCOM::EntryPort(entry);
    std::size_t digits = port.size();
    while (digits > 0 && port[digits - 1] >= '0' && port[digits - 1] <= '9' && port.size() - digits < 18)
        --digits;
    if (digits == port.size())
        return {port, -1};
    return {port.substr(0, digits), std::stoll(port.substr(digits))};
}

// canonical needs an existing path, so an absent device or a dangling link gives an empty text.
std::string Resolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? std::string() : real.string();
}
} // namespace

std::vector<TComPortInfo> TFindCOM::SystemPorts() {
    std::vector<TComPortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString device = info.description().isEmpty() ? info.portName() : info.description();
        ports.push_back({info.systemLocation().toStdString(), device.toStdString()});
    }
    // With the error code, a directory that does not exist gives an empty loop instead of an
    // exception.
    std::error_code error;
    // The stable names of the adapters, each with the device it names now.
    for (const auto& link : std::filesystem::directory_iterator("/dev/serial/by-id", error)) {
        const std::string device = Resolved(link.path().string());
        if (!device.empty())
            ports.push_back({link.path().string(), std::filesystem::path(device).filename().string()});
    }
    // Pseudo-terminals (a line to another program, a device server or a simulator).
    for (const auto& entry : std::filesystem::directory_iterator("/dev/pts", error)) {
        // Only names made of digits are terminals; this leaves out the ptmx entry of the same
        // directory.
        const std::string name = entry.path().filename().string();
        if (!name.empty() &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ports.push_back({entry.path().string(), "pseudo-terminal"});
    }
    return ports;
}

bool TFindCOM::IsPseudoTerminal(const std::string& port) {
    std::error_code error;
    // The weak form also accepts a path that no longer exists, so a closed pseudo-terminal is
    // still recognized by its path.
    const std::filesystem::path real = std::filesystem::weakly_canonical(port, error);
    const std::string path = error ? port : real.string();
    return path.rfind("/dev/pts/", 0) == 0 || path == "/dev/ptmx";
}

bool TFindCOM::Present(const std::string& port) {
    std::error_code error;
    return !port.empty() && std::filesystem::exists(port, error);
}

const std::vector<std::string>& TFindCOM::FindPorts(bool deviceNames, bool onlyOpenable) {
    list.clear();
    for (const TComPortInfo& info : source ? source() : std::vector<TComPortInfo>()) {
        if (onlyOpenable && !CanOpen(info.Port))
            continue;
        list.push_back(deviceNames ? info.Port + "=" + info.Device : info.Port);
    }
    return list;
}

const std::vector<std::string>& TFindCOM::SortedPorts() {
    FindPorts(true, false);
    SortPorts(list);
    return list;
}

bool TFindCOM::CanOpen(const std::string& port) {
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the line from
    // becoming the process's controlling terminal.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void TFindCOM::SortPorts(std::vector<std::string>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        // The whole entry comes last in the comparison and settles ties: ttyS01 and ttyS1 share
        // prefix and number and are ordered by text.
        const TPortKey ka = KeyOf(a);
        const TPortKey kb = KeyOf(b);
        // Ports without a number follow the numbered ones of the same prefix, in text order.
        return std::tuple(ka.Prefix, ka.Number < 0, ka.Number, a) <
               std::tuple(kb.Prefix, kb.Number < 0, kb.Number, b);
    });
}

std::string TFindCOM::EntryPort(const std::string& entry) {
    // Without a "=" find returns npos, and the whole entry is the port.
    return entry.substr(0, entry.find('='));
}

int TFindCOM::FindEntry(const std::vector<std::string>& entries, const std::string& port) {
    if (port.empty())
        return -1;
    // Equal paths are sought through the whole list before links are resolved. Otherwise a by-id
    // name could be matched to the ttyUSB entry of the same device although it has an entry of its
    // own.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (EntryPort(entries[i]) == port)
            return int(i);
    const std::string device = Resolved(port);
    if (device.empty())
        return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (Resolved(EntryPort(entries[i])) == device)
            return int(i);
    return -1;
}
