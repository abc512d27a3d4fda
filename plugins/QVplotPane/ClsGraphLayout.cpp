// The graph window's layout in its node of the project file: geometry, settings, colour bands,
// limit lines, list columns and the rows (bound again by the MapID of their I/O). Reals are written
// with "." and read with "." or ","; a value that does not convert takes its default, is named in
// one message, and reading goes on.
#include <QAbstractItemView>
#include <QAction>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <pugixml.hpp>

#include "ClsChartPlot.h"
#include "ClsColorText.h"
#include "ClsTagTree.h"
#include "ClsTrace.h"
#include "ClsViewLayout.h"
#include "FormViewer.h"
#include "QVGuid.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "QVViewContract.h"

namespace {

void Add(pugi::xml_node node, const char* name, const std::string& text) {
    AddLayoutText(node, name, text);
}

void AddInt(pugi::xml_node node, const char* name, long long value) {
    AddLayoutInt(node, name, value);
}

void AddFlag(pugi::xml_node node, const char* name, bool value) {
    AddLayoutFlag(node, name, value);
}

void AddFixed(pugi::xml_node node, const char* name, double value) {
    AddLayoutFixed(node, name, value);
}

std::string Numbered(const char* name, int n) {
    return name + std::to_string(n);
}

} // namespace

void TfrmViewer::WriteLayout(pugi::xml_node node) const {
    WriteWindowLayout(node, *this);
    AddInt(node, "ListHeight", FListHeight);
    AddFlag(node, "ListView", btnShowList->isChecked());
    AddInt(node, "Hour", FConfig.Hour);
    AddInt(node, "Min", FConfig.Min);
    AddInt(node, "XAxisMode", FConfig.XAxisMode);
    if (FConfig.XAxisMode == xmBuffer) {
        Add(node, "XMin", GeneralText(FConfig.XMin));
        Add(node, "XMax", GeneralText(FConfig.XMax));
        Add(node, "XTitle", FConfig.XTitle);
    } else {
        AddInt(node, "Sec", FConfig.Sec);
        AddInt(node, "Format_Idx", FConfig.Format_Idx);
        Add(node, "Format", FTimeFormat);
    }
    AddFixed(node, "LeftMin", FConfig.LeftMin);
    AddFixed(node, "LeftMax", FConfig.LeftMax);
    AddFixed(node, "RightMin", FConfig.RightMin);
    AddFixed(node, "RightMax", FConfig.RightMax);
    AddFixed(node, "LeftGrid", FConfig.LeftGrid);
    AddFixed(node, "RightGrid", FConfig.RightGrid);
    AddFlag(node, "LeftInverted", FConfig.LeftInverted);
    AddFlag(node, "RightInverted", FConfig.RightInverted);
    AddInt(node, "LineThick", FConfig.LineThick);
    AddFlag(node, "ShowPoint", FConfig.ShowPoint);
    AddInt(node, "PointStyle", FConfig.PointStyle);
    AddInt(node, "PointSize", FConfig.PointSize);
    AddFlag(node, "ShowData", FConfig.ShowData);
    AddInt(node, "DIAxis", FConfig.DIAxis);
    AddInt(node, "Interval", UpdateInterval());
    AddFlag(node, "ShowTagName", ShowTagName1->isChecked());
    AddFlag(node, "ShowTagCheck", ShowTagVisible1->isChecked());
    AddFlag(node, "ShowFlowTagName", ShowFlowTagName1->isChecked());
    AddFlag(node, "ShowFlowTagValue", ShowFlowValue1->isChecked());
    AddFlag(node, "LeftAxisAutomatic", FConfig.LeftAxisAutomatic);
    AddFlag(node, "RightAxisAutomatic", FConfig.RightAxisAutomatic);
    Add(node, "LeftAxisTitle", FConfig.LeftAxisTitle);
    Add(node, "RightAxisTitle", FConfig.RightAxisTitle);
    AddInt(node, "ThemeIndex", FConfig.ThemeIndex);
    pugi::xml_node bands = node.append_child("ColorBandTool");
    for (const TQVColorBand& band : FConfig.Bands) {
        pugi::xml_node b = bands.append_child("ColorBand");
        Add(b, "Name", band.Name);
        Add(b, "Color", ColorToString(band.Color));
        AddInt(b, "Axis", band.Axis);
        AddInt(b, "Transparent", band.Transparent);
        AddFixed(b, "Start", band.Start);
        AddFixed(b, "Stop", band.Stop);
    }
    for (int n = 1; n <= AuxLineCount; ++n) {
        const TAuxLine& line = FConfig.Aux[n - 1];
        AddFlag(node, Numbered("AuxShow_", n).c_str(), line.Show);
        Add(node, Numbered("AuxColor_", n).c_str(), ColorToString(line.Color));
        AddInt(node, Numbered("AuxWidth_", n).c_str(), line.Width);
        AddFixed(node, Numbered("AuxYValue_", n).c_str(), line.YValue);
        AddFlag(node, Numbered("AuxEachColor_", n).c_str(), line.EachColor);
        Add(node, Numbered("AuxChangeColor_", n).c_str(), ColorToString(line.ChangeColor));
    }
    for (int i = 0; i < PlotPane::ColumnCount; ++i)
        AddInt(node, Numbered("Column_", i).c_str(), vst->columnWidth(i));
    pugi::xml_node list = node.append_child("DAQList");
    const bool designed = RunMode == 2 && ParentInDesign(this) && parentWidget()->parentWidget();
    for (const auto& row : FRows) {
        pugi::xml_node daq = list.append_child("DAQ");
        AddInt(daq, "Axis", row->Axis);
        Add(daq, "Color", ColorToString(row->Color));
        AddInt(daq, "FlowLeft", row->FlowLeft);
        const TIOList* io = row->IO();
        Add(daq, "MapID", MapIDText(io));
        if (designed && io)
            Add(daq, "GUID", GuidToText(io->Guid));
    }
}

void TfrmViewer::ReadLayout(pugi::xml_node node) {
    std::vector<std::string> problems;
    TLayoutReader in(node);
    in.Problems = &problems;
    {
        const TUpdateLock lock(this);
        const TUpdateLock listLock(vst);

        ReadWindowLayout(in, *this);
        FHost.RepaintViewNode();
        btnShowList->setChecked(in.Int("ListView", 0) != 0);
        pnlList->setVisible(btnShowList->isChecked());
        const int listHeight = in.Int("ListHeight", 0);
        if (listHeight > 0)
            SetListHeight(listHeight);

        FConfig.XAxisMode = in.Int("XAxisMode", 0) == xmBuffer ? xmBuffer : xmTime;
        if (FConfig.XAxisMode == xmBuffer) {
            FConfig.XMin = in.Real("XMin", 0);
            FConfig.XMax = in.Real("XMax", 0);
            FConfig.XTitle = in.Text("XTitle");
            SetTimeFormat(FTimeFormat);
            Chart1->xAxis->setLabel(QString::fromStdString(FConfig.XTitle));
            btnSimpleXInit->show();
        } else {
            FConfig.Hour = std::max(0, in.Int("Hour", 0));
            FConfig.Min = std::max(0, in.Int("Min", 0));
            FConfig.Sec = std::max(0, in.Int("Sec", 0));
            FConfig.Format_Idx = std::clamp(in.Int("Format_Idx", 0), 0, TimeFormatCount - 1);
            const std::string format = in.Text("Format");
            SetTimeFormat(format.empty() ? TimeFormatText(FConfig.Format_Idx) : format);
            btnSimpleXInit->hide();
        }
        FConfig.SetWindowStartingNow(FConfig.WindowStart);

        FConfig.LeftMin = in.Real("LeftMin", TGraphConfig().LeftMin);
        FConfig.LeftMax = in.Real("LeftMax", TGraphConfig().LeftMax);

        // Group 1 ends at its first value that does not convert; what was read before stays.
        bool leftAuto = FConfig.LeftAxisAutomatic, rightAuto = FConfig.RightAxisAutomatic;
        std::string leftTitle = FConfig.LeftAxisTitle, rightTitle = FConfig.RightAxisTitle;
        [&] {
            const auto rightMin = in.TryReal("RightMin");
            if (!rightMin)
                return;
            FConfig.RightMin = *rightMin;
            const auto rightMax = in.TryReal("RightMax");
            if (!rightMax)
                return;
            FConfig.RightMax = *rightMax;
            const auto la = in.TryInt("LeftAxisAutomatic");
            if (!la)
                return;
            leftAuto = *la != 0;
            const auto ra = in.TryInt("RightAxisAutomatic");
            if (!ra)
                return;
            rightAuto = *ra != 0;
            leftTitle = in.Text("LeftAxisTitle");
            rightTitle = in.Text("RightAxisTitle");
            const auto li = in.TryInt("LeftInverted");
            if (!li)
                return;
            FConfig.LeftInverted = *li != 0;
            const auto ri = in.TryInt("RightInverted");
            if (!ri)
                return;
            FConfig.RightInverted = *ri != 0;
        }();
        // Group 2 likewise.
        if (const auto leftGrid = in.TryReal("LeftGrid")) {
            FConfig.LeftGrid = *leftGrid;
            if (const auto rightGrid = in.TryReal("RightGrid"))
                FConfig.RightGrid = *rightGrid;
        }
        FConfig.LeftAxisAutomatic = leftAuto;
        FConfig.RightAxisAutomatic = rightAuto;
        FConfig.LeftAxisTitle = leftTitle;
        FConfig.RightAxisTitle = rightTitle;

        FConfig.DIAxis = std::clamp(in.Int("DIAxis", 30), 0, 100);
        FConfig.LineThick = std::max(1, in.Int("LineThick", 1));
        FConfig.ShowPoint = in.Int("ShowPoint", 1) != 0;
        FConfig.PointStyle = in.Int("PointStyle", 0);
        FConfig.PointSize = std::max(1, in.Int("PointSize", 2));
        FConfig.ShowData = in.Int("ShowData", 0) != 0;
        ShowTagName1->setChecked(in.Int("ShowTagName", 0) != 0);
        ShowTagVisible1->setChecked(in.Int("ShowTagCheck", 1) != 0);
        FConfig.ShowFlowTagName = in.Int("ShowFlowTagName", 0) != 0;
        FConfig.ShowFlowTagValue = in.Int("ShowFlowTagValue", 1) != 0;
        const int theme = in.Int("ThemeIndex", 0);
        if (theme < 0 || theme >= int(FConfig.Themes.size())) {
            in.Note("ThemeIndex");
            FConfig.ThemeIndex = 0;
        } else {
            FConfig.ThemeIndex = theme;
        }

        for (int n = 1; n <= AuxLineCount; ++n) {
            TAuxLine line;
            const std::string color = Numbered("AuxColor_", n), yValue = Numbered("AuxYValue_", n);
            const std::string each = Numbered("AuxEachColor_", n), change = Numbered("AuxChangeColor_", n);
            line.Show = in.Int(Numbered("AuxShow_", n), 1) != 0;
            const auto c = in.TryColor(color);
            line.Width = in.Int(Numbered("AuxWidth_", n), 2);
            const auto y = in.TryReal(yValue);
            std::optional<int32_t> eachFlag = 0;
            if (in.Has(each))
                eachFlag = in.TryInt(each);
            std::optional<TColor> changeColor = 255;
            if (in.Has(change))
                changeColor = in.TryColor(change);
            if (c && y && eachFlag && changeColor) {
                line.Color = *c;
                line.YValue = *y;
                line.EachColor = *eachFlag != 0;
                line.ChangeColor = *changeColor;
            } else {
                line = TAuxLine();
                line.ChangeColor = 255;
            }
            FConfig.Aux[n - 1] = line;
        }

        ShowData1->setChecked(FConfig.ShowData);
        ShowPoint1->setChecked(FConfig.ShowPoint);
        Chart1->legend->setVisible(ShowTagName1->isChecked());
        ShowFlowTagName1->setChecked(FConfig.ShowFlowTagName);
        ShowTagVisible1->setEnabled(ShowTagName1->isChecked());
        ShowFlowValue1->setEnabled(ShowFlowTagName1->isChecked());
        ShowFlowValue1->setChecked(FConfig.ShowFlowTagValue);
        YAutoScale1->setChecked(FConfig.LeftAxisAutomatic);
        RightYAxisAutoScale1->setChecked(FConfig.RightAxisAutomatic);
        SetUpdateInterval(in.Int("Interval", 1000));

        for (int i = 0; i < PlotPane::ColumnCount; ++i) {
            const int w = in.Int(Numbered("Column_", i), PlotPane::ColumnWidths[i]);
            vst->setColumnWidth(i, w > 0 ? w : PlotPane::ColumnWidths[i]);
        }

        EnsureLaidOut(); // the flow labels are placed by the chart rectangle's width
        int rowNumber = 0;
        for (pugi::xml_node daq : node.child("DAQList").children("DAQ")) {
            TLayoutReader row(daq);
            row.Problems = &problems;
            row.Prefix = "DAQ " + std::to_string(++rowNumber) + " ";
            const int flowLeft = row.Int("FlowLeft", PlotPane::FlowLabelMinLeft);
            const auto color = row.TryColor("Color");
            TLinkIOData* record = nullptr;
            QPersistentModelIndex sourceNode;
            if (RunMode == 2) {
                if (row.Has("GUID"))
                    record = FindDesignTagByGuid(DesignTree(), row.Text("GUID"));
            } else if (row.Has("MapID")) {
                QModelIndex found;
                record = FindTagNode(FTagTree, row.Text("MapID"), &found);
                sourceNode = found;
            } else {
                const int level = row.Has("DAQLevel") ? row.Int("DAQLevel", 0) : 0;
                const int index = row.Has("DAQIndex") ? row.Int("DAQIndex", 0) : 0;
                record =
                    FindTagByAddress(row.Text("Vendor"), row.Text("Name"), row.Int("IO", -1),
                                     row.Text("Address"), row.Text("TagName"), level, index, &sourceNode);
            }
            if (!record)
                continue; // the tag is gone: the next save writes the reduced list
            TLinkIOData2* added = AddTagRow(record, color.value_or(PlotPane::RowColor(SeriesCount())), false);
            if (!added)
                continue;
            added->SourceNode = sourceNode;
            added->Axis = row.Int("Axis", 0) != 0 ? 1 : 0;
            const int labelWidth =
                QFontMetrics(added->FlowLabel->font()).horizontalAdvance(added->FlowLabel->text());
            int place = flowLeft;
            if (flowLeft < PlotPane::FlowLabelMinLeft)
                place = PlotPane::FlowLabelMinLeft;
            else if (MainRect()->rect().width() + labelWidth < 2 * flowLeft)
                place = labelWidth;
            added->FlowLeft = place;
            added->FlowLabel->position->setCoords(place, added->FlowLabel->position->coords().y());
        }

        int bandNumber = 0;
        for (pugi::xml_node b : node.child("ColorBandTool").children("ColorBand")) {
            TLayoutReader band(b);
            band.Problems = &problems;
            band.Prefix = "ColorBand " + std::to_string(++bandNumber) + " ";
            TQVColorBand read;
            read.Name = band.Text("Name");
            read.Color = band.TryColor("Color").value_or(read.Color);
            read.Axis = band.Int("Axis", 0);
            read.Transparent = std::clamp(band.Int("Transparent", 50), 0, 100);
            read.Start = band.Real("Start", 0);
            read.Stop = band.Real("Stop", 0);
            FConfig.Bands.push_back(read);
        }

        ApplyColorBands();
        for (const auto& row : FRows) {
            row->Checked = row->Series->visible();
            const QCPAxis* valueAxis = row->Axis != 0 ? Chart1->yAxis2 : Chart1->yAxis;
            row->Series->setValueAxis(const_cast<QCPAxis*>(valueAxis));
        }
        LayoutDigitalAxes();
        ApplyAxes();
        ApplyTheme(FConfig.ThemeIndex);
        ShowFlowLabels(FConfig.ShowFlowTagName);
        Chart1->xAxis->setRange(XKeyMin(), XKeyMax());
        Rows->Reset();
    }
    FLayoutProblems = ReportLayoutProblems(this, "graph", problems);
    RefreshChart();
}
