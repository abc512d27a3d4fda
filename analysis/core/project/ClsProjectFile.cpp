/*
 * Builds, reads and saves the XML tree of an analysis project. TProjectDocument owns the tree:
 * Create, Load or LoadBytes fills it, Elements finds its fixed parts, and Save writes what Bytes
 * serialises. The free functions work on single nodes of that tree, turning the dock layout, the
 * work-space names and the window list into XML or back. Nodes are pugixml handles into Document,
 * so those from Elements or in a TUIEntry are usable only until the document is reset, loaded
 * again or destroyed.
 */
#include "ClsProjectFile.h"

#include <climits>
#include <string>
#include <string_view>

#include "ClsBase64.h"
#include "ClsViewText.h"
#include "QVTextFile.h"
#include "QVXmlText.h"

namespace lens {

namespace {

// pugixml hands its output over in several pieces, so write appends rather than assigns.
class TStringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { Bytes.append(static_cast<const char*>(data), size); }
    std::string Bytes;
};

// Shared by both loaders: a parser failure and a document without a root element both count as
// failure. The error pointer may be null.
bool ParseResult(const pugi::xml_parse_result& result, const pugi::xml_document& document,
                 std::string* error) {
    if (!result) {
        if (error)
            *error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
        return false;
    }
    if (!document.document_element()) {
        if (error)
            *error = "No document element found";
        return false;
    }
    return true;
}

} // namespace

void TProjectDocument::Create() {
    // Without the reset a second Create would append another root beside the first.
    Document.reset();
    pugi::xml_node root = Document.append_child("QuorLens");
    root.append_attribute("xmlns").set_value(ProjectNamespace);
    pugi::xml_node project = root.append_child("Project");
    for (const char* name : {"General", "DataFiles", "UserTag", "WorkSpace", "UIList"})
        project.append_child(name);
}

bool TProjectDocument::Load(const std::string& path, std::string* error) {
    // The old tree goes before the file is read, so a failed load does not leave the earlier
    // project in place.
    Document.reset();
    // parse_ws_pcdata_single keeps text made only of blanks when it is the sole content of an
    // element: a work space named with one space keeps its name, where parse_default alone would
    // drop it.
    const pugi::xml_parse_result result = Document.load_file(
        path.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    return ParseResult(result, Document, error);
}

bool TProjectDocument::LoadBytes(std::string_view bytes, std::string* error) {
    Document.reset();
    const pugi::xml_parse_result result = Document.load_buffer(
        bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    return ParseResult(result, Document, error);
}

std::string TProjectDocument::Bytes() const {
    TStringWriter writer;
    Document.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.Bytes;
}

bool TProjectDocument::Save(const std::string& path, std::string* error) const {
    return SaveFileAtomic(path, Bytes(), error);
}

// A child lookup on a null pugixml node gives a null node again, so a missing Project leaves the
// five below it null without a check. The root's own name is not compared.
TProjectElements TProjectDocument::Elements() const {
    TProjectElements e;
    e.Root = Document.document_element();
    e.Project = e.Root.child("Project");
    e.General = e.Project.child("General");
    e.DataFiles = e.Project.child("DataFiles");
    e.UserTag = e.Project.child("UserTag");
    e.WorkSpace = e.Project.child("WorkSpace");
    e.UIList = e.Project.child("UIList");
    return e;
}

void WriteLayoutData(pugi::xml_node general, const QByteArray& layout) {
    pugi::xml_node data = general.append_child("LayoutData");
    // The size limit keeps the int lengths in range: Base64 makes 4 characters of 3 bytes, so half
    // of INT_MAX grows to about two thirds of it.
    if (layout.isEmpty() || layout.size() > INT_MAX / 2)
        return;
    std::string text(size_t(Base64EncodeGetRequiredLength(int(layout.size()))), '\0');
    if (text.empty() || !Base64Encode(layout.constData(), int(layout.size()), text.data(), int(text.size())))
        return; // the element stays empty
    text.pop_back();
    data.text().set(text.c_str());
}

bool ReadLayoutData(pugi::xml_node general, QByteArray& layout) {
    const std::string text = general.child("LayoutData").text().get();
    if (text.empty() || text.size() > size_t(INT_MAX))
        return false;
    const int size = Base64DecodeGetRequiredLength(int(text.size()), Base64PadCount(text.c_str()));
    if (size <= 0)
        return false;
    // Decoded into a local buffer, so a failure halfway cannot leave a partly overwritten layout
    // with the caller.
    QByteArray bytes(size, '\0');
    if (!Base64Decode(text.c_str(), bytes.data(), size))
        return false;
    layout = bytes;
    return true;
}

// Appends without looking for earlier content, so it expects a newly created element; a second
// call would add the attribute and the names again.
void WriteWorkSpaces(pugi::xml_node workSpace, const std::vector<std::string>& names) {
    workSpace.append_attribute("WorkSpaceNum").set_value(int(names.size()));
    for (const std::string& name : names)
        AddText(workSpace, "WorkSpace", name);
}

std::vector<std::string> ReadWorkSpaces(pugi::xml_node workSpace) {
    std::vector<std::string> names;
    // Comments and stray text are passed over, while an empty element still yields an empty name
    // and so keeps its position.
    for (pugi::xml_node child : workSpace.children())
        if (child.type() == pugi::node_element)
            names.emplace_back(child.text().get());
    return names;
}

namespace {

struct TIdRow {
    int32_t Id;
    TWindowKind Kind;
};
// Order matters: WindowIdOf takes the first row of a kind, so a statistics window is written as 5,
// though 5 and 6 both read as one.
constexpr TIdRow IdRows[] = {{0, TWindowKind::Spread},      {1, TWindowKind::Graph},
                             {2, TWindowKind::AlarmSpread}, {3, TWindowKind::DBGrid},
                             {4, TWindowKind::DBGraph},     {5, TWindowKind::Statistic},
                             {6, TWindowKind::Statistic}};

} // namespace

bool WindowKindOfId(int32_t id, TWindowKind& kind) {
    for (const TIdRow& row : IdRows)
        if (row.Id == id) {
            kind = row.Kind;
            return true;
        }
    return false;
}

// VerticalGraph has no row in the table and shares ID 1 with Graph; the ChartKind child tells them
// apart on reading. A kind without an ID gives -1.
int32_t WindowIdOf(TWindowKind kind) {
    if (kind == TWindowKind::VerticalGraph)
        return 1;
    for (const TIdRow& row : IdRows)
        if (row.Kind == kind)
            return row.Id;
    return -1;
}

std::vector<TUIEntry> ReadUIEntries(pugi::xml_node uiList) {
    std::vector<TUIEntry> entries;
    for (pugi::xml_node ui : uiList.children()) {
        if (ui.type() != pugi::node_element)
            continue;
        const std::optional<int32_t> id = ParseInt(ui.child("ID").text().get());
        TUIEntry entry;
        if (!id || !WindowKindOfId(*id, entry.Kind))
            continue;
        // The text must match exactly, case included. An element with ID 1 and ChartKind
        // "Vertical" becomes a VerticalGraph whose Id stays 1.
        if (entry.Kind == TWindowKind::Graph &&
            std::string_view(ui.child(ChartKindElement).text().get()) == VerticalChartKind)
            entry.Kind = TWindowKind::VerticalGraph;
        entry.UI = ui;
        entry.Id = *id;
        entry.TabIndex = ParseInt(ui.attribute("TabIndex").value()).value_or(0);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace lens
