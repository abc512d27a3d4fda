// The table of a comma-separated log: 14 header rows (build time, the project's texts, one column
// group of three per channel with its device, address, names, unit and description) and one row per
// sample index, each channel's samples in its own date, time and value columns. Cell texts are made
// on demand from the channel records the table owns, dates and times by the CSV time rule. Writes
// the table as CSV (RFC 4180), tab text, HTML or RTF.
#pragma once
#include <QAbstractTableModel>
#include <QDateTime>
#include <memory>
#include <string>
#include <vector>

#include "ClsCSVRule.h"
#include "ClsDataFileHeader.h"
#include "LogRecords.h"

class TLogDataTable : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int HeaderRows = 14;
    static constexpr int ColumnsPerChannel = 3;
    enum TExport : int { exText = 0, exCsv = 1, exHtml = 2, exRtf = 3 };
    // Cells filled with the white-to-green gradient (row 6 of each channel's first column, row 13).
    static constexpr int GradientRole = Qt::UserRole + 1;

    explicit TLogDataTable(QObject* parent = nullptr);
    ~TLogDataTable() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Takes every record of the list (the list is empty afterwards) and lays out the table.
    void Build(TTList<TLogDataList*>& list, const QDateTime& buildTime, const TDataFileTexts& project,
               const TQVCSVRule& rule);
    // Frees every record; no rows and no columns remain.
    void Clear();
    int ChannelCount() const { return static_cast<int>(FChannels.size()); }

    QString CellText(int row, int column) const;
    // The whole table in one of the export forms.
    QString Export(TExport kind) const;
    // Writes Export(kind) under a temporary name in the target folder (created when missing) and
    // renames it over path; false with the reason, an earlier file left as it was.
    bool WriteFile(const QString& path, TExport kind, QString* error = nullptr) const;

    // One CSV cell: quoted when it holds the separator, a double quote or a line break.
    static QString QuoteCell(const QString& cell, QChar separator);

private:
    QString DelimitedText(QChar separator) const;
    QString HtmlText() const;
    QString RtfText() const;

    std::vector<std::unique_ptr<TLogDataList>> FChannels;
    int FRows = 0;
    QDateTime FBuildTime;
    TDataFileTexts FProject;
    QString FDateFormat;
    QString FTimeFormat;
};
