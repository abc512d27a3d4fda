// The statistics window on fixture files of every source type, written to disk and opened through
// the file list: the calculation and its cells, the range rules, Data Calculate, a long run with
// its progress and Cancel, the layout written and read back, the capture to a file and the
// clipboard, and its picture.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "ClsLensRoutines.h"
#include "ClsStatistic.h"
#include "ClsViewText.h"
#include "FormStatistic.h"
#include "LensFixture.h"
#include "LensTables.h"
#include "common/FileDialogChoice.h"

namespace lens {

using namespace lensdata;

namespace {

// The host channel of the table: values 1 to 10 at a minute each; record 2 has no sample, 4 and
// 6 carry texts, record 9 shows 3 decimals, the others 2.
TQdfChannel HostChannel() {
    TQdfChannel c;
    c.TagName = "tagA";
    c.Unit = "bar";
    c.Address = 3;
    for (int i = 0; i < 10; ++i) {
        TQdfRecord r;
        r.Time = DayTime(i * 60.0);
        r.Value = i + 1;
        r.Decimals = i == 9 ? 3 : 2;
        c.Records.push_back(r);
    }
    c.Records[2].State = 0;
    c.Records[4].Decimals = -1;
    c.Records[4].Text = "HHHH";
    c.Records[6].Decimals = -2;
    c.Records[6].Text = "error";
    return c;
}

// The fixture folder: host.qdf (the table channel, a ramp of 100 records, a channel of skipped
// records only), r160.lrd (channels 2 and 8), r1600.lrd (channel 0) and probe.h4d.
struct TStatisticSources : TTableSources {
    TStatisticSources() {
        TQdfFile host;
        host.Channels.push_back(HostChannel());
        TQdfChannel ramp;
        ramp.TagName = "ramp";
        ramp.Unit = "m";
        ramp.Address = 4;
        ramp.Records = Ramp(100, 0, 1.0);
        host.Channels.push_back(ramp);
        TQdfChannel skipped;
        skipped.TagName = "skipped";
        skipped.Address = 5;
        skipped.Records = Ramp(5);
        for (TQdfRecord& r : skipped.Records)
            r.State = 0;
        host.Channels.push_back(skipped);
        host.Write(Path("host.qdf"));

        TLpxFile r160;
        r160.Channels.resize(12);
        r160.Channels[2] = {true, 1, "REC2", 6, 15, 1};
        r160.Channels[8] = {true, 1, "REC8", 6, 74, 1};
        const float values160[4][2] = {{6.0f, 1}, {-240000000.0f, 2}, {-230000000.0f, 3}, {7.5f, 4}};
        for (int i = 0; i < 4; ++i) {
            TLpxRecord r;
            r.Time = uint32_t(1000 + i * 10);
            r.Values = {values160[i][0], values160[i][1]};
            r160.Records.push_back(r);
        }
        r160.Write(Path("r160.lrd"));

        TLpxFile r1600;
        r1600.LPX1600 = true;
        r1600.ModelText = "LPX1600 Rev2";
        r1600.Channels.resize(16);
        r1600.Channels[0] = {true, 1, "REC0", 6, 0, 2};
        for (const float v : {10.0f, -250000000.0f, 30.0f, 20.0f}) {
            TLpxRecord r;
            r.Time = uint32_t(2000 + r1600.Records.size() * 10);
            r.Values = {v};
            r1600.Records.push_back(r);
        }
        r1600.Write(Path("r1600.lrd"));

        TH4lsFile h4;
        h4.Values = {300, 0x0500, 400};
        h4.Write(Path("probe.h4d"));
        Open({Path("host.qdf"), Path("r160.lrd"), Path("r1600.lrd"), Path("probe.h4d")});
    }
    TDAQData_Info* Host(int channel = 0) const { return Entry(0, channel); }
    TDAQData_Info* Lpx160(int child) const { return Entry(1, child); }
    TDAQData_Info* Lpx1600() const { return Entry(2, 0); }
    TDAQData_Info* H4ls() const { return Entry(3); }
};

struct TStatisticWindow {
    explicit TStatisticWindow(QScrollArea* box) : Window(new TfrmStatistic(box)) {
        Window->ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
        Window->OnModified = [this](int) { ++Modified; };
    }
    ~TStatisticWindow() { delete Window; }
    std::vector<std::string> Row(int row) const {
        std::vector<std::string> cells;
        for (int c = 0; c < StatisticColumns; ++c)
            cells.push_back(Window->CellText(row, c).toStdString());
        return cells;
    }
    void Run(const char* start, const char* end) {
        Window->edtStart->setText(QString::fromLatin1(start));
        Window->edtEnd->setText(QString::fromLatin1(end));
        Window->btnRunClick();
    }
    TfrmStatistic* Window;
    std::vector<std::string> Messages;
    int Modified = 0;
};

using TRow = std::vector<std::string>;
const std::string Never = "--";

} // namespace

TEST(LensStatisticRun, EverySourceTypeOverOneRangeWithItsSkippedRecordsUnitsAndDecimals) {
    TStatisticSources s;
    TStatisticWindow w(&s.Box);
    for (TDAQData_Info* e : {s.Host(), s.Lpx160(0), s.Lpx160(1), s.Lpx1600(), s.H4ls()})
        w.Window->AddChannel(*e);
    ASSERT_EQ(w.Window->DataInfoList().size(), 5u);
    EXPECT_EQ(w.Row(0), (TRow{"tagA, bar", Never, Never, Never, Never})) << "a row never run";
    // "1" ~ "4": records 1 to 3 (indices 0 to 2), the times of records 1 and 4.
    w.Run("1", "4");
    EXPECT_TRUE(w.Messages.empty());
    const struct {
        int Row;
        TRow Cells;
    } cases[] = {
        // host: index 2 has no sample; 2 decimals of the last record taken
        {0, {"tagA, bar", "1.00", "2.00", "1.00", "1.500"}}, // an average a digit more
        // -240000000 is a value code, -230000000 a value; unit 15 is eight blanks
        {1, {"REC2 [        ]", "-230000000.0", "6.0", "230000006.0", "-114999997.00"}},
        // unit 74 has no text
        {2, {"REC8 []", "1.0", "3.0", "2.0", "2.00"}},
        // -250000000 is a value code
        {3, {"REC0 [`C]", "10.00", "30.00", "20.00", "20.000"}},
        // H4LS items all count, no decimals; the unit of its input byte
        {4, {"probe.h4d ['F]", "300", "1280", "980", "660.0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.Row(c.Row), c.Cells) << "row " << c.Row;
    const TDAQData_Info& host = *w.Window->DataInfoList()[0];
    EXPECT_EQ(host.CalcStart, 0.0);
    EXPECT_EQ(host.CalcEnd, 3.0);
    EXPECT_EQ(host.CalcStartTime, DayTime(0));
    EXPECT_EQ(host.CalcEndTime, DayTime(180));
    EXPECT_EQ(w.Window->DataInfoList()[1]->CalcStartTime, RecorderDateTime(1000));
    EXPECT_EQ(w.Window->DataInfoList()[1]->CalcEndTime, RecorderDateTime(1030));

    // An end equal to the record count takes every record and shows the last record's time; the
    // average divides by the values counted (7 of 10), not by the records of the range.
    w.Run("1", "11");
    EXPECT_EQ(w.Row(0), (TRow{"tagA, bar", "1.000", "10.000", "9.000", "5.7143"}));
    EXPECT_EQ(host.CalcEndTime, DayTime(540));
    EXPECT_DOUBLE_EQ(host.CalcSum, 40.0);
}

TEST(LensStatisticRun, TheRangeRules) {
    TStatisticSources s;
    TStatisticWindow w(&s.Box);
    w.Window->setLocals(TTList<std::string>{});
    TTList<std::string> texts;
    for (int i = 0; i < 15; ++i)
        texts.Add(i == 14 ? "Not a range" : "");
    w.Window->setLocals(texts);
    w.Window->AddChannel(*s.Host());
    const TRow never{"tagA, bar", Never, Never, Never, Never};
    // Refused: no message box but the section's text 14, and no row changes.
    for (const auto& [start, end] : std::vector<std::pair<const char*, const char*>>{
             {"abc", "4"}, {"1", ""}, {"0", "4"}, {"1", "-3"}, {"0.5", "4"}}) {
        w.Messages.clear();
        w.Run(start, end);
        EXPECT_EQ(w.Messages, std::vector<std::string>{"Not a range"}) << start << " ~ " << end;
        EXPECT_EQ(w.Row(0), never) << start << " ~ " << end;
    }
    // Start equal to end: nothing at all.
    w.Messages.clear();
    w.Run("5", "5");
    EXPECT_TRUE(w.Messages.empty());
    EXPECT_EQ(w.Row(0), never);
    // Start above end visits no record: the start values, the average stays 0.
    const std::string min = FixedText(CalcMinStart, 0), max = FixedText(CalcMaxStart, 0);
    const std::string pp = FixedText(CalcMaxStart - CalcMinStart, 0);
    EXPECT_EQ(pp, FixedText(-19999999999998.0, 0));
    w.Run("8", "3");
    EXPECT_EQ(w.Row(0), (TRow{"tagA, bar", min, max, pp, "0.0"}));
    // A range beyond the records leaves the results as they were, and says so.
    w.Run("1", "4");
    const TRow run{"tagA, bar", "1.00", "2.00", "1.00", "1.500"};
    EXPECT_EQ(w.Row(0), run);
    w.Messages.clear();
    w.Run("1", "12");
    EXPECT_EQ(w.Row(0), run);
    EXPECT_EQ(w.Messages, std::vector<std::string>{
                              "The range 1 ~ 12 lies outside the records of tagA, bar, which holds records 1 ~ 10."});
    // A fractional range starts at the whole record below it.
    w.Run("1.5", "4");
    EXPECT_EQ(w.Row(0), run);
    // Every record skipped: the start values in the fixed-point form.
    w.Window->ClearChannels();
    w.Window->AddChannel(*s.Host(2));
    w.Window->AddChannel(*s.Lpx1600());
    w.Run("1", "4");
    EXPECT_EQ(w.Row(0), (TRow{"skipped, bar", min, max, pp, "0.0"}));
    // A new row whose range lies beyond its records shows no results (no zeros as if counted).
    w.Window->AddChannel(*s.H4ls());
    w.Run("1", "5");
    EXPECT_EQ(w.Row(2), (TRow{"probe.h4d ['F]", Never, Never, Never, Never}));
    EXPECT_EQ(w.Row(1)[1], "10.00");
}

TEST(LensStatisticRun, AHundredRecordsAndDataCalculateAddingBelow) {
    TStatisticSources s;
    TStatisticWindow w(&s.Box);
    // "1" and "100" over 100 records: records 1 to 99, their sum divided by 99, the times of
    // records 1 and 100.
    TTList<TDAQData_Info*> list;
    list.Add(s.Host(1));
    w.Window->RunCalculate(&list, 0, 99);
    EXPECT_EQ(w.Window->edtStart->text(), QStringLiteral("1"));
    EXPECT_EQ(w.Window->edtEnd->text(), QStringLiteral("100"));
    const TDAQData_Info& ramp = *w.Window->DataInfoList().at(0);
    EXPECT_DOUBLE_EQ(ramp.CalcSum, 98.0 * 99.0 / 2.0);
    EXPECT_DOUBLE_EQ(ramp.CalcAverage, 49.0);
    EXPECT_EQ(ramp.CalcStartTime, DayTime(0.25));
    EXPECT_EQ(ramp.CalcEndTime, DayTime(99.25));
    EXPECT_EQ(w.Row(0), (TRow{"ramp, m", "0.0", "98.0", "98.0", "49.00"}));
    // Data Calculate again adds the channels below the rows there are, and runs them all.
    list.Add(s.Lpx1600());
    w.Window->RunCalculate(&list, 0, 3);
    ASSERT_EQ(w.Window->DataInfoList().size(), 3u);
    EXPECT_EQ(w.Row(0), (TRow{"ramp, m", "0.0", "2.0", "2.0", "1.00"}));
    EXPECT_EQ(w.Row(1), w.Row(0));
    EXPECT_EQ(w.Row(2), (TRow{"REC0 [`C]", "10.00", "30.00", "20.00", "20.000"}));
    // File nodes and nodes of other types add nothing.
    w.Window->AddChannel(*s.Entry(0));
    w.Window->AddChannel(*s.Entry(1));
    EXPECT_EQ(w.Window->DataInfoList().size(), 3u);
    // A drop takes the channels of the source's selection; deleting takes the selected rows.
    s.Select({s.Node(0), s.Node(0, 0), s.Node(3)});
    ASSERT_TRUE(w.Window->vst->DropFrom(s.Channels.vst, QPoint(5, 5)));
    ASSERT_EQ(w.Window->DataInfoList().size(), 5u);
    EXPECT_EQ(w.Row(3)[0], "tagA, bar");
    EXPECT_EQ(w.Row(4)[1], Never);
    w.Window->vst->selectionModel()->select(
        w.Window->vst->NodeModel()->IndexOf(w.Window->vst->NodeModel()->TopLevel()[0].get()),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.Window->btnDelChClick();
    ASSERT_EQ(w.Window->DataInfoList().size(), 4u);
    EXPECT_EQ(w.Row(3)[0], "probe.h4d ['F]");
    // Its own rows or another list of other records are no channel source.
    w.Window->vst->selectAll();
    EXPECT_FALSE(w.Window->vst->DropFrom(w.Window->vst, QPoint(5, 5)));
    EXPECT_EQ(w.Window->DataInfoList().size(), 4u);
}

TEST(LensStatisticRun, ARunOverAMillionRecordsShowsItsProgressAndCancelKeepsTheRows) {
    TStatisticSources s;
    const std::string path = s.Path("large.qdf");
    WriteLargeQdf(path, 1, 1000000);
    s.Open({path});
    TStatisticWindow w(&s.Box);
    w.Window->show();
    w.Window->AddChannel(*s.Entry(4, 0));
    w.Window->AddChannel(*s.H4ls());
    {
        TWhenShown cancel(QString::fromLatin1(TfrmStatistic::ProgressName), [](QWidget* dialog) {
            EXPECT_GT(static_cast<QProgressDialog*>(dialog)->maximum(), 0);
            dialog->findChild<QPushButton*>()->click();
        });
        w.Run("1", "1000001");
        EXPECT_GE(cancel.Shown, 1);
    }
    EXPECT_TRUE(w.Window->LastRunCancelled);
    EXPECT_EQ(w.Row(0)[1], Never) << "a cancelled run changes no row";
    EXPECT_EQ(w.Row(1)[1], Never);
    // Without Cancel the same run ends with the whole range.
    w.Run("1", "1000001");
    EXPECT_FALSE(w.Window->LastRunCancelled);
    EXPECT_EQ(w.Window->DataInfoList()[0]->CalcMax, LargeValue(0, 999999));
    EXPECT_EQ(w.Window->DataInfoList()[0]->CalcMin, LargeValue(0, 0));
}

TEST(LensStatisticLayout, WrittenAndReadBackFindsTheChannelsAndRunsWithBothRangeTexts) {
    TStatisticSources s;
    pugi::xml_document doc;
    pugi::xml_node ui = doc.append_child("UI");
    {
        TStatisticWindow w(&s.Box);
        for (TDAQData_Info* e : {s.Host(), s.Lpx160(1), s.Lpx1600(), s.H4ls()})
            w.Window->AddChannel(*e);
        w.Window->setWindowTitle(QStringLiteral("Statistics 1"));
        w.Window->ReportTitle = "Chart";
        w.Window->GridTitle = "Table";
        w.Run("1", "4");
        w.Window->SaveLayout(ui);
    }
    std::vector<std::string> names;
    for (pugi::xml_node child : ui.children())
        names.push_back(child.name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"ID", "Caption", "Align", "Height", "Width", "Left", "Top", "Tag",
                                        "RangeStart", "RangeEnd", "ReportTitle", "GridTitle", "DAQList"}));
    EXPECT_STREQ(ui.child("ID").text().get(), "5");
    const pugi::xml_node lpx = ui.child("DAQList").find_child_by_attribute("DAQInfo", "type", "1");
    EXPECT_STREQ(lpx.attribute("index").value(), "8");
    EXPECT_STREQ(lpx.attribute("ch_dataidx").value(), "1");
    EXPECT_STREQ(lpx.child("prjinfo").attribute("ulId").value(), "4660");
    EXPECT_STREQ(lpx.child("prjinfo").attribute("Ch").value(), "true");
    EXPECT_STREQ(ui.child("DAQList")
                     .find_child_by_attribute("DAQInfo", "type", "4")
                     .child("prjinfo")
                     .attribute("Ch")
                     .value(),
                 "7");
    EXPECT_STREQ(ui.child("DAQList").first_child().child("header").attribute("TagName").value(), "tagA");

    {
        TStatisticWindow w(&s.Box);
        w.Window->LoadLayout(ui, s.Channels.vst, false);
        EXPECT_EQ(w.Window->windowTitle(), QStringLiteral("Statistics 1"));
        EXPECT_EQ(w.Window->ReportTitle, "Chart");
        EXPECT_EQ(w.Window->GridTitle, "Table");
        ASSERT_EQ(w.Window->DataInfoList().size(), 4u);
        EXPECT_EQ(w.Row(0), (TRow{"tagA, bar", "1.00", "2.00", "1.00", "1.500"})) << "both range texts: a run";
        EXPECT_EQ(w.Row(3), (TRow{"probe.h4d ['F]", "300", "1280", "980", "660.0"}));
        EXPECT_EQ(s.Channels.vst->SelectedNodes(), std::vector<TTreeNode*>{s.Node(3)})
            << "the last found stays selected";
    }
    // Either range text empty: no run. Two entries of one channel add it twice; an entry of a
    // channel that is not loaded is skipped.
    ui.child("RangeEnd").text().set("");
    pugi::xml_node list = ui.child("DAQList");
    list.append_copy(list.first_child());
    pugi::xml_node gone = list.append_copy(list.first_child());
    gone.child("header").attribute("address").set_value(99);
    {
        TStatisticWindow w(&s.Box);
        w.Window->LoadLayout(ui, s.Channels.vst, false);
        ASSERT_EQ(w.Window->DataInfoList().size(), 5u);
        EXPECT_EQ(w.Row(0)[1], Never);
        EXPECT_EQ(w.Row(4)[0], "tagA, bar");
        EXPECT_EQ(w.Modified, 5) << "one notification per channel found, as each is added";
    }
    // A layout without the channels' sources: the caption, range and titles, no rows.
    {
        TStatisticSources none;
        TStatisticWindow w(&s.Box);
        TfrmDAQList empty;
        w.Window->LoadLayout(ui, empty.vst, false);
        EXPECT_EQ(w.Window->windowTitle(), QStringLiteral("Statistics 1"));
        EXPECT_EQ(w.Window->edtStart->text(), QStringLiteral("1"));
        EXPECT_TRUE(w.Window->DataInfoList().empty());
    }
}

TEST(LensStatisticLayout, AChannelComesBackFromItsOwnFileAmongChannelsOfOneIdentityOrIsReportedMissing) {
    TStatisticSources s;
    const std::string copy = s.Path("copy/second.qdf");
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    std::filesystem::copy_file(s.Path("host.qdf"), copy);
    s.Open({copy});
    pugi::xml_document doc;
    pugi::xml_node ui = doc.append_child("UI");
    {
        TStatisticWindow w(&s.Box);
        w.Window->AddChannel(*s.Entry(4, 0));
        w.Window->SaveLayout(ui);
    }
    EXPECT_EQ(std::string(ui.child("DAQList").first_child().attribute("file").value()), copy);
    {
        TStatisticWindow w(&s.Box);
        w.Window->LoadLayout(ui, s.Channels.vst, true);
        ASSERT_EQ(w.Window->DataInfoList().size(), 1u);
        EXPECT_EQ(w.Window->DataInfoList()[0]->Name, copy)
            << "the file of the channel, not the first in the tree";
        EXPECT_TRUE(w.Window->LayoutNotes.empty());
    }
    // The file not loaded: its channel is left out and said so, never taken from host.qdf.
    ui.child("DAQList").first_child().attribute("file").set_value(s.Path("gone.qdf").c_str());
    TStatisticWindow w(&s.Box);
    w.Window->LoadLayout(ui, s.Channels.vst, true);
    EXPECT_TRUE(w.Window->DataInfoList().empty());
    ASSERT_EQ(w.Window->LayoutNotes.size(), 1u);
    EXPECT_NE(w.Window->LayoutNotes[0].find(s.Path("gone.qdf") + "\" is not among the loaded files"),
              std::string::npos)
        << w.Window->LayoutNotes[0];
}

TEST(LensStatisticCapture, ABitmapFileUnderAnotherExtensionTheClipboardPictureAndText) {
    TStatisticSources s;
    TStatisticWindow w(&s.Box);
    s.Box.show();
    w.Window->show();
    w.Window->resize(660, 260);
    for (TDAQData_Info* e : {s.Host(), s.Lpx160(0), s.Lpx160(1), s.Lpx1600(), s.H4ls()})
        w.Window->AddChannel(*e);
    w.Run("1", "4");
    // The picture is taken at the capture timer's first tick, a second after the choice: the first
    // capture waits for it, the others give the timer its tick at once.
    bool waited = false;
    auto capture = [&](QAction* item) {
        item->trigger();
        EXPECT_FALSE(w.Window->Panel2->isVisibleTo(w.Window)) << "the buttons hide for the picture";
        QTimer* timer = w.Window->TimerCapture;
        ASSERT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 1000);
        if (waited)
            TickNow(*timer);
        waited = true;
        EXPECT_TRUE(WaitUntil([&] { return w.Window->Panel2->isVisibleTo(w.Window); }));
        EXPECT_FALSE(timer->isActive());
    };
    // A cancelled dialog saves nothing and brings the buttons back (in a folder of the case's own).
    TTempFolder folder("qv-lens-statistic-");
    const std::string own = folder.path.string();
    WhenModal(QString::fromLatin1(TfrmStatistic::SaveDialogName), [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        dialog->setDirectory(QString::fromStdString(own));
        dialog->selectFile(QStringLiteral("statistics.png"));
        dialog->reject();
    });
    capture(w.Window->miSaveRun);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    // A file chosen as statistics.png is saved as statistics.bmp, a picture of the client area (kept
    // for the reader outside).
    WhenModal(QString::fromLatin1(TfrmStatistic::SaveDialogName), [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        dialog->setDirectory(QString::fromStdString(own));
        ChooseFile(dialog, QStringLiteral("statistics.png"));
    });
    capture(w.Window->miSaveRun);
    EXPECT_FALSE(std::filesystem::exists(own + "/statistics.png"));
    const QImage saved(QString::fromStdString(own + "/statistics.bmp"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), w.Window->Client()->size());
    std::error_code unkept; // (another run may be writing it at the same time)
    std::filesystem::copy_file(own + "/statistics.bmp", TablesKeptDir() + "/statistics.bmp",
                               std::filesystem::copy_options::overwrite_existing, unkept);

    QApplication::clipboard()->clear();
    capture(w.Window->miBitmap1);
    EXPECT_EQ(QApplication::clipboard()->image().size(), w.Window->Client()->size());

    w.Run("1", "100");
    capture(w.Window->miSaveClipboardText);
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Range : 1~100\r\ntagA, bar\t1.00\t"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 6);
    EXPECT_TRUE(text.contains(QStringLiteral("probe.h4d ['F]\t300\t1280\t980\t660.0\r\n")));
}

TEST(LensStatisticScreens, TheWindowWithResults) {
    TStatisticSources s;
    TStatisticWindow w(&s.Box);
    TTList<std::string> texts;
    for (const char* t : {"Calculate", "Run", "Save", "Clear All", "Delete Channel", "Save to File",
                          "Copy to Clipboard (Bitmap)", "Copy to Clipboard (Text)", "Tag", "min", "max",
                          "P-P", "average", "Data Range"})
        texts.Add(t);
    w.Window->setLocals(texts);
    s.Box.show();
    w.Window->show();
    w.Window->resize(633, 260);
    for (TDAQData_Info* e : {s.Host(), s.Host(1), s.Lpx160(1), s.Lpx1600(), s.H4ls()})
        w.Window->AddChannel(*e);
    w.Run("1", "4");
    QApplication::processEvents();
    CheckScreenshot(w.Window->grab().toImage(), QStringLiteral("lens_statistics.png"));
}

} // namespace lens
