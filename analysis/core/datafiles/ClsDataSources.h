// The loaded data sources and the node records that point into them. A source keeps its file's
// header copies byte for byte and, per channel, a read-only view of its records (TRecordList)
// that every node and window copy shares; records of the current layouts stay in the file and
// are read through its block cache. Sources are made by the readers on any thread and join the
// source list (TDataSources) on the main thread only when complete.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClsDBSource.h"
#include "ClsQdfLayout.h"
#include "ClsRecordList.h"
#include "DAQData.h"
#include "TTList.h"

namespace lens {

// Source types of every source and node record.
enum TSourceType : int32_t {
    stHostData = 0,
    stLPX160 = 1,
    stCsv = 2,
    stLPX1600 = 3,
    stH4LS = 4,
    stDatabase = 5,
};
// Node kinds of the node objects.
enum TNodeKind : int32_t { nkFile = 0, nkChannel = 1 };

using TDAQRecords = TRecordList<TDAQData>;
using TDAQRecordsPtr = std::shared_ptr<const TDAQRecords>;

// ---- host data files (.qdf)

// One channel of a host data file, and the node object the channel list and the windows make for
// one (the header copied, the record list shared).
struct TChData_Info {
    std::array<uint8_t, qdf::ChannelHeaderBytes> Header{};
    int32_t NodeKind = nkFile;
    std::string Path;
    TDAQRecordsPtr Records; // shared by every copy made of this channel
    std::shared_ptr<TTList<TDAQData>> FilteredRecords;
    double SeriesMinimum = 0;
    double SeriesMaximum = 0;
    bool CursorFound = false;
    TDAQData CursorRecord;

    // Fields of the channel header.
    int32_t Kind() const;
    int32_t Address() const;
    std::string DeviceName() const;
    std::string Name() const;
    std::string TagName() const;
    std::string Unit() const;
    std::string Description() const;
    int32_t IOKind() const;
    int32_t DataType() const;
    int32_t HeaderDecimals() const;
    int32_t RecordCount() const; // as the header says; Records holds what the file has
    int64_t RecordsHeld() const { return Records ? Records->Count() : 0; }
};

struct TChData_List {
    bool Shown = false;
    std::array<uint8_t, qdf::FileHeaderBytes> Header{};
    std::vector<std::unique_ptr<TChData_Info>> Channels;
    std::string Path;
    qdf::TLayout Layout = qdf::TLayout::Current;

    double Version() const;
    double LogTime() const;
    std::string Title() const;
    std::string Company() const;
    std::string Worker() const;
    std::string Description() const;
};

// ---- recorder files (.lrd)

#pragma pack(push, 1)
struct TLPX160Data {
    static constexpr int HeadBytes = 20;
    static constexpr int Values = 12;
    uint8_t Head0[4];
    uint32_t Time; // seconds since 2000-01-01 00:00:00
    uint8_t Head8[4];
    uint32_t Alarms[2]; // channels 0 to 6, 7 to 11
    float Value[Values];
    // The packed fields by value (a reference to one would be misaligned).
    float ValueAt(int slot) const { return slot >= 0 && slot < Values ? Value[slot] : 0.0f; }
};
struct TLPX1600Data {
    static constexpr int HeadBytes = 27;
    static constexpr int Values = 16;
    uint8_t Head0[7];
    uint32_t Time;
    uint8_t Head11[4];
    uint32_t Alarms[3]; // channels 0 to 5, 6 to 11, 12 to 15
    float Value[Values];
    float ValueAt(int slot) const { return slot >= 0 && slot < Values ? Value[slot] : 0.0f; }
};
struct TH4LSData {
    uint8_t Bytes[3];
    uint16_t Value() const { return uint16_t(Bytes[0] << 8 | Bytes[1]); }
};
#pragma pack(pop)
static_assert(sizeof(TLPX160Data) == 68 && sizeof(TLPX1600Data) == 91 && sizeof(TH4LSData) == 3);

// The layout of a recorder model's header and records.
struct TLpxModel {
    TSourceType Type;
    const char* Name;
    int HeaderBytes;
    int Channels;
    int ChannelTableOffset;
    int ChannelEntryBytes;
    int RecordHeadBytes;
    // Offsets within a channel entry.
    int TagNameOffset;
    int TagNameBytes;
    int InputTypeOffset;
    int UnitOffset;
    int DecimalsOffset;
    int RangeOffset; // low range, then high range, low scale and high scale
    int RangeBytes;  // 8: float64, 4: float32
    int AlarmKindOffset;
};
extern const TLpxModel LPX160Model;
extern const TLpxModel LPX1600Model;

// Offsets of the recorder header's common beginning.
namespace lrd {
inline constexpr int ModelTextOffset = 0;
inline constexpr int ModelTextBytes = 32;
inline constexpr int FileIdOffset = 32;
inline constexpr int StartTimeOffset = 36;
inline constexpr int DataVersionOffset = 40;
inline constexpr int LogIntervalOffset = 46;
inline constexpr int RecordTimeOffset = 4; // within a record, after the model's skipped head bytes
} // namespace lrd

// One channel entry of a recorder header.
struct TLpxChannel {
    int Channel = 0; // 0-based
    bool InUse = false;
    std::string TagName;
    uint8_t InputType = 0;
    uint8_t Unit = 0;
    uint8_t Decimals = 0;
    double LowRange = 0, HighRange = 0, LowScale = 0, HighScale = 0;
};

template <typename TData> struct TLpxDataFile {
    bool Shown = false;
    std::vector<uint8_t> Header; // the model's header bytes
    std::shared_ptr<const TRecordList<TData>> Records;
    std::string Path;

    const TLpxModel& Model() const;
    std::string ModelText() const;
    uint32_t FileId() const;
    uint32_t StartTime() const;
    uint32_t DataVersion() const;
    uint16_t LogInterval() const;
    TLpxChannel Channel(int channel) const;
    int ChannelsInUse() const;
};
using TLPX160DataFile = TLpxDataFile<TLPX160Data>;
using TLPX1600DataFile = TLpxDataFile<TLPX1600Data>;

// The channel list's node objects of a recorder file and of its channels in use.
template <typename TData> struct TLpxDataList {
    int32_t Channel = 0;
    int32_t Slot = 0;          // index of this channel's value in each record
    int32_t StartTime[6] = {}; // year, month, day, hour, minute, second
    int32_t NodeKind = nkFile;
    const std::vector<uint8_t>* Header = nullptr;
    std::shared_ptr<const TRecordList<TData>> Records; // null on the file node
    std::shared_ptr<TTList<TData>> FilteredRecords;
    std::string Path;
};
using TLPX160DataList = TLpxDataList<TLPX160Data>;
using TLPX1600DataList = TLpxDataList<TLPX1600Data>;

// ---- H4LS files (.h4d)

namespace h4d {
inline constexpr int HeaderBytes = 32;
inline constexpr int ItemBytes = 3;
inline constexpr int VersionOffset = 0; // float64
inline constexpr int AddressOffset = 8; // int32
inline constexpr int StartOffset = 12;  // six bytes: year - 2000, month, day, hour, minute, second
inline constexpr int EndOffset = 18;
inline constexpr int IntervalOffset = 24; // int32 seconds
inline constexpr int NumOffset = 28;      // int32
} // namespace h4d

// One H4LS file; also the node object of its one channel.
struct TH4LS_FileList {
    std::array<uint8_t, h4d::HeaderBytes> Header{};
    std::shared_ptr<const TRecordList<TH4LSData>> Items;
    bool Shown = false;
    std::string Path;
    int32_t NodeKind = nkFile;
    std::shared_ptr<TTList<TH4LSData>> FilteredRecords;

    double Version() const;
    int32_t Address() const;
    int32_t Interval() const;
    int32_t Num() const;
    // Start (or end) as year, month, day, hour, minute, second.
    std::array<int, 6> Start() const;
    std::array<int, 6> End() const;
};

// ---- node records and the source list

// The node record of the channel list, the file list's sources and every analysis window's
// channels.
struct TDAQData_Info {
    int32_t Type = stHostData;
    void* Object = nullptr;
    std::string Name;
    uint32_t Colour = 0;
    void* Series = nullptr;
    int32_t Axis = 0;
    bool CalcValid = false;
    int32_t CalcDecimals = 0;
    double CalcStart = 0, CalcEnd = 0, CalcMin = 0, CalcMax = 0, CalcSum = 0, CalcAverage = 0, CalcPP = 0;
    double CalcStartTime = 0, CalcEndTime = 0;

    // The node kind of the object (0 file, 1 channel); -1 for types without one.
    int32_t NodeKind() const;
    // A channel the windows take from a drag: types 0, 1, 3 and 4 with node kind 1.
    bool IsChannel() const;
    TChData_Info* HostChannel() const {
        return Type == stHostData ? static_cast<TChData_Info*>(Object) : nullptr;
    }
    TLPX160DataList* LPX160() const {
        return Type == stLPX160 ? static_cast<TLPX160DataList*>(Object) : nullptr;
    }
    TLPX1600DataList* LPX1600() const {
        return Type == stLPX1600 ? static_cast<TLPX1600DataList*>(Object) : nullptr;
    }
    TH4LS_FileList* H4LS() const { return Type == stH4LS ? static_cast<TH4LS_FileList*>(Object) : nullptr; }
    TDBData_Info* DBRecord() const {
        return Type == stDatabase ? static_cast<TDBData_Info*>(Object) : nullptr;
    }
};

// One entry of the source list.
struct TDAQData_List {
    int32_t Type = stHostData;
    void* Object = nullptr;
};

// A source as a reader makes it, before it joins the list.
struct TLoadedSource {
    std::unique_ptr<TChData_List> HostData;
    std::unique_ptr<TLPX160DataFile> LPX160;
    std::unique_ptr<TLPX1600DataFile> LPX1600;
    std::unique_ptr<TH4LS_FileList> H4LS;
    std::unique_ptr<TDBData_List> Database;
    TSourceType Type() const;
    bool Empty() const { return !HostData && !LPX160 && !LPX1600 && !H4LS && !Database; }
};

// The source list: entries in the order the sources were opened; it owns the sources and frees
// them all together (a database source with its field records and its connection).
class TDataSources {
public:
    TDataSources() = default;
    ~TDataSources() { Clear(); }
    TDataSources(const TDataSources&) = delete;
    TDataSources& operator=(const TDataSources&) = delete;

    // Appends a complete source; the entry it got.
    TDAQData_List Add(TLoadedSource source);
    const TTList<TDAQData_List>& Entries() const { return FEntries; }
    int Count() const { return FEntries.count; }
    // Frees every source, last first, and empties the list.
    void Clear();

private:
    TTList<TDAQData_List> FEntries;
};

} // namespace lens
