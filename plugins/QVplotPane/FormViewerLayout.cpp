// The graph window's layout in the project file: the window reads its node into a record
// (TGraphLayout) and applies it here, in one place, and writes the record it makes of itself.
#include <QAbstractItemView>
#include <QAction>
#include <QToolButton>
#include <QTreeView>
#include <pugixml.hpp>

#include "ClsChartPlot.h"
#include "ClsGraphLayout.h"
#include "ClsLayoutApply.h"
#include "ClsTagTree.h"
#include "FormViewer.h"
#include "QVGuid.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"

// Carries the window's state to and from its project node through one record. Reading parses the
// node into a TGraphLayout and applies it, and writing has Layout collect the record from
// settings, menu items and list columns. ApplyLayout works in a fixed order: window and settings
// first, then the menu items that mirror them, then the tag rows, and finally the axes and theme
// that depend on those rows. Problems found on the way are gathered and reported together at the
// end.
void TfrmViewer::ReadLayout(pugi::xml_node node) {
    ApplyLayout(TGraphLayout::Read(node));
}

void TfrmViewer::WriteLayout(pugi::xml_node node) const {
    Layout().Write(node);
}

// Changes nothing in the window. A few values come from the controls rather than from FConfig,
// because the control holds the current state, as with the menu items for the tag names. What is
// stored here must match what ApplyLayout reads back.
TGraphLayout TfrmViewer::Layout() const {
    TGraphLayout layout;
    layout.Window = WindowLayoutOf(*this);
    layout.ListHeight = FListHeight;
    layout.ListView = btnShowList->isChecked();
    layout.XAxisMode = FConfig.XAxisMode;
    layout.XMin = FConfig.XMin;
    layout.XMax = FConfig.XMax;
    layout.XTitle = FConfig.XTitle;
    layout.Hour = FConfig.Hour;
    layout.Min = FConfig.Min;
    layout.Sec = FConfig.Sec;
    layout.Format_Idx = FConfig.Format_Idx;
    // The format text is stored beside its index. On loading the text wins, and the index serves
    // when the text is empty.
    layout.Format = FTimeFormat;
    layout.LeftMin = FConfig.LeftMin;
    layout.LeftMax = FConfig.LeftMax;
    layout.RightMin = FConfig.RightMin;
    layout.RightMax = FConfig.RightMax;
    layout.LeftAxisAutomatic = FConfig.LeftAxisAutomatic;
    layout.RightAxisAutomatic = FConfig.RightAxisAutomatic;
    layout.LeftAxisTitle = FConfig.LeftAxisTitle;
    layout.RightAxisTitle = FConfig.RightAxisTitle;
    layout.LeftInverted = FConfig.LeftInverted;
    layout.RightInverted = FConfig.RightInverted;
    layout.LeftGrid = FConfig.LeftGrid;
    layout.RightGrid = FConfig.RightGrid;
    layout.DIAxis = FConfig.DIAxis;
    layout.LineThick = FConfig.LineThick;
    layout.ShowPoint = FConfig.ShowPoint;
    layout.PointStyle = FConfig.PointStyle;
    layout.PointSize = FConfig.PointSize;
    layout.ShowData = FConfig.ShowData;
    layout.ShowTagName = ShowTagName1->isChecked();
    layout.ShowTagCheck = ShowTagVisible1->isChecked();
    layout.ShowFlowTagName = ShowFlowTagName1->isChecked();
    layout.ShowFlowTagValue = ShowFlowValue1->isChecked();
    layout.ThemeIndex = FConfig.ThemeIndex;
    for (int n = 0; n < AuxLineCount; ++n)
        layout.Aux[n] = FConfig.Aux[n];
    layout.Interval = UpdateInterval();
    for (int i = 0; i < PlotPane::ColumnCount; ++i)
        layout.ColumnWidths[i] = vst->columnWidth(i);
    // Guids are written just for a window placed in a design, where the rows are later looked up
    // by them.
    const bool designed = RunMode == 2 && ParentInDesign(this) && parentWidget()->parentWidget();
    for (const auto& row : FRows) {
        // The reference stays valid for this pass only, since the next emplace_back may move the
        // rows.
        TGraphLayoutRow& saved = layout.Rows.emplace_back();
        saved.Axis = row->Axis;
        saved.Color = row->Color;
        saved.FlowLeft = row->FlowLeft;
        const TIOList* io = row->IO();
        saved.HasMapID = true;
        saved.MapID = MapIDText(io);
        // The tag test comes first because the Guid is read through io, and a row may have no tag.
        saved.HasGuid = designed && io;
        if (saved.HasGuid)
            saved.Guid = GuidToText(io->Guid);
    }
    layout.Bands = FConfig.Bands;
    return layout;
}

void TfrmViewer::ApplyLayout(const TGraphLayout& layout) {
    // A copy, because the record is const and the problems of rows and bands are appended below.
    std::vector<std::string> problems = layout.Problems;
    {
        // Both locks last until the end of this block, so the rebuilding is not shown step by
        // step. They are released before the problems are reported and the chart is refreshed.
        const TUpdateLock lock(this);
        const TUpdateLock listLock(vst);

        ApplyWindowLayout(layout.Window, *this);
        FHost.RepaintViewNode();
        btnShowList->setChecked(layout.ListView);
        pnlList->setVisible(btnShowList->isChecked());
        // A height of 0 or less keeps the list as it is.
        if (layout.ListHeight > 0)
            SetListHeight(layout.ListHeight);

        FConfig.XAxisMode = layout.XAxisMode;
        // Just the group of the chosen mode is taken over. In buffer mode the stored hours,
        // minutes and seconds keep their former values, and in time mode the buffer limits do.
        if (FConfig.XAxisMode == xmBuffer) {
            FConfig.XMin = layout.XMin;
            FConfig.XMax = layout.XMax;
            FConfig.XTitle = layout.XTitle;
            SetTimeFormat(FTimeFormat);
            Chart1->xAxis->setLabel(QString::fromStdString(FConfig.XTitle));
            btnSimpleXInit->show();
        } else {
            FConfig.Hour = layout.Hour;
            FConfig.Min = layout.Min;
            FConfig.Sec = layout.Sec;
            FConfig.Format_Idx = layout.Format_Idx;
            SetTimeFormat(layout.Format.empty() ? TimeFormatText(FConfig.Format_Idx) : layout.Format);
            btnSimpleXInit->hide();
        }
        // Comes after the branch above, which may have changed the window's length.
        FConfig.SetWindowStartingNow(FConfig.WindowStart);

        FConfig.LeftMin = layout.LeftMin;
        FConfig.LeftMax = layout.LeftMax;
        // What the two groups did not read stays as it is.
        FConfig.RightMin = layout.RightMin.value_or(FConfig.RightMin);
        FConfig.RightMax = layout.RightMax.value_or(FConfig.RightMax);
        FConfig.LeftAxisAutomatic = layout.LeftAxisAutomatic.value_or(FConfig.LeftAxisAutomatic);
        FConfig.RightAxisAutomatic = layout.RightAxisAutomatic.value_or(FConfig.RightAxisAutomatic);
        FConfig.LeftAxisTitle = layout.LeftAxisTitle.value_or(FConfig.LeftAxisTitle);
        FConfig.RightAxisTitle = layout.RightAxisTitle.value_or(FConfig.RightAxisTitle);
        FConfig.LeftInverted = layout.LeftInverted.value_or(FConfig.LeftInverted);
        FConfig.RightInverted = layout.RightInverted.value_or(FConfig.RightInverted);
        FConfig.LeftGrid = layout.LeftGrid.value_or(FConfig.LeftGrid);
        FConfig.RightGrid = layout.RightGrid.value_or(FConfig.RightGrid);

        FConfig.DIAxis = layout.DIAxis;
        FConfig.LineThick = layout.LineThick;
        FConfig.ShowPoint = layout.ShowPoint;
        FConfig.PointStyle = layout.PointStyle;
        FConfig.PointSize = layout.PointSize;
        FConfig.ShowData = layout.ShowData;
        ShowTagName1->setChecked(layout.ShowTagName);
        ShowTagVisible1->setChecked(layout.ShowTagCheck);
        FConfig.ShowFlowTagName = layout.ShowFlowTagName;
        FConfig.ShowFlowTagValue = layout.ShowFlowTagValue;
        FConfig.ThemeIndex = layout.ThemeIndex;
        for (int n = 0; n < AuxLineCount; ++n)
            FConfig.Aux[n] = layout.Aux[n];

        // From here the menu items are brought in line with the settings. The items that enable
        // others are set before their state is read.
        ShowData1->setChecked(FConfig.ShowData);
        ShowPoint1->setChecked(FConfig.ShowPoint);
        Chart1->legend->setVisible(ShowTagName1->isChecked());
        ShowFlowTagName1->setChecked(FConfig.ShowFlowTagName);
        ShowTagVisible1->setEnabled(ShowTagName1->isChecked());
        ShowFlowValue1->setEnabled(ShowFlowTagName1->isChecked());
        ShowFlowValue1->setChecked(FConfig.ShowFlowTagValue);
        YAutoScale1->setChecked(FConfig.LeftAxisAutomatic);
        RightYAxisAutoScale1->setChecked(FConfig.RightAxisAutomatic);
        SetUpdateInterval(layout.Interval);

        for (int i = 0; i < PlotPane::ColumnCount; ++i)
            vst->setColumnWidth(i, layout.ColumnWidths[i]);

        EnsureLaidOut(); // the flow labels are placed by the chart rectangle's width
        for (const TGraphLayoutRow& row : layout.Rows) {
            problems.insert(problems.end(), row.Problems.begin(), row.Problems.end());
            TLinkIOData* record = nullptr;
            QPersistentModelIndex sourceNode;
            // In design mode a row is found by its Guid alone, and without one it is skipped.
            // Otherwise the map ID is used, or the full address when the row has none. The address
            // problems are added only in that last case, where the address matters.
            if (RunMode == 2) {
                if (row.HasGuid)
                    record = FindDesignTagByGuid(DesignTree(), row.Guid);
            } else if (row.HasMapID) {
                QModelIndex found;
                record = FindTagNode(FTagTree, row.MapID, &found);
                sourceNode = found;
            } else {
                problems.insert(problems.end(), row.AddressProblems.begin(), row.AddressProblems.end());
                const TTagAddress& a = row.Address;
                record = FindTagByAddress(a.Vendor, a.DeviceName, a.IONumber, a.Address, a.TagName, a.Level,
                                          a.Index, &sourceNode);
            }
            if (!record)
                continue; // the tag is gone: the next save writes the reduced list
            // A row without a stored colour gets the one for the next free position, as
            // SeriesCount is read before the row is added.
            TLinkIOData2* added =
                AddTagRow(record, row.Color.value_or(PlotPane::RowColor(SeriesCount())), false);
            if (!added)
                continue;
            // Reported just for rows that were really added. Rows whose tag was not found do not
            // get this far.
            problems.insert(problems.end(), row.BoundProblems.begin(), row.BoundProblems.end());
            added->SourceNode = sourceNode;
            added->Axis = row.Axis;
            const int labelWidth =
                QFontMetrics(added->FlowLabel->font()).horizontalAdvance(added->FlowLabel->text());
            int place = row.FlowLeft;
            // A position too far left is raised to the minimum. One beyond half of plot width plus
            // label width is replaced by the label width: with 400 and 60 the limit is 230, so 231
            // becomes 60 and 230 stays.
            if (row.FlowLeft < PlotPane::FlowLabelMinLeft)
                place = PlotPane::FlowLabelMinLeft;
            else if (MainRect()->rect().width() + labelWidth < 2 * row.FlowLeft)
                place = labelWidth;
            added->FlowLeft = place;
            added->FlowLabel->position->setCoords(place, added->FlowLabel->position->coords().y());
        }

        // The bands are added to those the window has.
        FConfig.Bands.insert(FConfig.Bands.end(), layout.Bands.begin(), layout.Bands.end());
        problems.insert(problems.end(), layout.BandProblems.begin(), layout.BandProblems.end());

        // Runs after the stored bands have joined the list, so that they are included.
        ApplyColorBands();
        for (const auto& row : FRows) {
            // The check mark is taken from the series, so list and chart agree.
            row->Checked = row->Series->visible();
            const QCPAxis* valueAxis = row->Axis != 0 ? Chart1->yAxis2 : Chart1->yAxis;
            row->Series->setValueAxis(const_cast<QCPAxis*>(valueAxis));
        }
        // The loop above has put every series on the left or right axis, the digital ones too, so
        // their own axes are laid out after it.
        LayoutDigitalAxes();
        ApplyAxes();
        ApplyTheme(FConfig.ThemeIndex);
        ShowFlowLabels(FConfig.ShowFlowTagName);
        // Set once the mode and its limits are known, since both keys depend on them.
        Chart1->xAxis->setRange(XKeyMin(), XKeyMax());
        Rows->Reset();
    }
    // Runs outside the block, after both locks are gone.
    FLayoutProblems = ReportLayoutProblems(this, "graph", problems);
    RefreshChart();
}
