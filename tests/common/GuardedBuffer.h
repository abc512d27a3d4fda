// Bytes that end right before an inaccessible page: a read or write past them faults.
#pragma once
#include <cstring>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// Maps whole pages, makes the last one inaccessible and copies the bytes so that they end where it
// starts. Reads and writes through Data() work within Length(), and the first byte past it faults.
// Bytes() and Text() read the current content, including later writes.
class TGuardedBuffer {
public:
    explicit TGuardedBuffer(const std::vector<unsigned char>& bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds up and adds one: ten bytes with 4096-byte pages give two data pages plus the
        // guard, 12288 bytes mapped. Empty input still gets one data page.
        const size_t pages = (bytes.size() + page - 1) / page + 1;
        FSize = (pages + 1) * page;
        FBlock = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        unsigned char* guard = static_cast<unsigned char*>(FBlock) + pages * page;
        mprotect(guard, page, PROT_NONE);
        FLength = static_cast<int>(bytes.size());
        FData = guard - bytes.size();
        std::memcpy(FData, bytes.data(), bytes.size());
    }
    explicit TGuardedBuffer(std::string_view text) : TGuardedBuffer(std::vector<unsigned char>(text.begin(), text.end())) {}
    ~TGuardedBuffer() { munmap(FBlock, FSize); }
    // A copy would unmap the same block a second time.
    TGuardedBuffer(const TGuardedBuffer&) = delete;
    TGuardedBuffer& operator=(const TGuardedBuffer&) = delete;

    unsigned char* Data() const { return FData; }
    int Length() const { return FLength; }
    std::vector<unsigned char> Bytes() const { return {FData, FData + FLength}; }
    std::string_view Text() const { return {reinterpret_cast<const char*>(FData), static_cast<size_t>(FLength)}; }

private:
    void* FBlock = nullptr;
    size_t FSize = 0;
    unsigned char* FData = nullptr;
    int FLength = 0;
};
