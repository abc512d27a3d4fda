/*
 * Finds boards by comparing the ID files of every PCI device in sysfs, then opens one as a device
 * whose two register spaces are BAR files. TPciBus scans and picks a folder, ReadResources sizes
 * the BARs, and TPciDevice must open its two configured BARs before reads and writes reach
 * hardware. Interrupts take a separate path: StartInterrupt gathers the UIO, config and wake
 * descriptors in one shared channel, where Wait blocks for events and Wake ends the wait. Failures
 * travel up as an errno value with a text, which the bus turns into diagnostics.
 */
#include "PciBus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../Diagnostic.h"

namespace ktr4q::pci {

namespace {

constexpr uint64_t kResourceIo = 0x100;
constexpr uint64_t kResourceMem = 0x200;
// Bit 10 of the PCI command register; while it is set the device may not assert its INTx line.
constexpr uint16_t kCommandIntxDisable = 1u << 10;

// A file that cannot be opened gives an empty string, which ReadId then reports as -1.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "0x1234" as in the vendor and device files; -1 when it is not a number.
long ReadId(const std::string& path) {
    const std::string text = ReadLine(path);
    char* end = nullptr;
    // strtol sets errno only on failure, so an old value has to be cleared before the test below.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 16);
    return (errno || end == text.c_str()) ? -1 : value;
}

std::string Basename(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// readlink does not terminate the text, so the string is built from the returned length. Anything
// that is not a readable link gives an empty string.
std::string LinkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string SystemText(const std::string& file, int error) {
    return file + ": " + ErrorText(error);
}

} // namespace

// ---- resources ----

bool ReadResources(const std::string& deviceFolder, std::array<TBarInfo, 6>& bars, int& error) {
    std::ifstream in(deviceFolder + "/resource");
    if (!in) {
        // A stream need not set errno, so ENOENT stands in and a failure never leaves with error
        // 0.
        error = errno ? errno : ENOENT;
        return false;
    }
    for (TBarInfo& bar : bars) {
        unsigned long long start = 0, end = 0, flags = 0;
        std::string line;
        if (!std::getline(in, line) ||
            std::sscanf(line.c_str(), "%llx %llx %llx", &start, &end, &flags) != 3) {
            error = EINVAL;
            return false;
        }
        bar = TBarInfo{};
        // An unused BAR is a line of zeros; it keeps kind None and size 0.
        if (end <= start && start == 0)
            continue;
        // The end address is inclusive: 0xfe000000 to 0xfe0000ff gives 0x100, or 256 bytes.
        bar.size = end - start + 1;
        bar.kind = (flags & kResourceIo)    ? TBarKind::Io
                   : (flags & kResourceMem) ? TBarKind::Memory
                                            : TBarKind::None;
    }
    return true;
}

// ---- one BAR ----

TPciBar::~TPciBar() {
    // Open stores each resource as soon as it has it, so this also cleans up after an Open that
    // failed halfway. An I/O BAR has a descriptor but no map.
    if (map)
        munmap(const_cast<uint8_t*>(map), info.size);
    if (fd >= 0)
        close(fd);
}

bool TPciBar::Open(const std::string& file, const TBarInfo& bar, int& error, std::string& text) {
    // Stored first because Inside checks against it and the destructor unmaps info.size bytes. A
    // BAR of kind None opens no file, and Inside then refuses every access to it.
    info = bar;
    if (info.kind == TBarKind::None)
        return true;
    fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        text = SystemText(file, error);
        return false;
    }
    struct stat st {};
    // A file shorter than the BAR (not a real resource file) would fault beyond its end.
    if (fstat(fd, &st) != 0 || uint64_t(st.st_size) < info.size) {
        error = EINVAL;
        text = file + ": shorter than the BAR";
        return false;
    }
    if (info.kind == TBarKind::Memory) {
        // MAP_SHARED carries stores through to the device; a private mapping would keep them in a
        // copy of the page.
        void* p = mmap(nullptr, info.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            error = errno;
            text = SystemText(file, error);
            return false;
        }
        map = static_cast<volatile uint8_t*>(p);
    }
    return true;
}

// The width is checked before the modulo, so a width of 0 never divides. The sum is made in 64
// bits so that a large offset cannot wrap. With size 256 and width 4, offset 252 passes, 254 is
// misaligned and 256 is beyond the end.
bool TPciBar::Inside(uint32_t offset, unsigned width) const {
    return info.kind != TBarKind::None && (width == 1 || width == 2 || width == 4) && offset % width == 0 &&
           uint64_t(offset) + width <= info.size;
}

// A refused or failed read returns 0, which a caller cannot tell from a register that holds 0.
uint32_t TPciBar::Read(uint32_t offset, unsigned width) const {
    if (!Inside(offset, width))
        return 0;
    if (map) {
        const volatile uint8_t* at = map + offset;
        // Each width gets a single access of exactly that size, because splitting or widening it
        // could touch neighbouring registers.
        switch (width) {
        case 1:
            return *at;
        case 2:
            return *reinterpret_cast<const volatile uint16_t*>(at);
        default:
            return *reinterpret_cast<const volatile uint32_t*>(at);
        }
    }
    // pread fills only width bytes, so the rest must already be zero. The result is the register's
    // value on a little-endian host.
    uint32_t value = 0;
    if (pread(fd, &value, width, off_t(offset)) != ssize_t(width))
        return 0;
    return value;
}

// Only the low width bytes are written: 0x12345 with width 2 stores 0x2345. An access that Inside
// refuses is dropped.
void TPciBar::Write(uint32_t offset, unsigned width, uint32_t value) const {
    if (!Inside(offset, width))
        return;
    if (map) {
        volatile uint8_t* at = const_cast<volatile uint8_t*>(map) + offset;
        switch (width) {
        case 1:
            *at = uint8_t(value);
            break;
        case 2:
            *reinterpret_cast<volatile uint16_t*>(at) = uint16_t(value);
            break;
        default:
            *reinterpret_cast<volatile uint32_t*>(at) = value;
            break;
        }
        return;
    }
    const ssize_t written = pwrite(fd, &value, width, off_t(offset));
    (void)written; // a failed register write is not reported
}

// ---- interrupts through UIO ----

// The files of a running interrupt; shared with its thread.
struct TUioChannel {
    // -1 marks a descriptor not opened yet, so the destructor closes just those that
    // StartInterrupt obtained before it returned early.
    int uio = -1, config = -1, wake = -1;
    bool first = true;
    // base is the kernel's total just before the first event seen here; previous is the total at
    // the latest event.
    uint32_t base = 0, previous = 0;

    ~TUioChannel() {
        for (int fd : {uio, config, wake})
            if (fd >= 0)
                close(fd);
    }

    // Clears "INTx disable" in the command register, as uio_pci_generic expects after each event.
    void EnableIntx() const {
        uint16_t command = 0;
        // The command register is the 16-bit word at offset 4 of config space. Nothing is written
        // when the bit is already clear.
        if (pread(config, &command, 2, 4) != 2 || !(command & kCommandIntxDisable))
            return;
        command &= uint16_t(~kCommandIntxDisable);
        const ssize_t written = pwrite(config, &command, 2, 4);
        (void)written;
    }

    // Blocks without a time limit until an event fills the record (true), or until Wake is called
    // or a descriptor fails (false).
    bool Wait(KTR4Q_INT_RESULT& record) {
        for (;;) {
            pollfd fds[2] = {{uio, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // Tested before the device so that a stop wins over a pending event. The eventfd is
            // never read, so it stays readable and later calls return false as well.
            if (fds[1].revents)
                return false;
            if (fds[0].revents & POLLIN) {
                uint32_t count = 0;
                const ssize_t n = read(uio, &count, sizeof count);
                if (n == ssize_t(sizeof count)) {
                    Fill(count, record);
                    return true;
                }
                // The descriptor is non-blocking; with nothing to read after all, the loop goes
                // back to poll.
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                return false;
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
                return false; // the device is gone
        }
    }

    // count is the kernel's running total: the first event counts 1, later ones count on from it.
    void Fill(uint32_t count, KTR4Q_INT_RESULT& record) {
        if (first) {
            // If the first total is 41, base becomes 40 and the record counts 1. A next total of
            // 44 gives count 4 and lost 2, for 42 and 43.
            base = count - 1;
            first = false;
            record.lost = 0;
        } else {
            // The comparison keeps the unsigned subtraction from wrapping when the total has not
            // grown.
            record.lost = count > previous ? count - previous - 1 : 0;
        }
        previous = count;
        record.count = count - base;
        record.stopped = 0;
        record.type = KTR4Q_INT_TYPE_INTX;
        record.lastMessage = 0;
    }

    // An eventfd takes an 8-byte integer; adding 1 makes the descriptor readable and ends the poll
    // in Wait.
    void Wake() const {
        const uint64_t one = 1;
        const ssize_t written = write(wake, &one, sizeof one);
        (void)written;
    }
};

// ---- one device ----

TPciDevice::TPciDevice(std::string folder, const TPciSettings& settings)
    : folder(std::move(folder)), settings(settings) {
    // Looked up once here, so HasInterrupt does not notice a driver bound later.
    uioName = FindUio();
}

TPciDevice::~TPciDevice() {
    // Runs before the members are destroyed, so the interrupt is stopped while both BARs are still
    // open.
    irq.Stop();
}

// Returns the first "uio" entry in the device's uio folder, or an empty name when another driver
// or none is bound.
std::string TPciDevice::FindUio() const {
    if (Basename(LinkTarget(folder + "/driver")) != "uio_pci_generic")
        return {};
    DIR* dir = opendir((folder + "/uio").c_str());
    if (!dir)
        return {};
    std::string name;
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "uio", 3) == 0) {
            name = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return name;
}

bool TPciDevice::Open(const std::array<TBarInfo, 6>& bars, int& error, std::string& text) {
    const int reg = settings.registerBar, ctl = settings.controlBar;
    // The control BAR is not tried once the register BAR has failed, so error and text describe
    // the first failure. Both BAR numbers index the six entries and must be 0 to 5.
    return registers.Open(folder + "/resource" + std::to_string(reg), bars[size_t(reg)], error, text) &&
           control.Open(folder + "/resource" + std::to_string(ctl), bars[size_t(ctl)], error, text);
}

uint32_t TPciDevice::Read(TSpace space, uint32_t offset, unsigned width) {
    return Bar(space).Read(offset, width);
}

void TPciDevice::Write(TSpace space, uint32_t offset, unsigned width, uint32_t value) {
    Bar(space).Write(offset, width, value);
}

// Needs a non-empty uioName, as HasInterrupt reports. Returns the status OK or an errno value; on
// an early return the shared pointer closes what was opened.
uint32_t TPciDevice::StartInterrupt(TInterruptHandler handler, std::string& error) {
    auto channel = std::make_shared<TUioChannel>();
    const std::string uioFile = settings.devRoot + "/" + uioName;
    const std::string configFile = folder + "/config";
    channel->uio = open(uioFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (channel->uio < 0) {
        // Saved at once because building the text may change errno.
        const int e = errno;
        error = SystemText(uioFile, e);
        return uint32_t(e);
    }
    channel->config = open(configFile.c_str(), O_RDWR | O_CLOEXEC);
    if (channel->config < 0) {
        const int e = errno;
        error = SystemText(configFile, e);
        return uint32_t(e);
    }
    channel->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (channel->wake < 0) {
        const int e = errno;
        error = SystemText("eventfd", e);
        return uint32_t(e);
    }
    // The disable bit may still be set from earlier use, and then no first event would arrive.
    channel->EnableIntx();
    // Each lambda holds its own copy of the shared pointer, so the descriptors stay open as long
    // as one of these callbacks exists.
    if (!irq.Start([channel](KTR4Q_INT_RESULT& record) { return channel->Wait(record); },
                   [channel] { channel->Wake(); }, std::move(handler),
                   [channel] { channel->EnableIntx(); })) {
        error = "no thread for the interrupt";
        return uint32_t(EAGAIN);
    }
    return KTR4Q_STATUS_OK;
}

void TPciDevice::StopInterrupt() {
    irq.Stop();
}

// ---- the bus ----

bool TPciBus::Scan(std::vector<std::string>& found, int& error) const {
    const std::string root = settings.sysfsRoot + "/bus/pci/devices";
    DIR* dir = opendir(root.c_str());
    if (!dir) {
        error = errno;
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end()); // "dddd:bb:ss.f" sorts in bus-address order
    for (const std::string& name : names) {
        const std::string folder = root + "/" + name;
        if (ReadId(folder + "/vendor") == settings.vendor && ReadId(folder + "/device") == settings.device)
            found.push_back(folder);
    }
    return true;
}

void TPciBus::DiagnoseNoMatch() const {
    Diagnose("KTR4QCARD_DeviceOpen:No matching device was found for search criteria (Vendor ID 0x%lX, "
             "Device ID 0x%lX)\n",
             static_cast<unsigned long>(settings.vendor), static_cast<unsigned long>(settings.device));
}

// Returns 0 for missing settings, a failed scan and no match alike; only the diagnostic tells them
// apart.
int TPciBus::CountCards() {
    if (settings.vendor == 0) {
        Diagnose("KTR4QCARD_CountCards: no card: [Card] VendorId and DeviceId are not set in config.ini\n");
        return 0;
    }
    std::vector<std::string> found;
    int error = 0;
    if (!Scan(found, error)) {
        Diagnose("KTR4QCARD_CountCards: Failed scanning the PCI bus.\nError: 0x%lx - %s\n",
                 static_cast<unsigned long>(error), SystemText(settings.sysfsRoot, error).c_str());
        return 0;
    }
    if (found.empty())
        DiagnoseNoMatch();
    return int(found.size());
}

// Scans afresh on each call, so index is a position in the present bus-address order, not a
// lasting identity.
std::unique_ptr<TCardDevice> TPciBus::DeviceOpen(int index) {
    if (settings.vendor == 0)
        return nullptr;
    std::vector<std::string> found;
    int error = 0;
    if (!Scan(found, error)) {
        Diagnose("KTR4QCARD_DeviceOpen: Failed scanning the PCI bus.\nError: 0x%lx - %s\n",
                 static_cast<unsigned long>(error), SystemText(settings.sysfsRoot, error).c_str());
        return nullptr;
    }
    if (found.empty()) {
        DiagnoseNoMatch();
        return nullptr;
    }
    // The sign is tested first, since a negative index would become a huge size_t.
    if (index < 0 || size_t(index) >= found.size())
        return nullptr;
    const std::string& folder = found[size_t(index)];
    std::array<TBarInfo, 6> bars{};
    if (!ReadResources(folder, bars, error) || bars[size_t(settings.registerBar)].kind == TBarKind::None) {
        // A register BAR of kind None gets here without an errno, so ENXIO supplies one.
        if (!error)
            error = ENXIO;
        Diagnose(
            "KTR4QCARD_DeviceOpen: Failed retrieving the device's resources information.\nError 0x%lx - %s\n",
            static_cast<unsigned long>(error), SystemText(folder + "/resource", error).c_str());
        return nullptr;
    }
    auto device = std::make_unique<TPciDevice>(folder, settings);
    std::string text;
    if (!device->Open(bars, error, text)) {
        Diagnose("KTR4QCARD_DeviceOpen:Failed opening a WDC device handle. Error 0x%lx - %s\n",
                 static_cast<unsigned long>(error), text.c_str());
        return nullptr;
    }
    return device;
}

} // namespace ktr4q::pci
