// Arrivals and removals of serial ports, found by comparing the port list on a timer. A port whose
// device node was made anew between two checks (unplugged and back) is reported removed and arrived.
// Lives on the main thread: the timer and the events run there.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ClsFindCOM.h"

class TQzDeviceChanged : public QObject {
    Q_OBJECT
public:
    // Device classes by index; only serial ports are watched on this system.
    enum TDeviceClass : int { dcUsbDevice = 0, dcDisk = 1, dcHid = 2, dcNet = 3, dcComPort = 4 };
    // Sender and the port's device path (empty for OnDeviceChanged).
    using TEvent = std::function<void(TQzDeviceChanged* sender, const std::string& text)>;

    TQzDeviceChanged(QObject* owner, int classIndex, TFindCOM::TSource source = TFindCOM::SystemPorts,
                     int intervalMs = 0);
    ~TQzDeviceChanged() override;

    TEvent OnDeviceArrived;
    TEvent OnDeviceRemovedCompleted;
    TEvent OnDeviceChanged; // a listed port changed its description

    int ClassIndex() const { return classIndex; }
    // Compares the list with the last one now and raises the events (the timer calls it).
    void CheckNow();

private:
    int classIndex;
    TFindCOM::TSource source;
    std::vector<TComPortInfo> known;
    std::map<std::string, std::string> nodes; // port -> identity of its device node at the last check
    QTimer timer;
};
