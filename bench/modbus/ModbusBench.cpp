// Round trips per second of FC3 reads of 10 registers against a libmodbus slave, through the
// Modbus master and its link, and through libmodbus's own client, over Modbus TCP on loopback and
// over RTU on a socat pty pair. The ratio master / libmodbus is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include <modbus.h>

#include "MbmPeers.h"
#include "MbmRig.h"

namespace {

constexpr uint16_t Registers = 10;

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

void BM_TcpMaster(benchmark::State& state) {
    TEngineRig rig(3, 2000);
    rig.AttachSocket(ConnectLoopback(peers->TcpSlave.Port()));
    ReadThroughMaster(state, rig);
}

void BM_TcpLibmodbus(benchmark::State& state) {
    ReadThroughLibmodbus(state, modbus_new_tcp("127.0.0.1", peers->TcpSlave.Port()));
}

void BM_RtuMaster(benchmark::State& state) {
    TEngineRig rig(1, 2000);
    rig.AttachSerial(peers->Pty.B());
    ReadThroughMaster(state, rig);
}

void BM_RtuLibmodbus(benchmark::State& state) {
    modbus_t* ctx = modbus_new_rtu(peers->Pty.B().c_str(), 115200, 'N', 8, 1);
    if (ctx)
        modbus_set_slave(ctx, 1);
    ReadThroughLibmodbus(state, ctx);
}

BENCHMARK(BM_TcpMaster)->UseRealTime();
BENCHMARK(BM_TcpLibmodbus)->UseRealTime();
BENCHMARK(BM_RtuMaster)->UseRealTime();
BENCHMARK(BM_RtuLibmodbus)->UseRealTime();

// Console output plus the round trips per second of each run, for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("items_per_second");
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (it != run.counters.end() && !run.error_occurred && (single || mean))
                rates[run.run_name.function_name] = it->second.value;
        }
    }
    void PrintRatio(const char* label, const std::string& master, const std::string& reference) {
        if (!rates.count(master) || !rates.count(reference) || rates[reference] <= 0)
            return;
        std::printf("%s: master %.0f round trips/s, libmodbus %.0f round trips/s, ratio %.2f\n", label,
                    rates[master], rates[reference], rates[master] / rates[reference]);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TPeers started;
    if (!started.TcpSlave.Ready() || !started.RtuSlave.Ready()) {
        std::fprintf(stderr, "the libmodbus slaves did not start\n");
        return 1;
    }
    peers = &started;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Modbus TCP, loopback", "BM_TcpMaster", "BM_TcpLibmodbus");
    reporter.PrintRatio("RTU, pty pair", "BM_RtuMaster", "BM_RtuLibmodbus");
    benchmark::Shutdown();
    return 0;
}
