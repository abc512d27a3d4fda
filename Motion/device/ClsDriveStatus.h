// The lamps of the I/O status window for the drive series with grouped lamp lists: each group has
// its row kind, its caption, its lamps and the I/O item that feeds each lamp; the window's rows
// point at the groups' lamp lists.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ClsStatusRecords.h"

class TIOStatusTree;
class TItemRecords;

struct TLampGroup {
    int Kind = 0;
    std::string Caption;
    std::vector<TStat> Lamps;
    std::vector<int> Items; // the item of each lamp, -1 for a lamp the device sets itself
};

// One axis: its groups in their order.
struct TSeriesAxis {
    std::vector<TLampGroup> Groups;
};

class TDriveStatus {
public:
    // Empties the window's rows (the tree first, whose nodes point at them) and the axes.
    void Clear(TIOStatusTree* tree);
    // The window's rows anew: per axis a row, per group a caption and ceil(lamps / columns) rows.
    void BuildView(TIOStatusTree* tree, int columns, int width);
    // Each lamp with an item on when the item's newest value is not 0 (a NaN lights it); items past
    // the records keep their lamps.
    void Update(const TItemRecords& values);
    // Group g of the first axis, or null.
    TLampGroup* Group(int g);
    // Appends a lamp: its name, the item that feeds it and whether it can be switched.
    static void Add(TLampGroup& group, const std::string& name, int item, bool switchable = false);

    std::vector<std::unique_ptr<TSeriesAxis>> Axes;
    std::vector<std::unique_ptr<TStatusDisp>> Rows;
};
