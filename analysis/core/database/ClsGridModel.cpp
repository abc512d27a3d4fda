/*
 * Feeds a table view from an SQL statement in one of two modes, chosen by Open. A plain SELECT is
 * wrapped in a COUNT and then read lazily: data and RowTexts go through Block, which serves a kept
 * block or has ReadBlock move the cursor, and StartCursor runs the query when the cursor cannot
 * simply read on. Other statements run once, and fetchMore moves their rows into FResultRows in
 * batches. The reading methods are const yet change the mutable cursor and block cache, so asking
 * for a cell may run a query.
 */
#include "ClsGridModel.h"

#include <QMetaObject>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <limits>

#include "ClsDBModule.h"
#include "ClsSqlText.h"

namespace lens {

namespace {

QString GridText(const std::string& text) {
    return QString::fromStdString(text);
}

// SQL NULL becomes an empty text, so in the grid and in an export it looks the same as an empty
// string.
QString CellText(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// The ODBC routes are left out because their drivers speak differing SQL dialects, and not all of
// them know LIMIT and OFFSET.
bool PagesByLimit(TProviderRoute route) {
    return route == TProviderRoute::Sqlite || route == TProviderRoute::Postgres || route == TProviderRoute::MySql;
}

[[noreturn]] void FailQuery(const char* what, const QSqlQuery& query) {
    const QString text = query.lastError().text().trimmed();
    throw EDatabase(std::string(what) + (text.isEmpty() ? std::string() : ": " + text.toStdString()));
}

// A single SELECT read once from its first row, with a cursor of its own.
class TStatementRows : public TTableSource {
public:
    // Nothing runs here; the query starts at the first Next. The total is the count made by Open,
    // so the rows delivered can differ from it when the table has changed since.
    TStatementRows(QSqlDatabase database, const std::string& sql, QStringList header, qint64 total)
        : FQuery(database), FSql(sql), FHeader(std::move(header)), FTotal(total) {}
    QStringList Header() override { return FHeader; }
    qint64 Total() override { return FTotal; }
    bool Next(QStringList& row) override {
        if (!FStarted) {
            // Set before exec, so a statement that failed is not run again by a later Next.
            FStarted = true;
            FQuery.setForwardOnly(true);
            if (!FQuery.exec(GridText(FSql)))
                FailQuery("The statement cannot be run", FQuery);
        }
        if (!FQuery.next())
            return false;
        row.clear();
        for (int i = 0; i < FHeader.size(); ++i)
            row.append(CellText(FQuery.value(i)));
        return true;
    }

private:
    QSqlQuery FQuery;
    std::string FSql;
    QStringList FHeader;
    qint64 FTotal;
    bool FStarted = false;
};

// Rows the model holds (a statement other than a single SELECT).
class TKeptRows : public TTableSource {
public:
    // Keeps a reference, not a copy: the model must outlive the source, and a Clear or Open in
    // between changes what it delivers.
    explicit TKeptRows(const TGridModel& model) : FModel(model) {}
    QStringList Header() override { return FModel.Header(); }
    qint64 Total() override { return FModel.rowCount(); }
    bool Next(QStringList& row) override {
        if (FRow >= FModel.rowCount())
            return false;
        row = FModel.RowTexts(FRow++);
        return true;
    }

private:
    const TGridModel& FModel;
    int FRow = 0;
};

// The column titles, then the rows.
class TGridReportRows : public TReportRows {
public:
    explicit TGridReportRows(const TGridModel& model) : FModel(model) {}
    // One more than the model's rows, for the titles: with 3 rows, row 0 gives the header and rows
    // 1 to 3 give model rows 0 to 2.
    int Count() const override { return FModel.rowCount() + 1; }
    QStringList Fields(int row) const override { return row == 0 ? FModel.Header() : FModel.RowTexts(row - 1); }

private:
    const TGridModel& FModel;
};

} // namespace

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent) {}

TGridModel::~TGridModel() = default;

void TGridModel::Clear() {
    beginResetModel();
    // The queries are dropped before the connection handle further down, since Qt expects no query
    // to be left on a connection when it is removed.
    FCursor = QSqlQuery();
    FCursorRow = -1;
    FBlocks.clear();
    FUse.clear();
    FMostKept = 0;
    FCursorStarts = 0;
    FReadError.clear();
    FResult = QSqlQuery();
    FResultRows.clear();
    FResultMore = false;
    FHeader.clear();
    FSql.clear();
    FPaged = false;
    FRows = 0;
    FAffected = -1;
    FDatabase = QSqlDatabase();
    endResetModel();
}

void TGridModel::Open(TDBModule& module, const std::string& sql) {
    Clear();
    if (!module.Connected())
        throw EDatabase("The database is not connected.");
    beginResetModel();
    try {
        FDatabase = module.Database();
        FRoute = module.Provider() ? module.Provider()->Route : TProviderRoute::Sqlite;
        if (module.IsPlainSelect(sql)) {
            FSql = SelectBody(sql, BackslashEscapesOf(FRoute));
            for (const TDBField& field : module.StatementFields(sql))
                FHeader.append(GridText(field.Name));
            QSqlQuery count(FDatabase);
            count.setForwardOnly(true);
            // The line break before the closing parenthesis keeps a trailing -- comment in the
            // statement from swallowing it.
            if (!count.exec(GridText("SELECT COUNT(*) FROM (\n" + FSql + "\n) lens_count")) || !count.next())
                FailQuery("The rows of the statement cannot be counted", count);
            // Qt counts model rows in int, so a larger count is cut to 2147483647.
            FRows = int(std::min<qlonglong>(count.value(0).toLongLong(), std::numeric_limits<int>::max()));
            FPaged = true;
        } else {
            // The user's own statement, run once as typed.
            FSql = sql;
            FResult = QSqlQuery(FDatabase);
            FResult.setForwardOnly(true);
            if (!FResult.exec(GridText(sql)))
                FailQuery("The statement cannot be run", FResult);
            if (FResult.isSelect()) {
                const QSqlRecord record = FResult.record();
                for (int i = 0; i < record.count(); ++i)
                    FHeader.append(record.fieldName(i));
                FResultMore = true;
            } else {
                FAffected = FResult.numRowsAffected();
                FResult = QSqlQuery();
            }
        }
    } catch (...) {
        // The reset has to be ended on this path too, or attached views would stay in the middle
        // of it.
        FHeader.clear();
        FRows = 0;
        FPaged = false;
        FResult = QSqlQuery();
        endResetModel();
        throw;
    }
    endResetModel();
    // Comes after endResetModel, because fetchMore announces inserted rows and that must not
    // happen within a reset.
    if (FResultMore)
        fetchMore({});
}

TGridModel::TRow TGridModel::RowOf(const QSqlQuery& query, int columns) {
    TRow row;
    row.reserve(size_t(columns));
    for (int i = 0; i < columns; ++i)
        row.push_back(query.value(i));
    return row;
}

// Leaves FCursorRow at the row the cursor yields next: the asked row where LIMIT and OFFSET work,
// else 0, from where ReadBlock skips forward.
void TGridModel::StartCursor(int row) const {
    ++FCursorStarts;
    FCursor = QSqlQuery(FDatabase);
    FCursor.setForwardOnly(true);
    if (PagesByLimit(FRoute)) {
        if (!FCursor.prepare(GridText("SELECT * FROM (\n" + FSql + "\n) lens_page LIMIT ? OFFSET ?")))
            FailQuery("The rows of the statement cannot be read", FCursor);
        // The limit reaches to the counted end, not over one block, so the same cursor can read on
        // through the blocks that follow. With 1000 rows and a start at 512 it is LIMIT 488 OFFSET
        // 512.
        FCursor.addBindValue(std::max(1, FRows - row));
        FCursor.addBindValue(row);
        if (!FCursor.exec())
            FailQuery("The rows of the statement cannot be read", FCursor);
        FCursorRow = row;
    } else {
        // Without LIMIT and OFFSET the statement is read from its start.
        if (!FCursor.exec(GridText(FSql)))
            FailQuery("The rows of the statement cannot be read", FCursor);
        FCursorRow = 0;
    }
}

void TGridModel::ReadBlock(int index, TBlock& block) const {
    const int start = index * BlockRows;
    // A forward-only cursor cannot go back, so an earlier start needs a new one. With the cursor
    // at row 256, block 9 (start 2304) is reached by skipping 2048 rows, while block 10 (start
    // 2560) starts it again.
    if (FCursorRow < 0 || start < FCursorRow || start > FCursorRow + ReadOnBlocks * BlockRows)
        StartCursor(start);
    const int columns = int(FHeader.size());
    while (FCursorRow < start) {
        if (!FCursor.next()) {
            // The result ended before the block began: the block stays empty, and -1 makes the
            // next read start anew.
            FCursorRow = -1;
            return;
        }
        ++FCursorRow;
    }
    const int end = std::min(FRows, start + BlockRows);
    block.reserve(size_t(end - start));
    while (FCursorRow < end) {
        if (!FCursor.next()) {
            FCursorRow = -1; // fewer rows than counted: another writer took some
            return;
        }
        block.push_back(RowOf(FCursor, columns));
        ++FCursorRow;
    }
}

// The pointer holds until a later call evicts that block or the model is cleared, so use it at
// once. Null means the read failed.
const TGridModel::TBlock* TGridModel::Block(int index) const {
    if (const auto found = FBlocks.find(index); found != FBlocks.end()) {
        // The check spares the list search while a view asks for cell after cell of the same
        // block.
        if (FUse.back() != index) {
            FUse.remove(index);
            FUse.push_back(index);
        }
        return &found->second;
    }
    TBlock block;
    try {
        ReadBlock(index, block);
    } catch (const std::exception& error) {
        // The cursor's position is unknown after an error. The failed block is not kept, so the
        // next request for it tries again.
        FCursorRow = -1;
        const bool first = FReadError.isEmpty();
        FReadError = QString::fromUtf8(error.what());
        // Only the first error since Open is signalled, as a view asks for many cells. The call is
        // queued because this can run inside data(), where a slot that resets the model would
        // disturb the painting.
        if (first)
            QMetaObject::invokeMethod(
                const_cast<TGridModel*>(this), [this] { emit const_cast<TGridModel*>(this)->ReadFailed(FReadError); },
                Qt::QueuedConnection);
        return nullptr;
    }
    // Evicts before the insert, so the cache holds at most 32 blocks of 256 rows, 8192 rows in
    // all.
    while (int(FBlocks.size()) >= KeptBlocks) {
        FBlocks.erase(FUse.front());
        FUse.pop_front();
    }
    FUse.push_back(index);
    const TBlock* kept = &FBlocks.emplace(index, std::move(block)).first->second;
    FMostKept = std::max(FMostKept, int(FBlocks.size()));
    return kept;
}

// A row within the count whose block failed or came out short still gives one empty text per
// column, so the columns of a print-out stay aligned.
QStringList TGridModel::RowTexts(int row) const {
    QStringList texts;
    if (row < 0 || row >= rowCount())
        return texts;
    const TRow* values = nullptr;
    if (FPaged) {
        const TBlock* block = Block(row / BlockRows);
        if (block && size_t(row % BlockRows) < block->size())
            values = &(*block)[size_t(row % BlockRows)];
    } else {
        values = &FResultRows[size_t(row)];
    }
    for (int i = 0; i < FHeader.size(); ++i)
        texts.append(values && size_t(i) < values->size() ? CellText((*values)[size_t(i)]) : QString());
    return texts;
}

int TGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return FPaged ? FRows : int(FResultRows.size());
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FHeader.size());
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int row = index.row(), column = index.column();
    if (row >= rowCount() || column >= columnCount())
        return {};
    const TRow* values = nullptr;
    if (FPaged) {
        const TBlock* block = Block(row / BlockRows);
        if (!block || size_t(row % BlockRows) >= block->size())
            return {};
        values = &(*block)[size_t(row % BlockRows)];
    } else {
        values = &FResultRows[size_t(row)];
    }
    return size_t(column) < values->size() ? QVariant(CellText((*values)[size_t(column)])) : QVariant();
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < FHeader.size() ? QVariant(FHeader[section]) : QVariant();
    return section + 1;
}

bool TGridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && FResultMore;
}

void TGridModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !FResultMore)
        return;
    std::vector<TRow> rows;
    const int columns = int(FHeader.size());
    while (int(rows.size()) < BlockRows) {
        if (!FResult.next()) {
            FResultMore = false;
            FResult = QSqlQuery();
            break;
        }
        rows.push_back(RowOf(FResult, columns));
    }
    // A result of exactly 256 rows fills the first batch before its end is noticed. The second
    // call then finds nothing and leaves here, since an empty range cannot be announced.
    if (rows.empty())
        return;
    const int first = int(FResultRows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (TRow& row : rows)
        FResultRows.push_back(std::move(row));
    endInsertRows();
}

std::unique_ptr<TTableSource> TGridModel::ExportSource() {
    if (FPaged)
        return std::make_unique<TStatementRows>(FDatabase, FSql, FHeader, FRows);
    // The forward-only result can be read just once and the grid needs its rows too, so the rest
    // is taken into the model and stays there.
    while (canFetchMore({}))
        fetchMore({});
    return std::make_unique<TKeptRows>(*this);
}

std::unique_ptr<TReportRows> TGridModel::ReportRows() const {
    return std::make_unique<TGridReportRows>(*this);
}

} // namespace lens
