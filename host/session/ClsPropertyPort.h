// What the host's wiring reaches of the property panel: its grid, caption edit and status panel,
// which the device tree, the tag list and the project window write into, and the entries the
// device tree, the device library and the I/O list call to show what was selected there. The
// property panel window implements it; the port needs no widgets.
#pragma once
#include "ClsDeviceTreePort.h"
#include "ClsLibraryPort.h"
#include "ClsPropListEntry.h"

class QLineEdit;
class QWidget;
class TClsValueList;

class TPropertyPort {
public:
    virtual TClsValueList* Grid() const = 0;
    virtual QLineEdit* CaptionEdit() const = 0;
    virtual QWidget* StatusPanel() const = 0;
    // A project is cleared: the shown node is forgotten and the grid emptied.
    virtual void ForgetNode() = 0;

    // ---- entries
    virtual TNodeSelectEvent NodeSelectEntry() = 0;
    virtual TNodeAddedEvent NodeAddedEntry() = 0;
    virtual TNodeFreeEvent NodeFreeEntry() = 0;
    virtual TDetailsEvent LibraryDetailsEntry() = 0;
    virtual TShowPropertyListEvent ShowPropertyListEntry() = 0;
    // The rows shown changed under the grid: painted anew.
    virtual TTreeModifiedEvent RowsChangedEntry() = 0;

protected:
    TPropertyPort() = default;
    ~TPropertyPort() = default;
    TPropertyPort(const TPropertyPort&) = delete;
    TPropertyPort& operator=(const TPropertyPort&) = delete;
};
