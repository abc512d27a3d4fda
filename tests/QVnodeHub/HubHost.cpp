/*
 * Plays the host program for the plug-in tests: it loads plug-ins through the plug-in manager,
 * keeps the node tree they refer to and sends them commands. A test loads a plug-in and stores it
 * in Hub first, because Send and the helpers built on it talk to that object. Adding a device or
 * unit makes the tree node, loads a device record and passes both on as raw pointers, so records
 * and link data stay owned here until the host is destroyed. Further helpers start the slave
 * process and set up the port and master plug-ins.
 */
#include "HubHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <pugixml.hpp>
#include <string_view>

#include "MbmPeers.h"
#include "NodeHubConst.h"
#include "QVPaths.h"

std::string StartTwoSlaves(std::unique_ptr<TPeerProcess>& peer, int first, int second) {
    peer = std::make_unique<TPeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", QV_SOURCE_DIR "/tests/QVnodeHub/two_slaves.py",
                                 std::to_string(first), std::to_string(second)},
        "ready");
    if (!peer->Ready())
        return {};
    // The port is what follows the first space: "ready 5020" gives "5020". A peer that does not
    // get ready gives an empty string.
    const std::string& line = peer->ReadyLine();
    return line.substr(line.find(' ') + 1);
}

TLinkData* TTestTree::GetNodeData(void* node) {
    auto it = Nodes.find(node);
    return it == Nodes.end() ? nullptr : it->second.Data;
}

void* TTestTree::NewNode(TLinkData* data) {
    // The key is the address of a separately allocated int, so it stays valid and unique when the
    // vector grows.
    Keys.push_back(std::make_unique<int>(static_cast<int>(Keys.size())));
    void* key = Keys.back().get();
    TNode& n = Nodes[key];
    if (!data) {
        // A node made without data owns its own; data passed in stays the caller's and must
        // outlive the node.
        n.Own = std::make_unique<TLinkData>();
        data = n.Own.get();
    }
    n.Data = data;
    data->Node = key;
    return key;
}

void* TTestTree::AddChild(void* parent, TLinkData* data, int) {
    void* node = NewNode(data);
    Nodes[node].Parent = parent;
    return node;
}

std::vector<void*> TTestTree::ChildrenOf(void* parent) const {
    std::vector<void*> children;
    for (const auto& [key, n] : Nodes)
        if (n.Parent == parent)
            children.push_back(key);
    return children;
}

THubHost::THubHost() {
    Mgr.PluginDir = ProgramFile("Plugin") + "/";
}

THubHost::~THubHost() {
    // This runs before the members are destroyed, so the tree, records and links still exist while
    // the plug-ins are unloaded.
    Mgr.ClearPinzDll();
}

TPinzQV* THubHost::Load(const std::string& file, TPinzQV* parent) {
    int parentId = -1;
    if (parent)
        parentId = parent->DynamicID;
    // A negative next id is replaced by 0, so the plug-in is not loaded under -1, which stands for
    // "no parent" above.
    const int id = Mgr.GetNextDynamicID() < 0 ? 0 : Mgr.GetNextDynamicID();
    return Mgr.LoadPinzDllFile(file, parentId, id, parent ? ntDevice : ntFree, {}, false, nullptr);
}

TDeviceXMLData* THubHost::Record(const std::string& file) {
    auto record = std::make_unique<TDeviceXMLData>();
    record->Load(file.starts_with('/') ? file : ProgramFile("Device/" + file));
    Records.push_back(std::move(record));
    return Records.back().get();
}

TPinDevice THubHost::Send(int code, void* p1, void* p2, std::string text, void* p3) {
    // The answer is read from the returned command: Value, Text or Param3, depending on the code.
    TPinDevice c(code, p1, p2, std::move(text), 0, p3);
    PinzSendCommand(Hub, c);
    return c;
}

int THubHost::AddDevice(const std::string& file, void** node) {
    *node = Tree.NewNode();
    return Send(NodeHub::cdAddDevice, *node, Record(file)).Value;
}

bool THubHost::SetUnitRow(void* unitNode, int index, const char* name, int value) {
    Send(NodeHub::cdSelectNode, unitNode); // the page shows the unit's rows
    if (!Hub || !Hub->PropList || Hub->PropList->count <= index)
        return false;
    TPropValue* row = (*Hub->PropList)[index];
    // The name check catches a row that is no longer at the expected index, so no other setting is
    // written by mistake.
    if (std::string_view(row->Name) != name)
        return false;
    row->SetValue(std::to_string(value));
    return Hub->PropertyChange(row, index, pcTextCommitted, nullptr) == crSuccess;
}

bool THubHost::SetRepeatInterval(void* unitNode, int ms) {
    return SetUnitRow(unitNode, 4, "Repeat Interval", ms);
}

int THubHost::AddUnit(void* deviceNode, const std::string& file, int address, void** node) {
    Links.push_back(std::make_unique<TLinkData>());
    TLinkData* link = Links.back().get();
    // The link gets its parent before the plug-in sees the unit, and the unit's node is already in
    // the tree when the command is sent.
    link->Parent = Tree.GetNodeData(deviceNode);
    *node = Tree.AddChild(deviceNode, link, 2);
    TDeviceXMLData* record = Record(file);
    return Send(NodeHub::cdAddUnit, *node, record, std::to_string(address), link).Value;
}

std::string THubHost::AddressOf(void* unitNode) {
    return Send(NodeHub::cdAddress, unitNode).Text;
}

void* THubHost::UnitObject(void* deviceNode, int index) {
    TTList<TPinUnitInfo> infos;
    Send(NodeHub::cdUnitInfo, deviceNode, nullptr, {}, &infos);
    return index >= 0 && index < infos.count ? infos[index].Unit : nullptr;
}

bool THubHost::LoadTcpMaster(const std::string& port, TPinzQV** portPin, TPinzQV** master) {
    *portPin = Load("QVwireLink.so", nullptr);
    if (!*portPin)
        return false;
    // The port has to be accepted before the master is loaded on top of this plug-in.
    TPropValue* row = (*(*portPin)->PropList)[7];
    row->SetValue(port);
    if ((*portPin)->PropertyChange(row, 7, pcTextCommitted, nullptr) != crSuccess)
        return false;
    *master = Load("QVpollDeck.so", *portPin);
    if (!*master)
        return false;
    TPropValue* protocol = (*(*master)->PropList)[5];
    protocol->ItemIndex = 2; // "ModBus TCP"
    // A picked choice is passed by index, and success here is crSuccessUpdate, not the crSuccess
    // of a typed text.
    return (*master)->PropertyChange(protocol, 5, pcChoicePicked, nullptr) == crSuccessUpdate;
}
