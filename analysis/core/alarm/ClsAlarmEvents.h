// The alarm list's events: runs of consecutive records of one channel, found in one pass over its
// records. A host channel's event is a run of records in one of the states the host's logger
// marks: a text in place of the value (opened by decimals -1, going on over any negative
// decimals), a read that failed (state 0, "comm fail!"), the tag's alarm mark (state 2), or, on a
// bit channel (an Off/On state table of the values 0 and 1, or a DI or DO signal), a value that is
// not 0. The first record of another state ends it (its end record) and opens the next event when
// that state is one of these. A recorder channel's event is a run of records with the same
// non-zero 4-bit alarm group. An event still open at the last record ends there. Rows keep record
// indices, never pointers into the records, and sort in a strict order: first time, then channel,
// then record index.
#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ClsDataSources.h"

namespace lens {

inline constexpr int AlarmColumns = 4; // TagName, Time, Status, Period

struct TAlarmRow {
    int32_t Type = stHostData;     // 0 host, 1 LPX160, 3 LPX1600
    const void* Channel = nullptr; // TChData_Info or TLpxDataList of the channel list
    int32_t Order = 0;             // the channel's place in the window's list
    int64_t First = 0;             // the record that opens the event
    int64_t End = 0;               // the record that ends it
    double FirstTime = 0;          // day-based (recorder times converted)
    int32_t Kind = 0;              // host events: THostEvent
};

// What opened a host channel's event.
enum THostEvent : int32_t { heNone = 0, heText = 1, heCommFail = 2, heAlarmMark = 3, heBitOn = 4 };
// The state of a host record for the events, given the state of the event open before it.
THostEvent HostEventOf(const TDAQData& record, bool bitChannel, THostEvent open);
// A channel whose values are a bit's: an Off/On state table of exactly the values 0 and 1, or a
// DI or DO signal.
bool IsBitChannel(const TChData_Info& channel);

// Told the records visited so far now and then; false cancels the extraction.
using TAlarmTick = std::function<bool(int64_t visited)>;
inline constexpr int64_t AlarmTickRecords = 16384;

// Appends a channel's events to rows; false when cancelled (rows then as they were).
bool AddChAlarmRows(const TChData_Info& channel, int32_t order, std::vector<TAlarmRow>& rows,
                    const TAlarmTick& tick = {});
bool AddLpx160AlarmRows(const TLPX160DataList& channel, int32_t order, std::vector<TAlarmRow>& rows,
                        const TAlarmTick& tick = {});
bool AddLpx1600AlarmRows(const TLPX1600DataList& channel, int32_t order, std::vector<TAlarmRow>& rows,
                         const TAlarmTick& tick = {});
// The extraction of a listed entry's type; false when cancelled.
bool AddAlarmRows(const TDAQData_Info& entry, int32_t order, std::vector<TAlarmRow>& rows,
                  const TAlarmTick& tick = {});

// Bit (0 to 3) of a channel's 4-bit group in an alarm word.
inline int GetAlarmBit(uint32_t word, int group, int bit) {
    return int(((word >> (4 * group)) & 15) >> bit & 1);
}
// The 4-bit alarm group of a recorder channel in a record.
uint32_t AlarmGroup(const TLPX160Data& record, int channel);
uint32_t AlarmGroup(const TLPX1600Data& record, int channel);
// The state name of a value in the channel header's table (at most its 16 entries), or empty.
std::string GetStateName(const TChData_Info& channel, int value);

// Strict order of the rows: first time, then channel order, then first record.
bool AlarmRowBefore(const TAlarmRow& a, const TAlarmRow& b);

// The text of a row's cell; times and periods in the date-time pattern (e.g. "hh.nn.ss.zzz").
QString AlarmCell(const TAlarmRow& row, int column, const QString& pattern);

// What a drag's selected nodes (in order) say: the first node that decides ends the test.
enum class TAlarmDrag { Accept, Refuse };
TAlarmDrag AlarmDragAnswer(const std::vector<const TDAQData_Info*>& nodes,
                           const std::vector<const TDAQData_Info*>& listed);

} // namespace lens
