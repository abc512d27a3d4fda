// The value log of one unit: the samples its I/Os collect while the host logs, and the log
// commands that turn them into channel blocks of the data file or row lists of the CSV log.
// Samples are appended on the acquisition and main threads while the host's log thread writes,
// trims and clears, so every buffer is used under one lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "DAQData.h"
#include "LogRecords.h"

struct TAcqIO;
struct TListTypeValue;
class TMBParamList;

// What a channel block and a row list say about one I/O, taken when the log is written.
struct TLogChannel {
    int32_t KindID = 0;
    int32_t Address = 0;
    std::string DeviceName;
    std::string SourceName;
    std::string TagName;
    std::string Unit; // the user unit when set, else the unit
    std::string Description;
    int32_t SignalKind = 0;
    int32_t DataType = 0;
    int32_t Decimals = 0;
    const TTList<TListTypeValue>* ValueList = nullptr;
    void* IO = nullptr;
    // Row texts from the value list's names: when the list has entries (the Modbus I/Os), always (a
    // value without an entry, or an I/O without a list, gives an empty text) or never.
    enum TRowNames { rnWhenListed, rnAlways, rnNever } RowNames = rnWhenListed;
};

class TClsIOAct {
public:
    static constexpr int ChannelHeaderBytes = 2605;
    static constexpr int ValueSlots = 16;

    using TDescribe = std::function<void(int io, TLogChannel& channel)>;

    // The unit's I/Os: count buffers, described by describe when a log is written. Buffers of
    // I/Os that stay are kept.
    void SetChannels(int count, TDescribe describe);
    // The unit address in trace lines.
    void SetAddress(int address) { FAddress = address; }
    bool Collecting() const { return FCollecting.load(); }
    // Appends a copy of the sample to the I/O's buffer while collecting; false otherwise.
    bool Append(int io, const TDAQData& record);
    // Interprets a freshly read integer through the parameter's value actions into the record:
    // decimals, status words with their range words and unit, value messages, multi actions. The
    // record starts from raw; the I/O's decimals follow the action. data (count bytes) is the
    // answer of a group read when the value was handed over as bytes.
    void RunAction(TAcqIO& io, const TMBParamList& param, TDAQData& record, int64_t raw,
                   const uint8_t* data = nullptr, int count = 0);
    // The I/O's unit text, which the log thread reads when it writes a channel.
    void SetUnit(TAcqIO& io, const std::string& unit);
    // The value's low 32 bits (signed) scaled by 10 to the minus power; a negative power marks a
    // conversion error.
    static void setIOPOWData(TDAQData& record, int power, int64_t value);

    // Executes one log command (code 18).
    void SetSaveDataFile(const TLogCommandRecord& command);
    // Empties every buffer and its mark.
    void Clear();
    int BufferCount(int io) const;

    // The 2,605-byte channel header of a block of count records.
    static void WriteChannelHeader(std::ostream& out, const TLogChannel& channel, int32_t count);
    // The text of one row of the CSV log.
    static std::string RowText(const TDAQData& record, const TLogChannel& channel);

private:
    struct TBuffer {
        std::vector<TDAQData> Records;
        int Mark = 0;
    };
    struct TChannelLog {
        int IO = 0;
        TLogChannel Channel;
        std::vector<TDAQData> Records;
    };

    void RunMulti(TAcqIO& io, const TMBParamList& param, TDAQData& record, int64_t raw, const uint8_t* data,
                  int count, int& d);
    // Copies the records to write (marks with split; takes them out of the buffers with move), then
    // writes them outside the lock.
    void SaveLog(const TLogCommandRecord& command, bool split, bool move = false);
    std::vector<TChannelLog> TakeLogs(bool split, bool move);
    static void WriteBlocks(std::ostream& out, const std::vector<TChannelLog>& logs);
    static void WriteRows(TTList<TLogDataList*>& lists, const std::vector<TChannelLog>& logs);
    // Drops the marked records of every buffer after a split save.
    void DropMarked();

    mutable std::mutex FLock;
    std::vector<TBuffer> FBuffers;
    TDescribe FDescribe;
    std::atomic<bool> FCollecting{false};
    int FAddress = 0;
};
