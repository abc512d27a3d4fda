// The graph's data path: value records written by a second process into the tags' data maps become
// points, texts and alarms of the rows; the time window slides, series are trimmed and capped,
// buffer mode numbers the points, a device without data shows its communication error.
#include <gtest/gtest.h>

#include <cmath>

#include "../common/TraceListener.h"
#include "ClsDAQRowModel.h"
#include "ClsGraphRow.h"
#include "FormViewer.h"
#include "GraphFixture.h"
#include "QVDateTime.h"
#include "ClsChartPlot.h"

namespace {

// One value record as it is written to a tag's map. A negative Offset lies in the past; negative
// Decimals mark special records, whose effect the cases below spell out.
struct TRec {
    double Offset; // seconds from now
    double Value;
    int Decimals;
    int State;
    const char* Text;
};

// Tree and Maps are members while the graph windows are locals of the tests, so a window is gone
// before the tags and maps its rows refer to.
class GraphDataPath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Maps.Ready()); }

    // A tag with a map holding the records, and a marker tag with one record: once the marker's
    // point is there, the pass that read both rows is done.
    TLinkIOData* Prepare(const char* name, TSignalType type, const std::vector<TRec>& records) {
        TLinkIOData* tag = Tree.AddTag(name, type, 1);
        EXPECT_TRUE(Maps.Make(*tag->IO));
        // Read once, so the distances between the records are exactly those of their offsets.
        const double now = DateTimeNow();
        for (const TRec& r : records) {
            EXPECT_TRUE(
                Maps.Record(*tag->IO, now + r.Offset * GraphSecond, r.Value, r.Decimals, r.State, r.Text));
        }
        return tag;
    }
    // Call it after the test's own rows are added and before the run starts: WaitForMarker takes
    // the last row for the marker, and its record must already be in the map for the first pass.
    void AddMarker(TfrmViewer& window) {
        Marker = Tree.AddTag("marker");
        ASSERT_TRUE(Maps.Make(*Marker->IO));
        ASSERT_TRUE(Maps.Record(*Marker->IO, DateTimeNow(), 1, 1));
        ASSERT_NE(window.AddTagRow(Marker, 0x00FFFF), nullptr);
    }
    // Returns false if the marker's point has not come within GraphWaitMs. Tests that expect no
    // points need this wait, since an empty series proves nothing until a pass has been made.
    bool WaitForMarker(TfrmViewer& window) {
        const int row = window.RowCount() - 1;
        return WaitForEvents([&] { return PointCount(window, row) >= 1; }, GraphWaitMs);
    }

    THostTagTree Tree;
    TGraphMaps Maps;
    TLinkIOData* Marker = nullptr;
};

TEST_F(GraphDataPath, MapContentsBecomePointsTextsAndAlarms) {
    // State 0 drops the whole record, text included. Decimals of -1 raise the alarm and, on an
    // analog tag, store a gap; on a digital tag the point stays. Decimals of -2 store a gap and
    // end the alarm: in that case the first record (9, state 2) sets it, the second becomes gap 1,
    // clears it and still shows "0.0".
    struct TCase {
        const char* what;
        TSignalType type;
        bool buffer;
        std::vector<TRec> records;
        int points;
        std::vector<int> gaps; // point indexes without a value
        bool alarm;
        const char* sampleText;
        const char* valueText;
    } cases[] = {
        {"3 records give 3 points",
         stAnalog,
         false,
         {{-3, 1, 1, 1, "a"}, {-2, 2, 1, 1, "b"}, {-1, 3, 1, 1, "c"}},
         3,
         {},
         false,
         "c",
         "3.0"},
        {"state 0 changes nothing", stAnalog, false, {{-1, 5, 1, 0, "none"}}, 0, {}, false, "", ""},
        {"state 2 adds the point and sets the alarm",
         stAnalog,
         false,
         {{-1, 250, 1, 2, "high"}},
         1,
         {},
         true,
         "high",
         "250.0"},
        {"decimals -1 on a digital tag add its point",
         stDigital,
         false,
         {{-1, 1, -1, 1, "HHHH"}},
         1,
         {},
         true,
         "HHHH",
         "1"},
        {"decimals -1 on an analog tag leave a gap",
         stAnalog,
         false,
         {{-1, 7, -1, 1, "Tag error"}},
         1,
         {0},
         true,
         "Tag error",
         "7.0"},
        {"decimals -2 leave a gap and clear the alarm",
         stAnalog,
         false,
         {{-2, 9, 1, 2, ""}, {-1, 0, -2, 1, "text"}},
         2,
         {1},
         false,
         "text",
         "0.0"},
        {"buffer mode numbers the points",
         stAnalog,
         true,
         {{-3, 4, 1, 1, ""}, {-2, 5, 1, 1, ""}, {-1, 6, 1, 1, ""}},
         3,
         {},
         false,
         "",
         "6.0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own window, so its row is row 0 and the marker row 1, while the tree
        // and maps gather the tags of all cases.
        TGraphWindow w(&Tree);
        TfrmViewer& window = *w.Window;
        TLinkIOData* tag = Prepare(c.what, c.type, c.records);
        ASSERT_NE(window.AddTagRow(tag, 0x00FF00), nullptr);
        AddMarker(window);
        // The axis mode is set before the run, so the records are numbered from the first one on.
        // XMax of 100 leaves ample room for three points.
        if (c.buffer) {
            window.Config().XAxisMode = xmBuffer;
            window.Config().XMax = 100;
        }
        ASSERT_TRUE(window.DAQRun());
        ASSERT_TRUE(WaitForMarker(window));
        const TLinkIOData2& row = *window.Row(0);
        const QCPGraphDataContainer& data = *row.Series->data();
        ASSERT_EQ(data.size(), c.points);
        for (int i = 0; i < data.size(); ++i) {
            const bool gap = std::find(c.gaps.begin(), c.gaps.end(), i) != c.gaps.end();
            // A gap is a point whose value is NaN: it counts in the series' size and has a key.
            EXPECT_EQ(std::isnan((data.constBegin() + i)->value), gap) << "point " << i;
            if (c.buffer) {
                // In buffer mode the key is the point's running number from 0, not its time.
                EXPECT_EQ((data.constBegin() + i)->key, i);
            }
        }
        EXPECT_EQ(row.Alarm, c.alarm);
        EXPECT_EQ(row.SampleText, c.sampleText);
        EXPECT_EQ(row.ValueText, c.valueText);
        window.DAQStop();
    }
}

TEST_F(GraphDataPath, ARecordPastTheWindowEndSlidesTheWindow) {
    TGraphWindow w(&Tree);
    TfrmViewer& window = *w.Window;
    TLinkIOData* tag = Tree.AddTag("slide");
    ASSERT_TRUE(Maps.Make(*tag->IO));
    window.AddTagRow(tag, 0x00FF00);
    // The record is written while the graph is already running, so a later pass has to pick it up;
    // a short interval keeps the wait small.
    window.SetUpdateInterval(50);
    ASSERT_TRUE(window.DAQRun());
    // Copied before the record is written, because sliding changes both values in the
    // configuration.
    const double start = window.Config().WindowStart, end = window.Config().WindowEnd;
    EXPECT_NEAR((end - start) / GraphSecond, 60, 1e-3) << "a one-minute window";
    // The record lies 30 s past the end, so the whole one-minute window moves by 30 s: its end
    // becomes t and its start t - 60 s.
    const double t = end + 30 * GraphSecond;
    ASSERT_TRUE(Maps.Record(*tag->IO, t, 1, 1));
    ASSERT_TRUE(WaitForEvents([&] { return PointCount(window, 0) == 1; }, GraphWaitMs));
    EXPECT_NEAR(window.Config().WindowEnd, t, 1e-9) << "the record's time, as the writer stored it";
    EXPECT_NEAR((t - window.Config().WindowStart) / GraphSecond, 60, 1e-3);
    const QCPRange axis = window.Chart()->xAxis->range();
    EXPECT_NEAR(axis.lower, Key(t - 60 * GraphSecond), 1e-3) << "the axis follows";
    // 5 % of 60 s is 3 s, so the axis reaches beyond WindowEnd, which itself stays at the record's
    // time.
    EXPECT_NEAR(axis.upper, Key(t + 3 * GraphSecond), 1e-3) << "with 5 % of the window after the end";
}

// The record at +70 s moves the window's start to +10 s, which leaves six older points. Removing
// all six would leave two of the eight, so only three go and values 4 to 8 remain. A hidden row
// must be trimmed in the same way, or its series would grow unseen.
TEST_F(GraphDataPath, TrimmingKeepsAtLeastFivePointsShownOrHidden) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        TGraphWindow w(&Tree);
        TfrmViewer& window = *w.Window;
        // 6 points before the window, one inside, one past its end: the window slides to it.
        TLinkIOData* tag = Prepare("trim", stAnalog,
                                   {{-60, 1, 1, 1, ""},
                                    {-50, 2, 1, 1, ""},
                                    {-40, 3, 1, 1, ""},
                                    {-30, 4, 1, 1, ""},
                                    {-20, 5, 1, 1, ""},
                                    {-10, 6, 1, 1, ""},
                                    {10, 7, 1, 1, ""},
                                    {70, 8, 1, 1, ""}});
        window.AddTagRow(tag, 0x00FF00);
        AddMarker(window);
        if (!shown)
            window.SetRowChecked(0, false);
        ASSERT_TRUE(window.DAQRun());
        // The marker is the last row, so its point shows that the pass has also handled the row
        // under test.
        ASSERT_TRUE(WaitForMarker(window));
        const QCPGraphDataContainer& data = *window.Row(0)->Series->data();
        ASSERT_EQ(data.size(), 5) << "3 of the 6 old points go, at least 5 stay";
        EXPECT_EQ(data.constBegin()->value, 4);
    }
}

TEST_F(GraphDataPath, EverySeriesKeepsAtMostItsLimitOfPoints) {
    // The limit is static and shared by all viewer windows, so it is lowered to 10 for this test
    // and put back at the end.
    const int saved = TfrmViewer::SeriesPointLimit;
    TfrmViewer::SeriesPointLimit = 10;
    for (const bool buffer : {true, false}) {
        SCOPED_TRACE(buffer ? "buffer mode" : "time mode, drawing paused");
        TGraphWindow w(&Tree);
        TfrmViewer& window = *w.Window;
        std::vector<TRec> records;
        // Fifteen records, one second apart, with values 0 to 14. They all lie inside the
        // one-minute window, and XMax of 100 is far above 15, so only the limit can remove points:
        // 0 to 4 go and 5 to 14 stay.
        for (int i = 0; i < 15; ++i)
            records.push_back({-15.0 + i, double(i), 1, 1, ""});
        TLinkIOData* tag = Prepare("capped", stAnalog, records);
        window.AddTagRow(tag, 0x00FF00);
        AddMarker(window);
        if (buffer) {
            window.Config().XAxisMode = xmBuffer;
            window.Config().XMax = 100;
        } else {
            // Pausing stops the drawing but not the reading, so the limit has to hold without a
            // redraw.
            window.SetPaused(true);
        }
        ASSERT_TRUE(window.DAQRun());
        ASSERT_TRUE(WaitForMarker(window));
        const QCPGraphDataContainer& data = *window.Row(0)->Series->data();
        EXPECT_EQ(data.size(), 10);
        EXPECT_EQ(data.constBegin()->value, 5) << "the oldest went first";
        EXPECT_EQ((data.constEnd() - 1)->value, 14);
    }
    TfrmViewer::SeriesPointLimit = saved;
}

TEST_F(GraphDataPath, LimitLinesRecolourThePointsBeyondThem) {
    TGraphWindow w(&Tree);
    TfrmViewer& window = *w.Window;
    // The colours are numbers with red in the lowest byte: 0x0000FF is red and 0xFF0000 is blue,
    // as the QColor checks below confirm.
    TAuxLine& upper = window.Config().Aux[auxUpper];
    upper.Show = true;
    upper.YValue = 100;
    upper.EachColor = true;
    upper.ChangeColor = 0x0000FF;
    TAuxLine& lower = window.Config().Aux[auxLower];
    lower.Show = true;
    lower.YValue = 0;
    lower.EachColor = true;
    lower.ChangeColor = 0xFF0000;
    TLinkIOData* tag =
        Prepare("limits", stAnalog,
                {{-4, 50, 1, 1, ""}, {-3, 100, 1, 1, ""}, {-2, 101, 1, 1, ""}, {-1, -5, 1, 1, ""}});
    window.AddTagRow(tag, 0x00FF00);
    AddMarker(window);
    ASSERT_TRUE(window.DAQRun());
    ASSERT_TRUE(WaitForMarker(window));
    const TLinkIOData2& row = *window.Row(0);
    ASSERT_EQ(PointCount(window, 0), 4);
    ASSERT_NE(row.Changes[0].Marks, nullptr);
    // The comparison is strict: 50 and 100 stay unmarked, 101 is the only point above the upper
    // line, and -5 is the only one below the lower line at 0.
    ASSERT_EQ(row.Changes[0].Marks->dataCount(), 1) << "100 is not above the line, 101 is";
    EXPECT_EQ(row.Changes[0].Marks->data()->constBegin()->value, 101);
    EXPECT_EQ(row.Changes[0].Marks->scatterStyle().brush().color(), QColor(255, 0, 0));
    EXPECT_EQ(row.Changes[0].Line->pen().color(), QColor(255, 0, 0)) << "upper change colour red";
    ASSERT_NE(row.Changes[1].Marks, nullptr);
    EXPECT_EQ(row.Changes[1].Marks->data()->constBegin()->value, -5);
    EXPECT_EQ(row.Changes[1].Line->pen().color(), QColor(0, 0, 255)) << "lower change colour blue";
}

TEST_F(GraphDataPath, XAxisInitStartsTheBufferAgainAtZero) {
    TGraphWindow w(&Tree);
    TfrmViewer& window = *w.Window;
    TLinkIOData* tag = Prepare("buffer", stAnalog, {{-3, 1, 1, 1, ""}, {-2, 2, 1, 1, ""}, {-1, 3, 1, 1, ""}});
    window.AddTagRow(tag, 0x00FF00);
    window.Config().XAxisMode = xmBuffer;
    window.Config().XMax = 50;
    window.SetUpdateInterval(50);
    ASSERT_TRUE(window.DAQRun());
    ASSERT_TRUE(WaitForEvents([&] { return PointCount(window, 0) == 3; }, GraphWaitMs));
    // Clears the points and the counter while the run goes on. The three records already read do
    // not come back, so the two written next are the only points and get the keys 0 and 1.
    window.btnSimpleXInitClick();
    EXPECT_EQ(PointCount(window, 0), 0);
    EXPECT_EQ(window.SampleCounter(), 0);
    ASSERT_TRUE(Maps.Record(*tag->IO, DateTimeNow(), 4, 1));
    ASSERT_TRUE(Maps.Record(*tag->IO, DateTimeNow(), 5, 1));
    // The two records may arrive in one pass or in two, so the wait is for the count and not for a
    // first change.
    ASSERT_TRUE(WaitForEvents([&] { return PointCount(window, 0) == 2; }, GraphWaitMs));
    const QCPGraphDataContainer& data = *window.Row(0)->Series->data();
    EXPECT_EQ(data.constBegin()->key, 0);
    EXPECT_EQ((data.constBegin() + 1)->key, 1);
}

TEST_F(GraphDataPath, ADeviceInCommunicationErrorWithoutDataShowsCommErrAndBlinks) {
    TGraphWindow w(&Tree);
    TfrmViewer& window = *w.Window;
    // The map exists but holds no record, so whatever the row shows comes from the device's
    // communication state.
    TLinkIOData* tag = Prepare("silent", stAnalog, {});
    window.AddTagRow(tag, 0x00FF00);
    AddMarker(window);
    // Set before the run so that the first pass already sees it.
    Tree.CommState = 7;
    ASSERT_TRUE(window.DAQRun());
    ASSERT_TRUE(WaitForMarker(window));
    const TLinkIOData2& row = *window.Row(0);
    EXPECT_EQ(row.SampleText, "CommErr");
    EXPECT_EQ(row.SampleDecimals, -1);
    EXPECT_TRUE(row.Alarm);
    EXPECT_EQ(TDAQRowModel::CellText(row, 5, true), "CommErr");
    // Blink switches on and off while running, so the test waits for an on phase instead of
    // checking once. After the stop it must be off at once.
    ASSERT_TRUE(WaitForEvents([&] { return window.Blink(); }, 3000)) << "the data cell blinks";
    const QModelIndex cell = window.Rows->index(0, 5);
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 192, 192))
        << "silver while the root plug-in is not connected";
    window.DAQStop();
    EXPECT_FALSE(window.Blink());
}

TEST_F(GraphDataPath, AnInactiveIOIsNotRead) {
    TGraphWindow w(&Tree);
    TfrmViewer& window = *w.Window;
    TLinkIOData* tag = Prepare("inactive", stAnalog, {{-2, 1, 1, 1, ""}, {-1, 2, 1, 1, ""}});
    // Cleared before the run, so that no pass reads the two records that are already in the map.
    Tree.Tag(tag).Active = 0;
    window.AddTagRow(tag, 0x00FF00);
    AddMarker(window);
    window.SetUpdateInterval(50);
    ASSERT_TRUE(window.DAQRun());
    // The marker is active and gets its point, which shows that the missing points below come from
    // the inactive tag and not from a pass still to come.
    ASSERT_TRUE(WaitForMarker(window));
    const TLinkIOData2& row = *window.Row(0);
    EXPECT_EQ(PointCount(window, 0), 0);
    EXPECT_EQ(TDAQRowModel::CellText(row, 4, true), "") << "no time";
    EXPECT_EQ(TDAQRowModel::CellText(row, 5, true), "") << "no value";
    // Switched on, the records it was not read for come.
    std::atomic_ref<int32_t>(Tree.Tag(tag).Active).store(1);
    ASSERT_TRUE(WaitForEvents([&] { return PointCount(window, 0) == 2; }, GraphWaitMs));
}

TEST_F(GraphDataPath, RunWithoutRowsOrWithoutMaps) {
    // Created before the runs, so that the message about the missing map cannot be written before
    // anyone listens.
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    {
        TGraphWindow w(&Tree);
        EXPECT_TRUE(w.Window->DAQRun()) << "no rows: running, nothing read";
        EXPECT_TRUE(w.Window->Running());
        w.Window->DAQStop();
        EXPECT_FALSE(w.Window->Running());
    }
    // A map that is not there yet (its device comes later) is read from once it is.
    TGraphWindow w(&Tree);
    // Only the tag is made here; its map follows once the graph is running.
    TLinkIOData* late = Tree.AddTag("no map yet");
    w.Window->AddTagRow(late, 0x00FF00);
    // A missing map is reported in the trace but is no reason for DAQRun to fail: the graph keeps
    // running and tries again.
    EXPECT_TRUE(w.Window->DAQRun());
    EXPECT_TRUE(w.Window->Running());
    EXPECT_TRUE(trace.WaitFor("Graph DAQRun Fail (read once the maps are there)"));
    ASSERT_TRUE(Maps.Make(*late->IO));
    ASSERT_TRUE(Maps.Record(*late->IO, DateTimeNow(), 42, 1));
    EXPECT_TRUE(WaitForEvents([&] { return PointCount(*w.Window, 0) == 1; }, GraphWaitMs)) << "the late map's record";
}

TEST_F(GraphDataPath, StopNeverWaitsForTheMainThreadAndDropsQueuedBatches) {
    TGraphWindow w(&Tree);
    TfrmViewer& window = *w.Window;
    TLinkIOData* tag = Prepare("queued", stAnalog, {{-1, 1, 1, 1, ""}});
    window.AddTagRow(tag, 0x00FF00);
    // No events are processed between the start and the stop, so a stop that waited for the main
    // thread to take the batch would hang here.
    ASSERT_TRUE(window.DAQRun());
    // The worker's first batch is on its way to the main thread, which does not serve it before the
    // stop: the stop returns, and the batch is dropped.
    window.DAQStop();
    EXPECT_FALSE(window.Running());
    int rounds = 0;
    // Runs the event loop for up to 20 further checks, so that a batch which had not been dropped
    // would be delivered now and show up as a point. The result is ignored, since the count is
    // only a way to end the wait.
    WaitForEvents([&] { return ++rounds > 20; }, 2000);
    EXPECT_EQ(PointCount(window, 0), 0);
    ASSERT_TRUE(window.DAQRun()) << "and it runs again";
    // The dropped batch does not lose its record: the new run reads it from the map again, and
    // exactly once.
    ASSERT_TRUE(WaitForEvents([&] { return PointCount(window, 0) == 1; }, GraphWaitMs));
}

} // namespace
