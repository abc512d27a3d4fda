// A data file opened for its records: the size it had when it was opened, and reads of byte
// ranges through a bounded cache of blocks read with pread. A file that another process shortens
// while it is open is reported with EDataFile on the next read that reaches past its new end,
// never a crash. Reads may come from any thread.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace lens {

// A data file that cannot be opened or read as it was; the text says what and where.
class EDataFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TDataFileBlocks {
public:
    static constexpr int64_t BlockBytes = 4096;
    static constexpr int MaxBlocks = 1024; // at most 4 MiB in memory per file
    // A read of at least this many bytes goes straight to the file (a walk's chunk), past the cache.
    static constexpr int64_t DirectBytes = 32 * 1024;

    // Opens path for reading; EDataFile with the system's reason when it cannot.
    explicit TDataFileBlocks(const std::string& path);
    ~TDataFileBlocks();
    TDataFileBlocks(const TDataFileBlocks&) = delete;
    TDataFileBlocks& operator=(const TDataFileBlocks&) = delete;

    const std::string& Path() const { return FPath; }
    // The size when the file was opened; every range read is checked against it first.
    int64_t Size() const { return FSize; }
    // The bytes [offset, offset + count), small ranges through the cache; EDataFile for a range
    // beyond the size at open or bytes the file no longer holds.
    void Read(int64_t offset, void* out, int64_t count) const;
    // Up to count bytes at offset straight from the file, without the cache; the number read.
    int64_t ReadDirect(int64_t offset, void* out, int64_t count) const;

private:
    struct TBlock {
        int64_t Index = -1;
        std::vector<uint8_t> Bytes;
    };
    const TBlock& BlockOf(int64_t index) const; // FLock held
    [[noreturn]] void Shrunk(int64_t needed) const;

    std::string FPath;
    int FFd = -1;
    int64_t FSize = 0;
    mutable std::mutex FLock;
    mutable std::vector<TBlock> FBlocks;
    mutable std::unordered_map<int64_t, size_t> FSlots; // block index to its place in FBlocks
    mutable size_t FVictim = 0;
    mutable size_t FLast = 0;
};

using TDataFile = std::shared_ptr<const TDataFileBlocks>;

} // namespace lens
