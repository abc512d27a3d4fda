// The graph window's update worker. Once per update interval it reads the new value records of
// every active row's data map and hands them to the main thread in one batch; it reads again only
// after the main thread has applied the batch (or the worker is stopped), so the main thread's
// queue never grows. Stop never waits for the main thread: it wakes every wait and joins.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "ClsViewWorker.h"

class TReadMapFile;

// One row as the worker reads it.
struct TGraphRowRead {
    int Row = 0;
    int ReaderIndex = 0;
    const int32_t* Active = nullptr; // the I/O's active flag, owned by its plug-in
};
// What one pass read: per row, whether its I/O was active and the whole records read.
struct TGraphRowRecords {
    int Row = 0;
    bool Active = false;
    std::vector<unsigned char> Bytes;
};
struct TGraphBatch {
    uint64_t Generation = 0;
    std::vector<TGraphRowRecords> Rows;
};

class TGraphWorker {
public:
    using TRowRead = TGraphRowRead;
    using TRowRecords = TGraphRowRecords;
    using TBatch = TGraphBatch;
    // Called on the worker with each batch; it must hand the batch on without waiting.
    using TDeliver = std::function<void(TBatch&&)>;

    TGraphWorker() = default;
    ~TGraphWorker() { Stop(); }
    TGraphWorker(const TGraphWorker&) = delete;
    TGraphWorker& operator=(const TGraphWorker&) = delete;

    // Starts the passes; the reader's maps are open and nothing else reads them meanwhile.
    void Start(TReadMapFile* reader, std::vector<TRowRead> rows, const std::atomic<int>* intervalMs,
               uint64_t generation, TDeliver deliver);
    // Ends the passes and joins the thread; returns at once when none runs.
    void Stop() { worker.Stop(); }
    // The main thread has applied the last batch.
    void Applied() { worker.Applied(); }
    bool Running() const { return worker.Running(); }

private:
    TBatch ReadPass() const;

    TReadMapFile* reader = nullptr;
    std::vector<TRowRead> rows;
    uint64_t generation = 0;
    TDeliver deliver;
    TViewWorker worker;
};
