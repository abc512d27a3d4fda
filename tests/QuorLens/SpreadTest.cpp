// The spreadsheet on fixture files of every source type written to disk, opened through the file
// list and dropped from the channel list: the grid's rows and columns, the cells with their
// colours, alarm digits and hint, the time formats and the user format dialog, the window's own
// date filter, the exports read back (the CSV by Python's csv module), a cancelled export of ten
// million-record channels, the print rendered back from PDF, Data Calculate into a statistics
// window, the channel removal, the layout round trip and the pictures.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ClsLensLocals.h"
#include "ClsLensRoutines.h"
#include "ClsLogTime.h"
#include "FormDAQList.h"
#include "FormLensPrevReport.h"
#include "FormMain.h"
#include "FormSelCalWindow.h"
#include "FormSpread.h"
#include "FormStatistic.h"
#include "FormUserFormatTT.h"
#include "LensDatabases.h"
#include "LensFixture.h"
#include "LensReports.h"
#include "LensTables.h"
#include "common/CsvPython.h"
#include "common/FileDialogChoice.h"

namespace lens {

using namespace lensdata;

namespace {

// Binary mode keeps line ends as they are on disk, which the byte comparison with the clipboard
// needs. A file that can't be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Record i holds the value i, so a cell's text tells which record it shows. Grid row 0 is the unit
// row, which makes row r show record r - 1: row 100 reads "99.0".
TQdfChannel HostChannel(const std::string& tag, int address, int count) {
    TQdfChannel c;
    c.TagName = tag;
    c.Address = address;
    c.Records = Ramp(count, 0, 1.0);
    return c;
}

// host.qdf: 0 "flow" 100 records, 1 "small" 20, 2 "long" 300, 3 a 15-character tag, 4 a
// 16-character one, 5 the cell cases, 6 DI with state names, 7 a tag with a comma (50 records).
// r160.lrd: channels 1 (unit 73, alarm kinds 1, 2, 7, 4) and 2 (unit 74). r1600.lrd: channel 3.
// probe.h4d: four items from 2024-05-17 10:00:00, a minute apart.
struct TSpreadSources : TTableSources {
    // The files are written first and opened together at the end. The order in Open sets the
    // top-level node numbers, and the order of the channels in a file sets the second argument of
    // Node.
    TSpreadSources() {
        TQdfFile host;
        host.Channels.push_back(HostChannel("flow", 1, 100));
        host.Channels.push_back(HostChannel("small", 2, 20));
        host.Channels.push_back(HostChannel("long", 3, 300));
        host.Channels.push_back(HostChannel("ExactlyFifteen!", 4, 3));
        host.Channels.push_back(HostChannel("ExactlySixteen!!", 5, 3));
        TQdfChannel cases = HostChannel("cases", 6, 4);
        // The record has a value of 7 as well as state 0, so the expected "comm fail!" shows that
        // the state is looked at before the value.
        cases.Records[0].State = 0;
        cases.Records[0].Value = 7;
        cases.Records[1].Value = 12.345;
        cases.Records[1].Decimals = 2;
        // A negative number of decimals makes the cell show the record's text instead of its
        // value: -1 in red, -2 in the normal colour.
        cases.Records[2].Decimals = -1;
        cases.Records[2].Text = "Tag error";
        cases.Records[3].Decimals = -2;
        cases.Records[3].Text = "plain";
        cases.Unit = "";
        host.Channels.push_back(cases);
        TQdfChannel di = HostChannel("valve", 7, 2);
        di.IOKind = 2;
        di.ValueList = {{0, "OFF"}, {1, "ON"}};
        di.Records[0].Value = 1.0;
        // The value list has no entry for 2, so this record must give an empty cell and not the
        // bare number.
        di.Records[1].Value = 2.0;
        host.Channels.push_back(di);
        host.Channels.push_back(HostChannel("flow, line 2", 8, 50));
        host.Write(Path("host.qdf"));

        TLpxFile r160;
        r160.Channels.resize(12);
        r160.Channels[1] = {true, 1, "TEMP1", 6, 73, 1};
        // Kind 7 stands for a kind without a name, so the hint falls back to its number: "AL3:7"
        // beside "AL1:PV.Hi".
        r160.Channels[1].AlarmKinds[2] = 7;
        r160.Channels[2] = {true, 1, "TEMP2", 6, 74, 0};
        // The four values take different paths to their text: the first shows as "BURN" in red,
        // the second is close to it but stays a plain number, the third is an ordinary reading and
        // the last shows as "+NAN".
        const float values[4] = {-250000000.0f, -230000000.0f, 21.5f, std::nanf("")};
        for (int i = 0; i < 4; ++i) {
            TLpxRecord r;
            // Recorder times are seconds since 2000. Day 9000 is 2024-08-22, so the records start
            // at midnight of that day, ten seconds apart.
            r.Time = 86400u * 9000 + uint32_t(i * 10);
            // channel 1: alarms 1 and 3 on the first record, alarm 2 on the one that holds NaN
            r.Alarms[0] = i == 0 ? (1u << 4 | 1u << 6) : i == 3 ? 1u << 5 : 0;
            // There is one value for each recorded channel, in channel order: the first belongs to
            // channel 1 and the second to channel 2.
            r.Values = {values[i], 5.0f};
            r160.Records.push_back(r);
        }
        r160.Write(Path("r160.lrd"));
        TLpxFile r1600;
        r1600.LPX1600 = true;
        r1600.ModelText = "LPX1600 Rev2";
        r1600.Channels.resize(16);
        r1600.Channels[3] = {true, 1, "PRESS", 6, 58, 2};
        TLpxRecord r;
        r.Time = 86400u * 9000;
        // Each channel has four alarm bits in the word, starting at bit 4 x channel. Channel 3
        // starts at bit 12, and 2u sets the second of its four, which is bit 13.
        r.Alarms[0] = 2u << 12; // channel 3: alarm 2
        r.Values = {1.25f};
        r1600.Records.push_back(r);
        r1600.Write(Path("r1600.lrd"));
        TH4lsFile h4;
        // The start time is given as single numbers with a two-digit year, so 24, 5, 17, 10, 0, 0
        // is 2024-05-17 10:00:00.
        h4.Start[0] = 24, h4.Start[1] = 5, h4.Start[2] = 17, h4.Start[3] = 10, h4.Start[4] = 0,
        h4.Start[5] = 0;
        h4.Interval = 60;
        // Not every item is a plain number: 100 shows as "100", 30000 as "HHHH_ERR" in red and
        // 65535 as eight blanks.
        h4.Values = {100, 0x0012, 30000, 65535};
        h4.Write(Path("probe.h4d"));
        Open({Path("host.qdf"), Path("r160.lrd"), Path("r1600.lrd"), Path("probe.h4d")});
    }
    // Top-level nodes: 0 host.qdf, 1 r160.lrd, 2 r1600.lrd, 3 probe.h4d.
};

// Declare it after the TSpreadSources whose Box it uses: it is then destroyed first and deletes
// its window while Box still exists. The callbacks hold this object's address, so it must not be
// copied or moved.
struct TSpreadWindow {
    explicit TSpreadWindow(QScrollArea* box) : Window(new TfrmSpread(box)) {
        // Messages are collected instead of shown, so a test can check that none came and no
        // message box waits for an answer.
        Window->ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
        Window->OnModified = [this](int) { ++Modified; };
        Window->resize(900, 500);
    }
    ~TSpreadWindow() { delete Window; }
    // DropChannels takes the channels from the tree's selection, so the nodes have to be selected
    // first.
    void Drop(TSpreadSources& s, const std::vector<TTreeNode*>& nodes) {
        s.Select(nodes);
        Window->DropChannels(s.Channels.vst);
    }
    std::string Cell(int64_t row, int column) const { return Window->CellText(row, column).toStdString(); }
    TfrmSpread* Window;
    std::vector<std::string> Messages;
    int Modified = 0;
};

const std::string Blanks = "        ";

// The English texts of the program's language files.
const TClsLocals& English() {
    // Both objects are built once, on the first call, and in this order, because the texts are
    // read from the folder.
    static const TProgramCopy folder;
    // The comma operator writes the configuration before TClsLocals is given the folder's path, so
    // the language is already English when the texts are read.
    static const TClsLocals locals((folder.WriteConfig("[Config]\nLanguage=English\n"), folder.Path() + "/"));
    return locals;
}

} // namespace

TEST(LensSpreadGrid, RowsAndColumnsFollowTheLongestChannelAndOnlyChannelsAreTaken) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    struct TStep {
        std::vector<TTreeNode*> Nodes;
        int Columns;
        int64_t Rows;
    };
    // The steps add up in one window. A channel takes two columns, time and value, after the
    // number column, so n channels give 1 + 2n columns. The rows are the unit row plus the longest
    // channel's records: 1 + 100, and later 1 + 300.
    const std::vector<TStep> steps = {
        {{s.Node(0, 0)}, 3, 101},         // one channel of 100 records
        {{s.Node(0, 1)}, 5, 101},         // 20 records add no rows
        {{s.Node(0, 2)}, 7, 301},         // 300 records
        {{s.Node(0), s.Node(1)}, 7, 301}, // file nodes add nothing
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        w.Drop(s, steps[i].Nodes);
        EXPECT_EQ(w.Window->Model->columnCount(), steps[i].Columns) << i;
        EXPECT_EQ(w.Window->Model->rowCount(), steps[i].Rows) << i;
    }
    EXPECT_EQ(w.Window->Grid().ColumnTitle(0).toStdString(), "No");
    EXPECT_EQ(w.Window->Grid().ColumnTitle(1).toStdString(), "host.qdf");
    EXPECT_EQ(w.Window->Grid().ColumnTitle(2).toStdString(), "flow" + Blanks);
    EXPECT_EQ(w.Cell(100, 0), "100");
    // Row 20 holds the last of the 20 records, so row 21 is the first one without a value.
    EXPECT_EQ(w.Cell(21, 4), "") << "beyond the second channel's records";
    EXPECT_EQ(w.Cell(100, 2), "99.0");
    // Four drops gave four notices, so a change is reported even for the last drop, which added no
    // channel.
    EXPECT_EQ(w.Modified, 4);
    // A drag from a list that is no channel tree is refused.
    QListWidget list;
    EXPECT_FALSE(w.Window->AcceptsDrag(&list));
    EXPECT_FALSE(w.Window->AcceptsDrag(nullptr));
    EXPECT_TRUE(w.Window->AcceptsDrag(s.Channels.vst));
    // Tag names of 15 characters are padded, of 16 not; the H4LS title is its number.
    w.Drop(s, {s.Node(0, 3), s.Node(0, 4), s.Node(3)});
    // The channels dropped here are numbers 3, 4 and 5, counted from 0. Channel k has its value in
    // column 2k + 2, which gives columns 8, 10 and 12.
    EXPECT_EQ(w.Window->Grid().ColumnTitle(8).toStdString(), "ExactlyFifteen!" + Blanks);
    EXPECT_EQ(w.Window->Grid().ColumnTitle(10).toStdString(), "ExactlySixteen!!");
    EXPECT_EQ(w.Window->Grid().ColumnTitle(12).toStdString(), "7");
}

TEST(LensSpreadGrid, TheOneTimeColumnModeHidesEveryTimeColumnButTheFirst) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    // The box is ticked before any channel is there, so each later drop has to hide the new time
    // columns itself. With three channels the time columns are 1, 3 and 5, and only 1 stays.
    w.Window->cbxShowOnlyOneTime->setChecked(true);
    w.Drop(s, {s.Node(0, 0)});
    w.Drop(s, {s.Node(0, 1), s.Node(3)});
    QTableView* grid = w.Window->vst;
    EXPECT_FALSE(grid->isColumnHidden(1));
    EXPECT_TRUE(grid->isColumnHidden(3));
    EXPECT_TRUE(grid->isColumnHidden(5));
    EXPECT_EQ(w.Window->VisibleColumns(), (std::vector<int>{0, 1, 2, 4, 6}));
    w.Window->cbxShowOnlyOneTime->setChecked(false);
    // Setting the box from code sends no clicked signal, so its handler is called directly.
    w.Window->cbxShowOnlyOneTimeClick();
    EXPECT_EQ(w.Window->VisibleColumns(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    w.Window->cbxShowOnlyOneTime->setChecked(true);
    w.Window->cbxShowOnlyOneTimeClick();
    EXPECT_EQ(w.Window->VisibleColumns(), (std::vector<int>{0, 1, 2, 4, 6}));
}

TEST(LensSpreadCells, TextsAndColoursOfEverySourceType) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    // Six channels fill columns 1 to 12, the odd ones with times and the even ones with values:
    // "cases" in 2, "valve" in 4, the two r160 channels in 6 and 8, the r1600 channel in 10 and
    // the H4LS items in 12.
    w.Drop(s, {s.Node(0, 5), s.Node(0, 6), s.Node(1, 0), s.Node(1, 1), s.Node(2, 0), s.Node(3)});
    const TSpreadGrid& g = w.Window->Grid();
    struct TCase {
        int64_t Row;
        int Column;
        std::string Text;
        bool Red;
    };
    // Row 0 carries the source name or date above the times and the unit above the values. Record
    // n of a channel, counted from 1, is in row n.
    const std::vector<TCase> cases = {
        {0, 0, "", false},
        {0, 1, "Node Slave/6" + Blanks, false}, // device / address, padded
        {0, 2, Blanks, false},                  // an empty unit
        {1, 2, "comm fail!", false},            // state 0
        {2, 2, "12.35", false},                 // decimals 2
        {3, 2, "Tag error", true},              // decimals -1: the text in red
        {4, 2, "plain", false},                 // decimals -2: the text, normal colour
        {1, 4, "ON", false},                    // DI state names
        {2, 4, "", false},                      // no such state
        {0, 6, "User9", false},                 // recorder unit 73
        {0, 5, "", false},
        {1, 6, "BURN", true},
        {2, 6, "-230000000.0", false}, // no code
        {3, 6, "21.5", false},
        {4, 6, "+NAN", false},
        {0, 8, Blanks, false}, // unit 74
        {1, 8, "5", false},    // decimals 0
        {0, 10, "bar", false}, // LPX1600 unit 58
        {1, 10, "1.25", false},
        {0, 11, "2024.05.17", false},
        {0, 12, "TC/`C", false},
        {1, 11, "10:00:00", false}, // start + interval x (r - 1)
        {4, 11, "10:03:00", false},
        {1, 12, "100", false},
        {3, 12, "HHHH_ERR", true},
        {4, 12, Blanks, false}, // 0xFFFF
        {5, 12, "", false},     // beyond the items
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(w.Cell(c.Row, c.Column), c.Text) << c.Row << "," << c.Column;
        EXPECT_EQ(g.CellLook(c.Row, c.Column).Red, c.Red) << c.Row << "," << c.Column;
    }
    // A value that does not convert keeps its record's alarms for the digits and the hint.
    EXPECT_EQ(g.AlarmHint(4, 6).toStdString(), "AL2:PV.Lo");
    // The next line reads the optional, so the test has to stop here if it is empty.
    ASSERT_TRUE(g.CellLook(4, 6).Alarms);
    EXPECT_TRUE((*g.CellLook(4, 6).Alarms)[1]);
    EXPECT_TRUE(g.CellLook(0, 1).HeaderGradient);
    EXPECT_TRUE(g.CellLook(2, 1).TimeFill);
    // Above recorder values the unit cell is marked as an alarm title. The host channel checked
    // below has no such mark.
    EXPECT_TRUE(g.CellLook(0, 6).AlarmTitle);
    EXPECT_TRUE(g.CellLook(0, 10).AlarmTitle) << "LPX1600 too";
    EXPECT_FALSE(g.CellLook(0, 2).AlarmTitle);
    // The H4LS time column keeps its pattern whatever the format; recorder times follow it.
    w.Window->Grid().SetTimeFormat(7);
    EXPECT_EQ(w.Cell(1, 11), "10:00:00");
    // The expected date comes from QDate, not from the program's own routine, so a mistake there
    // can't confirm itself. Row 2 is the second record, ten seconds after midnight.
    const QString day = QDate(2000, 1, 1).addDays(9000).toString(QStringLiteral("yyyy.MM.dd"));
    EXPECT_EQ(w.Cell(2, 5), day.toStdString() + " 00:00:10");
}

TEST(LensSpreadCells, AlarmDigitsAndTheHintOnlyOnRecorderValueCells) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    // The columns are 1 and 2 for the host channel, 3 and 4 for TEMP1, and 5 and 6 for PRESS.
    w.Drop(s, {s.Node(0, 0), s.Node(1, 0), s.Node(2, 0)});
    const TSpreadGrid& g = w.Window->Grid();
    const std::optional<std::array<bool, 4>> digits = g.CellLook(1, 4).Alarms;
    ASSERT_TRUE(digits);
    // The array runs from alarm 1 to alarm 4. The first record has bits 4 and 6 set, which are
    // alarms 1 and 3 of channel 1.
    EXPECT_EQ(*digits, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_FALSE(g.CellLook(2, 4).Alarms) << "no alarm set: no digits";
    EXPECT_EQ(g.AlarmHint(1, 4).toStdString(), "AL1:PV.Hi\nAL3:7");
    EXPECT_EQ(g.AlarmHint(1, 6).toStdString(), "AL2:PV.Lo");
    // The pairs cover the cells without a hint: a unit cell, the row number, a recorder time, a
    // host value, and a recorder value whose record has no alarm.
    for (const auto& [row, column] : std::vector<std::pair<int, int>>{{0, 4}, {1, 0}, {1, 3}, {1, 2}, {2, 4}})
        EXPECT_TRUE(g.AlarmHint(row, column).isEmpty()) << row << "," << column;

    // The hint window: light yellow, at most 200 pixels, at the column's right edge; a key closes it.
    w.Window->show();
    s.Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.Box));
    auto* grid = w.Window->vst;
    // The cell's rectangle is only meaningful once the view has been shown and laid out, which is
    // why the window is exposed first.
    const QRect cell = grid->visualRect(w.Window->Model->index(1, 4));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QWidget* hint = w.Window->AlarmHintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_LE(hint->width(), 200);
    EXPECT_EQ(hint->palette().color(QPalette::Window), QColor(255, 255, 224));
    // QRect::right() is the last pixel inside the cell, so the column's edge is one further. The
    // position is compared in screen coordinates because the hint is a window of its own.
    EXPECT_EQ(hint->pos().x(), grid->viewport()->mapToGlobal(QPoint(cell.right() + 1, 0)).x());
    CheckScreenshot(hint->grab().toImage(), QStringLiteral("lens_alarm_hint.png"));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(w.Window->AlarmHintWindow(), nullptr);
    // A press on a host value cell opens none.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(w.Window->Model->index(1, 2)).center());
    EXPECT_EQ(w.Window->AlarmHintWindow(), nullptr);
}

TEST(LensSpreadFilter, StrictBoundsTheButtonAndOneFilterPerWindow) {
    TSpreadSources s;
    TSpreadWindow a(&s.Box), b(&s.Box);
    a.Drop(s, {s.Node(0, 0), s.Node(1, 0), s.Node(3)});
    b.Drop(s, {s.Node(0, 0)});
    // Records of "flow" are at 08:00:00.250 + i s; a start of 08:00:10.250 leaves out record 10.
    a.Window->btnDateFilter->click();
    EXPECT_TRUE(a.Window->pnlDateTimeFilter->isVisibleTo(a.Window));
    a.Window->dtStartChecked->setChecked(true);
    a.Window->dtStart->setDateTime(DateTimeToQt(DayTime(10.25)));
    a.Window->dtEndChecked->setChecked(true);
    // The end bound is strict as well: record 15 is at exactly 08:00:15.250 and is left out, which
    // leaves records 11 to 14.
    a.Window->dtEnd->setDateTime(DateTimeToQt(DayTime(15.25)));
    a.Window->btnFilterClick();
    EXPECT_EQ(a.Window->Model->rowCount(), 1 + 4) << "records 11 to 14";
    EXPECT_EQ(a.Cell(1, 2), "11.0");
    EXPECT_EQ(a.Cell(4, 2), "14.0");
    EXPECT_EQ(a.Cell(1, 4), "") << "no recorder record passes";
    // The items can still be read, but they add nothing to the row count: the four rows come from
    // "flow" alone.
    EXPECT_EQ(a.Cell(1, 6), "100") << "H4LS items are never filtered";
    // The other window's filter is its own.
    b.Window->btnDateFilter->click();
    b.Window->dtStartChecked->setChecked(true);
    b.Window->dtStart->setDateTime(DateTimeToQt(DayTime(90.25)));
    b.Window->btnFilterClick();
    // Record 90 lies exactly on the start and is left out, so records 91 to 99 remain, nine in
    // number.
    EXPECT_EQ(b.Window->Model->rowCount(), 1 + 9);
    EXPECT_EQ(b.Cell(1, 2), "91.0");
    EXPECT_EQ(a.Cell(1, 2), "11.0");
    // Raised: the full lists in the rows the search left.
    a.Window->btnDateFilter->click();
    EXPECT_FALSE(a.Window->pnlDateTimeFilter->isVisibleTo(a.Window));
    // Closing the panel brings back the full lists but doesn't count the rows again, so there are
    // still five rows and they show the first four records.
    EXPECT_EQ(a.Window->Model->rowCount(), 5);
    EXPECT_EQ(a.Cell(1, 2), "0.0");
    EXPECT_EQ(a.Cell(1, 4), "BURN");
    EXPECT_TRUE(a.Window->Grid().CellLook(1, 4).Red);
    EXPECT_TRUE(a.Window->Grid().CellLook(1, 4).Alarms);
    // Down again with neither box ticked: every record passes, and the filtered rows drive the
    // texts, colours, digits and hint.
    a.Window->btnDateFilter->click();
    a.Window->dtStartChecked->setChecked(false);
    a.Window->dtEndChecked->setChecked(false);
    a.Window->btnFilterClick();
    EXPECT_EQ(a.Window->Model->rowCount(), 101);
    a.Window->dtStartChecked->setChecked(true);
    // The start is the time of the first recorder record, and the strict bound drops that record.
    // Row 1 then shows the second one, and its colour, digits and hint must come from the same
    // record as its text.
    a.Window->dtStart->setDateTime(DateTimeToQt(RecorderDateTime(86400u * 9000)));
    a.Window->btnFilterClick();
    EXPECT_EQ(a.Cell(1, 4), "-230000000.0") << "the BURN record at the start is left out";
    EXPECT_FALSE(a.Window->Grid().CellLook(1, 4).Red);
    EXPECT_FALSE(a.Window->Grid().CellLook(1, 4).Alarms);
    EXPECT_TRUE(a.Window->Grid().AlarmHint(1, 4).isEmpty());
    // Only H4LS files: no rows.
    TSpreadWindow h(&s.Box);
    // H4LS items don't count towards the rows of a filtered window, so with nothing else in it
    // even the unit row goes.
    h.Drop(s, {s.Node(3)});
    h.Window->btnFilterClick();
    EXPECT_EQ(h.Window->Model->rowCount(), 0);
}

TEST(LensSpreadCommands, TimeFormatsAndTheUserFormatDialog) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    w.Drop(s, {s.Node(0, 0), s.Node(1, 0)});
    const int before = w.Modified;
    w.Window->cbxType->setCurrentIndex(2);
    // The tests set the index in code and then call the handler themselves, as a choice by the
    // user would.
    w.Window->cbxTypeChange();
    EXPECT_EQ(w.Cell(1, 1), "08.00");
    EXPECT_FALSE(w.Window->btnUserFormat->isEnabled());
    EXPECT_EQ(w.Modified, before + 1);
    // The user format: a preset, then an edit, OK.
    WhenModal(QStringLiteral("frmUserFormatTT"), [](QWidget* modal) {
        auto* dialog = static_cast<TfrmUserFormatTT*>(modal);
        EXPECT_EQ(dialog->FormatText().toStdString(), "");
        // Choosing a preset copies its pattern into the text, where it can still be edited. The
        // edited text, not the preset, is what OK hands over.
        dialog->cbxType->setCurrentIndex(6);
        dialog->cbxTypeChange();
        EXPECT_EQ(dialog->FormatText().toStdString(), "mm.dd hh:nn");
        dialog->lbTimeType->setText(QStringLiteral("yyyy hh"));
        dialog->btnOk->click();
    });
    // Entry 8 is the user format. Its handler opens the dialog and waits for it, so the answer
    // above had to be arranged first.
    w.Window->cbxType->setCurrentIndex(8);
    w.Window->cbxTypeChange();
    EXPECT_TRUE(w.Window->btnUserFormat->isEnabled());
    EXPECT_EQ(w.Cell(1, 1), "2026 08");
    // The same pattern is applied to both sources. The recorder's first record is at midnight on
    // 2024-08-22, hence year 2024 and hour 00.
    EXPECT_EQ(w.Cell(1, 3), "2024 00");
    EXPECT_EQ(w.Modified, before + 1) << "the user format entry sends no change";
    // Cancel after an edit keeps it; the dialog opens with the pattern taken before.
    WhenModal(QStringLiteral("frmUserFormatTT"), [](QWidget* modal) {
        auto* dialog = static_cast<TfrmUserFormatTT*>(modal);
        EXPECT_EQ(dialog->FormatText().toStdString(), "yyyy hh");
        dialog->lbTimeType->setText(QStringLiteral("nn"));
        dialog->btnCancel->click();
    });
    w.Window->btnUserFormatClick();
    // The edit to "nn" was dropped with Cancel, so the grid still has the pattern from the earlier
    // OK.
    EXPECT_EQ(w.Window->Grid().UserFormat().toStdString(), "yyyy hh");
    // A pattern that makes no sense shows what the formatter makes of it.
    w.Window->Grid().SetUserFormat(QStringLiteral("\"unclosed 'q zz%%"));
    // No particular text is expected. The check is only that an unclosed quote, unknown letters
    // or, below, an empty pattern don't throw.
    EXPECT_NO_THROW(w.Window->CellText(1, 1));
    w.Window->Grid().SetUserFormat({});
    EXPECT_NO_THROW(w.Window->CellText(1, 1));
    // The dialog's picture.
    TfrmUserFormatTT dialog;
    dialog.setLocals(&English());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "User Format");
    dialog.SetFormatText(QStringLiteral("yyyy.mm.dd hh:nn:ss"));
    dialog.show();
    CheckScreenshot(dialog.grab().toImage(), QStringLiteral("lens_time_format.png"));
}

TEST(LensSpreadCommands, ExportsInFourFormatsCopyAndTheKeptFiles) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    w.Drop(s, {s.Node(0, 7), s.Node(1, 0), s.Node(3)});
    const std::filesystem::path kept = std::filesystem::path(QV_KEPT_DIR) / "lens-spreadsheet";
    std::filesystem::create_directories(kept);
    // The first number picks the format. The chosen name has no extension in the first four cases,
    // so the file must get the format's own. In the last case a name that already has one is kept,
    // although the format is CSV.
    for (const auto& [tag, name, chosen] :
         std::vector<std::tuple<int, std::string, std::string>>{{0, "spreadsheet.txt", "spreadsheet"},
                                                                {1, "spreadsheet.csv", "spreadsheet"},
                                                                {2, "spreadsheet.html", "spreadsheet"},
                                                                {3, "spreadsheet.rtf", "spreadsheet"},
                                                                {1, "spreadsheet.dat", "spreadsheet.dat"}}) {
        // A file left from an earlier run would satisfy the existence check below even if nothing
        // had been saved.
        std::filesystem::remove(kept / name);
        QStringList filters;
        // The dialog is found by its object name and answered while txt1Click is waiting for it,
        // so the answer comes first and the click after.
        WhenModal(QString::fromLatin1(TfrmSpread::SaveDialogName), [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            filters = dialog->nameFilters();
            dialog->setDirectory(QString::fromStdString(kept.string()));
            ChooseFile(dialog, QString::fromStdString(chosen));
        });
        w.Window->txt1Click(tag);
        EXPECT_TRUE(std::filesystem::exists(kept / name)) << name;
        // the format's caption as it names its pattern, once: "CSV File(*.csv)"
        const std::string filter = TableFormatRow(tag).Filter;
        // The format's filter text has its caption before the '|'. Only that part should be
        // offered, and as the only entry.
        EXPECT_EQ(filters, QStringList{QString::fromStdString(filter.substr(0, filter.find('|')))});
    }
    std::filesystem::remove(kept / "spreadsheet.dat");
    EXPECT_TRUE(w.Messages.empty());
    const TCsvRows read = ReadCsvWithPython(kept / "spreadsheet.csv");
    ASSERT_TRUE(read.Ok) << read.Problem;
    // The CSV has a title line and then the grid's 51 rows: the unit row and the 50 records of the
    // longest channel. Line r of the file is therefore grid row r - 1.
    ASSERT_EQ(read.Rows.size(), size_t(1 + 51));
    // The tag name with a comma in it must come back as one field, which shows that the export
    // quotes it.
    EXPECT_EQ(read.Rows[0], (std::vector<std::string>{"No", "host.qdf", "flow, line 2" + Blanks, "r160.lrd",
                                                      "TEMP1" + Blanks, "probe.h4d", "7"}));
    for (size_t r = 1; r < read.Rows.size(); ++r) {
        ASSERT_EQ(read.Rows[r].size(), 7u) << r;
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(read.Rows[r][size_t(c)], w.Cell(int64_t(r - 1), c)) << r << "," << c;
    }
    // Ctrl+C: the same bytes as the text export.
    w.Window->show();
    w.Window->vst->setFocus();
    // The key goes to the grid, which has just been given the focus, so the copy runs through the
    // window's own shortcut and not through a direct call.
    QTest::keyClick(w.Window->vst, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toUtf8().toStdString(),
              ReadAll((kept / "spreadsheet.txt").string()));
    EXPECT_NE(ReadAll((kept / "spreadsheet.html").string()).find("flow, line 2"), std::string::npos);
    EXPECT_NE(ReadAll((kept / "spreadsheet.rtf").string()).find("TEMP1"), std::string::npos);

    // The print-out in both report forms, saved from the preview as PDF and rendered back.
    auto print = [&](const std::filesystem::path& pdf) {
        // It stays false if no preview opens, so a print that did nothing is not taken for a
        // success.
        bool previewed = false;
        WhenModal(QStringLiteral("frmPrevReport"), [&](QWidget* modal) {
            previewed = true;
            auto* preview = static_cast<TfrmPrevReport*>(modal);
            EXPECT_EQ(preview->ReportType, 1);
            QString error;
            EXPECT_TRUE(preview->SaveAs(QString::fromStdString(pdf.string()), 1, nullptr, &error))
                << error.toStdString();
            // The preview is modal: btnPrintClick returns only after it is closed, and by then the
            // PDF has been written.
            static_cast<QDialog*>(preview)->reject();
        });
        w.Window->btnPrintClick();
        return previewed;
    };
    ASSERT_TRUE(print(kept / "spreadsheet.pdf"));
    QProcess text;
    // The "-" makes pdftotext write to standard output, from where the process object reads it.
    text.start(QStringLiteral("pdftotext"),
               {QString::fromStdString((kept / "spreadsheet.pdf").string()), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("ow, line 2")))
        << printed.toStdString(); // "fl" may be a ligature
    EXPECT_TRUE(printed.contains(QStringLiteral("BURN"))) << printed.toStdString();
    const std::vector<QImage> pages = RenderPdf(QString::fromStdString((kept / "spreadsheet.pdf").string()),
                                                60, QString::fromStdString(s.Path("page")));
    ASSERT_GE(pages.size(), 1u);
    pages[0].save(QString::fromLatin1(QV_SCREENSHOT_DIR) + QStringLiteral("/lens_spreadsheet_print.png"));
    w.Window->cbxShowOnlyOneTime->setChecked(true);
    w.Window->cbxShowOnlyOneTimeClick();
    ASSERT_TRUE(print(s.Path("onetime.pdf")));
    // in the order drawn: a name wider than its column goes on over a second line, whole
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-raw"), QString::fromStdString(s.Path("onetime.pdf")), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString second = QString::fromUtf8(text.readAllStandardOutput());
    // A name wrapped over two lines has a line break in the extracted text, so the breaks are
    // removed before the search.
    EXPECT_TRUE(QString(second).remove(u'\n').contains(QStringLiteral("TEMP1"))) << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("r160.lrd"))) << "the hidden time column is not printed";
}

// The time-value print-out: three channels to a page row, each channel's time and value in one
// group (so on one page), and a tag name wider than its column printed whole over two lines.
TEST(LensSpreadCommands, ThePrintKeepsAChannelsTimeAndValueOnOnePageAndItsTagNameWhole) {
    TSpreadSources s;
    TQdfFile meter;
    const char* const tags[] = {"PT-1", "PT-2", "PT-3", "TCP/IP_1_L1.Voltage"};
    for (int i = 0; i < 4; ++i) {
        meter.Channels.push_back(HostChannel(tags[i], 20 + i, 3));
        // Each channel gets its own hundred: 100 to 102, 200 to 202, 300 to 302 and 400 to 402. A
        // number found on a page therefore tells which channel was printed there.
        for (TQdfRecord& r : meter.Channels.back().Records)
            r.Value += 100 * (i + 1);
    }
    meter.Write(s.Path("meter.qdf"));
    s.Open({s.Path("meter.qdf")});
    // The new file is added after the four that the sources opened, so it is the last top-level
    // node.
    const size_t file = s.Channels.Model->TopLevel().size() - 1;
    TSpreadWindow w(&s.Box);
    w.Drop(s, {s.Node(file, 0), s.Node(file, 1), s.Node(file, 2), s.Node(file, 3)});
    const std::string pdf = s.Path("pairs.pdf");
    WhenModal(QStringLiteral("frmPrevReport"), [&](QWidget* modal) {
        QString error;
        EXPECT_TRUE(
            static_cast<TfrmPrevReport*>(modal)->SaveAs(QString::fromStdString(pdf), 1, nullptr, &error))
            << error.toStdString();
        static_cast<QDialog*>(modal)->reject();
    });
    w.Window->btnPrintClick();
    // The same number is given for the first and the last page, so only that page's text comes
    // back, and a value can be tied to its page.
    auto page = [&](int number) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-raw"), QStringLiteral("-f"), QString::number(number),
                    QStringLiteral("-l"), QString::number(number), QString::fromStdString(pdf),
                    QStringLiteral("-")});
        EXPECT_TRUE(text.waitForFinished(30000));
        return QString::fromUtf8(text.readAllStandardOutput());
    };
    // Both pages are read now because the second print below writes to the same path.
    const QString first = page(1), second = page(2);
    // page 1: the first three channels, each value beside its time; page 2: the fourth alone
    for (const char* value : {"100.0", "201.0", "302.0"})
        EXPECT_TRUE(first.contains(QString::fromLatin1(value))) << value << "\n" << first.toStdString();
    // 400.0 is the fourth channel's first value, so its absence shows that the channel was moved
    // to page 2 as a whole.
    EXPECT_FALSE(first.contains(QStringLiteral("400.0"))) << first.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("400.0"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("03-14 08.00")))
        << "its times with it: " << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("PT-1"))) << second.toStdString();
    EXPECT_TRUE(QString(second).remove(u'\n').contains(QStringLiteral("TCP/IP_1_L1.Voltage")))
        << "the tag name whole: " << second.toStdString();
    // the one-time report's narrow title columns: the name goes on over further lines, whole
    w.Window->cbxShowOnlyOneTime->setChecked(true);
    w.Window->cbxShowOnlyOneTimeClick();
    WhenModal(QStringLiteral("frmPrevReport"), [&](QWidget* modal) {
        QString error;
        EXPECT_TRUE(
            static_cast<TfrmPrevReport*>(modal)->SaveAs(QString::fromStdString(pdf), 1, nullptr, &error))
            << error.toStdString();
        static_cast<QDialog*>(modal)->reject();
    });
    w.Window->btnPrintClick();
    const QString oneTime = page(1);
    const std::filesystem::path kept = std::filesystem::path(QV_KEPT_DIR) / "lens-spreadsheet";
    std::filesystem::create_directories(kept);
    // The copy may already be there from an earlier run, and copy_file would report an error
    // without this option.
    std::filesystem::copy_file(pdf, kept / "spreadsheet_onetime.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(QString(oneTime).remove(u'\n').contains(QStringLiteral("TCP/IP_1_L1.Voltage")))
        << oneTime.toStdString();
}

TEST(LensSpreadCommands, ACancelledExportOfTenMillionRecordChannelsLeavesNoFile) {
    TSpreadSources s;
    const std::string path = s.Path("large.qdf");
    WriteLargeQdf(path, 10, 1000000);
    s.Open({path});
    TSpreadWindow w(&s.Box);
    std::vector<TTreeNode*> nodes;
    // The large file is the fifth one opened, so its node number is 4.
    for (int c = 0; c < 10; ++c)
        nodes.push_back(s.Node(4, c));
    w.Drop(s, nodes);
    // A million records and the unit row. The test stops here if they are missing, because a short
    // export could end before the progress dialog appears.
    ASSERT_EQ(w.Window->Model->rowCount(), 1000001);
    w.Window->show();
    // The button is clicked as soon as the progress dialog is shown. The object has to exist
    // before SaveRows starts, since that call returns only when the export has ended.
    TWhenShown cancel(QString::fromLatin1(TfrmSpread::ProgressName),
                      [](QWidget* dialog) { dialog->findChild<QPushButton*>()->click(); });
    const std::string out = s.Path("large.csv");
    const TExportOutcome outcome = w.Window->SaveRows(QString::fromStdString(out), TTableFormat::Csv);
    // Without this check an export that showed no dialog would fail further down with a less clear
    // reason.
    EXPECT_GE(cancel.Shown, 1);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Fewer rows than the grid has were written, so the cancel took effect during the export and
    // not after its last row. The part already written must not stay behind as a file.
    EXPECT_LT(outcome.Rows, 1000001);
    // Cancelling is the user's own choice and not an error, so no message is expected.
    EXPECT_TRUE(w.Messages.empty());
}

TEST(LensSpreadCommands, DataCalculatePassesTheSelectedRecordRange) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    w.Drop(s, {s.Node(0, 0)});
    // The fields are in the order of the service's arguments, where the end comes before the
    // start. Mind this order when adding calls.
    struct TCall {
        TFormRUI* Window;
        int End, Start;
    };
    std::vector<TCall> calls;
    TTList<TFormRUI*> windows;
    TWindowServices services;
    services.Windows = &windows;
    services.DataCalculate = [&](TFormRUI* window, TTList<TDAQData_Info*>* channels, int end, int start) {
        // The service must get the grid's own channel list, not a copy, so the addresses are
        // compared.
        EXPECT_EQ(channels, &w.Window->Grid().Channels());
        calls.push_back({window, end, start});
    };
    w.Window->TakeServices(services);
    auto* grid = w.Window->vst;
    // Row 0 is the unit row, so the selected rows 5 to 9 are the records 4 to 8, counted from 0.
    grid->selectionModel()->select(QItemSelection(w.Window->Model->index(5, 0), w.Window->Model->index(9, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // No statistics window open: the box comes ticked; unticked, OK does nothing.
    bool ticked = false;
    WhenModal(QStringLiteral("frmSelCalWindow"), [&](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        ticked = dialog->cbxNewWindow->isChecked();
        // With the box unticked and no window in the list, nothing is chosen, so OK must not lead
        // to a call.
        dialog->cbxNewWindow->setChecked(false);
        dialog->btnOk->click();
    });
    w.Window->DataCalculate1Click();
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(calls.empty());
    // A statistics window of its own: it gets first 4 and last 8 and computes over them.
    TfrmStatistic statistic(&s.Box);
    windows.Add(&statistic);
    w.Window->TakeServices(services);
    WhenModal(QStringLiteral("frmSelCalWindow"), [](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        // The only statistics window is already selected when the dialog opens, so OK alone
        // chooses it.
        EXPECT_EQ(dialog->ListBox1->count(), 1);
        dialog->btnOk->click();
    });
    w.Window->DataCalculate1Click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Window, &statistic);
    EXPECT_EQ(calls[0].Start, 4);
    EXPECT_EQ(calls[0].End, 8);
    // RunCalculate takes the start before the end, the other way round from the service. The edit
    // boxes count records from 1, so 4 and 8 appear there as 5 and 9.
    statistic.RunCalculate(&w.Window->Grid().Channels(), calls[0].Start, calls[0].End);
    EXPECT_EQ(statistic.edtStart->text().toStdString(), "5");
    EXPECT_EQ(statistic.edtEnd->text().toStdString(), "9");
    EXPECT_TRUE(statistic.CellText(0, 1).startsWith(QLatin1Char('4')))
        << statistic.CellText(0, 1).toStdString();
    EXPECT_FALSE(statistic.CellText(0, 2).isEmpty());
    // The new-window box: a call without a window.
    WhenModal(QStringLiteral("frmSelCalWindow"), [](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        dialog->cbxNewWindow->setChecked(true);
        dialog->btnOk->click();
    });
    w.Window->DataCalculate1Click();
    ASSERT_EQ(calls.size(), 2u);
    // A null window tells the receiver to make a new statistics window. The main window test at
    // the end goes through that path.
    EXPECT_EQ(calls[1].Window, nullptr);
}

TEST(LensSpreadCommands, RemovingAChannelByEitherColumnAndRemovingAll) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    w.Drop(s, {s.Node(0, 0), s.Node(0, 1), s.Node(0, 2)});
    auto* grid = w.Window->vst;
    // Channel k has columns 2k + 1 and 2k + 2, so columns 3 and 4 both mean the second channel.
    // After its removal "long" moves up into them.
    grid->setCurrentIndex(w.Window->Model->index(1, 3)); // the second channel's time column
    w.Window->btnDelChClick();
    EXPECT_EQ(w.Window->Grid().ChannelCount(), 2);
    EXPECT_EQ(w.Window->Grid().ColumnTitle(4).toStdString(), "long" + Blanks);
    EXPECT_EQ(w.Window->Model->rowCount(), 301);
    grid->setCurrentIndex(w.Window->Model->index(1, 4)); // a value column
    w.Window->btnDelChClick();
    EXPECT_EQ(w.Window->Grid().ChannelCount(), 1);
    EXPECT_EQ(w.Window->Grid().ColumnTitle(2).toStdString(), "flow" + Blanks);
    // The remaining channel has only 100 records, but the row count isn't reduced when a channel
    // goes. It drops to 0 only with the last one.
    EXPECT_EQ(w.Window->Model->rowCount(), 301) << "rows stay";
    grid->setCurrentIndex(w.Window->Model->index(1, 0)); // the row-number column: nothing
    w.Window->btnDelChClick();
    EXPECT_EQ(w.Window->Grid().ChannelCount(), 1);
    grid->setCurrentIndex(w.Window->Model->index(1, 1));
    w.Window->btnDelChClick();
    EXPECT_EQ(w.Window->Model->rowCount(), 0) << "the last channel takes the rows along";
    w.Drop(s, {s.Node(0, 0)});
    const int before = w.Modified;
    w.Window->LMDSpeedButton2Click();
    // Removing everything takes the number column away as well, and the whole removal counts as
    // one change.
    EXPECT_EQ(w.Window->Model->columnCount(), 0);
    EXPECT_EQ(w.Window->Model->rowCount(), 0);
    EXPECT_EQ(w.Modified, before + 1);
}

TEST(LensSpreadGrid, TheWheelScrollsOnlyWithTheFocus) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    w.Drop(s, {s.Node(0, 2)});
    // The line edit is a child of the window but lives on the stack. It is declared after w and so
    // destroyed before it; otherwise the window would delete it too.
    QLineEdit other(w.Window->Client());
    other.show();
    w.Window->show();
    s.Box.show();
    s.Box.activateWindow();
    // Qt gives a widget the keyboard focus only in the active window, so without this the focus
    // checks below would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.Box));
    other.setFocus();
    ASSERT_TRUE(WaitUntil([&] { return other.hasFocus(); }));
    auto* grid = w.Window->vst;
    // An angle of -120 is one notch downwards. With the focus in the line edit the grid must stay
    // at its top.
    QWheelEvent wheel(QPointF(50, 50), grid->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    grid->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return grid->hasFocus(); }));
    // A new event is used because handling the first one may have changed whether it counts as
    // accepted.
    QWheelEvent again(QPointF(50, 50), grid->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &again);
    // How far one notch scrolls depends on the system's settings, so only the direction is
    // checked.
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
}

TEST(LensSpreadLayout, RoundTripOfFontFormatAndChannelsFoundByIdentity) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    w.Drop(s, {s.Node(0, 0), s.Node(1, 1), s.Node(2, 0), s.Node(3)});
    w.Drop(s, {s.Node(0, 0)});                            // two entries of one channel
    w.Window->SetClientGeometry(QRect(10, 20, 820, 400)); // wider than its tool bar
    // The type box and the grid are set directly, without the box's handler, because that would
    // open the user format dialog.
    w.Window->cbxType->setCurrentIndex(8);
    w.Window->Grid().SetTimeFormat(8);
    w.Window->Grid().SetUserFormat(QStringLiteral("yyyy hh"));
    QFont font = w.Window->vst->font();
    font.setBold(true);
    font.setPointSize(12);
    w.Window->vst->setFont(font);
    pugi::xml_document doc;
    pugi::xml_node ui = doc.append_child("UI");
    w.Window->SaveLayout(ui);
    EXPECT_STREQ(ui.child("ID").text().get(), "0");
    EXPECT_STREQ(ui.child("Type").text().get(), "8");
    EXPECT_STREQ(ui.child("Type").attribute("UserFormat").value(), "yyyy hh");
    EXPECT_STREQ(ui.child("Font").attribute("FontBold").value(), "1");
    const pugi::xml_node lpx = ui.child("DAQList").find_child_by_attribute("DAQInfo", "type", "1");
    EXPECT_STREQ(lpx.child("prjinfo").attribute("Ch").value(), "1");
    EXPECT_STREQ(lpx.attribute("index").value(), "2");
    // The channel dropped twice is saved as two entries: four different channels and one repeat
    // make five.
    EXPECT_EQ(std::distance(ui.child("DAQList").children("DAQInfo").begin(),
                            ui.child("DAQList").children("DAQInfo").end()),
              5);

    TSpreadWindow back(&s.Box);
    // The entries are looked up in the channel list that is still open. Loading must not count as
    // a change, which the next line checks.
    back.Window->LoadLayout(ui, s.Channels.vst, false);
    EXPECT_EQ(back.Modified, 0);
    EXPECT_EQ(back.Window->ClientGeometry(), QRect(10, 20, 820, 400));
    EXPECT_EQ(back.Window->Grid().TimeFormat(), 8);
    EXPECT_EQ(back.Window->Grid().UserFormat().toStdString(), "yyyy hh");
    EXPECT_TRUE(back.Window->btnUserFormat->isEnabled());
    EXPECT_TRUE(back.Window->vst->font().bold());
    EXPECT_EQ(back.Window->vst->font().pointSize(), 12);
    ASSERT_EQ(back.Window->Grid().ChannelCount(), 5);
    // The pointers are compared, so both windows must refer to the very same channel objects, in
    // the same order and with the repeated one at the end.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(back.Window->Grid().Channel(k), w.Window->Grid().Channel(k)) << k;
    EXPECT_EQ(back.Window->Model->rowCount(), w.Window->Model->rowCount());

    // Defaults, and an entry whose file differs is not found.
    pugi::xml_document other;
    pugi::xml_node bare = other.append_child("UI");
    // "high" is no number, so the height falls back to its default of 300, which is checked below.
    bare.append_child("Height").text().set("high");
    pugi::xml_node type = bare.append_child("Type");
    type.text().set("3");
    pugi::xml_node list = bare.append_child("DAQList");
    list.append_copy(ui.child("DAQList").child("DAQInfo"));
    // append_copy makes a deep copy, so changing the path here leaves the saved layout as it was.
    // With another file name the entry matches no open channel and is passed over, without
    // stopping the entry after it.
    list.first_child().attribute("file").set_value("/elsewhere/host.qdf");
    list.append_copy(ui.child("DAQList").find_child_by_attribute("DAQInfo", "type", "4"));
    TSpreadWindow defaults(&s.Box);
    // The grid starts with a pattern, so the empty one expected below shows that loading clears it
    // when the attribute is missing.
    defaults.Window->Grid().SetUserFormat(QStringLiteral("before"));
    defaults.Window->LoadLayout(bare, s.Channels.vst, false);
    EXPECT_EQ(defaults.Window->ClientGeometry().height(), 300);
    EXPECT_EQ(defaults.Window->Grid().TimeFormat(), 3);
    EXPECT_EQ(defaults.Window->Grid().UserFormat().toStdString(), "") << "no UserFormat clears it";
    ASSERT_EQ(defaults.Window->Grid().ChannelCount(), 1);
    EXPECT_EQ(defaults.Window->Grid().Channel(0)->Type, stH4LS);
    // No channels: the row-number column only.
    pugi::xml_document none;
    TSpreadWindow empty(&s.Box);
    empty.Window->LoadLayout(none.append_child("UI"), s.Channels.vst, false);
    // Loading an empty layout still sets up the number column, unlike removing all channels, which
    // leaves no column.
    EXPECT_EQ(empty.Window->Model->columnCount(), 1);
}

TEST(LensSpreadPicture, TheSpreadsheetWithEverySourceType) {
    TSpreadSources s;
    TSpreadWindow w(&s.Box);
    // The English texts are set before anything is compared or drawn, because both the captions
    // and the picture depend on them.
    w.Window->setLocals(English().GetSpreadList());
    EXPECT_EQ(w.Window->btnPrint->text().toStdString(), "Print");
    EXPECT_EQ(w.Window->cbxType->itemText(8).toStdString(), "User Format");
    w.Drop(s, {s.Node(0, 5), s.Node(1, 0), s.Node(3)});
    w.Window->SetClientGeometry(QRect(0, 0, 900, 300));
    w.Window->show();
    s.Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.Box));
    CheckScreenshot(w.Window->grab().toImage(), QStringLiteral("lens_spreadsheet.png"));
}

} // namespace lens

// ---- through the main window

namespace lens {

class LensSpreadProject : public LensShellFixture {};

TEST_F(LensSpreadProject, TheButtonsWindowItsServicesAndItsReturnFromTheProject) {
    TTempFolder files{"qv-lens-spread-project-"};
    // The variable has to be set before StartMain so that the program looks for its configuration
    // in the temporary folder and not in the user's own.
    TEnvScope config("XDG_CONFIG_HOME", (files.path / "config").string());
    StartMain();
    std::vector<std::string> errors;
    // Errors are collected instead of shown, so no message box can hold up the test, and they are
    // checked at the end.
    Main->ShowError = [&](const std::string& text) { errors.push_back(text); };
    TQdfFile host;
    host.Channels.push_back(HostChannel("flow", 1, 12));
    const std::string qdf = (files.path / "host.qdf").string();
    host.Write(qdf);
    Main->OpenDataFiles({qdf});
    TDAQListModel& channels = *Main->frmDAQList->Model;
    TTreeNode* channel = channels.TopLevel().at(0)->Children.at(0).get();

    Main->LMDSpeedButton8->click();
    ASSERT_EQ(Main->Session.Windows.count, 1);
    auto* spread = qobject_cast<TfrmSpread*>(Main->Session.Windows[0]);
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(spread->WindowType, TFormRUI::wtSpread);
    // Clearing first makes sure that this one channel is the only one dropped.
    Main->frmDAQList->vst->clearSelection();
    Main->frmDAQList->vst->selectionModel()->select(channels.IndexOf(channel),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    spread->DropChannels(Main->frmDAQList->vst);
    ASSERT_EQ(spread->Model->rowCount(), 13);
    // Data Calculate through the main window's closure: a new statistics window over rows 2 to 4.
    spread->vst->selectionModel()->select(
        QItemSelection(spread->Model->index(2, 0), spread->Model->index(4, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    WhenModal(QStringLiteral("frmSelCalWindow"), [](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelCalWindow*>(modal);
        dialog->cbxNewWindow->setChecked(true);
        dialog->btnOk->click();
    });
    spread->DataCalculate1Click();
    ASSERT_EQ(Main->Session.Windows.count, 2);
    // qobject_cast gives null if the second window is of another class, so the next line also
    // checks what kind of window was made.
    auto* statistic = qobject_cast<TfrmStatistic*>(Main->Session.Windows[1]);
    ASSERT_NE(statistic, nullptr);
    // Rows 2 to 4 are the records 1 to 3 counted from 0, and the edit boxes count from 1, so they
    // show 2 and 4 again.
    EXPECT_EQ(statistic->edtStart->text().toStdString(), "2");
    EXPECT_EQ(statistic->edtEnd->text().toStdString(), "4");

    const std::string path = (files.path / "spread.qlp").string();
    ASSERT_TRUE(Main->SaveProject(path));
    Main->Session.SetSaved(path);
    // The windows are made anew from the project, so the earlier spread and statistic pointers
    // must not be used after this call. The spreadsheet is fetched again from the session below.
    ASSERT_TRUE(Main->OpenProject(path, true));
    ASSERT_EQ(Main->Session.Windows.count, 2);
    spread = qobject_cast<TfrmSpread*>(Main->Session.Windows[0]);
    ASSERT_NE(spread, nullptr);
    ASSERT_EQ(spread->Grid().ChannelCount(), 1);
    EXPECT_EQ(spread->Model->rowCount(), 13);
    // Row 12 is the last of the 12 records and holds the value 11, so the records themselves are
    // back and not just the columns.
    EXPECT_EQ(spread->CellText(12, 2).toStdString(), "11.0");
    // A few rounds of the event loop let queued signals arrive first. A late change notice would
    // otherwise mark the project only after the check.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(Main->Session.Modified()) << "reopening marks nothing";
    // The streamed text is evaluated only when the check fails, so front() isn't called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace lens
