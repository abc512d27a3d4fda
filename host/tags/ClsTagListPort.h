// What the rest of the host reaches of the tag list ("DAQ List"): the handlers the host's wiring
// gives it, the entries it offers the device tree and the I/O list, and what the run control and
// the project session ask of it (connect and run, the log works, the project's DAQList element).
// The tag list window implements it; the port needs no widgets.
#pragma once
#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "ClsCSVRule.h"
#include "ClsDAQLogger.h"
#include "QVClosure.h"
#include "QVDeviceTree.h"
#include "QVLinkIOData.h"
#include "_HPinDevice.h"

class QLineEdit;
class QWidget;
class TClsValueList;
class TQVHMITool;
class TRunUI;

// Called with the window: a tag was added, removed, renamed or edited / the set of tags changed.
using TTagChangedEvent = TClosure<void(void* sender)>;
// A removed tag's row record.
using TDelDAQSourceEvent = TClosure<void(TLinkIOData* source)>;
// Asked with an operation code before tags are deleted or cleared (5); false refuses.
using TUserRightEvent = TClosure<bool(int operation)>;

class TTagListPort {
public:
    // ---- host objects
    virtual void SetRunUI(TRunUI* runUI) = 0;
    // The property panel's grid, its caption edit and its status panel.
    virtual void SetPropertyGrid(TClsValueList* grid, QLineEdit* caption, QWidget* statusPanel) = 0;
    // The project window's property rows (the tenth goes to the Modbus-editor add-on).
    virtual void SetProjectRows(TPropList* rows) = 0;
    virtual void SetHMITool(TQVHMITool* tool) = 0;
    // The tag tree: the views and the tools read tags from it.
    virtual QWidget* TreeWidget() const = 0;

    // ---- entries for the I/O list, the HMI tool and the device tree
    virtual TAddTagEvent AddTagEntry() = 0;
    virtual TAddTagEvent RemoveTagEntry() = 0;
    virtual TClosure<void(void*)> PortRenamedEntry() = 0;
    virtual TClosure<void(TLinkData*)> AddressChangedEntry() = 0;
    virtual TClosure<void(void*)> RepaintEntry() = 0;

    // ---- connect, run and the log works
    virtual void SetConnect(bool connected) = 0;
    virtual void SetDAQRun(bool running) = 0;
    virtual int StartLogThread(int32_t mode, const std::string& text, TLogStateEvent callback) = 0;
    virtual TDAQLogger& Logger() = 0;

    // ---- the project
    // false: a new or closed project, every tag goes without asking; true: nothing.
    virtual void SetNew(bool keep) = 0;
    // The project's DAQList element and the add-ons' part of UserTag.
    virtual void SaveTags(pugi::xml_node project, pugi::xml_node userTag) = 0;
    virtual void LoadTags(pugi::xml_node project, pugi::xml_node userTag) = 0;

    // The rule of CSV dates and times, which the project window fills.
    TQVCSVRule CSVRule;

    // ---- installed by the host's wiring
    TTagChangedEvent OnTagChanged;
    TTagChangedEvent OnTagsChanged;
    TDelDAQSourceEvent OnDelDAQSource;
    TUserRightEvent OnUserRight;

protected:
    TTagListPort() = default;
    ~TTagListPort() = default;
    TTagListPort(const TTagListPort&) = delete;
    TTagListPort& operator=(const TTagListPort&) = delete;
};
