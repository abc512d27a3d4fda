/*
 * Builds three kinds of binary data file in memory and writes them out. Each layout's Bytes()
 * fills a zeroed header through Put, PutAt and PutField at fixed offsets, then appends the
 * records, and its Write() hands the string to WriteBytes. Offsets and field widths must agree
 * between the header builders, the record builders and the size functions, since nothing checks
 * them against each other. WriteLargeQdf shares the header and record builders but streams to disk
 * in blocks instead of calling Bytes().
 */
#include "LensDataFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace lensdata {

namespace {

// Grows out with zeros when the field ends past it and never shrinks it, so fields may be put in
// any order.
void Put(std::string& out, size_t at, const void* value, size_t n) {
    if (out.size() < at + n)
        out.resize(at + n, '\0');
    std::memcpy(out.data() + at, value, n); // the machine is little-endian, as the files are
}
// The type of the argument sets the number of bytes written, which is why callers cast: int32_t(0)
// fills four bytes, uint8_t(values) one.
template <typename T> void PutAt(std::string& out, size_t at, T value) {
    Put(out, at, &value, sizeof value);
}
void PutField(std::string& out, size_t at, const std::string& text, size_t width) {
    const std::string field = Field(text, width);
    Put(out, at, field.data(), width);
}

std::string QdfHeader(const TQdfFile& f) {
    std::string h(1300, '\0');
    PutAt(h, 0, f.Version);
    PutAt(h, 8, f.LogTime);
    PutField(h, 16, f.Title, 256);
    PutField(h, 272, f.Company, 256);
    PutField(h, 528, f.Worker, 256);
    PutField(h, 784, f.Description, 256);
    return h;
}

// count is passed apart from the records, so a header can claim a number its channel does not
// hold.
std::string ChannelHeader(const TQdfChannel& c, int32_t count) {
    std::string h(2605, '\0');
    PutAt(h, 0, c.Kind);
    PutAt(h, 4, c.Address);
    PutField(h, 8, c.Device, 256);
    PutField(h, 264, c.Name, 256);
    PutField(h, 520, c.TagName, 256);
    PutField(h, 776, c.Unit, 256);
    PutField(h, 1032, c.Description, 512);
    PutAt(h, 1544, c.IOKind);
    PutAt(h, 1548, c.DataType);
    PutAt(h, 1552, c.Decimals);
    // Room is fixed at 16 choices: their key bytes fill 1557 to 1572 and their 64-byte names start
    // at 1573, ending at 1573 + 16 * 64 = 2597, where the next field begins. A 17th would
    // overwrite it.
    const size_t values = std::min<size_t>(c.ValueList.size(), 16);
    PutAt(h, 1556, uint8_t(values));
    for (size_t i = 0; i < values; ++i) {
        PutAt(h, 1557 + i, c.ValueList[i].first);
        PutField(h, 1573 + 64 * i, c.ValueList[i].second, 64);
    }
    PutAt(h, 2597, int32_t(0));
    PutAt(h, 2601, count);
    return h;
}

void AppendRecord(std::string& out, const TQdfRecord& r, int size) {
    const size_t at = out.size();
    out.resize(at + size_t(size), '\0');
    PutAt(out, at, r.Time);
    PutAt(out, at + 8, r.Value);
    PutAt(out, at + 16, r.Decimals);
    // The text width moves the fields behind it: with 57 bytes the state is at 52 and the pointer
    // at 53 to 56; with 35 they are at 30 and 31 to 34; with 31 the state is the last byte.
    const size_t textBytes = size == 57 ? 32 : 10;
    PutField(out, at + 20, r.Text, textBytes);
    PutAt(out, at + 20 + textBytes, r.State);
    if (size != 31)
        PutAt(out, at + 21 + textBytes, r.Pointer);
}

} // namespace

double DayTime(double seconds) {
    // 2026-03-14 is day 46095 after 1899-12-30.
    return 46095.0 + 8.0 / 24.0 + seconds / 86400.0;
}

// The result is exactly width bytes long, which PutField relies on when it copies that many. A
// text that fills the width has no closing zero.
std::string Field(const std::string& text, size_t width) {
    std::string field = text.substr(0, std::min(text.size(), width));
    field.resize(width, '\0');
    return field;
}

std::string TQdfFile::Bytes() const {
    std::string out = QdfHeader(*this);
    for (const TQdfChannel& c : Channels) {
        out += ChannelHeader(c, c.Count ? *c.Count : int32_t(c.Records.size()));
        for (const TQdfRecord& r : c.Records)
            AppendRecord(out, r, RecordBytes);
    }
    return out;
}

// Counts the records really written, not the header's Count, so offsets hold for files with a
// false count. With two 57-byte records in channel 0, channel 1 starts at 1300 + 2605 + 114 =
// 4019. An index past the last channel gives the end of the file.
int64_t TQdfFile::ChannelOffset(size_t channel) const {
    int64_t at = 1300;
    for (size_t i = 0; i < channel && i < Channels.size(); ++i)
        at += 2605 + int64_t(Channels[i].Records.size()) * RecordBytes;
    return at;
}

int64_t TQdfFile::RecordOffset(size_t channel, size_t record) const {
    return ChannelOffset(channel) + 2605 + int64_t(record) * RecordBytes;
}

void TQdfFile::Write(const std::string& path, std::optional<int64_t> cutAt) const {
    std::string bytes = Bytes();
    // A cut beyond the end leaves the file whole; it is never padded.
    if (cutAt)
        bytes.resize(size_t(std::min<int64_t>(*cutAt, int64_t(bytes.size()))));
    WriteBytes(path, bytes);
}

std::vector<TQdfRecord> Ramp(int count, double startSeconds, double step) {
    // A negative count gives an empty list rather than a huge size.
    std::vector<TQdfRecord> records(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        TQdfRecord& r = records[size_t(i)];
        r.Time = DayTime(startSeconds + i + 0.25);
        r.Value = i * step;
        r.Text = std::to_string(i);
    }
    return records;
}

double LargeValue(int channel, int64_t record) {
    return channel * 1e6 + double(record);
}

void WriteLargeQdf(const std::string& path, int channels, int64_t records, int recordBytes, double version) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    TQdfFile file;
    file.Version = version;
    out << QdfHeader(file);
    // Every record is the default one but for its time and value at its start: a block of them
    // is written again and again with those two put in.
    std::string blank;
    AppendRecord(blank, TQdfRecord{}, recordBytes);
    // Whole records that fit in 1 MiB, 18396 of them at 57 bytes, so memory use does not grow with
    // the record count.
    const int64_t perBlock = (1 << 20) / recordBytes;
    std::string block;
    for (int64_t i = 0; i < perBlock; ++i)
        block += blank;
    for (int c = 0; c < channels; ++c) {
        TQdfChannel channel;
        channel.TagName = "large" + std::to_string(c);
        channel.Address = c;
        out << ChannelHeader(channel, int32_t(records));
        for (int64_t first = 0; first < records; first += perBlock) {
            // The last round may be shorter; the block then keeps older records behind count, and
            // only count * recordBytes bytes are written.
            const int64_t count = std::min(perBlock, records - first);
            for (int64_t i = 0; i < count; ++i) {
                const size_t at = size_t(i) * size_t(recordBytes);
                PutAt(block, at, DayTime(double(first + i)));
                PutAt(block, at + 8, LargeValue(c, first + i));
            }
            out.write(block.data(), std::streamsize(count * recordBytes));
        }
    }
    // Flushing first brings out errors still held in the stream's buffer, so a full disk is
    // reported here and not lost in the destructor.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// Only channels in use take a 4-byte value: three of them make an LPX160 record 20 + 12 = 32 bytes
// long.
int TLpxFile::RecordBytes() const {
    int used = 0;
    for (const TLpxChannelEntry& c : Channels)
        used += c.InUse ? 1 : 0;
    return (LPX1600 ? 27 : 20) + 4 * used;
}

std::string TLpxFile::Bytes() const {
    std::string out(size_t(HeaderBytes()), '\0');
    PutField(out, 0, ModelText, 32);
    PutAt(out, 32, FileId);
    PutAt(out, 36, StartTime);
    PutAt(out, 40, DataVersion);
    PutAt(out, 46, LogInterval);
    const int entries = LPX1600 ? 16 : 12;
    const size_t table = LPX1600 ? 560 : 648;
    const size_t entryBytes = LPX1600 ? 32 : 68;
    const size_t alarms = LPX1600 ? 48 : 72;
    for (int i = 0; i < entries && i < int(Channels.size()); ++i) {
        const TLpxChannelEntry& c = Channels[size_t(i)];
        const size_t e = table + entryBytes * size_t(i);
        // An entry not in use gets a zero word but keeps its tag, ranges and alarm kinds.
        PutAt(out, e, c.InUse ? c.InUseWord : uint32_t(0));
        const size_t tag = LPX1600 ? 4 : 8;
        PutField(out, e + tag, c.TagName, 8);
        PutAt(out, e + tag + 8, c.InputType);
        PutAt(out, e + tag + 9, c.Unit);
        PutAt(out, e + tag + 10, c.Decimals);
        const double ranges[] = {c.LowRange, c.HighRange, c.LowScale, c.HighScale};
        for (int k = 0; k < 4; ++k) {
            if (LPX1600)
                PutAt(out, e + 16 + 4 * size_t(k), float(ranges[k]));
            else
                PutAt(out, e + 20 + 8 * size_t(k), ranges[k]);
        }
        for (int k = 0; k < 4; ++k)
            PutAt(out, alarms + 16 * size_t(i) + 4 * size_t(k), c.AlarmKinds[k]);
    }
    // Derived from the record length, so the values written always fit the space reserved for each
    // record.
    const int used = (RecordBytes() - (LPX1600 ? 27 : 20)) / 4;
    for (const TLpxRecord& r : Records) {
        const size_t at = out.size();
        out.resize(at + size_t(RecordBytes()), '\0');
        PutAt(out, at + (LPX1600 ? 7 : 4), r.Time);
        for (int k = 0; k < (LPX1600 ? 3 : 2); ++k)
            PutAt(out, at + (LPX1600 ? 15 : 12) + 4 * size_t(k), r.Alarms[k]);
        // Values follow the order of the channels in use, not the channel numbers. Missing ones
        // stay zero and surplus ones are dropped, so the record length holds.
        for (int v = 0; v < used && v < int(r.Values.size()); ++v)
            PutAt(out, at + (LPX1600 ? 27 : 20) + 4 * size_t(v), r.Values[size_t(v)]);
    }
    return out + Tail;
}

void TLpxFile::Write(const std::string& path) const {
    WriteBytes(path, Bytes());
}

std::string TH4lsFile::Bytes() const {
    std::string out(32, '\0');
    PutAt(out, 0, Version);
    PutAt(out, 8, Address);
    Put(out, 12, Start, 6);
    Put(out, 18, End, 6);
    PutAt(out, 24, Interval);
    PutAt(out, 28, Num);
    for (const uint16_t v : Values) {
        // Items are big-endian, unlike the header: 0x1234 becomes 12 34, then Third. Num is
        // written as set, whatever the number of Values.
        out += char(v >> 8); // high byte first
        out += char(v & 0xFF);
        out += char(Third);
    }
    return out + Tail;
}

void TH4lsFile::Write(const std::string& path) const {
    WriteBytes(path, Bytes());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace lensdata
