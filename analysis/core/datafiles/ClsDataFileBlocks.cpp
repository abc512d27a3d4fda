/*
 * Serves byte ranges of a regular file, opened read-only, whose size is taken once at open. Read
 * checks a range against that size, then fills the caller's buffer straight from the file or
 * copies it piece by piece out of cached blocks that BlockOf finds or loads. The cache fields
 * change inside const methods, so Read holds FLock for the whole copy. ReadDirect touches none of
 * them, and pread moves no shared file position, so it runs without the lock. A read that comes up
 * short ends in Shrunk, which throws.
 */
#include "ClsDataFileBlocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lens {

TDataFileBlocks::TDataFileBlocks(const std::string& path) : FPath(path) {
    FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0)
        throw EDataFile("Cannot open file \"" + path + "\". " + std::strerror(errno));
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // close may overwrite errno, so it is kept first; the destructor does not run when a
        // constructor throws, so the descriptor is closed here.
        const int error = errno;
        ::close(FFd);
        FFd = -1;
        throw EDataFile("Cannot open file \"" + path + "\". " +
                        (S_ISDIR(st.st_mode) ? std::string("It is a folder.") : std::strerror(error)));
    }
    FSize = st.st_size;
}

TDataFileBlocks::~TDataFileBlocks() {
    if (FFd >= 0)
        ::close(FFd);
}

int64_t TDataFileBlocks::ReadDirect(int64_t offset, void* out, int64_t count) const {
    int64_t done = 0;
    auto* bytes = static_cast<uint8_t*>(out);
    while (done < count) {
        const ssize_t n = ::pread(FFd, bytes + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

void TDataFileBlocks::Shrunk(int64_t needed) const {
    struct stat st {};
    const int64_t now = ::fstat(FFd, &st) == 0 ? int64_t(st.st_size) : -1;
    throw EDataFile("The file \"" + FPath + "\" has shrunk to " + std::to_string(now) +
                    " bytes since it was opened (" + std::to_string(FSize) + " bytes); its bytes up to " +
                    std::to_string(needed) + " cannot be read.");
}

const TDataFileBlocks::TBlock& TDataFileBlocks::BlockOf(int64_t index) const {
    if (FLast < FBlocks.size() && FBlocks[FLast].Index == index) {
        return FBlocks[FLast];
    }
    if (const auto found = FSlots.find(index); found != FSlots.end()) {
        FLast = found->second;
        return FBlocks[FLast];
    }
    size_t slot = FBlocks.size();
    if (FBlocks.size() < size_t(MaxBlocks)) {
        FBlocks.emplace_back();
    } else {
        // The blocks make room in turn, oldest read first; the block just used stays.
        slot = FVictim;
        // With FVictim and FLast both 5, slot 6 is reused and FVictim becomes 7.
        if (slot == FLast)
            slot = (slot + 1) % FBlocks.size();
        FVictim = (slot + 1) % FBlocks.size();
        FSlots.erase(FBlocks[slot].Index);
    }
    TBlock& block = FBlocks[slot];
    const int64_t start = index * BlockBytes;
    // The last block may be short: in a file of 10000 bytes, block 2 starts at 8192 and holds
    // 1808.
    const int64_t want = std::min(BlockBytes, FSize - start);
    // Until the read succeeds the slot matches no lookup, so a throw from Shrunk leaves no
    // half-filled block to be found later.
    block.Index = -1;
    block.Bytes.resize(size_t(want));
    if (ReadDirect(start, block.Bytes.data(), want) != want)
        Shrunk(start + want);
    block.Index = index;
    FSlots[index] = slot;
    FLast = slot;
    return block;
}

void TDataFileBlocks::Read(int64_t offset, void* out, int64_t count) const {
    if (count <= 0)
        return;
    if (offset < 0 || offset > FSize || count > FSize - offset)
        throw EDataFile("The file \"" + FPath + "\" holds " + std::to_string(FSize) + " bytes; bytes " +
                        std::to_string(offset) + " to " + std::to_string(offset + count) + " are outside.");
    auto* bytes = static_cast<uint8_t*>(out);
    if (count >= DirectBytes) {
        if (ReadDirect(offset, bytes, count) != count)
            Shrunk(offset + count);
        return;
    }
    std::lock_guard<std::mutex> guard(FLock);
    // Ten bytes at offset 4090 take 6 from block 0 and 4 from block 1. The reference is good only
    // until the next BlockOf call, which may move or refill blocks.
    while (count > 0) {
        const int64_t index = offset / BlockBytes;
        const TBlock& block = BlockOf(index);
        const int64_t within = offset - index * BlockBytes;
        const int64_t n = std::min(count, int64_t(block.Bytes.size()) - within);
        std::memcpy(bytes, block.Bytes.data() + within, size_t(n));
        bytes += n;
        offset += n;
        count -= n;
    }
}

} // namespace lens
