// The acquisition engine of the scripted serial devices, on the transmit engine: the polling cycle
// (device by device, unit by unit, tag by tag, each read built by the device's script), the sending
// of the writes queued while running, and the receive side that hands every received byte (or CAN
// record) to the scripts and wakes the waiting sender when a script reports its reply complete.
//
// The device list belongs to the plug-in: a pass holds the list's lock, and whoever changes the list
// (adds or deletes devices or units, edits a unit's tags) takes it through EditDevices, which makes
// a running pass end at its next step.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "ClsScriptComm.h"
#include "ClsScriptDevice.h"
#include "TTList.h"

class TScriptUnit;

// One device of the plug-in and its units, in order. Deleting an entry deletes its units (last
// first), then the device.
struct TScDevice {
    explicit TScDevice(std::unique_ptr<TScriptDevice> device) : Device(std::move(device)) {}
    ~TScDevice();
    TScDevice(const TScDevice&) = delete;
    TScDevice& operator=(const TScDevice&) = delete;

    std::unique_ptr<TScriptDevice> Device;
    TTList<TScriptUnit*> Units; // owned
};

class TScriptCommExecute : public TScriptComm {
public:
    TScriptCommExecute();
    ~TScriptCommExecute() override;

    // The plug-in's device list (not owned); the unit stopwatch lookup searches it.
    void SetDeviceList(TTList<TScDevice*>* devices) { FDevices = devices; }
    // Held while the device list or a unit's tags change; a running pass ends at its next step first.
    class TDeviceEdit {
    public:
        explicit TDeviceEdit(TScriptCommExecute& comm);
        ~TDeviceEdit() = default;

    private:
        std::unique_lock<std::mutex> lock;
    };
    TDeviceEdit EditDevices() { return TDeviceEdit(*this); }

    // At each run start: the devices with continuous tags take the stream.
    void setReadContinueEvent();
    // One pass over every device, unit and tag; the ms until the next unit is due (below 0: none).
    double OnDAQExecute();
    // Sends the queued writes, first to last.
    void setIOOutValue();
    void OnReadEvent(void* sender, int code, int length, const void* data) override;

    // The cycle's tag lookup of a device: the tag of that unit handle and index, with the unit's
    // collecting flag.
    static TScriptTagHit getUnitIO(const TScriptDevice& device, int unit, int index);
    // The interval stopwatch of a request's unit.
    static TUnitStopwatch* GetUnitCounter(const TScriptTxInfo& request);

private:
    // Polls one due unit's tags.
    void PollUnit(TScriptDevice& device, TScriptUnit& unit);
    bool PassEnds() const { return Stopping() || FEditWaiting.load() > 0; }
    static bool ExchangeFeeds(const TRxView& view);
    void ReceiveBytes(const TRxView& view, int length, const uint8_t* bytes);
    void ReceiveCan(const TRxView& view, int records, const uint8_t* data);
    // The completion of the exchange in flight hears a reply value once its reply is claimed.
    void Deliver(const TRxView& view, const QVScriptValue& value);

    TTList<TScDevice*>* FDevices = nullptr;
    std::mutex FDeviceLock;
    std::atomic<int> FEditWaiting{0};
};
