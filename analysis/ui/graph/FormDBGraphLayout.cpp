// The database chart window's "UI" element of the project file: its place, list, settings, time
// field and fields with their connections (the password protected), written and read back.
#include <QAction>
#include <QHeaderView>
#include <QSplitter>
#include <QToolButton>
#include <algorithm>
#include <pugixml.hpp>

#include "ClsDBModule.h"
#include "ClsDBSource.h"
#include "ClsLensTreeView.h"
#include "ClsPasswordBox.h"
#include "ClsTableWindow.h"
#include "ClsViewText.h"
#include "FormDBGraph.h"
#include "FormDBGraphConfig.h"

namespace lens {
namespace {

// The password is protected before any attribute is written. If that fails, EDatabase leaves
// SaveLayout and the password is not written in clear text as a fallback.
void WriteInfo(pugi::xml_node info, const TDBData_Info& rec) {
    std::string stored, error;
    if (!ProtectPassword(rec.Connection.Password, stored, &error))
        throw EDatabase("The database chart's password cannot be protected: " + error);
    info.append_attribute("Provider").set_value(rec.Connection.Provider.c_str());
    info.append_attribute("Server").set_value(rec.Connection.Server.c_str());
    info.append_attribute("Port").set_value(rec.Connection.Port);
    info.append_attribute("UserName").set_value(rec.Connection.UserName.c_str());
    info.append_attribute("Password").set_value(stored.c_str());
    info.append_attribute("Database").set_value(rec.Connection.Database.c_str());
}

// Compares the whole connection, with the password in its readable form, so the stored text need
// not equal a freshly protected one. A password that cannot be read means no match. The port must
// be a number too: an absent port reads as empty text, fails toInt and rejects the source.
bool InfoMatches(pugi::xml_node info, const TDBData_Info& rec) {
    std::string password, error;
    if (ReadStoredPassword(info.attribute("Password").value(), password, &error) ==
        TStoredPassword::Unreadable)
        return false;
    bool portOk = false;
    const int port = QString::fromUtf8(info.attribute("Port").value()).toInt(&portOk);
    const TDBConnection& c = rec.Connection;
    return c.Provider == info.attribute("Provider").value() && c.Server == info.attribute("Server").value() &&
           c.UserName == info.attribute("UserName").value() && c.Password == password &&
           c.Database == info.attribute("Database").value() && portOk && port == c.Port;
}

// The stored source text of a field: a source connected in this session names itself with the
// database's file name, one reopened from a project with the database as stored; either names the
// same source, whose connection the other attributes compare in full.
bool NameMatches(const std::string& name, const TDBData_Info& rec) {
    const TDBConnection& c = rec.Connection;
    return name == rec.SourceName || name == DBSourceName(c.Provider, c.Database) ||
           name == c.Provider + ":" + c.Database;
}

// The first field of the tree whose identity the element names.
TTreeNode* FindField(TLensTreeView* tree, pugi::xml_node element, bool withName) {
    // Without a tree or its model there is nothing to search; LoadLayout treats the null result as
    // a field that was not found.
    if (!tree || !tree->NodeModel())
        return nullptr;
    const pugi::xml_node info = element.child("info");
    // Looks only at the direct children of the top-level nodes, in tree order, so when two fields
    // fit, the upper one wins. The node returned still belongs to the tree.
    for (const auto& source : tree->NodeModel()->TopLevel())
        for (const auto& child : source->Children) {
            const auto* node = Record<TDAQData_Info>(child.get());
            const TDBData_Info* rec = node ? node->DBRecord() : nullptr;
            if (!rec || rec->Table != element.attribute("table").value() ||
                rec->FieldName != element.attribute("field").value() || !InfoMatches(info, *rec))
                continue;
            // The name is compared only for listed fields. SaveLayout writes no name on the
            // TimeField element, so requiring one there would compare against empty text.
            if (withName && !NameMatches(element.attribute("name").value(), *rec))
                continue;
            return child.get();
        }
    return nullptr;
}

// For elements a project may lack: a missing one gives empty text, which is no number, so the
// fallback is used. "12.5" falls back as well, while "0" is a number and is kept.
int IntOr(pugi::xml_node ui, const char* name, int fallback) {
    bool ok = false;
    const int value = QString::fromUtf8(ui.child(name).text().get()).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The strict counterpart of IntOr: a missing or unreadable attribute throws EDatabase with the
// setting's name, which ends LoadLayout at that point.
int ConfigInt(pugi::xml_node config, const char* name) {
    bool ok = false;
    const int value = QString::fromUtf8(config.attribute(name).value()).trimmed().toInt(&ok);
    if (!ok)
        throw EDatabase(std::string("The database chart's setting ") + name + " is not a number.");
    return value;
}

} // namespace

// Elements are appended and never replaced, so ui should arrive without them. On a second run over
// the same node LoadLayout would still read the first, older set, because child() returns the
// first match.
void TfrmDBGraph::SaveLayout(pugi::xml_node ui) {
    auto text = [&](const char* name, const std::string& value) {
        ui.append_child(name).text().set(value.c_str());
    };
    WriteWindowElements(ui, "4", *this, Tag);
    text("ListHeight", std::to_string(vst->height()));
    text("ListView", btnShowList->isChecked() ? "1" : "0");
    text("ShowFlowTagName", ShowFlowTagName1->isChecked() ? "1" : "0");
    text("ShowFlowTagValue", ShowFlowValue1->isChecked() ? "1" : "0");
    text("LeftAxisAutomatic", YAutoScale1->isChecked() ? "1" : "0");
    // The ten columns match DefaultWidths and the loop in LoadLayout; a change in the number of
    // columns has to reach all three.
    for (int j = 0; j < 10; ++j)
        text(("Column_" + std::to_string(j)).c_str(), std::to_string(vst->header()->sectionSize(j)));
    pugi::xml_node config = ui.append_child("Config");
    auto attr = [&](const char* name, const std::string& value) {
        config.append_attribute(name).set_value(value.c_str());
    };
    attr("chartName", Config.Caption);
    attr("chartColor", std::to_string(Config.Colour));
    attr("chartSeries", Config.Kind);
    attr("YMax", Config.YMax);
    attr("YMin", Config.YMin);
    attr("Day", std::to_string(Config.Span.Day));
    attr("Hour", std::to_string(Config.Span.Hour));
    attr("Min", std::to_string(Config.Span.Min));
    attr("Sec", std::to_string(Config.Span.Sec));
    attr("Width", std::to_string(Config.LineWidth));
    attr("Point", std::to_string(Config.PointSize));
    attr("DIAxis", std::to_string(Config.DIAxis));
    attr("TimeType", Config.TimeType);
    attr("TimeFormat", std::to_string(Config.TimeFormat));
    attr("Interval", std::to_string(Config.Interval));
    attr("PointShow", Config.PointShow ? "true" : "false");
    attr("ShowTagName", Config.ShowTagName ? "true" : "false");
    attr("ShowTagCheckbox", Config.ShowTagCheckbox ? "true" : "false");
    // The element is written only when a time field is set. Its absence is how LoadLayout sees
    // that the chart runs on the fixed interval.
    if (const TDBData_Info* time = Config.TimeField) {
        pugi::xml_node field = config.append_child("TimeField");
        field.append_attribute("table").set_value(time->Table.c_str());
        field.append_attribute("field").set_value(time->FieldName.c_str());
        WriteInfo(field.append_child("info"), *time);
    }
    pugi::xml_node list = ui.append_child("DAQList");
    for (int i = 0; i < RowCount(); ++i) {
        // Each row must be a database field, as its record is used without a check. The rows are
        // written in list order, and LoadLayout adds them back in that order.
        const TDBData_Info& rec = *RowAt(i)->DBRecord();
        pugi::xml_node item = list.append_child("DAQInfo");
        // LoadLayout accepts only items of this type and skips the rest, so the number must be the
        // same in both places.
        item.append_attribute("type").set_value(5);
        WriteInfo(item.append_child("info"), rec);
        item.append_attribute("name").set_value(rec.SourceName.c_str());
        item.append_attribute("table").set_value(rec.Table.c_str());
        item.append_attribute("field").set_value(rec.FieldName.c_str());
    }
}

// The order matters: the window's size comes before the splitter, the settings and time field
// before the dialog and ApplyConfig, and the fields last. sourceTree must already hold the
// sources, since fields are found there and not created. A bad setting throws and leaves the steps
// before it applied; a field that is not found is only noted or passed over.
void TfrmDBGraph::LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) {
    setUpdatesEnabled(false);
    // Turns repainting on again however the function ends, including through the exceptions of
    // ConfigInt. Without it a failed load would leave a window that no longer paints.
    struct TUnlock {
        QWidget* w;
        ~TUnlock() { w->setUpdatesEnabled(true); }
    } unlock{this};
    setWindowTitle(QString::fromUtf8(ui.child("Caption").text().get()));
    SetClientGeometry(
        QRect(IntOr(ui, "Left", 0), IntOr(ui, "Top", 0), IntOr(ui, "Width", 300), IntOr(ui, "Height", 300)));
    Tag = IntOr(ui, "Tag", 0);
    const int listHeight = IntOr(ui, "ListHeight", 0);
    // The rest of the splitter goes to the chart: a height of 500 with a list of 120 gives 380 and
    // 120. With a height of 100 the chart part would be negative and becomes 1. A missing or zero
    // list height leaves the present division.
    if (listHeight > 0)
        Splitter1->setSizes({std::max(1, Splitter1->height() - listHeight), listHeight});
    btnShowList->setChecked(IntOr(ui, "ListView", 0) != 0);
    vst->setVisible(btnShowList->isChecked());
    bool ok = false;
    const int automatic = QString::fromUtf8(ui.child("LeftAxisAutomatic").text().get()).toInt(&ok);
    // An absent or unreadable value leaves the menu item as it is, where most of the other window
    // elements fall back to a fixed default.
    if (ok)
        YAutoScale1->setChecked(automatic != 0);
    ShowTagName1->setChecked(IntOr(ui, "ShowTagName", 0) != 0);
    ShowTagVisible1->setChecked(IntOr(ui, "ShowTagCheck", 1) != 0);
    ApplyLegend();
    for (int j = 0; j < 10; ++j)
        vst->header()->resizeSection(j, IntOr(ui, ("Column_" + std::to_string(j)).c_str(), DefaultWidths[j]));
    const pugi::xml_node config = ui.child("Config");
    Config.Caption = config.attribute("chartName").value();
    Config.Colour = uint32_t(ConfigInt(config, "chartColor"));
    Config.Kind = config.attribute("chartSeries").value();
    // Missing limits stop the load, whereas a limit that is present but not a number is tolerated
    // by the loop below.
    if (!config.attribute("YMax") || !config.attribute("YMin"))
        throw EDatabase("The database chart's Y range is missing.");
    // A readable limit is kept as its text. For one such as "abc" the limit already in Config
    // stays, and a line in LayoutNotes says so.
    for (auto [name, limit] : {std::pair{"YMax", &Config.YMax}, std::pair{"YMin", &Config.YMin}}) {
        const char* text = config.attribute(name).value();
        if (ParseReal(text))
            *limit = text;
        else
            LayoutNotes.push_back(std::string("its ") + name + " \"" + text +
                                  "\" is not a number; it stays " + *limit + ".");
    }
    // Day alone may be absent and then counts as 0; Hour, Min and Sec must be there, or ConfigInt
    // throws.
    Config.Span.Day = config.attribute("Day") ? ConfigInt(config, "Day") : 0;
    Config.Span.Hour = ConfigInt(config, "Hour");
    Config.Span.Min = ConfigInt(config, "Min");
    Config.Span.Sec = ConfigInt(config, "Sec");
    Config.LineWidth = ConfigInt(config, "Width");
    Config.PointSize = ConfigInt(config, "Point");
    Config.DIAxis = ConfigInt(config, "DIAxis");
    Config.TimeType = config.attribute("TimeType").value();
    Config.TimeFormat = ConfigInt(config, "TimeFormat");
    Config.Interval = ConfigInt(config, "Interval");
    Config.PointShow = ReadFlag(config.attribute("PointShow").value(), Config.PointShow);
    Config.ShowTagName = ReadFlag(config.attribute("ShowTagName").value(), Config.ShowTagName);
    Config.ShowTagCheckbox = ReadFlag(config.attribute("ShowTagCheckbox").value(), Config.ShowTagCheckbox);
    CaptionPending = false;
    if (const pugi::xml_node time = config.child("TimeField")) {
        // Config borrows the record from the tree, so the source must stay loaded while the chart
        // uses it. A field that is not found leaves Config.TimeField unchanged, and it is noted
        // only when includeSources is set.
        if (TTreeNode* found = FindField(sourceTree, time, false))
            Config.TimeField = Record<TDAQData_Info>(found)->DBRecord();
        else if (includeSources)
            LayoutNotes.push_back(std::string("its time field \"") + time.attribute("table").value() + ":" +
                                  time.attribute("field").value() + "\" is not among the loaded sources.");
    }
    // The dialog keeps the address of Config and copies its time field, so this call comes after
    // the lookup above. Otherwise OK would write the earlier time field back over the one just
    // found.
    FDialog->LoadConfig(&Config);
    ApplyConfig();
    // An item without a type reads as 0 and is skipped like other foreign types.
    for (const pugi::xml_node item : ui.child("DAQList").children("DAQInfo")) {
        if (QString::fromUtf8(item.attribute("type").value()).toInt() != 5)
            continue;
        // Fields are added one at a time with loadNow false, so rebuilding the list does not read
        // their values. The name is compared here as well as the connection, table and field.
        if (TTreeNode* found = FindField(sourceTree, item, true))
            AddFields({Record<TDAQData_Info>(found)}, false);
        else if (includeSources)
            LayoutNotes.push_back(std::string("the field \"") + item.attribute("field").value() +
                                  "\" of the table \"" + item.attribute("table").value() + "\" of " +
                                  item.attribute("name").value() +
                                  " is not among the loaded sources; it is left out.");
    }
    // Runs once after the last field, when the full set of rows is known.
    ArrangeDigitalAxes();
}

} // namespace lens
