// The grid's data path: value records written by a second process into the tags' data maps become
// the rows' values, texts, alarms and statistics; every record of a pass counts in the statistics
// while the newest is shown; communication errors, inactive tags, empty grids and stops.
#include <gtest/gtest.h>

#include <QAction>
#include <QPaintEvent>
#include <QRegion>
#include <QTreeView>
#include <QDate>
#include <QLocale>
#include <QTime>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "../common/EventWait.h"
#include "ClsReadMapFile.h"
#include "ClsViewWorker.h"
#include "FormGridView.h"
#include "GridFixture.h"
#include "ClsViewText.h"
#include "QVDateTime.h"

using namespace TablePane;

namespace {

constexpr double Second = 1.0 / 86400.0;

struct TRec {
    double Value;
    int Decimals;
    int State;
    const char* Text;
};

class GridDataPath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Maps.Ready()); }

    TLinkIOData* Tag(const char* name, TSignalType type = stAnalog, int decimals = 1) {
        TLinkIOData* tag = Tree.AddTag(name, type, decimals);
        EXPECT_TRUE(Maps.Make(*tag->IO));
        return tag;
    }
    void Write(const TLinkIOData* tag, const std::vector<TRec>& records) {
        double t = DateTimeNow() - double(records.size()) * Second;
        for (const TRec& r : records)
            ASSERT_TRUE(
                Maps.Record(*tag->IO, t += Second, r.Value, r.Decimals, r.State, r.Text ? r.Text : ""));
    }
    // Waits until a row shows a value cell text.
    bool WaitForValue(TfrmGridView& window, int row, const std::string& text) {
        return WaitForEvents([&] { return Cell(window, row, colValue) == text; }, WaitMs);
    }

    THostTagTree Tree;
    TViewMaps Maps;
};

TEST_F(GridDataPath, RecordsOfOnePassBecomeTheRowsCells) {
    struct TCase {
        const char* what;
        TSignalType type;
        std::vector<TRec> records; // all read in one pass
        std::string value, max, min, average, peak;
        bool alarm;
    } cases[] = {
        {"three samples",
         stAnalog,
         {{10, 1, 1, ""}, {20, 1, 1, ""}, {30, 1, 1, ""}},
         "30.0",
         "30.0",
         "10.0",
         "22.5",
         "20.0",
         false},
        {"a spike between passes reaches Max and Min; the newest is shown",
         stAnalog,
         {{3, 1, 1, ""}, {90, 1, 1, ""}, {-7, 1, 1, ""}, {4, 1, 1, ""}, {5, 1, 1, ""}},
         "5.0",
         "90.0",
         "-7.0",
         "8.4",
         "97.0",
         false},
        {"decimals -1 show the text and blink",
         stAnalog,
         {{7, -1, 1, "Over"}},
         "Over",
         "-",
         "-",
         "-",
         "-",
         true},
        {"decimals -2 show the text",
         stAnalog,
         {{0, -2, 1, "no unit"}},
         "no unit",
         "-",
         "-",
         "-",
         "-",
         false},
        {"state 2 blinks with its value",
         stAnalog,
         {{250, 1, 2, ""}},
         "250.0",
         "250.0",
         "250.0",
         "250.0",
         "0.0",
         true},
        {"state 0 holds no sample", stAnalog, {{5, 1, 0, "x"}}, "--", "-", "-", "-", "-", false},
        {"a digital 1 lights the lamp without text",
         stDigital,
         {{1, 0, 1, ""}},
         "",
         "-",
         "-",
         "-",
         "-",
         false},
        {"a digital error word blinks in place of the lamp",
         stDigital,
         {{1, -1, 1, "HHHH"}},
         "HHHH",
         "-",
         "-",
         "-",
         "-",
         true},
        {"a string row shows its text",
         stString,
         {{0, -2, 1, "hello grid"}},
         "hello grid",
         "-",
         "-",
         "-",
         "-",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TGridWindow w(&Tree);
        TfrmGridView& window = *w.Window;
        TLinkIOData* tag = Tag(c.what, c.type);
        Write(tag, c.records);
        TLinkIOData* marker = Tag("marker");
        Write(marker, {{1, 1, 1, ""}});
        ASSERT_NE(window.AppendRow(tag), nullptr);
        ASSERT_NE(window.AppendRow(marker), nullptr);
        window.SetUpdateInterval(20);
        ASSERT_TRUE(window.DAQRun());
        ASSERT_TRUE(WaitForValue(window, 1, "1.0")) << "the pass that read both rows is applied";
        EXPECT_EQ(Cell(window, 0, colValue), c.value);
        EXPECT_EQ(Cell(window, 0, colMax), c.max);
        EXPECT_EQ(Cell(window, 0, colMin), c.min);
        EXPECT_EQ(Cell(window, 0, colAverage), c.average);
        EXPECT_EQ(Cell(window, 0, colPeakToPeak), c.peak);
        EXPECT_EQ(window.Row(0)->Alarm, c.alarm);
        EXPECT_EQ(Cell(window, 0, colUnit), c.type == stAnalog ? "degC" : "-");
        if (c.records.back().State != 0) {
            EXPECT_FALSE(Cell(window, 0, colTime).empty()) << "the time of the sample";
        }
        window.DAQStop();
    }
}

TEST_F(GridDataPath, StatisticsRunOverPassesAndTheSpikeOfAPassCounts) {
    TGridWindow w(&Tree);
    TfrmGridView& window = *w.Window;
    TLinkIOData* tag = Tag("level");
    window.AppendRow(tag);
    window.SetUpdateInterval(20);
    ASSERT_TRUE(window.DAQRun());
    for (double v : {10.0, 20.0, 30.0}) {
        Write(tag, {{v, 1, 1, ""}});
        ASSERT_TRUE(WaitForValue(window, 0, FixedText(v, 1))) << v;
    }
    const TLinkIOData2& row = *window.Row(0);
    EXPECT_EQ(row.Minimum, 10);
    EXPECT_EQ(row.Maximum, 30);
    EXPECT_DOUBLE_EQ(row.Average, 22.5) << "(10 + 20) / 2, then (15 + 30) / 2";
    EXPECT_EQ(Cell(window, 0, colPeakToPeak), "20.0");
    // Five records in one interval: the fifth is shown, all five count.
    Write(tag, {{12, 1, 1, ""}, {99, 1, 1, ""}, {1, 1, 1, ""}, {14, 1, 1, ""}, {15, 1, 1, ""}});
    ASSERT_TRUE(WaitForValue(window, 0, "15.0"));
    EXPECT_EQ(row.Maximum, 99);
    EXPECT_EQ(row.Minimum, 1);
    EXPECT_DOUBLE_EQ(row.Average, (((((22.5 + 12) / 2 + 99) / 2 + 1) / 2 + 14) / 2 + 15) / 2);
    // A text in place of the value leaves the statistics as they are.
    Write(tag, {{500, -1, 1, "Over"}});
    ASSERT_TRUE(WaitForValue(window, 0, "Over"));
    EXPECT_EQ(row.Maximum, 99);
    EXPECT_TRUE(row.Alarm);
    EXPECT_TRUE(WaitForEvents([&] { return window.Blink(); }, WaitMs)) << "the alarm timer blinks the cell";
    // Reset of the statistics.
    window.ResetStatistics();
    EXPECT_EQ(Cell(window, 0, colMax), "-");
    EXPECT_EQ(Cell(window, 0, colAverage), "-");
    Write(tag, {{3, 1, 1, ""}});
    ASSERT_TRUE(WaitForValue(window, 0, "3.0"));
    EXPECT_EQ(Cell(window, 0, colMax), "3.0");
    EXPECT_EQ(Cell(window, 0, colAverage), "3.0") << "the first sample after the reset starts the average";
}

TEST_F(GridDataPath, ACommunicationErrorWithoutDataShowsCommErrAndBlinks) {
    TGridWindow w(&Tree);
    TfrmGridView& window = *w.Window;
    TLinkIOData* tag = Tag("pressure");
    window.AppendRow(tag);
    window.SetUpdateInterval(20);
    ASSERT_TRUE(window.DAQRun());
    Tree.CommState = 3; // a state without error: nothing changes
    ASSERT_TRUE(WaitForPasses(window, 2));
    EXPECT_EQ(Cell(window, 0, colValue), "--");
    Tree.CommState = 7;
    ASSERT_TRUE(WaitForValue(window, 0, "CommErr"));
    EXPECT_TRUE(window.Row(0)->Alarm);
    EXPECT_EQ(window.Row(0)->LinkState, 1) << "the port is connected: the link stays up";
    // The device answers again but sends nothing new: CommErr stays, blinking.
    Tree.CommState = 1;
    ASSERT_TRUE(WaitForPasses(window, 2));
    EXPECT_EQ(Cell(window, 0, colValue), "CommErr");
    EXPECT_TRUE(window.Row(0)->Alarm);
    Tree.PortPin->Connected = 0;
    ASSERT_TRUE(WaitForEvents([&] { return window.Row(0)->LinkState == 0; }, WaitMs));
    EXPECT_TRUE(WaitForEvents([&] { return !window.Row(0)->Alarm; }, WaitMs))
        << "the alarm timer clears the alarm of a row whose link is down";
}

TEST_F(GridDataPath, AnInactiveTagShowsNothingAndIsNotRead) {
    TGridWindow w(&Tree);
    TfrmGridView& window = *w.Window;
    TLinkIOData* tag = Tag("flow");
    Write(tag, {{8, 1, 1, ""}});
    window.AppendRow(tag);
    window.SetUpdateInterval(20);
    ASSERT_TRUE(window.DAQRun());
    ASSERT_TRUE(WaitForValue(window, 0, "8.0"));
    Write(tag, {{9, -1, 1, "Over"}});
    ASSERT_TRUE(WaitForValue(window, 0, "Over"));
    EXPECT_TRUE(window.Row(0)->Alarm);
    Tree.Tag(tag).Active = 0;
    ASSERT_TRUE(WaitForEvents([&] { return !window.Row(0)->Alarm; }, WaitMs)) << "the alarm stops";
    EXPECT_EQ(Cell(window, 0, colValue), "");
    EXPECT_EQ(Cell(window, 0, colTime), "");
    Write(tag, {{42, 1, 1, ""}});
    ASSERT_TRUE(WaitForPasses(window, 3));
    EXPECT_EQ(window.Row(0)->Value, 9) << "no map is read while the tag is inactive";
    Tree.Tag(tag).Active = 1;
    ASSERT_TRUE(WaitForValue(window, 0, "42.0")) << "the record waited in the map";
}

TEST_F(GridDataPath, RunAndStopWithoutRowsOrMapsAndAtIntervalZero) {
    {
        TGridWindow w(&Tree);
        TfrmGridView& window = *w.Window;
        window.SetConnected();
        EXPECT_TRUE(window.DAQRun()) << "an empty grid runs";
        EXPECT_TRUE(window.Running());
        EXPECT_FALSE(window.TimerAlarm->isActive()) << "nothing is opened, the timers stay off";
        EXPECT_EQ(window.Passes(), 0);
        window.DAQStop();
        EXPECT_FALSE(window.Running());
        EXPECT_TRUE(window.IO1->isEnabled());
    }
    {
        TGridWindow w(&Tree);
        TfrmGridView& window = *w.Window;
        window.AppendRow(Tree.AddTag("no map yet"));
        window.SetConnected();
        EXPECT_TRUE(window.DAQRun()) << "no map opens yet: it is read once it is there";
        EXPECT_TRUE(window.Running());
        EXPECT_FALSE(window.IO1->isEnabled());
        EXPECT_FALSE(window.IO2->isEnabled());
        window.DAQStop();
    }
    {
        TGridWindow w(&Tree);
        TfrmGridView& window = *w.Window;
        window.AppendRow(Tag("fast"));
        window.SetUpdateInterval(0);
        ASSERT_TRUE(window.DAQRun());
        // A pass, 1 ms, the next: at an interval of 1000 ms these would take 30 s.
        EXPECT_TRUE(WaitForPasses(window, 30, 5000));
        window.DAQStop();
        // Each applied pass has its time, from its reads to its batch applied.
        const auto times = window.PassTimes();
        EXPECT_GE(times.size(), 30u);
        EXPECT_LE(int64_t(times.size()), window.Passes());
        for (const auto& t : times)
            EXPECT_TRUE(t.Read >= 0 && t.Read <= t.Applied && t.Applied < 5000) << t.Read << " " << t.Applied;
    }
}

// Passes repaint only the cells they change; a row whose link goes down greys as a whole, its tag
// name too, and it is repainted for that.
TEST_F(GridDataPath, ALinkChangeRepaintsTheWholeRow) {
    struct TPaints : QObject {
        QRegion Painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                Painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } paints;
    TGridWindow w(&Tree);
    TfrmGridView& window = *w.Window;
    window.show();
    TLinkIOData* tag = Tag("linked");
    Write(tag, {{5, 1, 1, ""}});
    window.AppendRow(tag);
    window.SetUpdateInterval(20);
    ASSERT_TRUE(window.DAQRun());
    ASSERT_TRUE(WaitForValue(window, 0, "5.0"));
    ASSERT_EQ(window.Row(0)->LinkState, 1);
    window.vst->viewport()->installEventFilter(&paints);
    const auto cell = [&](int column) {
        return window.vst->visualRect(window.vst->model()->index(0, column));
    };
    Write(tag, {{6, 1, 1, ""}});
    ASSERT_TRUE(WaitForValue(window, 0, "6.0"));
    ASSERT_TRUE(WaitForEvents([&] { return paints.Painted.contains(cell(colValue).center()); }, WaitMs));
    EXPECT_TRUE(paints.Painted.contains(cell(colMax).center()));
    paints.Painted = {};
    Tree.PortPin->Connected = 0;
    ASSERT_TRUE(WaitForEvents([&] { return window.Row(0)->LinkState == 0; }, WaitMs));
    EXPECT_TRUE(WaitForEvents([&] { return paints.Painted.contains(cell(colTagName).center()); }, WaitMs))
        << "the tag name turns grey";
    EXPECT_EQ(TGridRowModel::CellForeground(*window.Row(0), colTagName, window.Look()),
              QColor::fromRgb(UnlinkedText));
    window.vst->viewport()->removeEventFilter(&paints);
    window.DAQStop();
}

// The host connects the window again while it runs: the reader list the worker reads is cleared,
// so the run stops first, and the next run opens the maps anew.
TEST_F(GridDataPath, AConnectWhileRunningStopsTheRunAndTheNextRunReadsAgain) {
    TGridWindow w(&Tree);
    TfrmGridView& window = *w.Window;
    TLinkIOData* tag = Tag("reconnected");
    Write(tag, {{5, 1, 1, ""}});
    window.AppendRow(tag);
    window.SetConnected();
    window.SetUpdateInterval(0);
    ASSERT_TRUE(window.DAQRun());
    ASSERT_TRUE(WaitForValue(window, 0, "5.0"));
    window.SetConnected();
    EXPECT_TRUE(window.Connected());
    EXPECT_FALSE(window.Running());
    EXPECT_FALSE(window.TimerAlarm->isActive());
    EXPECT_TRUE(window.IO1->isEnabled()) << "a stopped grid deletes rows";
    Write(tag, {{6, 1, 1, ""}});
    ASSERT_TRUE(window.DAQRun());
    EXPECT_TRUE(WaitForValue(window, 0, "6.0")) << "the new run reads the map";
    window.DAQStop();
}

TEST_F(GridDataPath, StopWhileAPassIsQueuedReturnsAndDropsIt) {
    TGridWindow w(&Tree);
    TfrmGridView& window = *w.Window;
    TLinkIOData* tag = Tag("queued");
    Write(tag, {{77, 1, 1, ""}});
    window.AppendRow(tag);
    ASSERT_TRUE(window.DAQRun());
    // The main thread serves no events here: the worker's first pass is read and waits in the queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.Passes() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(window.Passes(), 1);
    window.DAQStop(); // must not wait for the main thread
    EXPECT_FALSE(window.Running());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Row(0)->Value, 0) << "the queued pass of the stopped run is dropped";
}

// The time cell shows a record's time as the writer stamped it (a local wall time), in a time zone
// with daylight saving too, where 02:30 on the last Sunday of March does not exist as a local time.
TEST(GridTimeText, TheCellShowsTheWallTimeOfTheRecord) {
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct TCase {
        QDate date;
        QTime time;
        const char* shown; // a part of the text in any locale's long time
    } cases[] = {
        {{2026, 6, 1}, {13, 45, 10, 250}, ":45:10"},
        {{2026, 3, 29}, {2, 30, 0}, "2:30:00"},  // inside the spring gap
        {{2026, 10, 25}, {2, 30, 0}, "2:30:00"}, // the hour that comes twice
        {{1899, 12, 30}, {0, 0, 1}, ":00:01"},
    };
    for (const TCase& c : cases) {
        TLinkIOData2 row;
        row.Time = double(QDate(1899, 12, 30).daysTo(c.date)) + c.time.msecsSinceStartOfDay() / 86400000.0;
        const std::string text = row.TimeText();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_NE(text.find(QLocale::system().toString(c.date, QLocale::ShortFormat).toStdString()),
                  std::string::npos)
            << text;
    }
    if (before)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
