// A writer and two reader processes over ten million records: every record reaches both readers
// whole and in order, written one at a time and in batches under one hold of the mutex.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sched.h>
#include <sys/mman.h>
#include <vector>

#include "ClsReadMapFile.h"
#include "DataMapPeers.h"
#include "QVIOList.h"

namespace {

constexpr int64_t Records = 10'000'000;
constexpr int Readers = 2;
// The writer stays this many records ahead of the slower reader at most, well inside the 2048
// records of the ring, so that nothing is overwritten before both have read it.
constexpr int64_t Window = 1500;
// A loaded machine slows the three processes down, but never stops them for this long: a reader
// that takes no record within it has stopped.
constexpr auto StallBound = std::chrono::seconds(30);

// Progress the readers report, in memory shared with them; a cache line each.
struct TProgress {
    struct alignas(64) TCount {
        std::atomic<int64_t> Read{0};
    };
    TCount Reader[Readers];
    std::atomic<bool> ReaderFailed{false};
};

// Record n: every field derived from n, so that a torn or mixed record cannot pass.
void Fill(TDAQData& record, int64_t n) {
    record.Time = static_cast<double>(n) * 0.25;
    record.Value = static_cast<double>(n);
    record.Decimals = static_cast<int32_t>(n % 1000);
    std::memset(record.Text, 0, sizeof record.Text);
    record.Text[0] = 's';
    std::to_chars(record.Text + 1, record.Text + sizeof record.Text, n);
    record.State = static_cast<uint8_t>(n % 3);
    record.TextRef = static_cast<uint32_t>(n) ^ 0x5A5A5A5Au;
}

bool Matches(const unsigned char* bytes, int64_t n, TDAQData& expected) {
    Fill(expected, n);
    return std::memcmp(bytes, &expected, sizeof expected) == 0;
}

// The reader process: reads the map through the reader library until every record is in.
int ReadAll(TPeer& self, const GUID& guid, std::atomic<int64_t>& progress) {
    TIOList io;
    io.Guid = guid;
    io.HasGuid = true;
    io.Access = srtRead;
    TReadMapFile maps;
    maps.Add(&io);
    if (maps.Open(true) != 1 || !self.Send('r'))
        return 2;
    auto deadline = std::chrono::steady_clock::now() + StallBound;
    int64_t next = 0, seen = 0;
    int idle = 0;
    TDAQData expected;
    while (next < Records) {
        int len = 0;
        const unsigned char* bytes = maps.GetData(0, len);
        if (len % DAQRecordBytes != 0)
            return 3;
        for (int at = 0; at < len; at += DAQRecordBytes, ++next)
            if (!Matches(bytes + at, next, expected)) {
                std::fprintf(stderr, "record %lld is not what was written\n", static_cast<long long>(next));
                return 4;
            }
        if (len > 0) {
            progress.store(next, std::memory_order_release);
            continue;
        }
        if (++idle % 1024 == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (next > seen) {
                seen = next;
                deadline = now + StallBound;
            } else if (now > deadline) {
                return 5;
            }
        }
        sched_yield(); // the writer may need this processor
    }
    return 0;
}

int64_t Slowest(const TProgress& progress) {
    int64_t slowest = Records;
    for (const auto& reader : progress.Reader)
        slowest = std::min(slowest, reader.Read.load(std::memory_order_acquire));
    return slowest;
}

} // namespace

TEST(DataMapNoLoss, TwoReaderProcessesGetEveryRecordWholeAndInOrder) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    void* shared =
        mmap(nullptr, sizeof(TProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* progress = new (shared) TProgress{};
    std::vector<std::unique_ptr<TPeer>> readers;
    for (int r = 0; r < Readers; ++r) {
        readers.push_back(std::make_unique<TPeer>([&, r](TPeer& self) {
            const int result = ReadAll(self, map.guid, progress->Reader[r].Read);
            progress->ReaderFailed = progress->ReaderFailed || result != 0;
            return result;
        }));
        ASSERT_TRUE(readers.back()->Expect('r')) << "reader " << r << " did not open the map";
    }

    // Waits until the slower reader is near enough for the records before end; false when the
    // readers failed or took nothing for the stall bound.
    auto deadline = std::chrono::steady_clock::now() + StallBound;
    int64_t slowest = 0;
    auto room = [&](int64_t end) {
        while (end - slowest > Window) {
            const int64_t now = Slowest(*progress);
            if (now > slowest) {
                slowest = now;
                deadline = std::chrono::steady_clock::now() + StallBound;
            } else if (progress->ReaderFailed || std::chrono::steady_clock::now() > deadline) {
                return false;
            } else {
                sched_yield();
            }
        }
        return true;
    };
    // Batches of 1 to 4 records: one record through SetData, more through SetRecords.
    TDAQData batch[4];
    bool written = true;
    for (int64_t n = 0; n < Records && written;) {
        const int count = static_cast<int>(std::min<int64_t>(1 + n % 4, Records - n));
        ASSERT_TRUE(room(n + count)) << "the readers stopped at " << slowest;
        for (int i = 0; i < count; ++i)
            Fill(batch[i], n + i);
        written =
            count == 1 ? map.writer.SetData(DAQRecordBytes, batch) : map.writer.SetRecords(batch, count);
        n += count;
    }
    EXPECT_TRUE(written);
    for (int r = 0; r < Readers; ++r)
        EXPECT_EQ(readers[static_cast<std::size_t>(r)]->Wait(), 0) << "reader " << r;
    for (const auto& reader : progress->Reader)
        EXPECT_EQ(reader.Read.load(), Records);
    munmap(shared, sizeof(TProgress));
}
