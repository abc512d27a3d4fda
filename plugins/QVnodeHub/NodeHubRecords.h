// Host-side records that only the device plug-in and its host speak: the parameter table the host
// hands over and the answer of command 109. The answer of command 48 is QVUnitMenuInfo.h, the device
// tree's records are QVDeviceTree.h. The host owns every record it hands over.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "QVDeviceTree.h"
#include "QVUnitMenuInfo.h"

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


// Answer of command 109.
struct TRowRange {
    bool Found = false;
    double Min = 0;
    double Max = 0;
    int32_t Decimals = 0;
};
