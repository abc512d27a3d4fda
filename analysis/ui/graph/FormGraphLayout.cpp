// The time-trend chart's "UI" element of the project file: its settings, view state, reference
// lines, column widths and channels, written and read back.
#include <QAction>
#include <QHeaderView>
#include <QSplitter>
#include <QToolButton>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsColorText.h"
#include "ClsLayoutEntries.h"
#include "ClsLensTreeView.h"
#include "ClsProjectFile.h"
#include "ClsViewText.h"
#include "FormGraph.h"

namespace lens {

namespace {

// Indexed by column number. LoadLayout falls back on these when a Column_ element is absent or no
// number, and stops at ten columns so as not to read past the end.
constexpr int DefaultColumnWidths[10] = {50, 20, 40, 100, 180, 70, 60, 70, 70, 80};

// Appends without looking for an element of the same name. A second one would be written but not
// read, as the reader takes the first child of a name.
void Add(pugi::xml_node ui, const char* name, const std::string& value) {
    ui.append_child(name).text().set(value.c_str());
}
// A literal 0 could also become a string through a null pointer; the conversion to int64_t ranks
// higher, so it lands here.
void Add(pugi::xml_node ui, const char* name, int64_t value) {
    Add(ui, name, std::to_string(value));
}
std::string Real(double value) {
    return FixedText(value, 2, 10);
}

// The readers of the element texts: an absent element reads as empty text.
struct TNodeReader {
    pugi::xml_node Node;
    std::string Text(const char* name) const { return Node.child(name).text().get(); }
    // The fallback covers an absent element and an unreadable number alike. The overloads that
    // return an optional let the caller skip the assignment instead.
    int32_t Int(const char* name, int32_t fallback) const { return ParseInt(Text(name)).value_or(fallback); }
    std::optional<int32_t> Int(const char* name) const { return ParseInt(Text(name)); }
    std::optional<double> Real(const char* name) const { return ParseReal(Text(name)); }
};

// Leaves the window drawing again on every way out.
struct TDrawAgain {
    QWidget* Window;
    ~TDrawAgain() { Window->setUpdatesEnabled(true); }
};

} // namespace

// Appends to the given element, which should therefore come without these children. Values come
// from the record, the menu marks and the widgets themselves; LoadLayout finds them by name, so
// their order does not matter to it.
void TfrmGraph::SaveLayout(pugi::xml_node ui) {
    const QRect place = ClientGeometry();
    Add(ui, "ID", 1);
    if (Vertical()) // a reader that knows only ID 1 opens it as a trend chart
        Add(ui, ChartKindElement, VerticalChartKind);
    Add(ui, "Caption", windowTitle().toStdString());
    Add(ui, "Align", 0);
    Add(ui, "Height", place.height());
    Add(ui, "Width", place.width());
    Add(ui, "Left", place.left());
    Add(ui, "Top", place.top());
    Add(ui, "Tag", Tag);
    Add(ui, "ListHeight", ListHeight());
    Add(ui, "ListView", btnShowList->isChecked() ? 1 : 0);
    Add(ui, "LeftMin", Real(LeftMin));
    Add(ui, "LeftMax", Real(LeftMax));
    Add(ui, "RightMin", Real(RightMin));
    Add(ui, "RightMax", Real(RightMax));
    Add(ui, "LineThick", Config.LineThick);
    Add(ui, "ShowPoint", Config.ShowPoint ? 1 : 0);
    Add(ui, "PointStyle", Config.PointStyle);
    Add(ui, "PointSize", Config.PointSize);
    Add(ui, "ShowData", Config.ShowData ? 1 : 0);
    Add(ui, "DIAxis", Config.DIAxis);
    Add(ui, "ShowTagName", ShowTagName1->isChecked() ? 1 : 0);
    Add(ui, "ShowTagCheck", ShowTagVisible1->isChecked() ? 1 : 0);
    Add(ui, "ShowFlowTagName", ShowFlowTagName1->isChecked() ? 1 : 0);
    Add(ui, "ShowFlowTagValue", ShowFlowValue1->isChecked() ? 1 : 0);
    const TLayoutAxes axes = LayoutAxes();
    Add(ui, "LeftAxisAutomatic", axes.LeftAuto ? 1 : 0);
    Add(ui, "RightAxisAutomatic", axes.RightAuto ? 1 : 0);
    Add(ui, "LeftAxisTitle", axes.LeftTitle);
    Add(ui, "RightAxisTitle", axes.RightTitle);
    Add(ui, "LeftInverted", Config.LeftInverted ? 1 : 0);
    Add(ui, "RightInverted", Config.RightInverted ? 1 : 0);
    Add(ui, "Hour", Span.Hour);
    Add(ui, "Min", Span.Min);
    Add(ui, "Sec", Span.Sec);
    Add(ui, "Format_Idx", FormatIdx);
    Add(ui, "Format", FTicker->Pattern().toStdString());
    Add(ui, "LegendPosMode", Config.LegendPosition);
    if (WritesLegendPlace()) {
        Add(ui, "LegendCustomPosX", Config.LegendLeft);
        Add(ui, "LegendCustomPosY", Config.LegendTop);
        Add(ui, "LegendCustomPos", Config.LegendCustom ? 1 : 0);
    }
    // Elements count from 1, the array from 0: Lines[0] is written as AuxShow_1, AuxColor_1 and so
    // on. LoadLayout uses the same shift.
    for (size_t n = 0; n < Config.Lines.size(); ++n) {
        const TReferenceLine& line = Config.Lines[n];
        const std::string k = std::to_string(n + 1);
        Add(ui, ("AuxShow_" + k).c_str(), line.Shown ? 1 : 0);
        Add(ui, ("AuxColor_" + k).c_str(), ColorToString(line.Colour));
        Add(ui, ("AuxWidth_" + k).c_str(), line.Width);
        Add(ui, ("AuxYValue_" + k).c_str(), Real(line.Y));
    }
    for (int j = 0; j < Model->columnCount(); ++j)
        Add(ui, ("Column_" + std::to_string(j)).c_str(), vst->header()->sectionSize(j));
    Add(ui, "ReportIncludeDateTime", Config.ReportDateTime ? 1 : 0);
    pugi::xml_node list = ui.append_child("DAQList");
    for (int i = 0; i < FChannels.count; ++i) {
        const TDAQData_Info& entry = *FChannels[i];
        if (!WriteDAQInfo(list, entry))
            continue;
        // The chart's entries lead with their axis and colour; the recorders' Ch reads "1".
        pugi::xml_node info = list.last_child();
        // Each attribute is put in front of those present, so Color goes first and Axis second to
        // end up as Axis, Color.
        info.prepend_attribute("Color").set_value(ColorToString(TColor(entry.Colour)).c_str());
        info.prepend_attribute("Axis").set_value(entry.Axis);
        // On a missing prjinfo or Ch, pugixml's null handles make this do nothing; no attribute is
        // created.
        if (entry.Type == stLPX160 || entry.Type == stLPX1600)
            info.child("prjinfo").attribute("Ch").set_value("1");
    }
}

// Restores the settings first and the channels last, since adding channels rescales the automatic
// axes and needs flags and ranges in place. With includeSources off, no channel is added and just
// their colours are collected. Entries that cannot be matched leave a line in LayoutNotes and
// loading goes on.
void TfrmGraph::LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) {
    setUpdatesEnabled(false);
    TDrawAgain drawAgain{this};
    const TNodeReader r{ui};
    // 2. window
    const std::string caption = r.Text("Caption");
    setWindowTitle(QString::fromStdString(caption));
    // The caption is also the chart's name, which PrintClick prints as the report title.
    Config.Name = caption;
    SetClientGeometry(QRect(r.Int("Left", 0), r.Int("Top", 0), r.Int("Width", 300), r.Int("Height", 300)));
    Tag = r.Int("Tag", 0);
    (void)r.Int("Align", 0); // the windows are not aligned in their work space
    SetListHeight(r.Int("ListHeight", 0));
    const bool listShown = r.Int("ListView", 0) != 0;
    {
        // Blocked so that setting the mark does not run what is connected to the button; the
        // list's visibility is set directly below.
        const QSignalBlocker block(btnShowList);
        btnShowList->setChecked(listShown);
    }
    vst->setVisible(listShown);
    // 3. the left range; one that is no number leaves the axis as it is (said when it was written),
    // the rest is read
    const std::optional<double> leftMin = r.Real("LeftMin"), leftMax = r.Real("LeftMax");
    // Both ends must be numbers, so the range is never half old and half new. With LeftMin "0" and
    // LeftMax "abc" both old values stay and a note is added; with both elements absent the old
    // values stay without a note.
    if (leftMin && leftMax) {
        LeftMin = *leftMin;
        LeftMax = *leftMax;
    } else if (ui.child("LeftMin") || ui.child("LeftMax")) {
        LayoutNotes.push_back("its left axis range (LeftMin \"" + r.Text("LeftMin") + "\", LeftMax \"" +
                              r.Text("LeftMax") + "\") is not a number; the axis keeps " + Real(LeftMin) +
                              " to " + Real(LeftMax) + ".");
    }
    ValueRangeChosen(); // a loaded chart keeps its axes as they were saved
    // 4. guarded blocks A to D
    LoadAxisBlocks(r.Node);
    // 5.
    SetAutoScaleMarks();
    // 6. the record's layout-only fields
    Config.DIAxis = r.Int("DIAxis", 30);
    Config.LineThick = r.Int("LineThick", 1);
    Config.ShowPoint = r.Int("ShowPoint", 0) != 0;
    Config.PointStyle = r.Int("PointStyle", 0);
    // At least 1: a stored 0 or -3 becomes 1, while an absent element gives 2.
    Config.PointSize = std::max(1, r.Int("PointSize", 2));
    Config.ShowData = r.Int("ShowData", 0) != 0;
    // 7.
    ShowTagName1->setChecked(r.Int("ShowTagName", 0) != 0);
    ShowTagVisible1->setChecked(r.Int("ShowTagCheck", 1) != 0);
    // 8. block E
    Config.ReportDateTime = r.Int("ReportIncludeDateTime").value_or(1) != 0;
    // 9. span and time format
    Span.Hour = r.Int("Hour", 0);
    Span.Min = r.Int("Min", 0);
    Span.Sec = r.Int("Sec", 0);
    // The index is just kept here; the pattern in use comes from the Format text.
    FormatIdx = r.Int("Format_Idx", 0);
    SetTimeFormat(r.Text("Format"));
    // 10. reference lines, one guarded block each
    for (size_t n = 0; n < Config.Lines.size(); ++n) {
        const std::string k = std::to_string(n + 1);
        TReferenceLine& line = Config.Lines[n];
        line.Shown = r.Int(("AuxShow_" + k).c_str(), 1) != 0;
        const std::optional<TColor> colour = StringToColor(r.Text(("AuxColor_" + k).c_str()));
        const int32_t width = r.Int(("AuxWidth_" + k).c_str(), 2);
        const std::optional<double> y = r.Real(("AuxYValue_" + k).c_str());
        // Colour and Y value are both required, while a bad width alone falls back to 2. If either
        // is unreadable the whole line returns to its defaults, including the Shown flag read
        // above.
        if (colour && y) {
            line.Colour = *colour;
            line.Width = width;
            line.Y = *y;
        } else {
            line = TReferenceLine{};
        }
    }
    // 11. menu marks and the legend
    ShowData1->setChecked(Config.ShowData);
    // The marks repeat record fields loaded in step 6, so this has to stay below it.
    ShowPoint1->setChecked(Config.ShowPoint);
    ApplyLegendOfLayout();
    ShowFlowValue1->setEnabled(ShowFlowTagName1->isChecked());
    // 12. column widths
    for (int j = 0; j < Model->columnCount() && j < 10; ++j)
        vst->header()->resizeSection(j,
                                     r.Int(("Column_" + std::to_string(j)).c_str(), DefaultColumnWidths[j]));
    // 13. channels
    OwnColors.Clear();
    for (pugi::xml_node info : ui.child("DAQList").children("DAQInfo")) {
        // Colours are collected in file order. An entry without a readable colour adds nothing, so
        // OwnColors can be shorter than the channel list.
        if (!includeSources) {
            if (pugi::xml_attribute colour = info.attribute("Color"))
                if (const std::optional<TColor> c = StringToColor(colour.value()))
                    OwnColors.Add(*c);
            continue;
        }
        // Without a tree there is nothing to match against; the entry is passed over without a
        // note.
        if (!sourceTree || !sourceTree->NodeModel())
            continue;
        TNodeTreeModel& channels = *sourceTree->NodeModel();
        TTreeNode* found = FindDAQInfo(channels, info);
        auto* matched = found ? Record<TDAQData_Info>(found) : nullptr;
        if (!matched) {
            LayoutNotes.push_back(MissingChannelNote(info));
            continue;
        }
        // Axis and colour are written into the tree's own record, ahead of AddChannels, so that
        // the channel arrives with them. A missing attribute leaves the record's value; an Axis
        // that is no number gives 0, an unreadable colour changes nothing.
        if (pugi::xml_attribute axis = info.attribute("Axis"))
            matched->Axis = ParseInt(axis.value()).value_or(0);
        if (pugi::xml_attribute colour = info.attribute("Color"))
            if (const std::optional<TColor> c = StringToColor(colour.value()))
                matched->Colour = uint32_t(*c);
        // AddChannels works from the tree's selection. Clearing it first leaves this one channel
        // selected, so earlier ones are not offered again and the file's order is kept. The user's
        // own selection is lost.
        sourceTree->clearSelection();
        sourceTree->selectionModel()->select(channels.IndexOf(found),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        AddChannels(sourceTree);
    }
    // 14., 15.
    ArrangeDigitalAxes();
    // Runs once after the loop, when the channels are in and the digital axes stand again after
    // SetTimeFormat cleared them.
    PlaceChannelsOnAxes();
}

// ---- the parts the vertical chart replaces

int TfrmGraph::ListHeight() const {
    // A widget is not visible while its window is hidden, even if the list is switched on. In that
    // case the height comes from the splitter's second share, or 0 if there is none.
    return vst->isVisible() || !btnShowList->isChecked() ? vst->height() : Splitter1->sizes().value(1);
}

// Zero, which LoadLayout passes for an absent height, and negative values leave the splitter
// alone.
void TfrmGraph::SetListHeight(int height) {
    if (height <= 0)
        return;
    QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // With shares 380 and 120, a height of 200 gives 300 and 200. A height of 600 does not fit
    // into 500, so the upper part keeps 380 and Qt scales 380 and 600 down to the room there is.
    if (total > height)
        Splitter1->setSizes({total - height, height});
    else
        Splitter1->setSizes({std::max(1, sizes.value(0)), height});
}

// Titles are taken from the axis labels as shown, the automatic flags from the record.
TfrmGraph::TLayoutAxes TfrmGraph::LayoutAxes() const {
    return {Config.LeftAuto, Config.RightAuto, ValueAxis()->label().toStdString(),
            Chart1->yAxis2->label().toStdString()};
}

// Each lambda is one guarded block: its return leaves that block alone and the next one still
// runs. Values assigned before the return stay.
void TfrmGraph::LoadAxisBlocks(pugi::xml_node ui) {
    const TNodeReader r{ui};
    if (Vertical()) {
        // the right values stay in the window; only the left ones meet the bottom axis
        [&] {
            const std::optional<double> min = r.Real("RightMin");
            if (!min)
                return;
            // Taken over even if RightMax turns out to be unreadable; RightMax then keeps its old
            // value.
            RightMin = *min;
            const std::optional<double> max = r.Real("RightMax");
            if (max)
                RightMax = *max;
        }();
        if (const std::optional<int32_t> left = r.Int("LeftAxisAutomatic"))
            Config.LeftAuto = *left != 0;
        ApplyLeftRange();
        // Titles have no guard: an absent element clears the title.
        Config.LeftTitle = r.Text("LeftAxisTitle");
        ValueAxis()->setLabel(QString::fromStdString(Config.LeftTitle));
        if (const std::optional<int32_t> left = r.Int("LeftInverted")) {
            Config.LeftInverted = *left != 0;
            ValueAxis()->setRangeReversed(Config.LeftInverted);
        }
        // The vertical chart ends here, so the record's right flags and title and the yAxis2
        // settings are not touched.
        return;
    }
    // A: the right range
    [&] {
        const std::optional<double> min = r.Real("RightMin");
        if (!min)
            return;
        RightMin = *min;
        const std::optional<double> max = r.Real("RightMax");
        if (!max)
            return;
        RightMax = *max;
        // Reached when both ends were numbers. With RightMin "5" and RightMax "x", RightMin
        // becomes 5 but the axis keeps its range.
        Chart1->yAxis2->setRange(RightMin, RightMax);
    }();
    // B: automatic scaling
    [&] {
        const std::optional<int32_t> left = r.Int("LeftAxisAutomatic");
        if (!left)
            return;
        Config.LeftAuto = *left != 0;
        const std::optional<int32_t> right = r.Int("RightAxisAutomatic");
        if (!right)
            return;
        Config.RightAuto = *right != 0;
    }();
    // the left range before the channels come (the automatic axes rescale when they do)
    ApplyLeftRange();
    // C: titles
    Config.LeftTitle = r.Text("LeftAxisTitle");
    Config.RightTitle = r.Text("RightAxisTitle");
    ValueAxis()->setLabel(QString::fromStdString(Config.LeftTitle));
    Chart1->yAxis2->setLabel(QString::fromStdString(Config.RightTitle));
    // D: inversion
    [&] {
        const std::optional<int32_t> left = r.Int("LeftInverted");
        if (!left)
            return;
        Config.LeftInverted = *left != 0;
        const std::optional<int32_t> right = r.Int("RightInverted");
        if (!right)
            return;
        Config.RightInverted = *right != 0;
        // The axes are turned when both flags could be read; otherwise they keep their direction.
        ValueAxis()->setRangeReversed(Config.LeftInverted);
        Chart1->yAxis2->setRangeReversed(Config.RightInverted);
    }();
}

// Copies the flags into the menu marks, so it has to follow LoadAxisBlocks. The vertical chart has
// its left mark set only.
void TfrmGraph::SetAutoScaleMarks() {
    YAutoScale1->setChecked(Config.LeftAuto);
    if (!Vertical())
        YAutoScaleRight1->setChecked(Config.RightAuto);
}

void TfrmGraph::SetTimeFormat(const std::string& pattern) {
    // The stacked axes keep the title while they stand; they are arranged again after this.
    FDigital->Clear(ValueAxis());
    // Ticker and axis title take the same pattern; SaveLayout reads it back from the ticker as
    // Format.
    FTicker->SetPattern(QString::fromStdString(pattern));
    TimeAxis()->setLabel(QString::fromStdString(TimeAxisTitle(pattern)));
}

void TfrmGraph::ApplyLegendOfLayout() {
    ApplyLegend();
}

// The series go to their axes before rescaling, so that each automatic axis is fitted to the
// series it carries. The queued replot merges with others pending until the event loop runs.
void TfrmGraph::PlaceChannelsOnAxes() {
    PlaceSeriesOnAxes();
    RescaleAuto();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace lens
