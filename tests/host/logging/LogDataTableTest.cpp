// The log-data table: its layout, the date and time formats of the CSV time rule, RFC 4180 cells,
// and the log-data window's save-as menu writing csv, txt, html and rtf of the same table.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <cstring>
#include <gtest/gtest.h>

#include "../../common/FileDialogChoice.h"
#include "../system/SystemHost.h"
#include "ClsLogDataTable.h"
#include "ClsLogTime.h"
#include "FormLogData.h"
#include "LogHost.h"

namespace fs = std::filesystem;

namespace {

// A channel with count samples, 13:05:09.250 on 2 March 2024 plus i seconds, value "v<i>";
// the samples in invalid have no value.
TLogDataList* Channel(const char* device, const char* tag, int count, std::vector<int> invalid = {}) {
    auto* list = new TLogDataList;
    // Each copy stops one byte short of its field and strncpy pads shorter text with zeros up to
    // there, so these short texts all end in a zero.
    std::strncpy(list->DeviceName, device, sizeof list->DeviceName - 1);
    std::strncpy(list->TagName, tag, sizeof list->TagName - 1);
    std::strncpy(list->ChannelName, "source", sizeof list->ChannelName - 1);
    std::strncpy(list->Unit, "bar", sizeof list->Unit - 1);
    std::strncpy(list->Description, "inlet, \"north\"", sizeof list->Description - 1);
    list->Address = 7;
    const double base = DateTimeFromQt(At(2024, 3, 2, 13, 5, 9, 250));
    for (int i = 0; i < count; ++i) {
        TLogData row;
        // An invalid sample still gets a row and a time, only no text, so the samples after it
        // keep their index.
        row.Valid = std::find(invalid.begin(), invalid.end(), i) == invalid.end() ? 1 : 0;
        // Time counts in days, so i seconds are i / 86400.0: sample 4 falls at 13:05:13.250.
        row.Time = base + i / 86400.0;
        row.Text = row.Valid ? "v" + std::to_string(i) : std::string();
        list->Rows.Add(row);
    }
    return list;
}

TQVCSVRule Rule(int32_t dateRule, int32_t timeRule, const char* datePattern, const char* timePattern) {
    TQVCSVRule rule;
    rule.DateRule = dateRule;
    rule.TimeRule = timeRule;
    rule.DateUserRule = datePattern;
    rule.TimeUserRule = timePattern;
    return rule;
}

// Each channel takes three columns (date, time, data) and its samples start below 14 heading rows.
// Channels are lined up by sample number, not by time.
TEST(LogDataTable, TwoChannelsSideBySideAlignedBySampleIndex) {
    SystemTestApp();
    TTList<TLogDataList*> list;
    list.Add(Channel("Meter, hall 2", "P1", 3, {1}));
    list.Add(Channel("Drive", "S1", 5));
    TLogDataTable table;
    table.Build(list, At(2024, 3, 15, 8, 0, 0), {"Plant", "Acme", "Kim", "test run"}, Rule(0, 1, "", ""));
    EXPECT_EQ(list.count, 0) << "the table owns the records now";
    EXPECT_EQ(table.columnCount(), 6);
    // 14 heading rows plus the 5 samples of the longer channel.
    EXPECT_EQ(table.rowCount(), 19);
    EXPECT_EQ(table.CellText(0, 0), "Date");
    EXPECT_EQ(table.CellText(0, 1), "2024/03/15 08.00.00");
    EXPECT_EQ(table.CellText(1, 1), "Plant");
    EXPECT_EQ(table.CellText(4, 0), "Description");
    EXPECT_EQ(table.CellText(4, 2), "");
    EXPECT_EQ(table.CellText(6, 3), "Device");
    EXPECT_EQ(table.CellText(6, 4), "Drive");
    EXPECT_EQ(table.CellText(7, 1), "7");
    EXPECT_EQ(table.CellText(13, 5), "Data");
    EXPECT_EQ(table.CellText(14, 0), "2024/03/02");
    EXPECT_EQ(table.CellText(14, 1), "13.05.09");
    EXPECT_EQ(table.CellText(14, 2), "v0");
    // Row 14 + n holds sample n. Row 15 is the first channel's invalid sample 1; rows 17 and 18
    // would be its samples 3 and 4, which it does not have.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(table.CellText(15, c), "") << "an invalid sample leaves its three cells empty";
        EXPECT_EQ(table.CellText(17, c), "");
        EXPECT_EQ(table.CellText(18, c), "");
    }
    // The second channel fills columns 3 to 5 and shows its own sample 1 here, beside the empty
    // cells of the first.
    EXPECT_EQ(table.CellText(15, 5), "v1");
    EXPECT_EQ(table.CellText(18, 5), "v4");
    const auto role = [&](int row, int column, int r) { return table.index(row, column).data(r); };
    // The label cell is shaded, while the value beside it has no background, which the model
    // reports as an invalid variant.
    EXPECT_EQ(role(0, 0, Qt::BackgroundRole).value<QColor>(), QColor(225, 240, 255));
    EXPECT_FALSE(role(0, 1, Qt::BackgroundRole).isValid());
    EXPECT_TRUE(role(6, 3, TLogDataTable::GradientRole).toBool());
    EXPECT_FALSE(role(6, 4, TLogDataTable::GradientRole).toBool());
    EXPECT_TRUE(role(13, 4, TLogDataTable::GradientRole).toBool());
    // Row 18 is the last one: the date cell of the second channel's sample 4 is shaded like the
    // labels.
    EXPECT_EQ(role(20 - 2, 3, Qt::BackgroundRole).value<QColor>(), QColor(225, 240, 255));
}

TEST(LogDataTable, DateAndTimeFormatsOfTheRule) {
    struct TCase {
        int32_t DateRule, TimeRule;
        const char *DatePattern, *TimePattern, *Date, *Time;
    };
    // The sample is always 13:05:09.250, so time rule 2 gives minutes and seconds (05.09) and rule
    // 3 adds the milliseconds (05.09.250). Date rule 1 and time rule 5 take the pattern: mm means
    // the month in the date pattern but minutes after hh, and a quoted "h" is copied as a letter,
    // giving 13h05.
    const std::vector<TCase> cases = {
        {0, 0, "", "", "2024/03/02", "13.05"},         {0, 1, "", "", "2024/03/02", "13.05.09"},
        {0, 2, "", "", "2024/03/02", "05.09"},         {0, 3, "", "", "2024/03/02", "05.09.250"},
        {0, 4, "", "", "2024/03/02", "13.05.09.250"},  {0, 5, "", "hh:mm:ss", "2024/03/02", "13:05:09"},
        {0, 5, "", "h\"h\"nn", "2024/03/02", "13h05"}, {1, 2, "dd.mm.yy", "", "02.03.24", "05.09"},
        {1, 0, "d/m/yyyy", "", "2/3/2024", "13.05"},
    };
    SystemTestApp();
    for (const TCase& c : cases) {
        // List and table are made anew for each case, because Build takes the records out of the
        // list.
        TTList<TLogDataList*> list;
        list.Add(Channel("D", "T", 1));
        TLogDataTable table;
        table.Build(list, At(2024, 3, 15, 8, 0, 0), {},
                    {c.DateRule, c.TimeRule, c.DatePattern, c.TimePattern});
        // Row 14 is the first sample row. The std::string makes this a comparison of contents, not
        // of pointers.
        EXPECT_EQ(table.CellText(14, 0).toStdString(), c.Date) << c.DateRule << "/" << c.TimeRule;
        EXPECT_EQ(table.CellText(14, 1).toStdString(), c.Time) << c.DateRule << "/" << c.TimeRule;
    }
}

TEST(LogDataTable, CellsAreQuotedAsRfc4180Says) {
    const std::vector<std::pair<QString, QString>> cells = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"", ""},
    };
    // The line break and the lone carriage return stay in the cell as they are; only the quotes
    // around them are added.
    for (const auto& [cell, quoted] : cells)
        EXPECT_EQ(TLogDataTable::QuoteCell(cell, ','), quoted) << cell.toStdString();
    // The separator in use decides: a comma needs no quotes between tabs, but a tab does.
    EXPECT_EQ(TLogDataTable::QuoteCell("a,b", '\t'), "a,b");
    EXPECT_EQ(TLogDataTable::QuoteCell("a\tb", '\t'), "\"a\tb\"");
}

TEST(LogDataTable, TheSaveAsMenuWritesTheSameTableInFourForms) {
    SystemTestApp();
    TTempFolder folder("qvlogsaveas");
    TfrmLogData window;
    window.Clock = [] { return At(2024, 3, 15, 8, 0, 0); };
    TProjectInfo project;
    // The texts carry what each form must escape: angle brackets for html, commas and quotes for
    // csv, and in the second channel's name a backslash and braces for rtf.
    project.Name = "Plant <North>";
    project.Company = "Acme, \"North\" plant";
    // The window is given addresses, so project and rule must stay alive while it builds and
    // saves.
    window.ProjectInfo = &project;
    TQVCSVRule rule = Rule(0, 0, "", "");
    window.CSVRule = &rule;
    window.List.Add(Channel("Meter, hall 2", "P1", 3, {1}));
    window.List.Add(Channel("Drive \\ {A}", "S1", 4));
    window.BuildTable();
    // The answer to the dialog is set up before trigger, because the dialog opens while trigger is
    // still running. The path is copied into the handler and returned, so that the caller can read
    // the file at once.
    const auto saveAs = [&](QAction* action, const std::string& name) {
        const fs::path path = folder.path / name;
        OnNextModal([path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            ChooseFile(dialog, QString::fromStdString(path.string()));
        });
        action->trigger();
        return path;
    };
    const TCsvRows csv = ReadCsvWithPython(saveAs(window.c1, "table.csv"));
    const TCsvRows txt = ReadCsvWithPython(saveAs(window.txt1, "table.txt"), '\t');
    ASSERT_TRUE(csv.Ok) << csv.Problem;
    ASSERT_TRUE(txt.Ok) << txt.Problem;
    // 14 heading rows plus the 4 samples of the longer channel; the html and rtf counts below must
    // agree.
    EXPECT_EQ(csv.Rows.size(), 18u);
    // Equal rows show that the quoting works for both separators, although the files themselves
    // differ.
    EXPECT_EQ(csv.Rows, txt.Rows);
    EXPECT_EQ(csv.Rows[2][1], "Acme, \"North\" plant");
    EXPECT_EQ(csv.Rows[6][1], "Meter, hall 2");
    EXPECT_EQ(csv.Rows[11][1], "inlet, \"north\"");
    // Row 15 is sample 1, invalid in the first channel, so its date is empty while column 5 still
    // has the second channel's value.
    EXPECT_EQ(csv.Rows[15][0], "");
    EXPECT_EQ(csv.Rows[15][5], "v1");

    const std::string html = FileBytes(saveAs(window.html1, "table.html"));
    std::size_t rows = 0;
    for (std::size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 18u);
    EXPECT_NE(html.find("<td>Plant &lt;North&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Acme, &quot;North&quot; plant</td>"), std::string::npos);

    const std::string rtf = FileBytes(saveAs(window.rtf1, "table.rtf"));
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    std::size_t rtfRows = 0;
    // The backslash is part of the search text, so RTF's \trowd is not counted as a row end.
    for (std::size_t at = rtf.find("\\row"); at != std::string::npos; at = rtf.find("\\row", at + 1))
        ++rtfRows;
    EXPECT_EQ(rtfRows, 18u);
    EXPECT_NE(rtf.find("Drive \\\\ \\{A\\}\\cell"), std::string::npos) << "RTF's own characters escaped";

    window.resize(760, 520);
    window.show();
    QApplication::processEvents();
    // The folder is made first because saving a picture does not create it. The picture is not
    // compared with anything; the test asks only that it was written.
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    EXPECT_TRUE(window.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/logging_log_data.png")));
}

} // namespace
