// The parts the analysis windows' layout nodes share: the DAQInfo entry of a channel (its source
// identity written as attributes and one child element, and found again among the loaded
// channels of the channel list) and the Font element of a table window's grid.
#pragma once
#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "ClsDataSources.h"

namespace lens {

class TNodeTreeModel;
struct TTreeNode;

// Appends one DAQInfo child for an entry of type 0, 1, 3 or 4; false (nothing written) for other
// types. The recorders' prjinfo carries Ch="true", which no reader needs.
bool WriteDAQInfo(pugi::xml_node daqList, const TDAQData_Info& entry);

// Whether a DAQInfo describes a channel entry: its type, its file (the path as stored, letter case
// included) and the channel's identity in that file. A compared number that is missing or no
// integer matches nothing.
bool DAQInfoMatches(pugi::xml_node info, const TDAQData_Info& candidate);
// The first node of the channel list that a DAQInfo describes: the root nodes in order, a root
// without children itself (an H4LS file), under every other root its children in order. Null
// when none matches.
TTreeNode* FindDAQInfo(const TNodeTreeModel& channels, pugi::xml_node info);
// The sentence for a DAQInfo that no loaded channel answers: the channel's tag (or number) and its
// file, "is not among the loaded files".
std::string MissingChannelNote(pugi::xml_node info);

// The Font element of a table window.
struct TGridFont {
    std::string Name;
    int32_t Size = 10;
    int32_t Color = 0; // the platform's colour value (0x00BBGGRR, system colours negative)
    bool Bold = false;
};
void WriteFontElement(pugi::xml_node ui, const TGridFont& font);
// Applies a Font element to font: a size that is no number gives 10, a colour text that reads as
// none keeps the colour, FontBold "1" sets bold and any other text clears it. False (font as it
// was) when the node has no Font element.
bool ReadFontElement(pugi::xml_node ui, TGridFont& font);

} // namespace lens
