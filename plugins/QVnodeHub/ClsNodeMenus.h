// The pop-up menus of device and unit nodes: built once, enabled by state, captions from the
// plug-in's language texts. Main thread only.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "NodeHubConst.h"
#include "TTList.h"

class QMenu;
class QAction;

// What the device menu's enable mask depends on.
struct TDeviceMenuState {
    bool Connected = false;     // the plug-in object is connected
    bool Running = false;       // acquisition runs
    bool DeviceReadAll = false; // a device-wide read-all runs
    int UnitCount = 0;
    bool AnyUnitBusy = false;    // a unit reconnects (3) or runs a pass
    bool AllUnitsFailed = false; // every unit's connection state is -1
    bool SerialPort = false;     // the port above the master is the serial port plug-in
    bool HasScript = false;      // the device's first model has a script
};

// Enabled flags of the device menu's ten items.
std::array<bool, NodeHub::DeviceMenuCount> DeviceMenuMask(const TDeviceMenuState& state);

class TNodeMenus {
public:
    using TClick = std::function<void(int tag)>;

    TNodeMenus(TClick onDeviceClick, TClick onUnitClick);
    ~TNodeMenus();
    TNodeMenus(const TNodeMenus&) = delete;
    TNodeMenus& operator=(const TNodeMenus&) = delete;

    QMenu* DeviceMenu() const { return FDevice.get(); }
    QMenu* UnitMenu() const { return FUnit.get(); }
    QAction* DeviceItem(int index) const;
    QAction* UnitItem(int index) const;

    void ApplyDeviceMask(const TDeviceMenuState& state, const TTList<std::string>& texts);
    // Captions from the language texts (an index without a text keeps the caption).
    void SetCaptions(const TTList<std::string>& texts);
    // Runs a menu callback before a menu opens.
    void SetOnDevicePopup(std::function<void()> handler);
    void SetOnUnitPopup(std::function<void()> handler);

private:
    std::unique_ptr<QMenu> FDevice;
    std::unique_ptr<QMenu> FUnit;
};
