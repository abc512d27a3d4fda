// The grid window's layout in its node of the project file: geometry, update interval and
// highlight, font, columns, and the rows (bound again by the MapID of their I/O, or by the device
// and I/O an older layout names) with their user colours. A value that does not convert takes
// its default, is named in one message, and reading goes on.
#include <QHeaderView>
#include <QTreeView>
#include <pugixml.hpp>

#include "ClsColorText.h"
#include "ClsTagTree.h"
#include "ClsViewLayout.h"
#include "ClsViewText.h"
#include "FormGridView.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"

using namespace TablePane;

namespace {

std::string Numbered(const char* name, int n) {
    return name + std::to_string(n);
}

TColor ToTColor(const QColor& c) {
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

QColor FromTColor(TColor value) {
    const uint32_t rgb = ColorToRGB(value);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

} // namespace

void TfrmGridView::WriteLayout(pugi::xml_node node) const {
    WriteWindowLayout(node, *this);
    AddLayoutInt(node, "Interval", UpdateInterval());
    AddLayoutFlag(node, "ShowUpdate", ShowUpdate());
    pugi::xml_node font = node.append_child("Font");
    const QFont& f = vst->font();
    font.append_attribute("FontName").set_value(f.family().toStdString().c_str());
    font.append_attribute("FontSize").set_value(f.pointSize());
    font.append_attribute("FontColor").set_value(ToTColor(FLook.FontColor));
    font.append_attribute("FontBold").set_value(f.bold() ? "1" : "0");
    for (int i = 0; i < ColumnCount; ++i) {
        pugi::xml_node column = node.append_child(Numbered("Column_", i).c_str());
        column.text().set(FColumnWidths[i]);
        column.append_attribute("Visible").set_value(vst->isColumnHidden(i) ? "0" : "1");
    }
    pugi::xml_node list = node.append_child("DAQList");
    for (const auto& row : FRows) {
        pugi::xml_node daq = list.append_child("DAQ");
        AddLayoutText(daq, "MapID", MapIDText(row->IO()));
        AddLayoutFlag(daq, "UserRowColor", row->UserColorSet);
        AddLayoutInt(daq, "RowColor", row->UserColor);
    }
}

void TfrmGridView::ReadLayout(pugi::xml_node node) {
    std::vector<std::string> problems;
    TLayoutReader in(node);
    in.Problems = &problems;
    {
        const TUpdateLock lock(this);
        FLayoutReading = true;
        ReadWindowLayout(in, *this);
        FHost.RepaintViewNode();
        if (ClientAlign())
            SetClientAlign(true);
        SetUpdateInterval(in.Int("Interval", IntervalDefaultMs));
        miUpdate->setChecked(in.Int("ShowUpdate", 1) != 0);

        if (pugi::xml_node font = node.child("Font")) {
            QFont f = vst->font();
            if (pugi::xml_attribute name = font.attribute("FontName"))
                f.setFamily(QString::fromUtf8(name.value()));
            const int size = in.AttributeInt(font, "FontSize").value_or(10);
            f.setPointSize(size > 0 ? size : 10);
            if (pugi::xml_attribute color = font.attribute("FontColor")) {
                if (const auto c = StringToColor(color.value()))
                    FLook.FontColor = FromTColor(*c);
                else
                    in.NoteText("Font FontColor", color.value());
            }
            f.setBold(in.AttributeInt(font, "FontBold").value_or(0) == 1);
            vst->setFont(f);
        }

        for (int i = 0; i < ColumnCount; ++i) {
            const std::string name = Numbered("Column_", i);
            const int w = in.Int(name, LayoutColumnWidths[i]);
            SetColumnWidth(i, w > 0 ? w : LayoutColumnWidths[i]);
            if (const auto visible = in.AttributeInt(node.child(name.c_str()), "Visible"))
                vst->setColumnHidden(i, *visible == 0);
        }

        const TUpdateLock rowsLock(vst);
        int number = 0;
        for (pugi::xml_node daq : node.child("DAQList").children("DAQ")) {
            TLayoutReader row(daq);
            row.Problems = &problems;
            row.Prefix = "DAQ " + std::to_string(++number) + " ";
            TLinkIOData* record = nullptr;
            if (row.Has("MapID")) {
                record = FindTagNode(FTagTree, row.Text("MapID"));
            } else {
                TTagAddress address;
                address.Vendor = row.Text("Vendor");
                address.DeviceName = row.Text("Name");
                address.IONumber = row.Int("IO", -1);
                address.Address = row.Text("Address");
                address.TagName = row.Text("TagName");
                address.Level = row.Has("DAQLevel") ? row.Int("DAQLevel", 0) : 0;
                address.Index = row.Has("DAQIndex") ? row.Int("DAQIndex", 0) : 0;
                record = FindTagByAddress(FTagTree, address);
            }
            TLinkIOData2* added = record ? AppendRow(record) : nullptr;
            if (!added)
                continue; // the tag is gone: the next save writes the reduced list
            if (row.Has("UserRowColor")) {
                added->UserColorSet = row.Int("UserRowColor", 0) != 0;
                added->UserColor = row.Int("RowColor", 0);
            }
        }
        FLayoutReading = false;
    }
    FLayoutProblems = ReportLayoutProblems(this, "grid", problems);
}
