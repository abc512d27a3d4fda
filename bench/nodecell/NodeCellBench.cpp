// Process CPU time per 1,000 samples (one iteration) while one unit polls 50 I/Os, one request each,
// at the minimum frame time (4 ms) against the libmodbus slave on 127.0.0.1: the acquisition
// thread, the master's engine, decoding and the data-map writes. The baseline is a libmodbus client
// reading the same 50 registers from its own slave at the same pacing, measured the same way. The
// runs are repeated and interleaved; the last line gives the ratio of the median CPU times.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

#include <modbus.h>

#include "BenchRatio.h"
#include "ClsInterface.h"
#include "EngineLink.h"
#include "MbmPeers.h"

namespace {

constexpr int IOs = 50;
constexpr int SamplesPerIteration = 1000;

int SlavePort(const TPeerProcess& slave) {
    return std::stoi(slave.ReadyLine().substr(6));
}

void BM_UnitSamples(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench_nodecell";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TPeerProcess slave({QV_NODECELL_SLAVE, "0"}, "ready");
    if (!slave.Ready()) {
        state.SkipWithError("the slave did not start");
        return;
    }
    auto link = std::make_unique<TEngineLink>(SlavePort(slave));
    TEngineLink* unit = link.get();
    unit->FrameTime = static_cast<int>(state.range(0));
    unit->Interval = 0;
    unit->PostAnswers = false; // samples are taken where they are read, as the device plug-in does
    for (int i = 0; i < IOs; ++i)
        unit->Items.push_back(HoldingIO(i + 1, "io" + std::to_string(i)));
    ClsInterface acquisition;
    acquisition.SetUnitLink(std::move(link));
    acquisition.Connect(nullptr);
    if (!acquisition.DAQRun(drFirst)) {
        state.SkipWithError("no maps");
        return;
    }
    for (auto _ : state) {
        const int64_t target = acquisition.SampleCount() + SamplesPerIteration;
        // The main thread runs what is posted to it and looks at the count ten times a second.
        while (acquisition.SampleCount() < target) {
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    acquisition.DAQStop(drFirst);
    state.counters["samples_per_s"] = benchmark::Counter(
        double(SamplesPerIteration) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same registers read by a libmodbus client that waits the frame time after each answer.
void BM_LibmodbusClient(benchmark::State& state) {
    TPeerProcess slave({QV_NODECELL_SLAVE, "0"}, "ready");
    modbus_t* ctx = slave.Ready() ? modbus_new_tcp("127.0.0.1", SlavePort(slave)) : nullptr;
    if (!ctx || modbus_connect(ctx) != 0) {
        state.SkipWithError("no connection to the slave");
        if (ctx)
            modbus_free(ctx);
        return;
    }
    const auto frame = std::chrono::milliseconds(state.range(0));
    auto answered = std::chrono::steady_clock::now();
    int io = 0;
    for (auto _ : state) {
        for (int i = 0; i < SamplesPerIteration; ++i) {
            std::this_thread::sleep_until(answered + frame);
            uint16_t value = 0;
            if (modbus_read_registers(ctx, io + 1, 1, &value) != 1) {
                state.SkipWithError("libmodbus read failed");
                break;
            }
            answered = std::chrono::steady_clock::now();
            io = (io + 1) % IOs;
        }
    }
    modbus_close(ctx);
    modbus_free(ctx);
    state.counters["samples_per_s"] = benchmark::Counter(
        double(SamplesPerIteration) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_UnitSamples)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_LibmodbusClient)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    reporter.PrintRatio("process CPU per sample, acquisition / libmodbus client",
                        "BM_UnitSamples/4/iterations:1/process_time/real_time",
                        "BM_LibmodbusClient/4/iterations:1/process_time/real_time", CpuTimePerIteration);
    benchmark::Shutdown();
    return 0;
}
