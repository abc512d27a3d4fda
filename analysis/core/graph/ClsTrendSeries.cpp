/*
 * Turns host, recorder and H4LS channels into the points, data range, cursor record and list texts
 * of a trend chart. The point builders walk a channel's records and hand each to Append, which
 * also notes whether a key went backwards; with that flag FindValueIndex can bisect instead of
 * scanning. CursorRecordIndex finds a record by time, and the list cells read the record held in
 * the channel's CursorRecord, so that has to be filled before TrendCell is asked for time or data.
 * An EDataFile thrown while a record is read does not leave these functions: they keep what was
 * read before it or report that nothing was found.
 */
#include "ClsTrendSeries.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "ClsFieldText.h"
#include "ClsFileNames.h"
#include "ClsLittleEndian.h"
#include "ClsLogTime.h"
#include "ClsLensRoutines.h"
#include "ClsRecorderTexts.h"
#include "ClsTrace.h"
#include "ClsViewText.h"

namespace lens {

namespace {

// NaN stands for a break in the line, so a value from this constant must be tested with isnan or
// isfinite, as comparing it for equality is false even with itself.
constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
const int64_t DayZero = QDate(1899, 12, 30).toJulianDay();

// Whole days since DayZero plus the time as a fraction of a day: 31 December 1899, 12:00:00 gives
// 1 + 43200 / 86400 = 1.5. An impossible date gives 0, which as a key is DayZero itself.
double CalendarDateTime(int year, int month, int day, int hour, int minute, int second) {
    const QDate date(year, month, day);
    if (!date.isValid())
        return 0;
    return double(date.toJulianDay() - DayZero) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

void Append(TSeriesPoints& points, double key, double value) {
    // Only a smaller key clears the flag; equal neighbours keep it, which upper_bound in
    // FindValueIndex can handle. The test has to run before the push, while back() is still the
    // previous key.
    if (!points.Keys.empty() && key < points.Keys.back())
        points.KeysNeverDecrease = false;
    points.Keys.push_back(key);
    points.Values.push_back(value);
}

// The header is put into a TLpxDataFile so that its own Channel method does the decoding. Without
// a header the result is a default channel, and the cells show what its fields hold.
template <typename TData> TLpxChannel ChannelOf(const TLpxDataList<TData>& node) {
    if (!node.Header)
        return {};
    TLpxDataFile<TData> view;
    view.Header = *node.Header;
    return view.Channel(node.Channel);
}

// Shared by both recorder models; place and model only feed the trace line. Stairs stays false, so
// recorder channels are drawn as plain lines.
template <typename TData>
TSeriesPoints LpxPoints(const TLpxDataList<TData>& channel, const char* place, const char* model) {
    TSeriesPoints points;
    if (!channel.Records)
        return points;
    const int64_t count = channel.Records->Count();
    points.Keys.reserve(size_t(count));
    points.Values.reserve(size_t(count));
    auto walk = channel.Records->Walk();
    for (;;) {
        // Taken before Next so that the trace names the record whose reading failed.
        const int64_t index = walk.Position();
        try {
            TData record;
            if (!walk.Next(record))
                break;
            const double key = RecorderDateTime(record.Time);
            const double value = record.ValueAt(channel.Slot);
            // A value that RecorderValueCode recognises is a code and no measurement, so it is
            // stored as a gap at its own time and the line does not run to it.
            Append(points, key, RecorderValueCode(value) != 0 ? Gap : value);
        } catch (const EDataFile&) {
            // a file that shrank keeps the points read before its end
            QV_TRACE(2, place, "%s Data : %d, %d, idx=%d", model, int(channel.Slot), int(count), int(index));
            break;
        }
    }
    return points;
}

// The start comes from the four header bytes at StartTimeOffset, the end from the last record. The
// size test keeps those bytes inside the header. When Back throws, start has already been written,
// so callers must not use either value after false.
template <typename TData> bool LpxRange(const TLpxDataList<TData>& channel, double& start, double& end) {
    if (!channel.Records || channel.Records->Empty() || !channel.Header ||
        channel.Header->size() < size_t(lrd::StartTimeOffset + 4))
        return false;
    try {
        start = RecorderDateTime(LeU32(channel.Header->data() + lrd::StartTimeOffset));
        end = RecorderDateTime(channel.Records->Back().Time);
        return true;
    } catch (const EDataFile&) {
        return false;
    }
}

std::string SignalText(int32_t type) {
    static const char* const Names[] = {"AI", "AO", "DI", "DO", "String"};
    return type >= 0 && type <= 4 ? Names[type] : "";
}

} // namespace

void TSeriesPoints::SortedCopy(std::vector<double>& keys, std::vector<double>& values) const {
    std::vector<size_t> order(Keys.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Sorts indices instead of the points so that each value stays with its key: keys 3, 1, 2 give
    // the order 1, 2, 0. The stable sort keeps points of equal time in source order. The output
    // vectors must not be Keys and Values themselves, which are still being read while the outputs
    // are filled.
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return Keys[a] < Keys[b]; });
    keys.resize(order.size());
    values.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        keys[i] = Keys[order[i]];
        values[i] = Values[order[i]];
    }
}

bool IsDigitalSignal(int32_t signalType) {
    return signalType == 2 || signalType == 3;
}

double H4lsStartDateTime(const TH4LS_FileList& file) {
    const std::array<int, 6> s = file.Start();
    return CalendarDateTime(s[0], s[1], s[2], s[3], s[4], s[5]); // the year has its 2000 added
}

TSeriesPoints HostPoints(const TChData_Info& channel) {
    TSeriesPoints points;
    // Set before the check for records, so a channel without any still reports how it is to be
    // drawn.
    points.Stairs = IsDigitalSignal(channel.IOKind());
    if (!channel.Records)
        return points;
    const int64_t count = channel.Records->Count();
    points.Keys.reserve(size_t(count));
    points.Values.reserve(size_t(count));
    try {
        auto walk = channel.Records->Walk();
        TDAQData record;
        while (walk.Next(record)) {
            // a record without a sample (the host's communication failure) breaks the line
            if (record.State != 1 && record.State != 2) {
                Append(points, record.Time, Gap);
                continue;
            }
            // Decimals -1 marks a record that HostCell shows by its Text, so an analog line has no
            // number to plot there. A digital channel plots Value all the same.
            if (!points.Stairs && record.Decimals == -1)
                Append(points, record.Time, Gap);
            else
                Append(points, record.Time, record.Value);
        }
    } catch (const EDataFile&) {
    }
    return points;
}

TSeriesPoints RecorderPoints(const TLPX160DataList& channel, bool vertical) {
    // vertical changes only the name in the trace, not the points.
    return LpxPoints(channel,
                     vertical ? "TfrmVerticalGraph::SetLpx160DataDraw" : "TfrmGraph::SetLpx160DataDraw",
                     "LPX160");
}

TSeriesPoints RecorderPoints(const TLPX1600DataList& channel, bool vertical) {
    return LpxPoints(channel,
                     vertical ? "TfrmVerticalGraph::SetLpx1600DataDraw" : "TfrmGraph::SetLpx1600DataDraw",
                     "LPX1600");
}

TSeriesPoints H4lsPoints(const TH4LS_FileList& file) {
    TSeriesPoints points;
    points.Stairs = true;
    if (!file.Items)
        return points;
    // All items share this one key, so the keys never decrease and the points stand above one
    // another at the file's start time.
    const double key = H4lsStartDateTime(file);
    try {
        auto walk = file.Items->Walk();
        TH4LSData item;
        while (walk.Next(item))
            Append(points, key, double(item.Value()));
    } catch (const EDataFile&) {
    }
    return points;
}

// The first usable channel sets both limits and later ones only widen them: 10 to 12 and then 9 to
// 11 give 9 to 12. Start and end stay untouched when the result is false. H4LS entries add
// nothing, and the list must not hold null pointers.
bool ChannelsDataRange(const TTList<TDAQData_Info*>& channels, double& start, double& end) {
    bool found = false;
    auto take = [&](double first, double last) {
        if (!found) {
            start = first;
            end = last;
            found = true;
            return;
        }
        start = std::min(start, first);
        end = std::max(end, last);
    };
    for (TDAQData_Info* entry : channels) {
        double first = 0, last = 0;
        if (const TChData_Info* host = entry->HostChannel()) {
            if (!host->Records || host->Records->Empty())
                continue;
            try {
                // Only the first and last records are read, so times that go backwards in between
                // do not count. A channel that cannot be read is passed over and the others still
                // give a range.
                first = host->Records->Front().Time;
                last = host->Records->Back().Time;
            } catch (const EDataFile&) {
                continue;
            }
            take(first, last);
        } else if (const TLPX160DataList* lpx = entry->LPX160()) {
            if (LpxRange(*lpx, first, last))
                take(first, last);
        } else if (const TLPX1600DataList* lpx = entry->LPX1600()) {
            if (LpxRange(*lpx, first, last))
                take(first, last);
        }
    }
    return found;
}

int StateNameCount(const TChData_Info& channel) {
    return std::min<int>(channel.Header[size_t(qdf::ValueCountOffset)], qdf::ValueSlots);
}

std::string StateNameOfCode(const TChData_Info& channel, int code) {
    const int count = StateNameCount(channel);
    for (int i = 0; i < count; ++i)
        if (channel.Header[size_t(qdf::ValueCodesOffset + i)] == code)
            return FieldText(channel.Header.data() + qdf::ValueNamesOffset + i * qdf::ValueNameBytes,
                             qdf::ValueNameBytes);
    return {};
}

std::string StateName(const TChData_Info& channel, double value) {
    // The limit keeps the conversion to int within range, and NaN gaps get no name. Truncation
    // goes toward zero, so 1.9 looks up code 1 and -0.5 looks up code 0.
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return {};
    return StateNameOfCode(channel, int(std::trunc(value)));
}

bool RecordTimesNeverDecrease(const TDAQRecords& records) {
    try {
        auto walk = records.Walk();
        TDAQData record;
        double last = -std::numeric_limits<double>::infinity();
        while (walk.Next(record)) {
            if (record.Time < last)
                return false;
            last = record.Time;
        }
    } catch (const EDataFile&) {
        // An unreadable record counts as unordered. With false, CursorRecordIndex scans from the
        // start and can still find a pair that lies before the unreadable place.
        return false;
    }
    return true;
}

int64_t CursorRecordIndex(const TDAQRecords& records, double x, bool timesNeverDecrease) {
    const int64_t count = records.Count();
    if (count < 2)
        return -1;
    try {
        if (timesNeverDecrease) {
            int64_t low = 0, high = count; // first index whose time is later than x
            while (low < high) {
                const int64_t mid = low + (high - low) / 2;
                if (records.At(mid).Time > x)
                    high = mid;
                else
                    low = mid + 1;
            }
            // For times 10, 20, 30 and x = 25 the bisection ends at low = 2, and record 1 is
            // returned. With x = 20 it also ends at 2, but record 1 is not earlier than x, so the
            // result is -1. The ends 0 and count mean that x has no record on one side.
            if (low == 0 || low == count || !(records.At(low - 1).Time < x))
                return -1;
            return low - 1;
        }
        auto walk = records.Walk();
        TDAQData previous, record;
        // The count test above promises a first record here. With times 10, 30, 20, 40 and x = 25
        // the first fitting pair wins, which gives index 0.
        walk.Next(previous);
        for (int64_t i = 1; walk.Next(record); ++i) {
            if (previous.Time < x && x < record.Time)
                return i - 1;
            previous = record;
        }
    } catch (const EDataFile&) {
    }
    return -1;
}

// Keys 1, 2, 2, 3 with x = 2 give index 3 on either path. A result of 0 means that the first key
// is later than x or that no key is, and the caller cannot tell these apart.
int FindValueIndex(const std::vector<double>& keys, double x, bool keysNeverDecrease) {
    if (keysNeverDecrease) {
        const auto it = std::upper_bound(keys.begin(), keys.end(), x);
        return it == keys.end() ? 0 : int(it - keys.begin());
    }
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] > x)
            return int(i);
    return 0;
}

namespace {

std::string HostCell(const TChData_Info& c, int column, bool cursorShown, const std::string& pattern) {
    switch (column) {
    case 2:
        return FileNameOf(c.Path);
    case 3:
        return c.TagName();
    case 4:
        return SignalText(c.IOKind());
    case 5:
        return c.Unit();
    case 8:
        if (!cursorShown || !c.CursorFound)
            return {};
        return FormatDateTime(QString::fromStdString(pattern), DateTimeToQt(c.CursorRecord.Time))
            .toStdString();
    case 9:
        if (!cursorShown || !c.CursorFound)
            return {};
        // State names go first: on a channel that has them, a value without a matching code shows
        // an empty cell and not its number.
        if (StateNameCount(c) > 0)
            return StateName(c, c.CursorRecord.Value);
        if (c.CursorRecord.Decimals == -1 || c.CursorRecord.Decimals == -2)
            return FieldText(reinterpret_cast<const uint8_t*>(c.CursorRecord.Text),
                             sizeof c.CursorRecord.Text);
        // The clamp bounds the places shown: 25 decimals are cut to 18, and a negative count other
        // than the two text marks shows none.
        return FixedText(c.CursorRecord.Value, std::clamp(c.CursorRecord.Decimals, 0, 18));
    default:
        return {};
    }
}

template <typename TData> std::string LpxTrendCell(const TLpxDataList<TData>& n, int column) {
    switch (column) {
    case 2:
        return FileNameOf(n.Path);
    case 3:
        return ChannelOf(n).TagName;
    case 4:
        return RecorderInputName(ChannelOf(n).InputType, TRecorderTextVariant::Windows);
    case 5: {
        const int unit = ChannelOf(n).Unit;
        // The test keeps a unit number past the table away from RecorderUnitText; such a channel
        // shows blanks. Columns 8 and 9 have no case here, so recorder rows stay empty at the
        // cursor.
        return unit >= RecorderUnits ? std::string(EightBlanks)
                                     : RecorderUnitText(unit, TRecorderTextVariant::Windows);
    }
    default:
        return {};
    }
}

} // namespace

std::string TrendCell(const TDAQData_Info& entry, int column, int number, bool cursorShown,
                      const std::string& timePattern) {
    // Has to come before the column 0 test, otherwise the row number could depend on what the
    // accessors return for an H4LS entry.
    if (entry.Type == stH4LS)
        return {};
    if (column == 0 && (entry.HostChannel() || entry.LPX160() || entry.LPX1600()))
        return std::to_string(number);
    if (const TChData_Info* host = entry.HostChannel())
        return HostCell(*host, column, cursorShown, timePattern);
    if (const TLPX160DataList* lpx = entry.LPX160())
        return LpxTrendCell(*lpx, column);
    if (const TLPX1600DataList* lpx = entry.LPX1600())
        return LpxTrendCell(*lpx, column);
    return {};
}

std::string MarksTipText(const std::string& tip, const std::string& text14, const std::string& text15) {
    // The tip "12:30 5.1" with the texts X and Y gives "X=12:30 , Y=5.1", the space staying with
    // the first part. A tip without a space goes wholly to the second part, and the first stays
    // empty.
    const size_t space = tip.rfind(' ');
    const std::string head = space == std::string::npos ? std::string() : tip.substr(0, space + 1);
    const std::string tail = space == std::string::npos ? tip : tip.substr(space + 1);
    return text14 + "=" + head + ", " + text15 + "=" + tail;
}

} // namespace lens
