// A test host on the real plug-in manager: loads the device plug-in (and, where present, the port
// and master plug-ins) from the program's plug-in folder, keeps a device tree of its own and
// sends the plug-in its commands as the host does.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/EventWait.h"
#include "ClsPinzMgr.h"
#include "NodeHubRecords.h"
#include "_HPinDevice.h"


class TPeerProcess;
// Starts the Modbus TCP peer with two slaves (two_slaves.py), the QVM-10 at the first address and
// the OTHER-X at the second; its port number text, empty when it did not come up.
std::string StartTwoSlaves(std::unique_ptr<TPeerProcess>& peer, int first = 3, int second = 7);

// The host's device tree: nodes are numbers, each with its link record.
class TTestTree : public TDeviceTree {
public:
    TLinkData* GetNodeData(void* node) override;
    void* AddChild(void* parent, TLinkData* data, int checkState) override;
    void BeginUpdate() override { ++Updates; }
    void EndUpdate() override { --Updates; }
    void Expand(void* node) override { Expanded.push_back(node); }
    void ClearSelection() override { Selected = nullptr; }
    void Select(void* node) override { Selected = node; }
    void Repaint() override { ++Repaints; }

    // A node of the host's own making with a record of its own.
    void* NewNode(TLinkData* data = nullptr);
    std::vector<void*> ChildrenOf(void* parent) const;

    int Updates = 0;
    int Repaints = 0;
    void* Selected = nullptr;
    std::vector<void*> Expanded;

private:
    struct TNode {
        void* Parent = nullptr;
        TLinkData* Data = nullptr;
        std::unique_ptr<TLinkData> Own;
    };
    std::map<void*, TNode> Nodes;
    std::vector<std::unique_ptr<int>> Keys;
};

class THubHost {
public:
    THubHost();
    ~THubHost();

    // Loads a plug-in below parent (null: none) with its form.
    TPinzQV* Load(const std::string& file, TPinzQV* parent);
    // A device record read from a file of the program's device folder (or from an absolute path).
    TDeviceXMLData* Record(const std::string& file);
    TPinDevice Send(int code, void* p1 = nullptr, void* p2 = nullptr, std::string text = {},
                    void* p3 = nullptr);
    // Adds a device node and the device; the command's reply value.
    int AddDevice(const std::string& file, void** node);
    int AddUnit(void* deviceNode, const std::string& file, int address, void** node);
    std::string AddressOf(void* unitNode);
    // A value typed into row index of the unit's property page, which must be the row named name;
    // false when the page shows no such row or refuses the value.
    bool SetUnitRow(void* unitNode, int index, const char* name, int value);
    // The unit's Repeat Interval typed into its property page.
    bool SetRepeatInterval(void* unitNode, int ms);
    // The unit object (the device plug-in's THubUnit) of the index-th unit of a device node.
    void* UnitObject(void* deviceNode, int index = 0);
    // The TCP/IP client port on 127.0.0.1 at the port number text and a Modbus TCP master below
    // it; false when either does not load or take its settings.
    bool LoadTcpMaster(const std::string& port, TPinzQV** portPin, TPinzQV** master);

    TPinzMgr Mgr;
    TPinzQV* Hub = nullptr;
    TTestTree Tree;
    std::vector<std::unique_ptr<TDeviceXMLData>> Records;
    std::vector<std::unique_ptr<TLinkData>> Links;
};
