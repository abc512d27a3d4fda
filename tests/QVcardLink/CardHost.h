// A test host on the real plug-in manager: the software card model with the boards a test asks for,
// QVcardLink.so with a pass-through object below it (through which it is connected, run and
// stopped, as the host does), a device tree of its own and the host's commands.
#pragma once
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../plugins/QVcardLink/ControlCmd.h"
#include "../common/EventWait.h"
#include "CardModelClient.h"
#include "ClsPinzMgr.h"
#include "ClsPropValue.h"
#include "QVDeviceTree.h"
#include "QVIOList.h"
#include "_HPinDevice.h"

class QApplication;

QApplication* CardTestApp();


// The host's tree control, which is also the tree interface the plug-ins drive. Nodes are keys;
// the records stay the plug-in's.
class TCardTree : public QWidget, public TDeviceTree {
public:
    TLinkData* GetNodeData(void* node) override;
    void* AddChild(void* parent, TLinkData* data, int checkState) override;
    void BeginUpdate() override { ++Updates; }
    void EndUpdate() override { --Updates; }
    void Expand(void* node) override { Expanded.push_back(node); }
    void ClearSelection() override {}
    void Select(void*) override {}
    void Repaint() override {}

    // A node of the host's own making.
    void* NewNode();
    std::vector<void*> ChildrenOf(void* parent) const;
    int CheckOf(void* node) const;

    int Updates = 0;
    std::vector<void*> Expanded;

private:
    struct TNode {
        void* Parent = nullptr;
        TLinkData* Data = nullptr;
        int Check = 0;
    };
    std::vector<std::unique_ptr<int>> Keys; // in making order
    std::map<void*, TNode> Nodes;
};

class TCardHost {
public:
    // The model's boards by their numbers, in bus order; then the plug-in is loaded (which probes).
    explicit TCardHost(const std::vector<uint16_t>& boards = {0});
    ~TCardHost();
    TCardHost(const TCardHost&) = delete;
    TCardHost& operator=(const TCardHost&) = delete;

    bool Loaded() const { return Pin && Tap; }
    TPinDevice Send(int code, void* p1 = nullptr, void* p2 = nullptr, std::string text = {},
                    void* p3 = nullptr);
    // Codes 1, 30, 73 and 51 as the host's tree sends them; the card nodes land in Nodes.
    void AddCardNodes();
    // The page the host shows for a node (code 5), null for the general page.
    TPropList& Show(void* node);
    TTList<TIOList*>* TagsOf(void* node);
    // The host's tag list takes a tag: it gets a GUID and is selected for acquisition.
    TIOList* UseTag(void* node, int tag);
    TCardCommandEvent CommandOf(void* node);
    // A page edit as the grid reports it: the item's value is already the typed text.
    TPropChangeResult Edit(int index, const std::string& text);
    TPropChangeResult Pick(int index, int choice);

    bool Connect() { return Mgr.SetConnect(true); }
    void Disconnect() { Mgr.SetConnect(false); }
    bool Run();
    void Stop();

    const bool AppMade = CardTestApp() != nullptr; // before the tree widget
    TCardModelClient Model;
    TPinzMgr Mgr;
    TPinzQV* Pin = nullptr;
    TPinzQV* Tap = nullptr;
    TCardTree Tree;
    void* Root = nullptr;
    TLinkData RootLink;
    std::vector<void*> Nodes;
    struct TLinkCall {
        TLinkData* Link;
        int Flag;
        void* Tags;
    };
    std::vector<TLinkCall> LinkCalls;
    std::vector<TLinkData*> NodesAdded;
    std::vector<std::pair<int, int>> ParamChanges;

private:
    void OnLink(TLinkData* link, int flag, void* tags) { LinkCalls.push_back({link, flag, tags}); }
    void OnNodeAdded(TLinkData* link, int) { NodesAdded.push_back(link); }
    int OnParamChange(int index, int result) {
        ParamChanges.emplace_back(index, result);
        return 1;
    }

    TTagListEvent LinkEvent;
    TUnitAddedEvent NodeEvent;
    TCardParamChangeEvent ParamEvent;
};

// A command record with four entries, X to U, in every list.
struct TTestCommand : TControlCmd {
    using TAxes = std::array<int32_t, 4>;
    TTestCommand(int code, int mask, int index = 0, TAxes position = {},
                 TAxes speed = {1000, 1000, 1000, 1000}) {
        Code = code;
        AxisMask = mask;
        AxisIndex = index;
        for (std::size_t a = 0; a < 4; ++a) {
            Acc.Add(100);
            Dec.Add(100);
            StartSpeed.Add(100);
            DriveSpeed.Add(speed[a]);
            AcAc.Add(100);
            DcAc.Add(100);
            Position.Add(position[a]);
        }
    }
};

// An axis word of the card library for axis 0 X .. 3 U.
inline uint16_t AxisWord(int axis) {
    return uint16_t(0x100u << axis);
}
