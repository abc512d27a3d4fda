// One update pass of the grid, as its worker runs it: for every row the I/O's active flag, the
// value records its data map received since the last pass, and what they change (the newest
// record's sample, the statistics of every record counted). Applying an update to a row is a
// main-thread step. No widgets; the rows' plug-in cells are read with relaxed loads.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "QVIOList.h"

class TReadMapFile;
namespace TablePane {
struct TLinkIOData2;
}
using TablePane::TLinkIOData2;

// One row as the worker reads it.
struct TGridRowRead {
    int Slot = 0;                       // index of the row in the run's row list
    int ReaderIndex = 0;                // its entry in the reader list
    const TIOList* IO = nullptr;        // null: a broken row, skipped
    const int32_t* Active = nullptr;    // the I/O's active flag, owned by its plug-in
    const int32_t* CommState = nullptr; // the device's communication state
    TSignalType Signal = stAnalog;
};

// What the records counted in a pass add to a row's statistics (analog samples with a number).
struct TGridStatistics {
    double Minimum = 0;
    double Maximum = 0;
    double Fold = 0;      // the running average folded over the samples from 0
    double FirstFold = 0; // the same, started at the first sample
    int Count = 0;
    int32_t Decimals = 0; // of the last sample counted
    void Add(double value, int32_t decimals);
};

enum class TGridUpdate : uint8_t {
    Inactive, // the I/O is switched off: nothing was read
    NoData,   // active, no new record
    NoSample, // the newest record holds no sample (state 0)
    Sample,   // the newest record holds a sample
};

// Fields ordered by size: a pass over a large grid writes one of these a row. Nothing in it owns
// memory, so a pass allocates and frees nothing per row.
struct TGridRowUpdate {
    double Time = 0;
    double Value = 0;
    TGridStatistics Statistics;
    int Slot = 0;
    int32_t Active = 0;
    int32_t Decimals = 0;
    uint32_t Tick = 0;
    TSignalType Signal = stAnalog; // of the row's I/O
    TGridUpdate Kind = TGridUpdate::NoData;
    uint8_t State = 0;
    bool CommError = false; // NoData: the device's state is outside 0 to 3
    uint8_t TextLength = 0;
    char Text[32]; // the sample's text, TextLength bytes of it
    std::string_view SampleText() const { return {Text, TextLength}; }
};

// What one pass hands to the main thread.
struct TGridBatch {
    uint64_t Generation = 0;
    std::vector<TGridRowUpdate> Rows;
};

class TGridPass {
public:
    // Reads every row once and appends one update per row that is not broken, in row order.
    static void Read(TReadMapFile& reader, const std::vector<TGridRowRead>& rows, uint32_t tick,
                     std::vector<TGridRowUpdate>& out);
    // The update of an active row from the whole records read for it (len a multiple of 57).
    static TGridRowUpdate FromRecords(const TGridRowRead& row, const unsigned char* bytes, int len,
                                      uint32_t tick);
};

// Applies an update to its row (the link state is the caller's); true when the row is to be
// repainted. showUpdate: the time cell is highlighted for a new sample.
bool ApplyGridUpdate(TLinkIOData2& row, const TGridRowUpdate& update, bool showUpdate);
// Adds counted samples to a row's statistics.
void ApplyGridStatistics(TLinkIOData2& row, const TGridStatistics& statistics);

// Milliseconds of the steady clock.
uint32_t GridTickNow();
