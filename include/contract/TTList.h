// The growable array used for every collection; its field order is shared by every deliverable.
#pragma once
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "QVErrors.h"

template <typename T> class TTList {
public:
    // Slot holder of element types with a copy constructor and destructor.
    struct Wrapper {
        T Value;
    };

    TTList() = default;
    TTList(const TTList&) = delete;
    TTList& operator=(const TTList&) = delete;
    virtual ~TTList() { Clear(); }

    int count = 0;
    int capacity = 0;
    T* items = nullptr;

    // Appends a copy; returns its index, or -1 when the block cannot grow.
    int Add(const T& value) {
        if (count == capacity && !Grow(capacity == 0 ? 1 : count * 2))
            return -1;
        new (items + count) T(value);
        return count++;
    }

    T& operator[](int index) {
        if (index < 0 || index >= count)
            throw EArrayBounds(index, count);
        return items[index];
    }
    const T& operator[](int index) const {
        if (index < 0 || index >= count)
            throw EArrayBounds(index, count);
        return items[index];
    }

    // Inserts before an existing element; an index equal to count is refused.
    bool Insert(int index, const T& value) {
        if (index < 0 || index >= count)
            return false;
        T copy(value); // value may live in this list
        if (Add(copy) < 0)
            return false;
        for (int i = count - 1; i > index; --i)
            items[i] = std::move(items[i - 1]);
        items[index] = std::move(copy);
        return true;
    }

    void Exchange(int a, int b) {
        if (a < 0 || a >= count || b < 0 || b >= count || a == b)
            return;
        std::swap(items[a], items[b]);
    }

    // Removes the element at index; the block keeps its capacity.
    bool Delete(int index) {
        if (index < 0 || index >= count)
            return false;
        for (int i = index; i < count - 1; ++i)
            items[i] = std::move(items[i + 1]);
        items[count - 1].~T();
        --count;
        return true;
    }

    int IndexOf(const T& value) const {
        for (int i = 0; i < count; ++i)
            if (items[i] == value)
                return i;
        return -1;
    }

    void Clear() {
        if (items) {
            for (int i = 0; i < count; ++i)
                items[i].~T();
            std::free(items);
        }
        items = nullptr;
        count = 0;
        capacity = 0;
    }

    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

private:
    bool Grow(int newCapacity) {
        if (newCapacity <= 0 || static_cast<size_t>(newCapacity) > SIZE_MAX / sizeof(T))
            return false;
        if constexpr (std::is_trivially_copyable_v<T>) {
            void* block = std::realloc(items, sizeof(T) * static_cast<size_t>(newCapacity));
            if (!block)
                return false;
            items = static_cast<T*>(block);
        } else {
            // Strings and records are moved with their own move operation, not as bytes.
            T* block = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(newCapacity)));
            if (!block)
                return false;
            for (int i = 0; i < count; ++i) {
                new (block + i) T(std::move(items[i]));
                items[i].~T();
            }
            std::free(items);
            items = block;
        }
        capacity = newCapacity;
        return true;
    }
};
