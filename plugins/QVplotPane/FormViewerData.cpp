// The graph window's data path: run and stop, the worker's batches applied on the main thread,
// points, texts, extremes and alarms of the rows, the sliding time window, the blink and the pause.
#include <QAction>
#include <QToolButton>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "ClsChartPlot.h"
#include "ClsGraphWorker.h"
#include "ClsReadMapFile.h"
#include "ClsTrace.h"
#include "ClsViewRows.h"
#include "DAQData.h"
#include "FormViewer.h"
#include "QVDateTime.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "QVMainThread.h"
#include "_HPinDevice.h"

namespace {

// QCustomPlot breaks a graph's line at a NaN value, so this marks a gap.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

} // namespace

int TfrmViewer::SeriesPointLimit = PlotPane::MaxSeriesPoints;

// Buffer mode takes its limits straight from the settings, as sample numbers; time mode converts
// the start of the sliding window to an axis key.
double TfrmViewer::XKeyMin() const {
    return FConfig.XAxisMode == xmBuffer ? FConfig.XMin : TimeKey(FConfig.WindowStart);
}

double TfrmViewer::XKeyMax() const {
    if (FConfig.XAxisMode == xmBuffer)
        return FConfig.XMax;
    // The margin keeps the newest point off the right edge: a window from 100 to 160 is shown up
    // to 163.
    const double margin = (FConfig.WindowEnd - FConfig.WindowStart) * 0.05;
    return TimeKey(FConfig.WindowEnd + margin);
}

// The result is true on each path, also when no map opens. Rows and reader entries are prepared
// first and the worker starts last, so it finds the reader filled and the old points gone.
bool TfrmViewer::DAQRun() {
    if (FRunning)
        return true;
    // Without rows there is nothing to read: only the running state is set, and neither the worker
    // nor the alarm timer starts.
    if (FRows.empty()) {
        FRunning = true;
        FLook.Running = true;
        return true;
    }
    FMapReader->Clear();
    // The list shows only what this run reads: the texts of an earlier run go first, also when
    // the maps do not open.
    for (const auto& row : FRows) {
        // The index ties the row to its entry in the reader, which was emptied just above;
        // StartWorker passes it on to the worker.
        row->ReaderIndex = FMapReader->Add(row->IO());
        row->Maximum = PlotPane::NoMaximum;
        row->Minimum = PlotPane::NoMinimum;
        row->ValueText.clear();
        row->TimeText.clear();
        row->SampleText.clear();
        row->SampleDecimals = 0;
        row->Sampled = false;
        row->Alarm = false;
    }
    Rows->AllChanged();
    QV_TRACE(0, "TfrmViewer::DAQRun", "open graph rui readmap");
    // Maps that are not there yet (a device that comes late) are read from when they come.
    if (FMapReader->Open(true) == 0)
        QV_TRACE(2, "TfrmViewer::DAQRun", "Graph DAQRun Fail (read once the maps are there)");
    for (const auto& row : FRows)
        ClearPoints(*row);
    // The window has to be set before the axis range below, which is computed from it.
    FConfig.SetWindowStartingNow(DateTimeNow());
    if (FConfig.XAxisMode == xmBuffer)
        FSampleCounter = 0;
    Chart1->xAxis->setRange(XKeyMin(), XKeyMax());
    RefreshChart();
    FRunning = true;
    FLook.Running = true;
    Delete1->setEnabled(false);
    Clear1->setEnabled(false);
    TimerAlarm->start();
    QV_TRACE(0, "TfrmViewer::DAQRun", "graph rui DAQRun");
    StartWorker(true);
    return true;
}

// The worker is stopped before the maps are closed because it reads through the same FMapReader.
// FRunning is cleared first, so ApplyBatch also refuses anything that still arrives.
void TfrmViewer::DAQStop() {
    if (!FRunning)
        return;
    FRunning = false;
    FLook.Running = false;
    StopWorker();
    FMapReader->Close();
    Delete1->setEnabled(true);
    Clear1->setEnabled(true);
    TimerAlarm->stop();
    FLook.Blink = false;
    Rows->AllChanged();
    QV_TRACE(0, "TfrmViewer::DAQStop", "graph rui DAQStop");
}

// With reset the caller has already filled and opened the reader, as DAQRun does; otherwise the
// entries are built again here from the current rows. The worker must not be running then, since
// it uses the same reader.
void TfrmViewer::StartWorker(bool reset) {
    if (FRows.empty())
        return;
    if (!reset) {
        // The entries follow the rows again; the maps continue from where their writers are.
        FMapReader->Close();
        FMapReader->Clear();
        for (const auto& row : FRows)
            row->ReaderIndex = FMapReader->Add(row->IO());
        FMapReader->Open(false);
    }
    std::vector<TGraphRowRead> reads;
    for (const auto& row : FRows) {
        const TIOList* io = row->IO();
        reads.push_back({row->Node, row->ReaderIndex, io ? io->Active : nullptr});
    }
    // Each start takes a new number, and ApplyBatch compares it with the one in the batch, so
    // results of an earlier start cannot land in rows that have changed since.
    const uint64_t generation = ++FGeneration;
    QPointer<TfrmViewer> self(this);
    FWorker->Start(FMapReader.get(), std::move(reads), &FUpdateInterval, generation,
                   [self](TGraphBatch&& batch) {
                       // The batch is moved into a shared pointer so that the posted closure can
                       // be copied without copying the records.
                       auto shared = std::make_shared<TGraphBatch>(std::move(batch));
                       PostToMainThread([self, shared] {
                           // Checked when the posted call runs: the window may have been destroyed
                           // while it was queued.
                           if (self)
                               self->ApplyBatch(*shared);
                       });
                   });
}

void TfrmViewer::StopWorker() {
    FWorker->Stop();
    ++FGeneration; // batches still queued are dropped
}

void TfrmViewer::ApplyBatch(TGraphBatch& batch) {
    if (batch.Generation != FGeneration.load() || !FRunning)
        return;
    // The strongest result of the rows decides the redraw: 0 nothing, 1 the list only, 2 the chart
    // as well.
    int result = 0;
    for (TGraphRowRecords& entry : batch.Rows) {
        // Rows are addressed by index, so an index outside the present list is skipped.
        if (entry.Row < 0 || entry.Row >= int(FRows.size()))
            continue;
        TLinkIOData2& row = *FRows[size_t(entry.Row)];
        const TIOList* io = row.IO();
        const int32_t active = io ? ReadShared(io->Active) : 0;
        if (active != row.CachedActive) {
            Rows->RowChanged(entry.Row);
            row.CachedActive = active;
        }
        // An inactive row drops its alarm, which lets the blinking end; its last texts stay.
        if (!entry.Active) {
            row.Alarm = false;
            continue;
        }
        if (entry.Bytes.empty()) {
            const TLinkData* device = row.Source ? row.Source->Device : nullptr;
            // A missing device or state counts as 0 and is no error. Only a state outside 0 to 3
            // puts the error text in the list and raises the alarm.
            const int32_t state = device && device->ConnectState ? ReadShared(device->ConnectState) : 0;
            if (state < 0 || state > 3) {
                row.SampleDecimals = DAQTextInPlaceOfValue;
                row.SampleText = CommErrText;
                row.Sampled = false;
                row.Alarm = true;
            }
            SyncLinkState(row);
            continue;
        }
        result = std::max(result, ApplyRecords(row, entry.Bytes.data(), int(entry.Bytes.size())));
        SyncLinkState(row);
    }
    if (result == 2)
        AdjustXAxis();
    // A hidden list is not refreshed.
    if (result >= 1 && btnShowList->isChecked())
        InvalidateList();
    FWorker->Applied();
}

// Returns 0 if nothing visible changed, 1 if only the list needs a refresh and 2 if a checked row
// got a sample. The bytes are whole records in a row; an incomplete one at the end is ignored.
int TfrmViewer::ApplyRecords(TLinkIOData2& row, const unsigned char* bytes, int length) {
    const TIOList* io = row.IO();
    const bool buffer = FConfig.XAxisMode == xmBuffer;
    const TAuxLine& upper = FConfig.Aux[auxUpper];
    const TAuxLine& lower = FConfig.Aux[auxLower];
    int result = 0;
    for (int at = 0; at + DAQRecordBytes <= length; at += DAQRecordBytes) {
        TDAQData record;
        // Copied out because the bytes need not be aligned for the record type.
        std::memcpy(&record, bytes + at, sizeof record);
        if (record.State == dsNoSample) {
            // The last value is no longer the device's; the list shows the mark until a sample.
            if (row.Sampled || !row.SampleText.empty())
                result = std::max(result, 1);
            row.Sampled = false;
            row.SampleText.clear();
            continue;
        }
        row.Sampled = true;
        const double t = record.Time;
        const double v = record.Value;
        row.SampleText = record.GetText();
        row.SampleDecimals = record.Decimals;
        // The window slides without changing its length: 100 to 160 becomes 103 to 163 for a
        // sample at 163. It slides during a pause too; AdjustXAxis then leaves the axis alone.
        if (t >= FConfig.WindowEnd) {
            const double span = FConfig.WindowEnd - FConfig.WindowStart;
            FConfig.WindowEnd = t;
            FConfig.WindowStart = t - span;
        }
        result = std::max(result, row.Checked ? 2 : 1);
        // Buffer mode numbers the samples as they are applied; time mode uses the sample's own
        // time.
        const double key = buffer ? double(FSampleCounter++) : TimeKey(t);
        if (record.Decimals == DAQTextInPlaceOfValue) {
            // A text in place of a value leaves a gap in an analog line, while a digital signal
            // keeps its step. Neither touches the extremes.
            AddPoint(row, key, io && io->SignalType == stDigital ? v : Nan, -1);
            row.Alarm = true;
        } else if (record.Decimals == DAQTextOnly) {
            AddPoint(row, key, Nan, -1);
            row.Alarm = false;
        } else {
            int change = -1;
            if (!buffer) {
                // The comparison is strict and the upper line goes first: with lines at 80 and 20,
                // 85 gives 0, 15 gives 1, and 80 itself stays -1.
                if (upper.EachColor && v > upper.YValue)
                    change = 0;
                else if (lower.EachColor && v < lower.YValue)
                    change = 1;
            }
            AddPoint(row, key, v, change);
            if (v < row.Minimum)
                row.Minimum = v;
            if (v > row.Maximum)
                row.Maximum = v;
            row.ExtremeDecimals = record.Decimals;
            // Every series keeps to the time window, shown or not (at least a few points stay).
            if (!buffer && t >= FConfig.WindowEnd && !FPaused)
                TrimToWindow(row);
            row.Alarm = false;
        }
        // Comes after the branches above, which clear the alarm for ordinary values, so that the
        // record's own alarm state wins.
        if (record.State == dsAlarm)
            row.Alarm = true;
        row.TimeText = TimeOfDayText(t);
        row.ValueText = row.Digital ? std::to_string(StepState(v)) : FixedText(v, io ? io->Decimals : 0);
    }
    // Once per call is enough; within one batch the series may exceed the limit for a moment.
    CapSeries(row);
    return result;
}

// The value always goes into the main series; changeKind 0 or 1 also draws it in the upper or
// lower overlay, and -1 in neither. InRun tells whether the overlay's line is still open.
void TfrmViewer::AddPoint(TLinkIOData2& row, double key, double value, int changeKind) {
    const QCPGraphDataContainer& data = *row.Series->data();
    const bool hasPrevious = !data.isEmpty();
    // Copied rather than referenced, since adding a point can move the container's memory.
    const QCPGraphData previous = hasPrevious ? *(data.constEnd() - 1) : QCPGraphData();
    row.Series->addData(key, value);
    for (int k = 0; k < 2; ++k) {
        TChangeOverlay& overlay = row.Changes[k];
        if (k != changeKind) {
            if (overlay.InRun) {
                // The gap ends the coloured run; without it the overlay would join this run to the
                // next one straight across the normal values.
                overlay.Line->addData(key, Nan);
                overlay.InRun = false;
            }
            continue;
        }
        const QColor color = Color(FConfig.Aux[k == 0 ? auxUpper : auxLower].ChangeColor);
        // The overlay graphs are made at the first value beyond the line, on the same axes as the
        // series.
        if (!overlay.Line) {
            overlay.Line = Chart1->addGraph(row.Series->keyAxis(), row.Series->valueAxis());
            overlay.Line->setObjectName("ChangeLine");
            overlay.Marks = Chart1->addGraph(row.Series->keyAxis(), row.Series->valueAxis());
            overlay.Marks->setObjectName("ChangeMarks");
            overlay.Marks->setLineStyle(QCPGraph::lsNone);
        }
        // Set at each point, so changed settings take effect from the next coloured value on.
        overlay.Line->setPen(QPen(color, std::max(1, FConfig.LineThick)));
        overlay.Line->setVisible(row.Series->visible());
        overlay.Marks->setVisible(row.Series->visible());
        overlay.Marks->setScatterStyle(row.Series->property("ShowPoints").toBool()
                                           ? PointMarks(FConfig.PointStyle, FConfig.PointSize, color)
                                           : QCPScatterStyle(QCPScatterStyle::ssNone));
        // The segment into a point beyond the line takes the change colour too.
        if (!overlay.InRun && hasPrevious && !std::isnan(previous.value))
            overlay.Line->addData(previous.key, previous.value);
        overlay.Line->addData(key, value);
        overlay.Marks->addData(key, value);
        overlay.InRun = true;
    }
}

namespace {

void RemoveBefore(QCPGraph* graph, double key) {
    if (graph)
        graph->data()->removeBefore(key);
}

} // namespace

// The overlay graphs stay for reuse, but InRun must be reset, or the next normal value would add a
// gap to an empty line.
void TfrmViewer::ClearPoints(TLinkIOData2& row) {
    row.Series->data()->clear();
    for (TChangeOverlay& overlay : row.Changes) {
        for (QCPGraph* graph : {overlay.Line, overlay.Marks})
            if (graph)
                graph->data()->clear();
        overlay.InRun = false;
    }
}

void TfrmViewer::CapSeries(TLinkIOData2& row) {
    const QCPGraphDataContainer& data = *row.Series->data();
    // A limit below 1 would put the iterator below at or past the end.
    const int limit = std::max(1, SeriesPointLimit);
    if (data.size() <= limit)
        return;
    // The oldest points go first; the overlays lose what lies before the same key.
    const double cut = (data.constEnd() - limit)->key;
    row.Series->data()->removeBefore(cut);
    // Removing before a key spares the points that have that very key. With limit 3 and keys 1 2 3
    // 3 3 3 4 the cut is 3 and five points remain; the surplus of two goes, leaving 3 3 4.
    if (row.Series->data()->size() > limit) {
        // Several points share the cut key: drop the surplus from the front exactly.
        const int surplus = row.Series->data()->size() - limit;
        QVector<QCPGraphData> rest(row.Series->data()->constBegin() + surplus,
                                   row.Series->data()->constEnd());
        row.Series->data()->set(rest, true);
    }
    for (TChangeOverlay& overlay : row.Changes) {
        RemoveBefore(overlay.Line, cut);
        RemoveBefore(overlay.Marks, cut);
    }
}

// Drops points up to the window's start but keeps at least MinTrimmedPoints, so a series with rare
// samples does not vanish.
void TfrmViewer::TrimToWindow(TLinkIOData2& row) {
    const QCPGraphDataContainer& data = *row.Series->data();
    const int count = data.size();
    if (count <= PlotPane::MinTrimmedPoints)
        return;
    const double start = TimeKey(FConfig.WindowStart);
    // The most points that may go. It is at least 1 here, and stopping there keeps the iterator on
    // a valid point for the cut.
    const int limit = count - PlotPane::MinTrimmedPoints;
    int first = 0;
    auto it = data.constBegin();
    while (first < limit && !(it->key > start)) {
        ++first;
        ++it;
    }
    if (first == 0)
        return;
    // The cut is the first kept point's key, so the overlays lose the same stretch as the series.
    const double cut = it->key;
    row.Series->data()->removeBefore(cut);
    for (TChangeOverlay& overlay : row.Changes) {
        RemoveBefore(overlay.Line, cut);
        RemoveBefore(overlay.Marks, cut);
    }
}

void TfrmViewer::SyncLinkState(TLinkIOData2& row) {
    const TLinkData* device = row.Source ? row.Source->Device : nullptr;
    TPinzQV* root = RootPlugin(device ? device->Pinz : nullptr);
    // Without a root plugin the last known state stays.
    if (root)
        row.LinkState = ReadShared(&root->Connected);
}

void TfrmViewer::AdjustXAxis() {
    // A paused chart keeps the range the user is looking at, but new points are still drawn.
    if (!FPaused && FConfig.XAxisMode == xmTime)
        Chart1->xAxis->setRange(XKeyMin(), XKeyMax());
    RefreshChart();
}

void TfrmViewer::InvalidateList() {
    Rows->AllChanged();
}

void TfrmViewer::TimerAlarmTimer() {
    if (!FRunning) {
        TimerAlarm->stop();
        FLook.Blink = false;
        Rows->AllChanged();
        return;
    }
    for (const auto& row : FRows) {
        const TIOList* io = row->IO();
        if (!io || ReadShared(io->Active) == 0)
            continue;
        if (row->Alarm) {
            // One toggle per tick however many rows are in alarm. Without the return, two alarm
            // rows would cancel each other out.
            FLook.Blink = !FLook.Blink;
            Rows->AllChanged();
            return;
        }
    }
    // No active row is in alarm any more, so the blink must not stay in its lit phase.
    if (FLook.Blink) {
        FLook.Blink = false;
        Rows->AllChanged();
    }
}

// Pausing holds the time axis and the trimming; the worker goes on and its points are still added.
void TfrmViewer::SetPaused(bool paused) {
    FPaused = paused;
    UpdateRunButton();
}

void TfrmViewer::btnDrawRunClick() {
    if (FPaused)
        ChartUndoZoom(); // resumes and restores the axes
    else
        SetPaused(true);
}

void TfrmViewer::btnSimpleXInitClick() {
    // The counter and the points are reset together: the container is sorted by key, so new
    // samples from 0 would otherwise mix with the old ones.
    FSampleCounter = 0;
    for (const auto& row : FRows)
        ClearPoints(*row);
    RefreshChart();
}
