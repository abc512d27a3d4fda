// Constants of the RS-232 port plug-in: identity, property rows, defaults and limits.
#pragma once
#include <cstddef>
#include <cstdint>

namespace QVportLink {

// Identity.
inline constexpr int32_t KindId = 0;
inline constexpr const char* Name = "RS-232";
inline constexpr const char* Version = "1.0.0.1";
inline constexpr const char* Description = "Serial Communication Plugin Library";
inline constexpr const char* TypeText = "Serial Communication Plugin Library";
inline constexpr const char* Date = "2008.03.12";
inline constexpr int32_t Category = 0;
inline constexpr int32_t NodeClass = 1;

// Positions of the property rows.
enum TPropRow : int {
    rowGeneral = 0,
    rowName = 1,
    rowAbout = 2,
    rowId = 3,
    rowConfig = 4,
    rowPortList = 5,
    rowPort = 6,
    rowBaudrate = 7,
    rowParity = 8,
    rowStopBits = 9,
    rowByteSize = 10,
    rowHw = 11,
    rowSw = 12,
    rowDtr = 13,
    rowRts = 14,
    rowByteTime = 15,
    rowCount = 16,
};
// The language text of the byte time row's name.
inline constexpr std::size_t ByteTimeText = 46;

// Limits of the typed values.
inline constexpr uint32_t MinBaudRate = 50;
inline constexpr uint32_t MaxBaudRate = 10000000;
inline constexpr int MinDataBits = 5;
inline constexpr int MaxDataBits = 8;

// Received bytes are read and handed on in blocks of at most this size.
inline constexpr int ReadBlockSize = 4096;
// A write waits for the line at most this long beyond the time its bytes take on the wire.
inline constexpr int WriteSlackMs = 1000;
// The port list is compared this often for arrivals and removals.
inline constexpr int DeviceCheckIntervalMs = 1000;
// A port that vanished while open is tried again this often until it opens or is disconnected.
inline constexpr int ReviveIntervalMs = 1000;
// The kind of the device tree's pass-through nodes, which a port that is back connects again.
inline constexpr int32_t PassThroughKind = 200;

} // namespace QVportLink
