// Fuzz target of the graph view's layout reader: the input is a view's node of a project file (its
// XML text), or a whole project file, whose graph views (ID 1002) are read. What is read writes
// back, reads again without a note and writes the same elements; every row and band survives.
#include <cstdint>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "../FuzzSupport.h"
#include "ClsGraphLayout.h"

namespace {

std::string Written(const TGraphLayout& layout, pugi::xml_document& document) {
    pugi::xml_node node = document.append_child("Rui");
    layout.Write(node);
    std::ostringstream text;
    node.print(text);
    return text.str();
}

bool Quiet(const TGraphLayout& layout) {
    if (!layout.Problems.empty() || !layout.BandProblems.empty())
        return false;
    for (const TGraphLayoutRow& row : layout.Rows)
        if (!row.Problems.empty() || !row.AddressProblems.empty() || !row.BoundProblems.empty())
            return false;
    return true;
}

void Check(pugi::xml_node node) {
    const TGraphLayout read = TGraphLayout::Read(node);
    Require(read.LineThick >= 1 && read.PointSize >= 1 && read.DIAxis >= 0 && read.DIAxis <= 100,
            "line, points and digital share within their limits");
    Require(read.ThemeIndex >= 0 && read.ThemeIndex < ThemeCount, "one of the themes");
    Require(read.Format_Idx >= 0 && read.Format_Idx < TimeFormatCount, "one of the time formats");
    for (const int width : read.ColumnWidths)
        Require(width > 0, "a column has a width");
    for (const TQVColorBand& band : read.Bands)
        Require(band.Transparent >= 0 && band.Transparent <= 100, "a band's transparency is a percentage");
    pugi::xml_document first, second;
    const std::string written = Written(read, first);
    const TGraphLayout again = TGraphLayout::Read(first.first_child());
    Require(Quiet(again), "what the layout writes reads without a note");
    Require(again.Rows.size() == read.Rows.size(), "every row is written");
    Require(again.Bands.size() == read.Bands.size(), "every colour band is written");
    Require(Written(again, second) == written, "what is read again writes the same elements");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size))
        return 0;
    const pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "Quorvista") {
        Check(root);
        return 0;
    }
    for (pugi::xml_node view : root.child("Project").child("UIList").children())
        if (std::string(view.child_value("ID")) == "1002")
            Check(view);
    return 0;
}
