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

    void SetTimeFormat(int index) { FTimeFormat = index; }
    int TimeFormat() const { return FTimeFormat; }
    void SetUserFormat(const QString& pattern) { FUserFormat = pattern; }
    const QString& UserFormat() const { return FUserFormat; }
    QString TimePattern() const;

    TTList<TDAQData_Info*>& Channels() { return FChannels; }
    int ChannelCount() const { return FChannels.count; }
    TDAQData_Info* Channel(int k) const { return k >= 0 && k < FChannels.count ? FChannels[k] : nullptr; }
    // Whether the row-number column exists (from the first channel until Clear).
    bool HasNoColumn() const { return FNoColumn; }
    void EnsureNoColumn() { FNoColumn = true; }
    int ColumnCount() const { return FNoColumn ? 1 + 2 * FChannels.count : 0; }
    int64_t RowCount() const { return FRows; }

    QString ColumnTitle(int column) const;
    QString CellText(int64_t row, int column) const;
    TSpreadLook CellLook(int64_t row, int column) const;
    // The hint lines of a click on a cell ("AL1:PV.Hi" ...), joined by line feeds; empty where
    // no hint opens.
    QString AlarmHint(int64_t row, int column) const;

private:
    // The record index of row r of channel k in the list the cells read; -1 beyond its records.
    int64_t RecordIndex(int k, int64_t row) const;
    int64_t FullCount(int k) const;

    TTList<TDAQData_Info*> FChannels;                          // pointers into the channel list
    std::vector<std::optional<std::vector<int64_t>>> FFilters; // parallel to the channels
    bool FNoColumn = false;
    int64_t FRows = 0;
    bool FFiltered = false;
    int FTimeFormat = 0;
    QString FUserFormat;
};

} // namespace lens

Q_DECLARE_METATYPE(lens::TSpreadLook)
