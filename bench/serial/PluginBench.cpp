// The RS-232 plug-in as its children use it, on a pseudo-terminal: bytes go out through SendData and
// come back to a read handler registered with the port (the reader thread and the fan-out).
// BM_PluginRoundTrip: a 12-byte request written through SendData, read and echoed by the peer on the
// benchmark's thread, delivered to the handler. BM_PluginThroughput: bytes per second from the peer's
// writes of the given size to the handler. BM_PluginLatency: time from the peer's one-byte write to
// the handler's call, with its median and 99th percentile as counters (microseconds).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <vector>

#include "ClsFindCOM.h"
#include "PinzLoader.h"
#include "PtyPeers.h"
#include "_HPinDevice.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr uint8_t Request[12] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD, 0x00, 0x00, 0x00, 0x00};
constexpr int RequestBytes = sizeof Request;

// What the handler saw, for the benchmark's thread to wait on.
struct TArrivals {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t bytes = 0;
    Clock::time_point last;

    static void OnRead(void* self, void*, int, int length, const void*) {
        auto* arrivals = static_cast<TArrivals*>(self);
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(arrivals->mutex);
            arrivals->bytes += std::size_t(length);
            arrivals->last = now;
        }
        arrivals->changed.notify_one();
    }
    bool WaitTotal(std::size_t total) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return bytes >= total; });
    }
};

std::string PortPath;
std::vector<TComPortInfo> BenchPorts() {
    return {{PortPath, "pty"}};
}

// The plug-in loaded and connected to a fresh pty, with one read handler.
class TPluginLine {
public:
    explicit TPluginLine(TArrivals& arrivals) {
        module = PINZ_LoadDll(QV_BIN_DIR "/Plugin/QVportLink.so", entries);
        auto setSource = module ? reinterpret_cast<void (*)(std::vector<TComPortInfo> (*)())>(
                                      dlsym(module, "QVportLinkSetPortSource"))
                                : nullptr;
        if (!setSource)
            return;
        PortPath = pty.SlavePath;
        setSource(BenchPorts);
        port = entries.Create(QCoreApplication::instance(), nullptr, ntNoParent, false, nullptr);
        if (!port)
            return;
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("Port0");
        node.append_child("Port").text().set(PortPath.c_str());
        node.append_child("Baudrate").text().set("115200");
        port->ReadConfig(node, prDevice);
        DoNotifyUpdate handler;
        handler.Function = &TArrivals::OnRead;
        handler.Object = &arrivals;
        if (port->Connect(nullptr) == 1)
            port->SetAddReadEvent(port, handler);
    }
    ~TPluginLine() {
        if (port) {
            port->Disconnect();
            entries.Delete(port);
        }
        QCoreApplication::processEvents();
        PINZ_FreeDll(module);
    }
    bool Ready() const { return port && port->Connected == 1; }

    TPtyPair pty;
    TPinzQV* port = nullptr;

private:
    TPinzEntries entries;
    void* module = nullptr;
};

void BM_PluginRoundTrip(benchmark::State& state) {
    TArrivals arrivals;
    TPluginLine line(arrivals);
    if (!line.Ready()) {
        state.SkipWithError("QVportLink cannot open the pty");
        return;
    }
    std::size_t expected = 0;
    for (auto _ : state) {
        if (line.port->SendData(Request, RequestBytes) != RequestBytes) {
            state.SkipWithError("SendData failed");
            break;
        }
        const std::vector<uint8_t> echo = ReadFor(line.pty.Master, RequestBytes, std::chrono::seconds(5));
        WriteAllTo(line.pty.Master, echo.data(), echo.size());
        expected += echo.size();
        if (echo.size() != std::size_t(RequestBytes) || !arrivals.WaitTotal(expected)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PluginRoundTrip)->UseRealTime();

void BM_PluginThroughput(benchmark::State& state) {
    const std::size_t writeSize = std::size_t(state.range(0));
    constexpr std::size_t PerIteration = 256 * 1024;
    TArrivals arrivals;
    TPluginLine line(arrivals);
    if (!line.Ready()) {
        state.SkipWithError("QVportLink cannot open the pty");
        return;
    }
    const std::vector<uint8_t> chunk = Pattern(writeSize);
    std::size_t expected = 0;
    for (auto _ : state) {
        for (std::size_t sent = 0; sent < PerIteration; sent += writeSize)
            WriteAllTo(line.pty.Master, chunk.data(), chunk.size());
        expected += (PerIteration + writeSize - 1) / writeSize * writeSize;
        if (!arrivals.WaitTotal(expected)) {
            state.SkipWithError("bytes did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(expected));
}
BENCHMARK(BM_PluginThroughput)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

void BM_PluginLatency(benchmark::State& state) {
    TArrivals arrivals;
    TPluginLine line(arrivals);
    if (!line.Ready()) {
        state.SkipWithError("QVportLink cannot open the pty");
        return;
    }
    std::vector<double> latencies;
    const uint8_t byte = 0x55;
    for (auto _ : state) {
        const Clock::time_point written = Clock::now();
        WriteAllTo(line.pty.Master, &byte, 1);
        if (!arrivals.WaitTotal(latencies.size() + 1)) {
            state.SkipWithError("byte did not arrive");
            break;
        }
        Clock::time_point handled;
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
    state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
}
BENCHMARK(BM_PluginLatency)->UseManualTime()->Iterations(5000);
} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0); // the plug-in object makes its information form
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
