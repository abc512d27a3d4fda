// Records of the host's device tree that host and plug-ins both compile: the node record, the unit
// information a device plug-in reports, the tree interface a plug-in drives, the lists of codes 8
// and 10, and the closures the tree hands over with codes 28, 30, 52 and 73. The host owns every
// record it hands over; the pointers a record caches point into the plug-in's own storage.
#pragma once
#include <cstdint>
#include <string>

#include "QVClosure.h"
#include "TTList.h"

class QMenu;
class QWidget;
class TPinzQV;
class TDeviceXMLData;

// A host closure called with one argument 0 (add a child node, delete the node, change the node).
struct TNodeProc {
    void (*Function)(void* object, int argument) = nullptr;
    void* Object = nullptr;
    explicit operator bool() const { return Function != nullptr; }
    void operator()(int argument) const { Function(Object, argument); }
};

// The record behind every device-tree node. Several nodes may share one plug-in object (the devices
// of one device plug-in, the units of a device). The five answer pointers are written by the plug-in
// from its own threads; readers load them relaxed (LinkLoad).
struct TLinkData {
    uint8_t UsePin = 1;                     // the node takes part in acquisition (its check box)
    TPinzQV* Pinz = nullptr;                // the plug-in object that serves the node
    TDeviceXMLData* DeviceData = nullptr;   // the device definition header; not owned
    void* Node = nullptr;                   // the tree node holding this record
    QMenu* PopupMenu = nullptr;             // answer of code 11
    int32_t Index = -1;                     // image index in the tree's image lists
    std::string Name;                       // unit name; empty for ports, masters and devices
    int32_t ModelIndex = -1;                // model chosen in the add-units dialog
    const std::string* ModelName = nullptr; // address text, answer of code 20
    const int32_t* Activity = nullptr;      // activity flag, answer of code 21: 1 while active
    const std::string* UnitName = nullptr;  // detail text appended to the name
    const int32_t* ConnectState = nullptr;  // status, answer of code 22
    const int32_t* UnitPinState = nullptr;  // error count, answer of code 23
    const double* Progress = nullptr;       // percent, answer of code 24
    TNodeProc OnAddChild;                   // the tree's add operation, for the plug-in's menus
    TNodeProc OnDelete;                     // starts the tree's delete
    TNodeProc OnChange;                     // the tree's change operation
    TLinkData* Parent = nullptr;            // the record above in the plug-in chain
    QWidget* UtilityWindow = nullptr;       // the docked utility window of a virtual device
};

// One unit as code 9 reports it.
struct TPinUnitInfo {
    std::string Address;   // the unit's name in the tree
    void** Node = nullptr; // slot of the unit's node, which the tree writes
    void* IOList = nullptr;
    QMenu* UnitMenu = nullptr;
    const int32_t* ConnectState = nullptr;
    int32_t* const* UnitPinState = nullptr; // the unit's error-count cell pointer
    void* Tree = nullptr;
    const std::string* ModelName = nullptr;
    const std::string* UnitName = nullptr;
    const double* Progress = nullptr;
    void (*SetTagList)(void* unit, TLinkData* link) = nullptr; // called with the unit's new record
    void (*AddTagListPins)(void* unit) = nullptr;              // run modes 1 and 3
    void* Unit = nullptr;                                      // the object both closures are called on
    bool UseUnit = true;
};

// The host's device tree as a plug-in drives it (codes 22 and 37): nodes are opaque handles,
// distinct from their records.
class TDeviceTree {
public:
    virtual TLinkData* GetNodeData(void* node) = 0;
    // Adds a node with a record the caller keeps; checkState 2 is checked.
    virtual void* AddChild(void* parent, TLinkData* data, int checkState) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Expand(void* node) = 0;
    virtual void ClearSelection() = 0;
    virtual void Select(void* node) = 0;
    virtual void Repaint() = 0;

protected:
    ~TDeviceTree() = default;
};

// Code 10: the nodes of a device's units, in unit order.
struct TUnitNodes {
    TTList<void*> Nodes;
};

// Code 8: one (header, node) pair per device.
struct TDeviceRecordPair {
    TDeviceXMLData* Record = nullptr;
    void* Node = nullptr;
};

// Code 28: called with (0, 0) when acquisition resumes after a pass; 0 starts the views.
using TResumeEvent = TClosure<void(int, int)>;
// Code 30, the I/O-list handler: (record, 0, I/O list) a unit's I/Os were reported, (record, 1, null)
// the unit's node is freed.
using TTagListEvent = TClosure<void(TLinkData* link, int flag, void* ioList)>;
// Code 73, the node-event handler: (record, 0 added / 1 removed / 2 selected / 3 a batch ended).
using TUnitAddedEvent = TClosure<void(TLinkData* link, int flag)>;
// Code 52: a self-registering plug-in hands the device library one header per model it provides;
// with copy set the library keeps a copy and the header stays the caller's.
using TAddDeviceNodeEvent = TClosure<void(TDeviceXMLData* header, bool copy, bool user)>;

// A unit to add below a device: its name and the model chosen for it (-1 none).
struct TDAQUseUnit {
    std::string Name;
    int32_t ModelIndex = -1;
};

// The device tree's add-device entry (device library, tools): the item whose header names the
// device, the path mode (-1 choose when needed, else the alternative to use) and an optional unit
// list; answers the new device node's record, or null.
using TAddDeviceEntry = TClosure<TLinkData*(TLinkData* item, int pathMode, TTList<TDAQUseUnit>* units)>;

// The item role under which the host's device tree and device library give each node's TLinkData*
// (as a void* QVariant) to a tool that walks them; Qt::UserRole + 2.
inline constexpr int LinkRecordRole = 0x0100 + 2;

// A relaxed load of a value a plug-in writes from its own thread.
template <typename T> inline T LinkLoad(const T* value) {
    T out{};
    if (value)
        __atomic_load(value, &out, __ATOMIC_RELAXED);
    return out;
}
