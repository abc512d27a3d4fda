// Writes the data files the analysis program reads, byte by byte from their layouts (all numbers
// little-endian): host data logs with their 1,300-byte header and channel blocks of a 2,605-byte
// header and 57-, 35- or 31-byte records; recorder files of the LPX160 and LPX1600 models; H4LS
// files. Counts, texts and lengths can be set to what a damaged file holds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lensdata {

// Day-based date-time of 2026-03-14 08:00:00 plus seconds.
double DayTime(double seconds);

// ---- host data logs
struct TQdfRecord {
    double Time = 0;
    double Value = 0;
    int32_t Decimals = 1;
    std::string Text; // cut to the layout's text field
    uint8_t State = 1;
    uint32_t Pointer = 0; // the 4 bytes after the state (57- and 35-byte records)
};

struct TQdfChannel {
    int32_t Kind = 9; // below 0: the end marker of the oldest layout
    int32_t Address = 1;
    std::string Device = "Node Slave";
    std::string Name = "ch";
    std::string TagName = "tag";
    std::string Unit = "bar";
    std::string Description = "pressure";
    int32_t IOKind = 0;
    int32_t DataType = 7;
    int32_t Decimals = 1;
    std::vector<std::pair<uint8_t, std::string>> ValueList; // at most 16
    std::vector<TQdfRecord> Records;
    std::optional<int32_t> Count; // the header's record count in place of Records.size()
};

struct TQdfFile {
    double Version = 8254.0;
    double LogTime = DayTime(0);
    std::string Title = "Plant";
    std::string Company = "Works";
    std::string Worker = "Operator";
    std::string Description = "Line 1";
    int RecordBytes = 57; // 57, 35 or 31
    std::vector<TQdfChannel> Channels;

    std::string Bytes() const;
    // Writes Bytes(), cut to cutAt bytes when given.
    void Write(const std::string& path, std::optional<int64_t> cutAt = {}) const;
    // Offsets of the file's parts.
    int64_t ChannelOffset(size_t channel) const;
    int64_t RecordOffset(size_t channel, size_t record) const;
};

// count records at start + i seconds plus 250 ms, value i * step, for a channel.
std::vector<TQdfRecord> Ramp(int count, double startSeconds = 0, double step = 0.5);

// A large file written channel by channel without holding its records: channel c's record i has
// the time DayTime(i) and the value c * 1e6 + i.
void WriteLargeQdf(const std::string& path, int channels, int64_t records, int recordBytes = 57,
                   double version = 8254.0);
double LargeValue(int channel, int64_t record);

// Raw field bytes: text cut to width bytes (by bytes, even inside a character), zero-padded.
std::string Field(const std::string& text, size_t width);

// ---- recorder files
struct TLpxChannelEntry {
    bool InUse = false;
    uint32_t InUseWord = 1; // written when InUse
    std::string TagName;    // 8 bytes
    uint8_t InputType = 6;
    uint8_t Unit = 0;
    uint8_t Decimals = 1;
    double LowRange = 0, HighRange = 100, LowScale = 0, HighScale = 1000;
    uint32_t AlarmKinds[4] = {1, 2, 3, 4};
};

struct TLpxRecord {
    uint32_t Time = 0;
    uint32_t Alarms[3] = {};
    std::vector<float> Values; // one per channel in use
};

struct TLpxFile {
    bool LPX1600 = false;
    std::string ModelText = "LPX160"; // the first 32 bytes
    uint32_t FileId = 0x1234;
    uint32_t StartTime = 0;
    uint32_t DataVersion = 3;
    uint16_t LogInterval = 1;
    std::vector<TLpxChannelEntry> Channels; // 12 or 16 entries; missing ones not in use
    std::vector<TLpxRecord> Records;
    std::string Tail; // bytes after the records (half a record)

    int HeaderBytes() const { return LPX1600 ? 2482 : 1464; }
    int RecordBytes() const;
    std::string Bytes() const;
    void Write(const std::string& path) const;
};

// ---- H4LS files
struct TH4lsFile {
    double Version = 1.5;
    int32_t Address = 7;
    uint8_t Start[6] = {8, 3, 15, 14, 30, 0};
    uint8_t End[6] = {8, 3, 15, 15, 30, 0};
    int32_t Interval = 10;
    int32_t Num = 42;
    std::vector<uint16_t> Values; // the second value's high byte carries kind and unit in bits 0-3
    uint8_t Third = 0;            // the unread third byte of each item
    std::string Tail;             // one or two bytes after the items

    std::string Bytes() const;
    void Write(const std::string& path) const;
};

// Writes bytes to path.
void WriteBytes(const std::string& path, const std::string& bytes);

} // namespace lensdata
