/*
 * Builds the parts of a tag's name by walking two chains: the plug-in objects' parents tell the
 * port's kind, and the device-tree records' parents give the port prefix. Nothing is stored or
 * changed, and a null record gives a null, false or empty part.
 */
#include "ClsTagNames.h"

#include "QVDeviceTree.h"
#include "QVIOList.h"
#include "_HPinDevice.h"

namespace TTagNames {

TPinzQV* RootPlugin(const TLinkData* device) {
    TPinzQV* object = device ? device->Pinz : nullptr;
    // Bounded: a broken chain that loops ends the walk.
    for (int depth = 0; object && object->Parent && depth < 64; ++depth)
        object = object->Parent;
    return object;
}

bool FollowsPortRenames(const TLinkData* device) {
    const TPinzQV* root = RootPlugin(device);
    return root && (root->KindID == SerialPortKind || root->KindID == TcpPortKind);
}

std::string PortPrefix(const TLinkData* device) {
    std::string prefix;
    int depth = 0;
    for (const TLinkData* up = device ? device->Parent : nullptr; up && up->Pinz && depth < 64;
         up = up->Parent, ++depth)
        if (up->Pinz->TreeRole == 1)
            prefix = std::string(up->Pinz->GetName()) + "_";
    return prefix;
}

std::string AddressText(const TLinkData* device) {
    if (!device)
        return {};
    if (!device->Name.empty())
        return device->Name;
    return device->ModelName ? *device->ModelName : std::string();
}

std::string DeviceName(const TLinkData* device) {
    if (!device)
        return {};
    if (device->DeviceData && !device->DeviceData->ProductName.empty())
        return device->DeviceData->ProductName;
    if (!device->Name.empty())
        return device->Name;
    return device->Pinz ? std::string(device->Pinz->GetName()) : std::string();
}

std::string DefaultName(const TLinkData* device, const TIOList& io) {
    // Without a device the address part is empty, so a source "PV" gives "_PV".
    return AddressText(device) + "_" + io.SourceName;
}

} // namespace TTagNames
