/*
 * Converts mask flags and user-group codes to and from two small XML files, each with a head of
 * model name and versions. The Read functions load the bytes and pass them to the Parse functions,
 * which fill a local record and hand it out only when the whole text was accepted. The Write
 * functions go the other way, building the full text first and then saving it. Items are matched
 * by position alone, so their order must be kept in both directions.
 */
#include "ClsMaskFile.h"

#include <cctype>
#include <pugixml.hpp>
#include <sstream>

#include "ClsPropFile.h"
#include "ClsToolFiles.h"

namespace {

// The element's name without a namespace prefix.
std::string_view LocalName(const pugi::xml_node& node) {
    // The view points into the document's own memory and must not outlive it. "x:Item" gives
    // "Item".
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c) == name)
            return c;
    return {};
}

// Takes child elements of whatever name and skips comments and text. A null node gives an empty
// list, which lets callers pass on a failed Child lookup.
std::vector<pugi::xml_node> Items(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            out.push_back(c);
    return out;
}

// pugixml parses a copy of the buffer, so doc stays valid after xml is gone.
bool Load(std::string_view xml, pugi::xml_document& doc, std::string& error) {
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        error = std::string("not a well-formed XML file (") + parsed.description() + " at offset " +
                std::to_string(parsed.offset) + ")";
        return false;
    }
    if (!doc.document_element()) {
        error = "the file has no document element";
        return false;
    }
    return true;
}

TMaskFileHead HeadOf(const pugi::xml_node& node) {
    TMaskFileHead h;
    h.ModelName = node.attribute("ModelName").value();
    const auto hw = TPropFile::Int64Of(node.attribute("HWVer").value());
    const auto sw = TPropFile::Int64Of(node.attribute("SWVer").value());
    // A version that Int64Of cannot read is stored as -1.
    h.HWVer = hw ? static_cast<int32_t>(*hw) : -1;
    h.SWVer = sw ? static_cast<int32_t>(*sw) : -1;
    return h;
}

void SetHead(pugi::xml_node node, const TMaskFileHead& head) {
    node.append_attribute("ModelName") = head.ModelName.c_str();
    node.append_attribute("HWVer") = std::to_string(head.HWVer).c_str();
    node.append_attribute("SWVer") = std::to_string(head.SWVer).c_str();
}

std::string Saved(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

// The declaration is appended first because XML allows it only at the very start. The returned
// node is a handle into doc, so doc must outlive it.
pugi::xml_node Root(pugi::xml_document& doc, const char* name) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child(name);
    root.append_attribute("xmlns") = SchemaInstance;
    return root;
}
} // namespace

// White space is dropped and case ignored, so " TRUE " reads as true. A number is true unless it
// is zero. On failure value is left unchanged.
bool TMaskFile::BoolOf(std::string_view text, bool& value) {
    std::string lower;
    // The loop uses unsigned char because isspace and tolower are undefined for negative values,
    // which bytes above 127 can be in a plain char.
    for (unsigned char c : text)
        if (!std::isspace(c))
            lower += static_cast<char>(std::tolower(c));
    if (lower == "true" || lower == "false") {
        value = lower == "true";
        return true;
    }
    if (const auto n = TPropFile::Int64Of(lower)) {
        value = *n != 0;
        return true;
    }
    return false;
}

bool TMaskFile::ParseMask(std::string_view xml, TMaskFileData& out, std::string& error) {
    pugi::xml_document doc;
    if (!Load(xml, doc, error))
        return false;
    TMaskFileData data;
    const pugi::xml_node items = Child(doc.document_element(), "MaskItem");
    // A missing MaskItem is no error: the parse succeeds without setting HasItems, so callers can
    // tell that from an element with no items.
    if (items) {
        data.HasItems = true;
        data.Head = HeadOf(items);
        int n = 0;
        for (const pugi::xml_node& item : Items(items)) {
            // Counted from 1, for the error messages.
            ++n;
            const pugi::xml_attribute hide = item.attribute("Hide");
            bool flag = false;
            if (!hide) {
                error = "Item " + std::to_string(n) + " has no Hide attribute";
                return false;
            }
            if (!BoolOf(hide.value(), flag)) {
                error = "Item " + std::to_string(n) + ": Hide \"" + hide.value() + "\" is not True or False";
                return false;
            }
            data.Hide.push_back(flag);
        }
    }
    // Reached only when no item failed, so a rejected file leaves the caller's data as it was.
    out = std::move(data);
    return true;
}

bool TMaskFile::ReadMask(const std::string& path, TMaskFileData& data, std::string& error) {
    std::string bytes;
    if (!NodeHub::ReadWholeFile(path, bytes, &error))
        return false;
    if (!ParseMask(bytes, data, error)) {
        // Only parse errors get the path put in front here; ReadWholeFile is given error to fill
        // itself.
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Each flag becomes an Item holding nothing but Hide, so an item's place in the list is its only
// identity.
std::string TMaskFile::MaskText(const TMaskFileHead& head, const std::vector<bool>& hide) {
    pugi::xml_document doc;
    pugi::xml_node items = Root(doc, "Mask").append_child("MaskItem");
    SetHead(items, head);
    for (bool h : hide)
        items.append_child("Item").append_attribute("Hide") = h ? "True" : "False";
    return Saved(doc);
}

bool TMaskFile::WriteMask(const std::string& path, const TMaskFileHead& head, const std::vector<bool>& hide,
                          std::string& error) {
    return NodeHub::SaveFileAtomic(path, MaskText(head, hide), &error);
}

bool TMaskFile::ParseUserGroup(std::string_view xml, TUserGroupFileData& out, std::string& error) {
    pugi::xml_document doc;
    if (!Load(xml, doc, error))
        return false;
    TUserGroupFileData data;
    const pugi::xml_node group = Child(doc.document_element(), "UserGroup");
    // Without a UserGroup child the node is null, and the parse still succeeds with an empty model
    // name and no codes.
    data.Head = HeadOf(group);
    int n = 0;
    for (const pugi::xml_node& item : Items(group)) {
        ++n;
        const pugi::xml_attribute user = item.attribute("User");
        if (!user) {
            error = "Item " + std::to_string(n) + " has no User attribute";
            return false;
        }
        // A missing User attribute rejects the file, but an unreadable or out-of-range value
        // becomes 0 and keeps its place, so later codes do not shift. For example, 3000000000
        // exceeds INT32_MAX (2147483647) and is stored as 0.
        const auto code = TPropFile::Int64Of(user.value());
        data.Codes.push_back(code && *code >= INT32_MIN && *code <= INT32_MAX ? static_cast<int32_t>(*code)
                                                                              : 0);
    }
    out = std::move(data);
    return true;
}

bool TMaskFile::ReadUserGroup(const std::string& path, TUserGroupFileData& data, std::string& error) {
    std::string bytes;
    if (!NodeHub::ReadWholeFile(path, bytes, &error))
        return false;
    if (!ParseUserGroup(bytes, data, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string TMaskFile::UserGroupText(const TMaskFileHead& head, const std::vector<int32_t>& codes) {
    pugi::xml_document doc;
    // Root and child share one name on purpose of the format: ParseUserGroup looks for UserGroup
    // below the document element, so both levels are needed.
    pugi::xml_node group = Root(doc, "UserGroup").append_child("UserGroup");
    SetHead(group, head);
    for (int32_t code : codes)
        group.append_child("Item").append_attribute("User") = std::to_string(code).c_str();
    return Saved(doc);
}

bool TMaskFile::WriteUserGroup(const std::string& path, const TMaskFileHead& head,
                               const std::vector<int32_t>& codes, std::string& error) {
    return NodeHub::SaveFileAtomic(path, UserGroupText(head, codes), &error);
}
