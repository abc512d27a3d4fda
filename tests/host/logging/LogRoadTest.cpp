// Logging on the acquisition road: nodecell_slave (libmodbus, Modbus TCP on 127.0.0.1) ->
// QVwireLink -> QVpollDeck -> QVnodeHub with one unit -> QVnodeCell, two tags of the unit in the tag
// list (the slave's read counter "Reads" and "Level"), and a stand-in for the main window that
// drives the tag list's log and the schedule and hosts the message window. The data files are read
// by the test's own reader, the CSV log by Python's csv module; the files of the run are kept in
// build/tests/kept/logging/ for readers outside the test.
#include <QDir>
#include <gtest/gtest.h>

#include "../../datamap/DataMapPeers.h"
#include "../tags/TagsHost.h"
#include "ClsMessageListModel.h"
#include "ClsTagNames.h"
#include "FormMySystem.h"
#include "LogHost.h"
#include "LogMainHost.h"
#include "MbmPeers.h"
#include "QVGuid.h"
#include "QVIOList.h"

namespace fs = std::filesystem;

namespace {

// The kept files of the logging tests; a CTest run empties the folder first (the fixture host_kept),
// not the tests, which run in processes of their own.
fs::path KeptLoggingFolder() {
    const fs::path path = fs::path(QV_KEPT_DIR) / "logging";
    fs::create_directories(path);
    return path;
}

void Keep(const fs::path& file, const fs::path& rel = {}) {
    const fs::path target = KeptLoggingFolder() / (rel.empty() ? file.filename() : rel);
    fs::create_directories(target.parent_path());
    fs::copy_file(file, target, fs::copy_options::overwrite_existing);
}

// A description longer than the header's 256 bytes, with characters of several bytes at the cut.
std::string LongDescription() {
    std::string text = "Compressor hall, line 3: suction pressure and the slave's read counter. ";
    while (text.size() < 250)
        text += "Zone ";
    text += "압축기 라인 삼번";
    return text;
}

class LogRoad : public TagsTest {
protected:
    void SetUp() override {
        TagsTest::SetUp();
        KeptLoggingFolder();
        Slave = std::make_unique<TPeerProcess>(std::vector<std::string>{QV_NODECELL_SLAVE}, "ready");
        ASSERT_TRUE(Slave->Ready());
        Main = std::make_unique<TLogMainHost>(Host->Tags(), Host->RunMode);
        Host->Tree().SetMessages(&Main->Sender); // the plug-ins report to the message window
        Project.Name = "Plant North";
        Project.Company = "Acme, \"North\" plant";
        Project.Worker = "K. Lee";
        Project.Description = LongDescription();
        Project.DataFolder = (Home.Documents() / "Plant data").string();
        fs::create_directories(Project.DataFolder); // chosen in the rule dialog, which offers existing folders
        for (int item : {3, 4, 1})
            Project.NameRule.Add(item);
        Host->Tags().Logger().ProjectInfo = &Project;
        Host->Tags().Logger().Dialogs = &Dialogs;

        ASSERT_TRUE(AddMeter({"TM1"}));
        TPinzQV* tcp = TTagNames::RootPlugin(TM1);
        ASSERT_EQ(tcp->KindID, 1);
        TPropValue* port = (*tcp->PropList)[7];
        port->SetValue(Slave->ReadyLine().substr(6));
        ASSERT_EQ(tcp->PropertyChange(port, 7, pcTextCommitted, nullptr), crSuccess);
        // The unit reads every 25 ms (the Interval row of its property page), so that a run of
        // reads takes a fifth of a second.
        TPinzQV* unit = TM1->Pinz;
        TPinDevice select(pcmSelectObject, TM1->Node, nullptr, {}, 0, nullptr);
        PinzSendCommand(unit, select); // the property page selects the node
        ASSERT_GT(unit->PropList->count, 4);
        TPropValue* interval = (*unit->PropList)[4];
        interval->SetValue("25");
        ASSERT_EQ(unit->PropertyChange(interval, 4, pcTextCommitted, nullptr), crSuccess);
        Reads = Host->Tag(TM1, "Reads");
        Level = Host->Tag(TM1, "Level");
        ASSERT_NE(Reads, nullptr);
        ASSERT_NE(Level, nullptr);
        ASSERT_TRUE(Host->Connect());
        ASSERT_TRUE(Host->Tree().SetDAQRun(true, drFirst));
        Host->Tags().SetDAQRun(true);
        Main->SetDAQRun(true);
        ASSERT_TRUE(WaitUntil([&] { return Reads->IO->DataMap != nullptr; })) << "the tag is acquired";
        Reader = std::make_unique<TMapDump>(std::vector<std::string>{"-r", GuidToText(Reads->IO->Guid)});
    }
    void TearDown() override {
        if (Main) {
            Main->SetDAQRun(false);
            Main->WaitForLog();
        }
        if (Host) {
            Host->Tree().SetDAQRun(false, drFirst);
            Host->Disconnect();
        }
        Reader.reset();
        TagsTest::TearDown(); // the plug-ins report to the message window until they go
        Main.reset();
        Slave.reset();
    }
    // Waits until the read counter's map has got n more records than it had at the call: those the
    // reader has not taken yet are older, they may come from before the log started.
    bool WaitForReads(int n) {
        std::vector<TRecordLine> older;
        Reader->Read(0, older);
        int got = 0;
        return WaitUntil([&] {
            std::vector<TRecordLine> lines;
            Reader->Read(0, lines);
            got += static_cast<int>(lines.size());
            return got >= n;
        });
    }
    fs::path DataFile(const std::string& lead, int sequence, const char* ext = ".qdf") const {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", sequence);
        return fs::path(Project.DataFolder) / (lead + "Plant North_" + number + ext);
    }
    std::vector<double> Values(const TQdfFile& file, const TTagRow* row) const {
        const TQdfChannel* channel = file.Channel(row->IO->TagName);
        return channel ? channel->Values : std::vector<double>{};
    }
    // The step between consecutive counter values; every step of the run is that one.
    static ::testing::AssertionResult OneStep(const std::vector<double>& values) {
        if (values.size() < 3)
            return ::testing::AssertionFailure() << "only " << values.size() << " values";
        const double step = values[1] - values[0];
        if (step <= 0)
            return ::testing::AssertionFailure() << "the counter does not rise";
        for (std::size_t i = 1; i < values.size(); ++i)
            if (values[i] - values[i - 1] != step)
                return ::testing::AssertionFailure()
                       << "step " << values[i] - values[i - 1] << " at " << i << " where the run has " << step;
        return ::testing::AssertionSuccess();
    }

    THomeScope Home;
    std::unique_ptr<TPeerProcess> Slave;
    std::unique_ptr<TLogMainHost> Main;
    std::unique_ptr<TMapDump> Reader;
    TScriptedLogDialogs Dialogs;
    TProjectInfo Project;
    TTagRow* Reads = nullptr;
    TTagRow* Level = nullptr;
};

TEST_F(LogRoad, StartLogViewSplitAndStopWriteTheRunWithoutGapOrDouble) {
    Main->SetDAQLog(true);
    ASSERT_TRUE(Main->WaitForLog());
    ASSERT_TRUE(WaitForReads(8));
    Main->LogView();
    ASSERT_TRUE(Main->WaitForLog());
    const fs::path view = Host->Tags().Logger().CurrentFileName;
    ASSERT_TRUE(WaitForReads(8));
    Main->Split("Road_");
    ASSERT_TRUE(Main->WaitForLog());
    ASSERT_TRUE(WaitForReads(8));
    Main->SetDAQLog(false, "Road_");
    ASSERT_TRUE(Main->WaitForLog());
    EXPECT_EQ(Main->States, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {3, 1}, {5, 3}, {0, 3}}));
    EXPECT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages.front();

    EXPECT_EQ(view.parent_path(), Home.Documents() / "Quorvista" / "TempLog");
    EXPECT_EQ(view.filename().string().rfind("temp_", 0), 0u);
    const TQdfFile snapshot = TQdfFile::Read(view);
    const TQdfFile first = TQdfFile::Read(DataFile("Road_", 0));
    const TQdfFile second = TQdfFile::Read(DataFile("Road_", 1));
    ASSERT_TRUE(snapshot.Ok) << snapshot.Problem;
    ASSERT_TRUE(first.Ok) << first.Problem;
    ASSERT_TRUE(second.Ok) << second.Problem;
    EXPECT_EQ(first.Version, 8254.0);
    EXPECT_EQ(first.Texts[0], "Plant North");
    EXPECT_EQ(first.Texts[1], "Acme, \"North\" plant");
    EXPECT_EQ(first.Texts[2], "K. Lee");
    EXPECT_EQ(first.RawTexts[3].substr(0, 250), LongDescription().substr(0, 250)) << "cut at 256 bytes";
    EXPECT_LE(first.Texts[3].size(), 256u);
    EXPECT_EQ(LongDescription().rfind(first.Texts[3], 0), 0u) << "on a character boundary";
    EXPECT_TRUE(first.ReservedZero);
    EXPECT_EQ(first.Channels.size(), 2u) << "one block per logged I/O";
    EXPECT_GT(first.Created, 45000.0);

    const std::vector<double> part1 = Values(first, Reads);
    const std::vector<double> part2 = Values(second, Reads);
    const std::vector<double> seen = Values(snapshot, Reads);
    ASSERT_FALSE(seen.empty());
    ASSERT_GE(part1.size(), seen.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), part1.begin())) << "the snapshot's records come first";
    std::vector<double> run = part1;
    run.insert(run.end(), part2.begin(), part2.end());
    EXPECT_TRUE(OneStep(run)) << "across the split";
    const std::vector<double> levels = Values(second, Level);
    ASSERT_FALSE(levels.empty());
    for (double level : levels)
        EXPECT_EQ(level, levels.front()) << "holding register 5 stays as it is";

    Keep(DataFile("Road_", 1));
}

TEST_F(LogRoad, ACsvLogOfTheRunIsReadBackByPython) {
    Project.FileType = 1;
    Main->SetDAQLog(true);
    ASSERT_TRUE(Main->WaitForLog());
    ASSERT_TRUE(WaitForReads(10));
    Main->SetDAQLog(false, "Csv_");
    ASSERT_TRUE(Main->WaitForLog());
    EXPECT_EQ(Main->States.back(), (std::pair<int32_t, int32_t>{0, 3}));
    const fs::path path = DataFile("Csv_", 0, ".csv");
    const TCsvRows csv = ReadCsvWithPython(path);
    ASSERT_TRUE(csv.Ok) << csv.Problem;
    ASSERT_GT(csv.Rows.size(), 14u + 5u);
    for (const auto& row : csv.Rows)
        ASSERT_EQ(row.size(), 6u) << "three columns for each of the two channels";
    EXPECT_EQ(csv.Rows[1][1], "Plant North");
    EXPECT_EQ(csv.Rows[2][1], "Acme, \"North\" plant") << "a comma and a double quote come back whole";
    EXPECT_EQ(csv.Rows[9][1], Reads->IO->TagName);
    EXPECT_EQ(csv.Rows[13], (std::vector<std::string>{"Date", "Time", "Data", "Date", "Time", "Data"}));
    std::vector<double> counter;
    for (std::size_t r = 14; r < csv.Rows.size(); ++r)
        if (!csv.Rows[r][2].empty())
            counter.push_back(std::stod(csv.Rows[r][2]));
    EXPECT_TRUE(OneStep(counter));
    EXPECT_FALSE(csv.Rows[14][5].empty());
    for (std::size_t r = 14; r < csv.Rows.size(); ++r) {
        if (!csv.Rows[r][3].empty()) {
            EXPECT_EQ(csv.Rows[r][5], csv.Rows[14][5]) << "holding register 5 stays as it is";
        }
    }
    EXPECT_EQ(csv.Rows[14][0].size(), 10u) << "yyyy/mm/dd: " << csv.Rows[14][0];
    Keep(path);
}

TEST_F(LogRoad, TheScheduleStartsSplitsAndStopsTheLog) {
    QDateTime now(QDate(2024, 3, 4), QTime(8, 0, 0)); // a Monday
    Main->Schedule.Clock = [&] { return now; };
    TQVLogScheduleInfo entry;
    entry.Active = true;
    entry.StartH = 8;
    entry.StopCheck = true;
    entry.StopH = 8;
    entry.StopM = 2;
    entry.DivideCheck = true;
    entry.DivideH = 0;
    entry.DivideM = 1;
    entry.Week[1] = true;
    entry.TagName = "Sched_";
    Main->Schedule.Entries().Add(entry);
    Main->Schedule.SetActive(true);
    const auto tick = [&](int h, int m, int s) {
        now = QDateTime(QDate(2024, 3, 4), QTime(h, m, s));
        Main->Schedule.OnTimer();
        return Main->WaitForLog();
    };
    ASSERT_TRUE(tick(8, 0, 0));
    ASSERT_TRUE(WaitForReads(6));
    ASSERT_TRUE(tick(8, 1, 0)); // the part ends
    ASSERT_TRUE(tick(8, 1, 0)); // the next begins
    ASSERT_TRUE(WaitForReads(6));
    ASSERT_TRUE(tick(8, 2, 0));
    ASSERT_TRUE(tick(8, 2, 30));
    EXPECT_EQ(Main->Decisions, (std::vector<std::pair<int32_t, std::string>>{
                                   {3, ""}, {4, "Sched_"}, {3, ""}, {2, "Sched_"}}));
    EXPECT_EQ(Main->States, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {5, 3}, {4, 3}, {0, 3}}));
    const TQdfFile first = TQdfFile::Read(DataFile("Sched_", 0));
    const TQdfFile second = TQdfFile::Read(DataFile("Sched_", 1));
    ASSERT_TRUE(first.Ok) << first.Problem;
    ASSERT_TRUE(second.Ok) << second.Problem;
    EXPECT_TRUE(OneStep(Values(first, Reads)));
    EXPECT_TRUE(OneStep(Values(second, Reads)));

    // The message window has the schedule's records and the plug-ins' own, and its daily file too.
    Main->Messages.ProcessPending();
    bool sawSchedule = false, sawPlugin = false;
    for (int row = 0; row < Main->Messages.Model()->rowCount(); ++row) {
        const TLinkMsg& line = Main->Messages.Model()->Line(row);
        sawSchedule = sawSchedule || (line.Tag == "Schedule" && line.Text == "[Splite Save] Schedule Start!");
        sawPlugin = sawPlugin || (line.Tag != "Schedule" && line.Tag != "Main");
    }
    EXPECT_TRUE(sawSchedule);
    EXPECT_TRUE(sawPlugin);
    const QDate today = QDate::currentDate();
    const fs::path daily = fs::path(Main->Messages.MessageFolder()) / today.toString("yyyyMM").toStdString() /
                           (today.toString("yyyyMMdd").toStdString() + ".log");
    const std::string lines = FileBytes(daily);
    EXPECT_NE(lines.find(",Schedule,Schedule Stop!\r\n"), std::string::npos) << lines;
    Keep(daily, daily.parent_path().filename() / daily.filename());
}

} // namespace
