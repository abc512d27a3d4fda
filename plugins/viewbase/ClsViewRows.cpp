/*
 * Works out what a tag row displays from its I/O record, its device and the plug-in objects above
 * them. A null pointer on the way ends in an empty text, false or null, so callers need not check
 * first.
 */
#include "ClsViewRows.h"

#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "_HPinDevice.h"

std::string DevicePrefix(const TLinkIOData* record) {
    std::string prefix;
    const TLinkData* device = record ? record->Device : nullptr;
    // Starts at the device's parent, so the device itself never supplies the prefix.
    for (const TLinkData* link = device ? device->Parent : nullptr; link; link = link->Parent) {
        if (!link->Pinz || link->Pinz->TreeRole != 1)
            continue;
        // Assigns and does not append, so a match further up replaces the one below: with matching
        // ancestors A above B, the result is "A_".
        prefix = (!link->Name.empty() ? link->Name : std::string(link->Pinz->GetName())) + "_";
    }
    return prefix;
}

std::string DeviceText(const TLinkIOData* record) {
    const TLinkData* device = record ? record->Device : nullptr;
    const std::string model = device && device->DeviceData ? device->DeviceData->ProductName
                              : device                     ? device->Name
                                                           : std::string();
    return DevicePrefix(record) + model;
}

std::string ValueListText(const TIOList* io, int value) {
    if (!io || !io->ValueList)
        return {};
    // With duplicate values the first entry wins.
    for (const TListTypeValue& entry : *io->ValueList)
        if (entry.Value == value)
            return entry.Name;
    return {};
}

bool HasValueList(const TIOList* io) {
    return io && io->ValueList && io->ValueList->count > 0;
}

TPinzQV* RootPlugin(TPinzQV* pinz) {
    while (pinz && pinz->Parent)
        pinz = pinz->Parent;
    return pinz;
}
