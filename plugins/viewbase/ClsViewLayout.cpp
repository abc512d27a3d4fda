#include "ClsViewLayout.h"

#include <QMessageBox>
#include <QWidget>

#include "ClsColorText.h"
#include "ClsTrace.h"
#include "ClsViewText.h"
#include "FormRUI.h"
#include "QVViewContract.h"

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

TUpdateLock::TUpdateLock(QWidget* widget)
    : widget(widget), disabledByItself(widget->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
    widget->setUpdatesEnabled(false);
}

TUpdateLock::~TUpdateLock() {
    // updatesEnabled() would report a locked parent's state, and setting that back would switch the
    // widget off for good.
    widget->setUpdatesEnabled(!disabledByItself);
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

void WriteWindowLayout(pugi::xml_node node, const TFormRUI& window) {
    AddLayoutText(node, "Caption", window.Caption());
    AddLayoutFlag(node, "Align", window.FillParent);
    // A window filling its parent keeps its normal bounds, so it restores to them after a load.
    const QRect bounds = window.FillParent ? window.RestoreRect : window.geometry();
    AddLayoutInt(node, "Height", bounds.height());
    AddLayoutInt(node, "Width", bounds.width());
    AddLayoutInt(node, "Left", bounds.left());
    AddLayoutInt(node, "Top", bounds.top());
    AddLayoutInt(node, "Tag", window.property(TagProperty).toInt());
}

void ReadWindowLayout(TLayoutReader& in, TFormRUI& window) {
    if (pugi::xml_attribute tab = in.node.attribute("TabIndex"))
        window.TabIndex = ParseInt(tab.value()).value_or(0);
    window.SetCaption(in.Text("Caption"));
    const int height = in.Int("Height", 300), width = in.Int("Width", 300);
    const int left = in.Int("Left", 0), top = in.Int("Top", 0);
    window.setProperty(TagProperty, in.Int("Tag", 0));
    window.setGeometry(left, top, width, height);
    if (in.Int("Align", 0) != 0) {
        window.RestoreRect = window.geometry();
        const QWidget* parent = window.parentWidget();
        const QSize area = parent ? parent->size() : window.size() + QSize(5, 5);
        window.setGeometry(0, 0, area.width() - 5, area.height() - 5);
        window.FillParent = true;
    } else {
        window.FillParent = false;
    }
}
