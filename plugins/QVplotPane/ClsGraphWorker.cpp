/*
 * Repeats a read pass over a fixed set of rows on a worker thread and hands each batch, stamped
 * with the generation given to Start, to a callback.
 */
#include "ClsGraphWorker.h"

#include <atomic>

#include "ClsReadMapFile.h"
#include "DAQData.h"

void TGraphWorker::Start(TReadMapFile* mapReader, std::vector<TRowRead> readRows,
                         const std::atomic<int>* interval, uint64_t gen, TDeliver deliverBatch) {
    // The worker reads the fields below without a lock, so the previous thread must have ended
    // before they are replaced.
    worker.Stop();
    reader = mapReader;
    rows = std::move(readRows);
    generation = gen;
    deliver = std::move(deliverBatch);
    worker.Start(interval, [this] {
        deliver(ReadPass());
        return true;
    });
}

TGraphWorker::TBatch TGraphWorker::ReadPass() const {
    TBatch batch;
    batch.Generation = generation;
    batch.Rows.reserve(rows.size());
    for (const TRowRead& row : rows) {
        TRowRecords out;
        out.Row = row.Row;
        // A row without a flag counts as inactive; it still gets an entry, with no bytes.
        out.Active = row.Active && std::atomic_ref<const int32_t>(*row.Active).load() != 0;
        if (out.Active) {
            int len = 0;
            const unsigned char* bytes = reader->GetData(row.ReaderIndex, len);
            // Drops a trailing partial record: two and a half records are copied as two.
            const int whole = len - len % DAQRecordBytes;
            if (bytes && whole > 0)
                out.Bytes.assign(bytes, bytes + whole);
        }
        batch.Rows.push_back(std::move(out));
        std::this_thread::yield();
    }
    return batch;
}
