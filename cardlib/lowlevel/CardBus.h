// What the low-level library needs of a back end: a bus that counts and opens the boards in scan
// order, and a device with two address spaces and an interrupt.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ktr4qcard_types.h"

namespace ktr4q {

enum class TSpace : uint8_t { Control = 0, Registers = 1 };

// Called on the device's interrupt thread, once per interrupt.
using TInterruptHandler = std::function<void(const KTR4Q_INT_RESULT&)>;

class TCardDevice {
public:
    virtual ~TCardDevice() = default;
    // Accesses of 1, 2 or 4 bytes; outside the space, misaligned or failed: reads 0, writes nothing.
    virtual uint32_t Read(TSpace space, uint32_t offset, unsigned width) = 0;
    virtual void Write(TSpace space, uint32_t offset, unsigned width, uint32_t value) = 0;
    virtual bool HasInterrupt() const = 0;
    // Starts the interrupt thread: KTR4Q_STATUS_OK, or a failure status with its text in error.
    virtual uint32_t StartInterrupt(TInterruptHandler handler, std::string& error) = 0;
    // Stops it; a handler that is running has ended on return (unless this is called from it).
    virtual void StopInterrupt() = 0;
};

class TCardBus {
public:
    virtual ~TCardBus() = default;
    // Boards that match, in scan order; 0 on a failure (diagnosed).
    virtual int CountCards() = 0;
    // The board at index in scan order, or none (diagnosed where the failure has a text).
    virtual std::unique_ptr<TCardDevice> DeviceOpen(int index) = 0;
};

} // namespace ktr4q
