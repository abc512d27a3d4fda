// A read-only list of records: random access by index and sequential walks. The records either lie
// in a data file (count records of stride bytes from an offset, read through the file's block
// cache; each fills the start of a zeroed record) or were converted into memory once. Copies of the
// list are cheap and share the records. Reads from a file that shrank since it was opened throw
// EDataFile.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "ClsDataFileBlocks.h"

namespace lens {

template <typename T> class TRecordList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TRecordList() = default;
    // Records converted into memory.
    explicit TRecordList(std::vector<T> records)
        : FMemory(std::make_shared<const std::vector<T>>(std::move(records))),
          FCount(int64_t(FMemory->size())) {}
    // count records of stride bytes from offset of file; the caller has checked them against the
    // file's size.
    TRecordList(TDataFile file, int64_t offset, int64_t count, int stride)
        : FFile(std::move(file)), FOffset(offset), FCount(count), FStride(stride) {}

    int64_t Count() const { return FCount; }
    bool Empty() const { return FCount == 0; }
    // Bytes of one record in the file (sizeof(T) in memory).
    int Stride() const { return FMemory ? int(sizeof(T)) : FStride; }
    bool InMemory() const { return bool(FMemory); }

    // The record at index; std::out_of_range outside 0 to Count() - 1.
    T At(int64_t index) const {
        if (index < 0 || index >= FCount)
            throw std::out_of_range("record " + std::to_string(index) + " of " + std::to_string(FCount));
        if (FMemory)
            return (*FMemory)[size_t(index)];
        std::array<unsigned char, sizeof(T)> raw; // no constructor run: every byte is read
        Read(index, 1, reinterpret_cast<T*>(raw.data()));
        return std::bit_cast<T>(raw);
    }
    T operator[](int64_t index) const { return At(index); }
    T Front() const { return At(0); }
    T Back() const { return At(FCount - 1); }

    // Up to count records from first into out; the number copied.
    int64_t Read(int64_t first, int64_t count, T* out) const {
        if (first < 0 || first >= FCount || count <= 0)
            return 0;
        count = std::min(count, FCount - first);
        if (FMemory) {
            std::copy_n(FMemory->data() + first, count, out);
            return count;
        }
        if (FStride == int(sizeof(T))) {
            FFile->Read(FOffset + first * FStride, out, count * FStride);
            return count;
        }
        std::vector<uint8_t> bytes(size_t(count * FStride));
        FFile->Read(FOffset + first * FStride, bytes.data(), int64_t(bytes.size()));
        const size_t n = std::min(size_t(FStride), sizeof(T));
        for (int64_t i = 0; i < count; ++i) {
            uint8_t raw[sizeof(T)] = {};
            std::memcpy(raw, bytes.data() + i * FStride, n);
            std::memcpy(static_cast<void*>(out + i), raw, sizeof(T));
        }
        return count;
    }

    // A walk from first to the end, a chunk of records read at a time.
    class TWalk {
    public:
        static constexpr int64_t Chunk = 2048;
        TWalk(const TRecordList* list, int64_t first) : FList(list), FNext(std::max<int64_t>(first, 0)) {}
        // The next record into record; false at the end.
        bool Next(T& record) {
            if (FAt == FHeld) {
                if (FNext >= FList->Count())
                    return false;
                FBuffer.resize(size_t(std::min(Chunk, FList->Count() - FNext)));
                FHeld = FList->Read(FNext, int64_t(FBuffer.size()), FBuffer.data());
                FNext += FHeld;
                FAt = 0;
            }
            record = FBuffer[size_t(FAt++)];
            return true;
        }
        // Index of the record the next Next gives.
        int64_t Position() const { return FNext - (FHeld - FAt); }

    private:
        const TRecordList* FList;
        int64_t FNext;
        int64_t FAt = 0;
        int64_t FHeld = 0;
        std::vector<T, std::allocator<T>> FBuffer;
    };
    TWalk Walk(int64_t first = 0) const { return TWalk(this, first); }

    // Range-for over the records in order.
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        iterator() = default;
        explicit iterator(const TRecordList* list) : FWalk(std::make_shared<TWalk>(list, 0)) { ++*this; }
        const T& operator*() const { return FRecord; }
        const T* operator->() const { return &FRecord; }
        iterator& operator++() {
            if (!FWalk->Next(FRecord))
                FWalk.reset();
            return *this;
        }
        bool operator==(const iterator& other) const { return FWalk == other.FWalk; }

    private:
        std::shared_ptr<TWalk> FWalk;
        T FRecord{};
    };
    iterator begin() const { return iterator(this); }
    iterator end() const { return iterator(); }

private:
    TDataFile FFile;
    std::shared_ptr<const std::vector<T>> FMemory;
    int64_t FOffset = 0;
    int64_t FCount = 0;
    int FStride = int(sizeof(T));
};

} // namespace lens
