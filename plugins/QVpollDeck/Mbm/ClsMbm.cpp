/*
 * Carries one Modbus request from start to outcome on the thread that calls Query. Serve builds
 * the message, Send frames and transmits it, AwaitReply gathers queued bytes until the framing
 * recognises a reply, and Conclude and Finish turn that ending into a result or an error. Nearly
 * every failure ends in ErrorProcess, and a checked reply in OnResult. The busy flag admits one
 * request at a time, while textLock_ guards the kept frames, reply data and texts that other
 * threads may read meanwhile.
 */
#include "ClsMbm.h"

#include <cstdio>
#include <exception>

#include "ClsTrace.h"
#include "MbmCheck.h"
#include "MbmError.h"
#include "QVFormat.h"

namespace {

// These numbers must agree with the ones MbmFraming() selects by, since SetMode passes them on.
constexpr int ModeRtu = 1, ModeAscii = 2, ModeTcp = 3;
constexpr int TraceDebug = 1, TraceWarn = 3, TraceError = 4;

// Only the two numbers go through the fixed buffer; s is appended afterwards, so a long frame dump
// is not cut at 63 characters.
std::string Text(const char* format, int a, int b, const std::string& s) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer + s;
}

} // namespace

// One reply wait: the bytes of this wait, the time they may take, and the reply recognised.
struct ClsModbusM::TWait {
    // Also the offset in rxBuffer_ where the next bytes are stored, so pieces of a reply join up.
    int Count = 0; // bytes (ASCII: characters) in the receive buffer
    int LastRead = 0;
    TSharedMemory::TClock::time_point Deadline;
    TMbmScan Scan;
};

// Starts with the RTU framing to match the initial value of mode_, so framing_ is never null even
// if SetMode is not called.
ClsModbusM::ClsModbusM() : framing_(&MbmFraming(ModeRtu)), rxBuffer_(RxBufferSize) {}

ClsModbusM::~ClsModbusM() = default;

void ClsModbusM::SetTcp(bool tcp) {
    tcp_ = tcp;
}

void ClsModbusM::SetMode(int mode) {
    // The TCP flag is read only here, so a later SetTcp has no effect until SetMode runs again.
    // With the flag set, SetMode(1) still gives mode 3; without it, a number other than 1 or 3
    // gives ASCII.
    mode_ = tcp_ || mode == ModeTcp ? ModeTcp : mode == ModeRtu ? ModeRtu : ModeAscii;
    framing_ = &MbmFraming(mode_);
}

void ClsModbusM::SetConnected(bool connected) {
    // Stored before the wake-ups below, so that a woken waiter finds the flag already cleared and
    // ends with Dropped instead of going back to sleep.
    connected_ = connected;
    if (connected)
        return;
    // A waiting request sleeps either on the queue or in the port's direct read, so both are
    // woken.
    queue_.Wake();
    if (TDirectRead* port = direct_.load())
        port->Wake();
}

void ClsModbusM::SetPortName(const std::string& name) {
    std::lock_guard lock(textLock_);
    portName_ = name;
}

void ClsModbusM::SetTexts(std::vector<std::string> texts) {
    std::lock_guard lock(textLock_);
    texts_ = std::move(texts);
}

void ClsModbusM::ResetReceive() {
    // Recognition has no state to reset here, because each wait starts with a fresh TWait and
    // scan.
    queue_.Clear();
}

std::vector<uint8_t> ClsModbusM::ReplyData() const {
    return Locked(replyData_);
}

std::string ClsModbusM::TxDump() const {
    // Frame and mask are read under one lock, as KeepFrame writes them under one; a mask from
    // another request could uncover the wrong bytes.
    std::lock_guard lock(textLock_);
    return MbmHexDump(txFrame_, txMask_);
}

std::string ClsModbusM::RxDump() const {
    std::lock_guard lock(textLock_);
    return MbmHexDump(rxFrame_, rxMask_);
}

std::string ClsModbusM::ErrorText() const {
    return Locked(errorText_);
}

std::string ClsModbusM::PortName() const {
    return Locked(portName_);
}

void ClsModbusM::KeepFrame(std::vector<uint8_t>& kept, TMbmMask& keptMask, std::span<const uint8_t> frame,
                           TMbmMask mask) {
    std::lock_guard lock(textLock_);
    kept.assign(frame.begin(), frame.end());
    keptMask = mask;
}

uint16_t ClsModbusM::CalcCRC16(const uint8_t* data, int count) {
    // A negative count is taken as zero, since converting it to size_t would give a huge length.
    // No bytes give 0xFFFF.
    return MbmCrc16({data, size_t(count > 0 ? count : 0)});
}

uint8_t ClsModbusM::CalcLRC(const uint8_t* data, int count) {
    return MbmLrc({data, size_t(count > 0 ? count : 0)});
}

void ClsModbusM::Query(const TMbmRequest& request) {
    if (!Transmit)
        return;
    // exchange tests and claims the flag in one step, so of two threads arriving together only one
    // gets through. The refused one returns without clearing the flag, which belongs to the
    // request being served.
    if (busy_.exchange(true)) {
        ErrorProcess(meBusy, request.SlaveAddr, "");
        return;
    }
    // An exception from building, sending or a closure is traced and goes no further, so the flag
    // is still cleared below and later requests are not refused as busy.
    try {
        Serve(request);
    } catch (const std::exception& e) {
        QV_TRACE(TraceError, "ClsModbusM::Query", "%d, %d, %d, %d : %s", int(connected_.load()),
                 request.Function, request.RegAddr, request.Quantity, e.what());
    }
    busy_ = false;
}

void ClsModbusM::Serve(const TMbmRequest& request) {
    {
        std::lock_guard lock(textLock_);
        // Cleared first, so that a request that fails leaves no data of an earlier one behind.
        replyData_.clear();
    }
    lastError_ = 0;
    // The two-byte count field is a variant of RTU replies only.
    TMbmQuery query = MbmBuildQuery(request, mode_ == ModeRtu ? lengthWidth_.load() : 1);
    // A request that breaks a limit is reported here and nothing is transmitted.
    if (query.Error) {
        ErrorProcess(query.Error, request.SlaveAddr, query.Detail);
        return;
    }
    // Each TCP request gets its own number, which the framing receives in Expect to tell its reply
    // from others. The 16-bit counter goes from 65535 back to 0.
    if (mode_ == ModeTcp)
        query.Expect.TransactionId = transactionId_++;
    Send(query, request.WaitAnswer == 1);
}

bool ClsModbusM::Send(const TMbmQuery& query, bool wait) {
    // The port traces a request with secret data and its reply by their length only.
    const TSecretExchange secret(secret_.load(), query.SecretFrom != SIZE_MAX);
    // Taken before the request goes out, so that its reply is read on this thread; what the port's
    // reader handed on before is in the queue, which is cleared next.
    TDirectTurn turn(wait ? direct_.load() : nullptr);
    const std::vector<uint8_t> frame = framing_->Frame(query.Message, query.Expect.TransactionId);
    const int length = int(frame.size());
    // Kept before transmitting, because both the trace and the error text of a failed transmission
    // dump it.
    KeepFrame(txFrame_, txMask_, frame, framing_->MessageTail(query.SecretFrom));
    queue_.Clear(); // bytes that came before the request cannot belong to its reply
    const int written = Transmit(frame.data(), length);
    TraceTransmit(query, written, length, wait);
    if (written != length) {
        // The turn goes back before the error is reported, so the port's reader is not held up
        // while the owner's closure runs.
        turn.Give();
        if (written <= 0)
            QV_TRACE(TraceWarn, "ClsModbusM::Send", "%s, device(232? tcp?) tx error", PortName().c_str());
        // The dump is appended to the RTU and TCP texts, for example "RTU tx error, 5 != 8, " and
        // then the frame. ASCII leaves the detail empty.
        const char* format = mode_ == ModeRtu   ? "RTU tx error, %d != %d, "
                             : mode_ == ModeTcp ? "TCP tx len error, %d != %d, "
                                                : "";
        ErrorProcess(meSizeWrong, query.Expect.Slave, *format ? Text(format, written, length, TxDump()) : "");
        return false;
    }
    // Without a wait, a complete transmission is the whole success: OnResult is not called, as no
    // reply is checked.
    return !wait || ReadDataTimeChk(query, turn);
}

void ClsModbusM::TraceTransmit(const TMbmQuery& q, int written, int length, bool wait) const {
    if (!TraceViewerListens())
        return; // no dump to build for a line nobody takes
    const std::string port = PortName(), dump = TxDump();
    // The register address is high byte first in the message: 0x01 0x2C gives 300. Both bytes
    // exist, because MbmBuildQuery puts the address into each message it completes.
    const int fn = q.Expect.Function, addr = q.Message[2] << 8 | q.Message[3];
    if (mode_ == ModeRtu)
        QV_TRACE(TraceDebug, "ClsModbusM::SendRTU", "%s, rtu mb tx %d, %d, %d, %d, %d, wait(%d) : %s",
                 port.c_str(), fn, addr, q.TraceSize, written, length, int(wait), dump.c_str());
    else if (mode_ == ModeAscii)
        QV_TRACE(TraceDebug, "ClsModbusM::SendASCII",
                 "%s, mb ascii tx func[%d], addr[%d], size[%d], txlen[%d], wait(%d) : %s", port.c_str(), fn,
                 addr, q.TraceSize, length, int(wait), dump.c_str());
    else
        QV_TRACE(TraceDebug, "ClsModbusM::SendTCP", "%s, mb tx %d, %d, %d, %d : %s", port.c_str(), fn, addr,
                 q.TraceSize, length, dump.c_str());
}

// Waits for the reply, then reports it; the port's reader thread has its turn back by then.
bool ClsModbusM::ReadDataTimeChk(const TMbmQuery& query, TDirectTurn& turn) {
    TWait wait;
    const TWaitEnd end = AwaitReply(query, wait, turn);
    turn.Give();
    return Conclude(query, end, wait);
}

// Takes what the port's read handlers queued and recognises the reply in all bytes of this wait,
// until the reply is there, the buffer is full, the link ends or the time-out passes.
ClsModbusM::TWaitEnd ClsModbusM::AwaitReply(const TMbmQuery& query, TWait& wait, TDirectTurn& turn) {
    exchangeTotal_ = 0;
    // Fixed once for the whole wait, so bytes that trickle in do not extend it, and a time-out
    // changed meanwhile counts from the next wait.
    wait.Deadline = TSharedMemory::TClock::now() + std::chrono::milliseconds(timeoutMs_.load());
    for (;;) {
        // Tested before taking, as a full buffer leaves no room and the loop could make no more
        // progress towards a reply.
        if (wait.Count >= RxBufferSize)
            return TWaitEnd::BufferFull;
        const int n = connected_ ? queue_.Take(rxBuffer_.data() + wait.Count, RxBufferSize - wait.Count) : 0;
        wait.LastRead = n;
        if (n > 0) {
            wait.Count += n;
            exchangeTotal_ += n;
            // Scans everything received so far, not just the new bytes, since a reply may arrive
            // in pieces or behind noise.
            wait.Scan = framing_->Scan(query.Expect, {rxBuffer_.data(), size_t(wait.Count)});
            if (wait.Scan.State != TMbmScanState::Incomplete)
                return TWaitEnd::Recognised;
        }
        // Link and deadline are tested only after the queue was emptied and scanned, so a reply
        // taken in this round wins over a time-out that has just passed.
        if (!connected_)
            return TWaitEnd::Dropped;
        if (TSharedMemory::TClock::now() >= wait.Deadline)
            return TWaitEnd::TimedOut;
        AwaitBytes(turn, wait.Deadline);
    }
}

// Until bytes may have come, the link ends or the deadline passes: reads the port while holding
// its turn (the read handlers queue what comes on this thread), else sleeps on the queue.
void ClsModbusM::AwaitBytes(TDirectTurn& turn, TSharedMemory::TClock::time_point deadline) {
    // Direct reading runs the read handlers on this thread, and they fill the same queue, so
    // AwaitReply takes the bytes in the same way in both cases.
    if (turn)
        turn.ReadUntil(deadline);
    else
        queue_.WaitUntil(deadline, [this] { return !connected_; });
}

bool ClsModbusM::Conclude(const TMbmQuery& query, TWaitEnd end, TWait& wait) {
    switch (end) {
    case TWaitEnd::Recognised:
        return Finish(query, wait.Scan, wait);
    case TWaitEnd::BufferFull:
        QV_TRACE(TraceError, "ClsModbusM::ReadDataTimeChk", "%s, readoffset error : %d", PortName().c_str(),
                 wait.Count);
        ErrorProcess(meSizeWrong, query.Expect.Slave, "rx buffer full");
        return false;
    case TWaitEnd::Dropped:
        QV_TRACE(TraceWarn, "ClsModbusM::ReadDataTimeChk", "%s, %d, me rtu disconnected", PortName().c_str(),
                 query.Expect.Slave);
        ErrorProcess(meLinkDropped, query.Expect.Slave, "");
        return false;
    case TWaitEnd::TimedOut:
        // Leaves the switch for the time-out report below; the other endings return from their own
        // case.
        break;
    }
    const std::span<const uint8_t> received(rxBuffer_.data(), size_t(wait.Count));
    TMbmMask mask = framing_->MessageTail(query.SecretReplyFrom);
    mask.Keep = 0; // no complete frame: its last bytes may be data
    KeepFrame(rxFrame_, rxMask_, received, mask);
    const std::string rx = MbmHexDump(received, mask);
    QV_TRACE(TraceWarn, "ClsModbusM::ReadDataTimeChk", "%s, %d, mb rx nRead[%d/%d], %d : %s, RxNum[%d]",
             PortName().c_str(), query.Expect.Slave, wait.LastRead, exchangeTotal_.load(), wait.Count,
             rx.c_str(), wait.Count);
    // Silence and a partial or foreign reply get different codes: no bytes give 20, three stray
    // bytes give 23. Only silence outside RTU adds the time-out in milliseconds as detail.
    const bool none = exchangeTotal_ == 0;
    ErrorProcess(none ? meTimeOut : meRxTimeOut, query.Expect.Slave,
                 none && mode_ != ModeRtu ? std::to_string(timeoutMs_.load()) : "");
    return false;
}

bool ClsModbusM::Finish(const TMbmQuery& query, const TMbmScan& scan, TWait& wait) {
    const uint8_t slave = query.Expect.Slave;
    // Noise before Begin is left out. A zero Length means the scan could not tell it, and then all
    // the rest is taken: with Begin 2 and Count 9, seven bytes.
    const std::span<const uint8_t> received(rxBuffer_.data() + scan.Begin,
                                            scan.Length ? scan.Length : size_t(wait.Count) - scan.Begin);
    // An exception reply echoes no data.
    const TMbmMask mask = scan.State == TMbmScanState::Exception ? TMbmMask{}
                                                                 : framing_->MessageTail(query.SecretReplyFrom);
    KeepFrame(rxFrame_, rxMask_, received, mask);
    if (scan.State == TMbmScanState::Complete) {
        if (TraceViewerListens())
            QV_TRACE(TraceDebug, "ClsModbusM::ReadDataTimeChk", "%s, %d, mb rx nRead[%d/%d], %d : %s",
                     PortName().c_str(), slave, wait.LastRead, exchangeTotal_.load(), wait.Count,
                     MbmHexDump(received, mask).c_str());
        // The framing has only vouched for the frame; whether the content fits the request is
        // decided in CheckResponse.
        return CheckResponse(query, scan.Message);
    }
    const std::string port = PortName(), rx = MbmHexDump(received, mask);
    switch (scan.State) {
    case TMbmScanState::CheckError: {
        // Check values over two secret bytes would give them away.
        char check[32] = "**** <- ****";
        if (mask.From == SIZE_MAX)
            std::snprintf(check, sizeof check, "%04X <- %04X", scan.Computed, scan.Received);
        QV_TRACE(TraceWarn, "ClsModbusM::ReadDataTimeChk", "%s, %d, mb rx nRead[%d/%d], %d : %s, .. %s",
                 port.c_str(), slave, wait.LastRead, exchangeTotal_.load(), wait.Count, rx.c_str(), check);
        ErrorProcess(meCheckValue, slave, scan.Detail);
        return false;
    }
    case TMbmScanState::SizeError:
        ErrorProcess(meSizeWrong, slave, scan.Detail);
        return false;
    case TMbmScanState::Exception:
        QV_TRACE(TraceWarn, "ClsModbusM::ReadDataTimeChk", "%s, %d, mb rx : %s, ErrCode[%d]", port.c_str(),
                 slave, rx.c_str(), scan.ExceptionCode);
        // The device's exception code is passed on unchanged as the error code, so exception 2
        // reaches the owner as error 2, with both frames in the detail.
        ErrorProcess(scan.ExceptionCode, slave,
                     (mode_ == ModeAscii ? "ascii tx : " : "tx : ") + TxDump() + ", rx : " + rx);
        return false;
    // Not reached in practice: Complete returned above, and AwaitReply does not report Incomplete
    // as recognised.
    default:
        return false;
    }
}

bool ClsModbusM::CheckResponse(const TMbmQuery& query, std::span<const uint8_t> message) {
    TMbmReply reply = MbmCheckReply(query.Expect, message);
    if (reply.Error) {
        ErrorProcess(reply.Error, query.Expect.Slave, reply.Detail);
        return false;
    }
    {
        // The data is stored before OnResult is called, so the closure can fetch it with
        // ReplyData. The lock must be released by then, because ReplyData takes the same
        // non-recursive mutex.
        std::lock_guard lock(textLock_);
        replyData_ = std::move(reply.Data);
    }
    if (OnResult)
        OnResult(0);
    return true;
}

// Records and reports a failure: trace line first, then the stored text and code, and the owner's
// closure last, so that it finds ErrorText and LastError up to date.
void ClsModbusM::ErrorProcess(uint8_t code, uint8_t slave, const std::string& detail) {
    const std::string port = PortName();
    const char* suffix = MbmErrorSuffix(code);
    QV_TRACE(TraceError, "ClsModbusM::ErrorProcess", "%s, modbus error : %s, %d, %d%s%s", port.c_str(),
             detail.c_str(), slave, code, *suffix ? ", " : "", suffix);
    std::string text;
    {
        std::lock_guard lock(textLock_);
        // The owner's list may be short or not set. Code 20 uses index 60, so with fewer than 61
        // texts the description stays empty and only port and detail are reported.
        const size_t index = size_t(MbmErrorTextIndex(code));
        errorText_ =
            index < texts_.size() ? QVFormatSafe(texts_[index], int(slave), int(code)) : std::string();
        // Copied under the lock, so that OnError runs without it and may call the getters.
        text = errorText_;
    }
    lastError_ = code;
    if (OnError)
        OnError(code, detail.empty() ? port + ", " + text : port + ", " + text + ", " + detail);
}
