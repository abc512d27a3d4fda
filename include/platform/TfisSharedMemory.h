// One named block of shared memory with the named mutex that guards it, shared between processes.
// The mutex is named after the block with the suffix "_SMMutex".
#pragma once
#include <cstddef>
#include <string>

#include "TTList.h"

class TfisSharedMemory {
public:
    static constexpr const char* MutexSuffix = "_SMMutex";
    // Every holder of a block keeps a shared lock on these bytes of the block's object; whoever
    // gets the exclusive lock on them finds the block held by nobody.
    static constexpr long long HoldersLockLength = 1LL << 40;

    TfisSharedMemory() = default;
    TfisSharedMemory(const TfisSharedMemory&) = delete;
    TfisSharedMemory& operator=(const TfisSharedMemory&) = delete;
    virtual ~TfisSharedMemory();

    // Name of the block; the mutex is ShareName + "_SMMutex".
    const std::string& ShareName() const { return shareName_; }
    void SetShareName(const std::string& name) { shareName_ = name; }
    // Bytes of the block when created, and of every view mapped (0 maps the whole block).
    int Size() const { return size_; }
    void SetSize(int bytes) { size_ = bytes; }
    // Views are mapped for reading only when set.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // Milliseconds to wait for the mutex; a negative value waits without limit.
    int Timeout() const { return timeout_; }
    void SetTimeout(int ms) { timeout_ = ms; }
    // errno of the last CreateMemory (EEXIST when the name is in use, 0 on success).
    int LastError() const { return lastError_; }
    // Name of the component itself; renaming never touches ShareName.
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    // Creates a new zero-filled block of Size bytes and its mutex (not owned); false when the name is
    // held by a live component anywhere (a name left behind by a dead holder is replaced).
    bool CreateMemory();
    // Opens the existing block ShareName and its mutex.
    bool OpenMemory();
    // Maps a view from the start of the block; null on failure, and then the mutex is released.
    void* MapMemory();
    bool UnMapMemory(void* view);
    // Unmaps every view (last mapped first), gives up the ownership this component holds and closes
    // the block; the last component to close a block removes its names.
    bool CloseMemory();
    // Waits for the mutex; a mutex whose owner died is taken over and made consistent.
    bool RequestOwnership();
    bool ReleaseOwnership();

    // The system object name of a share name: "/" + the name with '%' and '/' escaped.
    static std::string PosixName(const std::string& shareName);

protected:
    bool IsOpen() const { return mapFd_ >= 0; }
    // Marks the open block as written by this component: false when another component holds the
    // mark. The mark goes with the block's close.
    bool TakeWriterMark();
    // Bytes of the block that is open (0 when closed).
    std::size_t BlockSize() const { return blockSize_; }
    int ViewCount() const { return views_.count; }
    void* View(int index) const { return views_[index].Address; }

private:
    struct TMappedView {
        void* Address;
        std::size_t Length;
    };
    struct TSharedMutex;

    int CreateBlock();
    int TakeOverName(int fd);
    int OpenBlock();
    int MapMutex(int fd);
    int CreateMutex();
    int OpenMutex();
    void RemoveNamesIfLast();
    void GiveUpOwnership();
    std::string MutexName() const { return PosixName(shareName_ + MutexSuffix); }

    std::string shareName_;
    std::string name_;
    int size_ = 0;
    bool readOnly_ = false;
    int timeout_ = -1;
    int lastError_ = 0;

    int mapFd_ = -1;
    std::size_t blockSize_ = 0;
    TSharedMutex* mutex_ = nullptr;
    int ownCount_ = 0; // nested ownerships this component took and has not released
    TTList<TMappedView> views_;
};
