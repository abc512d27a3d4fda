/*
 * Binds the protocol engine to one byte link and turns its callbacks into a returned outcome. Run
 * publishes a stack-held outcome through a thread-local pointer, the engine's callbacks fill it on
 * that thread, and the engine's frames come back through Write, which picks the link and counts
 * them. The error list and the transmit count are shared between threads under one mutex.
 */
#include "MbmRig.h"

namespace {

// Null outside Run, so a callback on a thread without a request only reaches the error list. Being
// per thread, it lets a refused second request record its error without touching the waiting one's
// outcome.
thread_local TOutcome* current = nullptr; // the request this thread waits for

} // namespace

TEngineRig::TEngineRig(int mode, int timeoutMs) {
    Engine.SetTcp(mode == 3);
    Engine.SetMode(mode);
    Engine.SetTimeoutMs(timeoutMs);
    Engine.SetPortName("COM9");
    Engine.Transmit = [this](const uint8_t* d, int n) { return Write(d, n); };
    Engine.OnResult = [this](int) {
        if (current) {
            current->Answered = true;
            current->Data = Engine.ReplyData();
        }
    };
    Engine.OnError = [this](uint8_t code, const std::string& text) {
        {
            std::lock_guard lock(mutex_);
            errors_.push_back(code);
        }
        if (current) {
            current->Error = code;
            current->Message = text;
        }
    };
    Engine.SetConnected(true);
}

TEngineRig::~TEngineRig() {
    Engine.SetConnected(false);
    // The engine must let go of the link before the link is destroyed.
    Engine.SetDirectRead(nullptr);
    socket_.reset();
    serial_.reset();
}

void TEngineRig::AttachSocket(int fd, bool direct) {
    socket_ = std::make_unique<TTestPort>(fd, [this](const uint8_t* d, int n) { Engine.Queue().Push(d, n); });
    if (direct)
        Engine.SetDirectRead(socket_.get());
}

void TEngineRig::AttachSerial(const std::string& device, bool direct) {
    serial_ =
        std::make_unique<TComPort>([this](const uint8_t* d, int n) { Engine.Queue().Push(d, n); }, [] {});
    TComSettings settings;
    settings.Port = device;
    settings.BaudRate = 115200;
    settings.StopBits = TComStopBits::One;
    serial_->Open(settings);
    if (direct)
        Engine.SetDirectRead(serial_.get());
}

void TEngineRig::AttachTransmit(std::function<int(const uint8_t* data, int length)> write) {
    transmit_ = std::move(write);
}

int TEngineRig::Write(const uint8_t* data, int length) {
    // Serial goes before socket, socket before the callback; with none attached the result is -1.
    const int written = serial_     ? serial_->Write(data, length)
                        : socket_   ? socket_->Write(data, length)
                        : transmit_ ? transmit_(data, length)
                                    : -1;
    {
        std::lock_guard lock(mutex_);
        // Failed writes count too.
        ++transmits_;
    }
    transmitted_.notify_all();
    return written;
}

TOutcome TEngineRig::Run(const TMbmRequest& request) {
    TOutcome outcome;
    current = &outcome;
    Engine.Query(request);
    current = nullptr;
    return outcome;
}

TOutcome TEngineRig::Run(uint8_t fn, uint16_t addr, uint16_t qty, std::vector<uint8_t> data, uint8_t wait) {
    TMbmRequest r;
    r.SlaveAddr = 1;
    r.Function = fn;
    r.RegAddr = addr;
    r.Quantity = qty;
    // Points into the by-value parameter, which lives until the nested Run returns. DataCount
    // holds at most 255.
    r.Data = data.data();
    r.DataCount = uint8_t(data.size());
    r.WaitAnswer = wait;
    return Run(r);
}

std::vector<int> TEngineRig::Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
}

bool TEngineRig::WaitForTransmits(int count) {
    std::unique_lock lock(mutex_);
    // The predicate is tested first, so frames already counted return at once.
    return transmitted_.wait_for(lock, std::chrono::seconds(10), [&] { return transmits_ >= count; });
}
