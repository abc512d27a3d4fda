// The measuring loops the serial benchmarks share: a pty peer writes into the master, a handler on
// the port's reader thread counts what arrives.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

// What the handler saw, for the benchmark's thread to wait on.
struct TArrivals {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t bytes = 0;
    Clock::time_point last;

    void Add(int length);
    // A read handler of the plug-in contract, with the arrivals as its object.
    static void OnRead(void* self, void* sender, int code, int length, const void* data);
    // Waits until total bytes arrived in all; false after a generous limit (a stuck line).
    bool WaitTotal(std::size_t total);
};

// Bytes per second from the peer's writes of range(0) bytes to the handler.
void RunThroughput(benchmark::State& state, int master, TArrivals& arrivals);
// Time from the peer's one-byte write to the handler's call; median_us and p99_us as counters.
void RunLatency(benchmark::State& state, int master, TArrivals& arrivals);
