/*
 * Measures how fast bytes written to a pty master reach a receive handler. The handler's thread
 * adds lengths to a TArrivals, while the benchmark's thread writes and waits for a running total.
 * Totals are never reset, so each run needs a fresh TArrivals.
 */
#include "SerialBenchLoops.h"

#include <algorithm>
#include <vector>

#include "PtyPeers.h"

void TArrivals::Add(int length) {
    // Taken before the lock, so waiting for the mutex does not lengthen the measured latency.
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(mutex);
        bytes += std::size_t(length);
        last = now;
    }
    changed.notify_one();
}

void TArrivals::OnRead(void* self, void*, int, int length, const void*) {
    static_cast<TArrivals*>(self)->Add(length);
}

bool TArrivals::WaitTotal(std::size_t total) {
    std::unique_lock lock(mutex);
    // The predicate also covers bytes that arrived before the wait; false means ten seconds passed
    // without reaching the total.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return bytes >= total; });
}

void RunThroughput(benchmark::State& state, int master, TArrivals& arrivals) {
    const std::size_t writeSize = std::size_t(state.range(0));
    constexpr std::size_t PerIteration = 256 * 1024;
    const std::vector<uint8_t> chunk = Pattern(writeSize);
    std::size_t expected = 0;
    for (auto _ : state) {
        for (std::size_t sent = 0; sent < PerIteration; sent += writeSize)
            WriteAllTo(master, chunk.data(), chunk.size());
        // Rounds up to whole writes, as the loop above does: a size of 1000 gives 263 writes, or
        // 263000 bytes.
        expected += (PerIteration + writeSize - 1) / writeSize * writeSize;
        if (!arrivals.WaitTotal(expected)) {
            state.SkipWithError("bytes did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(expected));
}

void RunLatency(benchmark::State& state, int master, TArrivals& arrivals) {
    std::vector<double> latencies;
    const uint8_t byte = 0x55;
    for (auto _ : state) {
        const TArrivals::Clock::time_point written = TArrivals::Clock::now();
        WriteAllTo(master, &byte, 1);
        // One byte is sent per pass, so the total due is the finished passes plus one.
        if (!arrivals.WaitTotal(latencies.size() + 1)) {
            state.SkipWithError("byte did not arrive");
            break;
        }
        TArrivals::Clock::time_point handled;
        {
            std::lock_guard lock(arrivals.mutex);
            handled = arrivals.last;
        }
        const double seconds = std::chrono::duration<double>(handled - written).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1e6);
    }
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    // For 5000 samples this is index 4950 of the sorted list.
    state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
}
