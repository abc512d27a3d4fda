// The grid window's layout in the project file: the window reads its node into a record
// (TGridLayoutRecord) and applies it here, in one place, and writes the record it makes of itself.
#include <QAction>
#include <QHeaderView>
#include <QTreeView>
#include <pugixml.hpp>

#include "ClsColorText.h"
#include "ClsGridLayout.h"
#include "ClsLayoutApply.h"
#include "ClsTagTree.h"
#include "FormGridView.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"

using namespace TablePane;

namespace {

// Red goes into the lowest byte, green into the second and blue into the third, so QColor(255,
// 128, 0) becomes 0x0080FF. Alpha is dropped.
TColor ToTColor(const QColor& c) {
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

QColor FromTColor(TColor value) {
    const uint32_t rgb = ColorToRGB(value);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

} // namespace

void TfrmGridView::ReadLayout(pugi::xml_node node) {
    ApplyLayout(TGridLayoutRecord::Read(node));
}

void TfrmGridView::WriteLayout(pugi::xml_node node) const {
    Layout().Write(node);
}

TGridLayoutRecord TfrmGridView::Layout() const {
    TGridLayoutRecord layout;
    layout.Window = WindowLayoutOf(*this);
    layout.Interval = UpdateInterval();
    layout.ShowUpdate = ShowUpdate();
    const QFont& f = vst->font();
    layout.Font = TGridLayoutFont{.Name = f.family().toStdString(),
                                  .Size = f.pointSize(),
                                  .Color = ToTColor(FLook.FontColor),
                                  .Bold = f.bold()};
    // Qt reports a hidden header section as 0 wide, so the widths come from FColumnWidths and not
    // from the header.
    for (int i = 0; i < ColumnCount; ++i)
        layout.Columns[i] = {.Width = FColumnWidths[i], .Visible = !vst->isColumnHidden(i)};
    for (const auto& row : FRows) {
        TGridLayoutRow& saved = layout.Rows.emplace_back();
        // Rows written here are identified by map ID; the address lookup in ApplyLayout serves
        // records that have none.
        saved.HasMapID = true;
        saved.MapID = MapIDText(row->IO());
        saved.UserColorSet = row->UserColorSet;
        saved.UserColor = row->UserColor;
    }
    return layout;
}

void TfrmGridView::ApplyLayout(const TGridLayoutRecord& layout) {
    // The record is const, so its problems are copied; those of the rows are added below and the
    // whole list is reported once, after both update locks have ended.
    std::vector<std::string> problems = layout.Problems;
    {
        const TUpdateLock lock(this);
        FLayoutReading = true;
        ApplyWindowLayout(layout.Window, *this);
        FHost.RepaintViewNode();
        if (ClientAlign())
            SetClientAlign(true);
        SetUpdateInterval(layout.Interval);
        miUpdate->setChecked(layout.ShowUpdate);

        if (layout.Font) {
            QFont f = vst->font();
            if (layout.Font->Name)
                f.setFamily(QString::fromUtf8(layout.Font->Name->c_str()));
            f.setPointSize(layout.Font->Size);
            if (layout.Font->Color)
                FLook.FontColor = FromTColor(*layout.Font->Color);
            f.setBold(layout.Font->Bold);
            vst->setFont(f);
        }

        for (int i = 0; i < ColumnCount; ++i) {
            SetColumnWidth(i, layout.Columns[i].Width);
            // Visible is optional: a column without it keeps its present state. The negation is
            // needed because Qt stores "hidden".
            if (layout.Columns[i].Visible)
                vst->setColumnHidden(i, !*layout.Columns[i].Visible);
        }

        const TUpdateLock rowsLock(vst);
        // Rows go straight to AppendRow without the question IsAlreadyShown asks, so a tag saved
        // in two rows comes back in two rows, in the saved order.
        for (const TGridLayoutRow& row : layout.Rows) {
            // Taken before the lookup, so these problems are reported even when the tag no longer
            // exists. BoundProblems are added only for a row that was found and carries a colour
            // setting.
            problems.insert(problems.end(), row.Problems.begin(), row.Problems.end());
            TLinkIOData* record =
                row.HasMapID ? FindTagNode(FTagTree, row.MapID) : FindTagByAddress(FTagTree, row.Address);
            TLinkIOData2* added = record ? AppendRow(record) : nullptr;
            if (!added)
                continue; // the tag is gone: the next save writes the reduced list
            if (row.UserColorSet) {
                problems.insert(problems.end(), row.BoundProblems.begin(), row.BoundProblems.end());
                added->UserColorSet = *row.UserColorSet;
                added->UserColor = row.UserColor;
            }
        }
        FLayoutReading = false;
    }
    FLayoutProblems = ReportLayoutProblems(this, "grid", problems);
}
