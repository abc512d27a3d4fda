/*
 * Turns the records of a channel into alarm rows, and rows into cell texts. AddAlarmRows picks the
 * extraction by the entry's type; each extraction walks the records once in order, keeps the state
 * of the open event, and hands its rows over when the walk has ended uncancelled. AlarmCell later
 * goes back to the records through the row's channel pointer and indices, so the channel has to
 * outlive its rows and keep its record order.
 */
#include "ClsAlarmEvents.h"

#include <algorithm>
#include <cmath>

#include "ClsChannelCells.h"
#include "ClsFieldText.h"
#include "ClsLensRoutines.h"
#include "ClsLogTime.h"
#include "ClsSpreadGrid.h"
#include "ClsViewText.h"

namespace lens {

namespace {

constexpr int64_t Chunk = 2048;

// Walks a record list in chunks; visit gets (index, record). False when cancelled.
template <typename T, typename F> bool Walk(const TRecordList<T>& list, const TAlarmTick& tick, F&& visit) {
    // The buffer holds between 1 and 2048 records: 300 records get 300 slots, and an empty list
    // still gets one.
    std::vector<T> buffer(size_t(std::min<int64_t>(Chunk, std::max<int64_t>(list.Count(), 1))));
    int64_t visited = 0;
    for (int64_t i = 0; i < list.Count();) {
        int64_t got = 0;
        try {
            got = list.Read(i, int64_t(buffer.size()), buffer.data());
        } catch (const EDataFile&) {
            return true; // the file shrank: its events end where it can be read
        }
        // A read that gives nothing ends the walk; otherwise i would not advance and the loop
        // would not end.
        if (got <= 0)
            break;
        for (int64_t k = 0; k < got; ++k)
            visit(i + k, buffer[size_t(k)]);
        i += got;
        const int64_t before = visited;
        visited += got;
        // The tick comes when the count passes a multiple of 16384: with full chunks of 2048 the
        // eighth one moves it from 14336 to 16384, so the quotient goes from 0 to 1.
        if (tick && before / AlarmTickRecords != visited / AlarmTickRecords && !tick(visited))
            return false;
    }
    return true;
}

template <typename TData>
bool AddLpxRows(const TLpxDataList<TData>& n, int32_t type, int32_t order, std::vector<TAlarmRow>& rows,
                const TAlarmTick& tick) {
    if (!n.Records || n.Records->Empty())
        return true;
    // Rows are gathered apart, so a cancelled walk leaves the caller's list untouched.
    std::vector<TAlarmRow> found;
    uint32_t open = 0;
    TAlarmRow row;
    row.Type = type;
    row.Channel = &n;
    row.Order = order;
    int64_t lastIndex = -1;
    const bool done = Walk(*n.Records, tick, [&](int64_t i, const TData& d) {
        lastIndex = i;
        const uint32_t group = AlarmGroup(d, n.Channel);
        if (open != 0 && group == open)
            return;
        // A change between two non-zero groups closes one event and opens the next at the same
        // record: groups 0, 1, 1, 3, 0 at records 0 to 4 give the events 1 to 3 and 3 to 4.
        if (open != 0) {
            row.End = i;
            found.push_back(row);
        }
        open = group;
        if (group != 0) {
            row.First = i;
            row.FirstTime = RecorderDateTime(d.Time);
        }
    });
    if (!done)
        return false;
    // No later record closes this event, so the last one visited does; an event opened by that
    // very record has equal First and End and a period of zero.
    if (open != 0) {
        row.End = lastIndex;
        found.push_back(row);
    }
    rows.insert(rows.end(), found.begin(), found.end());
    return true;
}

QString TimeText(double dateTime, const QString& pattern) {
    if (!std::isfinite(dateTime))
        return {};
    return FormatDateTime(pattern, dateTime);
}

// The cast holds because AlarmCell picks TData by the row's Type, which was set together with
// Channel.
template <typename TData> QString LpxCell(const TAlarmRow& row, int column, const QString& pattern) {
    const auto& n = *static_cast<const TLpxDataList<TData>*>(row.Channel);
    switch (column) {
    case 0:
        return QString::fromStdString(LpxChannelOf(n).TagName);
    case 1:
        return TimeText(row.FirstTime, pattern);
    case 2: {
        // The digits are the set alarm bits counted from 1: group 5 has bits 0 and 2 and shows
        // "13".
        const uint32_t group = AlarmGroup(n.Records->At(row.First), n.Channel);
        QString digits;
        for (int bit = 0; bit < 4; ++bit)
            if (group >> bit & 1)
                digits += QString::number(bit + 1);
        return digits;
    }
    case 3:
        // Both times are in days, so a run of 90 seconds is 90/86400 of a day and is formatted
        // like a time of day.
        return TimeText(RecorderDateTime(n.Records->At(row.End).Time) - row.FirstTime, pattern);
    default:
        return {};
    }
}

QString HostCell(const TAlarmRow& row, int column, const QString& pattern) {
    const auto& c = *static_cast<const TChData_Info*>(row.Channel);
    switch (column) {
    case 0:
        return QString::fromStdString(c.TagName());
    case 1:
        return TimeText(row.FirstTime, pattern);
    case 2: {
        if (row.Kind == heCommFail)
            return QLatin1String(CommFailText);
        const TDAQData first = c.Records->At(row.First);
        if (std::min<int>(c.Header[qdf::ValueCountOffset], qdf::ValueSlots) > 0) {
            // The state table is keyed by whole numbers, so 1.9 looks up 1. A value that is not
            // finite or does not fit an int becomes 0, as converting it would be undefined.
            const double v = std::trunc(first.Value);
            const int value = std::isfinite(v) && std::fabs(v) < 2147483648.0 ? int(v) : 0;
            return QString::fromStdString(GetStateName(c, value));
        }
        if (first.Decimals == DAQTextInPlaceOfValue || first.Decimals == DAQTextOnly)
            return QString::fromStdString(first.GetText());
        return QString::fromStdString(FixedText(first.Value, std::clamp(first.Decimals, 0, 18), 10));
    }
    case 3:
        return TimeText(c.Records->At(row.End).Time - row.FirstTime, pattern);
    default:
        return {};
    }
}

} // namespace

uint32_t AlarmGroup(const TLPX160Data& d, int channel) {
    if (channel < 0 || channel >= 12)
        return 0;
    // Seven channels share the first word and five the second: channel 9 is group 2 of the second
    // word, bits 8 to 11.
    const uint32_t word = channel < 7 ? d.Alarms[0] : d.Alarms[1];
    const int group = channel < 7 ? channel : channel - 7;
    return word >> (4 * group) & 15;
}

uint32_t AlarmGroup(const TLPX1600Data& d, int channel) {
    if (channel < 0 || channel >= 16)
        return 0;
    // Six channels go to a word at most: channel 13 is in the third word, shifted by 4.
    const int word = channel < 6 ? 0 : channel < 12 ? 1 : 2;
    return d.Alarms[word] >> (4 * (channel - 6 * word)) & 15;
}

std::string GetStateName(const TChData_Info& c, int value) {
    // The table has room for 16 entries, whatever count the header holds.
    const int count = std::min<int>(c.Header[qdf::ValueCountOffset], qdf::ValueSlots);
    for (int i = 0; i < count; ++i)
        if (c.Header[size_t(qdf::ValueCodesOffset + i)] == value)
            return FieldText(c.Header.data() + qdf::ValueNamesOffset + i * qdf::ValueNameBytes,
                             qdf::ValueNameBytes);
    return {};
}

bool IsBitChannel(const TChData_Info& c) {
    const int count = std::min<int>(c.Header[qdf::ValueCountOffset], qdf::ValueSlots);
    if (count == 2) {
        const uint8_t a = c.Header[qdf::ValueCodesOffset], b = c.Header[qdf::ValueCodesOffset + 1];
        if ((a == 0 && b == 1) || (a == 1 && b == 0))
            return true;
    }
    return c.IOKind() == 2 || c.IOKind() == 3;
}

// The order of the tests ranks the states: a failed read with a non-zero value on a bit channel is
// heCommFail, not heBitOn. Decimals of -2 continue an open text, but after another state they open
// none.
THostEvent HostEventOf(const TDAQData& d, bool bitChannel, THostEvent open) {
    if (d.Decimals == DAQTextInPlaceOfValue)
        return heText;
    if (open == heText && d.Decimals < 0)
        return heText; // text records go on over any negative decimals
    if (d.State == dsNoSample)
        return heCommFail;
    if (d.State == dsAlarm)
        return heAlarmMark;
    if (bitChannel && d.Decimals >= 0 && d.Value != 0)
        return heBitOn;
    return heNone;
}

bool AddChAlarmRows(const TChData_Info& c, int32_t order, std::vector<TAlarmRow>& rows,
                    const TAlarmTick& tick) {
    if (!c.Records)
        return true;
    std::vector<TAlarmRow> found;
    THostEvent open = heNone;
    TAlarmRow row;
    row.Type = stHostData;
    row.Channel = &c;
    row.Order = order;
    const bool bits = IsBitChannel(c);
    int64_t lastIndex = -1;
    const bool done = Walk(*c.Records, tick, [&](int64_t i, const TDAQData& d) {
        lastIndex = i;
        const THostEvent state = HostEventOf(d, bits, open);
        if (state == open)
            return;
        if (open != heNone) {
            row.End = i;
            found.push_back(row);
        }
        open = state;
        if (state != heNone) {
            row.First = i;
            row.FirstTime = d.Time;
            row.Kind = state;
        }
    });
    if (!done)
        return false;
    if (open != heNone) {
        row.End = lastIndex;
        found.push_back(row);
    }
    rows.insert(rows.end(), found.begin(), found.end());
    return true;
}

bool AddLpx160AlarmRows(const TLPX160DataList& n, int32_t order, std::vector<TAlarmRow>& rows,
                        const TAlarmTick& tick) {
    return AddLpxRows(n, stLPX160, order, rows, tick);
}

bool AddLpx1600AlarmRows(const TLPX1600DataList& n, int32_t order, std::vector<TAlarmRow>& rows,
                         const TAlarmTick& tick) {
    return AddLpxRows(n, stLPX1600, order, rows, tick);
}

bool AddAlarmRows(const TDAQData_Info& e, int32_t order, std::vector<TAlarmRow>& rows,
                  const TAlarmTick& tick) {
    switch (e.Type) {
    case stHostData:
        // An entry without a channel counts as done with no rows, since false is kept for a
        // cancelled walk.
        return !e.HostChannel() || AddChAlarmRows(*e.HostChannel(), order, rows, tick);
    case stLPX160:
        return !e.LPX160() || AddLpx160AlarmRows(*e.LPX160(), order, rows, tick);
    case stLPX1600:
        return !e.LPX1600() || AddLpx1600AlarmRows(*e.LPX1600(), order, rows, tick);
    default:
        return true;
    }
}

bool AlarmRowBefore(const TAlarmRow& a, const TAlarmRow& b) {
    // NaN times sort last among themselves by the rest of the key.
    const bool an = std::isnan(a.FirstTime), bn = std::isnan(b.FirstTime);
    // NaN is neither less than nor equal to anything; compared directly it would break the strict
    // order that a sort needs.
    if (an != bn)
        return bn;
    if (!an && a.FirstTime != b.FirstTime)
        return a.FirstTime < b.FirstTime;
    if (a.Order != b.Order)
        return a.Order < b.Order;
    return a.First < b.First;
}

QString AlarmCell(const TAlarmRow& row, int column, const QString& pattern) {
    if (!row.Channel)
        return {};
    try {
        switch (row.Type) {
        case stHostData:
            return HostCell(row, column, pattern);
        case stLPX160:
            return LpxCell<TLPX160Data>(row, column, pattern);
        case stLPX1600:
            return LpxCell<TLPX1600Data>(row, column, pattern);
        default:
            return {};
        }
    } catch (const std::exception&) { // a file that shrank shows nothing of its records
        return {};
    }
}

// The nodes are tested in order, so an unlisted host channel ahead of an already listed node
// accepts the drag, and the reverse order refuses it. Null nodes and kinds that decide nothing are
// passed over; if none decides, also for an empty selection, the answer is Accept.
TAlarmDrag AlarmDragAnswer(const std::vector<const TDAQData_Info*>& nodes,
                           const std::vector<const TDAQData_Info*>& listed) {
    for (const TDAQData_Info* node : nodes) {
        if (!node)
            continue;
        if (std::find(listed.begin(), listed.end(), node) != listed.end())
            return TAlarmDrag::Refuse;
        if (node->Type == stH4LS || node->Type == stLPX160)
            return TAlarmDrag::Refuse;
        if ((node->Type == stLPX1600 || node->Type == stHostData) && node->NodeKind() == nkChannel)
            return TAlarmDrag::Accept;
    }
    return TAlarmDrag::Accept;
}

} // namespace lens
