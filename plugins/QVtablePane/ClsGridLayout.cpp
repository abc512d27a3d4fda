/*
 * Turns the grid's XML node into a plain record and back. Read goes through a TLayoutReader whose
 * Problems pointer says which list receives the notes, so it is set before the first value is
 * read. Window values, font and columns share the record's list, while each row carries its own
 * two. What the node leaves out stays an unset optional or takes a default, and Write leaves unset
 * optionals out again. A row's Address is only read; Write identifies rows by MapID.
 */
#include "ClsGridLayout.h"

#include "ClsColorText.h"

using namespace TablePane;

namespace {

std::string Numbered(const char* name, int n) {
    return name + std::to_string(n);
}

TGridLayoutFont ReadFont(TLayoutReader& in, pugi::xml_node font) {
    TGridLayoutFont read;
    if (pugi::xml_attribute name = font.attribute("FontName"))
        read.Name = name.value();
    const int size = in.AttributeInt(font, "FontSize").value_or(10);
    // A size of zero or less falls back to 10, as a missing one does.
    read.Size = size > 0 ? size : 10;
    if (pugi::xml_attribute color = font.attribute("FontColor")) {
        read.Color = StringToColor(color.value());
        if (!read.Color)
            in.NoteText("Font FontColor", color.value());
    }
    read.Bold = in.AttributeInt(font, "FontBold").value_or(0) == 1;
    return read;
}

TGridLayoutRow ReadRow(pugi::xml_node daq, int number) {
    TGridLayoutRow row;
    TLayoutReader in(daq);
    // Starts the row's notes with its place in the list, counted from 1, as in "DAQ 3 ".
    in.Prefix = "DAQ " + std::to_string(number) + " ";
    in.Problems = &row.Problems;
    row.HasMapID = in.Has("MapID");
    row.MapID = in.Text("MapID");
    if (!row.HasMapID) {
        row.Address = ReadTagAddressTexts(in);
        row.Address.IONumber = in.Int("IO", -1);
        row.Address.Level = in.Int("DAQLevel", 0);
        row.Address.Index = in.Int("DAQIndex", 0);
    }
    if (in.Has("UserRowColor")) {
        // Switched before the colour is read, so that its notes land in the list that counts only
        // once the row is bound.
        in.Problems = &row.BoundProblems;
        row.UserColorSet = in.Int("UserRowColor", 0) != 0;
        row.UserColor = in.Int("RowColor", 0);
    }
    return row;
}

} // namespace

TGridLayoutRecord TGridLayoutRecord::Read(pugi::xml_node node) {
    TGridLayoutRecord layout;
    TLayoutReader in(node);
    in.Problems = &layout.Problems;
    layout.Window = ReadWindowLayout(in);
    layout.Interval = in.Int("Interval", IntervalDefaultMs);
    layout.ShowUpdate = in.Int("ShowUpdate", 1) != 0;
    if (pugi::xml_node font = node.child("Font"))
        layout.Font = ReadFont(in, font);
    for (int i = 0; i < ColumnCount; ++i) {
        const std::string name = Numbered("Column_", i);
        const int w = in.Int(name, LayoutColumnWidths[i]);
        // A width of 0 or less gives way to the column's default, so hiding a column goes through
        // Visible and not through a zero width.
        layout.Columns[i].Width = w > 0 ? w : LayoutColumnWidths[i];
        if (const auto visible = in.AttributeInt(node.child(name.c_str()), "Visible"))
            layout.Columns[i].Visible = *visible != 0;
    }
    int number = 0;
    // Without a DAQList, child returns a null node with an empty range, and the layout has no
    // rows.
    for (pugi::xml_node daq : node.child("DAQList").children("DAQ"))
        layout.Rows.push_back(ReadRow(daq, ++number));
    return layout;
}

// Appends without removing anything, so the node should not hold an earlier copy of these
// elements: Read would find the older Font and DAQList first.
void TGridLayoutRecord::Write(pugi::xml_node node) const {
    WriteWindowLayout(node, Window);
    AddLayoutInt(node, "Interval", Interval);
    AddLayoutFlag(node, "ShowUpdate", ShowUpdate);
    if (Font) {
        pugi::xml_node font = node.append_child("Font");
        if (Font->Name)
            font.append_attribute("FontName").set_value(Font->Name->c_str());
        font.append_attribute("FontSize").set_value(Font->Size);
        if (Font->Color)
            font.append_attribute("FontColor").set_value(*Font->Color);
        font.append_attribute("FontBold").set_value(Font->Bold ? "1" : "0");
    }
    for (int i = 0; i < ColumnCount; ++i) {
        pugi::xml_node column = node.append_child(Numbered("Column_", i).c_str());
        column.text().set(Columns[i].Width);
        if (Columns[i].Visible)
            column.append_attribute("Visible").set_value(*Columns[i].Visible ? "1" : "0");
    }
    pugi::xml_node list = node.append_child("DAQList");
    for (const TGridLayoutRow& row : Rows) {
        pugi::xml_node daq = list.append_child("DAQ");
        if (row.HasMapID)
            AddLayoutText(daq, "MapID", row.MapID);
        // An unset flag means the entry had no colour setting; one set to false is still written,
        // together with its colour.
        if (row.UserColorSet) {
            AddLayoutFlag(daq, "UserRowColor", *row.UserColorSet);
            AddLayoutInt(daq, "RowColor", row.UserColor);
        }
    }
}
