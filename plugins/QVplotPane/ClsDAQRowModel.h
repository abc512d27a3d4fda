// The model of the graph window's tag list: one row per TLinkIOData2, ten columns (number and
// check box, colour, device, tag name, time, data, unit, maximum, minimum, P-P). The rows belong
// to the window; the model only shows them.
#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <vector>

#include "ClsGraphConfig.h"
#include "ClsGraphRow.h"
#include "ClsViewRows.h"

class TDAQRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using TRows = std::vector<std::unique_ptr<TLinkIOData2>>;

    // What the window's state adds to the cells.
    struct TLook {
        bool Running = false;
        bool Blink = false;
        TQVGraphTheme Theme{};
        bool AllChecked = true; // header picture of column 0
    };

    TDAQRowModel(const TRows& rows, const TLook& look, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The rows changed in number or order.
    void Reset();
    // The texts or colours of a row, or of every row, changed.
    void RowChanged(int row);
    void AllChanged();
    void SetHeader(int column, const QString& caption);

    // The text a cell shows.
    static std::string CellText(const TLinkIOData2& row, int column, bool running);
    // The whole list as text: one line per row, the cells separated by tabs.
    std::string ListText() const;

signals:
    void RowCheckChanged(int row, bool checked);

private:
    const TRows& rows;
    const TLook& look;
    QString headers[PlotPane::ColumnCount];
};

// The value-list text of value for the row's I/O; empty when it has no such entry or no list.
std::string ValueListText(const TLinkIOData2& row, int value);
// "Analog", "Digital", "String" or "Video"; empty for other values.
const char* SignalTypeText(int type);
// "W", "R", "R/W" by the I/O's access; empty otherwise.
const char* AccessText(int access);

// The integer part of v modulo 2, with the sign of v (0, 1 or -1).
int StepState(double v);
