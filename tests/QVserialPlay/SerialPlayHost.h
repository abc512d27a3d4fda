// The plug-in as the host drives it: the real plug-in manager loads QVportLink.so on a socat pty
// pair (or QVwireLink.so on 127.0.0.1) and QVserialPlay.so below it, with the peer device at the
// far end; nodes, device records and link records are the host's, commands go through SendParam.
#pragma once
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "HubHost.h"
#include "SerialPlayRig.h"

class TSerialPlayHost {
public:
    explicit TSerialPlayHost(TSerialPlayRig::TPortKind kind = TSerialPlayRig::pkSerial,
                             const std::vector<std::string>& faults = {});
    // A peer of the test's own at the far end in place of the sample peer: started on the A end of
    // the pty pair (device given) or listening on 127.0.0.1 (device empty), it answers its TCP port
    // (0 on the serial line), or -1 when it did not start.
    using TPeerStart = std::function<int(const std::string& device)>;
    TSerialPlayHost(TSerialPlayRig::TPortKind kind, const TPeerStart& start);
    ~TSerialPlayHost();
    TSerialPlayHost(const TSerialPlayHost&) = delete;
    TSerialPlayHost& operator=(const TSerialPlayHost&) = delete;

    bool Ready() const { return Plugin && Port && (Peer ? Peer->Ready() : OwnPeer); }
    TPinDevice Send(int code, void* p1 = nullptr, void* p2 = nullptr, std::string text = {},
                    void* p3 = nullptr) {
        return Host.Send(code, p1, p2, std::move(text), p3);
    }
    // A device record naming a script of the program's script folder (a full path is copied into
    // the host's copy of it first).
    TDeviceXMLData* Record(const std::string& script);
    // Code 1 with a new node; the node.
    void* AddDevice(const std::string& script);
    // Code 2 with a new node and link record below the device node; null when refused. The unit is
    // named through its page (row 1), as the user names it.
    void* AddUnit(void* deviceNode, const std::string& name);
    // The unit's Interval typed into its page (row 4), the unit selected first; true when taken.
    bool SetInterval(void* unitNode, int ms);
    // Code 67: the unit's tags.
    TTList<TIOList*>* Tags(void* unitNode);
    // Switches tags on and gives them GUIDs, as the host's tag list does; their GUID texts.
    std::vector<std::string> UseTags(void* unitNode, const std::vector<int>& tags);
    // The port connected (a TCP client waited for), then the plug-in's Connect; its result.
    int Connect();
    TLinkData* Link(void* unitNode);
    TDeviceXMLData* RecordOf(void* deviceNode);
    // The pty pair of the serial line; null on TCP.
    TSocatPair* Line() { return Socat.get(); }

private:
    TProgramCopy Program; // before the plug-in manager reads the program folder

public:
    THubHost Host;
    TPinzQV* Port = nullptr;
    TPinzQV* Plugin = nullptr;
    std::unique_ptr<TAsciiPeer> Peer;

private:
    void LoadPlugin();

    bool OwnPeer = false; // the test's own peer started
    std::unique_ptr<TTempFolder> LineFolder;
    std::unique_ptr<TSocatPair> Socat;
    pugi::xml_document PortSettings;
    std::vector<std::pair<void*, TDeviceXMLData*>> DeviceRecords;
    std::vector<std::pair<void*, TLinkData*>> UnitLinks;
};
