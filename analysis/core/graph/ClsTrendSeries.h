// What a time-trend chart makes of its channels without a window: each channel's points in the
// order the source gives them (a gap is a NaN value), the data range over the channels, the
// state names of host channels, the data cursor's record, the index search of the calculation
// range, the cells of the chart's channel list and the marks tip's text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ClsDataSources.h"
#include "ClsLensRoutines.h"

namespace lens {

// One channel's points. Keys are day-based date-times.
struct TSeriesPoints {
    std::vector<double> Keys;
    std::vector<double> Values; // NaN: a gap
    bool Stairs = false;        // digital channels and H4LS files
    bool KeysNeverDecrease = true;
    // Keys and values in time order (a copy only when the keys go backwards somewhere).
    void SortedCopy(std::vector<double>& keys, std::vector<double>& values) const;
};

// Signal types 2 (DI) and 3 (DO).
bool IsDigitalSignal(int32_t signalType);

// A host channel: state 1 and 2 records; decimals -1 is a gap unless the channel is digital, and a
// record without a sample (state 0) is a gap in any channel.
TSeriesPoints HostPoints(const TChData_Info& channel);
// A recorder channel: every record at its time stamp, value codes as gaps.
// A record that cannot be read is traced in the name of the chart drawing it (vertical or not).
TSeriesPoints RecorderPoints(const TLPX160DataList& channel, bool vertical = false);
TSeriesPoints RecorderPoints(const TLPX1600DataList& channel, bool vertical = false);
// An H4LS file: every item at the header's start time, drawn as stairs.
TSeriesPoints H4lsPoints(const TH4LS_FileList& file);
// The header's start time of an H4LS file.
double H4lsStartDateTime(const TH4LS_FileList& file);

// The earliest start and latest end over host and recorder channels; false when none has records.
bool ChannelsDataRange(const TTList<TDAQData_Info*>& channels, double& start, double& end);

// The state names of a host channel header: the count byte is cut to the table's 16 entries.
int StateNameCount(const TChData_Info& channel);
// The name of the first code equal to the value truncated to an integer; "" when none matches.
std::string StateName(const TChData_Info& channel, double value);
// The name of an exact code, "" when none.
std::string StateNameOfCode(const TChData_Info& channel, int code);

// Whether the records' times never decrease (checked once per channel).
bool RecordTimesNeverDecrease(const TDAQRecords& records);
// The data cursor: the index of record i - 1 for the first i with time(i - 1) < x < time(i);
// -1 when x lies before the first, after the last, exactly on a record or there are fewer than
// two records. Bisection when the times never decrease, else the linear scan; the same result.
int64_t CursorRecordIndex(const TDAQRecords& records, double x, bool timesNeverDecrease);
// The calculation range's index: the first key strictly later than x, 0 when none.
int FindValueIndex(const std::vector<double>& keys, double x, bool keysNeverDecrease);

// The chart list's cells: column 0 number, 2 file name, 3 tag name, 4 kind, 5 unit, 8 time and
// 9 data of the cursor record while the cursor shows. H4LS rows have no texts.
std::string TrendCell(const TDAQData_Info& entry, int column, int number, bool cursorShown,
                      const std::string& timePattern);

// text14 + "=" + the tip up to and including its last space + ", " + text15 + "=" + the rest.
std::string MarksTipText(const std::string& tip, const std::string& text14, const std::string& text15);

} // namespace lens
