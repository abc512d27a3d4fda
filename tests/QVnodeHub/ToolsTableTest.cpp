// The value table of a unit: the formats of its cells, the table of a unit read over the bus, and
// its text, CSV, HTML and RTF exports and the clipboard, read back as an outside reader would.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsHubUnit.h"
#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsValueTable.h"
#include "FormParamUnitValue.h"
#include "NodeHubConst.h"
#include "ToolRig.h"

using namespace NodeHub;

namespace {

// Checks the value table from single cells up to a whole unit. The first tests hand TValueTable
// hand-made parameters and values, where type, decimal count and the Simple flag decide the text;
// TCell holds one such case. Build then puts the title rows before one row per parameter, and the
// To functions turn the rows into text, HTML or RTF. The last test runs the full path: a slave
// serves registers, the hub reads them, the form shows and exports them, and the files are read
// back after the form has closed.
struct TCell {
    const char* Case;
    int Type;
    int64_t Value;
    int Decimal;
    bool Simple;
    const char* Value2; // the value cell
    const char* Unit;
};

TEST(ValueTable, ValueCellsByDataType) {
    // Each integer is cut to the width of its type before it is printed: 16777214 is 2 less than
    // 2^24 and reads -2, 200 as Int8 is 200 - 256 = -56, and 70000 as UInt16 is 70000 - 65536 =
    // 4464. A decimal count of 1 divides by ten unless Simple says the value is scaled already. A
    // float arrives as its bit pattern, so 0x3FC00000 is 1.5.
    const TCell cases[] = {
        {"Int32 with a decimal", dtInt32, 2468, 1, false, "246.8", "C"},
        {"Int32 already scaled", dtInt32, 2468, 1, true, "2468.0", "C"},
        {"24-bit", dtInt24, 16777214, 0, false, "-2", "C"},
        {"24-bit with a decimal", dtInt24, 16777214, 1, false, "-0.2", "C"},
        {"Int8", dtInt8, 200, 0, false, "-56", "C"},
        {"UInt8", dtUInt8, 0x1FF, 0, false, "255", "C"},
        {"Int16", dtInt16, 65531, 0, false, "-5", "C"},
        {"UInt16", dtUInt16, 70000, 0, false, "4464", "C"},
        {"UInt32", dtUInt32, 0xFFFFFFFFLL, 0, false, "4294967295", "C"},
        {"Float by the row format", dtFloat, 0x3FC00000, 1, false, "1.5", "C"},
        {"UInt64 by the row format", dtUInt64, 5000000000LL, 0, false, "5000000000", "C"},
    };
    for (const TCell& c : cases) {
        // Names the failing case in the message, since all cases share the same two checks.
        SCOPED_TRACE(c.Case);
        TMBParamList p;
        p.ParamType = c.Type;
        p.Unit = "C";
        TParamValue v;
        v.Value = c.Value;
        v.Decimal = c.Decimal;
        v.Simple = c.Simple;
        std::string value, unit;
        TValueTable::GetValueText(p, v, value, unit);
        EXPECT_EQ(value, c.Value2);
        EXPECT_EQ(unit, c.Unit);
    }
}

TEST(ValueTable, ChoicesAndTexts) {
    TMBParamList list;
    list.ParamType = dtList;
    // Entries named "-" divide the list into sections: a, then b, then c and d. Values repeat
    // between sections, so a value has a meaning only together with its section.
    for (const auto& [name, value] : {std::pair{"a", 0}, {"-", 0}, {"b", 0}, {"-", 0}, {"c", 0}, {"d", 1}})
        list.AddListValue(name, value);
    TParamValue v;
    v.Value = 1;
    // Sections count from zero. Section 2 holds c = 0 and d = 1, so value 1 gives d. The unit
    // starts as "x" to show that a choice clears it.
    v.ListSelect = 2;
    std::string value, unit = "x";
    TValueTable::GetValueText(list, v, value, unit);
    EXPECT_EQ(value, "d") << "the list section";
    EXPECT_EQ(unit, "");
    v.ListSelect = 0;
    v.Value = 7;
    TValueTable::GetValueText(list, v, value, unit);
    EXPECT_EQ(value, "") << "no match";

    TMBParamList flag;
    flag.ParamType = dtBool;
    flag.AddListValue("Off", 0);
    flag.AddListValue("On", 1);
    // The value object is carried on from the list checks and still has ListSelect 0, the one
    // section of a list without dividers.
    v.Value = 1;
    TValueTable::GetValueText(flag, v, value, unit);
    EXPECT_EQ(value, "On");

    TMBParamList text;
    text.ParamType = dtInt16;
    // Display is used in place of the number, so the value 1 left from above does not appear.
    v.Decimal = -1;
    v.Display = "HHHH";
    TValueTable::GetValueText(text, v, value, unit);
    EXPECT_EQ(value, "HHHH") << "a negative decimal count shows the text";
}

TEST(ValueTable, RangeCell) {
    TMBParamList p;
    p.Unit = "C";
    TParamValue v;
    EXPECT_EQ(TValueTable::GetRangeText(p, v), "") << "no range";
    // Limits follow the same scaling as values: -10 and 50 with one decimal are -1.0 and 5.0, and
    // with Simple set they keep their size and only gain the decimal. A negative count prints
    // whole numbers.
    v.RangeSet = 1;
    v.Min = -10;
    v.Max = 50;
    v.Decimal = 1;
    EXPECT_EQ(TValueTable::GetRangeText(p, v), "-1.0 ~ 5.0 C");
    v.Simple = 1;
    EXPECT_EQ(TValueTable::GetRangeText(p, v), "-10.0 ~ 50.0 C");
    v.Decimal = -1;
    EXPECT_EQ(TValueTable::GetRangeText(p, v), "-10 ~ 50 C");
}

TEST(ValueTable, TitleBlockAndUnreadValues) {
    TDeviceXML device;
    ASSERT_TRUE(device.Load(ToolDeviceFile));
    TDeviceUnit unit(&device, 5, -1, -1, -1, "", nullptr, nullptr);
    // Attaches the device data. It has to come before the lines below, which use FDeviceBase and
    // the parameter values.
    unit.SetDevice(false);
    unit.FDeviceBase->ModelNames.Add("TC-200");
    unit.FDeviceBase->ModelNames.Add("TC-300");
    // The index counts from zero. TC-300 was added second yet is found at 2, so the list already
    // held one name before the two additions.
    unit.FModelIndex = 2;
    EXPECT_EQ(TValueTable::ModelName(unit), "TC-300") << "the third name";
    unit.FModelIndex = 3;
    EXPECT_EQ(TValueTable::ModelName(unit), "");
    // A name set on the unit itself wins over the list, even while the index points past its end.
    unit.FModelName = "TC-100X";
    EXPECT_EQ(TValueTable::ModelName(unit), "TC-100X");

    // Three states side by side: value 0 is left unread, value 1 is read, and value 2 is read but
    // disabled. Only the read and enabled one may show a number.
    unit.FParamValues[1]->ActState = TDeviceUnit::asDone;
    unit.FParamValues[1]->Value = 65531;
    unit.FParamValues[2]->ActState = TDeviceUnit::asDone;
    unit.FParamValues[2]->Enable = 0; // disabled by a rule
    // The time is passed in as text, so the title block can be compared exactly.
    const std::vector<TValueTableRow> rows = TValueTable::Build(unit, "2026-03-07 09:05:00");
    ASSERT_EQ(rows.size(), size_t(TValueTable::TitleRows) + 16);
    EXPECT_EQ(rows[0].Cells[1], "Parameters Value");
    EXPECT_EQ(rows[0].Height, 30);
    EXPECT_EQ(rows[3].Cells[2], "Quorvista Tests");
    EXPECT_EQ(rows[6].Cells[2], "5");
    EXPECT_EQ(rows[7].Cells[3], "msec");
    EXPECT_EQ(rows[11].Cells[2], "2026-03-07 09:05:00");
    EXPECT_EQ(rows[13].Cells[4], "Range");
    // The title block takes 14 rows, the last being the column headings, so parameter i stands in
    // row 14 + i.
    const TValueTableRow& unread = rows[14];
    EXPECT_EQ(unread.Cells[0], "1");
    EXPECT_EQ(unread.Cells[1], "Set Point");
    EXPECT_EQ(unread.Cells[2], "---");
    EXPECT_EQ(unread.Kind, TValueTableRow::rkNoValue);
    // 65531 as a signed 16-bit number is 65531 - 65536 = -5.
    EXPECT_EQ(rows[15].Cells[2], "-5");
    EXPECT_EQ(rows[15].Cells[4], "-100 ~ 100 degC");
    EXPECT_EQ(rows[16].Cells[2], "---") << "disabled";
}

TEST(ValueTable, ExportsQuoteAndEscapeTheirCells) {
    std::vector<TValueTableRow> rows(2);
    rows[0].Cells[1] = "Gain, fine";
    rows[0].Cells[2] = "say \"hi\"";
    rows[1].Cells[1] = "온도 <high>";
    rows[1].Cells[2] = "{a}\\";
    // With a comma as separator, a cell holding a comma or a quote is put in quotes and its inner
    // quotes are doubled. With a tab nothing is quoted. Empty cells are kept, so each row still
    // has five.
    EXPECT_EQ(TValueTable::ToText(rows, ','),
              ",\"Gain, fine\",\"say \"\"hi\"\"\",,\r\n,온도 <high>,{a}\\,,\r\n");
    EXPECT_EQ(TValueTable::ToText(rows, '\t'),
              "\tGain, fine\tsay \"hi\"\t\t\r\n\t온도 <high>\t{a}\\\t\t\r\n");
    EXPECT_NE(TValueTable::ToHtml(rows).find("<td>온도 &lt;high&gt;</td>"), std::string::npos);
    const std::string rtf = TValueTable::ToRtf(rows);
    // RTF takes each unit as a signed 16-bit number followed by a substitute character: U+C628 is
    // 50728, and 50728 - 65536 = -14808. Braces and backslashes get a backslash so that they do
    // not open or close a group.
    EXPECT_NE(rtf.find("\\u-14808?\\u-19516? <high>"), std::string::npos) << "UTF-16 units, signed";
    EXPECT_NE(rtf.find("\\{a\\}\\\\"), std::string::npos);
}

// ---- the table of a read unit ----

// The group structure of an RTF text: balanced braces and the number of table rows.
int RtfRows(const std::string& rtf, bool& balanced) {
    int depth = 0;
    balanced = rtf.rfind("{\\rtf1", 0) == 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // Skipping one character keeps \{ and \} out of the depth. For a control word this drops
        // only its first letter, which is never a brace.
        if (rtf[i] == '\\') {
            ++i; // an escaped character
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        // The depth may return to zero only at the end, with nothing but line ends after it. A
        // text such as {a}{b} is refused although its braces pair up.
        balanced =
            balanced && depth >= 0 &&
            (depth > 0 || i + 1 >= rtf.size() || rtf.find_first_not_of("\r\n", i + 1) == std::string::npos);
    }
    balanced = balanced && depth == 0;
    int rows = 0;
    // Searching for \row also finds \rowd, which starts a row definition. Only the row ends are
    // counted, so a definition and its end make one row.
    for (size_t at = rtf.find("\\row"); at != std::string::npos; at = rtf.find("\\row", at + 4))
        rows += rtf.compare(at, 5, "\\rowd") != 0;
    return rows;
}

TEST(ToolsTable, ListsTheValuesOfAReadUnitAndExportsThem) {
    // Each argument reads unit:address=value. 65531 is chosen to come back as -5, and the coil to
    // come back as a choice text.
    TToolSlave slave({"--hr", "1:100=250", "--hr", "1:101=65531", "--hr", "1:106=77", "--coil", "1:0=1"});
    ASSERT_TRUE(slave.Ready());
    TToolHub hub;
    // The order is fixed: the slave must be ready before the hub connects to its port, and the
    // unit must be read before its table is opened, or the cells would show ---.
    ASSERT_TRUE(hub.Start(slave.Port(), {1}));
    ASSERT_TRUE(hub.ReadAll(0));
    DriveModal(
        "frmParamUnitValue", [&] { hub.UnitMenu(0, utSaveValues); },
        [&](QWidget* w) {
            auto* form = static_cast<TfrmParamUnitValue*>(w);
            const std::vector<TValueTableRow>& rows = form->Rows();
            ASSERT_EQ(rows.size(), size_t(TValueTable::TitleRows) + 16);
            EXPECT_EQ(rows[4].Cells[2], "Tool Controller");
            EXPECT_EQ(rows[6].Cells[2], "1");
            const TValueTableRow& setPoint = rows[14];
            EXPECT_EQ(setPoint.Cells[1], "Set Point");
            EXPECT_EQ(setPoint.Cells[2], "250");
            EXPECT_EQ(setPoint.Cells[3], "degC");
            EXPECT_EQ(setPoint.Cells[4], "0 ~ 1000 degC");
            EXPECT_EQ(rows[15].Cells[2], "-5");
            EXPECT_EQ(rows[21].Cells[1], "Out 1");
            // The coil's 1 is shown through the parameter's choice list.
            EXPECT_EQ(rows[21].Cells[2], "On");
            w->resize(700, 820);
            w->grab().save(QString::fromStdString(ScreenshotPath("tools_value_table.png")));
            // The title band runs from white to grey, a value is drawn in green.
            auto* grid = w->findChild<QTreeView*>("vst");
            ASSERT_NE(grid, nullptr);
            const QImage cells = grid->viewport()->grab().toImage();
            // Column 4 lies away from the title text in column 1, so the two pixels show only the
            // shading, near white at the top and darker at the bottom. visualRect uses viewport
            // coordinates, which fit the image grabbed from the viewport.
            const QRect title = grid->visualRect(grid->model()->index(0, 4));
            EXPECT_GT(qGray(cells.pixel(title.center().x(), title.top() + 1)), 240);
            EXPECT_LT(qGray(cells.pixel(title.center().x(), title.bottom() - 1)), 150);
            const QRect value = grid->visualRect(grid->model()->index(14, 2));
            bool green = false;
            for (int x = value.left(); x < value.right() && !green; ++x)
                for (int y = value.top(); y < value.bottom() && !green; ++y) {
                    const QColor c = cells.pixelColor(x, y);
                    // A white background fails on red and blue, and pale pixels at the edges of
                    // the strokes fail too. One fully coloured pixel is enough, wherever the font
                    // puts it.
                    green = c.green() > 90 && c.red() < 60 && c.blue() < 60;
                }
            EXPECT_TRUE(green) << "the value 250 in green";

            std::string error;
            // The tag chooses the format: 1 for CSV, 2 for HTML and 3 for RTF.
            for (const auto& [tag, name] :
                 {std::pair{1, "values.csv"}, {2, "values.html"}, {3, "values.rtf"}})
                ASSERT_TRUE(form->SaveAs(tag, KeptPath(name), &error)) << error;
            // The text export through the form's own menu and dialog.
            std::filesystem::remove(KeptPath("values.txt")); // no question about replacing it
            TFileDialogAnswer dialog(true, {}, QString::fromStdString(KeptPath("values")));
            w->findChild<QAction*>("txt1")->trigger();
            ASSERT_TRUE(dialog.Wait());

            w->findChild<QAction*>("Clipboard1")->trigger();
            const QString clip = QApplication::clipboard()->text();
            // The text starts with a tab because the number cell of the title row is empty.
            EXPECT_TRUE(clip.startsWith(QStringLiteral("\tParameters Value\t")));
            EXPECT_TRUE(clip.contains(QStringLiteral("1\tSet Point\t250\tdegC\t0 ~ 1000 degC\r\n")));
        });
    const std::string txt = FileText(KeptPath("values.txt"));
    EXPECT_NE(txt.find("1\tSet Point\t250\tdegC\t0 ~ 1000 degC\r\n"), std::string::npos)
        << "the default extension";
    // 14 title rows and 16 parameters make 30 records. The blank title row counts as well, since
    // its separators still give five empty fields.
    EXPECT_EQ(RunPython("import csv,sys\nr=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                        "print(len(r), set(len(x) for x in r), r[14][1], r[14][2])",
                        KeptPath("values.csv")),
              "30 {5} Set Point 250");
    EXPECT_EQ(RunPython("import sys\nfrom html.parser import HTMLParser\n"
                        "class P(HTMLParser):\n  rows=0\n  cells=[]\n"
                        "  def handle_starttag(self,t,a):\n    self.rows+=t=='tr'\n"
                        "  def handle_data(self,d):\n    self.cells.append(d)\n"
                        "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read()); print(p.rows, 'Parameters "
                        "Value' in p.cells)",
                        KeptPath("values.html")),
              "30 True")
        << "the HTML keeps the title rows";
    bool balanced = false;
    const std::string rtf = FileText(KeptPath("values.rtf"));
    // The two left out of the 30 rows take the title text with them, as the last check confirms.
    EXPECT_EQ(RtfRows(rtf, balanced), 28) << "without the title row and the blank row";
    EXPECT_TRUE(balanced);
    EXPECT_EQ(rtf.find("Parameters Value"), std::string::npos);
}

} // namespace
