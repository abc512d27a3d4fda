/*
 * Computes minimum, maximum, peak-to-peak and average over a record range for a set of channel
 * entries and formats the results as table cells. CheckRange turns the typed texts into 0-based
 * bounds, which RunStatistics passes to CalcEntry for one entry after another. CalcEntry picks the
 * record list by source type and streams it through CalcList and Visit into a TCalcResult, leaving
 * the entry alone. Only when the whole run has finished does ApplyCalc copy the results into the
 * entries, where StatisticCell reads them. The visited counter is shared across entries, so the
 * tick sees one running total.
 */
#include "ClsStatistic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ClsChannelCells.h"
#include "ClsFileNames.h"
#include "ClsLensRoutines.h"
#include "ClsRecorderTexts.h"
#include "ClsViewText.h"

namespace lens {

// The outputs are written only once both texts have passed, so a refusal leaves the caller's
// values alone. "1" and "11" give 0 and 10, which covers the first ten records. A start above the
// end still returns Run; VisitedSpan then yields an empty span.
TRangeCheck CheckRange(std::string_view startText, std::string_view endText, double& start, double& end) {
    const std::optional<double> a = ParseReal(startText);
    const std::optional<double> b = ParseReal(endText);
    // The finite test is needed besides the lower bound because NaN compares false with 1 and
    // would slip through.
    if (!a || !b || !std::isfinite(*a) || !std::isfinite(*b) || *a < 1 || *b < 1)
        return TRangeCheck::Refused;
    start = *a - 1;
    end = *b - 1;
    return start == end ? TRangeCheck::Same : TRangeCheck::Run;
}

namespace {

constexpr int64_t Chunk = 2048;

// Visits records [first, last) of a list in chunks, handing each to take.
template <typename T, typename F>
TCalcStatus Visit(const TRecordList<T>& list, int64_t first, int64_t last, int64_t& visited,
                  const TCalcTick& tick, F&& take) {
    // The buffer holds at least one record even for an empty span, and no more than the span needs
    // when that is shorter than a chunk.
    std::vector<T> buffer(size_t(std::min(Chunk, std::max<int64_t>(last - first, 1))));
    for (int64_t i = first; i < last;) {
        int64_t got = 0;
        try {
            got = list.Read(i, std::min<int64_t>(int64_t(buffer.size()), last - i), buffer.data());
        } catch (const EDataFile&) {
            return TCalcStatus::Done; // the file shrank: what lies beyond cannot be read
        }
        // A read that delivers nothing ends the walk; without this the index would not advance and
        // the loop would never finish.
        if (got <= 0)
            break;
        for (int64_t k = 0; k < got; ++k)
            take(buffer[size_t(k)]);
        i += got;
        const int64_t before = visited;
        visited += got;
        // Chunks need not line up with the tick interval, so the test is whether this chunk
        // crossed a multiple of it: going from 16000 to 18048 changes the quotient from 0 to 1 and
        // calls tick.
        if (tick && before / CalcTickRecords != visited / CalcTickRecords && !tick(visited))
            return TCalcStatus::Cancelled;
    }
    return TCalcStatus::Done;
}

// The indices a run visits: from trunc(start) while below end, within the records.
void VisitedSpan(double start, double end, int64_t count, int64_t& first, int64_t& last) {
    first = int64_t(std::trunc(start));
    last = std::min<int64_t>(count, int64_t(std::ceil(end)));
    if (last < first)
        last = first;
}

// An entry whose source or record list is null counts as having no records.
int64_t CountOf(const TDAQData_Info& e) {
    switch (e.Type) {
    case stHostData:
        return e.HostChannel() && e.HostChannel()->Records ? e.HostChannel()->Records->Count() : 0;
    case stLPX160:
        return e.LPX160() && e.LPX160()->Records ? e.LPX160()->Records->Count() : 0;
    case stLPX1600:
        return e.LPX1600() && e.LPX1600()->Records ? e.LPX1600()->Records->Count() : 0;
    case stH4LS:
        return e.H4LS() && e.H4LS()->Items ? e.H4LS()->Items->Count() : 0;
    default:
        return 0;
    }
}

// The two comparisons are independent because the first value has to replace both starting bounds.
void Take(TCalcResult& r, double v) {
    if (v < r.Min)
        r.Min = v;
    if (v > r.Max)
        r.Max = v;
    r.Sum += v;
    ++r.Counted;
}

// The time of record index, the last record's for an index equal to the count.
template <typename T, typename F>
bool TimeOf(const TRecordList<T>& list, int64_t index, F&& timeOf, double& time) {
    if (list.Count() == 0 || index < 0 || index > list.Count())
        return false;
    try {
        time = timeOf(list.At(std::min(index, list.Count() - 1)));
        return true;
    } catch (const EDataFile&) {
        return false;
    }
}

// Skipped records add nothing to the result but still count as visited, so progress covers the
// full span. The times come from the records at the truncated bounds, whether or not those records
// were skipped.
template <typename T, typename Skip, typename Value, typename Time>
TCalcStatus CalcList(const TRecordList<T>& list, double start, double end, TCalcResult& r, int64_t& visited,
                     const TCalcTick& tick, Skip&& skip, Value&& value, Time&& timeOf, bool times) {
    int64_t first = 0, last = 0;
    VisitedSpan(start, end, list.Count(), first, last);
    const TCalcStatus status = Visit(list, first, last, visited, tick, [&](const T& record) {
        if (!skip(record))
            Take(r, value(record));
    });
    if (status == TCalcStatus::Cancelled)
        return status;
    if (times) {
        r.StartTimeSet = TimeOf(list, int64_t(std::trunc(start)), timeOf, r.StartTime);
        r.EndTimeSet = TimeOf(list, int64_t(std::trunc(end)), timeOf, r.EndTime);
    }
    return status;
}

// The channel's decimals replace the entry's only if at least one record was visited, even one
// that was then skipped; an empty span keeps the decimals the entry had.
template <typename TData>
TCalcStatus CalcLpx(const TLpxDataList<TData>& n, double start, double end, TCalcResult& r, int64_t& visited,
                    const TCalcTick& tick) {
    if (!n.Records)
        return TCalcStatus::Done;
    const TLpxChannel channel = LpxChannelOf(n);
    const int slot = n.Slot;
    bool any = false;
    const TCalcStatus status = CalcList(
        *n.Records, start, end, r, visited, tick,
        [&](const TData& d) {
            any = true;
            // A nonzero code marks a reading that is left out of the statistics.
            return RecorderValueCode(double(d.ValueAt(slot))) != 0;
        },
        [&](const TData& d) { return double(d.ValueAt(slot)); },
        [](const TData& d) { return RecorderDateTime(d.Time); }, true);
    if (any)
        r.Decimals = channel.Decimals;
    return status;
}

} // namespace

int64_t CalcRecordCount(const TDAQData_Info& entry) {
    return CountOf(entry);
}

int64_t CalcRecordsVisited(const TDAQData_Info& entry, double start, double end) {
    int64_t first = 0, last = 0;
    VisitedSpan(start, end, CountOf(entry), first, last);
    return last - first;
}

TCalcStatus CalcEntry(const TDAQData_Info& entry, double start, double end, TCalcResult& r, int64_t& visited,
                      const TCalcTick& tick) {
    r = TCalcResult();
    r.Decimals = entry.CalcDecimals;
    const double n = double(CountOf(entry));
    // Both bounds may reach the count but not count + 1: with 100 records an end index of 100
    // passes and 101 is refused. The comparison is negated as a whole so that NaN is refused as
    // well.
    if (!(start < n + 1 && end < n + 1) || start < 0 || end < 0)
        return TCalcStatus::Done;
    r.Accepted = true;
    r.Start = start;
    r.End = end;
    TCalcStatus status = TCalcStatus::Done;
    switch (entry.Type) {
    case stHostData:
        if (const TChData_Info* c = entry.HostChannel(); c && c->Records) {
            // The skip test below also records the decimals of each value it lets through, so the
            // last counted record decides them; with none counted, the entry's earlier setting
            // stays.
            int32_t decimals = r.Decimals;
            status = CalcList(
                *c->Records, start, end, r, visited, tick,
                [&](const TDAQData& d) {
                    if (d.State == dsNoSample || d.Decimals == DAQTextInPlaceOfValue ||
                        d.Decimals == DAQTextOnly)
                        return true;
                    decimals = d.Decimals;
                    return false;
                },
                [](const TDAQData& d) { return d.Value; }, [](const TDAQData& d) { return d.Time; }, true);
            r.Decimals = decimals;
        }
        break;
    case stLPX160:
        if (entry.LPX160())
            status = CalcLpx(*entry.LPX160(), start, end, r, visited, tick);
        break;
    case stLPX1600:
        if (entry.LPX1600())
            status = CalcLpx(*entry.LPX1600(), start, end, r, visited, tick);
        break;
    case stH4LS:
        if (const TH4LS_FileList* f = entry.H4LS(); f && f->Items) {
            // These values are shown as whole numbers, and no start or end time is taken for them.
            r.Decimals = 0;
            status = CalcList(
                *f->Items, start, end, r, visited, tick, [](const TH4LSData&) { return false; },
                [](const TH4LSData& d) { return double(d.Value()); }, [](const TH4LSData&) { return 0.0; },
                false);
        }
        break;
    default:
        // A type without records can pass the range test with a count of 0, so the acceptance is
        // withdrawn here.
        r.Accepted = false;
        break;
    }
    // The average over the values counted; none counted keeps it 0.
    r.Average = r.Counted > 0 ? r.Sum / double(r.Counted) : 0.0;
    // With nothing counted, Min and Max still hold their starting bounds, so the difference is
    // negative.
    r.PP = r.Max - r.Min;
    return status;
}

// Times are copied only when they were found, so an entry otherwise keeps the times it had. A
// refused result also leaves CalcValid alone, and results from an earlier run stay visible.
void ApplyCalc(TDAQData_Info& e, const TCalcResult& r) {
    if (!r.Accepted)
        return;
    {
        e.CalcDecimals = r.Decimals;
        e.CalcStart = r.Start;
        e.CalcEnd = r.End;
        e.CalcMin = r.Min;
        e.CalcMax = r.Max;
        e.CalcSum = r.Sum;
        e.CalcAverage = r.Average;
        e.CalcPP = r.PP;
        if (r.StartTimeSet)
            e.CalcStartTime = r.StartTime;
        if (r.EndTimeSet)
            e.CalcEndTime = r.EndTime;
    }
    e.CalcValid = true;
}

// The pointers must not be null. Positions are appended to refused without clearing it first, and
// a cancelled run adds none.
TCalcStatus RunStatistics(const std::vector<TDAQData_Info*>& entries, double start, double end,
                          const TCalcTick& tick, std::vector<size_t>* refused) {
    std::vector<TCalcResult> results(entries.size());
    int64_t visited = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (CalcEntry(*entries[i], start, end, results[i], visited, tick) == TCalcStatus::Cancelled)
            return TCalcStatus::Cancelled;
    // Entries are first changed here, after the last point at which the run can be cancelled.
    for (size_t i = 0; i < entries.size(); ++i) {
        ApplyCalc(*entries[i], results[i]);
        if (refused && !results[i].Accepted)
            refused->push_back(i);
    }
    return TCalcStatus::Done;
}

// A data file error while the title is being built yields an empty title instead of reaching the
// caller.
std::string StatisticTitle(const TDAQData_Info& e) {
    try {
        switch (e.Type) {
        case stHostData:
            return e.HostChannel() ? e.HostChannel()->TagName() + ", " + e.HostChannel()->Unit()
                                   : std::string();
        case stLPX160:
        case stLPX1600: {
            const TLpxChannel c = e.Type == stLPX160 ? LpxChannelOf(*e.LPX160()) : LpxChannelOf(*e.LPX1600());
            return c.TagName + " [" + RecorderUnitText(c.Unit, TRecorderTextVariant::Windows) + "]";
        }
        case stH4LS:
            return e.H4LS() ? FileNameOf(e.H4LS()->Path) + " [" + H4lsUnitText(*e.H4LS()) + "]"
                            : std::string();
        default:
            return {};
        }
    } catch (const EDataFile&) {
        return {};
    }
}

std::string StatisticCell(const TDAQData_Info& e, int column) {
    // The title comes before the validity test because it is shown even for a row that was never
    // run.
    if (column == 0)
        return StatisticTitle(e);
    if (column < 1 || column >= StatisticColumns)
        return {};
    if (!e.CalcValid)
        return "--";
    // The order must follow columns 1 to 4, as the column number minus one is the index.
    const double values[] = {e.CalcMin, e.CalcMax, e.CalcPP, e.CalcAverage};
    // an average carries a digit more than the values it is made of
    const int decimals = std::clamp(e.CalcDecimals, 0, 18) + (column == 4 ? 1 : 0);
    return FixedText(values[column - 1], decimals, 10);
}

} // namespace lens
