/*
 * Serves channel records as a table model and writes the same cells to files. Build takes over the
 * records and fixes the row count, and CellText then works out each cell from its row and column.
 * Both data and the export methods take their text from CellText, so the view and the files agree.
 * Rows 0 to 4 describe the project, the rows after them up to HeaderRows describe the channels,
 * and the rest hold samples. Build and Clear swap the channels inside a model reset, because
 * attached views hold indexes into the old layout.
 */
#include "ClsLogDataTable.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

#include "ClsLogTime.h"
#include "QVTextFile.h"

namespace {

const QColor LightBlue(225, 240, 255);

QString FixedText(const char* text, std::size_t size) {
    // strnlen stops at the first zero or at the end of the field, so a field filled to its last
    // byte is not read past its end.
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, size)));
}

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

TLogDataTable::TLogDataTable(QObject* parent) : QAbstractTableModel(parent) {}

TLogDataTable::~TLogDataTable() = default;

int TLogDataTable::rowCount(const QModelIndex& parent) const {
    // In a Qt table model a valid parent is a cell, and cells have no children, so the count must
    // be 0 there.
    return parent.isValid() ? 0 : FRows;
}

int TLogDataTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ChannelCount() * ColumnsPerChannel;
}

void TLogDataTable::Clear() {
    beginResetModel();
    FChannels.clear();
    FRows = 0;
    endResetModel();
}

void TLogDataTable::Build(TTList<TLogDataList*>& list, const QDateTime& buildTime,
                          const TDataFileTexts& project, const TQVCSVRule& rule) {
    beginResetModel();
    FChannels.clear();
    // Each record passes to a unique_ptr in FChannels. Null entries are left out, which lets
    // CellText dereference any channel without a check.
    for (TLogDataList* channel : list)
        if (channel)
            FChannels.emplace_back(channel);
    list.Clear(); // the records belong to the table now
    FBuildTime = buildTime;
    FProject = project;
    // The patterns are converted once here because CellText needs them for every date and time
    // cell.
    FDateFormat = QString::fromStdString(rule.DatePattern());
    FTimeFormat = QString::fromStdString(rule.TimePattern());
    int longest = 0;
    for (const auto& channel : FChannels)
        longest = std::max(longest, channel->Rows.count);
    // The longest channel sets the height: channels with 3 and 5 samples give 14 + 5 = 19 rows.
    // Without channels the 14 header rows remain but there are no columns, so no cell has text.
    FRows = HeaderRows + longest;
    endResetModel();
}

QString TLogDataTable::CellText(int row, int column) const {
    // Guards the channel lookup below, which indexes FChannels without a check of its own.
    if (row < 0 || row >= FRows || column < 0 || column >= columnCount())
        return {};
    // The project block uses columns 0 and 1 of the whole table, not of each channel, so it
    // appears once.
    if (row <= 4) {
        if (column == 0) {
            static const char* const titles[5] = {"Date", "Title", "Company", "Worker", "Description"};
            return QString::fromLatin1(titles[row]);
        }
        if (column != 1)
            return {};
        switch (row) {
        case 0:
            return FormatDateTime(FDateFormat, FBuildTime) + ' ' + FormatDateTime(FTimeFormat, FBuildTime);
        case 1:
            return QString::fromStdString(FProject.Name);
        case 2:
            return QString::fromStdString(FProject.Company);
        case 3:
            return QString::fromStdString(FProject.Worker);
        default:
            return QString::fromStdString(FProject.Description);
        }
    }
    // Column 7, for example, gives 7 / 3 = 2 and 7 % 3 = 1: the third channel's second column.
    const TLogDataList& channel = *FChannels[static_cast<std::size_t>(column / ColumnsPerChannel)];
    const int part = column % ColumnsPerChannel;
    if (row < HeaderRows) {
        // Header texts take a label and a value column; the third column stays empty except for
        // its heading in row 13.
        if (part == 2)
            return row == 13 ? QStringLiteral("Data") : QString();
        switch (row) {
        case 6:
            return part == 0 ? QStringLiteral("Device")
                             : FixedText(channel.DeviceName, sizeof channel.DeviceName);
        case 7:
            return part == 0 ? QStringLiteral("Address") : QString::number(channel.Address);
        case 8:
            return part == 0 ? QStringLiteral("Ch Name")
                             : FixedText(channel.ChannelName, sizeof channel.ChannelName);
        case 9:
            return part == 0 ? QStringLiteral("Tag Name")
                             : FixedText(channel.TagName, sizeof channel.TagName);
        case 10:
            return part == 0 ? QStringLiteral("Unit") : FixedText(channel.Unit, sizeof channel.Unit);
        case 11:
            return part == 0 ? QStringLiteral("Description")
                             : FixedText(channel.Description, sizeof channel.Description);
        case 13:
            return part == 0 ? QStringLiteral("Date") : QStringLiteral("Time");
        // Rows 5 and 12 end up here and stay blank as spacers.
        default:
            return {};
        }
    }
    const int sample = row - HeaderRows;
    // A channel with fewer samples than the longest one has empty cells below its last sample.
    if (sample >= channel.Rows.count)
        return {};
    const TLogData& value = channel.Rows.items[sample];
    // An invalid sample blanks its date and time too, but keeps its row, so later samples stay at
    // their own index.
    if (!value.Valid)
        return {};
    switch (part) {
    case 0:
        return FormatDateTime(FDateFormat, DateTimeToQt(value.Time));
    case 1:
        return FormatDateTime(FTimeFormat, DateTimeToQt(value.Time));
    default:
        return QString::fromStdString(value.Text);
    }
}

QVariant TLogDataTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, column);
    case GradientRole:
        return row == 13 || (row == 6 && column % ColumnsPerChannel == 0);
    case Qt::BackgroundRole:
        if (row <= 4)
            return column == 0 ? QVariant(LightBlue) : QVariant();
        // Rows 6 and 13 are left out because GradientRole covers them, and rows 5 and 12 because
        // they are blank.
        if ((row >= 7 && row <= 11) || row >= HeaderRows)
            return column % ColumnsPerChannel == 0 ? QVariant(LightBlue) : QVariant();
        return {};
    default:
        return {};
    }
}

QString TLogDataTable::QuoteCell(const QString& cell, QChar separator) {
    return DelimitedField(cell, separator);
}

QString TLogDataTable::DelimitedText(QChar separator) const {
    QString text;
    const int columns = columnCount();
    for (int row = 0; row < FRows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Written before every cell but the first, so a row does not end in a separator.
            if (column)
                text += separator;
            text += QuoteCell(CellText(row, column), separator);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString TLogDataTable::HtmlText() const {
    QString text =
        QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head><meta charset=\"utf-8\"><title></title></head>\r\n"
                       "<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n");
    const int columns = columnCount();
    for (int row = 0; row < FRows; ++row) {
        text += QStringLiteral("<tr>");
        // Escaping keeps characters such as < and & in a cell from being read as markup.
        for (int column = 0; column < columns; ++column)
            text += QStringLiteral("<td>") + Escaped(CellText(row, column)) + QStringLiteral("</td>");
        text += QStringLiteral("</tr>\r\n");
    }
    text += QStringLiteral("</table>\r\n</body>\r\n</html>\r\n");
    return text;
}

QString TLogDataTable::RtfText() const {
    QString text =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs16\r\n");
    const int columns = columnCount();
    constexpr int CellTwips = 1500;
    for (int row = 0; row < FRows; ++row) {
        text += QStringLiteral("\\trowd\\trgaph60");
        // RTF wants the right edge of every cell before the row's content. Edges are measured from
        // the left margin, so the third column ends at 3 * 1500 = 4500 twips, with 1440 twips to
        // the inch.
        for (int column = 0; column < columns; ++column)
            text +=
                QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1")
                    .arg((column + 1) * CellTwips);
        text += QStringLiteral("\r\n");
        // The loop has to write as many cells as edges were declared above; \cell ends each one
        // and \row ends the row.
        for (int column = 0; column < columns; ++column)
            text += QStringLiteral("\\pard\\intbl ") + RtfEscaped(CellText(row, column)) +
                    QStringLiteral("\\cell ");
        text += QStringLiteral("\\row\r\n");
    }
    text += QStringLiteral("}\r\n");
    return text;
}

QString TLogDataTable::Export(TExport kind) const {
    switch (kind) {
    case exCsv:
        return DelimitedText(',');
    case exHtml:
        return HtmlText();
    case exRtf:
        return RtfText();
    // Serves exText and any value outside the enum.
    default:
        return DelimitedText('\t');
    }
}

bool TLogDataTable::WriteFile(const QString& path, TExport kind, QString* error) const {
    const QFileInfo target(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(target.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(target.absolutePath());
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = Export(kind).toUtf8();
    // The order matters: commit is reached only after a full write. On a failed or short write the
    // QSaveFile is destroyed uncommitted, which discards the temporary file and leaves path
    // untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
