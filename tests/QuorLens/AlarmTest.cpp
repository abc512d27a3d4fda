// The alarm list on fixture files written to disk and opened through the file list: the events of
// host and recorder channels, their cells, the drag rules, the strict time order, the export in
// four formats read back (the CSV by Python's csv module), the print to PDF rendered back, the
// layout written and read back, the window's picture, and both table windows through the main
// window and the project.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "ClsAlarmEvents.h"
#include "ClsLensRoutines.h"
#include "FormAlarmSpread.h"
#include "FormLensPrevReport.h"
#include "FormStatistic.h"
#include "LensDatabases.h"
#include "LensFixture.h"
#include "LensReports.h"
#include "LensTables.h"
#include "common/CsvPython.h"
#include "common/FileDialogChoice.h"

namespace lens {

using namespace lensdata;

namespace {

// A host channel whose records carry these decimals, a minute apart from 08:00.
TQdfChannel DecimalsChannel(const std::string& tag, int address, const std::vector<int>& decimals) {
    TQdfChannel c;
    c.TagName = tag;
    c.Address = address;
    for (size_t i = 0; i < decimals.size(); ++i) {
        TQdfRecord r;
        r.Time = DayTime(double(i) * 60);
        // The value is the record's index, so a caller that needs another one overwrites it
        // afterwards. Record 1 already holds 1, and the channel with state names relies on that
        // for its second "On".
        r.Value = double(i);
        r.Decimals = decimals[i];
        // A negative entry stands for a record in alarm, and its text is what the Status cell
        // shows later. For {2, -1, -1, 3, -1}, records 1, 2 and 4 get "HHHH".
        r.Text = decimals[i] < 0 ? "HHHH" : "";
        c.Records.push_back(r);
    }
    return c;
}

// Recorder records whose channel has these 4-bit alarm groups (alarm word and group as the
// recorder stores them), ten seconds apart.
TLpxFile Recorder(bool lpx1600, const std::vector<std::pair<int, std::vector<uint32_t>>>& groups,
                  uint32_t start = 1000) {
    TLpxFile f;
    f.LPX1600 = lpx1600;
    f.ModelText = lpx1600 ? "LPX1600 Rev2" : "LPX160";
    // The channel number indexes this vector directly in the next loop, so it must stay below 12
    // for an LPX160 and below 16 for an LPX1600.
    f.Channels.resize(lpx1600 ? 16 : 12);
    size_t records = 0;
    for (const auto& [channel, values] : groups) {
        f.Channels[size_t(channel)] = {true, 1, "REC" + std::to_string(channel), 6, 0, 1};
        // The longest list sets the number of records. A channel with a shorter list has group 0,
        // no alarm, in the records past its end.
        records = std::max(records, values.size());
    }
    for (size_t i = 0; i < records; ++i) {
        TLpxRecord r;
        r.Time = start + uint32_t(i * 10);
        for (const auto& [channel, values] : groups) {
            // Seven groups of four bits take 28 bits of an LPX160 word, six take 24 bits of an
            // LPX1600 word. Channel 8 of an LPX160 lies in word 1, group 1 (8 / 7 and 8 % 7).
            // Channel 13 of an LPX1600 lies in word 2, group 1, where an alarm value of 8 becomes
            // 0x80.
            const int perWord = lpx1600 ? 6 : 7;
            const int word = channel / perWord, group = channel % perWord;
            // OR lets several channels share one word. A value above 15 would spill into the bits
            // of the next channel.
            r.Alarms[word] |= (i < values.size() ? values[i] : 0) << (4 * group);
            // One value is stored for each listed channel, in list order, not one for each channel
            // the model has. The callers name their channels in ascending order.
            r.Values.push_back(1.0f);
        }
        f.Records.push_back(r);
    }
    return f;
}

// host.qdf: the two decimal runs of the edge cases, a channel with state names (and a
// 30-minute event), one whose header counts 200 state names, and a tag name with a comma;
// r160.lrd channels 0 (groups 0, 3, 3, 1, 0) and 8 (0, 0, 2, 2, 2); r160b.lrd channel 8
// (0, 2, 2); r1600.lrd one record with alarms on channels 0 and 13; probe.h4d.
struct TAlarmSources : TTableSources {
    TAlarmSources() {
        TQdfFile host;
        // The first run opens at record 1 and is closed by record 3, the first one out of alarm.
        // The second opens at record 4 and has no later record to close it.
        host.Channels.push_back(DecimalsChannel("alarmA", 1, {2, -1, -1, 3, -1}));
        host.Channels.push_back(DecimalsChannel("alarmB", 2, {-1, -2, 0}));
        TQdfChannel state = DecimalsChannel("state", 3, {-1, 0});
        state.ValueList = {{0, "Off"}, {1, "On"}};
        // With this, both records hold 1, the code named "On". The first is in alarm by its
        // decimals and the second is not, so the two events come from different rules.
        state.Records[0].Value = 1;
        // Half an hour after the first record instead of one minute, which makes the period of the
        // first event 00.30.00.000.
        state.Records[1].Time = DayTime(1800);
        host.Channels.push_back(state);
        TQdfChannel many = DecimalsChannel("many", 4, {-1, 0, -1, 0});
        // Codes 10 to 25 become S10 to S25. Record 0 then takes the last of these codes and record
        // 2 the one after it, so their statuses tell a reader that stops at sixteen entries from
        // one that follows the header's count.
        for (int i = 0; i < 16; ++i)
            many.ValueList.push_back({uint8_t(i + 10), "S" + std::to_string(i + 10)});
        many.Records[0].Value = 25;
        many.Records[2].Value = 26; // no 17th entry is read
        host.Channels.push_back(many);
        host.Channels.push_back(DecimalsChannel("flow, line 2", 5, {0, -1, 1}));
        const std::string path = Path("host.qdf");
        host.Write(path);
        // The header of channel 3 counts 200 state names.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // The stream is open for input as well as output because output alone would empty the file
        // just written. A single byte is replaced, and the sixteen real entries stay as they are.
        file.seekp(host.ChannelOffset(3) + 1556);
        file.put(char(200));
        // Closing writes the changed byte to disk before Open reads the file below.
        file.close();
        // Tree nodes count the channels in use, not the channel numbers: channel 8 is Node(1, 1)
        // here, but Node(2, 0) in the next file, where it stands alone.
        Recorder(false, {{0, {0, 3, 3, 1, 0}}, {8, {0, 0, 2, 2, 2}}}).Write(Path("r160.lrd"));
        Recorder(false, {{8, {0, 2, 2}}}).Write(Path("r160b.lrd"));
        Recorder(true, {{0, {5}}, {13, {8}}}).Write(Path("r1600.lrd"));
        TH4lsFile h4;
        h4.Values = {300, 0x0500, 400};
        h4.Write(Path("probe.h4d"));
        // The order of this list fixes the first index of Node() in the tests: 0 host, 1 r160, 2
        // r160b, 3 r1600, 4 probe. A file opened later by a test becomes node 5.
        Open({path, Path("r160.lrd"), Path("r160b.lrd"), Path("r1600.lrd"), Path("probe.h4d")});
    }
};

// An alarm window with its messages and change reports recorded for the checks. It owns the window
// and must be declared after the sources: locals are destroyed in reverse order, so the window
// goes while the box it was made on still exists.
struct TAlarmWindow {
    explicit TAlarmWindow(QScrollArea* box) : Window(new TfrmAlarmSpread(box)) {
        // Both callbacks hold the address of this object, so it must stay where it was built. A
        // copy would share the window and leave the callbacks writing to the first object.
        Window->ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
        Window->OnModified = [this](int) { ++Modified; };
    }
    ~TAlarmWindow() { delete Window; }
    // Reads the row through CellText, so the tests compare the formatted text of the chosen time
    // type and not the stored fields.
    std::vector<std::string> Row(int row) const {
        std::vector<std::string> cells;
        for (int c = 0; c < AlarmColumns; ++c)
            cells.push_back(Window->CellText(row, c).toStdString());
        return cells;
    }
    // Events as (first record, end record).
    std::vector<std::pair<int64_t, int64_t>> Spans() const {
        std::vector<std::pair<int64_t, int64_t>> spans;
        // End is the record that closes the event, normally the first one out of it. An event
        // still open at the last record has that record as its end, so {4, 4} is one record long.
        for (const TAlarmRow& r : Window->Rows())
            spans.emplace_back(r.First, r.End);
        return spans;
    }
    bool Drop(TAlarmSources& s, const std::vector<TTreeNode*>& nodes) {
        // The channel tree's selection is what gets dragged. The result says whether the drop was
        // taken, which is not the same as a channel having been listed.
        s.Select(nodes);
        return Window->vst->DropFrom(s.Channels.vst, QPoint(5, 5));
    }
    TfrmAlarmSpread* Window;
    std::vector<std::string> Messages;
    int Modified = 0;
};

using TSpans = std::vector<std::pair<int64_t, int64_t>>;
using TRow = std::vector<std::string>;

std::string Slurp(const std::string& path) {
    // Binary mode keeps the bytes as written, so a check can look for "\r\n". A file that cannot
    // be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The table calls AddAlarmRows directly on one channel at a time, so run detection is checked
// apart from the window. The second half sends two of the same channels through a window to check
// the merged list, its formats, copying and clearing.
TEST(LensAlarmEvents, TheRunsOfEachChannelKindAndTheirCells) {
    TAlarmSources s;
    const struct {
        const char* What;
        TTreeNode* Node;
        TSpans Spans;
        std::vector<std::string> Status;
    } cases[] = {
        {"host 2, -1, -1, 3, -1: the event open at the end ends at the last record",
         s.Node(0, 0),
         {{1, 3}, {4, 4}},
         {"HHHH", "HHHH"}},
        {"host -1, -2, 0: -2 goes on", s.Node(0, 1), {{0, 2}}, {"HHHH"}},
        {"state names: a text, then the bit On up to the last record",
         s.Node(0, 2),
         {{0, 1}, {1, 1}},
         {"On", "On"}},
        {"a header counting 200 state names reads 16 of them", s.Node(0, 3), {{0, 1}, {2, 3}}, {"S25", ""}},
        {"LPX160 groups 0, 3, 3, 1, 0", s.Node(1, 0), {{1, 3}, {3, 4}}, {"12", "1"}},
        {"LPX160 channel 8 in the second word, ending at the last record", s.Node(1, 1), {{2, 4}}, {"2"}},
        {"LPX160 groups 0, 2, 2", s.Node(2, 0), {{1, 2}}, {"2"}},
        {"a one-record LPX1600 file", s.Node(3, 1), {{0, 0}}, {"4"}},
    };
    for (const auto& c : cases) {
        // A fresh vector for each case, because AddAlarmRows is handed it to add to, and rows left
        // from the case before would show up in the spans.
        std::vector<TAlarmRow> rows;
        ASSERT_TRUE(AddAlarmRows(*Record<TDAQData_Info>(c.Node), 0, rows)) << c.What;
        TSpans spans;
        std::vector<std::string> status;
        for (const TAlarmRow& r : rows) {
            spans.emplace_back(r.First, r.End);
            // Column 2 is the status. For a recorder it lists the set alarm bits counted from 1:
            // group 3 gives "12", group 2 gives "2" and group 8 gives "4". A change from 3 to 1
            // therefore ends one event and starts another.
            status.push_back(AlarmCell(r, 2, QStringLiteral("hh.nn")).toStdString());
        }
        EXPECT_EQ(spans, c.Spans) << c.What;
        EXPECT_EQ(status, c.Status) << c.What;
    }
    // 0x30 shifted right by one group of four bits is 3, so in group 1 bits 0 and 1 are set and
    // bit 2 is clear.
    EXPECT_EQ(GetAlarmBit(0x30, 1, 0), 1);
    EXPECT_EQ(GetAlarmBit(0x30, 1, 2), 0);
    // The cells: tag, time, status, period in the chosen format.
    TAlarmWindow w(&s.Box);
    ASSERT_TRUE(w.Drop(s, {s.Node(0, 2), s.Node(3, 1)}));
    // Two events of the state channel and one of channel 13. Both channels came in a single drop,
    // which counts as one modification.
    ASSERT_EQ(w.Window->Rows().size(), 3u);
    EXPECT_EQ(w.Modified, 1);
    EXPECT_EQ(w.Window->cbxType->currentIndex(), 6);
    // The file has a single record, so the event begins and ends there and its period is zero.
    EXPECT_EQ(w.Row(0), (TRow{"REC13", "00.16.40.000", "4", "00.00.00.000"}))
        << "recorder times first (2000)";
    EXPECT_EQ(w.Row(1), (TRow{"state", "08.00.00.000", "On", "00.30.00.000"}));
    // The change handler is called by hand after the index is set. The count of 2 below is made up
    // of the drop and this one change of format.
    w.Window->cbxType->setCurrentIndex(0);
    w.Window->cbxTypeChange();
    // A period is a fraction of a day, here 30 / 1440, and day zero of that scale prints as 12-30.
    // A format with a date therefore shows 12-30 in front of the half hour.
    EXPECT_EQ(w.Row(1), (TRow{"state", "03-14 08.00", "On", "12-30 00.30"}))
        << "a period as a date-time value";
    EXPECT_EQ(w.Modified, 2);
    // Ctrl+C copies the whole list, a tab between columns.
    QTest::keyClick(w.Window->vst, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("REC13\t01-01 00.16\t4\t12-30 00.00\r\nstate\t03-14 08.00\tOn\t12-30 00.30\r\n"
                             "state\t03-14 08.30\tOn\t12-30 00.00\r\n"));
    // Delete all, then the same channel is listed again.
    w.Window->LMDSpeedButton2Click();
    EXPECT_TRUE(w.Window->Rows().empty());
    EXPECT_TRUE(w.Window->Channels().empty());
    ASSERT_TRUE(w.Drop(s, {s.Node(0, 2)}));
    EXPECT_EQ(w.Window->Rows().size(), 2u);
}

TEST(LensAlarmEvents, TheDragRules) {
    TAlarmSources s;
    // One window serves the whole table, so the cases depend on their order: the refused repeat
    // needs the channel listed by the case before it, and ChannelsAfter is a running total that
    // ends at 1 + 2 = 3.
    TAlarmWindow w(&s.Box);
    const struct {
        const char* What;
        std::vector<TTreeNode*> Nodes;
        bool Accepted;
        size_t ChannelsAfter;
    } cases[] = {
        {"an H4LS file alone", {s.Node(4)}, false, 0},
        {"an LPX160 channel alone", {s.Node(1, 0)}, false, 0},
        {"an LPX160 file node alone", {s.Node(1)}, false, 0},
        {"an LPX1600 file node and a channel: only the channel", {s.Node(3), s.Node(3, 0)}, true, 1},
        {"a channel listed already", {s.Node(3, 0)}, false, 1},
        {"a host file node alone decides nothing: taken, nothing listed", {s.Node(0)}, true, 1},
        {"a host channel first, then an LPX160 channel: both", {s.Node(0, 0), s.Node(1, 1)}, true, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(w.Drop(s, c.Nodes), c.Accepted) << c.What;
        EXPECT_EQ(w.Window->Channels().size(), c.ChannelsAfter) << c.What;
    }
    // The list keeps the order in which channels were accepted, so the first one taken is still in
    // front after the later drops.
    EXPECT_EQ(w.Window->Channels()[0], s.Entry(3, 0));
    // A tree of other records is never read as channels: another alarm list's rows.
    TAlarmWindow other(&s.Box);
    ASSERT_TRUE(other.Drop(s, {s.Node(0, 0)}));
    // The rows must be selected for the drag to carry something. Otherwise the refusal could come
    // from an empty selection and not from the kind of tree.
    other.Window->vst->selectAll();
    EXPECT_FALSE(w.Window->vst->DropFrom(other.Window->vst, QPoint(5, 5)));
    EXPECT_EQ(w.Window->Channels().size(), 3u);
}

TEST(LensAlarmEvents, RowsSortByTimeThenChannelThenRecordEvenWhenManyAreEqual) {
    // Equal times and rows of different types: a strict order.
    std::vector<TAlarmRow> rows;
    // With two times and four orders, hundreds of rows tie on both. The record number i is unique,
    // so it settles each tie and exactly one sorted order is possible.
    for (int i = 0; i < 2000; ++i) {
        TAlarmRow r;
        r.Type = i % 3 == 0 ? stHostData : i % 3 == 1 ? stLPX160 : stLPX1600;
        r.FirstTime = i % 5 == 0 ? 2.0 : 1.0;
        r.Order = (i * 7) % 4;
        r.First = i;
        rows.push_back(r);
    }
    // A fixed seed gives the same shuffle on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::shuffle(rows.begin(), rows.end(), random);
    // std::sort requires a strict weak ordering. A comparison that answers true both ways for
    // equal rows is undefined behaviour, and long stretches of ties are where that would show.
    std::sort(rows.begin(), rows.end(), AlarmRowBefore);
    for (size_t i = 1; i < rows.size(); ++i) {
        const TAlarmRow &a = rows[i - 1], &b = rows[i];
        // Strictly less, not less or equal, since no two rows share a record number. The next
        // check asks the comparison in the other direction as well.
        ASSERT_TRUE(std::tie(a.FirstTime, a.Order, a.First) < std::tie(b.FirstTime, b.Order, b.First)) << i;
        ASSERT_FALSE(AlarmRowBefore(b, a));
    }
    // In the window: host and recorder rows in one time order, whatever the drop order.
    TAlarmSources s;
    TAlarmWindow w(&s.Box);
    // alarmB is in alarm at 08:00, alarmA at 08:01 and again at 08:04. The recorder's time lies in
    // 2000, so REC0 comes first although it is dropped last.
    ASSERT_TRUE(w.Drop(s, {s.Node(0, 1), s.Node(0, 0)}));
    ASSERT_TRUE(w.Drop(s, {s.Node(3, 0)}));
    std::vector<std::string> tags;
    for (size_t i = 0; i < w.Window->Rows().size(); ++i)
        tags.push_back(w.Row(int(i))[0]);
    EXPECT_EQ(tags, (std::vector<std::string>{"REC0", "alarmB", "alarmA", "alarmA"}));
}

TEST(LensAlarmEvents, AnExtractionOverAMillionRecordsShowsItsProgressAndCancelKeepsTheList) {
    TAlarmSources s;
    const std::string path = s.Path("large.qdf");
    // The extraction must last long enough for the progress dialog to appear. With a few records
    // it would be over before there was a button to click.
    WriteLargeQdf(path, 1, 1000000);
    s.Open({path});
    TAlarmWindow w(&s.Box);
    w.Window->show();
    // A small channel is listed first, so that there is a list which the cancelled extraction
    // could damage.
    ASSERT_TRUE(w.Drop(s, {s.Node(0, 0)}));
    // Set up before the drop, because the extraction runs inside the drop call and the test gets
    // no turn until it is over.
    TWhenShown cancel(QString::fromLatin1(TfrmAlarmSpread::ProgressName),
                      [](QWidget* dialog) { dialog->findChild<QPushButton*>()->click(); });
    w.Drop(s, {s.Node(5, 0)});
    EXPECT_GE(cancel.Shown, 1);
    EXPECT_TRUE(w.Window->LastExtractionCancelled);
    EXPECT_EQ(w.Window->Channels().size(), 1u);
    // These are the two events of alarmA from the first drop. No partial row of the cancelled
    // channel may be among them.
    EXPECT_EQ(w.Spans(), (TSpans{{1, 3}, {4, 4}}));
}

TEST(LensAlarmOutput, TheFourExportsThePrintAndTheFilesKept) {
    TAlarmSources s;
    TAlarmWindow w(&s.Box);
    ASSERT_TRUE(w.Drop(s, {s.Node(0, 0), s.Node(0, 4), s.Node(1, 0)}));
    // Two events of alarmA, one of the channel with the comma and two of recorder channel 0.
    ASSERT_EQ(w.Window->Rows().size(), 5u);
    // The table starts with the heading row, so it has six rows for five events, and the CSV must
    // have as many.
    const std::vector<QStringList> table = w.Window->TableRows();
    const std::string kept = TablesKeptDir();
    for (const auto& [tag, name] : std::vector<std::pair<int, std::string>>{
             {0, "alarms.txt"}, {1, "alarms.csv"}, {2, "alarms.html"}, {3, "alarms.rtf"}}) {
        // The folder outlives the test run. Without removing the old file, the existence check
        // could pass on an earlier export.
        std::filesystem::remove(kept + "/" + name);
        // The dialog's name without its extension gets the format's.
        WhenModal(QString::fromLatin1(TfrmAlarmSpread::SaveDialogName), [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            dialog->setDirectory(QString::fromStdString(kept));
            ChooseFile(dialog, QStringLiteral("alarms"));
        });
        // The call blocks while the modal file dialog is open, which is why the handler that
        // answers it was set up first. The argument selects the format: 0 text, 1 CSV, 2 HTML, 3
        // RTF.
        w.Window->txt1Click(tag);
        ASSERT_TRUE(std::filesystem::exists(kept + "/" + name)) << name;
    }
    EXPECT_TRUE(w.Messages.empty());
    // The CSV as Python's csv module reads it: every cell in its column, the comma too.
    const TCsvRows read = ReadCsvWithPython(kept + "/alarms.csv");
    ASSERT_TRUE(read.Ok) << read.Problem;
    // An assertion that ends the test, because the loop below indexes both tables with the same
    // counter.
    ASSERT_EQ(read.Rows.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        std::vector<std::string> expected;
        for (const QString& cell : table[i])
            expected.push_back(cell.toStdString());
        EXPECT_EQ(read.Rows[i], expected) << i;
    }
    EXPECT_EQ(table[0], (QStringList{"TagName", "Time", "Status", "Period"}));
    EXPECT_TRUE(
        std::any_of(table.begin(), table.end(), [](const QStringList& r) { return r[0] == "flow, line 2"; }));
    const std::string text = Slurp(kept + "/alarms.txt");
    // The channel's decimals are 0, -1, 1, so its event starts at the second record, 08:01, and
    // ends one minute later at the third.
    EXPECT_NE(text.find("flow, line 2\t08.01.00.000\tHHHH\t00.01.00.000\r\n"), std::string::npos) << text;
    EXPECT_NE(Slurp(kept + "/alarms.html").find("flow, line 2"), std::string::npos);
    EXPECT_NE(Slurp(kept + "/alarms.rtf").find("flow, line 2"), std::string::npos);

    // The print: the rows as fields in the grid report, saved from the preview as PDF and
    // rendered back.
    const std::string pdf = s.Path("alarms.pdf");
    // Returns whether the preview opened. Both calls write the same PDF path, so the checks on the
    // first print have to finish before the empty window is printed.
    auto print = [&](TAlarmWindow& window) {
        bool previewed = false;
        WhenModal(QStringLiteral("frmPrevReport"), [&](QWidget* modal) {
            previewed = true;
            auto* preview = static_cast<TfrmPrevReport*>(modal);
            QString error;
            EXPECT_TRUE(preview->SaveAs(QString::fromStdString(pdf), 1, nullptr, &error))
                << error.toStdString();
            // The preview is modal. Closing it here is what lets btnPrintClick return.
            static_cast<QDialog*>(preview)->reject();
        });
        window.Window->btnPrintClick();
        return previewed;
    };
    ASSERT_TRUE(print(w));
    QProcess pdftotext;
    // The dash sends the extracted text to standard output. The pdftotext program must be on the
    // path; if it cannot start, waitForFinished returns false and the test stops there.
    pdftotext.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // Looking for the tail of the tag is enough to find the row, even if the report breaks the
    // cell's text over two lines.
    EXPECT_TRUE(printed.contains(QStringLiteral("line 2"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("REC0"))) << printed.toStdString();
    const std::vector<QImage> pages =
        RenderPdf(QString::fromStdString(pdf), 40, QString::fromStdString(s.Path("page")));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(pages[0].isNull());
    // An empty list opens the preview all the same.
    TAlarmWindow empty(&s.Box);
    EXPECT_TRUE(print(empty));
}

TEST(LensAlarmLayout, ColumnsFontAndChannelsWrittenAndReadBackInFormatSix) {
    TAlarmSources s;
    pugi::xml_document doc;
    pugi::xml_node ui = doc.append_child("UI");
    // Declared outside the block, because the cells must outlive the window they are read from and
    // be compared with those of the next one.
    std::vector<std::vector<std::string>> rows;
    {
        TAlarmWindow w(&s.Box);
        ASSERT_TRUE(w.Drop(s, {s.Node(3, 0), s.Node(3, 1), s.Node(0, 1)}));
        w.Window->setWindowTitle(QStringLiteral("Alarms 1"));
        // A format other than the default is set before saving, so that the later check of index 6
        // shows the choice is not kept in the layout.
        w.Window->cbxType->setCurrentIndex(0);
        w.Window->vst->setColumnHidden(2, true);
        w.Window->vst->header()->resizeSection(0, 180);
        QFont font = w.Window->vst->font();
        font.setBold(true);
        w.Window->vst->setFont(font);
        w.Window->SaveLayout(ui);
        // A loaded window starts with format 6, so the cells to compare with are read in that
        // format too.
        w.Window->cbxType->setCurrentIndex(6);
        for (size_t i = 0; i < w.Window->Rows().size(); ++i)
            rows.push_back(w.Row(int(i)));
    }
    std::vector<std::string> names;
    for (pugi::xml_node child : ui.children())
        names.push_back(child.name());
    // The comparison covers the order of the elements as well as their names, so adding or moving
    // one in SaveLayout changes this list.
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "Caption", "Align", "Height", "Width", "Left", "Top",
                                               "Tag", "ShowIOSource", "Font", "Column_0", "Column_1",
                                               "Column_2", "Column_3", "DAQList"}))
        << "no Type element";
    EXPECT_STREQ(ui.child("ID").text().get(), "2");
    EXPECT_STREQ(ui.child("Column_0").text().get(), "180");
    EXPECT_STREQ(ui.child("Column_2").attribute("Visible").value(), "0");
    EXPECT_STREQ(ui.child("Column_3").attribute("Visible").value(), "1");
    EXPECT_STREQ(ui.child("Font").attribute("FontBold").value(), "1");
    // The host channel was dropped last but is written first. The recorder's two channels follow
    // it.
    EXPECT_STREQ(ui.child("DAQList").first_child().attribute("type").value(), "0") << "the tree's order";
    EXPECT_STREQ(ui.child("DAQList").last_child().attribute("type").value(), "3");
    EXPECT_FALSE(ui.child("DAQList").last_child().attribute("index"));
    EXPECT_EQ(std::distance(ui.child("DAQList").children().begin(), ui.child("DAQList").children().end()), 3);
    {
        TAlarmWindow w(&s.Box);
        // Channels are looked up in the tree passed here, so the source files must still be open
        // in it.
        w.Window->LoadLayout(ui, s.Channels.vst, false);
        EXPECT_EQ(w.Window->windowTitle(), QStringLiteral("Alarms 1"));
        EXPECT_EQ(w.Window->cbxType->currentIndex(), 6);
        EXPECT_TRUE(w.Window->vst->isColumnHidden(2));
        EXPECT_FALSE(w.Window->vst->isColumnHidden(1));
        EXPECT_EQ(w.Window->vst->header()->sectionSize(0), 180);
        EXPECT_TRUE(w.Window->vst->font().bold());
        EXPECT_EQ(w.Window->Channels().size(), 3u);
        ASSERT_EQ(w.Window->Rows().size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(w.Row(int(i)), rows[i]) << "both LPX1600 channels of one file, in time order";
        EXPECT_EQ(w.Modified, 0) << "loading marks nothing";
    }
    // A width that is no number gives the default; a column without Visible stays as designed; a
    // channel of another path is not found.
    ui.child("Column_1").text().set("abc");
    ui.child("Column_2").remove_attribute("Visible");
    ui.child("Font").attribute("FontBold").set_value("0");
    ui.child("DAQList").last_child().attribute("file").set_value("/elsewhere/host.qdf");
    TAlarmWindow w(&s.Box);
    w.Window->LoadLayout(ui, s.Channels.vst, false);
    EXPECT_EQ(w.Window->vst->header()->sectionSize(1), 150);
    // The saved layout had this column hidden. With the attribute gone nothing hides it, and a new
    // window shows it.
    EXPECT_FALSE(w.Window->vst->isColumnHidden(2));
    EXPECT_FALSE(w.Window->vst->font().bold());
    EXPECT_EQ(w.Window->Channels().size(), 2u);
}

TEST(LensAlarmScreens, TheListWithEventsOfEveryKind) {
    TAlarmSources s;
    TAlarmWindow w(&s.Box);
    TTList<std::string> texts;
    // The texts are handed over as a plain list without keys, so their order matters.
    for (const char* t : {"Alarm Data Grid", "Time Type", "Save as", "Clear All", "Delete Channel",
                          "mm-dd hh.nn", "hh.nn", "hh.nn.ss", "nn.ss", "nn.ss.zzz", "hh.nn.ss.zzz",
                          "mm-dd hh.nn.ss", "TagName", "Status", "Period", "Print"})
        texts.Add(t);
    w.Window->setLocals(texts);
    s.Box.show();
    w.Window->show();
    // A fixed size, since the picture is compared with a stored one.
    w.Window->resize(560, 300);
    ASSERT_TRUE(w.Drop(s, {s.Node(0, 0), s.Node(0, 2), s.Node(0, 4), s.Node(3, 0), s.Node(3, 1)}));
    // An LPX160 channel is refused when dragged alone, so it travels behind a host channel here.
    ASSERT_TRUE(w.Drop(s, {s.Node(0, 1), s.Node(1, 1)}));
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    CheckScreenshot(w.Window->grab().toImage(), QStringLiteral("lens_alarm_list.png"));
}

TEST(LensAlarmEvents, AClickInEitherTableBringsItsWindowToTheFront) {
    TAlarmSources s;
    s.Box.show();
    TAlarmWindow alarms(&s.Box);
    TfrmStatistic* statistic = new TfrmStatistic(&s.Box);
    alarms.Window->show();
    statistic->show();
    // Raising a widget in Qt moves it to the end of its parent's child list, so the last child is
    // the window in front.
    const auto front = [&] { return s.Box.widget()->children().back(); };
    ASSERT_EQ(front(), statistic);
    // The click goes to the table's viewport, not to the window's frame, so the window has to
    // notice clicks that land on its child.
    QTest::mouseClick(alarms.Window->vst->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(front(), alarms.Window);
    QTest::mouseClick(statistic->vst->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(front(), statistic);
    delete statistic;
}

} // namespace lens

// ---- through the main window

namespace lens {

// An empty subclass gives the test a suite name of its own on top of the shared main window
// fixture.
class LensAlarmProject : public LensShellFixture {};

TEST_F(LensAlarmProject, BothTableWindowsFromTheirButtonsAndDataCalculateComeBackFromTheProject) {
    TTempFolder files{"qv-lens-tables-project-"};
    // Set before StartMain, so that the program looks for its settings in the temporary folder and
    // not in the user's own.
    TEnvScope config("XDG_CONFIG_HOME", (files.path / "config").string());
    StartMain();
    std::vector<std::string> errors;
    Main->ShowError = [&](const std::string& text) { errors.push_back(text); };
    TQdfFile host;
    host.Channels.push_back(DecimalsChannel("alarmA", 1, {2, -1, -1, 3, -1}));
    const std::string qdf = (files.path / "host.qdf").string();
    host.Write(qdf);
    Main->OpenDataFiles({qdf});
    TDAQListModel& channels = *Main->frmDAQList->Model;
    ASSERT_EQ(channels.TopLevel().size(), 1u);
    TTreeNode* channel = channels.TopLevel()[0]->Children.at(0).get();

    // Data Calculate without a window makes one and runs it with the indices in order.
    TTList<TDAQData_Info*> list;
    list.Add(Record<TDAQData_Info>(channel));
    // The indices come in reverse, 3 then 0. They are put in order and shown counted from 1, so
    // the edits read 1 and 4.
    Main->DataCalculate(nullptr, &list, 3, 0);
    ASSERT_EQ(Main->Session.Windows.count, 1);
    auto* statistic = qobject_cast<TfrmStatistic*>(Main->Session.Windows[0]);
    ASSERT_NE(statistic, nullptr);
    EXPECT_EQ(statistic->WindowType, TFormRUI::wtStatistic);
    EXPECT_EQ(statistic->WindowList, &Main->Session.Windows);
    EXPECT_EQ(statistic->edtStart->text(), QStringLiteral("1"));
    EXPECT_EQ(statistic->edtEnd->text(), QStringLiteral("4"));
    EXPECT_EQ(statistic->CellText(0, 1).toStdString(), "0.00");
    // Into that window again: the channel twice.
    Main->DataCalculate(statistic, &list, 3, 0);
    EXPECT_EQ(Main->Session.Windows.count, 1);
    EXPECT_EQ(statistic->DataInfoList().size(), 2u);

    Main->LMDSpeedButton13->click();
    ASSERT_EQ(Main->Session.Windows.count, 2);
    auto* alarms = qobject_cast<TfrmAlarmSpread*>(Main->Session.Windows[1]);
    ASSERT_NE(alarms, nullptr);
    EXPECT_EQ(alarms->WindowType, TFormRUI::wtAlarmSpread);
    Main->frmDAQList->vst->clearSelection();
    Main->frmDAQList->vst->selectionModel()->select(channels.IndexOf(channel),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(alarms->vst->DropFrom(Main->frmDAQList->vst, QPoint(5, 5)));
    ASSERT_EQ(alarms->Rows().size(), 2u);

    const std::string path = (files.path / "tables.qlp").string();
    ASSERT_TRUE(Main->SaveProject(path));
    Main->Session.SetSaved(path);
    ASSERT_TRUE(Main->OpenProject(path, true));
    ASSERT_EQ(Main->Session.Windows.count, 2);
    // Reopening builds the windows anew, so the pointers taken before it must not be used any more
    // and are fetched again by position.
    statistic = qobject_cast<TfrmStatistic*>(Main->Session.Windows[0]);
    alarms = qobject_cast<TfrmAlarmSpread*>(Main->Session.Windows[1]);
    ASSERT_NE(statistic, nullptr);
    ASSERT_NE(alarms, nullptr);
    ASSERT_EQ(statistic->DataInfoList().size(), 2u);
    EXPECT_EQ(statistic->CellText(1, 2).toStdString(), "0.00") << "both range texts: run at once";
    ASSERT_EQ(alarms->Rows().size(), 2u);
    EXPECT_EQ(alarms->CellText(0, 2).toStdString(), "HHHH");
    // Work queued while the windows were opening runs now. A late change report would otherwise
    // come after the check below and go unseen.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(Main->Session.Modified()) << "reopening marks nothing";
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace lens
