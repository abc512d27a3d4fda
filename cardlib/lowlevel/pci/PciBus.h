// The PCI back end: boards found under <sysfs root>/bus/pci/devices by their vendor and device
// files, in bus-address order; BARs reached through the device's resourceN files (a memory BAR
// mapped, an I/O BAR read and written at offsets); interrupts through UIO (uio_pci_generic) with a
// thread that waits on <dev root>/uioN and re-enables INTx in the device's config space.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../CardBus.h"
#include "../CardConfig.h"
#include "../InterruptThread.h"

namespace ktr4q::pci {

enum class TBarKind { None, Memory, Io };

struct TBarInfo {
    TBarKind kind = TBarKind::None;
    uint64_t size = 0;
};

// The six BARs of a device's "resource" file; false when it cannot be read (errno in error).
bool ReadResources(const std::string& deviceFolder, std::array<TBarInfo, 6>& bars, int& error);

class TPciBar {
public:
    TPciBar() = default;
    ~TPciBar();
    TPciBar(const TPciBar&) = delete;
    TPciBar& operator=(const TPciBar&) = delete;

    // Opens (and for memory maps) the BAR's file; false with errno and a text naming the file.
    bool Open(const std::string& file, const TBarInfo& info, int& error, std::string& text);
    uint32_t Read(uint32_t offset, unsigned width) const;
    void Write(uint32_t offset, unsigned width, uint32_t value) const;

private:
    bool Inside(uint32_t offset, unsigned width) const;

    TBarInfo info;
    int fd = -1;
    volatile uint8_t* map = nullptr;
};

struct TUioChannel;

class TPciDevice : public TCardDevice {
public:
    TPciDevice(std::string folder, const TPciSettings& settings);
    ~TPciDevice() override;
    // Opens the two spaces; false with errno and text.
    bool Open(const std::array<TBarInfo, 6>& bars, int& error, std::string& text);

    uint32_t Read(TSpace space, uint32_t offset, unsigned width) override;
    void Write(TSpace space, uint32_t offset, unsigned width, uint32_t value) override;
    bool HasInterrupt() const override { return !uioName.empty(); }
    uint32_t StartInterrupt(TInterruptHandler handler, std::string& error) override;
    void StopInterrupt() override;

private:
    const TPciBar& Bar(TSpace space) const { return space == TSpace::Registers ? registers : control; }
    std::string FindUio() const;

    std::string folder;
    TPciSettings settings;
    std::string uioName; // "uio3" when bound to uio_pci_generic
    TPciBar registers, control;
    TInterruptThread irq;
};

class TPciBus : public TCardBus {
public:
    explicit TPciBus(TPciSettings settings) : settings(std::move(settings)) {}
    int CountCards() override;
    std::unique_ptr<TCardDevice> DeviceOpen(int index) override;

private:
    // Matching device folders in bus-address order; false when the folder cannot be read.
    bool Scan(std::vector<std::string>& found, int& error) const;
    void DiagnoseNoMatch() const;

    TPciSettings settings;
};

} // namespace ktr4q::pci
