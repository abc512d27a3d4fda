// The records of the I/O status grid: a device builds and owns them; the grid's nodes point at
// them and the grid draws every cell from them.
#pragma once
#include <string>
#include <vector>

// One signal: a picture cell (or, kind 1, a short text) that is on or off; outputs can be switched.
struct TStat {
    std::string Name;
    int Kind = 0;
    bool Switchable = false;
    bool On = false;
    std::string Text;
};

// One node of the grid: group (0 axis, 1 inputs, 2 outputs, 3 alarms, 4 warnings), the row number
// within the group (the axis number for axis and header nodes), its caption, and the signals the
// row shows (null for axis and header nodes).
struct TStatusDisp {
    int Group = 0;
    int Row = 0;
    std::string Name;
    const std::vector<TStat>* Items = nullptr;
};

// The signal a cell of column (1 or more) of the row shows with the columns per row, or null.
inline const TStat* StatusCellItem(const TStatusDisp* row, int column, int columns) {
    if (!row || !row->Items || column < 1 || columns < 1)
        return nullptr;
    const long long n = static_cast<long long>(row->Row) * columns + column - 1;
    return n >= 0 && n < static_cast<long long>(row->Items->size()) ? &(*row->Items)[size_t(n)] : nullptr;
}

// The picture of a signal's cell: active outputs 6 on / 4 off, inputs 1 on / 0 off; inactive
// outputs 5 and inputs 2.
inline int StatusPictureIndex(bool active, bool output, bool on) {
    if (!active)
        return output ? 5 : 2;
    return output ? (on ? 6 : 4) : (on ? 1 : 0);
}
