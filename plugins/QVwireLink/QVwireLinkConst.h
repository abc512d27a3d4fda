// Constants of the TCP/IP port plug-in: identity, property rows, defaults, project elements and the
// texts of its message-log lines.
#pragma once
#include <cstdint>

#include "PinzCodes.h"
#include "QVClosure.h"

namespace WireLink {
inline constexpr int32_t KindID = 1;
inline constexpr const char* Name = "TCP/IP";
inline constexpr const char* Version = "1.0.0.1";
inline constexpr const char* Description = "TCP/IP Communication Plugin Library";
inline constexpr const char* Date = "2017.12.17";
inline constexpr int32_t Category = 0;
inline constexpr int32_t TreeRole = 1;
inline constexpr int32_t PortKind = 1; // the port kind word ReadParam kind 4 answers
inline constexpr int32_t PassThroughKind = 200;

inline constexpr const char* FormCaption = "TCP/IP";
inline constexpr const char* FormHeader = "  TCP/IP Information";
// Language texts 25 to 32 of the section: the information form (caption, tabs, header, labels).
inline constexpr int InfoFormTextBase = 25;
inline constexpr const char* IconResource = ":/QVwireLink/icon.png";
inline constexpr const char* PictureResource = ":/QVwireLink/picture.png";
inline constexpr const char* LanguageSection = "_1";
inline constexpr const char* LogSource = "TCP/IP";

// Rows of the property page.
enum Row {
    rowGeneral = 0,
    rowName = 1,
    rowAbout = 2,
    rowID = 3,
    rowConfig = 4,
    rowSocketType = 5,
    rowAddress = 6,
    rowPort = 7,
    rowTimeout = 8,
    rowClientType = 9,
    rowReconnection = 10,
    rowAutoReconnect = 11,
    rowReconnectInterval = 12,
    rowAliveStatus = 13,
    rowAliveInterval = 14,
    rowRetryCount = 15,
    rowServer = 16,
    rowAllowedPeers = 17,
};

// Socket Type choices.
enum SocketType { stServer = 0, stClient = 1 };

inline constexpr const char* AnyAddress = "0.0.0.0";
inline constexpr const char* DefaultAddress = "127.0.0.1";
inline constexpr const char* DefaultPort = "502";
inline constexpr int DefaultPortNumber = 502;
inline constexpr const char* PortMin = "1";
inline constexpr const char* PortMax = "65535";
inline constexpr const char* DefaultTimeout = "3000";
inline constexpr int DefaultTimeoutMs = 3000;
inline constexpr const char* TimeoutMin = "0";
inline constexpr const char* TimeoutMax = "10000";
inline constexpr const char* DefaultInterval = "5000";
inline constexpr int DefaultIntervalMs = 5000;
inline constexpr const char* IntervalMin = "1";
inline constexpr const char* AliveIntervalMin = "-1";
inline constexpr const char* IntervalMax = "100000";
inline constexpr const char* IntervalUnit = "msec";
inline constexpr const char* DefaultRetryCount = "-1";
inline constexpr int DefaultRetries = -1;
inline constexpr const char* RetryCountMin = "-1";
inline constexpr const char* RetryCountMax = "100";
inline constexpr int DefaultAutoReconnect = 1;
inline constexpr int DefaultAliveStatus = 2;

// Elements of the plug-in's project node, in the order they are written.
inline constexpr const char* SocketTypeElement = "SocketType";
inline constexpr const char* NameElement = "Name";
inline constexpr const char* AddressElement = "Address";
inline constexpr const char* PortElement = "Port";
inline constexpr const char* TimeoutElement = "TimeOut";
inline constexpr const char* ClientTypeElement = "ClientType";
inline constexpr const char* AutoReconnectElement = "AutoReConnect";
inline constexpr const char* ReconnectIntervalElement = "ReConnectInterval";
inline constexpr const char* AliveStatusElement = "AliveStatus";
inline constexpr const char* AliveIntervalElement = "CheckAlive";
inline constexpr const char* RetryCountElement = "RetryCount";
inline constexpr const char* AllowedPeersElement = "AllowedPeers";

// Message-log prefix of each connection state, or null for a state outside the table.
inline const char* StatePrefix(int state) {
    switch (state) {
    case 0:
        return "Disconnected - Server IP : ";
    case 1:
        return "Connect ok - Server IP : ";
    case 2:
        return "Connecting... - Server IP : ";
    case 3:
        return "reconnecting... - Server IP : ";
    case 4:
        return "reconnecting2... - Server IP : ";
    case -1:
        return "Connect fail - Server IP : ";
    default:
        return nullptr;
    }
}
} // namespace WireLink

// The status closure a host hands over with command 120 (param3 points to it): state and reason.
using TTcpStatusEvent = TClosure<void(int state, const char* reason)>;
template <>
struct TPinzCodeTraits<pcmStatusClosure, TPinzBy::Port> : TPinzSlots<TPinNone, TPinNone, TTcpStatusEvent> {};
