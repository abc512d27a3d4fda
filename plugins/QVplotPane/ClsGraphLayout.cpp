/*
 * Converts a graph's layout between an XML node and a TGraphLayout record. Read fetches values by
 * element name, replaces unusable ones with defaults and limits several to a range, then collects
 * the rows and bands from their own child lists. Notes about bad values go to the list that the
 * reader's Problems pointer names at that moment. Write emits the elements in an order of its own,
 * so the two sides must agree on names, not positions. A row's Address is read but not written
 * back.
 */
#include "ClsGraphLayout.h"

#include <algorithm>

#include "ClsColorText.h"

namespace {

// This wrapper and the next three share the shape (node, name, value), which lets AddIf take Add,
// AddFlag or AddFixed as its last argument.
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

// A value the record holds only when it was read (or the window has it).
template <typename T, typename TAdd>
void AddIf(pugi::xml_node node, const char* name, const std::optional<T>& value, TAdd add) {
    if (value)
        add(node, name, *value);
}

std::string Numbered(const char* name, int n) {
    return name + std::to_string(n);
}

// Group 1 ends at its first value that does not convert; what was read before stays.
void ReadAxisGroup(TLayoutReader& in, TGraphLayout& layout) {
    // Assigns and tests in one step, so a failed value leaves its field empty. Each return also
    // leaves all later fields of the group empty: a bad RightMax keeps RightMin but drops the
    // automatic flags, the titles and the inverted flags.
    if (!(layout.RightMin = in.TryReal("RightMin")))
        return;
    if (!(layout.RightMax = in.TryReal("RightMax")))
        return;
    const auto la = in.TryInt("LeftAxisAutomatic");
    if (!la)
        return;
    layout.LeftAxisAutomatic = *la != 0;
    const auto ra = in.TryInt("RightAxisAutomatic");
    if (!ra)
        return;
    layout.RightAxisAutomatic = *ra != 0;
    // The titles cannot end the group themselves, but they are reached only when both automatic
    // flags have converted.
    layout.LeftAxisTitle = in.Text("LeftAxisTitle");
    layout.RightAxisTitle = in.Text("RightAxisTitle");
    const auto li = in.TryInt("LeftInverted");
    if (!li)
        return;
    layout.LeftInverted = *li != 0;
    const auto ri = in.TryInt("RightInverted");
    if (!ri)
        return;
    layout.RightInverted = *ri != 0;
}

TAuxLine ReadAuxLine(TLayoutReader& in, int n) {
    TAuxLine line;
    const std::string color = Numbered("AuxColor_", n), yValue = Numbered("AuxYValue_", n);
    const std::string each = Numbered("AuxEachColor_", n), change = Numbered("AuxChangeColor_", n);
    // A missing AuxShow counts as shown here, although TAuxLine starts hidden; this takes effect
    // only if the checks below accept the line.
    line.Show = in.Int(Numbered("AuxShow_", n), 1) != 0;
    const auto c = in.TryColor(color);
    line.Width = in.Int(Numbered("AuxWidth_", n), 2);
    const auto y = in.TryReal(yValue);
    // A missing EachColor or ChangeColor is no failure and gives 0 or 255; only an element that is
    // present and does not convert empties the optional.
    std::optional<int32_t> eachFlag = 0;
    if (in.Has(each))
        eachFlag = in.TryInt(each);
    std::optional<TColor> changeColor = 255;
    if (in.Has(change))
        changeColor = in.TryColor(change);
    // These four values are accepted or refused together. One failure resets the whole line,
    // including the Show and Width already read, so it ends up hidden with width 2.
    if (c && y && eachFlag && changeColor) {
        line.Color = *c;
        line.YValue = *y;
        line.EachColor = *eachFlag != 0;
        line.ChangeColor = *changeColor;
    } else {
        line = TAuxLine();
        line.ChangeColor = 255;
    }
    return line;
}

TGraphLayoutRow ReadRow(pugi::xml_node daq, int number) {
    TGraphLayoutRow row;
    TLayoutReader in(daq);
    in.Prefix = "DAQ " + std::to_string(number) + " ";
    // Each read notes into the list set here at that moment, so the order of the reads below
    // matters: moving one past a later switch of Problems would file its note with values that
    // count under other conditions.
    in.Problems = &row.Problems;
    row.FlowLeft = in.Int("FlowLeft", PlotPane::FlowLabelMinLeft);
    row.Color = in.TryColor("Color");
    // Presence is kept apart from the text, so an element that exists but is empty is still
    // written back, while an absent one stays absent.
    row.HasGuid = in.Has("GUID");
    row.Guid = in.Text("GUID");
    row.HasMapID = in.Has("MapID");
    row.MapID = in.Text("MapID");
    in.Problems = &row.AddressProblems;
    row.Address = ReadTagAddressTexts(in);
    row.Address.Level = in.Int("DAQLevel", 0);
    row.Address.Index = in.Int("DAQIndex", 0);
    row.Address.IONumber = in.Int("IO", -1);
    in.Problems = &row.BoundProblems;
    row.Axis = in.Int("Axis", 0) != 0 ? 1 : 0;
    return row;
}

TQVColorBand ReadBand(pugi::xml_node b, int number, std::vector<std::string>& problems) {
    TLayoutReader in(b);
    in.Problems = &problems;
    in.Prefix = "ColorBand " + std::to_string(number) + " ";
    TQVColorBand band;
    band.Name = in.Text("Name");
    // A colour that does not convert leaves the band's initial 8421504.
    band.Color = in.TryColor("Color").value_or(band.Color);
    band.Axis = in.Int("Axis", 0);
    band.Transparent = std::clamp(in.Int("Transparent", 50), 0, 100);
    band.Start = in.Real("Start", 0);
    band.Stop = in.Real("Stop", 0);
    return band;
}

} // namespace

TGraphLayout TGraphLayout::Read(pugi::xml_node node) {
    TGraphLayout layout;
    TLayoutReader in(node);
    in.Problems = &layout.Problems;
    layout.Window = ReadWindowLayout(in);
    layout.ListView = in.Int("ListView", 0) != 0;
    layout.ListHeight = in.Int("ListHeight", 0);

    // Any mode other than xmBuffer is taken as time. Only the chosen mode's fields are read; those
    // of the other keep the record's initial values.
    layout.XAxisMode = in.Int("XAxisMode", 0) == xmBuffer ? xmBuffer : xmTime;
    if (layout.XAxisMode == xmBuffer) {
        layout.XMin = in.Real("XMin", 0);
        layout.XMax = in.Real("XMax", 0);
        layout.XTitle = in.Text("XTitle");
    } else {
        // A missing duration part reads as 0, so a node without any of the three gives a window of
        // 0 seconds, not the one minute a new TGraphConfig has.
        layout.Hour = std::max(0, in.Int("Hour", 0));
        layout.Min = std::max(0, in.Int("Min", 0));
        layout.Sec = std::max(0, in.Int("Sec", 0));
        layout.Format_Idx = std::clamp(in.Int("Format_Idx", 0), 0, TimeFormatCount - 1);
        layout.Format = in.Text("Format");
    }

    // Built only for its left limits, -50 and 200, so that these defaults are the ones a new
    // configuration uses.
    const TGraphConfig defaults;
    layout.LeftMin = in.Real("LeftMin", defaults.LeftMin);
    layout.LeftMax = in.Real("LeftMax", defaults.LeftMax);
    ReadAxisGroup(in, layout);
    // Group 2 likewise.
    if ((layout.LeftGrid = in.TryReal("LeftGrid")))
        layout.RightGrid = in.TryReal("RightGrid");

    layout.DIAxis = std::clamp(in.Int("DIAxis", 30), 0, 100);
    layout.LineThick = std::max(1, in.Int("LineThick", 1));
    layout.ShowPoint = in.Int("ShowPoint", 1) != 0;
    layout.PointStyle = in.Int("PointStyle", 0);
    layout.PointSize = std::max(1, in.Int("PointSize", 2));
    layout.ShowData = in.Int("ShowData", 0) != 0;
    layout.ShowTagName = in.Int("ShowTagName", 0) != 0;
    layout.ShowTagCheck = in.Int("ShowTagCheck", 1) != 0;
    layout.ShowFlowTagName = in.Int("ShowFlowTagName", 0) != 0;
    layout.ShowFlowTagValue = in.Int("ShowFlowTagValue", 1) != 0;
    const int theme = in.Int("ThemeIndex", 0);
    // An index outside the list is reset, not clamped: 2 becomes 0, not 1. The number itself
    // converted, so the note has to be added by hand.
    if (theme < 0 || theme >= ThemeCount) {
        in.Note("ThemeIndex");
        layout.ThemeIndex = 0;
    } else {
        layout.ThemeIndex = theme;
    }
    // Element names count from 1 and the array from 0: "AuxShow_1" belongs to Aux[0], the upper
    // line.
    for (int n = 1; n <= AuxLineCount; ++n)
        layout.Aux[n - 1] = ReadAuxLine(in, n);
    layout.Interval = in.Int("Interval", 1000);
    for (int i = 0; i < PlotPane::ColumnCount; ++i) {
        const int w = in.Int(Numbered("Column_", i), PlotPane::ColumnWidths[i]);
        // A width of 0 or less takes the column's standard width, so a column cannot come back
        // with no width.
        layout.ColumnWidths[i] = w > 0 ? w : PlotPane::ColumnWidths[i];
    }

    int rowNumber = 0;
    // In pugixml a missing child gives a null node whose child range is empty, so a layout without
    // DAQList simply has no rows.
    for (pugi::xml_node daq : node.child("DAQList").children("DAQ"))
        layout.Rows.push_back(ReadRow(daq, ++rowNumber));
    int bandNumber = 0;
    for (pugi::xml_node b : node.child("ColorBandTool").children("ColorBand"))
        layout.Bands.push_back(ReadBand(b, ++bandNumber, layout.BandProblems));
    return layout;
}

// The ColorBandTool and DAQList nodes are appended without a look for existing ones, and Read
// takes the first of each name. Writing twice into one node would therefore leave the older lists
// in effect.
void TGraphLayout::Write(pugi::xml_node node) const {
    WriteWindowLayout(node, Window);
    AddInt(node, "ListHeight", ListHeight);
    AddFlag(node, "ListView", ListView);
    AddInt(node, "Hour", Hour);
    AddInt(node, "Min", Min);
    AddInt(node, "XAxisMode", XAxisMode);
    if (XAxisMode == xmBuffer) {
        Add(node, "XMin", GeneralText(XMin));
        Add(node, "XMax", GeneralText(XMax));
        Add(node, "XTitle", XTitle);
    } else {
        AddInt(node, "Sec", Sec);
        AddInt(node, "Format_Idx", Format_Idx);
        Add(node, "Format", Format);
    }
    AddFixed(node, "LeftMin", LeftMin);
    AddFixed(node, "LeftMax", LeftMax);
    // Optional values that are empty produce no element, so a group cut short while reading is not
    // filled up with made-up values when it is saved.
    AddIf(node, "RightMin", RightMin, AddFixed);
    AddIf(node, "RightMax", RightMax, AddFixed);
    AddIf(node, "LeftGrid", LeftGrid, AddFixed);
    AddIf(node, "RightGrid", RightGrid, AddFixed);
    AddIf(node, "LeftInverted", LeftInverted, AddFlag);
    AddIf(node, "RightInverted", RightInverted, AddFlag);
    AddInt(node, "LineThick", LineThick);
    AddFlag(node, "ShowPoint", ShowPoint);
    AddInt(node, "PointStyle", PointStyle);
    AddInt(node, "PointSize", PointSize);
    AddFlag(node, "ShowData", ShowData);
    AddInt(node, "DIAxis", DIAxis);
    AddInt(node, "Interval", Interval);
    AddFlag(node, "ShowTagName", ShowTagName);
    AddFlag(node, "ShowTagCheck", ShowTagCheck);
    AddFlag(node, "ShowFlowTagName", ShowFlowTagName);
    AddFlag(node, "ShowFlowTagValue", ShowFlowTagValue);
    AddIf(node, "LeftAxisAutomatic", LeftAxisAutomatic, AddFlag);
    AddIf(node, "RightAxisAutomatic", RightAxisAutomatic, AddFlag);
    AddIf(node, "LeftAxisTitle", LeftAxisTitle, Add);
    AddIf(node, "RightAxisTitle", RightAxisTitle, Add);
    AddInt(node, "ThemeIndex", ThemeIndex);
    pugi::xml_node bands = node.append_child("ColorBandTool");
    for (const TQVColorBand& band : Bands) {
        pugi::xml_node b = bands.append_child("ColorBand");
        Add(b, "Name", band.Name);
        Add(b, "Color", ColorToString(band.Color));
        AddInt(b, "Axis", band.Axis);
        AddInt(b, "Transparent", band.Transparent);
        AddFixed(b, "Start", band.Start);
        AddFixed(b, "Stop", band.Stop);
    }
    for (int n = 1; n <= AuxLineCount; ++n) {
        const TAuxLine& line = Aux[n - 1];
        AddFlag(node, Numbered("AuxShow_", n).c_str(), line.Show);
        Add(node, Numbered("AuxColor_", n).c_str(), ColorToString(line.Color));
        AddInt(node, Numbered("AuxWidth_", n).c_str(), line.Width);
        AddFixed(node, Numbered("AuxYValue_", n).c_str(), line.YValue);
        AddFlag(node, Numbered("AuxEachColor_", n).c_str(), line.EachColor);
        Add(node, Numbered("AuxChangeColor_", n).c_str(), ColorToString(line.ChangeColor));
    }
    // A record whose widths were never set writes 0 here, which Read turns into the standard
    // width.
    for (int i = 0; i < PlotPane::ColumnCount; ++i)
        AddInt(node, Numbered("Column_", i).c_str(), ColumnWidths[i]);
    pugi::xml_node list = node.append_child("DAQList");
    for (const TGraphLayoutRow& row : Rows) {
        pugi::xml_node daq = list.append_child("DAQ");
        AddInt(daq, "Axis", row.Axis);
        // Leaving the element out keeps the colour unset on the next Read, so the row goes on
        // taking the colour of its place.
        if (row.Color)
            Add(daq, "Color", ColorToString(*row.Color));
        AddInt(daq, "FlowLeft", row.FlowLeft);
        if (row.HasMapID)
            Add(daq, "MapID", row.MapID);
        if (row.HasGuid)
            Add(daq, "GUID", row.Guid);
    }
}
