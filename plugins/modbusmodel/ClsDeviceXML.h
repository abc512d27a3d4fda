// One device as far as its definition goes: the models of one device file, in file order, and the
// device's "DAQ Config" rows.
#pragma once
#include <memory>
#include <string>

#include "ClsPropValue.h"
#include "TTList.h"

namespace pugi {
class xml_document;
}
class TDeviceBase;
class TDeviceXML;
class TqzTrace;

// The host's owner information handed down by the device plug-in (a bound call, opaque here).
struct TOwnerInfo {
    void* Code = nullptr;
    void* Object = nullptr;
};

// Called after an accepted edit of a DAQ Config row.
struct TDevicePropHandler {
    void (*Function)(void* object, TDeviceXML* sender, TPropValue* row, int index) = nullptr;
    void* Object = nullptr;
};

class TDeviceXML {
public:
    static constexpr const char* ScriptEditorFile = "QVscriptPad.so";

    explicit TDeviceXML(void* owner = nullptr);
    ~TDeviceXML();
    TDeviceXML(const TDeviceXML&) = delete;
    TDeviceXML& operator=(const TDeviceXML&) = delete;

    // Reads the file into one model per model element; false when it cannot be read or parsed.
    bool Load(const std::string& path);
    void SetDAQRun(bool run);
    void SetLocalLanguage(TTList<std::string>* texts);
    void SetOwnerInfo(const TOwnerInfo& info) { OwnerInfo = info; }
    void SetUnitPropList(TTList<TPropValue*>* rows);
    TTList<TPropValue*>* GetUnitPropList() const;
    // The device's rows: the device information rows, then the DAQ Config rows (not owned by list).
    void GetPropList(TTList<TPropValue*>& list);
    // The hint for an entered row (empty for rows without one); the plug-in shows it.
    std::string OnEnterIndex(const TPropValue* row, int index) const;
    // The document node of the device file (a pugi node's internal object), for tools.
    void* XmlNode() const;
    TPropChangeResult CheckPropChange(TPropValue* row, int index, TPropChangeType type, void* buff);

    TTList<TDeviceBase*> Models; // owned, in file order
    std::string FilePath;
    void* TreeNode = nullptr;  // the device's tree node, set by the plug-in
    void* ValueList = nullptr; // the plug-in's property grid, borrowed
    int GridTag = 0;
    TTList<std::string>* LocalTexts = nullptr; // borrowed
    uint8_t DAQRun = 0;
    void* ScriptEditorDll = nullptr;
    TOwnerInfo OwnerInfo;
    TqzTrace* MsgLog = nullptr;  // borrowed; given to every model
    int* RunMode = nullptr;      // the device plug-in's run mode
    TTList<TPropValue*> DAQRows; // owned: "DAQ Config", "Repeat Interval", "Frame Time"
    TDevicePropHandler OnPropChanged;

private:
    int InfoRowCount() const;
    void RenameDAQRows();
    std::string Text(int index) const;

    void* FOwner;
    std::unique_ptr<pugi::xml_document> FDoc;
};
