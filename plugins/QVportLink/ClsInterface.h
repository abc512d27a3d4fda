// The RS-232 port plug-in's own logic: the line settings page, the open port, the fan-out of received
// blocks to the children's read handlers and the handling of a port that vanished while open.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ClsComPort.h"
#include "ClsFindCOM.h"
#include "ClsPortPinzInterface.h"
#include "PinzCodes.h"
#include "QVClosure.h"

class QObject;
class QTimer;
class TQzDeviceChanged;

// The closure of command 63: called with 0 after the port list was refilled.
using TPortRefreshEvent = TClosure<void(void*)>;
template <>
struct TPinzCodeTraits<pcmInUse, TPinzBy::Port> : TPinzSlots<TPinNone, TPinNone, const TPortRefreshEvent> {};

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace QVportLink {

class ClsInterface : public TPortPinzInterface {
public:
    ClsInterface();
    ~ClsInterface() override;

    void BuildPropPage() override;
    void ReadConfig(pugi::xml_node node, TPinReadType type) override;
    void WriteConfig(pugi::xml_node node) override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    int ReadParam(TPinzReadParam* param) override;
    int SendData(const void* data, int length) override;
    int ReadData(void* buffer, int length) override;
    // The port notes whether acquisition runs through it, for a port that comes back.
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

    // Refills the port choice after a device change (0 arrival, 1 removal, 2 "Auto Detect").
    void RefreshPorts(int code);
    bool PortRemoved() const { return Removed.load(); }
    // The port choice's entries, listed again ("port=device", sorted), for the information form.
    std::vector<std::string> PortEntries();

protected:
    TDirectRead& DirectRead() override { return Direct; }
    // The chosen port.
    void UpdatePortName() override;
    // "_" and the owner's kind id.
    std::string LanguageSectionName() const override;
    void ApplyLanguageTexts() override;
    // The port row's mark (a port named but not present).
    int32_t* PortMarkWord() override { return &PortMark; }
    // Code 63: the refresh closure.
    void PortCommand(TPinDevice& command) override;

private:
    TComSettings Settings() const;
    bool PortAllowed() const;
    // Refills the port's suggestions and shows keep (firstWhenNone: the first detected port when
    // keep is empty).
    void FillPortChoice(const std::string& keep, bool firstWhenNone);
    // Shows the port: its entry when listed, else the path as typed; marked when it is absent.
    void ShowPort(const std::string& port);
    std::string ChosenPort() const;
    void SetGreyed(bool greyed);
    // The open port vanished (opening 0: whichever is open): drop it under the port lock, retried
    // while the lock is held, and disconnect the nodes below.
    void RemovePort(unsigned opening);
    void DisconnectBelow(TPinzQV* node);
    // A port that vanished while open is opened again once its device is there, quietly and once
    // a second; then the pass-through nodes below connect again, and run again when they ran.
    void TryRevive();
    void StopRevive();
    void Notify(TPropValue* item, int index, void* buff);
    [[noreturn]] void ConnectFailed(const std::string& port, const std::string& cause);
    // The port is looked for once a second until it is opened again.
    void StartReviveTimer();
    // The open port is gone: hung up, or its path names no device or another one now (a typed
    // port need not be listed).
    bool OpenPortGone() const;
    void OnReceived(const uint8_t* data, int length);
    // The port row's mark (a port named but not present) and its 32-bit copy that code 21 answers.
    void SetPortMark(bool missing);
    // Takes the open port away, detached from the direct read first (closing it waits for a turn).
    std::unique_ptr<TComPort> ReleasePort();

    std::unique_ptr<TComPort> Port;
    TComDirectRead Direct; // answers pcmDirectRead; lives as long as this object
    TFindCOM Finder;
    std::unique_ptr<TQzDeviceChanged> Notifier;
    std::unique_ptr<QObject> Context;    // owns the retry timers of the removal path
    std::shared_ptr<ClsInterface*> Self; // posted reports reach the object only while it lives
    unsigned Opening = 0;                // counts the openings; 0 names none
    uint32_t ByteTime = 0;
    bool PortsAvailable = false;
    int32_t PortMark = 0;
    std::atomic<bool> Removed{false};
    bool Running = false;          // acquisition runs through the port (run types 0 and 3 to stop 0)
    bool ReviveWanted = false;     // the port vanished while open (or was missing) and is to be opened again
    bool ReviveRun = false;        // ... and acquisition ran through it then
    bool QuietOpen = false;        // a failed open raises no message box
    QTimer* ReviveTimer = nullptr; // Context's
    std::string PortEntry;         // the port row's entry when it was opened: a list check may rename the row
    TPortRefreshEvent OnRefresh;
};

} // namespace QVportLink
using QVportLink::ClsInterface;
