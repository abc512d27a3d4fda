// What both views show of a tag row's I/O and device: the device text, the value-list texts and
// the link state read from the plug-in objects above the device.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

class TPinzQV;
struct TIOList;
struct TLinkIOData;

// The names of the topmost level-1 ancestor of a tag's device and "_", or the empty text.
std::string DevicePrefix(const TLinkIOData* record);
// What the device column shows: the prefix and the device's model name.
std::string DeviceText(const TLinkIOData* record);
// The text of the I/O's value-list entry of value; empty when it has no such entry or no list.
std::string ValueListText(const TIOList* io, int value);
// Whether the I/O has a value list with at least one entry.
bool HasValueList(const TIOList* io);
// The topmost plug-in object above pinz (pinz itself when it has no parent).
TPinzQV* RootPlugin(TPinzQV* pinz);
// What a row shows in place of a value it has not read in this run: nothing read yet (or the
// newest record holds no sample), and a device that lost its link without new data.
inline constexpr const char* NoSampleText = "--";
inline constexpr const char* CommErrText = "CommErr";

// A cell another plug-in's threads write (an active flag, a state): 0 when there is none.
inline int32_t ReadShared(const int32_t* cell) {
    return cell ? std::atomic_ref<const int32_t>(*cell).load(std::memory_order_relaxed) : 0;
}
