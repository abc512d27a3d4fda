/*
 * Writes a table as text, CSV, HTML or RTF through a QSaveFile, so the target is replaced only by
 * a successful commit. TTableWriter formats and buffers the output, fixing the column count from
 * the header. ExportTable takes one of two paths: for text and CSV with blocks supplied and a
 * positive row total, TBlockPipeline formats blocks on worker threads while the calling thread
 * writes them in order; otherwise it pulls rows from the source one by one. Progress is asked on
 * the calling thread alone, and a refusal discards the output.
 */
#include "ClsTableExport.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>

#include "QVTextFile.h"

namespace lens {

namespace {

// TableFormatRow indexes this table by number and WithFormatExtension passes it int(format), so
// the order of the rows must follow the enum values. A further row also needs the bound in
// TableFormatRow raised.
constexpr TTableFormatRow Rows[] = {
    {TTableFormat::Text, ".txt", "Text File(*.txt)|*.txt"},
    {TTableFormat::Csv, ".csv", "CSV File(*.csv)|*.csv"},
    {TTableFormat::Html, ".html", "HTML File(*.html)|*.html"},
    {TTableFormat::Rtf, ".rtf", "RTF File(*.rtf)|*.rtf"},
};

// RTF gives a cell by its right edge, not its width, so cell i ends at (i + 1) * 1500 twips: 1500,
// 3000, 4500.
constexpr int RtfCellTwips = 1500;

// Call Begin, then the rows, then End, and look at Failed after End: a write error only sets a
// flag, and the last buffered bytes are not written before End.
class TTableWriter {
public:
    TTableWriter(TTableFormat format, QSaveFile& file) : FFormat(format), FFile(file) {}

    void Begin(const QStringList& header) {
        // Set before the header row is written, since Row emits exactly this many cells: shorter
        // rows are filled with empty cells, longer ones cut.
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

    // A row of the text and CSV formats from UTF-8 fields, without a QString between.
    void RowUtf8(const std::vector<std::string>& fields) {
        // A member rather than a local, so its memory is reused from row to row.
        FLine.clear();
        AppendDelimitedRow(FLine, fields, size_t(FColumns), Delimiter());
        Raw(FLine);
    }
    // Lines made elsewhere, written as they are (a large block straight to the file).
    void Raw(const std::string& bytes) {
        if (bytes.size() < 64 * 1024) {
            FBuffer.append(bytes.data(), qsizetype(bytes.size()));
            if (FBuffer.size() >= 64 * 1024)
                Flush();
            return;
        }
        // Earlier rows may still wait in the buffer; they must reach the file before this block or
        // the rows would change order.
        Flush();
        if (FFile.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            FFailed = true;
    }
    char Delimiter() const { return FFormat == TTableFormat::Csv ? ',' : '\t'; }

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
            // An RTF row first defines the borders and right edges of all its cells, then gives
            // their contents, hence two passes over the columns.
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
    // The buffer is emptied even when the write falls short, so FFailed is the only trace of the
    // loss; it is never cleared.
    void Flush() {
        if (!FBuffer.isEmpty() && FFile.write(FBuffer) != FBuffer.size())
            FFailed = true;
        FBuffer.clear();
    }

    TTableFormat FFormat;
    QSaveFile& FFile;
    QByteArray FBuffer;
    std::string FLine;
    int FColumns = 0;
    bool FFailed = false;
};

} // namespace

namespace {

// Formats the blocks of rows on worker threads, a few blocks ahead of the writer, and hands them
// over in order. The calling thread writes; it waits for a block a bounded while at a time, asking
// progress between (which may cancel: the workers then stop and are joined).
class TBlockPipeline {
public:
    // The block count rounds up: 10000 rows make 3 blocks, and RowsOf gives the last one 10000 -
    // 8192 = 1808 rows.
    static constexpr int64_t BlockRows = 4096;

    TBlockPipeline(TTableBlocks& blocks, int64_t rows, char delimiter)
        : FBlocks(blocks), FRows(rows), FCount((rows + BlockRows - 1) / BlockRows), FDelimiter(delimiter),
          FSlots(size_t(ExportWorkers()) * 2) {
        const int workers = ExportWorkers();
        // Threads start in the body, not the initialiser list, because Work uses the mutex,
        // conditions and counters declared after FThreads.
        for (int w = 0; w < workers; ++w)
            FThreads.emplace_back([this, w] { Work(w); });
    }
    ~TBlockPipeline() { Stop(); }

    int64_t Count() const { return FCount; }
    int64_t RowsOf(int64_t block) const { return std::min(BlockRows, FRows - block * BlockRows); }
    // Block b (the next to write) once formatted; false on a worker's failure (why) or when
    // waiting asks keepGoing and it says no.
    bool Take(int64_t b, std::string& out, const std::function<bool()>& keepGoing, std::string& why) {
        std::unique_lock lock(FLock);
        // Blocks share a ring of slots: with 4 workers there are 8, and block 11 lands in slot 3.
        // Blocks must be taken in order from 0, since FWritten advances with each one.
        TSlot& slot = FSlots[size_t(b) % FSlots.size()];
        while (!slot.Ready && FError.empty()) {
            FReady.wait_for(lock, std::chrono::milliseconds(50));
            if (!slot.Ready && FError.empty() && keepGoing) {
                // The lock is released while the caller is asked, so workers can deliver blocks
                // during a slow progress call.
                lock.unlock();
                const bool going = keepGoing();
                lock.lock();
                if (!going)
                    return false;
            }
        }
        // Checked before the slot is used, so an error in a later block ends the export even when
        // this one is ready.
        if (!FError.empty()) {
            why = FError;
            return false;
        }
        // The swap avoids copying the block and leaves the caller's old buffer in the slot for
        // reuse.
        out.swap(slot.Bytes);
        slot.Bytes.clear();
        slot.Ready = false;
        // Advancing this frees one slot of the ring. All waiting workers are woken, as each waits
        // for a different block number.
        FWritten = b + 1;
        FFree.notify_all();
        return true;
    }
    // May be called again, as the destructor does after an explicit Stop: joined threads are no
    // longer joinable. A worker inside Format finishes that block first, so the join can take that
    // long.
    void Stop() {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FFree.notify_all();
        for (std::thread& t : FThreads)
            if (t.joinable())
                t.join();
    }

private:
    struct TSlot {
        std::string Bytes;
        bool Ready = false;
    };
    void Work(int worker) {
        std::string bytes;
        for (;;) {
            // The atomic step gives each block to exactly one worker, whatever order they finish
            // in.
            const int64_t b = FNext.fetch_add(1);
            if (b >= FCount)
                return;
            {
                // at most a ring of blocks ahead of the writer
                std::unique_lock lock(FLock);
                // Keeps a block from overwriting one not yet taken. With 8 slots and FWritten at
                // 3, blocks up to 10 may be formatted; block 11 shares slot 3 with block 3 and
                // waits until that is taken.
                FFree.wait(lock, [&] { return FStop || b < FWritten + int64_t(FSlots.size()); });
                if (FStop)
                    return;
            }
            bytes.clear();
            try {
                // Runs without the lock, so Format is called from several threads at once, each
                // with its own worker number from 0 to ExportWorkers() - 1.
                FBlocks.Format(worker, b * BlockRows, RowsOf(b), FDelimiter, bytes);
            } catch (const std::exception& error) {
                // An exception leaving a thread function would end the process, so its text is
                // handed to Take instead. The first error is kept.
                std::lock_guard lock(FLock);
                if (FError.empty())
                    FError = error.what();
                FReady.notify_all();
                return;
            }
            std::lock_guard lock(FLock);
            TSlot& slot = FSlots[size_t(b) % FSlots.size()];
            slot.Bytes.swap(bytes);
            slot.Ready = true;
            FReady.notify_all();
        }
    }

    TTableBlocks& FBlocks;
    const int64_t FRows;
    const int64_t FCount;
    const char FDelimiter;
    std::vector<TSlot> FSlots;
    std::vector<std::thread> FThreads;
    std::atomic<int64_t> FNext{0};
    // Guards the slots' contents, FWritten, FStop and FError.
    std::mutex FLock;
    // FReady wakes Take for a finished block or an error; FFree wakes workers for a free slot or a
    // stop.
    std::condition_variable FReady, FFree;
    int64_t FWritten = 0;
    bool FStop = false;
    std::string FError;
};

} // namespace

// Writes exactly the given number of columns. Fields a and b"c with 3 columns and a comma give
// a,"b""c", and the line break; the missing third field stays empty but keeps its delimiter.
void AppendDelimitedRow(std::string& out, const std::vector<std::string>& fields, size_t columns,
                        char delimiter) {
    for (size_t i = 0; i < columns; ++i) {
        if (i)
            out += delimiter;
        if (i >= fields.size())
            continue;
        const std::string& field = fields[i];
        bool quoted = false;
        for (const char c : field)
            quoted = quoted || c == delimiter || c == '"' || c == '\r' || c == '\n';
        if (!quoted) {
            out += field;
            continue;
        }
        // quoted, the quotes inside doubled (as DelimitedField does)
        out += '"';
        for (const char c : field) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

// Counts the processors this thread may run on, which can be fewer than the machine has. A failed
// query counts as 1, and 8 is the ceiling.
int ExportWorkers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus, 1, 8);
}

// Goes through Next and converts each field. At the end of the rows it returns false and leaves
// the row as it was.
bool TTableSource::NextUtf8(std::vector<std::string>& row) {
    QStringList fields;
    if (!Next(fields))
        return false;
    row.resize(size_t(fields.size()));
    for (qsizetype i = 0; i < fields.size(); ++i)
        row[size_t(i)] = fields[i].toStdString();
    return true;
}

const TTableFormatRow& TableFormatRow(int tag) {
    // A tag out of range falls back to the text format.
    return Rows[tag >= 0 && tag < 4 ? tag : 0];
}

QString WithFormatExtension(const QString& path, TTableFormat format) {
    // Any suffix counts, not just a known one: "report" becomes "report.csv" for CSV, while
    // "report.v2" stays as it is.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QString::fromLatin1(TableFormatRow(int(format)).Extension);
}

// Written becomes true only after the commit. Rows counts the rows handed to the writer, so it can
// be above 0 for a cancelled or failed export.
TExportOutcome ExportTable(const QString& path, TTableFormat format, TTableSource& source,
                           const std::function<bool(qint64)>& progress, TTableBlocks* blocks) {
    TExportOutcome outcome;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.Error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return outcome;
    }
    TTableWriter writer(format, file);
    const bool bytes = format == TTableFormat::Text || format == TTableFormat::Csv;
    if (bytes && blocks && source.Total() > 0) {
        try {
            writer.Begin(source.Header());
        } catch (const std::exception& error) {
            file.cancelWriting();
            outcome.Error = QString::fromUtf8(error.what());
            return outcome;
        }
        TBlockPipeline pipeline(*blocks, source.Total(), writer.Delimiter());
        std::string block, why;
        bool going = true;
        // Keeps the last answer in going, so that after a failed Take a refusal (going false) can
        // be told from a worker's error (going still true, the reason in why).
        const auto keepGoing = [&] { return going = !progress || progress(outcome.Rows); };
        for (int64_t b = 0; b < pipeline.Count() && !writer.Failed(); ++b) {
            if (!pipeline.Take(b, block, keepGoing, why)) {
                pipeline.Stop();
                file.cancelWriting();
                outcome.Cancelled = !going;
                outcome.Error = QString::fromStdString(why);
                return outcome;
            }
            writer.Raw(block);
            outcome.Rows += pipeline.RowsOf(b);
            // Asked after every block here, so every 4096 rows, and not by ProgressStep as in the
            // row path.
            if (!keepGoing()) {
                pipeline.Stop();
                outcome.Cancelled = true;
                file.cancelWriting();
                return outcome;
            }
        }
        // A write error leaves the loop early with workers still busy or waiting; they are joined
        // before the result is settled.
        pipeline.Stop();
        writer.End();
        // After a write error commit is not called, and QSaveFile then drops its temporary file,
        // leaving an existing target unchanged.
        if (writer.Failed() || !file.commit()) {
            outcome.Error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return outcome;
        }
        outcome.Written = true;
        return outcome;
    }
    try {
        writer.Begin(source.Header());
        QStringList row;
        std::vector<std::string> fields;
        while (bytes ? source.NextUtf8(fields) : source.Next(row)) {
            if (bytes)
                writer.RowUtf8(fields);
            else
                writer.Row(row);
            ++outcome.Rows;
            if (progress && outcome.Rows % ProgressStep == 0 && !progress(outcome.Rows)) {
                outcome.Cancelled = true;
                file.cancelWriting();
                return outcome;
            }
            // Leaves the loop only; the error is reported at the commit below.
            if (writer.Failed())
                break;
        }
        // Inside the try block together with the source calls, so an exception from the header, a
        // row or the closing text ends as an error message with nothing committed.
        writer.End();
    } catch (const std::exception& error) {
        file.cancelWriting();
        outcome.Error = QString::fromUtf8(error.what());
        return outcome;
    }
    // One last call with the final count, since the loop reports only multiples of ProgressStep.
    // It can still cancel, as nothing is committed yet.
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
