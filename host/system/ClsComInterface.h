// What the device tree asks of the communication-interface chooser: the dialog in which the user
// picks how a new device is reached (a path alternative to build anew, or one below an existing
// node). The tree creates it through a factory the main window installs, shows it modally and
// reads its answer.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "TTList.h"

class QWidget;
class TDeviceXMLData;
class TPinzFileList;
class TSystemTreeModel;
struct TLinkData;

class TComInterfaceChooser {
public:
    virtual ~TComInterfaceChooser() = default;
    virtual void SetLocals(const TTList<std::string>& texts) = 0; // the "Interface" section
    virtual void SetPinzFiles(TDeviceXMLData* header, const TPinzFileList* files) = 0;
    virtual void SetDeviceTree(TDeviceXMLData* header, const TSystemTreeModel* tree) = 0;
    virtual bool Execute() = 0; // modal; true after OK
    // Below 1000: the alternative to build anew; 1000 + n: alternative n below Node().
    virtual int Answer() const = 0;
    virtual TLinkData* Node() const = 0;
};

using TComInterfaceFactory = std::function<std::unique_ptr<TComInterfaceChooser>(QWidget* owner)>;
