// Host-side records that the device plug-in reads, fills or passes on (the tree node's link record
// is in QVLinkData.h): the unit information record, the device tree and the parameter table the host hands
// over, and the answers of commands 48 and 109. The host owns every record it hands over.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "QVLinkData.h"
#include "TTList.h"

class QMenu;
class TPinzQV;
class TDeviceXMLData;

// One unit as command 9 reports it.
struct TPinUnitInfo {
    std::string Address;
    void* Node = nullptr;
    void* IOList = nullptr;
    QMenu* UnitMenu = nullptr;
    const int32_t* ConnectState = nullptr;
    int32_t* const* UnitPinState = nullptr;
    void* Tree = nullptr;
    const std::string* ModelName = nullptr;
    const std::string* UnitName = nullptr;
    const double* Progress = nullptr;
    void (*SetTagList)(void* unit, TLinkData* link) = nullptr;
    void (*AddTagListPins)(void* unit) = nullptr;
    void* Unit = nullptr; // the object both closures are called on
    bool UseUnit = true;
};

// The host's device tree control as the plug-in drives it.
class TDeviceTree {
public:
    virtual TLinkData* GetNodeData(void* node) = 0;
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

// The host's parameter table (command 76): a virtual list whose cell texts the plug-in answers.
class TReportTable {
public:
    using TCellText = std::function<std::string(int node, int column)>;
    virtual void SetCellText(TCellText handler) = 0;
    virtual void Clear() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void AddNode() = 0; // one empty top-level node

protected:
    ~TReportTable() = default;
};

// Command 10: the nodes of a device's units, in unit order.
struct TUnitNodes {
    TTList<void*> Nodes;
};

// Command 8: one (record, node) pair per device.
struct TDeviceRecordPair {
    TDeviceXMLData* Record = nullptr;
    void* Node = nullptr;
};

// Answer of command 48.
struct TUnitMenuInfo {
    void (*OnClick)(void* object, int tag) = nullptr;
    void* Object = nullptr;
    int32_t MaskCount = 0;
    void* Item4 = nullptr;
    void* Item5 = nullptr;
};

// Answer of command 109.
struct TRowRange {
    bool Found = false;
    double Min = 0;
    double Max = 0;
    int32_t Decimals = 0;
};
