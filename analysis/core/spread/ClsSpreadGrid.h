// The spreadsheet's grid without widgets: the channel list in column order, the row count, the
// window's own date filter (per channel the indices of the records that pass) and every cell
// computed when asked: texts, red values, the header row's gradient, the recorder alarm digits
// and the alarm hint. Column 0 is the row number; channel k has its time column 2k+1 and its value
// column 2k+2; row 0 describes each channel, row r shows record r - 1. Nothing is stored per cell
// and the loaded records are never changed.
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ClsDataSources.h"
#include "TTList.h"

namespace lens {

inline constexpr int SpreadTimeFormats = 8;
// The time patterns of the time-format choice 0 to 7; 8 and more is the user format.
extern const char* const SpreadTimeFormat[SpreadTimeFormats];
// The H4LS time column's one pattern.
inline constexpr const char* H4lsTimePattern = "hh:nn:ss";
inline constexpr const char* CommFailText = "comm fail!";

// The title of a channel's value column: the tag or recorder channel name, followed by eight
// blanks when at most 15 characters long; an H4LS file's channel number.
QString SpreadChannelTitle(const TDAQData_Info& channel);
// The title of its time column: the source file's name without its folder.
QString SpreadFileTitle(const TDAQData_Info& channel);
// The alarm kind text of a recorder model ("PV.Hi"); a kind outside the table as its number.
QString AlarmKindText(int32_t type, int32_t kind);

// What a cell shows beyond its text.
struct TSpreadLook {
    bool Red = false;
    bool HeaderGradient = false;               // row 0, time column: white to green, white text
    bool TimeFill = false;                     // data rows, time column: light blue
    bool AlarmTitle = false;                   // row 0, recorder value column: "Alarm"
    std::optional<std::array<bool, 4>> Alarms; // a recorder record with at least one alarm set
};

// What reading cells keeps between them: each channel's chunk of records around the last read (a
// row's time and value, the next rows of a page or an export take the same read) and the last
// time text (a row's channels logged together, the minutes of a pattern without seconds, share
// it). The grid has its own; an export that reads rows on several threads gives each its own.
struct TSpreadCellCache {
    struct TRecordChunk {
        const TRecordList<TDAQData>* List = nullptr;
        int64_t First = -1;
        std::vector<TDAQData> Records;
    };
    std::vector<TRecordChunk> Chunks; // by channel position
    TDAQData Loose{};                 // a record read on its own
    int PatternVersion = -1;
    int64_t UnitMs = 0; // 0: the pattern is not understood, nothing is kept
    int64_t Key = INT64_MIN;
    QString Text;
    std::string Utf8;
};

class TSpreadGrid {
public:
    // Channels the spreadsheet takes: host, LPX160, LPX1600 channel nodes and H4LS files.
    static bool Takes(const TDAQData_Info* entry);

    // Appends a channel (its column pair) and grows the rows to its record count + 1; false
    // (nothing changed) for an entry that is not taken.
    bool AddChannel(TDAQData_Info* entry);
    // Removes the channel of a focused column (time or value); false for column 0 or outside.
    // Removing the last channel removes the rows; otherwise they stay.
    bool RemoveChannelOfColumn(int column);
    // Removes every channel, the row-number column and the rows.
    void Clear();

    // The date filter: a record passes when later than start (when given) and earlier than end
    // (when given), both strict. Rebuilds the rows: 1 + the most records passing of a host or
    // recorder channel, none when only H4LS files are shown. Progress hears the records walked
    // and cancels (false) with the filters and rows as they were.
    bool Search(std::optional<double> start, std::optional<double> end,
                const std::function<bool(int64_t walked)>& progress = {});
    // While set, the cells read the filtered lists (of channels that have one).
    void SetFiltered(bool filtered) { FFiltered = filtered; }
    bool Filtered() const { return FFiltered; }
    // The filter of channel k (null when it has none).
    const std::vector<int64_t>* FilterOf(int k) const;

    void SetTimeFormat(int index);
    int TimeFormat() const { return FTimeFormat; }
    void SetUserFormat(const QString& pattern);
    const QString& UserFormat() const { return FUserFormat; }
    const QString& TimePattern() const { return FPattern; }

    TTList<TDAQData_Info*>& Channels() { return FChannels; }
    int ChannelCount() const { return FChannels.count; }
    TDAQData_Info* Channel(int k) const { return k >= 0 && k < FChannels.count ? FChannels[k] : nullptr; }
    // Whether the row-number column exists (from the first channel until Clear).
    bool HasNoColumn() const { return FNoColumn; }
    void EnsureNoColumn() { FNoColumn = true; }
    int ColumnCount() const { return FNoColumn ? 1 + 2 * FChannels.count : 0; }
    int64_t RowCount() const { return FRows; }

    QString ColumnTitle(int column) const;
    QString CellText(int64_t row, int column) const { return CellTextOf(row, column, FCache); }
    // The same text as UTF-8 into out (its storage kept): the exports write millions of cells,
    // and may read them on several threads at once, each with a cache of its own (the grid not
    // changed meanwhile).
    void CellUtf8(int64_t row, int column, std::string& out) const { CellUtf8(row, column, out, FCache); }
    void CellUtf8(int64_t row, int column, std::string& out, TSpreadCellCache& cache) const;
    // The cells of a row in these columns, as CellUtf8 gives them; a host channel's time and value
    // side by side take one read of the record.
    void RowUtf8(int64_t row, const std::vector<int>& columns, std::vector<std::string>& out,
                 TSpreadCellCache& cache) const;
    TSpreadLook CellLook(int64_t row, int column) const;
    // The hint lines of a click on a cell ("AL1:PV.Hi" ...), joined by line feeds; empty where
    // no hint opens.
    QString AlarmHint(int64_t row, int column) const;

private:
    // The record index of row r of channel k in the list the cells read; -1 beyond its records.
    int64_t RecordIndex(int k, int64_t row) const;
    int64_t FullCount(int k) const;
    QString CellTextOf(int64_t row, int column, TSpreadCellCache& cache) const;
    // Host record index of channel k, read through the cache's chunk of its neighbours; none when
    // the file no longer holds it.
    const TDAQData* HostRecordOf(int k, const TChData_Info& channel, int64_t index,
                                 TSpreadCellCache& cache) const;
    // The cache's time text made that of dateTime in the pattern (when it is not already).
    void KeepTimeOf(double dateTime, TSpreadCellCache& cache) const;

    mutable TSpreadCellCache FCache;
    int FPatternVersion = 0;

    TTList<TDAQData_Info*> FChannels;                          // pointers into the channel list
    std::vector<std::optional<std::vector<int64_t>>> FFilters; // parallel to the channels
    bool FNoColumn = false;
    int64_t FRows = 0;
    bool FFiltered = false;
    int FTimeFormat = 0;
    QString FUserFormat;
    QString FPattern = QString::fromLatin1(SpreadTimeFormat[0]);
};

} // namespace lens

Q_DECLARE_METATYPE(lens::TSpreadLook)
