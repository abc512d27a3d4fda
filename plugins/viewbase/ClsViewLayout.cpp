#include "ClsViewLayout.h"

#include <QMessageBox>
#include <QWidget>

#include "ClsColorText.h"
#include "ClsTrace.h"
#include "ClsViewText.h"

void AddLayoutText(pugi::xml_node node, const char* name, const std::string& text) {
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
    if (!value)
        NoteText(std::string(element.name()) + " " + attribute, a.value());
    return value;
}

void TLayoutReader::NoteText(const std::string& name, const std::string& text) {
    if (Problems)
        Problems->push_back(Prefix + name + " \"" + text + "\"");
}

TUpdateLock::TUpdateLock(QWidget* widget) : widget(widget), enabled(widget->updatesEnabled()) {
    widget->setUpdatesEnabled(false);
}

TUpdateLock::~TUpdateLock() {
    widget->setUpdatesEnabled(enabled);
}

std::string ReportLayoutProblems(QWidget* window, const char* what,
                                 const std::vector<std::string>& problems) {
    std::string joined;
    for (const std::string& problem : problems)
        joined += (joined.empty() ? "" : ", ") + problem;
    if (joined.empty())
        return joined;
    QV_TRACE(3, "ReportLayoutProblems", "%s layout values not read : %s", what, joined.c_str());
    auto* box = new QMessageBox(
        QMessageBox::Warning, window ? window->windowTitle() : QString(),
        QString::fromStdString(std::string("These values of the ") + what +
                               "'s layout could not be read; their defaults are used: " + joined),
        QMessageBox::Ok, window);
    box->setObjectName("msgLayoutProblems");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return joined;
}
