/*
 * Turns a list of channels into spreadsheet rows, working out texts and highlights when a cell is
 * asked for. A cell's column gives the channel and its row goes through RecordIndex, which applies
 * the date filter, to a record that is then read and formatted by source type. Host records and
 * time texts pass through a TSpreadCellCache, so neighbouring cells share one read and one
 * formatting. FChannels and FFilters run in parallel, and adding or removing a channel must change
 * both. Search builds new filters aside and installs them at the end.
 */
#include "ClsSpreadGrid.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "ClsAlarmEvents.h"
#include "ClsChannelCells.h"
#include "ClsLensRoutines.h"
#include "ClsLittleEndian.h"
#include "ClsLogTime.h"
#include "ClsRecorderTexts.h"
#include "ClsTrace.h"
#include "ClsViewText.h"
#include "QVNumCast.h"

namespace lens {

const char* const SpreadTimeFormat[SpreadTimeFormats] = {
    "mm-dd hh.nn", "mm-dd hh.nn.ss", "hh.nn",        "hh.nn.ss",
    "nn.ss",       "nn.ss.zzz",      "hh.nn.ss.zzz", "yyyy.mm.dd hh:nn:ss"};

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Padded(const std::string& title) {
    QString t = Text(title);
    if (t.size() <= 15)
        t += QLatin1String(EightBlanks);
    return t;
}

QString TimeText(double dateTime, const QString& pattern) {
    if (!std::isfinite(dateTime))
        return {};
    return FormatDateTime(pattern, dateTime);
}

const TLpxModel& ModelOf(int32_t type) {
    return type == stLPX1600 ? LPX1600Model : LPX160Model;
}

// The recorder channel of an entry, by model.
struct TLpxView {
    int32_t Type = stLPX160;
    int32_t Channel = 0;
    int32_t Slot = 0;
    const std::vector<uint8_t>* Header = nullptr;
    TLpxChannel Entry;
};

// Header refers to the entry's own bytes, so the view must not outlive them. An entry that is no
// recorder channel keeps a null Header and zeros.
TLpxView LpxView(const TDAQData_Info& e) {
    TLpxView v;
    v.Type = e.Type;
    if (const TLPX160DataList* n = e.LPX160()) {
        v.Channel = n->Channel, v.Slot = n->Slot, v.Header = n->Header, v.Entry = LpxChannelOf(*n);
    } else if (const TLPX1600DataList* m = e.LPX1600()) {
        v.Channel = m->Channel, v.Slot = m->Slot, v.Header = m->Header, v.Entry = LpxChannelOf(*m);
    }
    return v;
}

// Null stands for a channel without a record list, which FullCount reports as 0 records.
template <typename TData> const TRecordList<TData>* FullList(const TLpxDataList<TData>* n) {
    return n && n->Records ? n->Records.get() : nullptr;
}

// The value and the four alarm bits of recorder record index of an entry.
struct TLpxSample {
    float Value = 0;
    uint32_t Group = 0;
};
// Records is used unchecked, so callers first take the index from RecordIndex and stop at -1.
std::optional<TLpxSample> LpxSample(const TDAQData_Info& e, int64_t index) {
    try {
        if (const TLPX160DataList* n = e.LPX160()) {
            // The value is found by the channel's Slot but its alarm bits by its Channel number;
            // the two are not interchangeable.
            const TLPX160Data d = n->Records->At(index);
            return TLpxSample{d.ValueAt(n->Slot), AlarmGroup(d, n->Channel)};
        }
        if (const TLPX1600DataList* m = e.LPX1600()) {
            const TLPX1600Data d = m->Records->At(index);
            return TLpxSample{d.ValueAt(m->Slot), AlarmGroup(d, m->Channel)};
        }
    } catch (const std::exception&) { // a file that shrank: the row shows nothing
    }
    return std::nullopt;
}

std::optional<uint32_t> LpxTime(const TDAQData_Info& e, int64_t index) {
    try {
        if (const TLPX160DataList* n = e.LPX160())
            return n->Records->At(index).Time;
        if (const TLPX1600DataList* m = e.LPX1600())
            return m->Records->At(index).Time;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<TDAQData> HostRecord(const TChData_Info& c, int64_t index) {
    try {
        return c.Records->At(index);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// A recorder float as the integer it truncates to; none when it does not convert.
std::optional<int64_t> Truncated(float value) {
    // The limit lies just under 2^63, about 9.223e18. Converting a float beyond the integer's
    // range is undefined in C++, so such values are turned away before the cast.
    if (!std::isfinite(value) || std::fabs(double(value)) >= 9.2e18)
        return std::nullopt;
    return int64_t(std::trunc(double(value)));
}

// A host record's value cell, as UTF-8.
std::string HostValueUtf8(const TChData_Info& c, const TDAQData& d) {
    // A failed communication outranks state names, texts and numbers, whatever the record's value
    // holds.
    if (d.State == 0)
        return CommFailText;
    const bool states = c.Header[qdf::ValueCountOffset] > 0;
    auto stateName = [&]() -> std::string {
        // The bound stays below the largest 32-bit int, 2147483647, so the cast in the return is
        // defined; values outside it give an empty name.
        if (!std::isfinite(d.Value) || std::fabs(d.Value) > 2.1e9)
            return {};
        return GetStateName(c, int(std::trunc(d.Value)));
    };
    switch (c.IOKind()) {
    case 0:
    case 1:
        if (states)
            return stateName();
        // These two Decimals values are markers for a text record rather than digit counts, so
        // they must be tested before the clamp, which would turn them into a number of places.
        if (d.Decimals == DAQTextInPlaceOfValue || d.Decimals == DAQTextOnly)
            return d.GetText();
        return FixedText(d.Value, std::clamp(d.Decimals, 0, 18), 10);
    case 2:
    case 3:
        // Kinds 2 and 3 without state names are shown as whole numbers; the record's Decimals is
        // not consulted.
        return states ? stateName() : FixedText(d.Value, 0, 10);
    default:
        return {};
    }
}

QString HostValue(const TChData_Info& c, const TDAQData& d) {
    return Text(HostValueUtf8(c, d));
}

QString H4lsHeaderValue(const TH4LS_FileList& f) {
    // The input byte sits in item 1, so a list of fewer than two items has no header text.
    if (!f.Items || f.Items->Count() < 2)
        return {};
    uint8_t input = 0;
    try {
        input = f.Items->At(1).Bytes[0];
    } catch (const std::exception&) {
        return {};
    }
    static const char* const types[4] = {"TC", "RTD", "V", "mA"};
    static const char* const units[3] = {"`C", "`F", "%"};
    // Bits 0 and 1 choose the type, bits 2 and 3 the unit. An input of 5 (binary 0101) gives type
    // 1 and unit 1, "RTD/`F".
    const int unit = input >> 2 & 3;
    QString text = QLatin1String(types[input & 3]);
    // The unit table has three entries, so 3 must leave here; an input of 13 (binary 1101) gives
    // "RTD" and a blank.
    if (unit == 3)
        return text + QLatin1Char(' ');
    return text + QLatin1Char('/') + QLatin1String(units[unit]);
}

QString H4lsValue(uint16_t value) {
    switch (value) {
    case 30000:
        return QStringLiteral("HHHH_ERR");
    case 31000:
        return QStringLiteral("OPEN_ERR");
    case 65535:
        return QLatin1String(EightBlanks);
    default:
        return QString::number(value);
    }
}

} // namespace

QString SpreadChannelTitle(const TDAQData_Info& e) {
    if (const TChData_Info* c = e.HostChannel())
        return Padded(c->TagName());
    if (const TH4LS_FileList* f = e.H4LS())
        return QString::number(f->Address());
    if (e.LPX160() || e.LPX1600())
        return Padded(LpxView(e).Entry.TagName);
    return {};
}

QString SpreadFileTitle(const TDAQData_Info& e) {
    std::string path;
    if (const TChData_Info* c = e.HostChannel())
        path = c->Path;
    else if (const TLPX160DataList* n = e.LPX160())
        path = n->Path;
    else if (const TLPX1600DataList* m = e.LPX1600())
        path = m->Path;
    else if (const TH4LS_FileList* f = e.H4LS())
        path = f->Path;
    return Text(std::filesystem::path(path).filename().string());
}

QString AlarmKindText(int32_t type, int32_t kind) {
    static const char* const kinds[7] = {"Off", "PV.Hi", "PV.Lo", "DV.Hi", "DV.Lo", "SBA", "P.END"};
    // The last kind is known to one model only: kind 6 reads "P.END" for an LPX160 but "6" for an
    // LPX1600.
    const int32_t last = type == stLPX1600 ? 5 : 6;
    if (kind >= 0 && kind <= last)
        return QLatin1String(kinds[kind]);
    return QString::number(kind);
}

bool TSpreadGrid::Takes(const TDAQData_Info* e) {
    if (!e || !e->Object)
        return false;
    if (e->Type != stHostData && e->Type != stLPX160 && e->Type != stLPX1600 && e->Type != stH4LS)
        return false;
    return e->NodeKind() != nkFile;
}

// Counts the records before any date filter. Search and the unfiltered branch of RecordIndex rely
// on this.
int64_t TSpreadGrid::FullCount(int k) const {
    const TDAQData_Info* e = Channel(k);
    if (!e)
        return 0;
    if (const TChData_Info* c = e->HostChannel())
        return c->RecordsHeld();
    if (const auto* n = FullList(e->LPX160()))
        return n->Count();
    if (const auto* m = FullList(e->LPX1600()))
        return m->Count();
    if (const TH4LS_FileList* f = e->H4LS())
        return f->Items ? f->Items->Count() : 0;
    return 0;
}

bool TSpreadGrid::AddChannel(TDAQData_Info* e) {
    if (!Takes(e) || FChannels.Add(e) < 0)
        return false;
    // The filter slot is added only after the channel went in, keeping both lists the same length.
    // It starts without a filter, so a channel added while filtering is on shows all its records
    // until the next Search.
    FFilters.emplace_back();
    FNoColumn = true;
    const int64_t records = FullCount(FChannels.count - 1);
    // The extra row is the header row. Rows only grow here: a channel of 40 records added beside
    // one of 100 leaves 101 rows.
    FRows = std::max(FRows, records + 1);
    if (const TChData_Info* c = e->HostChannel())
        QV_TRACE(0, "TfrmSpread::SetChData", "ChData %s : %d", c->TagName().c_str(), int(records + 1));
    else if (const TH4LS_FileList* f = e->H4LS())
        QV_TRACE(0, "TfrmSpread::SetH4LSData", "ChData %d : %d", f->Address(), int(records + 1));
    return true;
}

bool TSpreadGrid::RemoveChannelOfColumn(int column) {
    if (column <= 0 || column >= ColumnCount())
        return false;
    // Both columns of a pair lead to the same channel: 5 and 6 each give 2.
    const int k = (column - 1) / 2;
    FChannels.Delete(k);
    FFilters.erase(FFilters.begin() + k);
    // Chunks are kept by channel position, and the channels behind the removed one have just moved
    // down by one.
    FCache.Chunks.clear();
    if (FChannels.count == 0)
        FRows = 0;
    return true;
}

// The filtered switch and the time format are not part of the channel list and keep their
// settings.
void TSpreadGrid::Clear() {
    FChannels.Clear();
    FFilters.clear();
    FCache.Chunks.clear();
    FNoColumn = false;
    FRows = 0;
}

bool TSpreadGrid::Search(std::optional<double> start, std::optional<double> end,
                         const std::function<bool(int64_t)>& progress) {
    // Compared in whole milliseconds, so a record stamped at a bound is at it, not a rounding away.
    // A record time beyond the milliseconds of 64 bits (or no number) lies outside every bound.
    auto ms = [](double t) { return RoundTo<int64_t>(t * 86400000.0); };
    // A given bound that does not convert becomes the extreme that no time can pass: nothing is
    // later than INT64_MAX or earlier than INT64_MIN. The 0 for a missing bound is never compared.
    const int64_t low = start ? ms(*start).value_or(INT64_MAX) : 0, high = end ? ms(*end).value_or(INT64_MIN) : 0;
    auto passes = [&](double t) {
        const std::optional<int64_t> at = ms(t);
        return (!start || (at && *at > low)) && (!end || (at && *at < high));
    };
    // The work is done on a copy, so a cancelled search can simply return and leave the grid
    // untouched.
    std::vector<std::optional<std::vector<int64_t>>> filters = FFilters;
    int64_t walked = 0;
    bool any = false;
    int64_t most = 0;
    auto tick = [&](int64_t i) {
        ++walked;
        // Progress is asked at record indexes 65535, 131071 and so on within a channel, so a
        // channel of fewer records does not ask at all. The number passed on is the total walked
        // over the channels so far.
        return !(progress && (i & 0xFFFF) == 0xFFFF && !progress(walked));
    };
    for (int k = 0; k < FChannels.count; ++k) {
        const TDAQData_Info* e = FChannels[k];
        // H4LS files have no filter of their own and do not count towards the new number of rows.
        if (e->Type == stH4LS)
            continue;
        any = true;
        const int64_t count = FullCount(k);
        // An empty channel still counts as searched, so the header row remains. An earlier filter
        // is emptied, since its indexes would point at records that are no longer there.
        if (count == 0) {
            if (filters[size_t(k)])
                filters[size_t(k)]->clear();
            continue;
        }
        std::vector<int64_t> passing;
        // The indexes of the records whose time passes; false when cancelled.
        auto collect = [&]<typename TData>(const TRecordList<TData>& records, auto timeOf) {
            // The walk reads in file order, so the counter i is the record's index in the full
            // list, the same number RecordIndex later hands out.
            auto walk = records.Walk();
            TData d;
            for (int64_t i = 0; walk.Next(d); ++i) {
                if (passes(timeOf(d)))
                    passing.push_back(i);
                if (!tick(i))
                    return false;
            }
            return true;
        };
        const auto recorderTime = [](const auto& d) { return RecorderDateTime(d.Time); };
        try {
            bool going = true;
            if (const TChData_Info* c = e->HostChannel())
                going = collect(*c->Records, [](const TDAQData& d) { return d.Time; });
            else if (const auto* n = FullList(e->LPX160()))
                going = collect(*n, recorderTime);
            else if (const auto* m = FullList(e->LPX1600()))
                going = collect(*m, recorderTime);
            // Cancelling leaves before FFilters and FRows are assigned. A read error instead falls
            // through to the catch and keeps the matches found up to that point.
            if (!going)
                return false;
        } catch (const std::exception&) { // a file that shrank: the records read so far
        }
        most = std::max<int64_t>(most, int64_t(passing.size()));
        filters[size_t(k)] = std::move(passing);
    }
    // The cached chunks can stay, because they are addressed by index in the full record list and
    // a filter does not change those indexes.
    FFilters = std::move(filters);
    FRows = any ? most + 1 : 0;
    return true;
}

// Null means no filter, in which case the records are shown unfiltered. An empty list is
// different: a filter that no record passed.
const std::vector<int64_t>* TSpreadGrid::FilterOf(int k) const {
    if (k < 0 || k >= int(FFilters.size()) || !FFilters[size_t(k)])
        return nullptr;
    return &*FFilters[size_t(k)];
}

namespace {

constexpr int64_t ChunkRecords = 512;

// The shortest time a pattern of the program's formatter tells apart, in milliseconds: a day for
// dates alone, down to a millisecond with "z"; 0 for letters it does not know (nothing is kept).
int64_t PatternUnitMs(const QString& pattern) {
    int64_t unit = 86400000;
    QChar quote;
    for (const QChar c : pattern) {
        // Quoted text is copied literally by the formatter, so an s or z inside quotes must not
        // make the unit finer.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        switch (c.toLower().unicode()) {
        case '\'':
        case '"':
            quote = c;
            break;
        case 'z':
            unit = std::min<int64_t>(unit, 1);
            break;
        case 's':
        case 'c':
        case 't':
            unit = std::min<int64_t>(unit, 1000);
            break;
        case 'n':
        // The letter m also stands for the month in the patterns above; it is counted as minutes,
        // the finer of its readings.
        case 'm':
            unit = std::min<int64_t>(unit, 60000);
            break;
        case 'h':
            unit = std::min<int64_t>(unit, 3600000);
            break;
        case 'd':
        case 'y':
        case 'e':
        case 'g':
            break;
        case 'a':
        case 'p':
        case '/':
        case ':':
            break;
        default:
            // An unknown letter might show something finer than the unit found so far, so reuse is
            // switched off for the whole pattern. Other characters are plain separators.
            if (c.isLetter())
                return 0;
            break;
        }
    }
    return unit;
}

} // namespace

// The result points into the cache, either into a chunk or at Loose, and holds until the next read
// through the same cache. Null means that the record could not be had. Threads therefore need
// separate caches.
const TDAQData* TSpreadGrid::HostRecordOf(int k, const TChData_Info& channel, int64_t index,
                                          TSpreadCellCache& cache) const {
    const auto loose = [&]() -> const TDAQData* {
        const std::optional<TDAQData> d = HostRecord(channel, index);
        if (!d)
            return nullptr;
        cache.Loose = *d;
        return &cache.Loose;
    };
    if (!channel.Records)
        return nullptr;
    if (k < 0)
        return loose();
    if (cache.Chunks.size() <= size_t(k))
        cache.Chunks.resize(size_t(k) + 1);
    TSpreadCellCache::TRecordChunk& chunk = cache.Chunks[size_t(k)];
    const TRecordList<TDAQData>* list = channel.Records.get();
    // A chunk serves a read only if it came from this very list and spans the index; a channel
    // whose list was replaced is read afresh.
    if (chunk.List != list || index < chunk.First || index >= chunk.First + int64_t(chunk.Records.size())) {
        chunk.List = list;
        chunk.First = -1;
        // Chunks begin at multiples of 512. Index 1300 in a list of 1400 records gives first 1024
        // and count 376, the rest of the list.
        const int64_t first = index / ChunkRecords * ChunkRecords;
        const int64_t count = std::min(ChunkRecords, list->Count() - first);
        if (index < 0 || count <= 0)
            return nullptr;
        chunk.Records.resize(size_t(count));
        try {
            // Read may deliver fewer records than asked for; cutting the vector to that number
            // keeps unfilled records from being shown.
            chunk.Records.resize(size_t(list->Read(first, count, chunk.Records.data())));
        } catch (const std::exception&) { // a file that shrank: read the records one by one
            // The emptied chunk cannot match a later index, so the next call tries the block again
            // before falling back to a single record.
            chunk.Records.clear();
            return loose();
        }
        chunk.First = first;
        // The short read ended before the wanted record.
        if (index >= chunk.First + int64_t(chunk.Records.size()))
            return nullptr;
    }
    return &chunk.Records[size_t(index - chunk.First)];
}

void TSpreadGrid::KeepTimeOf(double dateTime, TSpreadCellCache& cache) const {
    // A cache may belong to an export and miss SetTimeFormat, so the change of pattern is noticed
    // here by its version. Resetting the key keeps a text in the old pattern from matching.
    if (cache.PatternVersion != FPatternVersion) {
        cache.PatternVersion = FPatternVersion;
        cache.UnitMs = PatternUnitMs(FPattern);
        cache.Key = INT64_MIN;
    }
    int64_t key = INT64_MIN; // a text of its own every time
    // Up to 1e7 days the product stays near 8.6e14 milliseconds, well inside 64 bits. Times
    // outside, or patterns with unit 0, keep the INT64_MIN key and are formatted on each call.
    if (cache.UnitMs > 0 && std::isfinite(dateTime) && std::fabs(dateTime) <= 1e7) {
        // the moment in whole milliseconds, as the formatter takes it
        const int64_t ms = std::llround(dateTime * 86400000.0);
        // Division rounds down for negative times too. With a unit of 60000, -1 ms gives -60000 /
        // 60000 = -1; plain division would give 0 and share the text of the first minute after
        // zero.
        key = (ms >= 0 ? ms : ms - cache.UnitMs + 1) / cache.UnitMs;
        if (key == cache.Key)
            return;
    }
    cache.Key = key;
    cache.Text = TimeText(dateTime, FPattern);
    // Both forms are made together, so CellTextOf and the UTF-8 exports can use the same key.
    cache.Utf8 = cache.Text.toStdString();
}

void TSpreadGrid::SetTimeFormat(int index) {
    FTimeFormat = index;
    // A negative index takes the first pattern, while TimeFormat still reports the number as
    // given.
    FPattern =
        index >= SpreadTimeFormats ? FUserFormat : QString::fromLatin1(SpreadTimeFormat[std::max(index, 0)]);
    ++FPatternVersion;
}

void TSpreadGrid::SetUserFormat(const QString& pattern) {
    FUserFormat = pattern;
    // Applying the current choice again puts the new pattern into use at once when the user format
    // is selected; otherwise the same built-in pattern is set anew.
    SetTimeFormat(FTimeFormat);
}

void TSpreadGrid::RowUtf8(int64_t row, const std::vector<int>& columns, std::vector<std::string>& out,
                          TSpreadCellCache& cache) const {
    // Resizing leaves strings that are already there in place, so their storage is used again from
    // row to row.
    out.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = columns[i];
        // a host channel's time column with its value column next
        if (row > 0 && column > 0 && (column - 1) % 2 == 0 && i + 1 < columns.size() &&
            columns[i + 1] == column + 1) {
            // The pair is taken together only if the value column directly follows its time column
            // in the request; any other order goes through CellUtf8 cell by cell.
            const int k = (column - 1) / 2;
            const TDAQData_Info* e = Channel(k);
            if (const TChData_Info* c = e ? e->HostChannel() : nullptr) {
                const int64_t index = RecordIndex(k, row);
                const TDAQData* d = index < 0 ? nullptr : HostRecordOf(k, *c, index, cache);
                if (!d) {
                    out[i].clear();
                    out[i + 1].clear();
                } else {
                    // Keeping the time does not touch the chunks or Loose, so d is still valid for
                    // the value below.
                    KeepTimeOf(d->Time, cache);
                    out[i] = cache.Utf8;
                    out[i + 1] = HostValueUtf8(*c, *d);
                }
                // The value cell at i + 1 is already filled, so the loop must step over it as
                // well.
                ++i;
                continue;
            }
        }
        CellUtf8(row, column, out[i], cache);
    }
}

// Must give the same text as CellTextOf for every cell; a change to the host branch there has to
// be repeated here and in RowUtf8.
void TSpreadGrid::CellUtf8(int64_t row, int column, std::string& out, TSpreadCellCache& cache) const {
    // the host channels' data rows, the bulk of every export, without a QString between
    if (column > 0 && row > 0) {
        const int k = (column - 1) / 2;
        const TDAQData_Info* e = Channel(k);
        if (const TChData_Info* c = e ? e->HostChannel() : nullptr) {
            const int64_t index = RecordIndex(k, row);
            const TDAQData* d = index < 0 ? nullptr : HostRecordOf(k, *c, index, cache);
            if (!d) {
                out.clear();
            } else if ((column - 1) % 2 == 0) {
                KeepTimeOf(d->Time, cache);
                out = cache.Utf8;
            } else {
                out = HostValueUtf8(*c, *d);
            }
            return;
        }
    }
    if (column == 0 && row > 0) {
        out = std::to_string(row);
        return;
    }
    // Header cells, recorders and H4LS files take the general path through a QString.
    out = CellTextOf(row, column, cache).toStdString();
}

// With a filter holding 4 and 9, row 2 gives 9 and row 3 gives -1. Without one, row 3 gives index
// 2 as long as the channel has three records.
int64_t TSpreadGrid::RecordIndex(int k, int64_t row) const {
    const TDAQData_Info* e = Channel(k);
    if (!e || row < 1)
        return -1;
    const int64_t at = row - 1;
    // While filtering is on, a channel that has no filter yet falls through to its full list, as
    // H4LS files do.
    if (FFiltered && e->Type != stH4LS)
        if (const std::vector<int64_t>* filter = FilterOf(k))
            return at < int64_t(filter->size()) ? (*filter)[size_t(at)] : -1;
    return at < FullCount(k) ? at : -1;
}

QString TSpreadGrid::ColumnTitle(int column) const {
    if (column == 0)
        return FNoColumn ? QStringLiteral("No") : QString();
    const TDAQData_Info* e = Channel((column - 1) / 2);
    if (!e)
        return {};
    return (column - 1) % 2 == 0 ? SpreadFileTitle(*e) : SpreadChannelTitle(*e);
}

QString TSpreadGrid::CellTextOf(int64_t row, int column, TSpreadCellCache& cache) const {
    if (column == 0)
        return row > 0 ? QString::number(row) : QString();
    const int k = (column - 1) / 2;
    const TDAQData_Info* e = Channel(k);
    if (!e || row < 0)
        return {};
    const bool time = (column - 1) % 2 == 0;
    if (const TChData_Info* c = e->HostChannel()) {
        if (row == 0) {
            if (time) {
                QString t = Text(c->DeviceName()) + QLatin1Char('/') + QString::number(c->Address());
                if (t.size() < 16)
                    t += QLatin1String(EightBlanks);
                return t;
            }
            const std::string unit = c->Unit();
            return unit.empty() ? QLatin1String(EightBlanks) : Text(unit);
        }
        const int64_t index = RecordIndex(k, row);
        if (index < 0)
            return {};
        const TDAQData* d = HostRecordOf(k, *c, index, cache);
        if (!d)
            return {};
        // The comma matters: KeepTimeOf first brings the cached text up to this record's time,
        // then that text is returned.
        return time ? (KeepTimeOf(d->Time, cache), cache.Text) : HostValue(*c, *d);
    }
    if (e->Type == stLPX160 || e->Type == stLPX1600) {
        if (row == 0) {
            if (time)
                return {};
            const int unit = LpxView(*e).Entry.Unit;
            // A unit number past the table has no text and shows blanks.
            if (unit >= RecorderUnits)
                return QLatin1String(EightBlanks);
            return Text(RecorderUnitText(unit, TRecorderTextVariant::Windows));
        }
        const int64_t index = RecordIndex(k, row);
        if (index < 0)
            return {};
        if (time) {
            const std::optional<uint32_t> seconds = LpxTime(*e, index);
            return seconds ? (KeepTimeOf(RecorderDateTime(*seconds), cache), cache.Text) : QString();
        }
        const std::optional<TLpxSample> s = LpxSample(*e, index);
        if (!s)
            return {};
        // Values that do not convert are handled before RecorderCodeText sees them.
        if (!Truncated(s->Value)) {
            const TLpxView v = LpxView(*e);
            if (e->Type == stLPX160)
                QV_TRACE(2, "TfrmSpread::vstGetText", "LPX160 Data : %d", v.Slot);
            else
                QV_TRACE(2, "TfrmSpread::vstGetText", "LPX1600 Data : %d", v.Slot);
            return QStringLiteral("+NAN");
        }
        // A value that is a recorder code shows that code's text; an empty result means an
        // ordinary measurement, formatted with the channel's decimals.
        const std::string code = RecorderCodeText(s->Value);
        if (!code.empty())
            return Text(code);
        return Text(FixedText(double(s->Value), LpxView(*e).Entry.Decimals, 10));
    }
    if (const TH4LS_FileList* f = e->H4LS()) {
        if (row == 0) {
            if (!time)
                return H4lsHeaderValue(*f);
            const std::array<int, 6> s = f->Start();
            // The century is literal and the rest padded to two digits: year 2024 gives 24 and so
            // "2024".
            return QString::asprintf("20%.02d.%.02d.%.02d", s[0] - 2000, s[1], s[2]);
        }
        const int64_t index = RecordIndex(k, row);
        if (index < 0)
            return {};
        if (time) {
            const std::array<int, 6> s = f->Start();
            const QDateTime start(QDate(s[0], s[1], s[2]), QTime(s[3], s[4], s[5]));
            if (!start.isValid())
                return {};
            // H4LS times are not stored per record but follow from the start and the interval.
            // With an interval of 10, row 4 lies 30 seconds after the start. H4LS rows are not
            // filtered, so row - 1 is the record index.
            return FormatDateTime(QLatin1String(H4lsTimePattern),
                                  start.addSecs(qint64(f->Interval()) * (row - 1)));
        }
        try {
            return H4lsValue(f->Items->At(index).Value());
        } catch (const std::exception&) {
            return {};
        }
    }
    return {};
}

// Lines up with the texts of CellTextOf: the same row and column arithmetic, and an index of -1
// yields a plain cell. It reads through the grid's own FCache, so it must not run beside another
// user of that cache.
TSpreadLook TSpreadGrid::CellLook(int64_t row, int column) const {
    TSpreadLook look;
    if (column <= 0 || row < 0)
        return look;
    const int k = (column - 1) / 2;
    const TDAQData_Info* e = Channel(k);
    if (!e)
        return look;
    const bool time = (column - 1) % 2 == 0;
    const bool recorder = e->Type == stLPX160 || e->Type == stLPX1600;
    if (row == 0) {
        look.HeaderGradient = time;
        look.AlarmTitle = !time && recorder;
        return look;
    }
    if (time) {
        look.TimeFill = true;
        return look;
    }
    const int64_t index = RecordIndex(k, row);
    if (index < 0)
        return look;
    if (const TChData_Info* c = e->HostChannel()) {
        const TDAQData* d = HostRecordOf(k, *c, index, FCache);
        // A text shown in place of a value is red; a communication failure is not, although its
        // cell shows a text as well.
        look.Red = d && d->State != 0 && d->Decimals == DAQTextInPlaceOfValue;
    } else if (recorder) {
        if (const std::optional<TLpxSample> s = LpxSample(*e, index)) {
            // The conversion test comes first, so a "+NAN" cell is not red and its value does not
            // reach RecorderValueCode.
            look.Red = Truncated(s->Value) && RecorderValueCode(s->Value) != 0;
            if (s->Group != 0)
                look.Alarms = std::array<bool, 4>{bool(s->Group & 1), bool(s->Group & 2), bool(s->Group & 4),
                                                  bool(s->Group & 8)};
        }
    } else if (const TH4LS_FileList* f = e->H4LS()) {
        try {
            const uint16_t v = f->Items->At(index).Value();
            // The two error values are red; 65535, which shows as blanks, is not.
            look.Red = v == 30000 || v == 31000;
        } catch (const std::exception&) {
        }
    }
    return look;
}

QString TSpreadGrid::AlarmHint(int64_t row, int column) const {
    if (row < 1 || column <= 0 || (column - 1) % 2 == 0)
        return {};
    const int k = (column - 1) / 2;
    const TDAQData_Info* e = Channel(k);
    if (!e || (e->Type != stLPX160 && e->Type != stLPX1600))
        return {};
    const int64_t index = RecordIndex(k, row);
    if (index < 0)
        return {};
    const std::optional<TLpxSample> s = LpxSample(*e, index);
    // No alarm bit set means no hint, so a hint that opens has at least one line.
    if (!s || s->Group == 0)
        return {};
    const TLpxView v = LpxView(*e);
    const TLpxModel& model = ModelOf(e->Type);
    QStringList lines;
    for (int n = 1; n <= 4; ++n) {
        // Bit n - 1 belongs to alarm n: a group of 5 (binary 0101) gives lines for AL1 and AL3.
        if (!(s->Group >> (n - 1) & 1))
            continue;
        int32_t kind = 0;
        // The header holds four kinds of four bytes for each channel in turn. Channel 2, alarm 3
        // lies 4 * (8 + 2) = 40 bytes past AlarmKindOffset.
        const size_t at = size_t(model.AlarmKindOffset + 4 * (4 * v.Channel + n - 1));
        // With a missing or too short header the kind stays 0, and the line reads "Off" rather
        // than being dropped.
        if (v.Header && at + 4 <= v.Header->size())
            kind = LeI32(v.Header->data() + at);
        lines << QStringLiteral("AL%1:%2").arg(n).arg(AlarmKindText(e->Type, kind));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace lens
