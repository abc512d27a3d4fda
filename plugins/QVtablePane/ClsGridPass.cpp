/*
 * Splits a grid update into a reading half and an applying half. TGridPass::Read turns each row's
 * new records into a self-contained TGridRowUpdate without touching the row, and ApplyGridUpdate
 * later changes the row on the main thread. Between the two, statistics travel in folded form, so
 * that many samples merge into a row's average in one step. The return value of ApplyGridUpdate
 * tells the caller which rows need repainting.
 */
#include "ClsGridPass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ClsGridRow.h"
#include "ClsReadMapFile.h"
#include "ClsTrace.h"
#include "ClsViewRows.h"
#include "DAQData.h"

// Keeps two running averages, because a pass does not know whether the row already has one. For
// samples 10 and 20, Fold goes 5, 12.5 and FirstFold goes 10, 15; ApplyGridStatistics picks the
// one that fits.
void TGridStatistics::Add(double value, int32_t decimals) {
    if (Count == 0) {
        Minimum = Maximum = value;
        FirstFold = value;
    } else {
        Minimum = std::min(Minimum, value);
        Maximum = std::max(Maximum, value);
        FirstFold = (value + FirstFold) / 2;
    }
    Fold = (value + Fold) / 2;
    Decimals = decimals;
    ++Count;
}

void TGridPass::Read(TReadMapFile& reader, const std::vector<TGridRowRead>& rows, uint32_t tick,
                     std::vector<TGridRowUpdate>& out) {
    for (const TGridRowRead& row : rows) {
        if (!row.IO) {
            QV_TRACE(2, "TfrmGridView::updateDAQData", "grid io pointer error");
            continue;
        }
        // One load serves both the test and the update, since the plug-in may change the flag in
        // between.
        const int32_t active = ReadShared(row.Active);
        if (active == 0) {
            TGridRowUpdate& update = out.emplace_back();
            update.Slot = row.Slot;
            update.Kind = TGridUpdate::Inactive;
            continue;
        }
        int len = 0;
        const unsigned char* bytes = reader.GetData(row.ReaderIndex, len);
        if (!bytes || len < DAQRecordBytes) {
            TGridRowUpdate& update = out.emplace_back();
            update.Slot = row.Slot;
            update.Active = active;
            update.Kind = TGridUpdate::NoData;
            const int32_t state = ReadShared(row.CommState);
            update.CommError = state < 0 || state > 3;
            continue;
        }
        try {
            out.push_back(FromRecords(row, bytes, len, tick));
            // Replaces the 1 set by FromRecords with the flag as read. NoData updates carry that
            // value too, and a mismatch would look like a change of the active state and cause
            // repaints.
            out.back().Active = active;
        } catch (const std::exception& e) {
            QV_TRACE(2, "TfrmGridView::updateDAQData", "Grid Convert Error %d : %s", row.Slot, e.what());
        }
    }
}

static_assert(sizeof(TGridRowUpdate::Text) == TDAQData::TextBytes);

namespace {

// A field of the packed record at bytes, read without making a record (whose constructor reads
// the clock).
template <typename T> T RecordField(const unsigned char* bytes, size_t offset) {
    // Copied as bytes, because a packed field may lie at an address its type is not aligned for.
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// value / 2^n, exact as a scaling by a power of two is; a pass mostly counts one or two samples.
double HalvedTimes(double value, int n) {
    return n < 63 ? value * (1.0 / double(uint64_t(1) << n)) : std::ldexp(value, -std::min(n, 2000));
}

} // namespace

TGridRowUpdate TGridPass::FromRecords(const TGridRowRead& row, const unsigned char* bytes, int len,
                                      uint32_t tick) {
    TGridRowUpdate update;
    update.Slot = row.Slot;
    update.Active = 1;
    update.Tick = tick;
    update.Signal = row.Signal;
    // Whole records only: 171 bytes make 3 records of 57, and the newest starts at byte 114.
    const int count = len / DAQRecordBytes;
    // Every analog sample with a number counts in the statistics; the newest is shown.
    if (row.Signal == stAnalog)
        for (int i = 0; i < count; ++i) {
            const unsigned char* record = bytes + size_t(i) * DAQRecordBytes;
            const int32_t decimals = RecordField<int32_t>(record, offsetof(TDAQData, Decimals));
            if (record[offsetof(TDAQData, State)] != dsNoSample && decimals != DAQTextInPlaceOfValue &&
                decimals != DAQTextOnly)
                update.Statistics.Add(RecordField<double>(record, offsetof(TDAQData, Value)), decimals);
        }
    const unsigned char* newest = bytes + size_t(std::max(count - 1, 0)) * DAQRecordBytes;
    // The statistics gathered above still go out with the update, since older records of the pass
    // may hold numbers.
    if (count == 0 || newest[offsetof(TDAQData, State)] == dsNoSample) {
        update.Kind = TGridUpdate::NoSample;
        return update;
    }
    update.Kind = TGridUpdate::Sample;
    update.Time = RecordField<double>(newest, offsetof(TDAQData, Time));
    update.Value = RecordField<double>(newest, offsetof(TDAQData, Value));
    update.Decimals = RecordField<int32_t>(newest, offsetof(TDAQData, Decimals));
    update.State = newest[offsetof(TDAQData, State)];
    const char* text = reinterpret_cast<const char*>(newest + offsetof(TDAQData, Text));
    // A text that fills the field has no terminator, so the length is bounded by the field. Bytes
    // of update.Text beyond TextLength stay unset and must not be read.
    update.TextLength = uint8_t(strnlen(text, TDAQData::TextBytes));
    std::memcpy(update.Text, text, update.TextLength);
    return update;
}

// Gives the same average as adding the samples one by one. With an average of 8 and samples 10 and
// 20, 8 / 4 + 12.5 = 14.5, just as (10 + 8) / 2 = 9 and then (20 + 9) / 2 = 14.5. The return on a
// zero count keeps the unset 0 limits out of the row.
void ApplyGridStatistics(TLinkIOData2& row, const TGridStatistics& s) {
    if (s.Count == 0)
        return;
    row.Minimum = std::min(row.Minimum, s.Minimum);
    row.Maximum = std::max(row.Maximum, s.Maximum);
    // Each sample halves the weight of the average before it.
    row.Average = row.AverageStarted ? HalvedTimes(row.Average, s.Count) + s.Fold : s.FirstFold;
    row.AverageStarted = true;
    row.StatisticsDecimals = s.Decimals;
}

bool ApplyGridUpdate(TLinkIOData2& row, const TGridRowUpdate& update, bool showUpdate) {
    bool repaint = update.Active != row.CachedActive;
    row.CachedActive = update.Active;
    ApplyGridStatistics(row, update.Statistics);
    switch (update.Kind) {
    case TGridUpdate::NoSample:
        // The newest record holds no sample: the last value is no longer the device's.
        if (row.Sampled || !row.Text.empty()) {
            row.Sampled = false;
            row.Text.clear();
            repaint = true;
        }
        [[fallthrough]];
    case TGridUpdate::Inactive:
        if (row.Alarm) {
            row.Alarm = false;
            repaint = true;
        }
        // Records before an empty newest one may have moved the statistics, which needs a repaint
        // as well.
        return repaint || update.Statistics.Count > 0;
    case TGridUpdate::NoData:
        // Without a communication error nothing has changed, and the last sample stays on show.
        if (update.CommError) {
            row.Text = CommErrText;
            row.SampleDecimals = DAQTextInPlaceOfValue;
            row.Sampled = false;
            row.Alarm = true;
            repaint = true;
        }
        return repaint;
    case TGridUpdate::Sample:
        break;
    }
    row.Value = update.Value;
    row.Time = update.Time;
    row.Text.assign(update.SampleText());
    row.SampleDecimals = update.Decimals;
    row.Sampled = true;
    if (showUpdate)
        row.Updated = true;
    row.Tick = update.Tick;
    // A text in place of the value (an error or range word) blinks; texts of string I/Os do not.
    if (update.Signal != stVideo)
        row.Alarm = update.Decimals == DAQTextInPlaceOfValue;
    // Tested after the decimals, so that an alarm state also marks a sample that is an ordinary
    // number.
    if (update.State == dsAlarm)
        row.Alarm = true;
    return true;
}

// The 32-bit count wraps after about 49.7 days. Unsigned differences stay right across the wrap: 5
// - 4294967290 gives 11.
uint32_t GridTickNow() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
