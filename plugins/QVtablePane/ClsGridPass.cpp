#include "ClsGridPass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "ClsGridRow.h"
#include "ClsReadMapFile.h"
#include "ClsTrace.h"
#include "ClsViewRows.h"
#include "DAQData.h"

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
            out.back().Active = active;
        } catch (const std::exception& e) {
            QV_TRACE(2, "TfrmGridView::updateDAQData", "Grid Convert Error %d : %s", row.Slot, e.what());
        }
    }
}

TGridRowUpdate TGridPass::FromRecords(const TGridRowRead& row, const unsigned char* bytes, int len,
                                      uint32_t tick) {
    TGridRowUpdate update;
    update.Slot = row.Slot;
    update.Active = 1;
    update.Tick = tick;
    const int count = len / DAQRecordBytes;
    TDAQData record;
    for (int i = 0; i < count; ++i) {
        std::memcpy(&record, bytes + size_t(i) * DAQRecordBytes, sizeof record);
        // Every analog sample with a number counts in the statistics; the newest is shown.
        if (record.State != dsNoSample && row.Signal == stAnalog &&
            record.Decimals != DAQTextInPlaceOfValue && record.Decimals != DAQTextOnly)
            update.Statistics.Add(record.Value, record.Decimals);
    }
    if (count == 0 || record.State == dsNoSample) {
        update.Kind = TGridUpdate::NoSample;
        return update;
    }
    update.Kind = TGridUpdate::Sample;
    update.Time = record.Time;
    update.Value = record.Value;
    update.Decimals = record.Decimals;
    update.State = record.State;
    update.Text = record.GetText();
    return update;
}

void ApplyGridStatistics(TLinkIOData2& row, const TGridStatistics& s) {
    if (s.Count == 0)
        return;
    row.Minimum = std::min(row.Minimum, s.Minimum);
    row.Maximum = std::max(row.Maximum, s.Maximum);
    // Each sample halves the weight of the average before it.
    row.Average =
        row.AverageStarted ? std::ldexp(row.Average, -std::min(s.Count, 2000)) + s.Fold : s.FirstFold;
    row.AverageStarted = true;
    row.StatisticsDecimals = s.Decimals;
}

bool ApplyGridUpdate(TLinkIOData2& row, const TGridRowUpdate& update, bool showUpdate) {
    bool repaint = update.Active != row.CachedActive;
    row.CachedActive = update.Active;
    ApplyGridStatistics(row, update.Statistics);
    switch (update.Kind) {
    case TGridUpdate::Inactive:
    case TGridUpdate::NoSample:
        if (row.Alarm) {
            row.Alarm = false;
            repaint = true;
        }
        return repaint || update.Statistics.Count > 0;
    case TGridUpdate::NoData:
        if (update.CommError) {
            row.Text = "CommErr";
            row.SampleDecimals = DAQTextInPlaceOfValue;
            row.Alarm = true;
            repaint = true;
        }
        return repaint;
    case TGridUpdate::Sample:
        break;
    }
    row.Value = update.Value;
    row.Time = update.Time;
    row.Text = update.Text;
    row.SampleDecimals = update.Decimals;
    if (showUpdate)
        row.Updated = true;
    row.Tick = update.Tick;
    // A text in place of the value (an error or range word) blinks; texts of string I/Os do not.
    const TIOList* io = row.IO();
    if (io && io->SignalType != stVideo)
        row.Alarm = update.Decimals == DAQTextInPlaceOfValue;
    if (update.State == dsAlarm)
        row.Alarm = true;
    return true;
}

uint32_t GridTickNow() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
