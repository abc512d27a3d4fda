// What a device-tree node shows: the texts of its three columns, their colours, the Address cell's
// fill or progress strip and the Name cell's menu mark. Live values are read through the record's
// answer pointers, which the plug-ins write from their own threads.
#pragma once
#include <QColor>
#include <string>

#include "TTList.h"

struct TLinkData;

// The facts about one node that its look depends on.
struct TNodeFacts {
    const TLinkData* Data = nullptr;
    int Level = 0; // 0 for a root node
    int Row = 0;   // position among its siblings
    int ChildCount = 0;
    const std::string* KeptId = nullptr; // the ID text of a saved node kept unloaded, else null
};

class TNodeLook {
public:
    enum TColumn { colName = 0, colAddress = 1, colStatus = 2 };
    // Entries of the "MySystem" texts the look uses.
    enum TEntry {
        txConnected = 4,
        txDisconnected = 5,
        txConnecting = 15,
        txReconnecting = 21,
        txNotUsed = 28
    };

    explicit TNodeLook(const TTList<std::string>* texts) : FTexts(texts) {}

    std::string Text(const TNodeFacts& node, int column) const;
    QColor TextColour(const TNodeFacts& node, int column) const;
    bool Bold(const TNodeFacts& node, int column) const;
    // The Address cell of an active link is filled red.
    bool ActivityFill(const TNodeFacts& node) const;
    // The progress strip along the Address cell's bottom: the covered part (0 to 1) and its colour.
    bool ProgressStrip(const TNodeFacts& node, double& fraction, QColor& colour) const;
    // The Name cell's menu mark: -1 none, 0 a menu without usable item, 1 one with.
    int MenuMark(const TNodeFacts& node) const;

    static int Role(const TNodeFacts& node);
    static bool IsLink(const TNodeFacts& node) { return Role(node) == 1; }

private:
    std::string Entry(int n) const;
    std::string Prefix(const TNodeFacts& node) const;
    // The text of a status 0 to 4 (4 reads as reconnecting "2"); false for any other.
    bool StatusText(int32_t status, std::string& text) const;
    std::string LinkStatus(const TLinkData& data) const;
    std::string VirtualStatus(const TLinkData& data) const;
    std::string UnitStatus(const TLinkData& data) const;

    const TTList<std::string>* FTexts;
};
