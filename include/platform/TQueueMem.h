// A byte ring over storage it does not own. The indices name the last element taken and the last
// element stored; the ring is empty when they are equal and holds at most Size - 1 elements.
#pragma once

template <typename T> class TQueueMem {
public:
    TQueueMem() = default;
    virtual ~TQueueMem() = default;

    int Size = 0;
    int ReadIndex = 0;
    int WriteIndex = 0;
    T* Data = nullptr;

    void Init(T* storage, int size) {
        Data = storage;
        Size = size;
        Clear();
    }
    void Clear() { ReadIndex = WriteIndex = 0; }
    bool IsEmpty() const { return ReadIndex == WriteIndex; }
    bool IsFull() const { return Size > 0 && Next(WriteIndex) == ReadIndex; }
    int Count() const {
        return WriteIndex >= ReadIndex ? WriteIndex - ReadIndex : WriteIndex + Size - ReadIndex;
    }

    // Stores after the last element; a full ring drops its oldest element first.
    void Push(const T& value) {
        if (Size <= 0)
            return;
        if (IsFull())
            Pop();
        WriteIndex = Next(WriteIndex);
        Data[WriteIndex] = value;
    }

    // Takes the oldest element; an empty ring gives an element of all one bits.
    T Pop() {
        if (IsEmpty() || Size <= 0)
            return static_cast<T>(~T{});
        ReadIndex = Next(ReadIndex);
        return Data[ReadIndex];
    }

    // The element last stored, for a ring whose indices lie inside it.
    const T& Last() const { return Data[WriteIndex]; }

private:
    int Next(int index) const { return index + 1 >= Size ? 0 : index + 1; }
};
