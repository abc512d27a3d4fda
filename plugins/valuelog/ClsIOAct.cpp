/*
 * Collects data records in one buffer per channel and, on command, writes them out as binary
 * blocks or as lists of text rows. SetChannels must size the buffers first, and Append stores
 * records only while collecting is on. SetSaveDataFile drives the rest: SaveLog has TakeLogs
 * gather the records under the lock and then formats them without it. For a split, TakeLogs also
 * marks how far it read, and DropMarked later removes just that part.
 */
#include "ClsIOAct.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "ClsTrace.h"
#include "QVIOList.h"
#include "QVText.h"
#include "_HPinDevice.h"

namespace {
void PutInt(std::ostream& out, int32_t value) {
    // Shifting bytes out of an unsigned value gives little-endian order on every machine:
    // 0x01020304 is written as 04 03 02 01.
    const uint32_t v = static_cast<uint32_t>(value);
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.write(bytes, 4);
}

// The text's first characters that fit, zero-filled to width; no terminator when it fills the field.
void PutText(std::ostream& out, const std::string& text, std::size_t width) {
    std::string field(width, '\0');
    const std::string_view cut = Utf8Prefix(text, width);
    std::memcpy(field.data(), cut.data(), cut.size());
    out.write(field.data(), static_cast<std::streamsize>(width));
}

// Fixed-point with the record's decimals, rounded to 10 significant digits; exponent form for
// numbers of more than 10 integer digits.
std::string FixedText(double value, int decimals) {
    char text[64];
    // From 1e10 on a number has 11 integer digits, more than the 10 significant ones kept.
    // Infinity and NaN also end here.
    if (!std::isfinite(value) || std::fabs(value) >= 1e10) {
        std::snprintf(text, sizeof text, "%.9E", value);
        return text;
    }
    // Printing with nine decimals in exponent form and reading the text back does the rounding.
    // For example, 1234.56789012 becomes 1234.56789, and with two decimals the result is
    // "1234.57".
    std::snprintf(text, sizeof text, "%.9e", value);
    const double rounded = std::strtod(text, nullptr);
    // The clamp bounds the length: sign, at most 11 integer digits, point and 20 decimals fit
    // easily into 64 characters.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 20), rounded);
    return text;
}
} // namespace

void TClsIOAct::SetChannels(int count, TDescribe describe) {
    std::lock_guard lock(FLock);
    // Channels that remain keep their records; a negative count is treated as 0.
    FBuffers.resize(static_cast<std::size_t>(std::max(count, 0)));
    FDescribe = std::move(describe);
}

bool TClsIOAct::Append(int io, const TDAQData& record) {
    std::lock_guard lock(FLock);
    // The flag is tested under the lock, so a record is never added between the clearing of the
    // buffers and the start of a new collection.
    if (!FCollecting.load() || io < 0 || io >= static_cast<int>(FBuffers.size()))
        return false;
    FBuffers[static_cast<std::size_t>(io)].Records.push_back(record);
    return true;
}

int TClsIOAct::BufferCount(int io) const {
    std::lock_guard lock(FLock);
    return io >= 0 && io < static_cast<int>(FBuffers.size())
               ? static_cast<int>(FBuffers[static_cast<std::size_t>(io)].Records.size())
               : 0;
}

void TClsIOAct::Clear() {
    std::lock_guard lock(FLock);
    for (TBuffer& buffer : FBuffers) {
        buffer.Records.clear();
        buffer.Mark = 0;
    }
}

void TClsIOAct::SetSaveDataFile(const TLogCommandRecord& command) {
    switch (command.Command) {
    case lcStart:
    case lcNewFile: {
        std::lock_guard lock(FLock);
        for (TBuffer& buffer : FBuffers) {
            buffer.Records.clear();
            buffer.Mark = 0;
        }
        FCollecting = true;
        break;
    }
    case lcStop:
        FCollecting = false;
        break;
    case lcSave:
        {
            std::lock_guard lock(FLock);
            // Changed under the lock so that an Append already running finishes first and its
            // record is still saved. Later ones are refused, so the Clear below drops no record
            // that arrived in between.
            FCollecting = false;
        }
        SaveLog(command, false, true); // the buffers are emptied anyway: no copy
        Clear();
        break;
    case lcSnapshot:
        SaveLog(command, false);
        break;
    case lcSplit:
        // Collecting goes on during a split; records that arrive while the output is written stay
        // for the next one.
        SaveLog(command, true);
        DropMarked();
        break;
    default:
        break;
    }
}

std::vector<TClsIOAct::TChannelLog> TClsIOAct::TakeLogs(bool split, bool move) {
    std::vector<TChannelLog> logs;
    std::lock_guard lock(FLock);
    for (std::size_t i = 0; i < FBuffers.size(); ++i) {
        TBuffer& buffer = FBuffers[i];
        // The mark is set under the same lock as the copy, so it matches exactly the records
        // taken.
        if (split)
            buffer.Mark = static_cast<int>(buffer.Records.size());
        // Channels without records are left out of the result, which is why each log carries its
        // own buffer index.
        const std::size_t count = split ? static_cast<std::size_t>(buffer.Mark) : buffer.Records.size();
        if (count == 0)
            continue;
        TChannelLog log;
        log.IO = static_cast<int>(i);
        // The callback runs with the lock held, so a slow one delays Append on other threads.
        if (FDescribe)
            FDescribe(log.IO, log.Channel);
        // Swapping avoids a copy but empties the buffer. A split always copies, because DropMarked
        // still expects the marked records at the front.
        if (move && !split)
            log.Records.swap(buffer.Records);
        else
            log.Records.assign(buffer.Records.begin(),
                               buffer.Records.begin() + static_cast<std::ptrdiff_t>(count));
        logs.push_back(std::move(log));
    }
    return logs;
}

void TClsIOAct::DropMarked() {
    std::lock_guard lock(FLock);
    for (std::size_t i = 0; i < FBuffers.size(); ++i) {
        TBuffer& buffer = FBuffers[i];
        if (buffer.Records.empty())
            continue;
        // If 100 records were marked and 5 arrived during the writing, the first 100 are erased
        // and the 5 remain. The minimum keeps the erased range within the buffer.
        const int mark = std::min(buffer.Mark, static_cast<int>(buffer.Records.size()));
        buffer.Records.erase(buffer.Records.begin(), buffer.Records.begin() + mark);
        QV_TRACE(1, "TClsIOAct::SetSaveDataFile", "%d, splite save log data : %d, %d", FAddress, static_cast<int>(i),
                 mark);
        buffer.Mark = 0;
    }
}

void TClsIOAct::SaveLog(const TLogCommandRecord& command, bool split, bool move) {
    // These logs are private to this call, so the slow output below does not block Append.
    const std::vector<TChannelLog> logs = TakeLogs(split, move);
    if (logs.empty())
        return;
    if (command.FileType == LogFileData) {
        if (command.Stream)
            WriteBlocks(*command.Stream, logs);
    } else if (command.RowLists) {
        WriteRows(*command.RowLists, logs);
    }
}

// Every field has a fixed width, so the header is 2605 bytes for any channel: 8 + 4 * 256 + 512 +
// 12 + 17 + 16 * 64 + 8. A reader relies on this to find the records.
void TClsIOAct::WriteChannelHeader(std::ostream& out, const TLogChannel& channel, int32_t count) {
    PutInt(out, channel.KindID);
    PutInt(out, channel.Address);
    PutText(out, channel.DeviceName, 256);
    PutText(out, channel.SourceName, 256);
    PutText(out, channel.TagName, 256);
    PutText(out, channel.Unit, 256);
    PutText(out, channel.Description, 512);
    PutInt(out, channel.SignalKind);
    PutInt(out, channel.DataType);
    PutInt(out, channel.Decimals);
    // The header has slots for 16 entries; a longer list is cut to them.
    const int entries = channel.ValueList ? std::min(channel.ValueList->count, ValueSlots) : 0;
    // One count byte is followed by one byte per slot. Only the low byte of a value is kept, so
    // 300 is stored as 44.
    char values[1 + ValueSlots] = {};
    values[0] = static_cast<char>(entries);
    for (int i = 0; i < entries; ++i)
        values[1 + i] = static_cast<char>((*channel.ValueList)[i].Value & 0xFF);
    out.write(values, sizeof values);
    // Unused slots are written too, as zeros, to keep the header's size constant.
    for (int i = 0; i < ValueSlots; ++i)
        PutText(out, i < entries ? (*channel.ValueList)[i].Name : std::string(), 64);
    PutInt(out, 0);
    PutInt(out, count);
}

void TClsIOAct::WriteBlocks(std::ostream& out, const std::vector<TChannelLog>& logs) {
    for (const TChannelLog& log : logs) {
        WriteChannelHeader(out, log.Channel, static_cast<int32_t>(log.Records.size()));
        // Records are written as they lie in memory, so a change to the layout of TDAQData changes
        // the file format.
        out.write(reinterpret_cast<const char*>(log.Records.data()),
                  static_cast<std::streamsize>(log.Records.size() * sizeof(TDAQData)));
    }
}

std::string TClsIOAct::RowText(const TDAQData& record, const TLogChannel& channel) {
    if (record.State == dsNoSample)
        return {};
    const bool listed = channel.ValueList && channel.ValueList->count > 0;
    if (channel.RowNames == TLogChannel::rnAlways || (channel.RowNames == TLogChannel::rnWhenListed && listed)) {
        // The first entry with an equal value supplies the name. A value that is not listed, or a
        // channel without a list, gives an empty text rather than a number.
        if (listed)
            for (const TListTypeValue& entry : *channel.ValueList)
                if (entry.Value == record.Value)
                    return entry.Name;
        return {};
    }
    // The number of decimals comes from the record, not from the channel; a negative one leaves
    // the formatting to the record.
    if (record.Decimals < 0)
        return record.GetText();
    return FixedText(record.Value, record.Decimals);
}

void TClsIOAct::WriteRows(TTList<TLogDataList*>& lists, const std::vector<TChannelLog>& logs) {
    for (const TChannelLog& log : logs) {
        auto* list = new TLogDataList; // the host frees it
        list->IO = log.Channel.IO;
        AssignCharBuf(list->DeviceName, sizeof list->DeviceName, log.Channel.DeviceName);
        list->Address = log.Channel.Address;
        AssignCharBuf(list->ChannelName, sizeof list->ChannelName, log.Channel.SourceName);
        AssignCharBuf(list->TagName, sizeof list->TagName, log.Channel.TagName);
        AssignCharBuf(list->Unit, sizeof list->Unit, log.Channel.Unit);
        AssignCharBuf(list->Description, sizeof list->Description, log.Channel.Description);
        for (const TDAQData& record : log.Records) {
            TLogData row;
            row.Time = record.Time;
            // A record without a sample still gets its row, with its time, an empty text and Valid
            // 0, so the gap stays visible.
            row.Valid = record.State == dsNoSample ? 0 : 1;
            row.Text = RowText(record, log.Channel);
            list->Rows.Add(row);
        }
        QV_TRACE(1, "TClsIOAct::setSaveLogDataFile", "log csv 1 : %p", static_cast<void*>(list));
        // Ownership passes to the receiver only when the pointer was stored; otherwise the list is
        // freed here.
        if (lists.Add(list) < 0)
            delete list;
        QV_TRACE(1, "TClsIOAct::setSaveLogDataFile", "log csv 2 : %d", lists.count);
    }
}
