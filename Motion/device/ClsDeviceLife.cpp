/*
 * Gives motion devices number keys and registers closures with a node's plug-in. A key passes as a
 * pointer-sized value, and Find turns it back into the device, or null once its TDeviceLife is
 * destroyed. Register and Release must be given the matching closure.
 */
#include "ClsDeviceLife.h"

#include <mutex>
#include <unordered_map>

#include "PinzCodes.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

namespace {
struct TLives {
    std::mutex Lock;
    std::unordered_map<uintptr_t, TMotionBase*> Devices;
    uintptr_t Last = 0;
};
TLives& Lives() {
    static TLives lives;
    return lives;
}
} // namespace

TDeviceLife::TDeviceLife(TMotionBase* device) {
    TLives& lives = Lives();
    std::lock_guard hold(lives.Lock);
    // Keys start at 1 and are not reused, so an old key cannot find a newer device.
    FKey = ++lives.Last;
    lives.Devices.emplace(FKey, device);
}

TDeviceLife::~TDeviceLife() {
    TLives& lives = Lives();
    std::lock_guard hold(lives.Lock);
    lives.Devices.erase(FKey);
}

TMotionBase* TDeviceLife::Find(void* key) {
    TLives& lives = Lives();
    std::lock_guard hold(lives.Lock);
    const auto it = lives.Devices.find(reinterpret_cast<uintptr_t>(key));
    return it != lives.Devices.end() ? it->second : nullptr;
}

void TNodeHookBase::Register(TLinkData* node, int code, const std::string& text, void* closure) {
    FKeeper.Reset();
    FPinz = node ? node->Pinz : nullptr;
    FNode = node ? node->Node : nullptr;
    FCode = code;
    if (!FPinz)
        return;
    TPinDevice command(code, FNode, nullptr, text, 0, closure);
    PinzSendCommand(FPinz, command);
    // Without a keeper FKeeper stays reset, and Release then sends nothing.
    if (const TKeeperLife* life = PinzKeeperLife(command))
        FKeeper = life->Watch();
}

void TNodeHookBase::Release(void* closure) {
    // Only while the keeper lives: the plug-in may have gone with the node, before the device.
    if (!FKeeper.Alive())
        return;
    FKeeper.Reset();
    TPinDevice command(FCode, FNode, nullptr, {}, ClosureRelease, closure);
    PinzSendCommand(FPinz, command);
}
