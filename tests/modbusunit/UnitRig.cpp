/*
 * Runs the unit tests' event loop and stands in for the port and the Modbus master. A request
 * enters through SendData, is recorded, goes to the replaceable Reply function, and its outcome
 * returns through the registered read handlers on the calling thread. The slave-backed master
 * changes only Reply, which then queries a libmodbus slave through the protocol engine. Guard
 * protects the handlers and records, while query_ keeps engine exchanges apart.
 */
#include "UnitRig.h"

#include <QApplication>

#include <algorithm>

#include "MbmPeers.h"
#include "MbmRig.h"
#include "../common/EventWait.h"

// QApplication keeps references to argc and argv, so they are static and outlive this call. The
// application is never deleted and serves all later waits.
bool WaitFor(const std::function<bool()>& condition, int ms) {
    static int argc = 1;
    static char name[] = "test_modbusunit";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv); // tool plug-ins make widgets
    return WaitForEvents(condition, ms);
}


TTestPortPin::TTestPortPin() {
    AssignCharBuf(Name, sizeof Name, "COM-TEST");
}

// Hands out the address of its own stopwatch, so the port must outlive whoever keeps that pointer.
void TTestPortPin::SendParam(const TPinzSendParam* param) {
    if (TPinDevice* c = PinzCommandOf(param); c && c->Code == pcmTransmitStopwatch)
        c->Param3 = &Stopwatch;
}

TFakeMaster::TFakeMaster() {
    AssignCharBuf(Name, sizeof Name, "Modbus Master");
    Parent = &Port;
    Reply = [](const TMbmRequest&) { return TReply{TReply::Silent, {}, 0}; };
}

TFakeMaster::~TFakeMaster() = default;

int TFakeMaster::Connect(void*) {
    Connected = 1;
    return 1;
}

void TFakeMaster::Disconnect() {
    Connected = 0;
}

int TFakeMaster::SetAddReadEvent(TPinzQV*, DoNotifyUpdate handler) {
    std::lock_guard lock(Guard);
    Handlers.push_back(handler);
    return static_cast<int>(Handlers.size()) - 1;
}

// Removes the first equal registration only; a handler added twice stays registered once. Later
// handlers move down, so indexes returned by SetAddReadEvent can go stale.
int TFakeMaster::SetDelReadEvent(TPinzQV*, DoNotifyUpdate handler) {
    std::lock_guard lock(Guard);
    auto it = std::find(Handlers.begin(), Handlers.end(), handler);
    if (it == Handlers.end())
        return -1;
    Handlers.erase(it);
    return 0;
}

// Handlers run on a copy with Guard released, so they may register, deregister or send again
// without deadlock. One removed meanwhile can still get this call.
void TFakeMaster::Notify(int length, const uint8_t* data) {
    std::vector<DoNotifyUpdate> handlers;
    {
        std::lock_guard lock(Guard);
        handlers = Handlers;
    }
    for (const DoNotifyUpdate& h : handlers)
        h(this, 0, length, data);
}

int TFakeMaster::SendData(const void* data, int length) {
    if (length < static_cast<int>(sizeof(TMbmSendRecord)))
        return 0;
    const TMbmRequest& r = *static_cast<const TMbmSendRecord*>(data)->Request;
    {
        std::lock_guard lock(Guard);
        Requests.push_back({r.SlaveAddr, r.Function, r.RegAddr, r.Quantity,
                            std::vector<uint8_t>(r.Data, r.Data + (r.Data ? r.DataCount : 0)), r.Reserved});
    }
    // Runs without Guard, so a slow Reply doesn't block Seen or SeenCount, which already include
    // this request.
    const TReply reply = Reply(r);
    {
        std::lock_guard lock(Guard);
        ++Replied;
    }
    if (!r.WaitAnswer)
        return 0;
    // An answer without data notifies nobody, just like Silent.
    if (reply.Kind == TReply::Answer && !reply.Data.empty())
        Notify(static_cast<int>(reply.Data.size()), reply.Data.data());
    else if (reply.Kind == TReply::Error)
        Notify(-1, &reply.Code);
    return 0;
}

std::vector<TSeen> TFakeMaster::Seen() {
    std::lock_guard lock(Guard);
    return Requests;
}

size_t TFakeMaster::SeenCount() {
    std::lock_guard lock(Guard);
    return Requests.size();
}

size_t TFakeMaster::RepliedCount() {
    std::lock_guard lock(Guard);
    return Replied;
}

namespace {

// A reply the slave gives never races the time-out, however loaded the machine. Where the slave
// program stays silent (holding registers 0x0E00 and on, but for its exceptions and its faulty
// replies) the time-out is what the test waits for, and a short one is enough.
constexpr int ReplyWaitMs = 10000;
constexpr int SilenceMs = 1000;

// A read of 0x0E00 gets 1000 ms; 0x0E02 and 0x0F02 are among the exceptions and get 10000 ms.
int TimeoutFor(const TMbmRequest& r) {
    const bool silent = r.Function == 3 && r.RegAddr >= 0x0E00 && r.RegAddr != 0x0E02 && r.RegAddr != 0x0E03 &&
                        r.RegAddr != 0x0E04 && (r.RegAddr < 0x0F01 || r.RegAddr > 0x0F04);
    return silent ? SilenceMs : ReplyWaitMs;
}

} // namespace

// An early return leaves ready_ false and Reply silent, so check Ready() before using the register
// helpers, which need rig_.
TSlaveMaster::TSlaveMaster() : slave_(std::make_unique<TLibmodbusSlave>()) {
    if (!slave_->Ready())
        return;
    rig_ = std::make_unique<TEngineRig>(3, ReplyWaitMs);
    const int fd = ConnectLoopback(slave_->Port());
    if (fd < 0)
        return;
    rig_->AttachSocket(fd);
    Reply = [this](const TMbmRequest& r) {
        const TOutcome o = Query(r);
        if (o.Answered)
            return TReply{TReply::Answer, o.Data, 0};
        if (o.Error >= 0)
            return TReply{TReply::Error, {}, static_cast<uint8_t>(o.Error)};
        return TReply{TReply::Silent, {}, 0};
    };
    ready_ = true;
}

TSlaveMaster::~TSlaveMaster() {
    rig_.reset();
    slave_.reset();
}

TOutcome TSlaveMaster::Query(const TMbmRequest& request) {
    // Held across both steps, so no other query can change the time-out before this one runs.
    std::lock_guard lock(query_);
    rig_->Engine.SetTimeoutMs(TimeoutFor(request));
    return rig_->Run(request);
}

TOutcome TSlaveMaster::Query(uint8_t fn, uint16_t addr, uint16_t qty, std::vector<uint8_t> data) {
    std::lock_guard lock(query_);
    rig_->Engine.SetTimeoutMs(ReplyWaitMs); // the test's own reads and writes are answered
    return rig_->Run(fn, addr, qty, std::move(data));
}

// Registers travel high byte first: 0x1234 becomes 0x12, 0x34. The outcome is dropped, so a failed
// write goes unreported.
void TSlaveMaster::SetRegisters(uint16_t address, const std::vector<uint16_t>& values) {
    std::vector<uint8_t> bytes;
    for (uint16_t v : values) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v & 0xFF));
    }
    Query(16, address, static_cast<uint16_t>(values.size()), bytes);
}

// Returns raw bytes, two per register, high byte first.
std::vector<uint8_t> TSlaveMaster::ReadRegisters(uint16_t address, uint16_t count) {
    return Query(3, address, count).Data;
}

std::string TestDataFile(const std::string& name) {
    return std::string(QV_TEST_DATA_DIR "/") + name;
}
