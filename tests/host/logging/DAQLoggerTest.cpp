// The log work on two probe device plug-ins that keep their samples in the unit plug-in's value log:
// the commands each mode sends, the data files read back from their byte layout, the log view's
// snapshot, the overwrite question, the save dialog, both tag groups, the queue of works, and what
// becomes of the data when the stream, the move, the disk or the file name fails.
#include <QDir>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "../system/SystemHost.h"
#include "ClsDAQLogger.h"
#include "ClsDataFileHeader.h"
#include "ClsLogDataTable.h"
#include "ClsLogTime.h"
#include "FormLogData.h"
#include "LogHost.h"

namespace fs = std::filesystem;

namespace {

using TCalls = std::vector<std::pair<int32_t, int32_t>>;

// Each finished work reports a pair of mode and result to States.Calls. The modes seen here are 1
// start, 5 split, 0 stop and 3 log view. The expected results are 3 for done, 4 for a file that
// could not be written or moved, 2 for no output stream, 0 for a declined overwrite, and 1 for a
// cancelled dialog as well as for a finished log view.
class DAQLogger : public ::testing::Test, public TLogRig {
protected:
    // A fatal failure here keeps the test body from running, so the tests use both probes without
    // checking them again.
    void SetUp() override {
        ASSERT_NE(Probes->A, nullptr);
        ASSERT_NE(Probes->B, nullptr);
    }
    // Hides the rig's function of the same name, so the call inside must stay qualified or it
    // would call itself. The assertion leaves only this helper: after a work that did not report
    // back, the test goes on and its next expectations fail too.
    void Run(int32_t mode, const std::string& text = {}) {
        ASSERT_TRUE(TLogRig::Run(mode, text)) << "mode " << mode << " did not report back";
    }
    // A channel that is missing and one without samples both give an empty list. A test that must
    // tell them apart asks the file for the channel itself.
    std::vector<double> Values(const TQdfFile& file, const std::string& tag) {
        const TQdfChannel* channel = file.Channel(tag);
        return channel ? channel->Values : std::vector<double>{};
    }
    // The samples a probe is expected to have delivered: Counting(10, 7) is 10 to 16, and
    // Counting(0, 10, 1000) is 1000 to 1009, as the second channel of a probe runs 1000 above its
    // first.
    static std::vector<double> Counting(int from, int count, int base = 0) {
        std::vector<double> values;
        for (int i = 0; i < count; ++i)
            values.push_back(base + from + i);
        return values;
    }
};

// Both probes log ten and five samples, a split closes the first file, and only A collects before
// the stop. Reading a probe's commands also clears them, so each expectation names just what the
// last work sent.
TEST_F(DAQLogger, StartSplitAndStopSendTheirCommandsAndWriteWholeFiles) {
    EXPECT_EQ(Log->TempDir, (Home.Documents() / "opKinara").string() + "/");
    EXPECT_TRUE(fs::is_directory(Home.Documents() / "opKinara" / "Device" / "User"));
    Run(lmStart);
    EXPECT_EQ(Probes->Commands("A"), std::vector<int>{1}) << "one command per run of rows of a device";
    EXPECT_EQ(Probes->Commands("B"), std::vector<int>{1});
    Probes->Collect("A", 10);
    Probes->Collect("B", 5);

    Run(lmSplit, "S1_");
    EXPECT_EQ(Probes->Commands("A"), std::vector<int>{5});
    EXPECT_EQ(Probes->Commands("B"), std::vector<int>{5});
    const TQdfFile first = TQdfFile::Read(Final("S1_"));
    ASSERT_TRUE(first.Ok) << first.Problem;
    EXPECT_EQ(first.Version, 8254.0);
    EXPECT_DOUBLE_EQ(first.Created, DateTimeFromQt(Now));
    EXPECT_EQ(first.Texts[0], "Plant North");
    EXPECT_EQ(first.Texts[1], "Acme, \"North\" plant");
    EXPECT_EQ(first.Texts[2], "K. Lee");
    EXPECT_EQ(first.Texts[3], "line 3 compressors");
    EXPECT_TRUE(first.ReservedZero);
    // Fatal, because the lines below index the channels. Two devices with two channels each give
    // four, in the order of the devices.
    ASSERT_EQ(first.Channels.size(), 4u);
    EXPECT_EQ(first.Channels[0].TagName, "Probe A.ch0");
    EXPECT_EQ(first.Channels[2].TagName, "Probe B.ch0");
    EXPECT_EQ(first.Channels[0].Kind, 951);
    EXPECT_EQ(Values(first, "Probe A.ch0"), Counting(0, 10));
    EXPECT_EQ(Values(first, "Probe A.ch1"), Counting(0, 10, 1000));

    Probes->Collect("A", 7);
    Now = Now.addSecs(60);
    Run(lmStop, "S2_");
    // A stop sends two commands, 2 to end collecting and then 0 to have the samples written. The
    // tests where saving fails early see the 2 alone.
    EXPECT_EQ(Probes->Commands("A"), (std::vector<int>{2, 0}));
    EXPECT_EQ(Probes->Commands("B"), (std::vector<int>{2, 0}));
    const TQdfFile second = TQdfFile::Read(Final("S2_"));
    ASSERT_TRUE(second.Ok) << second.Problem;
    // The first file ended at sample 9, so this one has to begin at 10 and end at 16.
    EXPECT_EQ(Values(second, "Probe A.ch0"), Counting(10, 7)) << "the split loses and doubles no sample";
    EXPECT_EQ(second.Channel("Probe B.ch0"), nullptr) << "a channel without samples writes nothing";
    EXPECT_EQ(States.Calls, (TCalls{{1, 3}, {5, 3}, {0, 3}}));
    // One on and off pair for each work that saves a file, here the split and the stop. The start
    // adds none.
    EXPECT_EQ(Saving, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(FilesIn(TempLog()), std::vector<std::string>{}) << "the temporary file was moved";
    EXPECT_EQ(Log->CurrentFileName, Final("S2_").string());
}

// A log view in the middle of a run writes the four samples so far to a file of its own. The stop
// must still save all seven, so those four have to reach its file as well as the three collected
// later.
TEST_F(DAQLogger, TheLogViewSnapshotsAndTheNextStopSavesTheWholeRun) {
    Run(lmStart);
    Probes->Collect("A", 4);
    Run(lmView);
    // The name carries the rig's clock, Now, to the second. The clock stands still unless a test
    // moves it, which makes the name predictable.
    const fs::path snapshot = TempLog() / "temp_20240315_102030.qdf";
    EXPECT_EQ(Log->CurrentFileName, snapshot.string());
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{3, 1}));
    const TQdfFile view = TQdfFile::Read(snapshot);
    ASSERT_TRUE(view.Ok) << view.Problem;
    EXPECT_EQ(Values(view, "Probe A.ch0"), Counting(0, 4));
    EXPECT_EQ(view.Texts[1], "Acme, \"North\" plant");

    Probes->Collect("A", 3); // collecting went on
    Run(lmStop, "V_");
    // The commands were not read since the start, so the whole run is listed: 1 start, 3 log view,
    // then 2 and 0 of the stop.
    EXPECT_EQ(Probes->Commands("A"), (std::vector<int>{1, 3, 2, 0}));
    const TQdfFile whole = TQdfFile::Read(Final("V_"));
    ASSERT_TRUE(whole.Ok) << whole.Problem;
    EXPECT_EQ(Values(whole, "Probe A.ch0"), Counting(0, 7)) << "the snapshot's records first, then the rest";
    EXPECT_TRUE(fs::exists(snapshot)) << "the log view's files stay";
}

TEST_F(DAQLogger, DecliningToOverwriteKeepsTheOldFileAndTheNewData) {
    const std::string old = "an earlier data file, byte for byte";
    std::ofstream(Final("X_"), std::ios::binary) << old;
    Run(lmStart);
    Probes->Collect("A", 6);
    // The answer for the one question this stop asks, since a file of that name already exists. It
    // is given again before the second stop.
    Dialogs.Overwrite = {false};
    Run(lmStop, "X_");
    EXPECT_EQ(Dialogs.Questions, 1);
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_EQ(FileBytes(Final("X_")), old);
    const fs::path kept = TempLog() / "temp_20240315_102030.qdf";
    // After the refusal the new data stays under a name with the time in it, not under the working
    // name temp.qdf that a later log would write to.
    EXPECT_EQ(FilesIn(TempLog()), std::vector<std::string>{kept.filename().string()});
    const TQdfFile data = TQdfFile::Read(kept);
    ASSERT_TRUE(data.Ok) << data.Problem;
    EXPECT_EQ(Values(data, "Probe A.ch0"), Counting(0, 6));

    // The next save in the same second neither deletes nor reuses the kept file.
    Run(lmStart);
    Probes->Collect("A", 2);
    Dialogs.Overwrite = {false};
    Run(lmStop, "X_");
    // The clock has not moved, so the second file would get the same name. The suffix _1 keeps
    // both.
    EXPECT_EQ(FilesIn(TempLog()),
              (std::vector<std::string>{"temp_20240315_102030.qdf", "temp_20240315_102030_1.qdf"}));
    EXPECT_EQ(Values(TQdfFile::Read(kept), "Probe A.ch0"), Counting(0, 6));
}

// With the name rule cleared a stop asks for the file name, and an empty SavePath plays the user
// who cancels. The dialog comes between the commands 2 and 0, so a cancel ends collecting while
// the samples are still in the probe's buffer.
TEST_F(DAQLogger, ACancelledSaveDialogStopsCollectingAndKeepsTheSamples) {
    Project.NameRule.Clear(); // the user names each file
    Run(lmStart);
    Probes->Collect("A", 5);
    // Drops the commands of the start, so that the next reading holds those of the stop alone.
    Probes->Commands("A");
    Run(lmStop, "D_");
    EXPECT_EQ(Probes->Commands("A"), std::vector<int>{2}) << "2 and no 0";
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{0, 1}));
    ASSERT_EQ(Dialogs.InitialPaths.size(), 1u);
    EXPECT_EQ(Dialogs.InitialPaths[0], DataFolder().string() + "/D_");
    EXPECT_EQ(Dialogs.OfferedFilters[0], 2);
    EXPECT_EQ(Probes->Buffered("A", 0), 5);

    Dialogs.SavePath = (DataFolder() / "chosen.csv").string(); // filter 2 makes it a data file
    // No new start comes before this stop: it saves the five samples left by the cancelled one,
    // and sends 2 again before the 0.
    Run(lmStop, "D_");
    EXPECT_EQ(Probes->Commands("A"), (std::vector<int>{2, 0}));
    const TQdfFile file = TQdfFile::Read(DataFolder() / "chosen.qdf");
    ASSERT_TRUE(file.Ok) << file.Problem;
    EXPECT_EQ(Values(file, "Probe A.ch0"), Counting(0, 5)) << "the samples stayed for the next stop";
}

TEST_F(DAQLogger, TheSaveDialogOpensInTheDataFolderWithTheProjectsFileType) {
    struct TCase {
        int32_t ProjectFileType; // 0 data file, 1 CSV
        bool WithDataFolder;
        std::string Folder; // where the dialog starts
        int32_t Filter;     // 1 CSV, 2 data file
    };
    const std::string product = (Home.Documents() / "opKinara").string();
    // The dialog's filter is not the project's file type: type 1 goes with filter 1, but type 0
    // goes with filter 2. Without a data folder the dialog starts in the product's folder under
    // the documents.
    const std::vector<TCase> cases = {
        {1, true, DataFolder().string(), 1},
        {0, true, DataFolder().string(), 2},
        {1, false, product, 1},
        {0, false, product, 2},
    };
    Project.NameRule.Clear(); // the user names each file
    for (const TCase& c : cases) {
        Project.FileType = c.ProjectFileType;
        Project.DataFolder = c.WithDataFolder ? DataFolder().string() : std::string();
        // The dialog's lists grow with each question, and the checks below read entry 0, so every
        // case starts with empty ones.
        Dialogs.InitialPaths.clear();
        Dialogs.OfferedFilters.clear();
        Run(lmStart);
        Run(lmStop, "D_"); // cancelled
        ASSERT_EQ(Dialogs.InitialPaths.size(), 1u);
        EXPECT_EQ(Dialogs.InitialPaths[0], c.Folder + "/D_") << c.ProjectFileType << " " << c.WithDataFolder;
        EXPECT_EQ(Dialogs.OfferedFilters[0], c.Filter) << c.ProjectFileType << " " << c.WithDataFolder;
        EXPECT_EQ(Project.DataFolder.empty(), !c.WithDataFolder) << "the dialog stores no folder";
        // Saved where the dialog started: the project keeps the folder it had, or none.
        Dialogs.SavePath = c.Folder + "/kept" + std::to_string(c.ProjectFileType);
        Run(lmStart);
        Probes->Collect("A", 1);
        Run(lmStop, "D_");
        // SavePath has no extension, so the one found here comes from the filter: kept1 becomes
        // kept1.csv and kept0 becomes kept0.qdf.
        EXPECT_TRUE(fs::exists(Dialogs.SavePath + (c.Filter == 1 ? ".csv" : ".qdf"))) << Dialogs.SavePath;
        EXPECT_EQ(Project.DataFolder.empty(), !c.WithDataFolder) << "saving stores no folder either";
        // Empty again, so that the first stop of the next case is cancelled.
        Dialogs.SavePath.clear();
    }
}

// Probe A stands in both tag groups and is told everything twice. Its samples must still be
// written once, because the first write command empties the buffer and the second finds nothing.
TEST_F(DAQLogger, ADeviceInBothGroupsGetsEveryCommandTwiceAndWritesOnce) {
    Standard = {{Probes->A, &Probes->NodeA}};
    Advanced = {{Probes->A, &Probes->NodeA}, {Probes->B, &Probes->NodeB}};
    Run(lmStart);
    EXPECT_EQ(Probes->Commands("A"), (std::vector<int>{1, 1}));
    EXPECT_EQ(Probes->Commands("B"), std::vector<int>{1});
    Probes->Collect("A", 3);
    Run(lmStop, "G_");
    // The full lines are needed here for the parameters. The second number is the command; for a
    // write, the next three are the file type (2 data file, 1 CSV), whether a stream is passed and
    // whether a list is.
    const std::vector<std::string> lines = Probes->Lines("A");
    ASSERT_EQ(lines.size(), 4u);
    for (int i : {0, 1})
        EXPECT_EQ(lines[size_t(i)].rfind("18 2 0 0 0 ", 0), 0u) << lines[size_t(i)];
    for (int i : {2, 3})
        EXPECT_EQ(lines[size_t(i)].rfind("18 0 2 1 1 ", 0), 0u)
            << "with file type, stream and list: " << lines[size_t(i)];
    // The leading space makes the comparison cover the whole last field, not just the end of a
    // longer one.
    char node[32];
    std::snprintf(node, sizeof node, " %p", static_cast<void*>(&Probes->NodeA));
    EXPECT_TRUE(lines[0].ends_with(node)) << "the first parameter is the row's tree node: " << lines[0];
    const TQdfFile file = TQdfFile::Read(Final("G_"));
    ASSERT_TRUE(file.Ok) << file.Problem;
    // Both channels belong to probe A. B collected nothing and so adds no channel.
    EXPECT_EQ(file.Channels.size(), 2u) << "the second write adds nothing";
}

// The file that exists already makes the stop ask, and the split is requested while that question
// is open. It may neither run inside the stop nor get lost. No answer is prepared, which counts as
// a yes: the stop ends with result 3 and the old file is replaced.
TEST_F(DAQLogger, AWorkAskedForMeanwhileWaitsItsTurn) {
    std::ofstream(Final("Q_")) << "old";
    Run(lmStart);
    Probes->Collect("A", 4);
    Probes->Commands("A");
    // A schedule tick asks for a split while the overwrite question of the stop is open.
    Dialogs.DuringQuestion = [this] {
        EXPECT_EQ(Log->StartLogThread(lmSplit, "Q2_", States.Event()), 1);
        EXPECT_TRUE(Log->Busy());
    };
    Run(lmStop, "Q_");
    // Run returned when the stop reported back, and the split is still to come. Its file may be
    // read only after the third report and once the logger is idle.
    ASSERT_TRUE(WaitUntil([&] { return States.Calls.size() == 3 && !Log->Busy(); }, 15000));
    EXPECT_EQ(States.Calls, (TCalls{{1, 3}, {0, 3}, {5, 3}})) << "in order, after the stop reported back";
    EXPECT_EQ(Probes->Commands("A"), (std::vector<int>{2, 0, 5}));
    const TQdfFile stop = TQdfFile::Read(Final("Q_"));
    ASSERT_TRUE(stop.Ok) << stop.Problem;
    EXPECT_EQ(Values(stop, "Probe A.ch0"), Counting(0, 4)) << "the split did not touch the stop's file";
    const TQdfFile split = TQdfFile::Read(Final("Q2_"));
    ASSERT_TRUE(split.Ok) << split.Problem;
    // The stop had already written all four samples, so the split saves a file without channels.
    EXPECT_TRUE(split.Channels.empty());

    // Works asked for back to back run one after the other.
    Log->StartLogThread(lmStart, {}, States.Event());
    Log->StartLogThread(lmView, {}, States.Event());
    // No file has this name yet, so no question opens and the callback above does not ask for yet
    // another split.
    Log->StartLogThread(lmStop, "Q3_", States.Event());
    ASSERT_TRUE(WaitUntil([&] { return States.Calls.size() == 6 && !Log->Busy(); }, 15000));
    EXPECT_EQ(TCalls(States.Calls.begin() + 3, States.Calls.end()), (TCalls{{1, 3}, {3, 1}, {0, 3}}));
    EXPECT_EQ(Probes->Commands("A"), (std::vector<int>{1, 3, 2, 0}));
}

// A plain file in place of the temporary log folder keeps any file from being opened below it. The
// stop then sends 2 but no 0, so the probe keeps its samples for the next stop.
TEST_F(DAQLogger, NoOutputStreamIsReportedAndTheSamplesStay) {
    Run(lmStart);
    Probes->Collect("A", 3);
    Probes->Commands("A");
    fs::remove_all(TempLog());
    std::ofstream(TempLog().string()) << "a file where the folder was";
    Run(lmStop, "N_");
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{0, 2}));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0].rfind("The data file could not be created.", 0), 0u) << Dialogs.Messages[0];
    EXPECT_EQ(Probes->Commands("A"), std::vector<int>{2});
    EXPECT_FALSE(fs::exists(Final("N_")));

    // The file has to go first, since a directory cannot be made under a name in use.
    fs::remove(TempLog());
    fs::create_directory(TempLog());
    Run(lmStop, "N_");
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{0, 3}));
    EXPECT_EQ(Values(TQdfFile::Read(Final("N_")), "Probe A.ch0"), Counting(0, 3));
}

// Unlike a missing stream, this failure comes after the probes have handed over their samples. The
// file in the temporary folder then holds the data, so it has to survive and the message has to
// name its path.
TEST_F(DAQLogger, AFailedMoveIsAFailureAndTheDataStaysInTempLog) {
    Run(lmStart);
    Probes->Collect("A", 3);
    fs::remove_all(DataFolder()); // the data folder went away
    Run(lmStop, "M_");
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{0, 4}));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    const fs::path kept = TempLog() / "temp_20240315_102030.qdf";
    EXPECT_NE(Dialogs.Messages[0].find(kept.string()), std::string::npos) << Dialogs.Messages[0];
    EXPECT_EQ(Values(TQdfFile::Read(kept), "Probe A.ch0"), Counting(0, 3));
    EXPECT_FALSE(fs::exists(TempLog() / "temp.qdf"));
}

TEST_F(DAQLogger, AFullDiskIsReportedAndTheEarlierFileStays) {
    Run(lmStart);
    Probes->Collect("A", 2);
    Run(lmSplit, "F1_");
    const std::string earlier = FileBytes(Final("F1_"));
    // Shows that a real file was saved, so that the comparison at the end is not one of two empty
    // texts.
    ASSERT_GT(earlier.size(), 1300u);
    Probes->Collect("A", 400);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the file size limit raises this signal, which ends the process by default.
    // Ignored, it lets the write fail with an error the logger can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 8192; // the header fits, the channel blocks do not
    setrlimit(RLIMIT_FSIZE, &small);
    Run(lmSplit, "F1_");
    // Put back before the first assertion, since a fatal one would leave the test and keep the
    // limit for the tests that follow in this process.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{5, 4}));
    EXPECT_EQ(Dialogs.Questions, 0) << "nothing to overwrite with";
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_NE(Dialogs.Messages[0].find("could not be written"), std::string::npos) << Dialogs.Messages[0];
    EXPECT_EQ(FileBytes(Final("F1_")), earlier);
}

TEST_F(DAQLogger, ALogTextThatClimbsOutOfTheDataFolderNeverMovesTheFileThere) {
    Run(lmStart);
    Probes->Collect("A", 2);
    // Taken after the start, so files the start itself may create do not count as new.
    const std::vector<std::string> before = FilesIn(Home.Documents());
    Run(lmStop, "../../escape/");
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{0, 3})) << "the name rule cleans the text";
    EXPECT_EQ(FilesIn(Home.Documents()), before) << "nothing new beside the data folder";
    EXPECT_FALSE(fs::exists(Home.Home() / "escape"));
    // The folder is compared exactly, so a subfolder made from the slashes in the text would fail
    // as well.
    EXPECT_EQ(fs::path(Log->CurrentFileName).parent_path(), DataFolder());
    EXPECT_TRUE(TQdfFile::Read(Log->CurrentFileName).Ok);
}

TEST_F(DAQLogger, AProjectWithoutDataFolderLogsIntoTheProductsFolderAndKeepsItsFolderEmpty) {
    Project.DataFolder.clear();
    Run(lmStart);
    Probes->Collect("A", 1);
    Run(lmStop, "E_");
    EXPECT_EQ(Project.DataFolder, "") << "a log changes no project";
    const fs::path folder = Log->TempDir.empty() ? Home.Documents() : fs::path(Log->TempDir);
    EXPECT_TRUE(fs::exists(folder / "E_Plant North.qdf")) << folder;
    // A log view first changes nothing of it either.
    Run(lmStart);
    Run(lmView);
    EXPECT_EQ(Project.DataFolder, "");
}

TEST_F(DAQLogger, TheFoldersNeverFallBackToTheCurrentFolder) {
    // An empty folder name joined with a file name gives a relative path, which lands in the
    // current folder. An empty folder made current for the test would show such a file.
    TTempFolder cwd("qvlogcwd");
    const fs::path saved = fs::current_path();
    fs::current_path(cwd.path);
    fs::remove_all(Home.Documents());
    std::ofstream(Home.Documents().string()) << "no documents folder can be made here";
    // The rig's logger chose its folders while the documents folder still existed, so a new one
    // has to choose them now.
    TDAQLogger logger(LogData.get());
    logger.Dialogs = &Dialogs;
    logger.SetTempDir(4);
    EXPECT_TRUE(logger.TempLogDir.empty());
    logger.ProjectInfo = &Project;
    logger.GroupRows = Log->GroupRows;
    // Run works on the rig's logger, so the wait for this one is written out. It also waits until
    // the logger is idle, as the local object must not be destroyed during its work.
    const std::size_t before = States.Calls.size();
    logger.StartLogThread(lmView, {}, States.Event());
    ASSERT_TRUE(WaitUntil([&] { return States.Calls.size() > before && !logger.Busy(); }, 15000));
    fs::current_path(saved);
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{3, 2}));
    EXPECT_EQ(FilesIn(cwd.path), std::vector<std::string>{});
}

// The table has 14 heading rows, then one row per sample up to the longest channel: 14 + 8 = 22.
// Each channel takes three columns, so sample n of channel c has its value in row 14 + n, column
// 3c + 2, both counted from 0.
TEST_F(DAQLogger, ACsvLogIsTheTableOfTheRunReadBackByPython) {
    Project.FileType = 1;
    Rule.DateRule = 0;
    Rule.TimeRule = 1;
    Run(lmStart);
    Probes->Collect("A", 3);
    Probes->Collect("B", 8);
    Run(lmStop, "C_");
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{0, 3}));
    EXPECT_EQ(Probes->Lines("A").back().rfind("18 0 1 0 1 ", 0), 0u) << "CSV: no stream, the list";
    const TCsvRows csv = ReadCsvWithPython(Final("C_", ".csv"));
    ASSERT_TRUE(csv.Ok) << csv.Problem;
    ASSERT_EQ(csv.Rows.size(), 14u + 8u);
    for (const auto& row : csv.Rows)
        ASSERT_EQ(row.size(), 12u) << "three columns per channel, four channels";
    EXPECT_EQ(csv.Rows[0][0], "Date");
    EXPECT_EQ(csv.Rows[0][1], "2024/03/15 10.20.30");
    EXPECT_EQ(csv.Rows[2][1], "Acme, \"North\" plant") << "a comma and a double quote come back whole";
    EXPECT_EQ(csv.Rows[9][3], "Tag Name");
    EXPECT_EQ(csv.Rows[9][4], "Probe A.ch1");
    EXPECT_EQ(csv.Rows[11][1], "probe channel, value 0 + n");
    EXPECT_EQ(csv.Rows[13], (std::vector<std::string>{"Date", "Time", "Data", "Date", "Time", "Data", "Date",
                                                      "Time", "Data", "Date", "Time", "Data"}));
    EXPECT_EQ(csv.Rows[14][0], "2024/03/02");
    EXPECT_EQ(csv.Rows[14][1], "12.00.00");
    EXPECT_EQ(csv.Rows[14][2], "0");
    // Sample 2 of the second channel: 1000 + 2, in row 14 + 2 and column 3 + 2.
    EXPECT_EQ(csv.Rows[16][5], "1002");
    EXPECT_EQ(csv.Rows[17][0], "") << "channel A has three samples";
    // Row 20 is sample 6 of probe B's first channel. A sample without a value still takes its row,
    // so the next one stays in row 21.
    EXPECT_EQ(csv.Rows[20][6], "") << "the seventh sample has no value";
    EXPECT_EQ(csv.Rows[20][8], "");
    EXPECT_EQ(csv.Rows[21][8], "7");
    const std::string bytes = FileBytes(Final("C_", ".csv"));
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    std::size_t lineFeeds = 0, lineEnds = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        lineFeeds += bytes[i] == '\n';
        // The test for i > 0 keeps a line feed at the very start from reading before the text.
        lineEnds += bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r';
    }
    EXPECT_EQ(lineFeeds, 22u);
    EXPECT_EQ(lineEnds, lineFeeds) << "every line ends in CR LF";
}

TEST_F(DAQLogger, ACsvLogThatCannotBeWrittenKeepsItsTableForSaveAs) {
    Project.FileType = 1;
    // The parent of the data folder is a plain file, so the folder cannot be created when the log
    // is saved.
    Project.DataFolder = (Home.Documents() / "blocked" / "data").string();
    std::ofstream((Home.Documents() / "blocked").string()) << "a file, so the folder cannot be made";
    Run(lmStart);
    Probes->Collect("A", 4);
    Run(lmStop, "W_");
    EXPECT_EQ(States.Calls.back(), (std::pair<int32_t, int32_t>{0, 4}));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_NE(Dialogs.Messages[0].find("save-as"), std::string::npos) << Dialogs.Messages[0];
    // The 14 heading rows and A's four samples. B collected nothing and adds no rows.
    ASSERT_EQ(LogData->Table()->rowCount(), 14 + 4);
    const fs::path elsewhere = Home.Home() / "saved" / "again.csv";
    ASSERT_TRUE(
        LogData->Table()->WriteFile(QString::fromStdString(elsewhere.string()), TLogDataTable::exCsv));
    const TCsvRows csv = ReadCsvWithPython(elsewhere);
    ASSERT_TRUE(csv.Ok) << csv.Problem;
    EXPECT_EQ(csv.Rows.size(), 18u);
}

// The header holds two doubles, at 0 and 8, then four text fields of 256 bytes at 16, 272, 528 and
// 784. Zeros follow from 16 + 4 * 256 = 1040.
TEST(DataFileHeader, TextsAreCutAt256BytesOnACharacterBoundary) {
    std::string name(255, 'n');
    name += "\xED\x95\x9C"; // a three-byte character across the 256th byte
    TDataFileTexts texts{name, std::string(300, 'c'), "w", "d"};
    const auto header = TDataFileHeader::Make(45366.5, texts);
    const std::string bytes(header.begin(), header.end());
    // The name has 255 + 3 = 258 bytes. A cut at 256 would keep one byte of the last character, so
    // the whole character is dropped and a zero fills the place.
    EXPECT_EQ(bytes.substr(16, 256), std::string(255, 'n') + '\0');
    EXPECT_EQ(bytes.substr(272, 256), std::string(256, 'c')) << "a full field has no terminating zero";
    EXPECT_EQ(bytes[528], 'w');
    EXPECT_EQ(bytes[784], 'd');
    EXPECT_TRUE(std::all_of(bytes.begin() + 1040, bytes.end(), [](char c) { return c == 0; }));
    double version = 0, created = 0;
    std::memcpy(&version, bytes.data(), 8);
    std::memcpy(&created, bytes.data() + 8, 8);
    EXPECT_EQ(version, 8254.0);
    EXPECT_EQ(created, 45366.5);
    // The last character takes bytes 3 and 4. A limit of 3 falls inside it and leaves two bytes,
    // while a limit of 4 keeps the whole text.
    EXPECT_EQ(TDataFileHeader::CutText("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(TDataFileHeader::CutText("ab\xC3\xA9", 4), "ab\xC3\xA9");
}

} // namespace
