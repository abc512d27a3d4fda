// The RS-232 plug-in as its children use it, on a pseudo-terminal: bytes go out through SendData and
// come back to a read handler registered with the port (the reader thread and the fan-out).
// BM_PluginRoundTrip: a 12-byte request written through SendData, read and echoed by the peer on the
// benchmark's thread, delivered to the handler. BM_PluginThroughput: bytes per second from the peer's
// writes of the given size to the handler. BM_PluginLatency: time from the peer's one-byte write to
// the handler's call, with its median and 99th percentile as counters (microseconds).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <pugixml.hpp>
#include <vector>

#include "ClsFindCOM.h"
#include "PinzLoader.h"
#include "PtyPeers.h"
#include "SerialBenchLoops.h"
#include "_HPinDevice.h"

namespace {
constexpr uint8_t Request[12] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD, 0x00, 0x00, 0x00, 0x00};
constexpr int RequestBytes = sizeof Request;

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
    // False, with the benchmark skipped, when the plug-in could not open the pty.
    bool Ready(benchmark::State& state) const {
        if (port && port->Connected == 1)
            return true;
        state.SkipWithError("QVportLink cannot open the pty");
        return false;
    }

    TPtyPair pty;
    TPinzQV* port = nullptr;

private:
    TPinzEntries entries;
    void* module = nullptr;
};

void BM_PluginRoundTrip(benchmark::State& state) {
    TArrivals arrivals;
    TPluginLine line(arrivals);
    if (!line.Ready(state))
        return;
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

// One of the shared loops on a line through the plug-in.
void OnPluginLine(benchmark::State& state, void (*loop)(benchmark::State&, int master, TArrivals&)) {
    TArrivals arrivals;
    TPluginLine line(arrivals);
    if (line.Ready(state))
        loop(state, line.pty.Master, arrivals);
}

void BM_PluginThroughput(benchmark::State& state) {
    OnPluginLine(state, RunThroughput);
}
BENCHMARK(BM_PluginThroughput)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

void BM_PluginLatency(benchmark::State& state) {
    OnPluginLine(state, RunLatency);
}
BENCHMARK(BM_PluginLatency)->UseManualTime()->Iterations(5000);
} // namespace
