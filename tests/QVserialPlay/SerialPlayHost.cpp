/*
 * Sets up a plug-in host with a port plug-in, the script plug-in below it and a peer at the far
 * end, then drives them through host commands. Both constructors start the peer before they load
 * the port, and LoadPlugin runs last because it needs Port. A port that could not be set up leaves
 * Plugin null too, which Ready reports. AddDevice and AddUnit note which record belongs to which
 * node, so units belong below nodes that AddDevice returned.
 */
#include "SerialPlayHost.h"

#include <atomic>
#include <string_view>

#include "../QVportLink/PortLinkPty.h"
#include "QVGuid.h"

TSerialPlayHost::TSerialPlayHost(TSerialPlayRig::TPortKind kind, const std::vector<std::string>& faults) {
    SerialPlayApp();
    if (kind == TSerialPlayRig::pkTcp) {
        Peer = std::make_unique<TAsciiPeer>(std::string(), faults);
        Port = Host.Load("QVwireLink.so", nullptr);
        if (Port)
            UseTcpPeer(Port, Peer->Port());
    } else {
        LineFolder = std::make_unique<TTempFolder>("qvsp-hostline");
        Socat = std::make_unique<TSocatPair>(LineFolder->path);
        Socat->Start();
        Peer = std::make_unique<TAsciiPeer>(Socat->A, faults);
        Port = Host.Load("QVportLink.so", nullptr);
        if (Port && !UsePtyLine(Port, Socat->B, PortSettings))
            Port = nullptr;
    }
    LoadPlugin();
}

TSerialPlayHost::TSerialPlayHost(TSerialPlayRig::TPortKind kind, const TPeerStart& start) {
    SerialPlayApp();
    if (kind == TSerialPlayRig::pkTcp) {
        const int tcpPort = start(std::string());
        // Success looks different on each line: a TCP port above 0 here, exactly 0 on the serial
        // line. With -1, OwnPeer is false in both branches and Ready fails.
        OwnPeer = tcpPort > 0;
        Port = Host.Load("QVwireLink.so", nullptr);
        if (Port && OwnPeer)
            UseTcpPeer(Port, tcpPort);
    } else {
        LineFolder = std::make_unique<TTempFolder>("qvsp-hostline");
        Socat = std::make_unique<TSocatPair>(LineFolder->path);
        Socat->Start();
        OwnPeer = start(Socat->A) == 0;
        Port = Host.Load("QVportLink.so", nullptr);
        if (Port && !UsePtyLine(Port, Socat->B, PortSettings))
            Port = nullptr;
    }
    LoadPlugin();
}

void TSerialPlayHost::LoadPlugin() {
    if (Port)
        Plugin = Host.Load("QVserialPlay.so", Port);
    Host.Hub = Plugin;
}

TSerialPlayHost::~TSerialPlayHost() {
    if (Plugin) {
        Plugin->DAQStop(drFirst);
        Plugin->Disconnect();
    }
    // The manager is cleared while the peer and the pty pair still exist. Left to member
    // destruction, Socat and Peer would go before Host, since members are destroyed in reverse
    // order of declaration.
    Host.Mgr.ClearPinzDll();
    Peer.reset();
    Socat.reset();
}

TDeviceXMLData* TSerialPlayHost::Record(const std::string& script) {
    auto record = std::make_unique<TDeviceXMLData>();
    record->File = Program.AddScript(script);
    Host.Records.push_back(std::move(record));
    // The record sits behind a unique_ptr, so this raw pointer stays good when further records are
    // added.
    return Host.Records.back().get();
}

void* TSerialPlayHost::AddDevice(const std::string& script) {
    TDeviceXMLData* record = Record(script);
    void* node = Host.Tree.NewNode();
    Send(pcmAddDevice, node, record);
    DeviceRecords.emplace_back(node, record);
    return node;
}

TDeviceXMLData* TSerialPlayHost::RecordOf(void* deviceNode) {
    for (const auto& [node, record] : DeviceRecords)
        if (node == deviceNode)
            return record;
    return nullptr;
}

TLinkData* TSerialPlayHost::Link(void* unitNode) {
    for (const auto& [node, link] : UnitLinks)
        if (node == unitNode)
            return link;
    return nullptr;
}

void* TSerialPlayHost::AddUnit(void* deviceNode, const std::string& name) {
    Host.Links.push_back(std::make_unique<TLinkData>());
    TLinkData* link = Host.Links.back().get();
    link->Parent = Host.Tree.GetNodeData(deviceNode);
    void* node = Host.Tree.AddChild(deviceNode, link, 2);
    const TPinDevice added = Send(pcmAddUnit, node, RecordOf(deviceNode), {}, link);
    // Refusal shows as Value 1 or an empty Param3; such a node gets no UnitLinks entry, so Link
    // answers null for it.
    if (added.Value == 1 || !added.Param3)
        return nullptr;
    UnitLinks.emplace_back(node, link);
    Send(pcmSelectObject, node);
    TPropValue* row = (*Plugin->PropList)[1];
    row->SetValue(name);
    Plugin->PropertyChange(row, 1, pcTextCommitted, nullptr);
    return node;
}

bool TSerialPlayHost::SetInterval(void* unitNode, int ms) {
    Send(pcmSelectObject, unitNode);
    // Row 4 needs at least 5 rows, and the name check keeps the number from landing in another
    // property.
    if (!Plugin->PropList || Plugin->PropList->count <= 4)
        return false;
    TPropValue* row = (*Plugin->PropList)[4];
    if (std::string_view(row->Name) != "Interval")
        return false;
    row->SetValue(std::to_string(ms));
    return Plugin->PropertyChange(row, 4, pcTextCommitted, nullptr) == crSuccess;
}

TTList<TIOList*>* TSerialPlayHost::Tags(void* unitNode) {
    return static_cast<TTList<TIOList*>*>(Send(67, unitNode).Param3);
}

std::vector<std::string> TSerialPlayHost::UseTags(void* unitNode, const std::vector<int>& tags) {
    std::vector<std::string> guids;
    TTList<TIOList*>* list = Tags(unitNode);
    // GUIDs come back in the order of the tags argument: {0, 1, 6} puts tag 6 at index 2.
    for (const int i : tags) {
        TIOList* tag = (*list)[i];
        tag->InUse = 1;
        tag->Guid = NewGuid();
        tag->HasGuid = true;
        guids.push_back(GuidToText(tag->Guid));
    }
    return guids;
}

int TSerialPlayHost::Connect() {
    int result = Port->Connect(nullptr); // a TCP client connects in the background (2)
    // Connected may change on another thread, so each poll reads it atomically. The wait's outcome
    // isn't tested: the plug-in's own Connect follows either way and gives the result.
    if (result == 2)
        WaitFor([&] { return std::atomic_ref<int32_t>(Port->Connected).load() == 1; });
    return Plugin->Connect(nullptr);
}
