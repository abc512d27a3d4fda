// Writing and reading a view's layout in its node of the project file: element texts in decimal,
// flags "1"/"0"; a present value that does not convert takes its default and is noted, and the
// notes are shown to the user in one message.
#pragma once
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

class QWidget;
class TFormRUI;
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

// Drawing of a widget stays suspended while a layout is applied. Locks nest: a widget inside a
// locked parent gets back its own setting, so it draws again once the parent does.
class TUpdateLock {
public:
    explicit TUpdateLock(QWidget* widget);
    ~TUpdateLock();
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

private:
    QWidget* widget;
    bool disabledByItself; // updates were switched off on the widget, not inherited from a parent
};

// The notes joined with ", " (empty when there are none); when there are notes they are traced
// and shown in one message box (non-blocking, named "msgLayoutProblems") over window, which says
// that the view's (what, such as "graph") values take their defaults.
std::string ReportLayoutProblems(QWidget* window, const char* what, const std::vector<std::string>& problems);

// The window's part of a view's layout: "Caption", "Align", the bounds ("Height", "Width", "Left",
// "Top"; a window filling its parent writes the bounds it restores to) and "Tag".
void WriteWindowLayout(pugi::xml_node node, const TFormRUI& window);
// Reads it back, with the node's attribute "TabIndex": bounds 0, 0, 300, 300 by default; "Align"
// non-zero keeps the stored bounds to restore to and fills the parent less 5 pixels each way.
void ReadWindowLayout(TLayoutReader& in, TFormRUI& window);
