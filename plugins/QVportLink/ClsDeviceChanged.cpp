/*
 * Turns a polled list of serial ports into removed, arrived and changed events. The constructor
 * takes a first snapshot of the ports and of the device nodes behind their paths, and each later
 * check compares a fresh snapshot with it. The path decides whether a port is there, and the
 * node's identity reveals a port that was replugged between two checks. The snapshot is replaced
 * before the handlers run, and removals are raised before arrivals, so a replugged port is dropped
 * before it is found again.
 */
#include "ClsDeviceChanged.h"

#include <algorithm>
#include <sys/stat.h>

#include "ClsTrace.h"
#include "QVportLinkConst.h"

namespace {
const TComPortInfo* FindPort(const std::vector<TComPortInfo>& ports, const std::string& port) {
    const auto found =
        std::find_if(ports.begin(), ports.end(), [&](const TComPortInfo& info) { return info.Port == port; });
    return found == ports.end() ? nullptr : &*found;
}
// The identity of the node a path leads to; empty when there is none.
std::string NodeIdentity(const std::string& path) {
    // stat follows links, so a by-id name yields the identity of the device it leads to at this
    // moment.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_rdev);
}

std::map<std::string, std::string> NodeIdentities(const std::vector<TComPortInfo>& ports) {
    std::map<std::string, std::string> nodes;
    for (const TComPortInfo& port : ports)
        nodes[port.Port] = NodeIdentity(port.Port);
    return nodes;
}
} // namespace

TQzDeviceChanged::TQzDeviceChanged(QObject* owner, int classIndex, TFindCOM::TSource source, int intervalMs)
    : QObject(owner), classIndex(classIndex), source(std::move(source)) {
    // The parameter has been moved from and hides the member, hence this->source. Without a source
    // the timer never starts and CheckNow returns at once.
    if (classIndex != dcComPort || !this->source) {
        this->source = nullptr;
        QV_TRACE(3, "TQzDeviceChanged::TQzDeviceChanged", "device class %d is not watched", classIndex);
        return;
    }
    // Ports present at the start count as known and raise no arrival.
    known = this->source();
    nodes = NodeIdentities(known);
    timer.setInterval(intervalMs > 0 ? intervalMs : QVportLink::DeviceCheckIntervalMs);
    connect(&timer, &QTimer::timeout, this, &TQzDeviceChanged::CheckNow);
    timer.start();
}

TQzDeviceChanged::~TQzDeviceChanged() = default;

void TQzDeviceChanged::CheckNow() {
    if (!source)
        return;
    std::vector<TComPortInfo> now = source();
    std::map<std::string, std::string> nowNodes = NodeIdentities(now);
    // With A and B known and B and C listed now, A is removed and C has arrived.
    std::vector<std::string> removed, arrived;
    bool changed = false;
    for (const TComPortInfo& old : known)
        if (!FindPort(now, old.Port))
            removed.push_back(old.Port);
    for (const TComPortInfo& info : now) {
        const TComPortInfo* old = FindPort(known, info.Port);
        const std::string& was = nodes[info.Port];
        const std::string& is = nowNodes[info.Port];
        // An empty identity means that stat failed; a replug is then not assumed.
        if (old && !was.empty() && !is.empty() && was != is) {
            // Gone and back within one interval: another node under the same name.
            removed.push_back(info.Port);
            arrived.push_back(info.Port);
        } else if (!old)
            arrived.push_back(info.Port);
        else if (!(*old == info))
            changed = true;
    }
    known = std::move(now);
    nodes = std::move(nowNodes);
    // The handlers may list the ports again: they see the state after this comparison.
    for (const std::string& port : removed)
        if (OnDeviceRemovedCompleted)
            OnDeviceRemovedCompleted(this, port);
    for (const std::string& port : arrived)
        if (OnDeviceArrived)
            OnDeviceArrived(this, port);
    // One event covers all changed descriptions of this check.
    if (changed && OnDeviceChanged)
        OnDeviceChanged(this, std::string());
}
