// The record a scripted unit keeps beside each tag, and the tag managers the unit opens to edit its
// tags: a unit knows them only through this interface (the plug-in supplies them).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsPropValue.h"
#include "QVDeviceTree.h"
#include "QVIOList.h"
#include "TTList.h"

class QVScriptStringList;

// A tag's PLC address (station, device code, address) and its marks; parallel to the unit's tags.
// The managers create records with new and delete them with their tags.
struct TPLCTagData {
    TIOList* Tag = nullptr;
    int32_t Station = 0;
    int32_t Address = 0;
    std::string Device;
    int32_t ErrorMark = 0; // a tag marked 1 is switched on again at the next run start
    int32_t TagState = 0;  // 1 error tag ("Tag error" in place of its values), 2 alarm tag
};

inline TPLCTagData* NewRecord(TIOList* tag) {
    auto* record = new TPLCTagData();
    record->Tag = tag;
    return record;
}

// What a unit hands its tag manager before showing it.
struct TTagManagerInput {
    std::string UnitName;
    const std::vector<std::string>* Texts = nullptr; // the plug-in's language texts
    TTList<TIOList*>* Tags = nullptr;                // the unit's tags, edited in place
    TTList<TPLCTagData*>* Records = nullptr;         // their records, parallel, edited in place
    std::function<TIOList*(int position)> NewTag;    // a new tag for a position, in no list yet
    TTagListEvent HostTag;                           // (key, 2 added / 3 about to go, tag)
    TLinkData* HostKey = nullptr;                    // the key passed with HostTag: the unit's record
    TPropChangeEvent UnitChanged;                    // the host's property-change result callback
    const QVScriptStringList* Devices = nullptr;     // PLC manager only: the device codes it offers
};

// One of the two tag managers (PLC tags or manual tags): shown modally; it returns when closed.
class TTagTypeManager {
public:
    virtual ~TTagTypeManager() = default;
    virtual void Edit(const TTagManagerInput& input) = 0;
};

// Makes the PLC manager (plc true) or the manual manager.
using TTagTypeManagerFactory = std::function<std::unique_ptr<TTagTypeManager>(bool plc)>;
