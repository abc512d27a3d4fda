/*
 * Carries one unit's read cycle through the device model's script runner. Open binds the runner
 * and resets the state that Next then hands to the script by reference from request to request;
 * each answer goes through DecodeGroup, and Ok closes the request. Block answers take the separate
 * path of DecodeBlock, which uses none of that state. The timed lock keeps the model and the cycle
 * state from changing while the acquisition thread is in the script.
 */
#include "ClsUnitScript.h"

#include <algorithm>

#include "ClsDeviceBase.h"
#include "QVText.h"

namespace {
// Replaces the target's old content, so values of an earlier answer never mix with the new ones.
template <typename T> void CopyOut(const TTList<T>& from, std::vector<T>& to) {
    to.assign(from.begin(), from.end());
}
} // namespace

bool TUnitScript::SetModel(TDeviceBase* model) {
    // Deferred, so that the wait below is limited to three seconds; a plain lock could block the
    // caller for as long as the script runs.
    std::unique_lock lock(FLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::seconds(3)))
        return false;
    FModel = model;
    return true;
}

bool TUnitScript::DecodesGroups() const {
    return FModel && FModel->Support_RxBuff;
}

bool TUnitScript::DecodesBlocks() const {
    return FModel && FModel->Support_IOsAll;
}

QVLua_Runner* TUnitScript::Runner() const {
    return FModel ? FModel->GetLuaRunner() : nullptr;
}

// A linked script file is run from its path, an embedded script from its text.
bool TUnitScript::FromFile() const {
    // Reads the model without a null test, as Source does; callers first make sure that Runner()
    // returned something.
    return FModel->ScriptKind == 1;
}

const char* TUnitScript::Source() const {
    // The pointer reaches into the model's own string, so that string must stay unchanged while
    // the runner uses it.
    return FromFile() ? FModel->LuaFile.c_str() : FModel->LuaText.c_str();
}

int TUnitScript::Open(const std::vector<int>& addresses) {
    if (!FModel)
        return 0;
    FModel->SetLuaDll(true);
    std::unique_lock lock(FLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::seconds(3)))
        return 0; // the acquisition thread is stuck in the script
    FAddresses.Clear();
    for (int address : addresses)
        FAddresses.Add(address);
    FIOList.Clear();
    FIndex = 0;
    FFirst = true;
    QVLua_Runner* runner = Runner();
    return runner ? runner->SetOpen_ReadIOs(true, FromFile(), Source(), &FAddresses, FFirst) : 0;
}

void TUnitScript::Close() {
    if (FModel)
        FModel->SetLuaDll(false);
}

bool TUnitScript::WaitIdle(int ms) {
    std::unique_lock lock(FLock, std::defer_lock);
    // The lock is released again on return, so true only says that the runner was free at that
    // moment.
    return lock.try_lock_for(std::chrono::milliseconds(ms));
}

bool TUnitScript::Next(TIODataInfoLua& request) {
    QVLua_Runner* runner = Runner();
    return runner &&
           runner->ReadIOs_Next(FromFile(), Source(), FIndex, false, &request, &FAddresses, FFirst, &FIOList);
}

bool TUnitScript::DecodeGroup(std::vector<uint8_t>& bytes, std::vector<TDAQDataLua>& values) {
    QVLua_Runner* runner = Runner();
    if (!runner)
        return false;
    TTList<TDAQDataLua> out;
    // On failure the caller's values keep their former content.
    if (!runner->ReadIOs_RxBuff(static_cast<int>(bytes.size()), bytes.data(), &out))
        return false;
    CopyOut(out, values);
    return true;
}

void TUnitScript::Ok(std::vector<uint8_t>& bytes) {
    if (QVLua_Runner* runner = Runner())
        runner->ReadIOs_Ok(static_cast<int>(bytes.size()), bytes.data(), 0);
}

bool TUnitScript::DecodeBlock(const std::string& text, const uint8_t* data, int count,
                              std::vector<TDAQDataLua>& values) {
    QVLua_Runner* runner = DecodesBlocks() ? Runner() : nullptr;
    if (!runner)
        return false;
    TTList<TDAQDataLua> out;
    // The runner's result is not examined: true means the script was called, and the values may
    // still be empty.
    runner->GetIOData(FromFile(), Source(), text.c_str(), std::max(count, 0), data, &out);
    CopyOut(out, values);
    return true;
}

std::optional<std::string> TUnitScript::UnitText(std::string_view unit) {
    // The degree sign of the device files' code page.
    static const std::string Degree = TextFromLegacy("\xA8\xAC");
    // The mark may stand anywhere and replaces the whole text; with both marks present, "%C%"
    // wins.
    if (unit.find("%C%") != std::string_view::npos)
        return Degree + "C";
    if (unit.find("%F%") != std::string_view::npos)
        return Degree + "F";
    if (unit.find("%!%") != std::string_view::npos)
        return std::nullopt;
    return std::string(unit);
}
