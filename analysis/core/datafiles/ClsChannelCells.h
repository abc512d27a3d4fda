// The channel list's cells: what each of its 13 columns shows for a node record, and how a node
// is painted (red file-name cells of host files, bold top-level nodes, the filled file nodes).
#pragma once
#include <cstdint>
#include <string>

#include "ClsDataSources.h"

namespace lens {

inline constexpr int ChannelListColumns = 13;

// The text of column for a node at position number (1-based) among its siblings.
std::string ChannelCell(const TDAQData_Info& node, int column, int number);

// The channel table entry of a recorder channel node (an empty entry without a header).
template <typename TData> TLpxChannel LpxChannelOf(const TLpxDataList<TData>& node);
// The unit text an H4LS file's input byte (its second item) names; empty with fewer than two items.
// EDataFile when the file shrank.
std::string H4lsUnitText(const TH4LS_FileList& file);

// "DI", "AI", "DO", "AO", "String" or empty by the I/O kind and data type.
std::string IOKindText(int32_t kind, int32_t dataType);
// "List" to "Bool" for data types 0 to 9; empty otherwise.
std::string DataTypeText(int32_t dataType);
// The span between two day-based date-times as "DD HH:NN:SS".
std::string SpanText(double first, double last);

struct TNodePaint {
    bool Bold = false;
    bool RedText = false; // columns 0 and 1 of a host file node
    bool Filled = false;  // the file nodes of host and recorder files
};
TNodePaint PaintOf(const TDAQData_Info& node, bool topLevel, int column);
// The fill colour of file nodes (red 232, green 235, blue 201).
inline constexpr uint32_t FileNodeFill = 0xE8EBC9;

} // namespace lens
