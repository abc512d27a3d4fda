// The low-level library's state: the back end chosen at start-up, the 16 card slots with their
// handles and interrupt callbacks, and the kit-style operations the exports are built on.
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "CardBus.h"

namespace ktr4q {

inline constexpr int kCards = 16;

namespace model {
class TModelBus;
}

// What a KTR4Q_HANDLE points at: the open device and its context.
struct TKitHandle {
    std::unique_ptr<TCardDevice> device;
    KTR4Q_INT_CALLBACK contextCallback = nullptr; // the card's trampoline while enabled
    std::atomic<bool> enabled{false};
};

class TCardLibrary {
public:
    static TCardLibrary& Instance();
    ~TCardLibrary();

    KTR4Q_HANDLE Open(int card, KTR4Q_INT_CALLBACK callback);
    int Close(int card);
    int CloseAll();
    KTR4Q_HANDLE Handle(int card) const;
    int Hook(int card, KTR4Q_INT_CALLBACK callback);

    uint32_t Read(int card, TSpace space, uint32_t offset, unsigned width) const;
    void Write(int card, TSpace space, uint32_t offset, unsigned width, uint32_t value) const;

    // The model back end, started from the configuration when needed; null for the PCI back end.
    model::TModelBus* Model();
    // Calls the card's callback slot (the trampolines).
    void Dispatch(int card, KTR4Q_HANDLE device, KTR4Q_INT_RESULT* result) const;

private:
    TCardLibrary() = default;
    TCardBus* Bus(); // starts the back end once; null after a failure (diagnosed)

    static uint32_t IntEnable(TKitHandle* handle, KTR4Q_INT_CALLBACK callback);
    static uint32_t IntDisable(TKitHandle* handle);
    static int DeviceClose(std::shared_ptr<TKitHandle> handle);
    KTR4Q_HANDLE Store(int card, std::unique_ptr<TCardDevice> device);

    mutable std::mutex lock; // the back end and the slots
    std::unique_ptr<TCardBus> bus;
    model::TModelBus* modelBus = nullptr;
    std::array<std::shared_ptr<TKitHandle>, kCards> cardSlots;
    std::array<std::atomic<TKitHandle*>, kCards> openHandles{};
    std::array<std::atomic<KTR4Q_INT_CALLBACK>, kCards> callbacks{};
};

} // namespace ktr4q
