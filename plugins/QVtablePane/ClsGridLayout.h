// The grid window's layout in its node of the project file, as a plain record: geometry, update
// interval and highlight, font, columns, and the rows (bound again by the MapID of their I/O, or by
// the device and I/O an older layout names) with their user colours. A value that does not convert
// takes its default and is noted. The window applies the record (TfrmGridView::ApplyLayout). No
// widgets.
#pragma once
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsViewLayout.h"
#include "TablePaneConst.h"

// A row of the layout ("DAQ").
struct TGridLayoutRow {
    bool HasMapID = false;
    std::string MapID;
    TTagAddress Address; // an older layout's rows: no MapID
    // The user's row colour, when the entry has "UserRowColor".
    std::optional<bool> UserColorSet;
    int32_t UserColor = 0;
    // Notes of its values: the address's numbers; the colour's, which count once the row is bound.
    std::vector<std::string> Problems;
    std::vector<std::string> BoundProblems;
};

// The grid's font ("Font" and its attributes).
struct TGridLayoutFont {
    std::optional<std::string> Name;
    int32_t Size = 10;
    std::optional<TColor> Color; // absent or no colour: the grid keeps its text colour
    bool Bold = false;
};

struct TGridLayoutRecord {
    // Reads a view's node; what is absent takes its default.
    static TGridLayoutRecord Read(pugi::xml_node node);
    // Appends the layout's elements to a view's node.
    void Write(pugi::xml_node node) const;

    struct TColumn {
        int32_t Width = 0;
        std::optional<bool> Visible; // absent: the column keeps its state
    };

    TWindowLayout Window;
    int32_t Interval = TablePane::IntervalDefaultMs;
    bool ShowUpdate = true;
    std::optional<TGridLayoutFont> Font; // absent: the grid keeps its font
    TColumn Columns[TablePane::ColumnCount];
    std::vector<TGridLayoutRow> Rows;
    // Notes of the values above the rows, in reading order.
    std::vector<std::string> Problems;
};
