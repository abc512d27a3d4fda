#include "ClsGraphWorker.h"

#include <atomic>

#include "ClsReadMapFile.h"
#include "ClsTimeCounter.h"
#include "DAQData.h"

void TGraphWorker::Start(TReadMapFile* mapReader, std::vector<TRowRead> readRows,
                         const std::atomic<int>* interval, uint64_t gen, TDeliver deliverBatch) {
    Stop();
    reader = mapReader;
    rows = std::move(readRows);
    intervalMs = interval;
    generation = gen;
    deliver = std::move(deliverBatch);
    stopping = false;
    pending = false;
    runEvent.Reset();
    stopEvent.Reset();
    thread = std::thread([this] { Run(); });
    runEvent.Set();
}

void TGraphWorker::Stop() {
    if (!thread.joinable())
        return;
    stopping = true;
    stopEvent.Set();
    runEvent.Set();
    {
        std::lock_guard guard(lock);
        pending = false;
    }
    appliedCond.notify_all();
    thread.join();
}

void TGraphWorker::Applied() {
    {
        std::lock_guard guard(lock);
        pending = false;
    }
    appliedCond.notify_all();
}

TGraphWorker::TBatch TGraphWorker::ReadPass() const {
    TBatch batch;
    batch.Generation = generation;
    batch.Rows.reserve(rows.size());
    for (const TRowRead& row : rows) {
        TRowRecords out;
        out.Row = row.Row;
        out.Active = row.Active && std::atomic_ref<const int32_t>(*row.Active).load() != 0;
        if (out.Active) {
            int len = 0;
            const unsigned char* bytes = reader->GetData(row.ReaderIndex, len);
            const int whole = len - len % DAQRecordBytes;
            if (bytes && whole > 0)
                out.Bytes.assign(bytes, bytes + whole);
        }
        batch.Rows.push_back(std::move(out));
        std::this_thread::yield();
    }
    return batch;
}

void TGraphWorker::Run() {
    TTimeCounter stopwatch;
    for (;;) {
        runEvent.Wait(-1);
        stopEvent.Reset();
        if (stopping)
            break;
        stopwatch.Start();
        TBatch batch = ReadPass();
        {
            std::lock_guard guard(lock);
            pending = true;
        }
        deliver(std::move(batch));
        {
            std::unique_lock guard(lock);
            appliedCond.wait(guard, [this] { return !pending || stopping; });
        }
        if (stopping)
            break;
        stopEvent.Wait(1);
        const int rest = int(intervalMs->load() - stopwatch.GetElapsed());
        if (rest > 1 && !stopping)
            stopEvent.Wait(rest - 1);
        if (stopping)
            break;
        runEvent.Set();
    }
}
