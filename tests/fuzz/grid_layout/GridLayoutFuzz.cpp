// Fuzz target of the grid view's layout reader: the input is a view's node of a project file (its
// XML text), or a whole project file, whose grid views (ID 1015) are read. What is read writes back,
// reads again without a note and writes the same elements; every row survives.
#include <cstdint>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "../FuzzSupport.h"
#include "ClsGridLayout.h"

namespace {

std::string Written(const TGridLayoutRecord& layout, pugi::xml_document& document) {
    pugi::xml_node node = document.append_child("UI");
    layout.Write(node);
    std::ostringstream text;
    node.print(text);
    return text.str();
}

bool Quiet(const TGridLayoutRecord& layout) {
    if (!layout.Problems.empty())
        return false;
    for (const TGridLayoutRow& row : layout.Rows)
        if (!row.Problems.empty() || !row.BoundProblems.empty())
            return false;
    return true;
}

void Check(pugi::xml_node node) {
    const TGridLayoutRecord read = TGridLayoutRecord::Read(node);
    for (const TGridLayoutRecord::TColumn& column : read.Columns)
        Require(column.Width > 0, "a column has a width");
    Require(!read.Font || read.Font->Size > 0, "the font has a size");
    pugi::xml_document first, second;
    const std::string written = Written(read, first);
    const TGridLayoutRecord again = TGridLayoutRecord::Read(first.first_child());
    Require(Quiet(again), "what the layout writes reads without a note");
    Require(again.Rows.size() == read.Rows.size(), "every row is written");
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
        if (std::string(view.child_value("ID")) == "1015")
            Check(view);
    return 0;
}
