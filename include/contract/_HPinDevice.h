// The plug-in contract shared by the host and every plug-in library: the object header with its
// 28 virtual operations, the parameter records, the command codes and the device definition header.
// Host and plug-ins compile this one declaration; the field order is the layout both sides use.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "ClsPropValue.h"
#include "QVClosure.h"
#include "TTList.h"

class QCoreApplication;
class QObject;
class QPixmap;
class QWidget;
class TqzTrace;
struct TLinkIOData;
namespace pugi {
class xml_node;
struct xml_node_struct;
} // namespace pugi

// Placement asked of CreatePinzInstance and CheckSupportPinz.
enum TTreeNodeType : int32_t {
    ntDevice = 2, // a child in the device tree
    ntView = 3,   // a docked run-time view
    ntNoParent = 4,
    ntFree = 5, // no parent, no tree node: scans, tools, utility plug-ins, run-mode pins
};

// Argument of DAQRun and DAQStop: runs start with 0 then 1, stops use 1 then 0.
enum TDaqRunType : int32_t {
    drFirst = 0,
    drSecond = 1,
    drPause = 2, // a port pauses its nodes around a reconnection
    drResume = 3,
};

// Argument of ReadConfig.
enum TPinReadType : int32_t { prDevice = 0, prView = 1 };

// What TPinzSendParam::Data carries.
enum TPinzParamKind : int32_t {
    pkMainWindow = 7,     // the host's main window (new view objects)
    pkToChildren = 21,    // the pass-through hands it to its children
    pkLinkState = 40,     // first payload byte 0: the link is gone; the pass-through hands it on
    pkCommand = 54,       // a TPinDevice*
    pkDeletedSource = 83, // a deleted data source (tag I/O) or its integer id
    pkInteger = 84,
};

// Command codes of TPinDevice::Code sent by the host; one code space for host and plug-ins.
// A receiver ignores codes it does not handle and leaves the record untouched.
enum TPinzCode : int32_t {
    pcmStart = 0,
    pcmAddDevice = 1,
    pcmAddUnit = 2,
    pcmStatusPanel = 3,
    pcmPropertyGrid = 4,
    pcmSelectObject = 5,
    pcmDeleteObject = 6,
    pcmDevicePaths = 7,
    pcmDeviceList = 8,
    pcmUnitInfo = 9,
    pcmPopupMenu = 11,
    pcmAllIOList = 12,
    pcmFirstXmlNode = 15,
    pcmSecondXmlNode = 16,
    pcmTagTree = 17,
    pcmLogCommand = 18,
    pcmAddress = 20,
    pcmActivity = 21,
    pcmStatus = 22,
    pcmErrorCount = 23,
    pcmProgress = 24,
    pcmModelList = 26,
    pcmRename = 27,
    pcmViewRunClosure = 28,
    pcmProjectTreeClosure = 29,
    pcmIOListHandler = 30,
    pcmDeselect = 31,
    pcmFile = 32, // Param1 1 save, 0 open; Text the path
    pcmLogSwitch = 33,
    pcmTagTreeViewClosure = 37,
    pcmTagTreeList = 38,
    pcmTransmitStopwatch = 39,
    pcmNewFile = 40,
    pcmRunningFlag = 45,
    pcmProjectActivation = 46,
    pcmAddTagClosure = 47,
    pcmPropertyPage = 48,
    pcmOwnerControl = 49,
    pcmHostObjects = 51,
    pcmDeviceLibraryClosure = 52,
    pcmToolName = 53,
    pcmDeviceTree = 54,
    pcmMessageWindow = 55,
    pcmMessageLog = 57,
    pcmProjectFile = 60,
    pcmMayClose = 62,
    pcmInUse = 63,
    pcmNodeTextNode = 64,
    pcmNodeEventHandler = 73,
    pcmDrop = 78,
    pcmDeviceLibraryTree = 82,
    pcmDeletedSourceHook = 83,
    pcmDeviceHeader = 84,
    pcmChangeNode = 85,
    pcmNodeDoubleClick = 86,
    pcmUtilityWindow = 87,
    pcmUsePin = 88,
    pcmProjectStep89 = 89,
    pcmToolList = 90,
    pcmProjectStep91 = 91,
    pcmProjectText = 96,
    pcmProjectText2 = 97,
    pcmProjectValue = 111,
    pcmRunStarted = 113,
    pcmNumber = 114,
    pcmIndexedNumber = 115,
    pcmProjectLoaded = 116,
    pcmText = 117,
    pcmProjectStep118 = 118,
    pcmStatusClosure = 120,
    // A port's direct read for a waiting requester (QVDirectRead.h): the port answers the address
    // of its TDirectRead in the third parameter; a port without one leaves it null.
    pcmDirectRead = 130,
    // The values a plug-in refused while reading its project settings (outside their ranges): the
    // receiver appends one message per value to the std::vector<std::string> the third parameter
    // points to, answers their number in Value and forgets them.
    pcmRefusedSettings = 131,
    // A port's trace of secret requests (QVSecretTrace.h): the port answers the address of its
    // TSecretTrace in the third parameter; a port that traces no bytes leaves it null.
    pcmSecretTrace = 132,
    // A scripted serial unit's urgent raw write (QVScriptDevice.h): the unit answers the address of
    // its closure in the third parameter; a node without such a unit leaves it null.
    pcmUrgentRawWrite = 133,
    // A scripted serial unit's motion raw write (QVScriptDevice.h), answered like code 133.
    pcmMotionRawWrite = 134,
};

// The record handed to SendParam (and, same shape, ReadParam). The sender owns it and its payload;
// both live only for the call.
struct TPinzSendParam {
    int32_t Flag = 0;
    int32_t Value = 0;
    int32_t Kind = 0;
    void* Data = nullptr;
};
using TPinzReadParam = TPinzSendParam;

// The command payload of kind 54, built on the sender's stack. The receiver answers in Value or Param3.
struct TPinDevice {
    TPinDevice(int32_t code, void* param1 = nullptr, void* param2 = nullptr, std::string text = {},
               int32_t value = 0, void* param3 = nullptr)
        : Code(code), Param1(param1), Param2(param2), Text(std::move(text)), Value(value), Param3(param3) {}
    int32_t Code;
    void* Param1;
    void* Param2;
    std::string Text;
    int32_t Value;
    void* Param3;
};

// A small integer in a pointer-sized parameter, and back.
inline void* PinParam(intptr_t n) {
    return reinterpret_cast<void*>(n);
}
inline intptr_t PinInt(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// The command carried by a record, or null when the record is not of kind 54.
inline TPinDevice* PinzCommandOf(const TPinzSendParam* param) {
    return param && param->Kind == pkCommand ? static_cast<TPinDevice*>(param->Data) : nullptr;
}

// Closures that cross the contract (the property-change result closure is TPropChangeEvent).
using TActiveEvent = TClosure<void(void* data)>;
// Read event: (sender, code, length, data); data is valid only during the call.
using DoNotifyUpdate = TClosure<void(void* sender, int code, int length, const void* data)>;
// Adds one tag to the tag list: 1 added, 0 already there (code 47).
using TAddTagEvent = TClosure<int(TLinkIOData* source)>;

// Host objects sent with code 51; valid for the call only.
struct _TPinLibCommon {
    TqzTrace* MessageLog = nullptr;
    QWidget* TagTree = nullptr;
    QWidget* DeviceTree = nullptr;
    int32_t Reserved = 0;
    void* UnitNode = nullptr;
    int32_t Reserved2[3] = {0, 0, 0};
    pugi::xml_node_struct* XmlNode = nullptr; // empty
};

// Identity of a plug-in: the first fields of every plug-in object.
struct TPinzInfo {
    int32_t KindID = 0;
    int32_t Reserved = 0;
    char Name[128] = {};
    char Version[32] = {};
    char Description[256] = {};
    char TypeText[256] = {};
    char Date[32] = {};   // "yyyy.mm.dd"
    int32_t Category = 0; // 0 device and port plug-ins, 1 pass-through, 2 views and tools
};

// Writes text into a fixed character field, cut to its length less one and zero-filled;
// 1 when the field changed, 0 when it already held the text.
int AssignCharBuf(char* buffer, int length, const std::string& text);

// The plug-in object. Created only by CreatePinzInstance of a library and destroyed only by
// DeletePinzInstance of the same library. Do not reorder the virtual operations or the fields.
class TPinzQV : public TPinzInfo {
public:
    TPinzQV(const TPinzQV&) = delete;
    TPinzQV& operator=(const TPinzQV&) = delete;

    virtual const char* GetName() = 0;                            // slot 0
    virtual QPixmap* GetIcon() = 0;                               // 1, owned by the plug-in
    virtual void SetDynamicID(int id) = 0;                        // 2
    virtual void SetParent(TPinzQV* parent) = 0;                  // 3
    virtual void InitInformForm(QWidget* dock) = 0;               // 4
    virtual void ShowInformForm(bool show) = 0;                   // 5
    virtual void SetPropChangeResult(TPropChangeEvent event) = 0; // 6
    virtual void SetActive(TActiveEvent event) = 0;               // 7
    virtual int SetAddChildPinz(TPinzQV* child) = 0;              // 8
    virtual bool SetDelChildPinz(TPinzQV* child) = 0;             // 9
    virtual void SetCopyPinz(TPinzQV* target) = 0;                // 10, this object's settings into target
    virtual void ReadConfig(pugi::xml_node node, TPinReadType type) = 0; // 11
    virtual void WriteConfig(pugi::xml_node node) = 0;                   // 12
    virtual void LocalLanguage(pugi::xml_node node) = 0;                 // 13
    virtual TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type,
                                             void* buff) = 0;                 // 14
    virtual bool CheckSupportPinz(TPinzQV* parent, TTreeNodeType type) = 0;   // 15
    virtual int GetMaxChild(TPinzQV* candidate) = 0;                          // 16, -1 unlimited
    virtual int Connect(void* argument) = 0;                                  // 17, non-zero on success
    virtual void Disconnect() = 0;                                            // 18
    virtual void SendParam(const TPinzSendParam* param) = 0;                  // 19
    virtual int ReadParam(TPinzReadParam* param) = 0;                         // 20
    virtual int SendData(const void* data, int length) = 0;                   // 21
    virtual int ReadData(void* buffer, int length) = 0;                       // 22
    virtual int SetAddReadEvent(TPinzQV* sender, DoNotifyUpdate handler) = 0; // 23
    virtual int SetDelReadEvent(TPinzQV* sender, DoNotifyUpdate handler) = 0; // 24
    virtual bool DAQRun(TDaqRunType type) = 0;                                // 25
    virtual int DAQStop(TDaqRunType type) = 0;                                // 26
    virtual ~TPinzQV() = default;                                             // 27

    // Other libraries take turns on an object (a port) through its lock.
    void SetLock() { Lock.lock(); }
    void SetUnLock() { Lock.unlock(); }

    static QWidget* NoInfoForm() { return reinterpret_cast<QWidget*>(intptr_t(-1)); }
    bool HasInfoForm() const { return InfoForm != NoInfoForm(); }

    QWidget* FormParent = nullptr;    // control the information form is docked into
    QWidget* InfoForm = NoInfoForm(); // -1 while not created
    QCoreApplication* SavedApplication = nullptr;
    int32_t DynamicID = 0; // written by the host right after creation
    int32_t Reserved2 = 0; // the shell: millisecond tick when the id was set
    int32_t TreeRole = 0;  // 0 device level, 1 port/master/pass-through/view, 2 script device, 3 tool
    int32_t ViewTag = 0;
    int32_t Connected = 0; // result of the last Connect, 0 after Disconnect
    TPinzQV* Parent = nullptr;
    TTList<TPinzQV*> Children;     // attach order; not owned
    TPropList* PropList = nullptr; // valid once the information form exists
    void* Reserved3 = nullptr;     // the shell: cached icon
    uint8_t UsePin = 1;            // the host writes it from the tree's check box
    std::recursive_mutex Lock;

protected:
    TPinzQV() = default;
};

using TCreatePinzInstance = TPinzQV* (*)(QCoreApplication* application, TPinzQV* parent, int nodeType,
                                         bool noForm, void* hostParam);
using TDeletePinzInstance = void (*)(TPinzQV* object);

// Sends one command record (kind 54) to an object; flag and value go into the send record.
inline void PinzSendCommand(TPinzQV* object, TPinDevice& command, int32_t flag = 0, int32_t value = 0) {
    TPinzSendParam param;
    param.Flag = flag;
    param.Value = value;
    param.Kind = pkCommand;
    param.Data = &command;
    object->SendParam(&param);
}

using TDeviceID = int32_t;

// The header of a device definition file (.dev, .udv) as the host reads it. The layout is shared
// with the plug-ins that hand headers to the host.
class TDeviceXMLData {
public:
    explicit TDeviceXMLData(QObject* owner = nullptr);
    virtual ~TDeviceXMLData();
    TDeviceXMLData(const TDeviceXMLData&) = delete;
    TDeviceXMLData& operator=(const TDeviceXMLData&) = delete;

    // Reads the header of a definition; false after a read error (fields read before it stay).
    bool Load(const std::string& path);
    // Reads the fields from one header element (a version child or Params).
    bool LoadVersion(const std::string& path, pugi::xml_node header);
    // Copies every text and number and appends the source's Supported entries; owner and details stay.
    void Assign(const TDeviceXMLData& source);

    std::string File;
    std::string Descript;
    std::string CreateDate;
    std::string FileCreation;
    std::string ModifyDate;
    std::string Modify;
    std::string Revision;
    std::string Vendor;
    std::string ProductName;
    std::string MajorRev;
    std::string MinorRev;
    int32_t MaxAddress = 0; // a read gives 1 when the element is missing
    int32_t MaxDevice = 0;
    int32_t VirtualDevice = 0;
    int32_t SelfRegister = 0;
    int32_t IsDevXML = 0;
    int32_t OnlyDev = 0;
    int32_t ManualModelCheck = 0;
    int32_t Reserved[2] = {0, 0};
    int32_t StartAddress = 0;
    int32_t Reserved2[2] = {0, 0};
    std::string ReservedText;
    int32_t AutoUnit = 0;
    int32_t AutoLoading = 0;
    int32_t DLLUnit = 0;
    std::string DLLUnitFile;
    QObject* Owner = nullptr;
    std::string ICON; // Base64 bitmap
    std::string PreDef;
    void* Details = nullptr; // the device library's detail list
    // Kinds of each Supported child, each child's run ended by -1.
    TTList<TDeviceID> Supported;
};
