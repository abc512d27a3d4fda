// What the rest of the host reaches of the I/O list: the handlers the host's wiring gives it, the
// entries it offers the device tree and the tag list, and what the run control and the project
// session ask of it. The I/O list window implements it; the port needs no widgets.
#pragma once
#include "ClsPropListEntry.h"
#include "QVClosure.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

class QWidget;

// Asked before channels are added: code 5, and for a double-click the I/O; false refuses.
using TIOPermissionEvent = TClosure<bool(int code, void* io)>;

class TIOListPort {
public:
    // The device tree's and the tools' entry for channel changes.
    virtual TTagListEvent UpdateEntry() = 0;
    // The tag list's OnTagsChanged: applies the only-usable filter when it is on; repaints.
    virtual void RefreshFilter(void* sender = nullptr) = 0;
    virtual void SetConnect(bool connected) = 0;
    virtual void SetDAQRun(bool running) = 0;
    // A new or closed project: no devices, no channels.
    virtual void Clear() = 0;
    virtual QWidget* TreeWidget() const = 0;

    // ---- installed by the host's wiring
    TAddTagEvent OnAddTag;
    TAddTagEvent OnRemoveTag;
    TIOPermissionEvent OnPermission;
    // Shows a channel's details (read-only rows the window owns) when the user picks one.
    TShowPropertyListEvent OnShowPropertyList;

protected:
    TIOListPort() = default;
    ~TIOListPort() = default;
    TIOListPort(const TIOListPort&) = delete;
    TIOListPort& operator=(const TIOListPort&) = delete;
};
