// One row of the grid window (TLinkIOData2): the tag it shows and what the data path keeps of its
// newest sample and its running statistics. The window owns its rows; everything here is changed
// on the main thread.
#pragma once
#include <cstdint>
#include <string>

#include "TablePaneConst.h"

struct TIOList;
struct TLinkIOData;

using TColor = int32_t;

// Each view plug-in has a row record of this name; its own namespace keeps the two apart in one
// process.
namespace TablePane {
struct TLinkIOData2 {
    TLinkIOData* Source = nullptr; // the host's tag-list record, borrowed
    uint64_t Id = 0;               // unique in its window: write answers find their row by it
    int Node = 0;                  // position in the grid
    int32_t LinkState = 0;
    double Time = 0; // of the last sample (a day-based date-time); 0 before the first
    double Value = 0;
    double Minimum = TablePane::NoMinimum;
    double Maximum = TablePane::NoMaximum;
    double Average = 0;
    int32_t StatisticsDecimals = 0;
    bool AverageStarted = false;
    std::string Text; // of the last sample, or "CommErr"
    int32_t SampleDecimals = 0;
    // The row holds a sample read in this run: false before the first, after a record without
    // a sample and while its device reports a communication error.
    bool Sampled = false;
    bool Alarm = false;
    bool Updated = false;
    uint32_t Tick = 0; // steady clock, ms, when the last sample was taken
    int32_t ReaderIndex = 0;
    int32_t CachedActive = 0;
    bool UserColorSet = false;
    TColor UserColor = 0;
    std::string DeviceText;
    // Bit writes sent and not answered yet, and the pattern the last of them writes.
    int PendingBitWrites = 0;
    uint16_t PendingBits = 0;

    TIOList* IO() const;
    bool Active() const;
    // The time of the last sample as the cells show it (empty before the first).
    const std::string& TimeText() const;
    void ResetStatistics();
    // Forgets the sample: the row shows the no-sample mark until the next one.
    void ClearSample();
    // A number read in this run: the lamp, the bits and value-list texts show only such a sample.
    bool HasValue() const { return Sampled && SampleDecimals != -1 && SampleDecimals != -2; }
    bool StatisticsUnset() const { return Maximum == TablePane::NoMaximum; }

private:
    mutable std::string timeText;
    mutable double timeTextOf = 0;
};
} // namespace TablePane
using TablePane::TLinkIOData2;
