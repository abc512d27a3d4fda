// A table written to a file in one of four formats, row by row as its source gives them, so that
// no format builds the whole text in memory: tab-separated text, CSV (RFC 4180, fields with a
// comma, a quote or a line break quoted), HTML declaring its charset, and RTF with every character
// beyond ASCII as \uN?. All UTF-8 without a BOM; lines end with CR LF. The file is written under a
// temporary name and renamed when whole, so a failed or cancelled export leaves no file and an
// earlier file of that name as it was.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace lens {

enum class TTableFormat : int { Text = 0, Csv = 1, Html = 2, Rtf = 3 };

struct TTableFormatRow {
    TTableFormat Format;
    const char* Extension; // ".txt"
    const char* Filter;    // "Text File(*.txt)|*.txt"
};
// The row of a save menu item's tag (0 to 3); other tags give the text row.
const TTableFormatRow& TableFormatRow(int tag);
// The name as chosen, or with the format's extension appended when it has none.
QString WithFormatExtension(const QString& path, TTableFormat format);

// Where an export takes its rows from: the column titles first, then the rows in order.
class TTableSource {
public:
    virtual ~TTableSource() = default;
    virtual QStringList Header() = 0;
    // The number of rows when known, else -1.
    virtual qint64 Total() = 0;
    // The next row; false after the last. A failure throws with its reason.
    virtual bool Next(QStringList& row) = 0;
    // The next row as UTF-8 fields (the text and CSV exports take this); by default Next's.
    virtual bool NextUtf8(std::vector<std::string>& row);
};

// A row of the text or CSV format: the fields (columns of them) between delimiters, a field with
// the delimiter, a quote or a line break quoted with its quotes doubled, CR LF at the end.
void AppendDelimitedRow(std::string& out, const std::vector<std::string>& fields, size_t columns,
                        char delimiter);

// The rows of a source that can read them on several threads at once, a block at a time: the
// text and CSV exports then format blocks on worker threads while they write the ones done, in
// order. The source must not change until the export returns.
class TTableBlocks {
public:
    virtual ~TTableBlocks() = default;
    // Appends rows [first, first + count) to out as the format's lines (AppendDelimitedRow), read
    // with reader worker of the export's workers (each worker calls with its own number only); a
    // failure throws with its reason.
    virtual void Format(int worker, int64_t first, int64_t count, char delimiter, std::string& out) = 0;
};
// The worker threads a block export uses: the processors this process may run on, 1 to 8.
int ExportWorkers();

struct TExportOutcome {
    bool Written = false;
    bool Cancelled = false;
    qint64 Rows = 0; // rows taken from the source
    QString Error;
};

// Writes the table; progress (when set) hears the rows done every ProgressStep rows and at the end,
// and cancels the export by returning false.
inline constexpr int ProgressStep = 1000;
// With blocks (the text and CSV formats), the rows are formatted by blocks on ExportWorkers()
// threads; progress then hears the rows written after each block.
TExportOutcome ExportTable(const QString& path, TTableFormat format, TTableSource& source,
                           const std::function<bool(qint64 done)>& progress = {},
                           TTableBlocks* blocks = nullptr);

} // namespace lens
