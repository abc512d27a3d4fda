// Records of the host's trees that the plug-ins read: the device-tree node record TLinkData and
// the tag-list row record TLinkIOData. The host owns every record; plug-ins only borrow them.
#pragma once
#include <cstdint>
#include <string>

class QMenu;
class TPinzQV;
class TDeviceXMLData;
struct TIOList;

// A host closure called with one argument 0 (add a child node, delete the node, change the node).
struct TNodeProc {
    void (*Function)(void* object, int argument) = nullptr;
    void* Object = nullptr;
    explicit operator bool() const { return Function != nullptr; }
    void operator()(int argument) const { Function(Object, argument); }
};

// The record behind every device-tree node.
struct TLinkData {
    int32_t Flag = 1;
    TPinzQV* Pinz = nullptr;
    TDeviceXMLData* DeviceData = nullptr; // the device model (vendor, model name); not owned
    void* Node = nullptr;
    QMenu* PopupMenu = nullptr;
    int32_t Index = -1;
    std::string Name; // the node's name (units); empty for ports, masters and devices
    int32_t ModelIndex = -1;
    const std::string* ModelName = nullptr;
    const std::string* UnitName = nullptr;
    const int32_t* ConnectState = nullptr; // communication state: 0 to 3 no error, other values an error
    const int32_t* UnitPinState = nullptr;
    const double* Progress = nullptr;
    TNodeProc OnAddChild;
    TNodeProc OnDelete;
    TNodeProc OnChange;
    TLinkData* Parent = nullptr;
    int32_t Reserved = 0;
    const std::string* Address = nullptr; // the node's address text (answer of code 20), owned by the plug-in
};

// Kinds of a tag-list row.
enum TLinkIOKind : int32_t {
    likIO = 1,    // an I/O entry
    likGroup = 2, // a group folder ("Standard Tags", "Advanced Tags")
};

// One row of the host's tag list: a link to an I/O that a device plug-in owns.
struct TLinkIOData {
    int32_t Kind = 0;
    void* Owner = nullptr;       // group rows: their tree node; tag rows: the adder's source word
    TLinkData* Device = nullptr; // the device-tree record of the device owning the I/O; null for groups
    TIOList* IO = nullptr;       // for group rows a record that only carries the caption
    int32_t Spare = 0;
};
