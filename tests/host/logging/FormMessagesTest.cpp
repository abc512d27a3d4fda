// The message window offscreen: records parsed and shown with their level colours and counts, the
// daily message files (CR LF lines, a new file after midnight and a new folder with a new month, a
// file that cannot be written reported once), the level filter, the row limit, hold and scroll-back,
// the search, copy, export, records from other threads, the log manager's start and the picture.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "../../common/BinDirScope.h"
#include "../system/SystemHost.h"
#include "ClsCheckListCombo.h"
#include "ClsLocals.h"
#include "ClsLogFolders.h"
#include "ClsLogTime.h"
#include "ClsMessageFilterModel.h"
#include "ClsMessageListModel.h"
#include "FormMessages.h"
#include "FormMsg.h"
#include "LogHost.h"

namespace fs = std::filesystem;

namespace {

// Gives every test a window whose clock is the member Now, so a test moves time by assigning Now
// and can work out stamps and file names in advance. Records enter through Send or ReceiveRecord.
// Results are read back in three places: the filtered list, the full model behind it, and the
// daily file on disk.
class MessageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SystemTestApp();
        Form = std::make_unique<TfrmMessages>();
        // The lambda reads Now at each call, so a later assignment takes effect without setting
        // the clock again. It is set before any record is sent, because DailyFile and Stamp also
        // work from Now.
        Form->Clock = [this] { return Now; };
        // The window receives the address of RunMode, so the variable has to stay alive as long as
        // the window may read it.
        Form->SetRunModePtr(&RunMode);
        Form->resize(980, 300);
        Form->show();
        // Lets the show and layout events run, so that the scroll bar and the rows have real sizes
        // before a test uses them.
        QApplication::processEvents();
    }
    // A record, and the list brought up to date at once.
    void Send(const std::string& record) {
        Form->ReceiveRecord(record);
        // Without this call the row would appear only after the event loop had run, as the burst
        // test shows.
        Form->ProcessPending();
    }
    // Rebuilds the expected path from the date: 15 March 2024 gives 202403/20240315.log below the
    // message folder.
    fs::path DailyFile(const QDate& date) const {
        return fs::path(Form->MessageFolder()) / date.toString("yyyyMM").toStdString() /
               (date.toString("yyyyMMdd").toStdString() + ".log");
    }
    // The date and time in the file follow the system locale, so the expected text is built from
    // the same locale instead of being a fixed literal that would fail on another machine.
    std::string Stamp() const {
        const QLocale locale = QLocale::system();
        return (locale.toString(Now.date(), QLocale::ShortFormat) + ' ' +
                locale.toString(Now.time(), QLocale::LongFormat))
            .toStdString();
    }
    // Makes the six items match the list exactly: those not named are unticked. Item numbers equal
    // level numbers, with item 0 standing for "all", so {3, 4} shows warnings and errors.
    void TickLevels(std::initializer_list<int> levels) {
        for (int i = 0; i < 6; ++i)
            Form->cbxLevel->SetChecked(i, std::find(levels.begin(), levels.end(), i) != levels.end());
        // The handler is called by hand to apply the new ticks. It gets -1 because item 0 would
        // hand its own state to the other items and undo the choice just made.
        Form->cbxLevelChange(-1);
    }
    // Counts the rows that pass the level filter and the search; Model()->rowCount() also includes
    // the hidden ones.
    int Shown() const { return Form->Shown()->rowCount(); }
    QString ShownText(int row, int column) const {
        return Form->Shown()->index(row, column).data().toString();
    }

    // Members are destroyed in reverse order, so the window goes first, while the home folder, the
    // run mode and the clock value it uses still exist.
    THomeScope Home;
    int32_t RunMode = 10;
    QDateTime Now = At(2024, 3, 15, 10, 20, 30, 456);
    std::unique_ptr<TfrmMessages> Form;
};

TEST_F(MessageWindow, AWarningShowsInFuchsiaCountsAndLandsInTheDailyFile) {
    // Run mode 10 selects the folder word opKinara, and the returned path ends in a slash.
    EXPECT_EQ(Form->MessageFolder(), (Home.Documents() / "opKinara" / "Message").string() + "/");
    TickLevels({3, 4});
    Send("3|Port1|open failed|");
    ASSERT_EQ(Shown(), 1);
    EXPECT_EQ(ShownText(0, TMessageListModel::colLevel), "warn");
    EXPECT_EQ(ShownText(0, TMessageListModel::colTag), "Port1");
    EXPECT_EQ(ShownText(0, TMessageListModel::colMessage), "open failed");
    // The list shows month, day and milliseconds but no year, whereas the file line below carries
    // the locale's date and time.
    EXPECT_EQ(ShownText(0, TMessageListModel::colTime), "03-15 10:20:30:456");
    EXPECT_EQ(Form->Shown()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 255));
    EXPECT_EQ(Form->WarningCount(), 1);
    EXPECT_EQ(Form->lbWarn->text(), "W : 1");
    // The whole file is compared, so this also proves that there is no heading, that the level is
    // written as a number and that the line ends in CR LF.
    EXPECT_EQ(FileBytes(DailyFile(Now.date())), "3," + Stamp() + ",Port1,open failed\r\n");

    Send("4|Unit|timeout|");
    EXPECT_EQ(Form->ErrorCount(), 1);
    EXPECT_EQ(Form->lbErr->text(), "E : 1");
    EXPECT_EQ(Form->Shown()->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
}

TEST_F(MessageWindow, RecordsAreReadByTheirLengthAndSplitAtTheFirstThreeBars) {
    TickLevels({0});
    struct TCase {
        std::string Record;
        int32_t Level;
        std::string Tag, Text;
    };
    // The text ends at the third bar, so "a|b|" yields "a" and the rest is dropped. A level that
    // is not a number becomes 0, a record without bars leaves tag and text empty, and 7 is kept
    // although it has no name.
    const std::vector<TCase> cases = {
        {"2|T|a|b|", 2, "T", "a"},
        {"x|T|m|", 0, "T", "m"},
        {"no bars at all", 0, "", ""},
        {"4|T|m", 4, "T", "m"}, // the final bar is missing: the text stays
        {"7|Odd|level|", 7, "Odd", "level"},
    };
    for (const TCase& c : cases)
        Send(c.Record);
    // There is no terminating zero after the record, so a reader that ignored the given length
    // would run on into the text behind it.
    const std::string buffer = "2|Len|abc|XYZ-not-part-of-the-record";
    Form->ReceiveRecord(std::string_view(buffer.data(), 10)); // "2|Len|abc|"
    Form->ReceiveRecord(std::string_view(buffer.data(), 6));  // "2|Len|": no text
    Form->ProcessPending();
    // Five table records plus the two cut from the buffer make seven rows; even the malformed ones
    // are kept.
    ASSERT_EQ(Form->Model()->rowCount(), int(cases.size()) + 2);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TLinkMsg& line = Form->Model()->Line(int(i));
        EXPECT_EQ(line.Level, cases[i].Level) << cases[i].Record;
        EXPECT_EQ(line.Tag, cases[i].Tag) << cases[i].Record;
        EXPECT_EQ(line.Text, cases[i].Text) << cases[i].Record;
    }
    EXPECT_EQ(Form->Model()->Line(int(cases.size())).Text, "abc");
    EXPECT_EQ(Form->Model()->Line(int(cases.size()) + 1).Text, "");
    // Row 4 holds the record with level 7.
    EXPECT_EQ(Form->Model()->CellText(4, TMessageListModel::colLevel), "")
        << "a level outside 0 to 5 has no name";
}

TEST_F(MessageWindow, HiddenLevelsAreLoggedAndShownOnceTicked) {
    EXPECT_TRUE(Form->cbxLevel->Checked(4)) << "only error is ticked at start";
    EXPECT_FALSE(Form->cbxLevel->Checked(2));
    EXPECT_TRUE(Form->vst->isColumnHidden(TMessageListModel::colNo));
    // Level 2 is not ticked, so the record must reach the model and the file while the list stays
    // empty.
    Send("2|Main|project opened|");
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(Form->Model()->rowCount(), 1);
    EXPECT_NE(FileBytes(DailyFile(Now.date())).find("2," + Stamp() + ",Main,project opened\r\n"),
              std::string::npos);
    Form->cbxLevel->SetChecked(2, true);
    // Passing the item's own number follows the path of a user's click; any item but 0 changes
    // just itself.
    Form->cbxLevelChange(2);
    ASSERT_EQ(Shown(), 1);
    EXPECT_EQ(ShownText(0, TMessageListModel::colMessage), "project opened");

    // "all" hands its state to every other item.
    Form->cbxLevel->SetChecked(0, true);
    Form->cbxLevelChange(0);
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(Form->cbxLevel->Checked(i));
    Form->cbxLevel->SetChecked(0, false);
    Form->cbxLevelChange(0);
    for (int i = 1; i < 6; ++i)
        EXPECT_FALSE(Form->cbxLevel->Checked(i));
    // With nothing ticked the list is empty, though the record is still held in the model.
    EXPECT_EQ(Shown(), 0);
}

TEST_F(MessageWindow, TheListKeeps1001RowsRenumbered) {
    TickLevels({0});
    for (int i = 0; i < 1005; ++i)
        Send("2|T|line " + std::to_string(i) + "|");
    ASSERT_EQ(Form->Model()->rowCount(), TMessageListModel::MaxRows);
    EXPECT_EQ(Form->Model()->CellText(0, TMessageListModel::colNo), "1");
    EXPECT_EQ(Form->Model()->CellText(0, TMessageListModel::colMessage), "line 4");
    EXPECT_EQ(Form->Model()->CellText(1000, TMessageListModel::colNo), "1001");
    EXPECT_EQ(Form->Model()->CellText(1000, TMessageListModel::colMessage), "line 1004");
}

TEST_F(MessageWindow, HoldAndScrollBack) {
    TickLevels({0});
    QScrollBar* bar = Form->vst->verticalScrollBar();
    // Sixty rows do not fit into a window 300 pixels high, which gives the scroll bar a range to
    // test with.
    for (int i = 0; i < 60; ++i)
        Send("2|T|line " + std::to_string(i) + "|");
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the list follows new lines";

    Form->btnHold->setChecked(true);
    // Read after the hold is switched on, as the position that the next twenty rows must not move.
    const int held = bar->value();
    for (int i = 0; i < 20; ++i)
        Send("2|T|held " + std::to_string(i) + "|");
    QApplication::processEvents(); // the view lays the new rows out
    EXPECT_EQ(bar->value(), held);
    EXPECT_LT(bar->value(), bar->maximum()) << "new rows land below the view";
    Form->btnHold->setChecked(false);

    // Any position short of the maximum counts as scrolled away, so no button is needed to stop
    // the list from following.
    bar->setValue(3); // the user scrolls away
    EXPECT_TRUE(Form->ScrolledAway());
    Send("2|T|while away|");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 3);
    // Reaching the maximum again is what resumes following; the next record must then move the bar
    // to the new end.
    bar->setValue(bar->maximum()); // and back to the end
    EXPECT_FALSE(Form->ScrolledAway());
    Send("2|T|following again|");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The search and the level filter work together: a row has to pass both. "Port1" is in the tag of
// the first record and in the text of the second; the fourth has it too but stays hidden by its
// level.
TEST_F(MessageWindow, SearchIsCaseSensitiveOnTagAndTextWithinTickedLevels) {
    TickLevels({2, 3});
    Send("2|Port1|opened|");
    Send("3|Unit|Port1 lost|");
    Send("2|Main|ready|");
    Send("4|Port1|failed|"); // error is not ticked
    // Lower case finds nothing, although three records contain "Port1".
    Form->Edit1->setText("port");
    EXPECT_EQ(Shown(), 0);
    Form->Edit1->setText("Port");
    ASSERT_EQ(Shown(), 2);
    EXPECT_EQ(ShownText(0, TMessageListModel::colMessage), "opened");
    EXPECT_EQ(ShownText(1, TMessageListModel::colMessage), "Port1 lost");
    Form->Edit1->setText("ready");
    ASSERT_EQ(Shown(), 1);
    // An empty search lets the three ticked rows back in, while the error row remains hidden.
    Form->Edit1->clear();
    EXPECT_EQ(Shown(), 3);
}

TEST_F(MessageWindow, CtrlCCopiesTheSelectedRowsAndExportWritesEveryRow) {
    TickLevels({0});
    for (int i = 0; i < 5; ++i)
        Send(std::to_string(i % 6) + "|Tag" + std::to_string(i) + "|text " + std::to_string(i) + "|");
    // A known value in the clipboard shows whether the key press with no selection overwrites it.
    QApplication::clipboard()->setText("untouched");
    Form->vst->setFocus();
    QTest::keyClick(Form->vst, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched") << "nothing selected";
    auto* selection = Form->vst->selectionModel();
    // Rows are picked in the order 3, 1, 4, but the copy must come out in list order. Row 1 is
    // copied as number 2 because the number column counts from 1, and it is included although that
    // column is hidden at start.
    for (int row : {3, 1, 4})
        selection->select(Form->Shown()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(Form->vst, Qt::Key_C, Qt::ControlModifier);
    // Now does not move in this test, so one time text serves every row.
    const QString time = TMessageListModel::TimeText(DateTimeFromQt(Now));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2\tdebug\t%1\tTag1\ttext 1\r\n"
                                                                "4\twarn\t%1\tTag3\ttext 3\r\n"
                                                                "5\terror\t%1\tTag4\ttext 4\r\n")
                                                     .arg(time));

    TickLevels({4}); // hidden rows are exported too
    const fs::path exported = Home.Home() / "messages.txt";
    ASSERT_TRUE(Form->SaveToTextFile(QString::fromStdString(exported.string())));
    const std::string text = FileBytes(exported);
    // One heading line and five records make six line ends, although just the level 4 row is
    // visible.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    // Searching backwards from position 0 can match nowhere but at the start, so this is a test
    // for the prefix.
    EXPECT_EQ(text.rfind("No\tLevel\tTime\tTag\tMessage\r\n", 0), 0u);
    EXPECT_NE(text.find("1\tAll\t" + time.toStdString() + "\tTag0\ttext 0\r\n"), std::string::npos);

    // The answer has to be registered before the click, because the question blocks until its box
    // is closed.
    OnNextModal([](QWidget* box) { box->findChild<QPushButton*>("btnOk")->click(); });
    Form->btnClearClick();
    EXPECT_EQ(Form->Model()->rowCount(), 0);
    // The level 4 record had raised the error count to 1, so clearing must reset the counters as
    // well as the rows.
    EXPECT_EQ(Form->ErrorCount(), 0);
}

TEST_F(MessageWindow, LinesAroundMidnightGoToTwoFilesAndANewMonthFolder) {
    Now = At(2024, 3, 31, 23, 59, 59, 900);
    Send("2|Main|before midnight|");
    // Just 200 ms after the first record, yet the day and the month have both changed; the file is
    // chosen anew for the record's own time.
    Now = At(2024, 4, 1, 0, 0, 0, 100);
    Send("2|Main|after midnight|");
    Now = At(2024, 4, 1, 12, 0, 0);
    Send("2|Main|noon|");
    const fs::path march = DailyFile(QDate(2024, 3, 31));
    const fs::path april = DailyFile(QDate(2024, 4, 1));
    EXPECT_EQ(march.parent_path().filename(), "202403");
    EXPECT_EQ(april.parent_path().filename(), "202404");
    const std::string first = FileBytes(march);
    const std::string second = FileBytes(april);
    EXPECT_NE(first.find("before midnight\r\n"), std::string::npos);
    EXPECT_EQ(first.find("after midnight"), std::string::npos);
    EXPECT_EQ(second.find("before midnight"), std::string::npos);
    EXPECT_LT(second.find("after midnight\r\n"), second.find("noon\r\n"));
    // Two month folders and nothing else may stand in the message folder.
    EXPECT_EQ(FilesIn(fs::path(Form->MessageFolder())), (std::vector<std::string>{"202403", "202404"}));
}

TEST_F(MessageWindow, ADailyFileThatCannotBeWrittenIsReportedOnceUntilItWorksAgain) {
    TickLevels({0});
    const fs::path month = DailyFile(Now.date()).parent_path();
    // A plain file at this path stops the folder from being created, whatever rights the user has.
    // The temporary stream closes at the end of the statement, so the file exists before the first
    // record.
    std::ofstream(month.string()) << "a file where the month folder belongs";
    Send("2|Main|first|");
    Send("2|Main|second|");
    // The rows are "first", the warning, then "second": the window adds its own warning straight
    // after the record that failed.
    ASSERT_EQ(Form->Model()->rowCount(), 3);
    EXPECT_EQ(Form->Model()->Line(1).Level, 3);
    EXPECT_EQ(Form->Model()->Line(1).Tag, "Message");
    EXPECT_NE(Form->Model()->Line(1).Text.find("cannot be written"), std::string::npos);
    EXPECT_EQ(Form->Model()->Line(2).Text, "second") << "no second warning";
    // The records sent are level 2, so this one count comes from the window's own warning.
    EXPECT_EQ(Form->WarningCount(), 1);

    fs::remove(month);
    // A successful write makes the next failure worth reporting again. By the end the rows are
    // first, warning, second, third, fourth, warning, which puts the new warning in row 5.
    Send("2|Main|third|");
    EXPECT_NE(FileBytes(DailyFile(Now.date())).find("third\r\n"), std::string::npos);
    fs::remove_all(month);
    std::ofstream(month.string()) << "again";
    Send("2|Main|fourth|");
    ASSERT_EQ(Form->Model()->rowCount(), 6);
    EXPECT_EQ(Form->Model()->Line(5).Level, 3) << "reported again after it worked in between";
}

TEST_F(MessageWindow, RecordsFromOtherThreadsArriveInOrderOnTheMainThread) {
    TickLevels({0});
    constexpr int Threads = 4;
    constexpr int Lines = 300;
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t)
        senders.emplace_back([this, t] {
            // Each thread has its own sender, and the four share one window.
            TqzTrace sender(Form.get());
            for (int i = 0; i < Lines; ++i)
                sender.SendFmt(2, "T" + std::to_string(t), "%d", i);
        });
    for (std::thread& s : senders)
        s.join();
    // 1200 records are sent but the model stops growing at 1001 rows, so this is the highest count
    // to wait for.
    ASSERT_TRUE(WaitUntil([&] { return Form->Model()->rowCount() == TMessageListModel::MaxRows; }, 15000));
    // The limit can be reached while later records are still pending; this brings them in before
    // the rows are checked.
    Form->ProcessPending();
    // Starting at -1 lets a thread's first number, 0, count as an increase.
    std::vector<int> next(Threads, -1);
    for (int row = 0; row < Form->Model()->rowCount(); ++row) {
        const TLinkMsg& line = Form->Model()->Line(row);
        const int t = std::stoi(line.Tag.substr(1));
        const int n = std::stoi(line.Text);
        // The oldest rows have been dropped, so a thread may begin above 0. Its numbers just have
        // to rise; how the threads mix is left open.
        EXPECT_GT(n, next[t]) << "thread " << t << " out of order at row " << row;
        next[t] = n;
    }
    const std::string file = FileBytes(DailyFile(Now.date()));
    // The row limit does not apply to the file, which must hold 1200 lines.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), Threads * Lines) << "every line reached the file";
}

TEST_F(MessageWindow, ABurstOfLinesIsOnDiskAtOnceAndReachesTheListInOneUpdate) {
    TickLevels({0});
    // Counts insert signals rather than rows: fifty rows in one signal mean a single update of the
    // list.
    int insertions = 0;
    QObject::connect(Form->Model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    // Neither ProcessPending nor the event loop runs in this loop, so the file can be checked
    // while the model is still empty.
    for (int i = 0; i < 50; ++i)
        Form->ReceiveRecord("2|Burst|line " + std::to_string(i) + "|");
    const std::string file = FileBytes(DailyFile(Now.date()));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 50) << "written before the list shows them";
    EXPECT_EQ(Form->Model()->rowCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Form->Model()->rowCount() == 50; }, 15000));
    EXPECT_EQ(insertions, 1);
}

TEST_F(MessageWindow, TheLogManagerStartsOnlyFromTheProgramFolder) {
    TTempFolder program("qvlogprogram");
    TBinDirScope bin(program.path.string());
    // Both scripts write to this same path: its existence shows that one of them ran, and its
    // content shows which.
    const fs::path marker = program.path / "started";
    // A Logsteward in the current folder and on the search path must never run.
    TTempFolder elsewhere("qvlogelsewhere");
    const fs::path stray = elsewhere.path / "Logsteward";
    std::ofstream(stray) << "#!/bin/sh\necho stray > '" << marker.string() << "'\n";
    // The stray script has to be executable, or its not being started would prove nothing.
    fs::permissions(stray, fs::perms::owner_all);
    const fs::path cwd = fs::current_path();
    fs::current_path(elsewhere.path);
    // Copied into a string because the pointer from getenv may no longer hold after setenv; an
    // unset PATH becomes an empty text.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (elsewhere.path.string() + ":" + path).c_str(), 1);
    std::string shown;
    // Registered before the click, since the message box blocks. It keeps the text for the check
    // below and then closes the box.
    OnNextModal([&](QWidget* box) {
        if (auto* label = box->findChild<QLabel*>("lbMsg"))
            shown = label->text().toStdString();
        box->findChild<QPushButton*>("btnCancel")->click();
    });
    Form->LMDSpeedButton3Click();
    fs::current_path(cwd);
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(shown.find("Logsteward"), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(marker));

    const fs::path real = program.path / "logsteward"; // found without regard to case
    // The script writes its argument count, so a start without arguments leaves "0" in the marker.
    std::ofstream(real) << "#!/bin/sh\necho \"$#\" > '" << marker.string() << "'\n";
    fs::permissions(real, fs::perms::owner_all);
    Form->LMDSpeedButton3Click();
    // The shell creates the marker before echo writes to it, so waiting for its existence alone
    // could read an empty file.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 15000));
    EXPECT_EQ(FileBytes(marker), "0\n") << "started without arguments";
}

TEST_F(MessageWindow, TakesItsTextsFromTheLanguageFile) {
    TClsLocals locals(10, std::string(QV_BIN_DIR) + "/");
    // The language is looked up by its display name, so the test does not depend on the order of
    // the language files.
    for (int i = 0; i < locals.Files().count; ++i)
        if (locals.Files()[i].DisplayName == "Korean")
            locals.LoadLanguage(i);
    Form->SetLocals(&locals.Texts(lsMessage));
    EXPECT_EQ(Form->windowTitle(), QString::fromUtf8("메시지"));
    EXPECT_EQ(Form->Model()->headerData(TMessageListModel::colTag, Qt::Horizontal).toString(),
              QString::fromUtf8("태그"));
    EXPECT_EQ(Form->ClearAll1->text(), QString::fromUtf8("모두 지우기"));
    // Error is the one level ticked at start, so the summary shows its translated name; the level
    // names are therefore replaced too.
    EXPECT_TRUE(Form->cbxLevel->Summary().contains(QString::fromUtf8("에러")));
}

TEST(MessageFolders, ProductWordsNeverLeaveTheDocumentsFolder) {
    const std::vector<std::pair<int, std::string>> words = {
        {0, "Quorvista"},  {1, "opVestral"},  {2, "opVestral"}, {3, "opVestral"},
        {4, "Quorvista"},  {9, "Quorvista"},  {10, "opKinara"}, {11, "opLumiro"},
        {12, "Quorvista"}, {14, "opTrevane"}, {15, "opSkelda"}, {-1, "Quorvista"}};
    // Modes 1 to 3 share one word, and modes without a word of their own, such as 9, 12 and -1,
    // fall back to "Quorvista".
    for (const auto& [mode, word] : words)
        EXPECT_EQ(TLogFolders::ProductWord(mode), word) << "run mode " << mode;
    SystemTestApp();
    THomeScope home;
    TfrmMessages form;
    const int32_t mode = 4;
    form.SetRunModePtr(&mode);
    EXPECT_EQ(form.MessageFolder(), (home.Documents() / "Quorvista" / "Message").string() + "/");
}

TEST_F(MessageWindow, Picture) {
    TickLevels({0, 1, 2, 3, 4, 5});
    Form->btnLineNumber->setChecked(true);
    const char* const records[] = {
        "0|Main|Quorvista started|",           "1|QVnodeCell|unit 1 read plan: 4 requests|",
        "2|Main|Project Plant-North opened|",  "3|Port1|open failed|",
        "4|Unit 7|no answer after 3 retries|", "5|Meter 2|over voltage L1|",
        "2|Schedule|Schedule Start!|",         "3|TCP/IP|reconnecting to 127.0.0.1:502|",
    };
    for (const char* record : records) {
        // Steps of 137 ms give each row its own time: the first shows 10:20:30:593, the eighth
        // 10:20:31:552.
        Now = Now.addMSecs(137);
        Send(record);
    }
    QApplication::processEvents();
    // Saving an image does not create folders, so the path is made first.
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    ASSERT_TRUE(Form->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/logging_messages.png")));
}

} // namespace
