// The statistics window's calculation: each channel's minimum, maximum, peak-to-peak and average
// over a record range typed as 1-based record numbers ("a ~ b" takes records a to b - 1 and the
// times of records a and b), the range texts' check and the cell texts of its rows. The results
// of a run are computed first and taken into the entries only when every entry is done, so a
// cancelled run leaves them as they were. Main thread; the records are walked in file order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ClsDataSources.h"

namespace lens {

// What a range before any value is counted gives.
inline constexpr double CalcMinStart = 9999999999999.0;
inline constexpr double CalcMaxStart = -9999999999999.0;
// Columns of the statistics list: tag, min, max, P-P, average.
inline constexpr int StatisticColumns = 5;

enum class TRangeCheck {
    Run,     // start and end as 0-based indices
    Refused, // a text that is no number, or a number below 1: the message
    Same,    // start equal to end: nothing happens
};
// Reads the two range texts (decimal fractions accepted) as 0-based indices.
TRangeCheck CheckRange(std::string_view startText, std::string_view endText, double& start, double& end);

// One entry's statistics as a run computes them.
struct TCalcResult {
    bool Accepted = false; // false: the range lies beyond the records, the entry keeps its values
    int32_t Decimals = 0;
    double Start = 0, End = 0;
    double Min = CalcMinStart, Max = CalcMaxStart, Sum = 0, Average = 0, PP = 0;
    int64_t Counted = 0;
    bool StartTimeSet = false, EndTimeSet = false;
    double StartTime = 0, EndTime = 0;
};

// Told the records visited so far every CalcTickRecords records; false cancels the run.
inline constexpr int64_t CalcTickRecords = 16384;
using TCalcTick = std::function<bool(int64_t visited)>;

// The records of an entry's source (0 for types without records).
int64_t CalcRecordCount(const TDAQData_Info& entry);
// The records a run over [start, end) visits in an entry.
int64_t CalcRecordsVisited(const TDAQData_Info& entry, double start, double end);

enum class TCalcStatus { Done, Cancelled };
// Computes the statistics of one entry; the entry is not changed. visited counts on across calls.
TCalcStatus CalcEntry(const TDAQData_Info& entry, double start, double end, TCalcResult& result,
                      int64_t& visited, const TCalcTick& tick = {});
// Takes a result into its entry and marks it valid; a refused range (outside the records) leaves the
// entry as it was, so that a row never run keeps showing no results.
void ApplyCalc(TDAQData_Info& entry, const TCalcResult& result);
// A run over the entries: all computed, then all taken; on cancel nothing is taken. refused (when
// given) receives the positions of the entries whose records the range lies outside.
TCalcStatus RunStatistics(const std::vector<TDAQData_Info*>& entries, double start, double end,
                          const TCalcTick& tick = {}, std::vector<size_t>* refused = nullptr);

// The text of a row's cell: column 0 the channel title with its unit, columns 1 to 4 min, max,
// P-P and average in fixed-point form ("--" before the row was run): min, max and P-P with the
// channel's decimals, the average with one more.
std::string StatisticCell(const TDAQData_Info& entry, int column);
// The title of a row: "tag, unit" (host), "name [unit]" (recorder and H4LS file).
std::string StatisticTitle(const TDAQData_Info& entry);

} // namespace lens
