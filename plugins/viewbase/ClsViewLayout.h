// A view's layout in its node of the project file, as plain records: element texts in decimal,
// flags "1"/"0"; a present value that does not convert takes its default and is noted, and the
// notes go with the record (the window that applies it shows them, ClsLayoutApply.h). No widgets.
#pragma once
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

using TColor = int32_t;

void AddLayoutText(pugi::xml_node node, const char* name, const std::string& text);
void AddLayoutInt(pugi::xml_node node, const char* name, long long value);
void AddLayoutFlag(pugi::xml_node node, const char* name, bool value);
void AddLayoutFixed(pugi::xml_node node, const char* name, double value);

// Reads the elements of one node and notes every present value that does not convert.
class TLayoutReader {
public:
    explicit TLayoutReader(pugi::xml_node node) : node(node) {}

    bool Has(const std::string& name) const { return bool(node.child(name.c_str())); }
    std::string Text(const std::string& name) const { return node.child(name.c_str()).text().get(); }

    // Absent or not a number: the default; a present value that is no number is noted.
    int32_t Int(const std::string& name, int32_t def);
    std::optional<int32_t> TryInt(const std::string& name);
    double Real(const std::string& name, double def) { return TryReal(name).value_or(def); }
    std::optional<double> TryReal(const std::string& name);
    std::optional<TColor> TryColor(const std::string& name);
    // An attribute of the node: absent gives nullopt unnoted, present and no number is noted.
    std::optional<int32_t> AttributeInt(pugi::xml_node element, const char* attribute);
    void Note(const std::string& name) { NoteText(name, Text(name)); }
    void NoteText(const std::string& name, const std::string& text);

    pugi::xml_node node;
    std::vector<std::string>* Problems = nullptr;
    std::string Prefix;
};

// The window's part of a view's layout.
struct TWindowLayout {
    std::optional<int32_t> TabIndex; // the node's attribute "TabIndex"; absent: the window keeps its own
    std::string Caption;
    // The bounds; a window that fills its parent keeps these to restore to.
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 300;
    int32_t Height = 300;
    int32_t Tag = 0;    // the window's place in the stack of view windows
    bool Align = false; // fills its parent
};

// "Caption", "Align", "Height", "Width", "Left", "Top" and "Tag".
void WriteWindowLayout(pugi::xml_node node, const TWindowLayout& window);
// Reads them back, with the node's attribute "TabIndex" (no number: 0).
TWindowLayout ReadWindowLayout(TLayoutReader& in);

// Where an older layout placed a row's tag: the device's vendor and model name, the I/O's number
// in its device, the device's address text, and either the tag name or the tag's position under
// the folder of the level (0 the first top-level folder, any other the second).
struct TTagAddress {
    std::string Vendor;
    std::string DeviceName;
    int IONumber = -1;
    std::string Address;
    std::string TagName;
    int Level = 0;
    int Index = 0;
};
// The texts of an older layout entry's tag address ("Vendor", "Name", "Address", "TagName"); its
// numbers ("IO", "DAQLevel", "DAQIndex") each view reads in its own order, which orders its notes.
TTagAddress ReadTagAddressTexts(const TLayoutReader& in);
