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

// Runs a change of a unit's tag lists where the cycle cannot meet it half done: under the lock the
// communication thread holds while it walks the units.
using TTagEditGuard = std::function<void(const std::function<void()>& change)>;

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
    // Every change of Tags, Records or a listed tag goes through Apply (run at once without one).
    TTagEditGuard Apply;
    // Frees a tag the manager took out of the lists (with what the unit made for it).
    std::function<void(TIOList* tag)> FreeTag;
    // The tag's value list of the unit's own, made empty when the tag has none or shares one.
    std::function<TTList<TListTypeValue>*(TIOList& tag)> OwnList;
};

// One of the two tag managers (PLC tags or manual tags): shown modally; it returns when closed.
class TTagTypeManager {
public:
    virtual ~TTagTypeManager() = default;
    virtual void Edit(const TTagManagerInput& input) = 0;
};

// Makes the PLC manager (plc true) or the manual manager.
using TTagTypeManagerFactory = std::function<std::unique_ptr<TTagTypeManager>(bool plc)>;
