/*
 * Turns the graph window's rows into the texts, colours and check marks of a Qt table. The model
 * holds references to the row vector and the look, so a change made there reaches the view through
 * Reset, RowChanged or AllChanged, called after the change. CellText makes the cell texts both for
 * data, which serves the view, and for ListText, which joins them into one string. A click on a
 * check box is not stored here: setData passes it on as RowCheckChanged, and data reads the row's
 * own Checked flag.
 */
#include "ClsDAQRowModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <cmath>

#include "ClsGradient.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "_HPinDevice.h"

// Null while the row has no source, so test the result before reading through it.
TIOList* TLinkIOData2::IO() const {
    return Source ? Source->IO : nullptr;
}

bool TLinkIOData2::HasValueList() const {
    return ::HasValueList(IO());
}

// The remainder is taken while the value is still a double, so one beyond the range of int also
// works. 3.7 gives 1, 4.9 gives 0 and -3.2 gives -1, since fmod keeps the sign.
int StepState(double v) {
    return int(std::fmod(std::trunc(v), 2.0));
}

std::string ValueListText(const TLinkIOData2& row, int value) {
    return ValueListText(row.IO(), value);
}

const char* SignalTypeText(int type) {
    switch (type) {
    case stAnalog:
        return "Analog";
    case stDigital:
        return "Digital";
    case stString:
        return "String";
    case stVideo:
        return "Video";
    default:
        return "";
    }
}

const char* AccessText(int access) {
    switch (access) {
    case srtWrite:
        return "W";
    case srtRead:
        return "R";
    case srtReadWrite:
        return "R/W";
    default:
        return "";
    }
}

namespace {

// Cuts toward zero: "2.9" gives 2 and "-2.9" gives -2. Text that does not parse counts as 0.
int IntegerPart(const std::string& text) {
    const auto value = ParseReal(text);
    return value ? int(std::trunc(*value)) : 0;
}

// A null I/O, or one whose Active is not set, counts as inactive. CellText relies on this: past a
// true result it reads io without another null test.
bool IsActive(const TIOList* io) {
    return io && io->Active && *io->Active != 0;
}

} // namespace

// Both references are kept, not copied, so the rows and the look must outlive the model.
TDAQRowModel::TDAQRowModel(const TRows& rows, const TLook& look, QObject* parent)
    : QAbstractTableModel(parent), rows(rows), look(look) {
    // Headings used until SetHeader replaces them. The first is empty because headerData draws a
    // check mark for column 0.
    static const char* const captions[PlotPane::ColumnCount] = {"",
                                                                "\uC0C9\uC0C1",
                                                                "\uB514\uBC14\uC774\uC2A4",
                                                                "\uD0DC\uADF8 \uC774\uB984",
                                                                "\uC2DC\uAC04",
                                                                "\uB370\uC774\uD130",
                                                                "\uB2E8\uC704",
                                                                "\uCD5C\uB300\uAC12",
                                                                "\uCD5C\uC18C\uAC12",
                                                                "P-P"};
    for (int i = 0; i < PlotPane::ColumnCount; ++i)
        headers[i] = QString::fromUtf8(captions[i]);
}

// A valid parent is a cell, and cells of a table have no children.
int TDAQRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

int TDAQRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : PlotPane::ColumnCount;
}

std::string TDAQRowModel::CellText(const TLinkIOData2& row, int column, bool running) {
    const TIOList* io = row.IO();
    switch (column) {
    case 0:
        return std::to_string(row.Node + 1);
    case 2:
        return row.DeviceText;
    case 3:
        return io ? io->TagName : std::string();
    case 4:
        return IsActive(io) ? row.TimeText : std::string();
    case 5: {
        // The order of these tests matters: an inactive row stays empty even while stopped, and a
        // stopped one shows dashes whatever its last sample was.
        if (!IsActive(io))
            return {};
        if (!running)
            return "--";
        // No sample of this run: the mark, whatever the kind of row.
        if (!row.Sampled)
            return row.SampleText.empty() ? std::string(NoSampleText) : row.SampleText;
        // An error word stands in place of the state or the value-list entry.
        if ((io->SignalType == stDigital || row.HasValueList()) && !row.HasValue())
            return row.SampleText;
        // A value-list entry wins over the number: with ValueText "2.0" the cell shows the entry
        // for 2. Without a list, SampleDecimals of -1 or -2 selects the sample's text as it came,
        // and other values select ValueText.
        if (io->SignalType == stAnalog) {
            if (row.HasValueList() && !row.ValueText.empty())
                return ValueListText(row, IntegerPart(row.ValueText));
            if (row.SampleDecimals == -1 || row.SampleDecimals == -2)
                return row.SampleText;
            return row.ValueText;
        }
        if (io->SignalType == stDigital && row.HasValueList() && !row.ValueText.empty())
            return ValueListText(row, IntegerPart(row.ValueText));
        // Signals that are neither analog nor digital, and digital ones without a value list, end
        // here with an empty cell.
        return {};
    }
    case 6:
        return !io ? std::string() : !io->UserUnit.empty() ? io->UserUnit : io->Unit;
    case 7:
    case 8:
    case 9: {
        if (!io)
            return {};
        // Extremes mean nothing for states and list entries, so these rows show a dash in all
        // three columns.
        if ((row.HasValueList() && !row.ValueText.empty()) || io->SignalType != stAnalog)
            return "-";
        // An extreme still at its "none yet" mark leaves the cell empty instead of showing the
        // mark as a number.
        if (column == 7 && row.Maximum == PlotPane::NoMaximum)
            return {};
        if (column != 7 && row.Minimum == PlotPane::NoMinimum)
            return {};
        // Column 9 is the span between the extremes: a maximum of 12.5 and a minimum of -2.5 give
        // 15.
        const double value = column == 7   ? row.Maximum
                             : column == 8 ? row.Minimum
                                           : std::fabs(row.Maximum - row.Minimum);
        return FixedText(value, row.ExtremeDecimals);
    }
    default:
        return {};
    }
}

QVariant TDAQRowModel::data(const QModelIndex& index, int role) const {
    // The row vector can shrink before Reset is called, so an old index may point past its end.
    if (!index.isValid() || index.row() >= int(rows.size()))
        return {};
    const TLinkIOData2& row = *rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(CellText(row, column, look.Running));
    case Qt::CheckStateRole:
        return column == 0 ? QVariant(row.Checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::ForegroundRole:
        // While running, a row whose LinkState is not 1 is grey in all columns, ahead of the
        // theme's colours.
        if (look.Running && row.LinkState != 1)
            return QBrush(QColor(Qt::lightGray));
        return QBrush(QvColor(column == 5 ? look.Theme.DataText : look.Theme.Text));
    case Qt::BackgroundRole:
        // The first match wins: the series colour always fills column 1, a blinking alarm covers
        // the striping in column 5, and the second, fourth and further even rows take the
        // alternate colour.
        if (column == 1)
            return QBrush(QvColor(row.Color));
        if (column == 5 && row.Alarm && look.Blink)
            return QBrush(QvColor(row.LinkState == 1 ? PlotPane::BlinkLinked : PlotPane::BlinkUnlinked));
        if (index.row() % 2 == 1)
            return QBrush(QvColor(look.Theme.AlternateRow));
        return QBrush(QvColor(look.Theme.ListBackground));
    default:
        return {};
    }
}

QVariant TDAQRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= PlotPane::ColumnCount)
        return {};
    // Column 0 shows the state of AllChecked, so a caption given to SetHeader for it is kept but
    // not displayed.
    if (role == Qt::DisplayRole)
        return section == 0 ? QString(look.AllChecked ? "\u2611" : "\u2610") : headers[section];
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

Qt::ItemFlags TDAQRowModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TDAQRowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // An invalid index has column -1 and is refused here too.
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= int(rows.size()))
        return false;
    // The receiver has to change the row's Checked flag; until then data still reports the old
    // state. A partly checked value is passed on as unchecked.
    emit RowCheckChanged(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void TDAQRowModel::Reset() {
    // Nothing stands between the two calls because the rows have already changed. Views drop their
    // selection and current cell on a reset, so use RowChanged or AllChanged when only the
    // contents differ.
    beginResetModel();
    endResetModel();
}

void TDAQRowModel::RowChanged(int row) {
    if (row >= 0 && row < int(rows.size()))
        emit dataChanged(index(row, 0), index(row, PlotPane::ColumnCount - 1));
}

void TDAQRowModel::AllChanged() {
    if (!rows.empty())
        emit dataChanged(index(0, 0), index(int(rows.size()) - 1, PlotPane::ColumnCount - 1));
    // Sent even for an empty list, since the check mark in the header also depends on the look.
    emit headerDataChanged(Qt::Horizontal, 0, PlotPane::ColumnCount - 1);
}

void TDAQRowModel::SetHeader(int column, const QString& caption) {
    if (column < 0 || column >= PlotPane::ColumnCount)
        return;
    headers[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Column 1 has no text and leaves two tabs in a row, which keeps the columns aligned. Every line
// ends with a line break, the last included, and the headings are not part of the text.
std::string TDAQRowModel::ListText() const {
    std::string text;
    for (const auto& row : rows) {
        for (int column = 0; column < PlotPane::ColumnCount; ++column) {
            if (column)
                text += '\t';
            text += CellText(*row, column, look.Running);
        }
        text += "\r\n";
    }
    return text;
}
