/*
 * Converts between the XML text of a property file and a TPropFileData. Read loads the bytes and
 * Parse walks the device block, the property sets and the user groups, filling a local record that
 * replaces the caller's only at the very end. Required values report a problem by throwing
 * TReadError, which Parse turns into its error text, while optional ones fall back to a default.
 * Text builds the same element layout from a record, and Write saves it.
 */
#include "ClsPropFile.h"

#include <charconv>
#include <pugixml.hpp>
#include <sstream>

#include "ClsToolFiles.h"
#include "QVXmlText.h"

namespace {

// The element children of a node, in order, whatever their names.
std::vector<pugi::xml_node> Children(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            out.push_back(c);
    return out;
}

// Text already names the place and the element, so Parse passes it on unchanged.
struct TReadError {
    std::string Text;
};

// The two failures have different messages, for example "Property 2: <Index> is missing" against
// one that quotes the bad text. An empty element counts as not a whole number.
int64_t Required(const pugi::xml_node& owner, const char* name, const std::string& where) {
    const pugi::xml_node e = owner.child(name);
    if (!e)
        throw TReadError{where + ": <" + name + "> is missing"};
    const auto value = TPropFile::Int64Of(e.child_value());
    if (!value)
        throw TReadError{where + ": <" + name + "> \"" + e.child_value() + "\" is not a whole number"};
    return *value;
}

int32_t Required32(const pugi::xml_node& owner, const char* name, const std::string& where) {
    const int64_t v = Required(owner, name, where);
    // Checked on the 64-bit value before narrowing: 3000000000 is a valid Int64Of result but does
    // not fit, and the cast would silently change it.
    if (v < INT32_MIN || v > INT32_MAX)
        throw TReadError{where + ": <" + name + "> is out of range"};
    return static_cast<int32_t>(v);
}

// A missing element reads as empty text, which Int64Of refuses, so missing, malformed and
// out-of-range values all end in the default without an error.
int32_t Optional32(const pugi::xml_node& owner, const char* name, int32_t def) {
    const auto v = TPropFile::Int64Of(owner.child(name).child_value());
    return v && *v >= INT32_MIN && *v <= INT32_MAX ? static_cast<int32_t>(*v) : def;
}

// Only the Value text may be missing and is then empty; the other three elements are required. Any
// SimpleDot other than 0 counts as true.
TPropFileValue ReadValue(const pugi::xml_node& node, const std::string& where) {
    TPropFileValue v;
    v.Value = node.child("Value").child_value();
    v.SimpleDot = Required(node, "SimpleDot", where) != 0;
    v.Dec = Required32(node, "Dec", where);
    v.Index = Required(node, "Index", where);
    return v;
}

// Element names must match those in ReadValue; their order does not matter, since they are looked
// up by name.
void AddValue(pugi::xml_node parent, const TPropFileValue& v) {
    AddText(parent, "Value", v.Value);
    AddText(parent, "Index", std::to_string(v.Index));
    AddText(parent, "SimpleDot", v.SimpleDot ? "1" : "0");
    AddText(parent, "Dec", std::to_string(v.Dec));
}
} // namespace

std::optional<int64_t> TPropFile::Int64Of(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    // std::from_chars accepts a leading minus but not a plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" stops at the "a" and gives no value, just as a number
    // beyond 64 bits does through ec.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool TPropFile::Parse(std::string_view xml, TPropFileData& out, std::string& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        error = std::string("not a well-formed XML file (") + parsed.description() + " at offset " +
                std::to_string(parsed.offset) + ")";
        return false;
    }
    // The name of the document element is not checked; the sections are simply looked up below it.
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        error = "the file has no document element";
        return false;
    }
    TPropFileData data;
    const pugi::xml_node device = root.child("Device");
    data.Vendor = device.child("Vendor").child_value();
    data.Name = device.child("Name").child_value();
    data.ModelName = device.child("ModelName").child_value();
    // These defaults equal the initial values in TPropFileData, so a file without the elements
    // gives the same record as a fresh one.
    data.Interval = Optional32(device, "DAQRepeatInterval", 3);
    data.FrameTime = Optional32(device, "FrameInterval", 20);
    data.SWVer = Optional32(device, "SW_VER", -1);
    data.HWVer = Optional32(device, "HW_VER", -1);
    try {
        int i = 0;
        // Counted from 1 for the messages. A missing Property element has no children and leaves
        // Sets empty without an error.
        for (const pugi::xml_node& prop : Children(root.child("Property"))) {
            ++i;
            const std::string where = "Property " + std::to_string(i);
            TPropFileSet set;
            set.Name = prop.child("Name").child_value();
            set.Grouped = Required(prop, "grouped", where) != 0;
            // A grouped set takes its values from the elements inside Group, a plain one directly
            // from its own element; the other part of TPropFileSet keeps its defaults. An error in
            // a member reads like "Property 2, member 3: <Dec> is missing".
            if (set.Grouped) {
                int k = 0;
                for (const pugi::xml_node& member : Children(prop.child("Group")))
                    set.Members.push_back(ReadValue(member, where + ", member " + std::to_string(++k)));
            } else {
                set.Single = ReadValue(prop, where);
            }
            data.Sets.push_back(std::move(set));
        }
    } catch (const TReadError& e) {
        error = e.Text;
        return false;
    }
    // An entry without a readable Address is kept as 0, so the entries after it keep their
    // positions. An empty UserGroup leaves HasUserGroup false.
    for (const pugi::xml_node& user : Children(root.child("UserGroup"))) {
        data.HasUserGroup = true;
        data.UserGroups.push_back(Optional32(user, "Address", 0));
    }
    // The caller's record is touched only here, after all the checks that can fail.
    out = std::move(data);
    return true;
}

bool TPropFile::Read(const std::string& path, TPropFileData& data, std::string& error) {
    std::string bytes;
    if (!NodeHub::ReadWholeFile(path, bytes, &error))
        return false;
    if (!Parse(bytes, data, error)) {
        // The path is added to parse errors here, since Parse knows only the text; an error of
        // ReadWholeFile is passed on as it came.
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string TPropFile::Text(const TPropFileData& data) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("Quorvista");
    root.append_attribute("xmlns") = SchemaInstance;
    pugi::xml_node device = root.append_child("Device");
    AddText(device, "Vendor", data.Vendor);
    AddText(device, "Name", data.Name);
    AddText(device, "ModelName", data.ModelName);
    AddText(device, "DAQRepeatInterval", std::to_string(data.Interval));
    AddText(device, "FrameInterval", std::to_string(data.FrameTime));
    AddText(device, "SW_VER", std::to_string(data.SWVer));
    AddText(device, "HW_VER", std::to_string(data.HWVer));
    pugi::xml_node property = root.append_child("Property");
    for (const TPropFileSet& set : data.Sets) {
        pugi::xml_node prop = property.append_child("Prop");
        AddText(prop, "Name", set.Name);
        AddText(prop, "grouped", set.Grouped ? "1" : "0");
        if (!set.Grouped) {
            AddValue(prop, set.Single);
            continue;
        }
        pugi::xml_node group = prop.append_child("Group");
        for (const TPropFileValue& member : set.Members)
            AddValue(group.append_child("Prop"), member);
    }
    // Left out when there are no groups, so reading the file back gives HasUserGroup false.
    if (!data.UserGroups.empty()) {
        pugi::xml_node users = root.append_child("UserGroup");
        // Elements are named User_1, User_2 and so on; Parse ignores these names and relies on
        // their order.
        for (size_t j = 0; j < data.UserGroups.size(); ++j)
            AddText(users.append_child(("User_" + std::to_string(j + 1)).c_str()), "Address",
                    std::to_string(data.UserGroups[j]));
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

bool TPropFile::Write(const std::string& path, const TPropFileData& data, std::string& error) {
    return NodeHub::SaveFileAtomic(path, Text(data), &error);
}
