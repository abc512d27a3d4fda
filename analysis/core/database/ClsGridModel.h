// The database grid's rows: a table model over a statement on a module's connection. A single
// SELECT is counted first (so the row count is known) and read in blocks of rows on demand by a
// forward-only cursor that reads on from where it stands and starts again at the block asked for
// only on a jump; no more than a bounded number of blocks is kept, so a table of millions of rows
// scrolls end to end in bounded memory. Any other statement is the user's own: it runs once as
// given and the model shows what it returns. Main thread only, as the connection.
#pragma once
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClsDBTypes.h"
#include "ClsReportRows.h"
#include "ClsTableExport.h"

namespace lens {

class TDBModule;

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int BlockRows = 256;
    static constexpr int KeptBlocks = 32;
    // A jump of more blocks than this past the cursor starts it again there.
    static constexpr int ReadOnBlocks = 8;

    explicit TGridModel(QObject* parent = nullptr);
    ~TGridModel() override;

    // Shows the statement's rows; EDatabase with the driver's text when it cannot run. A single
    // SELECT is counted and paged; another statement runs once, as given.
    void Open(TDBModule& module, const std::string& sql);
    void Clear();

    bool Paged() const { return FPaged; }
    const std::string& Statement() const { return FSql; }
    // Rows changed by a statement that returns none (-1 when the driver cannot tell).
    int RowsAffected() const { return FAffected; }
    QStringList Header() const { return FHeader; }
    // A row's cells as texts (read through the blocks); empty outside the rows.
    QStringList RowTexts(int row) const;
    // The blocks kept now, and the most ever kept (bounded by KeptBlocks).
    int KeptBlockCount() const { return int(FBlocks.size()); }
    int MostKeptBlocks() const { return FMostKept; }
    // How often the cursor was started (a jump) since Open.
    int CursorStarts() const { return FCursorStarts; }
    // The last error of a read while the view painted, empty when none.
    const QString& ReadError() const { return FReadError; }

    // The rows from the first with a cursor of their own, for an export (header first); the rest
    // of a statement that is not a single SELECT is read into the model first.
    std::unique_ptr<TTableSource> ExportSource();
    // The column titles and then the rows, for the grid's print-out.
    std::unique_ptr<TReportRows> ReportRows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A block could not be read while the view asked for it.
    void ReadFailed(const QString& error);

private:
    using TRow = std::vector<QVariant>;
    using TBlock = std::vector<TRow>;
    const TBlock* Block(int index) const;
    void ReadBlock(int index, TBlock& block) const;
    void StartCursor(int row) const;
    static TRow RowOf(const QSqlQuery& query, int columns);

    QSqlDatabase FDatabase;
    TProviderRoute FRoute = TProviderRoute::Sqlite;
    std::string FSql;
    QStringList FHeader;
    bool FPaged = false;
    int FRows = 0;
    int FAffected = -1;
    // paged: the cursor and the kept blocks, least recently used first
    mutable QSqlQuery FCursor;
    mutable int FCursorRow = -1; // the row the cursor gives next; -1 when not started
    mutable std::unordered_map<int, TBlock> FBlocks;
    mutable std::list<int> FUse;
    mutable int FMostKept = 0;
    mutable int FCursorStarts = 0;
    mutable QString FReadError;
    // other statements: their rows as read so far
    QSqlQuery FResult;
    std::vector<TRow> FResultRows;
    bool FResultMore = false;
};

} // namespace lens
