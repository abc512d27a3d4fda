// The analysis project file (.qlp): an XML document whose root QuorLens, in the XML Schema instance
// namespace declared as the default namespace, holds Project with General (the dock layout as
// Base64 in LayoutData), DataFiles (the sources), UserTag (empty), WorkSpace (the work-space
// names) and UIList (one UI element per analysis window, its ID first). Written in UTF-8 without
// a declaration, under a temporary name that replaces the file only when whole; read with or
// without a declaration, UTF-16 with a byte-order mark too. An element the file lacks reads as an
// empty one.
#pragma once
#include <QByteArray>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ClsWindowTable.h"

namespace lens {

inline constexpr const char* ProjectNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The elements of a project; a null node where the file has none (it reads as empty).
struct TProjectElements {
    pugi::xml_node Root, Project, General, DataFiles, UserTag, WorkSpace, UIList;
};

class TProjectDocument {
public:
    // The root and the five empty elements, in their order.
    void Create();
    // False with the parser's reason (and where) for a file that cannot be read or is not XML.
    bool Load(const std::string& path, std::string* error);
    bool LoadBytes(std::string_view bytes, std::string* error);
    std::string Bytes() const;
    // False with the reason when the file cannot be written; an earlier file is then intact.
    bool Save(const std::string& path, std::string* error) const;
    TProjectElements Elements() const;

    pugi::xml_document Document;
};

// LayoutData under General: the Base64 of the layout (empty when it cannot be encoded).
void WriteLayoutData(pugi::xml_node general, const QByteArray& layout);
// The decoded LayoutData; false (layout untouched) when it is empty or not Base64.
bool ReadLayoutData(pugi::xml_node general, QByteArray& layout);

// WorkSpaceNum and one WorkSpace child per name.
void WriteWorkSpaces(pugi::xml_node workSpace, const std::vector<std::string>& names);
// The names of the children in document order (WorkSpaceNum is not read).
std::vector<std::string> ReadWorkSpaces(pugi::xml_node workSpace);

// The window kinds of the file's IDs: 0 spreadsheet, 1 trend chart (a vertical chart writes 1
// too), 2 alarm list, 3 database grid, 4 database chart, 5 and 6 statistics window.
bool WindowKindOfId(int32_t id, TWindowKind& kind);
int32_t WindowIdOf(TWindowKind kind);

// A trend chart's UI element marked as a vertical chart: its ChartKind child reads this.
inline constexpr const char* ChartKindElement = "ChartKind";
inline constexpr const char* VerticalChartKind = "Vertical";

// One UI element to rebuild.
struct TUIEntry {
    pugi::xml_node UI;
    int32_t Id = 0;
    TWindowKind Kind = TWindowKind::Spread;
    int32_t TabIndex = 0; // 0 when missing or not a number
};
// The UI children in document order whose ID is a decimal integer of 0 to 6; others are left out.
// An ID 1 element marked vertical is a vertical chart.
std::vector<TUIEntry> ReadUIEntries(pugi::xml_node uiList);

} // namespace lens
