/*
 * Carries a unit's read requests over a loopback TCP connection through a Modbus master engine and
 * hands back the replies. SendRead connects if needed, lets the engine run the query on the
 * calling thread, then passes the data on directly or through the main thread. The engine's
 * callbacks only set flags, which SendRead clears before the query and reads after it. Logs and
 * the answer count are kept under one mutex, so a test can read them while requests run.
 */
#include "EngineLink.h"

#include "ClsMbm.h"
#include "QVGuid.h"
#include "QVMainThread.h"

// Reads with Modbus function 3 unless the caller changes Plan.R afterwards. Each call makes a new
// Guid, so two I/Os on the same address stay distinct.
TAcqIO HoldingIO(int address, const std::string& tag, int size, int paramType) {
    TAcqIO io;
    io.Plan.Address = io.Plan.AddrEntry = address;
    io.Plan.Size = size;
    io.Plan.R = 3;
    io.Plan.Selected = true;
    io.ParamType = paramType;
    io.TagName = tag;
    io.SourceName = tag;
    io.Guid = NewGuid();
    return io;
}

TEngineLink::TEngineLink(int port, int timeoutMs)
    : Port(port), Owned(std::make_unique<ClsModbusM>()), Engine(*Owned) {
    Engine.SetTcp(true);
    Engine.SetMode(3);
    Engine.SetTimeoutMs(timeoutMs);
    Engine.SetPortName(PortName());
    Engine.Transmit = [this](const uint8_t* d, int n) {
        // Without a socket the engine is told -1 bytes were written.
        const int written = Socket ? Socket->Write(d, n) : -1;
        Transmit->Restart();
        return written;
    };
    Engine.OnResult = [this](int) { Answered = true; };
    Engine.OnError = [this](uint8_t code, const std::string&) { Error = code; };
    Engine.SetConnected(true);
}

TEngineLink::~TEngineLink() {
    Engine.SetConnected(false);
    // The engine holds a raw pointer to the socket, so it must let go before the socket is
    // destroyed.
    Engine.SetDirectRead(nullptr);
    Socket.reset();
}

bool TEngineLink::Attach() {
    if (Socket && Socket->Fd() >= 0)
        return true;
    Engine.SetDirectRead(nullptr);
    Socket.reset();
    const int fd = ConnectLoopback(Port);
    if (fd < 0)
        return false;
    // Drops bytes left from the former connection, which could otherwise be taken for the start of
    // the next reply.
    Engine.ResetReceive();
    Socket = std::make_unique<TTestPort>(fd, [this](const uint8_t* d, int n) { Engine.Queue().Push(d, n); });
    Engine.SetDirectRead(Socket.get());
    return true;
}

double TEngineLink::SinceTransmitMs() {
    std::lock_guard lock(Transmit->Guard);
    return Transmit->Watch.GetElapsed();
}

// Returns true on every path; a failure is reported only through the callback, with code 20 when
// the engine gave no error of its own.
bool TEngineLink::SendRead(int function, int address, int quantity, TResult result, TFailure failure,
                           TAnswerThread answerOn) {
    // Counted and logged before connecting, so requests that find no slave are included.
    ++SentCount;
    {
        std::lock_guard lock(Guard);
        SentLog.push_back({function, address, quantity});
    }
    if (!Attach()) {
        failure(1, 20);
        return true;
    }
    TMbmRequest request;
    request.SlaveAddr = 1;
    request.Function = uint8_t(function);
    request.RegAddr = uint16_t(address);
    request.Quantity = uint16_t(quantity);
    request.WaitAnswer = 1;
    Answered = false;
    Error = 0;
    Engine.Query(request);
    if (!Answered) {
        // The slave went away or did not answer: the next request connects again.
        Engine.SetDirectRead(nullptr);
        Socket.reset();
        failure(1, Error ? Error : 20);
        return true;
    }
    if (!PostAnswers && answerOn == TAnswerThread::Requester) {
        Transmit->Restart();
        const std::vector<uint8_t> data = Engine.ReplyData();
        result(static_cast<int>(data.size()), data.data());
        // Counted after result has run, so a waiter finds the answer already processed.
        CountAnswer();
        return true;
    }
    // Counted when handed over, not when the main thread gets to it: a test that blocks the main
    // thread in WaitAnswersPosted would otherwise time out.
    CountAnswer();
    // The posted call needs its own copy, as the next query may replace the engine's reply data
    // before it runs.
    auto data = std::make_shared<std::vector<uint8_t>>(Engine.ReplyData());
    PostToMainThread([clock = Transmit, data, result] {
        clock->Restart();
        result(static_cast<int>(data->size()), data->data());
    });
    return true;
}

void TEngineLink::CountAnswer() {
    {
        std::lock_guard lock(Guard);
        ++Posted;
    }
    PostedCond.notify_all();
}

void TEngineLink::SetConnectResult(int result, const std::string&, int, int) {
    SetConnectState(result);
}

void TEngineLink::SetConnectState(int state) {
    State = state;
    std::lock_guard lock(Guard);
    History.push_back(state);
}

std::vector<int> TEngineLink::States() {
    std::lock_guard lock(Guard);
    return History;
}

bool TEngineLink::WaitAnswersPosted(int count, int ms) {
    std::unique_lock lock(Guard);
    // Posted counts from construction on, so answers that came before this call count too.
    return PostedCond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return Posted >= count; });
}

std::vector<TEngineLink::TSent> TEngineLink::Sent() {
    std::lock_guard lock(Guard);
    return SentLog;
}

void TEngineLink::Message(int kind, const std::string& text) {
    std::lock_guard lock(Guard);
    MessageLog.push_back(std::to_string(kind) + "|" + text);
}

std::vector<std::string> TEngineLink::Messages() {
    std::lock_guard lock(Guard);
    return MessageLog;
}
