// How a tag is named from its device: the port part, the address part and the device's name, read
// from the device tree's records and the plug-in objects behind them. Pure functions, no widgets.
#pragma once
#include <string>

class TPinzQV;
struct TIOList;
struct TLinkData;

namespace TTagNames {
// Port kinds whose tags follow a rename of the port.
constexpr int SerialPortKind = 0;
constexpr int TcpPortKind = 1;

// The plug-in at the top of a record's plug-in chain (its object, then each parent), or null.
TPinzQV* RootPlugin(const TLinkData* device);
// Whether a tag of this device follows renames: the top of its chain is a serial or TCP/IP port.
bool FollowsPortRenames(const TLinkData* device);
// The port part: the shown name of the link nearest the root among the records above the device
// (links: tree role 1), followed by "_"; empty below no link.
std::string PortPrefix(const TLinkData* device);
// The address part: the unit's name (its address in the tree) when the record has one, else the
// address text the plug-in answers for the node, else empty.
std::string AddressText(const TLinkData* device);
// The device's name: the model's product name, else the unit's name, else the plug-in's name.
std::string DeviceName(const TLinkData* device);
// The name a tag falls back to: the address part, "_", the source.
std::string DefaultName(const TLinkData* device, const TIOList& io);
} // namespace TTagNames
