/*
 * Keeps the open cards by the number each board reports, and carries register accesses to their
 * devices and interrupts back to the callers' callbacks. Open creates the bus on first need, scans
 * its boards, stores the matching device and hooks the callback. Slots change under the lock,
 * while register accesses find their card through an atomic pointer without it. An interrupt runs
 * from the device's thread through the handler set in IntEnable and the card's trampoline to
 * Dispatch, which calls whatever callback is stored at that moment.
 */
#include "CardLibrary.h"

#include <utility>

#include "CardConfig.h"
#include "Diagnostic.h"
#include "model/ModelBus.h"
#include "pci/PciBus.h"

namespace ktr4q {

namespace {

// Guards every use of a caller's card number as an array index.
bool ValidCard(int card) {
    return card >= 0 && card < kCards;
}

// Entry N of the fixed entry points: the interrupt of card N reaches its callback slot.
template <int N> void Trampoline(KTR4Q_HANDLE device, KTR4Q_INT_RESULT* result) {
    TCardLibrary::Instance().Dispatch(N, device, result);
}

template <int... N>
constexpr std::array<KTR4Q_INT_CALLBACK, sizeof...(N)> MakeTrampolines(std::integer_sequence<int, N...>) {
    return {&Trampoline<N>...};
}

constexpr auto kTrampolines = MakeTrampolines(std::make_integer_sequence<int, kCards>{});

} // namespace

TCardLibrary& TCardLibrary::Instance() {
    static TCardLibrary library;
    return library;
}

// Unloading the library (or the end of the process) must not leave an interrupt thread running
// code of the library: the cards are closed first.
TCardLibrary::~TCardLibrary() {
    CloseAll();
}

// The first successful call fixes the back end for the life of the library. After a configuration
// error bus stays null, so the next call reads the file again.
TCardBus* TCardLibrary::Bus() {
    std::lock_guard<std::mutex> guard(lock);
    if (bus)
        return bus.get();
    const TCardConfig config = ReadCardConfig(CardConfigPath());
    if (!config.error.empty()) {
        Diagnose("KTR4QCARD: %s (config.ini)\n", config.error.c_str());
        return nullptr;
    }
    if (config.backend == TCardConfig::TBackend::Model) {
        auto model = std::make_unique<model::TModelBus>(config.boards);
        // The plain pointer is taken before the move; bus remains the owner.
        modelBus = model.get();
        bus = std::move(model);
    } else {
        bus = std::make_unique<pci::TPciBus>(config.pci);
    }
    return bus.get();
}

model::TModelBus* TCardLibrary::Model() {
    // Bus() has to run first, because it is what sets modelBus.
    return Bus() ? modelBus : nullptr;
}

KTR4Q_HANDLE TCardLibrary::Handle(int card) const {
    return ValidCard(card) ? openHandles[card].load(std::memory_order_acquire) : nullptr;
}

KTR4Q_HANDLE TCardLibrary::Open(int card, KTR4Q_INT_CALLBACK callback) {
    if (!ValidCard(card))
        return nullptr;
    TCardBus* cards = Bus();
    if (!cards)
        return nullptr;
    // For a card that is already open the callback argument is ignored; Hook is the way to change
    // it.
    if (KTR4Q_HANDLE existing = Handle(card))
        return existing;
    const int count = std::min(cards->CountCards(), kCards);
    for (int index = 0; index < count; ++index) {
        std::unique_ptr<TCardDevice> device = cards->DeviceOpen(index);
        if (!device)
            continue;
        // Only the low four bits of the word count: 0x0035 is card 5. If two boards report the
        // same number, the first in scan order is taken.
        if ((device->Read(TSpace::Registers, 16, 2) & 0xF) != unsigned(card))
            continue; // another board: closed again as it goes out of scope
        KTR4Q_HANDLE handle = Store(card, std::move(device));
        // The result is ignored on purpose of the flow: a card whose interrupt cannot be enabled
        // is still open for register access.
        Hook(card, callback);
        return handle;
    }
    return nullptr;
}

// Two threads that open the same card at once keep the first device.
KTR4Q_HANDLE TCardLibrary::Store(int card, std::unique_ptr<TCardDevice> device) {
    std::lock_guard<std::mutex> guard(lock);
    if (!cardSlots[card]) {
        cardSlots[card] = std::make_shared<TKitHandle>();
        cardSlots[card]->device = std::move(device);
        // Published last, with release order, so that a thread that gets the pointer from Handle
        // also sees the device behind it.
        openHandles[card].store(cardSlots[card].get(), std::memory_order_release);
    }
    return cardSlots[card].get();
}

int TCardLibrary::Close(int card) {
    if (!ValidCard(card))
        return 0;
    std::shared_ptr<TKitHandle> handle;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Emptying the slot under the lock lets just one of two simultaneous calls close the card;
        // the other finds null and returns 0. The closing itself happens after the lock is
        // released, because it waits for a running callback, and that callback may need the lock,
        // for example in Hook.
        handle = std::move(cardSlots[card]);
        openHandles[card].store(nullptr, std::memory_order_release);
    }
    if (!handle)
        return 0;
    // Cleared before the interrupt stops, so an interrupt that still arrives finds no callback in
    // Dispatch.
    callbacks[card].store(nullptr);
    DeviceClose(std::move(handle));
    return 1;
}

int TCardLibrary::CloseAll() {
    int closed = 0;
    for (int card = 0; card < kCards; ++card)
        closed |= Close(card);
    return closed;
}

int TCardLibrary::DeviceClose(std::shared_ptr<TKitHandle> handle) {
    if (!handle) {
        Diagnose("KTR4QCARD_DeviceClose: Error - NULL device handle\n");
        return 0;
    }
    // The interrupt thread uses the device, so it is stopped before the device is destroyed. A
    // Hook in progress may still share the handle; it would then find a null device.
    if (handle->enabled)
        IntDisable(handle.get());
    handle->device.reset();
    return 1;
}

// Swaps the callback with the interrupt off: stop, store, start again. The old callback has thus
// ended before the new one is stored, unless Hook is called from within it. A null callback leaves
// the interrupt off.
int TCardLibrary::Hook(int card, KTR4Q_INT_CALLBACK callback) {
    if (!ValidCard(card))
        return -1;
    std::shared_ptr<TKitHandle> handle;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The shared copy keeps the handle alive if another thread closes the card meanwhile.
        handle = cardSlots[card];
    }
    if (!handle)
        return -1;
    if (handle->enabled)
        IntDisable(handle.get());
    callbacks[card].store(callback);
    if (!callback)
        return card;
    return IntEnable(handle.get(), kTrampolines[card]) == KTR4Q_STATUS_OK ? card : -1;
}

uint32_t TCardLibrary::IntEnable(TKitHandle* handle, KTR4Q_INT_CALLBACK callback) {
    if (!handle || !handle->device) {
        Diagnose("%s: NULL device %s\n", "KTR4QCARD_IntEnable", handle ? "context" : "handle");
        return KTR4Q_STATUS_INVALID_HANDLE;
    }
    if (!handle->device->HasInterrupt())
        return KTR4Q_STATUS_NO_INTERRUPT;
    if (handle->enabled) {
        Diagnose("Interrupts are already enabled ...\n");
        return KTR4Q_STATUS_SAME_STATE;
    }
    handle->contextCallback = callback;
    // The handler holds a plain pointer, so the handle must outlive the interrupt thread. The
    // record is copied because the callback takes a pointer it may write through.
    auto handler = [handle](const KTR4Q_INT_RESULT& record) {
        KTR4Q_INT_RESULT copy = record;
        if (handle->contextCallback)
            handle->contextCallback(handle, &copy);
    };
    std::string error;
    const uint32_t status = handle->device->StartInterrupt(handler, error);
    if (status != KTR4Q_STATUS_OK) {
        Diagnose("Failed enabling interrupts. Error 0x%lx - %s\n", static_cast<unsigned long>(status),
                 error.c_str());
        return status;
    }
    handle->enabled = true;
    return KTR4Q_STATUS_OK;
}

uint32_t TCardLibrary::IntDisable(TKitHandle* handle) {
    if (!handle || !handle->device) {
        Diagnose("%s: NULL device %s\n", "KTR4QCARD_IntDisable", handle ? "context" : "handle");
        return KTR4Q_STATUS_INVALID_HANDLE;
    }
    // The exchange lets a single caller reach StopInterrupt when two disable at once.
    if (!handle->enabled.exchange(false)) {
        Diagnose("Interrupts are already disabled ...\n");
        return KTR4Q_STATUS_SAME_STATE;
    }
    handle->device->StopInterrupt();
    return KTR4Q_STATUS_OK;
}

void TCardLibrary::Dispatch(int card, KTR4Q_HANDLE device, KTR4Q_INT_RESULT* result) const {
    // Loaded once into a local, so a Close between the test and the call cannot turn it into a
    // null call.
    if (KTR4Q_INT_CALLBACK callback = callbacks[card].load())
        callback(device, result);
}

uint32_t TCardLibrary::Read(int card, TSpace space, uint32_t offset, unsigned width) const {
    TKitHandle* handle = static_cast<TKitHandle*>(Handle(card));
    // The mask wraps the offset at 65,536: 0x10010 reads offset 16.
    return handle ? handle->device->Read(space, offset & 0xFFFF, width) : 0;
}

void TCardLibrary::Write(int card, TSpace space, uint32_t offset, unsigned width, uint32_t value) const {
    if (TKitHandle* handle = static_cast<TKitHandle*>(Handle(card)))
        handle->device->Write(space, offset & 0xFFFF, width, value);
}

} // namespace ktr4q
