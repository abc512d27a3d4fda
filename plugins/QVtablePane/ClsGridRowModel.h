// The model of the grid window: one row per TLinkIOData2, ten columns (number, device, tag name,
// time, value, unit, maximum, minimum, average, peak to peak). The rows belong to the window; the
// model shows them, sorts them and hands typed values to the window.
#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClsGridRow.h"

class TGridRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using TRows = std::vector<std::unique_ptr<TLinkIOData2>>;
    // The row record of an index, for the cell painter.
    static constexpr int RowRole = Qt::UserRole + 10;

    // What the window's state adds to the cells.
    struct TLook {
        bool Running = false;
        bool Blink = false;
        QColor FontColor = Qt::white;
    };

    TGridRowModel(TRows& rows, const TLook& look, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Appends a row and shows it.
    TLinkIOData2* AppendRow(std::unique_ptr<TLinkIOData2> row);
    // Runs change, which may add, remove and reorder rows; the view shows the rows anew.
    void ResetRows(const std::function<void()>& change);
    // The cells of the rows first to last changed, in the columns firstColumn to lastColumn. A
    // row's height never follows its data, so the change is signalled for the rows in view only
    // (when the view tells them): the others show their cells anew when they scroll in, and a
    // large grid costs its view no relayout.
    void RowsChanged(int first, int last, int firstColumn = 0, int lastColumn = TablePane::ColumnCount - 1);
    void AllChanged();
    // The first and last row in view, or (-1, -1) for none.
    std::function<std::pair<int, int>()> ShownRows;
    void SetHeader(int column, const QString& caption);
    QString Header(int column) const;

    // Runs reorder, which changes the order of the rows only; positions and persistent indexes
    // (the selection, the current row) follow the rows.
    void ReorderRows(const std::function<void()>& reorder);
    // Sorts the rows stably by a column (ascending or descending); the positions follow.
    void SortRows(int column, bool ascending);
    // Compares two rows in a column: -1, 0 (equal keys) or 1.
    static int CompareRows(const TLinkIOData2& a, const TLinkIOData2& b, int column);

    // The text a cell shows.
    static std::string CellText(const TLinkIOData2& row, int column);
    // The background of a cell, and its text colour.
    static QColor CellBackground(const TLinkIOData2& row, int column, const TLook& look);
    static QColor CellForeground(const TLinkIOData2& row, int column, const TLook& look);

    // Whether the value cell of a row takes typed text (the window decides).
    std::function<bool(const TLinkIOData2& row)> CanEdit;

signals:
    // A value was typed into the value cell of the row.
    void ValueTyped(int row, const QString& text);

private:
    TRows& rows;
    const TLook& look;
    QString headers[TablePane::ColumnCount];
};

// The text of the I/O's value list for the row's value, or the empty text.
std::string RowValueListText(const TLinkIOData2& row);
