// Ring buffer over storage it does not own. Holds at most size - 1 items; the indices point at the
// last item read and the last item written.
#pragma once

template <typename T> class TQueueMem {
public:
    virtual ~TQueueMem() = default;

    void Init(T* storage, int size) {
        items_ = storage;
        size_ = size;
        Clear();
    }
    void Clear() { read_ = write_ = 0; }
    bool IsEmpty() const { return read_ == write_; }
    bool IsFull() const { return (write_ + 1) % size_ == read_; }
    int Count() const { return write_ >= read_ ? write_ - read_ : write_ + size_ - read_; }
    int Size() const { return size_; }

    // A full ring drops its oldest item first.
    void Push(const T& item) {
        if (IsFull())
            Pop();
        write_ = (write_ + 1) % size_;
        items_[write_] = item;
    }
    // An empty ring gives the fill value and stays as it is.
    T Pop(T empty = T(0xFF)) {
        if (IsEmpty())
            return empty;
        read_ = (read_ + 1) % size_;
        return items_[read_];
    }

private:
    int size_ = 0;
    int read_ = 0;
    int write_ = 0;
    T* items_ = nullptr;
};
