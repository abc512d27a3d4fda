/*
 * Stores a view's layout as child elements of a pugixml node and reads it back. The writers all
 * end in AddLayoutText, so numbers and flags are kept as element text. The readers fetch that
 * text, convert it and fall back to a default, so a bad value never stops the reading.
 * TLayoutReader collects a note about such a value in the list Problems points to; without a list
 * the note is dropped.
 */
#include "ClsViewLayout.h"

#include "ClsColorText.h"
#include "ClsViewText.h"

void AddLayoutText(pugi::xml_node node, const char* name, const std::string& text) {
    // Appends without looking for an element of the same name. Writing twice into one node leaves
    // two, and the reader's child lookup finds the first, older one.
    node.append_child(name).text().set(text.c_str());
}

void AddLayoutInt(pugi::xml_node node, const char* name, long long value) {
    AddLayoutText(node, name, std::to_string(value));
}

void AddLayoutFlag(pugi::xml_node node, const char* name, bool value) {
    AddLayoutText(node, name, value ? "1" : "0");
}

void AddLayoutFixed(pugi::xml_node node, const char* name, double value) {
    AddLayoutText(node, name, FixedText(value, 2));
}

int32_t TLayoutReader::Int(const std::string& name, int32_t def) {
    return TryInt(name).value_or(def);
}

std::optional<int32_t> TLayoutReader::TryInt(const std::string& name) {
    const auto value = ParseInt(Text(name));
    // Has tells a present element that did not convert from an absent one, whose text reads as
    // empty and deserves no note.
    if (!value && Has(name))
        Note(name);
    return value;
}

std::optional<double> TLayoutReader::TryReal(const std::string& name) {
    const auto value = ParseReal(Text(name));
    if (!value && Has(name))
        Note(name);
    return value;
}

std::optional<TColor> TLayoutReader::TryColor(const std::string& name) {
    const auto value = StringToColor(Text(name));
    if (!value && Has(name))
        Note(name);
    return value;
}

std::optional<int32_t> TLayoutReader::AttributeInt(pugi::xml_node element, const char* attribute) {
    const pugi::xml_attribute a = element.attribute(attribute);
    if (!a)
        return std::nullopt;
    const auto value = ParseInt(a.value());
    // An element Row with Width="abc" is noted as the prefix followed by: Row Width "abc".
    if (!value)
        NoteText(std::string(element.name()) + " " + attribute, a.value());
    return value;
}

void TLayoutReader::NoteText(const std::string& name, const std::string& text) {
    if (Problems)
        Problems->push_back(Prefix + name + " \"" + text + "\"");
}

void WriteWindowLayout(pugi::xml_node node, const TWindowLayout& window) {
    AddLayoutText(node, "Caption", window.Caption);
    AddLayoutFlag(node, "Align", window.Align);
    AddLayoutInt(node, "Height", window.Height);
    AddLayoutInt(node, "Width", window.Width);
    AddLayoutInt(node, "Left", window.Left);
    AddLayoutInt(node, "Top", window.Top);
    AddLayoutInt(node, "Tag", window.Tag);
}

TWindowLayout ReadWindowLayout(TLayoutReader& in) {
    TWindowLayout window;
    // Parsed here and not by AttributeInt, so a text that is no number gives 0 without a note. An
    // absent attribute leaves the optional empty.
    if (pugi::xml_attribute tab = in.node.attribute("TabIndex"))
        window.TabIndex = ParseInt(tab.value()).value_or(0);
    window.Caption = in.Text("Caption");
    window.Height = in.Int("Height", 300);
    window.Width = in.Int("Width", 300);
    window.Left = in.Int("Left", 0);
    window.Top = in.Int("Top", 0);
    window.Tag = in.Int("Tag", 0);
    // Any number other than 0 counts as set.
    window.Align = in.Int("Align", 0) != 0;
    return window;
}

// Takes texts only and so adds no notes; IONumber stays -1 until the caller fills in the numbers.
TTagAddress ReadTagAddressTexts(const TLayoutReader& in) {
    TTagAddress address;
    address.Vendor = in.Text("Vendor");
    address.DeviceName = in.Text("Name");
    address.Address = in.Text("Address");
    address.TagName = in.Text("TagName");
    return address;
}
