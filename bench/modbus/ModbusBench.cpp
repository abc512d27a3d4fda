// Round trips per second of FC3 reads of 10 registers against a libmodbus slave, through the
// Modbus master and its link (the TCP port's connection engine, the serial port core), and through
// libmodbus's own client, over Modbus TCP on loopback and over RTU on a socat pty pair. The runs are repeated
// and interleaved; the ratio of the median rates, master / libmodbus, is printed after them. Many short
// repetitions rather than a few long ones: on a shared machine the load drifts during a run, and short
// interleaved repetitions let it fall on both sides alike.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <modbus.h>

#include "BenchRatio.h"
#include "ClsTCP.h"
#include "MbmPeers.h"
#include "MbmRig.h"

namespace {

constexpr uint16_t Registers = 10;
constexpr int Repetitions = 150;
constexpr double RepetitionSeconds = 0.025;

// The full name of a benchmark's runs, as the library reports them.
std::string RunName(const char* function) {
    char name[96];
    std::snprintf(name, sizeof name, "%s/min_time:%.3f/real_time", function, RepetitionSeconds);
    return name;
}

// The slaves, started once for the whole run.
struct TPeers {
    TLibmodbusSlave TcpSlave;
    TSerialPair Pty;
    TLibmodbusSlave RtuSlave{Pty.A()};
};
TPeers* peers = nullptr;

void ReadThroughMaster(benchmark::State& state, TEngineRig& rig) {
    for (auto _ : state) {
        const TOutcome o = rig.Run(3, 0, Registers);
        if (!o.Answered || o.Data.size() != 2 * Registers) {
            state.SkipWithError("master read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void ReadThroughLibmodbus(benchmark::State& state, modbus_t* ctx) {
    uint16_t values[Registers];
    if (!ctx || modbus_connect(ctx) != 0) {
        state.SkipWithError("libmodbus connect failed");
    } else {
        for (auto _ : state) {
            if (modbus_read_registers(ctx, 0, Registers, values) != Registers) {
                state.SkipWithError("libmodbus read failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (ctx) {
        modbus_close(ctx);
        modbus_free(ctx);
    }
}

// The TCP port's connection engine as the port plug-in drives it: its reader thread feeds the
// master's receive queue, its Write carries the master's frames.
bool ConnectPort(TClsTCP& port, TEngineRig& rig) {
    std::mutex mutex;
    std::condition_variable changed;
    int connected = 0;
    port.SetPort(peers->TcpSlave.Port());
    port.SetAliveMode(0);
    port.SetClientReceive([&rig](const uint8_t* data, int length) { rig.Engine.Queue().Push(data, length); });
    port.SetStatusCallback([&](int status, const std::string&) {
        std::lock_guard lock(mutex);
        connected = status;
        changed.notify_all();
    });
    rig.AttachTransmit([&port](const uint8_t* data, int length) { return port.Write(data, length); });
    rig.Engine.SetDirectRead(&port.DirectRead());
    if (port.Connect(1000) != 2)
        return false;
    std::unique_lock lock(mutex);
    const bool up = changed.wait_for(lock, std::chrono::seconds(5), [&] { return connected == 1; });
    port.SetStatusCallback(nullptr);
    return up;
}

void BM_TcpMaster(benchmark::State& state) {
    TEngineRig rig(3, 2000);
    TClsTCP port;
    if (!ConnectPort(port, rig)) {
        state.SkipWithError("the TCP port did not connect");
        return;
    }
    ReadThroughMaster(state, rig);
    port.Close();
}

void BM_TcpLibmodbus(benchmark::State& state) {
    ReadThroughLibmodbus(state, modbus_new_tcp("127.0.0.1", peers->TcpSlave.Port()));
}

void BM_RtuMaster(benchmark::State& state) {
    TEngineRig rig(1, 2000);
    rig.AttachSerial(peers->Pty.B(), true);
    ReadThroughMaster(state, rig);
}

void BM_RtuLibmodbus(benchmark::State& state) {
    modbus_t* ctx = modbus_new_rtu(peers->Pty.B().c_str(), 115200, 'N', 8, 1);
    if (ctx)
        modbus_set_slave(ctx, 1);
    ReadThroughLibmodbus(state, ctx);
}

BENCHMARK(BM_TcpMaster)->UseRealTime()->MinTime(RepetitionSeconds);
BENCHMARK(BM_TcpLibmodbus)->UseRealTime()->MinTime(RepetitionSeconds);
BENCHMARK(BM_RtuMaster)->UseRealTime()->MinTime(RepetitionSeconds);
BENCHMARK(BM_RtuLibmodbus)->UseRealTime()->MinTime(RepetitionSeconds);

} // namespace

int main(int argc, char** argv) {
    TPeers started;
    if (!started.TcpSlave.Ready() || !started.RtuSlave.Ready()) {
        std::fprintf(stderr, "the libmodbus slaves did not start\n");
        return 1;
    }
    peers = &started;
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, Repetitions, reporter))
        return 1;
    reporter.PrintRatio("Modbus TCP FC3 round trips, master / libmodbus", RunName("BM_TcpMaster"),
                        RunName("BM_TcpLibmodbus"), ItemsPerSecond);
    reporter.PrintRatio("RTU pty FC3 round trips, master / libmodbus", RunName("BM_RtuMaster"),
                        RunName("BM_RtuLibmodbus"), ItemsPerSecond);
    benchmark::Shutdown();
    return 0;
}
