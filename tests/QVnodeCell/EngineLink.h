// A unit reached through the Modbus master's protocol engine on a TCP connection to a slave on
// 127.0.0.1, as the device plug-in's request engine reaches it: requests wait for the master on
// the calling thread, which reads the reply itself (the link's direct read), answers are delivered on the
// thread the request names (with PostAnswers always on the main thread), failures at once. The connection is
// made again on the next request after the slave went away.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClsTimeCounter.h"
#include "ClsUnitLink.h"
#include "MbmTestPort.h"

class ClsModbusM;

class TEngineLink : public TUnitLink {
public:
    TEngineLink(int port, int timeoutMs = 300);
    ~TEngineLink() override;

    int SlaveAddress() const override { return 1; }
    std::string UnitName() const override { return "Unit 1"; }
    std::string DeviceName() const override { return "Node Slave"; }
    std::string PortName() const override { return "TCP1"; }
    int IntervalMs() const override { return Interval; }
    int FrameTimeMs() const override { return FrameTime; }
    int RetryLimit() const override { return Retries; }
    TReadKind ReadKind() const override { return Kind; }
    std::vector<TAcqIO>& IOs() override { return Items; }
    const std::vector<TCheckParam>& CheckParams() const override { return Checks; }
    TDeviceBase* ScriptModel() const override { return Model; }
    int ConnectState() const override { return State.load(); }
    void SetConnectResult(int result, const std::string& text, int hw, int sw) override;
    void SetConnectState(int state) override;
    bool BranchConnected() const override { return Branch.load(); }
    void Lock() override { PortLock.lock(); }
    void Unlock() override { PortLock.unlock(); }
    double SinceTransmitMs() override;
    bool SendRead(int function, int address, int quantity, TResult result, TFailure failure,
                  TAnswerThread answerOn) override;
    void Message(int kind, const std::string& text) override;

    struct TSent {
        int Function, Address, Quantity;
        bool operator==(const TSent&) const = default;
    };
    // Every request sent, in order.
    std::vector<TSent> Sent();
    // Every message-log line, as "kind|text".
    std::vector<std::string> Messages();

    // Every state the unit went through, in order.
    std::vector<int> States();
    int Requests() const { return SentCount.load(); }
    // Waits, without processing events, until count requests went out and count answers were
    // handed on (to the main thread, or taken by the requester); false when they did not within ms.
    bool WaitAnswersPosted(int count, int ms);
    // Every answer goes through the main thread, whatever the request names.
    bool PostAnswers = true;

    int Interval = 50;
    int FrameTime = 0;
    int Retries = 3;
    TReadKind Kind = TReadKind::SingleIO;
    std::vector<TAcqIO> Items;
    std::vector<TCheckParam> Checks;
    TDeviceBase* Model = nullptr;
    std::atomic<int> State{csPinConnectedOk};
    // The port and master above the unit are connected.
    std::atomic<bool> Branch{true};

private:
    bool Attach();
    void CountAnswer();

    int Port;
    std::unique_ptr<ClsModbusM> Owned;
    ClsModbusM& Engine;
    std::unique_ptr<TTestPort> Socket;
    std::recursive_mutex PortLock;
    std::mutex Guard;
    // The port's transmit stopwatch; answers handed to the main thread restart it even when they
    // arrive after this link is gone.
    struct TClock {
        std::mutex Guard;
        TTimeCounter Watch;
        void Restart() {
            std::lock_guard lock(Guard);
            Watch.Start();
        }
    };
    std::shared_ptr<TClock> Transmit = std::make_shared<TClock>();
    std::vector<int> History;
    std::vector<TSent> SentLog;
    std::vector<std::string> MessageLog;
    std::atomic<int> SentCount{0};
    int Posted = 0;
    std::condition_variable PostedCond;
    bool Answered = false;
    int Error = 0;
};

// An I/O reading holding register address.
TAcqIO HoldingIO(int address, const std::string& tag, int size = 1, int paramType = 4);
