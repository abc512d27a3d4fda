// The Modbus master's protocol engine: serves one request at a time on the calling thread, in RTU,
// ASCII or Modbus TCP framing, and reports the answer's data or an error code to its owner.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "MbmFraming.h"
#include "QVDirectRead.h"
#include "QVSecretTrace.h"
#include "TMbmRequest.h"
#include "TSharedMemory.h"

class ClsModbusM {
public:
    static constexpr int RxBufferSize = 4096;
    static constexpr int InitialTimeoutMs = 10000;

    using TErrorProc = std::function<void(uint8_t code, const std::string& text)>;
    using TResultProc = std::function<void(int)>;
    // The port's SendData: returns the number of bytes written.
    using TTransmitProc = std::function<int(const uint8_t* data, int length)>;

    ClsModbusM();
    virtual ~ClsModbusM();
    ClsModbusM(const ClsModbusM&) = delete;
    ClsModbusM& operator=(const ClsModbusM&) = delete;

    // Frame layout: SetTcp first, then SetMode (1 RTU, 2 ASCII, 3 Modbus TCP; the TCP flag wins).
    void SetTcp(bool tcp);
    void SetMode(int mode);
    int Mode() const { return mode_; }

    // Serves one request. The outcome reaches the result closure (data in ReplyData) or the
    // error closure; a request that arrives while another is served is refused with error 11.
    // Before a transmit closure is set the request is dropped without a report.
    void Query(const TMbmRequest& request);

    // Between connect and disconnect; clearing it ends a waiting request.
    void SetConnected(bool connected);
    bool Connected() const { return connected_; }
    bool Busy() const { return busy_; }

    // Settings; the time-out and the length-field width may change while a request waits.
    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
    int TimeoutMs() const { return timeoutMs_; }
    void SetLengthWidth(int width) { lengthWidth_ = width == 2 ? 2 : 1; }
    int LengthWidth() const { return lengthWidth_; }
    void SetPortName(const std::string& name);
    // The owner's language texts; 55 to 62 describe the error codes.
    void SetTexts(std::vector<std::string> texts);
    uint16_t TransactionId() const { return transactionId_; }

    // Closures; set before requests are made.
    TErrorProc OnError;
    TResultProc OnResult;
    TTransmitProc Transmit;

    // The byte queue a port's reader fills.
    TSharedMemory& Queue() { return queue_; }
    // The port's direct read, or null: a wait then reads the port on the requesting thread, whose
    // read handlers fill the queue there. Not owned; it outlives the requests.
    void SetDirectRead(TDirectRead* port) { direct_ = port; }
    // The port's trace of secret requests, or null: each request with secret data is marked on it
    // while it is exchanged. Not owned; it outlives the requests.
    void SetSecretTrace(TSecretTrace* port) { secret_ = port; }
    // Empties the queue and the reply recognition (at every connect).
    void ResetReceive();

    // Results of the last request; the dumps mask a request's secret data and their echo.
    std::vector<uint8_t> ReplyData() const;
    std::string TxDump() const;
    std::string RxDump() const;
    std::string ErrorText() const;
    uint8_t LastError() const { return lastError_; }
    int ExchangeTotal() const { return exchangeTotal_; }

    static uint16_t CalcCRC16(const uint8_t* data, int count);
    static uint8_t CalcLRC(const uint8_t* data, int count);

private:
    struct TWait;
    enum class TWaitEnd { Recognised, BufferFull, Dropped, TimedOut };

    void Serve(const TMbmRequest& request);
    bool Send(const TMbmQuery& query, bool wait);
    bool ReadDataTimeChk(const TMbmQuery& query, TDirectTurn& turn);
    TWaitEnd AwaitReply(const TMbmQuery& query, TWait& wait, TDirectTurn& turn);
    void AwaitBytes(TDirectTurn& turn, TSharedMemory::TClock::time_point deadline);
    bool Conclude(const TMbmQuery& query, TWaitEnd end, TWait& wait);
    bool Finish(const TMbmQuery& query, const TMbmScan& scan, TWait& wait);
    bool CheckResponse(const TMbmQuery& query, std::span<const uint8_t> message);
    void ErrorProcess(uint8_t code, uint8_t slave, const std::string& detail);
    void TraceTransmit(const TMbmQuery& query, int written, int length, bool wait) const;
    std::string PortName() const;
    void KeepFrame(std::vector<uint8_t>& kept, TMbmMask& keptMask, std::span<const uint8_t> frame,
                   TMbmMask mask);
    // A copy of a field that other threads read.
    template <typename T> T Locked(const T& field) const {
        std::lock_guard lock(textLock_);
        return field;
    }

    int mode_ = 1;
    bool tcp_ = false;
    const TMbmFraming* framing_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> timeoutMs_{InitialTimeoutMs};
    std::atomic<int> lengthWidth_{1};
    std::atomic<uint8_t> lastError_{0};
    std::atomic<int> exchangeTotal_{0};
    uint16_t transactionId_ = 0;

    std::vector<uint8_t> rxBuffer_;
    TSharedMemory queue_;
    std::atomic<TDirectRead*> direct_{nullptr};
    std::atomic<TSecretTrace*> secret_{nullptr};

    mutable std::mutex textLock_; // results and texts read by other threads
    std::vector<uint8_t> replyData_;
    std::vector<uint8_t> txFrame_, rxFrame_; // of the last request; dumped when asked for
    TMbmMask txMask_, rxMask_;
    std::string errorText_, portName_;
    std::vector<std::string> texts_;
};
