// The byte layout of the host's data log files (.qdf) as this program reads them: the file header,
// the channel blocks that follow it to the end of the file and their three record layouts. All
// numbers little-endian.
#pragma once
#include <cstdint>

namespace lens::qdf {

// ---- file header
inline constexpr int64_t FileHeaderBytes = 1300;
inline constexpr int VersionOffset = 0; // float64
inline constexpr int LogTimeOffset = 8; // float64, day-based local date-time
inline constexpr int TitleOffset = 16;  // the four texts of HeaderTextBytes each
inline constexpr int CompanyOffset = 272;
inline constexpr int WorkerOffset = 528;
inline constexpr int DescriptionOffset = 784;
inline constexpr int HeaderTextBytes = 256;
// The version the host writes, and the first version whose records may be 57 bytes.
inline constexpr double HostVersion = 8254.0;
inline constexpr double FirstLongRecordVersion = 2515.0;
// What a data file's header holds: a version from 1 to 100,000 and a log time from 1899-12-31 to
// the end of 9999 (day-based); any other header is not a data file's.
inline constexpr double LowestVersion = 1.0;
inline constexpr double HighestVersion = 100000.0;
inline constexpr double EarliestLogTime = 1.0;
inline constexpr double LatestLogTime = 2958466.0; // 10000-01-01 00:00
// The most channels a data file holds (the host logs one per tag); a file with more is refused
// before the memory for their headers is taken.
inline constexpr int64_t MaxChannels = 65536;

// ---- channel header
inline constexpr int64_t ChannelHeaderBytes = 2605;
inline constexpr int KindOffset = 0; // int32; negative ends the data in files of the oldest layout
inline constexpr int AddressOffset = 4;
inline constexpr int DeviceOffset = 8;
inline constexpr int NameOffset = 264;
inline constexpr int TagNameOffset = 520;
inline constexpr int UnitOffset = 776;
inline constexpr int ChannelTextBytes = 256;
inline constexpr int ChannelDescriptionOffset = 1032;
inline constexpr int ChannelDescriptionBytes = 512;
inline constexpr int IOKindOffset = 1544;
inline constexpr int DataTypeOffset = 1548;
inline constexpr int DecimalsOffset = 1552;
inline constexpr int ValueCountOffset = 1556; // one byte, at most ValueSlots
inline constexpr int ValueCodesOffset = 1557; // ValueSlots bytes
inline constexpr int ValueNamesOffset = 1573; // ValueSlots names of ValueNameBytes
inline constexpr int ValueSlots = 16;
inline constexpr int ValueNameBytes = 64;
inline constexpr int ZeroWordOffset = 2597;
inline constexpr int CountOffset = 2601; // int32: the records that follow

// ---- records
enum class TLayout : int { Current = 57, Older = 35, Oldest = 31 };
inline constexpr int RecordBytes(TLayout layout) {
    return int(layout);
}
inline constexpr int RecordTimeOffset = 0;      // float64
inline constexpr int RecordValueOffset = 8;     // float64
inline constexpr int RecordDecimalsOffset = 16; // int32
inline constexpr int RecordTextOffset = 20;
inline constexpr int CurrentTextBytes = 32;
inline constexpr int CurrentStateOffset = 52;
inline constexpr int CurrentPointerOffset = 53;
inline constexpr int ShortTextBytes = 10; // older and oldest layouts
inline constexpr int ShortStateOffset = 30;
inline constexpr int OlderPointerOffset = 31;
// An older-layout record whose time is below this is a slot that holds no record.
inline constexpr double OlderFirstTime = 1.0;

} // namespace lens::qdf
