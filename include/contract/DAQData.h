// The records of the data maps: the 57-byte value record, which the data log files and the value
// displays share, and the 512-byte header in front of each map's ring. Both are packed little-endian
// layouts shared between processes and files.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "QVGuid.h"

static_assert(std::endian::native == std::endian::little, "the records are stored as laid out in memory");

// Record states.
enum TDAQState : uint8_t {
    dsNoSample = 0,
    dsValid = 1,
    dsAlarm = 2,
};

// Decimals that mark a record whose text stands for the value.
inline constexpr int32_t DAQTextInPlaceOfValue = -1; // error and range words ("Tag error", "HHHH")
inline constexpr int32_t DAQTextOnly = -2;           // string I/Os, conversion errors

#pragma pack(push, 1)
// One sample.
struct TDAQData {
    static constexpr int TextBytes = 32;

    double Time; // day-based local date-time
    double Value;
    int32_t Decimals;     // places to show; DAQTextInPlaceOfValue and DAQTextOnly mark text records
    char Text[TextBytes]; // zero-terminated when shorter than 32
    uint8_t State;        // TDAQState
    uint32_t TextRef;     // a pointer in the writing process of the original layout; always 0 here

    // A fresh record: the current time, value 0, decimals 0, empty text, state valid.
    TDAQData();

    // Stores text cut to 32 bytes and zero-filled.
    void SetText(std::string_view text);
    // The text up to its terminating zero or its 32nd byte.
    std::string GetText() const;
};

// The header at the start of every data map.
struct TDAQMapHeader {
    static constexpr int LastWriteBytes = 99;

    GUID Guid;          // the I/O's GUID; the map is named by its text
    int32_t WriterId;   // the writing plug-in
    int32_t RingSize;   // bytes of the ring after the header
    int32_t WriteIndex; // ring position of the last byte written; 0 in a new map
    // The process id of the map's writer, set when it makes the map or takes it again (0 in a map
    // of an older writer); readers do not interpret it.
    int32_t WriterProcess;
    uint8_t Zero[20];
    uint8_t LastWrite[LastWriteBytes]; // the most recent write when it was shorter than 100 bytes
    uint8_t Rest[361];

    // An all-zero header with the I/O's GUID, the writer and the ring size.
    static TDAQMapHeader Make(const GUID& guid, int32_t writerId, int32_t ringSize);
};
#pragma pack(pop)

static_assert(sizeof(TDAQData) == 57);
static_assert(offsetof(TDAQData, Value) == 8 && offsetof(TDAQData, Decimals) == 16);
static_assert(offsetof(TDAQData, Text) == 20 && offsetof(TDAQData, State) == 52);
static_assert(offsetof(TDAQData, TextRef) == 53);
static_assert(std::is_trivially_copyable_v<TDAQData>);
static_assert(sizeof(TDAQMapHeader) == 512);
static_assert(offsetof(TDAQMapHeader, WriterId) == 16 && offsetof(TDAQMapHeader, RingSize) == 20);
static_assert(offsetof(TDAQMapHeader, WriteIndex) == 24 && offsetof(TDAQMapHeader, LastWrite) == 52);
static_assert(offsetof(TDAQMapHeader, WriterProcess) == 28);
static_assert(std::is_trivially_copyable_v<TDAQMapHeader>);

inline constexpr int DAQRecordBytes = sizeof(TDAQData);
inline constexpr int DAQHeaderBytes = sizeof(TDAQMapHeader);

// Writer ids and ring sizes of the plug-ins that write data maps.
inline constexpr int32_t DAQWriterNodeCell = 9; // the Modbus unit plug-in's kind id
inline constexpr int32_t DAQRingNodeCell = 2048 * DAQRecordBytes;
inline constexpr int32_t DAQWriterSerialPlay = 96; // the scripted serial-device plug-in's kind id
inline constexpr int32_t DAQRingSerialPlay = 2048;
inline constexpr int32_t DAQWriterCardLink = 87;
inline constexpr int32_t DAQRingCardLink = 2048;
