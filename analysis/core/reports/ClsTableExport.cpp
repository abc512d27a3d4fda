#include "ClsTableExport.h"

#include <QFileInfo>
#include <QSaveFile>
#include <exception>

#include "QVTextFile.h"

namespace lens {

namespace {

constexpr TTableFormatRow Rows[] = {
    {TTableFormat::Text, ".txt", "Text File(*.txt)|*.txt"},
    {TTableFormat::Csv, ".csv", "CSV File(*.csv)|*.csv"},
    {TTableFormat::Html, ".html", "HTML File(*.html)|*.html"},
    {TTableFormat::Rtf, ".rtf", "RTF File(*.rtf)|*.rtf"},
};

constexpr int RtfCellTwips = 1500;

class TTableWriter {
public:
    TTableWriter(TTableFormat format, QSaveFile& file) : FFormat(format), FFile(file) {}

    void Begin(const QStringList& header) {
        FColumns = int(header.size());
        switch (FFormat) {
        case TTableFormat::Html:
            Put(QStringLiteral(
                "<!DOCTYPE html>\r\n<html>\r\n<head><meta charset=\"utf-8\"><title></title></head>\r\n"
                "<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n"));
            break;
        case TTableFormat::Rtf:
            Put(QStringLiteral("{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs16\r\n"));
            break;
        default:
            break;
        }
        Row(header, true);
    }

    void Row(const QStringList& fields, bool header = false) {
        QString line;
        switch (FFormat) {
        case TTableFormat::Text:
        case TTableFormat::Csv: {
            const QChar delimiter = FFormat == TTableFormat::Csv ? u',' : u'\t';
            for (int i = 0; i < FColumns; ++i) {
                if (i)
                    line += delimiter;
                line += DelimitedField(i < fields.size() ? fields[i] : QString(), delimiter);
            }
            line += QStringLiteral("\r\n");
            break;
        }
        case TTableFormat::Html: {
            const QString cell = header ? QStringLiteral("th") : QStringLiteral("td");
            line = QStringLiteral("<tr>");
            for (int i = 0; i < FColumns; ++i)
                line += u'<' + cell + u'>' + (i < fields.size() ? fields[i].toHtmlEscaped() : QString()) +
                        QStringLiteral("</") + cell + u'>';
            line += QStringLiteral("</tr>\r\n");
            break;
        }
        case TTableFormat::Rtf:
            line = QStringLiteral("\\trowd\\trgaph60");
            for (int i = 0; i < FColumns; ++i)
                line += QStringLiteral(
                            "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1")
                            .arg((i + 1) * RtfCellTwips);
            line += QStringLiteral("\r\n");
            for (int i = 0; i < FColumns; ++i)
                line += QStringLiteral("\\pard\\intbl ") + (header ? QStringLiteral("\\b ") : QString()) +
                        RtfEscaped(i < fields.size() ? fields[i] : QString()) +
                        (header ? QStringLiteral("\\b0") : QString()) + QStringLiteral("\\cell ");
            line += QStringLiteral("\\row\r\n");
            break;
        }
        Put(line);
    }

    void End() {
        if (FFormat == TTableFormat::Html)
            Put(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"));
        else if (FFormat == TTableFormat::Rtf)
            Put(QStringLiteral("}\r\n"));
        Flush();
    }

    bool Failed() const { return FFailed; }

private:
    void Put(const QString& text) {
        FBuffer += text.toUtf8();
        if (FBuffer.size() >= 64 * 1024)
            Flush();
    }
    void Flush() {
        if (!FBuffer.isEmpty() && FFile.write(FBuffer) != FBuffer.size())
            FFailed = true;
        FBuffer.clear();
    }

    TTableFormat FFormat;
    QSaveFile& FFile;
    QByteArray FBuffer;
    int FColumns = 0;
    bool FFailed = false;
};

} // namespace

const TTableFormatRow& TableFormatRow(int tag) {
    return Rows[tag >= 0 && tag < 4 ? tag : 0];
}

QString WithFormatExtension(const QString& path, TTableFormat format) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QString::fromLatin1(TableFormatRow(int(format)).Extension);
}

TExportOutcome ExportTable(const QString& path, TTableFormat format, TTableSource& source,
                           const std::function<bool(qint64)>& progress) {
    TExportOutcome outcome;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.Error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return outcome;
    }
    TTableWriter writer(format, file);
    try {
        writer.Begin(source.Header());
        QStringList row;
        while (source.Next(row)) {
            writer.Row(row);
            ++outcome.Rows;
            if (progress && outcome.Rows % ProgressStep == 0 && !progress(outcome.Rows)) {
                outcome.Cancelled = true;
                file.cancelWriting();
                return outcome;
            }
            if (writer.Failed())
                break;
        }
        writer.End();
    } catch (const std::exception& error) {
        file.cancelWriting();
        outcome.Error = QString::fromUtf8(error.what());
        return outcome;
    }
    if (progress && !progress(outcome.Rows)) {
        outcome.Cancelled = true;
        file.cancelWriting();
        return outcome;
    }
    if (writer.Failed() || !file.commit()) {
        outcome.Error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return outcome;
    }
    outcome.Written = true;
    return outcome;
}

} // namespace lens
