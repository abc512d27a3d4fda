// The TCP/IP port's own logic: its property page and rules, the project settings, the host's
// commands, connect and disconnect, transmit, the fan-out of received bytes to the children and the
// status the user sees. The connection itself is the engine's (TClsTCP).
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsPortPinzInterface.h"
#include "QVSecretTrace.h"
#include "QVwireLinkConst.h"

class QObject;
class TClsTCP;
enum class TTcpPins;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace WireLink {

class ClsInterface : public TPortPinzInterface {
public:
    ClsInterface();
    ~ClsInterface() override;

    void BuildPropPage() override;
    void Bind(TPinzQV* owner) override;
    void ReadConfig(pugi::xml_node node, TPinReadType type) override;
    void WriteConfig(pugi::xml_node node) override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    int ReadParam(TPinzReadParam* param) override;
    int SendData(const void* data, int length) override;
    int ReadData(void* buffer, int length) override;
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

protected:
    TDirectRead& DirectRead() override;
    // The address, "_" and the port number.
    void UpdatePortName() override;
    std::string LanguageSectionName() const override { return WireLink::LanguageSection; }
    void ApplyLanguageTexts() override;
    // The run flag, the message log for the engine too, the product and the status closure.
    void PortCommand(TPinDevice& command) override;

private:
    // Engine callbacks: receive (reader thread / a server client's thread), status and pass-through
    // actions (engine threads; what touches plug-in objects or widgets moves to the main thread).
    void OnTcpRead2(const std::uint8_t* data, int length);
    void OnTcpIdRead(const std::uint8_t* data, int length);
    void OnTcpStatus(int state, const std::string& reason);
    void OnTcpPins(TTcpPins action);
    void StatusOnMainThread(int state, const std::string& reason);
    void OnMainThread(std::function<void()> work);
    void PostToMainThread(std::function<void()> work);

    // Depth-first over the owner's children: fn for every pass-through node, others searched in turn.
    void ForEachPin(const std::function<void(TPinzQV* pin, int index, TPinzQV* parent)>& fn);
    void SetDAQIFSPinDisconnect();

    TPropChangeResult SocketTypePicked(int index);
    TPropChangeResult AddressChanged(int index, TPropChangeType type);
    TPropChangeResult NumberEdited(int index, const std::function<void(int)>& apply);
    TPropChangeResult AllowedPeersEdited();
    void ShowSocketType(int type);
    void FillServerAddresses();
    void SelectAddress();
    void EnableDependentRows();
    void LockConnectionRows(bool locked);
    void ApplySettingsToEngine(int timeoutMs);
    std::string AddressText();
    void Report(int index, void* buff = nullptr);

    // Receiver of the work handed to the main thread: work still queued goes with it, before the
    // library that holds its code can be unloaded.
    std::unique_ptr<QObject> MainThreadWork;
    std::unique_ptr<TClsTCP> Engine;
    int32_t PortKindWord = WireLink::PortKind;
    void* RunFlag = nullptr;
    void* Product = nullptr;
    std::string Address = WireLink::DefaultAddress;
    std::atomic<bool> ReceiveBusy{false};
    TSecretTrace SecretTrace;      // answers pcmSecretTrace: a secret exchange's bytes are traced by count
    TTcpStatusEvent StatusClosure; // main thread only
};

} // namespace WireLink
using WireLink::ClsInterface;
