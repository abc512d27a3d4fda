// A handle on one existing data map, for writing its value records and for reading them.
//
// A map is a 512-byte header (TDAQMapHeader) followed by a ring of RingSize bytes carrying 57-byte
// value records back to back; a record may run past the ring's end and continue at position 0. The
// write index names the position of the last byte written. Every access to a map holds the map's
// mutex for that access only, and only while bytes are copied; the handle keeps one view of the map
// from its open to its close. A reader glances at the write index without the mutex to see that
// nothing is new.
//
// One thread at a time uses a handle; the pointers it returns point into its own read buffer and
// stay valid until its next read, its close or its destruction.
#pragma once
#include <memory>

#include "DAQData.h"
#include "TQueueMem.h"
#include "TfisSharedMemory.h"

class TClsDaqMM : public TfisSharedMemory {
public:
    TClsDaqMM() = default;
    ~TClsDaqMM() override;

    // Later opens allocate no read buffer (a handle that only writes); reads then return nothing.
    void SetNoBuffer(bool noBuffer) { FNoBuffer = noBuffer; }

    // Opens the existing map of guid; false when the map or its mutex is missing, or the header
    // names another GUID or a ring that does not fit the map (nothing stays open then). With reset
    // the first read delivers everything written since the map was made, else only what is
    // written after the open.
    bool SetOpenMemory(bool reset, const GUID& guid);
    // Appends length bytes (one TDAQData per call) under the map's mutex; false when the mutex or a
    // view is not obtained or the header does not fit, and then nothing is written.
    bool SetData(int length, const void* bytes);
    // Appends count records under one hold of the mutex; the map then holds what count calls of
    // SetData would leave in it (the header's copy is the last record), and no reader sees a part.
    bool SetRecords(const TDAQData* records, int count);
    // Frees the read buffer, ends block mode and closes the map; always true.
    bool CloseMap();
    // A map is open through this handle.
    bool Opened() const { return FView != nullptr; }

    // The whole records written since the last read, oldest first; len = bytes delivered, a
    // multiple of 57 (0 when nothing is new, the map is closed or the mutex was not obtained).
    // Null while no read buffer is allocated. A reader the writer lapped gets the newest records
    // the ring holds whole, never a record cut at its front.
    const unsigned char* GetData(int& len);
    // A fresh copy of the map's header; null when the map is closed or the mutex is not obtained.
    const TDAQMapHeader* GetHeader();

    // Block mode: holds the map's mutex from BeginOwner to EndOwner, so the writer waits
    // meanwhile. BeginOwner is false when the map is closed or the mutex is not obtained; a second
    // BeginOwner within block mode takes nothing more.
    bool BeginOwner();
    // Sets the read position to from (taken modulo the ring size) and returns the bytes written
    // after it; 0 outside block mode. Loads the ring for the two calls below.
    int GetUserDataSize(int from);
    // Moves the read position by offset and copies len bytes from after it (at most a ring's
    // worth); bytes past the write index read 255. Null outside block mode.
    const unsigned char* GetUserIndexData(int offset, int len);
    // The last byte written; 255 when nothing is unread, 0 outside block mode.
    int GetUserLastData();
    int GetUserLastIndex() const { return FQueue.ReadIndex; }
    // Releases what BeginOwner took, exactly once; no effect outside block mode.
    void EndOwner();

private:
    // Runs body while the map's mutex is held; false when the map is closed or the mutex is not
    // obtained.
    template <typename Body> bool WithMutex(Body&& body);
    // Takes the header's write index into the ring; false when the header no longer fits the map
    // that was opened.
    bool LoadRing();
    // Takes the unread bytes into the read buffer from the start of the oldest whole record.
    int TakeRecords();
    // Appends length bytes of records of recordLength bytes each under the mutex.
    bool Append(const unsigned char* from, int length, int recordLength, int records);
    // Copies the bytes into the ring after the write index (mutex held).
    void StoreBytes(const unsigned char* from, int length);

    unsigned char* FView = nullptr;  // the whole map while open
    TQueueMem<unsigned char> FQueue; // over the view's ring
    int FRingSize = 0;               // of the open map; 0 while closed
    std::unique_ptr<unsigned char[]> FBuffer;
    bool FNoBuffer = false;
    TDAQMapHeader FHeader{};
    bool FOwner = false;
};
