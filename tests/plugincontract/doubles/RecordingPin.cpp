// A plug-in that records every call it receives into the call log. Built into several libraries
// (see RecordingPin.cmake), each with its settings (RecordingPinSettings.h): Label names the
// library, Kind and Category its identity; Mode 1 leaves out CreatePinzInstance, 2 leaves out
// DeletePinzInstance, 3 refuses every placement, 4 throws from Connect, Disconnect, a kind-83
// record and DeletePinzInstance.
// PCT_VIEW 1 (a compiled variant) makes a view: texts, a ViewTag, an icon and a property page.
// Tool 1 makes a tool that answers the host-services block with its hooks (modified hook,
// device-link closure, may-close query), 2 a tool that leaves them alone.
// Tool 3 makes a project tool: it answers the project queries of Answers (1: code 89, 2: code
// 91, 4: codes 96 and 97 with texts, 8: code 118 with two numbers), starts with the status word
// Status and keeps a setting and its status in its own element of the node it is configured
// with. PCT_WINDOW 1 (with PCT_VIEW) gives a view a window (code 29), a menu (code 11) and stored
// settings: an ID child with its kind, its title and its place in the window stack.
// ReadConfig attributes steer it: Name, ConnectResult, ConnectThrows, DAQRunResult; Connect is
// what Connect answers before. Code 998 sets the setting (Text) and the status word (Value).
// Every command's payload is kept in the call log under "<name> code <n>".
#include <cstdio>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "CallLog.h"
#include "LogRecords.h"
#include "QVExport.h"
#include "QVProject.h"
#include "RecordingPinSettings.h"
#include "ToolHostBlock.h"
#include "_HPinDevice.h"

#ifndef PCT_VIEW
#define PCT_VIEW 0
#endif
#ifndef PCT_WINDOW
#define PCT_WINDOW 0
#endif

#if PCT_VIEW
#include <QColor>
#include <QPainter>
#include <QPixmap>
#endif
#if PCT_WINDOW
#include <QMenu>
#include <QPointer>
#include <QVariant>

#include "FormRUI.h"
#include "QVViewContract.h"
#endif

namespace {

#if PCT_WINDOW
// The view's window: the view window base of the view libraries.
class TRecordingWindow final : public TFormRUI {
public:
    explicit TRecordingWindow(const std::string& caption) : TFormRUI(nullptr) { SetRuiCaption(caption); }
    std::string GetRuiCaption() const override { return Caption(); }
};
#endif

bool ProjectTool() {
    return RecordingSettings.Tool == 3;
}

bool Throws() {
    return RecordingSettings.Mode == 4;
}

// A dash stands for no object, so it cannot be mistaken for an id such as 0 or -1.
std::string Id(const TPinzQV* object) {
    return object ? std::to_string(object->DynamicID) : "-";
}

// Writes an address as a decimal number, so a test can compare it with a pointer that it turned
// into a number in the same way.
std::string Number(const void* pointer) {
    return std::to_string(PinInt(pointer));
}

// The recording object itself. Its overrides do just enough real work for the host to go on
// (children, handlers, connection state) and write their lines through Log. Commands come in
// through SendParam, which logs them, keeps their payload and only then lets Command answer.
class TRecordingPin final : public TPinzQV {
public:
    explicit TRecordingPin(TPinzQV* parent) {
        KindID = RecordingSettings.Kind;
        Category = RecordingSettings.Category;
        // Name is the fixed identity and is cut to its buffer if the label is too long. Shown
        // starts with the same text but may be replaced by ReadConfig, and it is Shown that heads
        // the log lines.
        std::snprintf(Name, sizeof Name, "%s", RecordingSettings.Label);
        Parent = parent;
        Shown = RecordingSettings.Label;
        ConnectThrows = Throws();
        ConnectResult = RecordingSettings.Connect;
        Status = ProjectTool() ? RecordingSettings.Status : 1;
#if PCT_VIEW
        AssignCharBuf(TypeText, sizeof TypeText, RecordingSettings.TypeText);
        AssignCharBuf(Version, sizeof Version, "2.4.1");
        AssignCharBuf(Description, sizeof Description, std::string(RecordingSettings.TypeText) + " probe view");
        ViewTag = RecordingSettings.ViewTag;
        AddRow(ptCategory, "General", "");
        AddRow(ptEdit, "Title", RecordingSettings.TypeText);
        AddRow(ptEdit, "Width", "100");
        // The host gets a pointer to the member list, so the rows can be read only while this
        // object lives; the destructor frees them.
        PropList = &Rows;
#endif
    }
    ~TRecordingPin() override {
        // Comes first, while the shown name and the id that make up the prefix still exist.
        Log("~");
#if PCT_WINDOW
        // Someone else, such as a parent widget, may have destroyed the window already. The
        // QPointer is null then, and deleting null does nothing.
        delete Window.data();
        delete Menu;
#endif
#if PCT_VIEW
        FreePropList(Rows);
        delete Icon;
#endif
    }

    const char* GetName() override {
        return Shown.c_str();
    }
    QPixmap* GetIcon() override;
    void SetDynamicID(int id) override {
        // Logged only. The DynamicID field keeps its value, so the number in later prefixes does
        // not change through this call.
        Log("SetDynamicID " + std::to_string(id));
    }
    void SetParent(TPinzQV* parent) override {
        Parent = parent;
        Log("SetParent " + Id(parent));
    }
    void InitInformForm(QWidget*) override {
        Log("InitInformForm");
    }
    void ShowInformForm(bool show) override {
        Log("ShowInformForm " + std::to_string(show));
    }
    void SetPropChangeResult(TPropChangeEvent event) override {
        // Kept because code 999 calls it later to report a property change to the host.
        ResultEvent = event;
        Log("SetPropChangeResult");
    }
    void SetActive(TActiveEvent event) override {
        Log(event ? "SetActive set" : "SetActive empty");
    }
    int SetAddChildPinz(TPinzQV* child) override {
        Log("SetAddChildPinz " + Id(child));
        return Children.Add(child);
    }
    bool SetDelChildPinz(TPinzQV* child) override {
        Log("SetDelChildPinz " + Id(child));
        return Children.Delete(Children.IndexOf(child));
    }
    void SetCopyPinz(TPinzQV* target) override {
        Log("SetCopyPinz " + Id(target));
    }
    // Takes the steering attributes before it logs, so its own line already carries the new name.
    // An absent ConnectResult keeps the value in force, whereas absent ConnectThrows and
    // DAQRunResult go back to their defaults, even if an earlier node had set them.
    void ReadConfig(pugi::xml_node node, TPinReadType type) override {
        if (const pugi::xml_attribute name = node.attribute("Name"))
            Shown = name.value();
        ConnectResult = node.attribute("ConnectResult").as_int(ConnectResult);
        ConnectThrows = node.attribute("ConnectThrows").as_bool(Throws());
        DAQRunResult = node.attribute("DAQRunResult").as_bool(true);
        if (ProjectTool())
            if (const pugi::xml_node own = node.child(RecordingSettings.Label)) {
                // The two attributes differ when absent: Setting becomes empty, while Status keeps
                // its present value.
                Setting = own.attribute("Setting").value();
                Status = own.attribute("Status").as_int(Status);
            }
#if PCT_WINDOW
        if (type == prView && node) {
            Title = node.child("Title").text().get();
            // The place in the stack is kept on the window itself as the property "Tag", so it is
            // taken over only if the window has been asked for before.
            if (const pugi::xml_node stack = node.child("Stack"); stack && Window)
                Window->setProperty("Tag", stack.text().as_int());
        }
#endif
        // Empty parts are left out, so a plain double logs just "ReadConfig 0".
        Log("ReadConfig " + std::to_string(type) + (Setting.empty() ? "" : " setting=" + Setting) +
            (Title.empty() ? "" : " title=" + Title));
    }
    // Writes what ReadConfig takes back. The element is appended and not replaced: after two
    // writes into one node, a later read finds the first.
    void WriteConfig(pugi::xml_node node) override {
        Log("WriteConfig");
        if (ProjectTool()) {
            pugi::xml_node own = node.append_child(RecordingSettings.Label);
            own.append_attribute("Setting") = Setting.c_str();
            own.append_attribute("Status") = Status;
        }
#if PCT_WINDOW
        node.append_child("ID").text().set(KindID);
        node.append_child("Title").text().set(Title.c_str());
        // The property is invalid until something has set it, so a window that never got a place
        // writes no Stack child.
        if (Window && Window->property("Tag").isValid())
            node.append_child("Stack").text().set(Window->property("Tag").toInt());
#endif
    }
    void LocalLanguage(pugi::xml_node) override {
        Log("LocalLanguage");
    }
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override {
        Log("PropertyChange " + std::to_string(index) + " " + std::to_string(type) +
            (buff ? " buff=set" : " buff=null") + " value=" + (item ? item->Value : ""));
        return crSuccess;
    }
    bool CheckSupportPinz(TPinzQV* parent, TTreeNodeType type) override {
        Log("CheckSupportPinz " + Id(parent) + " " + std::to_string(type));
        // Takes the asked parent over at once and accepts it whatever it is, so the mere question
        // changes Parent.
        Parent = parent;
        return true;
    }
    int GetMaxChild(TPinzQV*) override {
        return -1;
    }
    int Connect(void* argument) override;
    void Disconnect() override {
        Log("Disconnect");
        // Cleared before the throw, so the object counts as disconnected even when the host gets
        // the exception.
        Connected = 0;
        if (Throws())
            throw std::runtime_error("link stuck");
    }
    void SendParam(const TPinzSendParam* param) override;
    int ReadParam(TPinzReadParam*) override {
        Log("ReadParam");
        return 0;
    }
    int SendData(const void* data, int length) override {
        std::string hex;
        for (int i = 0; i < length; ++i) {
            // Room for two hex digits and the terminator. The cast to unsigned char keeps bytes
            // from 80 upwards at two digits: the bytes 01 ff are logged as "SendData 2 01ff".
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02x", static_cast<const unsigned char*>(data)[i]);
            hex += byte;
        }
        Log("SendData " + std::to_string(length) + " " + hex);
        return length;
    }
    int ReadData(void*, int) override {
        Log("ReadData");
        return 0;
    }
    int SetAddReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override {
        Log("SetAddReadEvent " + Id(sender));
        // A handler is stored once. Adding it again returns the index it already has, so one
        // removal is enough however often it was added.
        const int index = Handlers.IndexOf(handler);
        return index >= 0 ? index : Handlers.Add(handler);
    }
    int SetDelReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override {
        // Looked up before logging, because the line tells whether the handler was there; the
        // index, negative when missing, is also the answer.
        const int index = Handlers.IndexOf(handler);
        Log("SetDelReadEvent " + Id(sender) + (index >= 0 ? " found" : " missing"));
        Handlers.Delete(index);
        return index;
    }
    bool DAQRun(TDaqRunType type) override {
        Log("DAQRun " + std::to_string(type));
        return DAQRunResult;
    }
    int DAQStop(TDaqRunType type) override {
        Log("DAQStop " + std::to_string(type));
        return 0;
    }

    // Each line reads name, "#", id, a space and the call, as in "Dev#1 Connect 0".
    void Log(const std::string& what) const {
        CallLogAdd(Shown + "#" + Id(this) + " " + what);
    }

private:
    void Command(TPinDevice& command);
    void ProjectToolCommand(TPinDevice& command);
#if PCT_WINDOW
    void ViewCommand(TPinDevice& command);
#endif
    void KeepPayload(const TPinDevice& command) const;
    void TakeBlock(TToolHostBlock& block);
#if PCT_VIEW
    void AddRow(TPropType kind, const char* name, const std::string& value) {
        auto* row = new TPropValue;
        row->Kind = kind;
        row->SetName(name);
        row->SetValue(value);
        Rows.Add(row);
    }
    TPropList Rows;
    QPixmap* Icon = nullptr;
#endif

    std::string Shown;
    std::string Setting; // a project tool's setting
    std::string Title;   // a view's stored title
    // Caption, FileText, Numbers and Status are given out by address in answer to commands. They
    // are members so that the host can still read them when the command has returned.
    std::string Caption = std::string(RecordingSettings.Label) + " Tool";
    std::string FileText = std::string(RecordingSettings.Label) + ".cfg";
    int32_t Numbers[2] = {RecordingSettings.Kind, 118};
#if PCT_WINDOW
    QPointer<TFormRUI> Window;
    QMenu* Menu = nullptr;
    TViewSelectNode SelectHook;
#endif
    TPropChangeEvent ResultEvent;
    TTList<DoNotifyUpdate> Handlers;
    int32_t Status = 1;
    int ConnectResult = 1;
    bool ConnectThrows = false;
    bool DAQRunResult = true;
    // The tool's hooks: the block's modified hook, its device-link closure, the may-close answer.
    TToolDeviceLinkHook LinkHook{
        [](void* self, TLinkData* node, int kind) {
            static_cast<TRecordingPin*>(self)->Log("DeviceLink " + Number(node) + " " + std::to_string(kind));
        },
        this};
    // A function without captures plus the object as its context. The hooks are given out by
    // address, so the host may use them only while this object lives. This one answers false.
    TToolMayClose MayCloseHook{[](void* self) {
                                   static_cast<TRecordingPin*>(self)->Log("MayClose");
                                   return false;
                               },
                               this};
};

QPixmap* TRecordingPin::GetIcon() {
#if PCT_VIEW
    // 40 x 40: white ground, a red square in the corner the host copies, blue outside it.
    if (!Icon) {
        // Made at the first request and kept; the object stays the owner and deletes it in its
        // destructor.
        Icon = new QPixmap(40, 40);
        Icon->fill(Qt::white);
        QPainter painter(Icon);
        // The red square covers pixels 4 to 19 both ways and the blue one 34 to 39, so a copy
        // taken from another place shows in its colours.
        painter.fillRect(4, 4, 16, 16, QColor(255, 0, 0));
        painter.fillRect(34, 34, 6, 6, QColor(0, 0, 255));
    }
    return Icon;
#else
    return nullptr;
#endif
}

int TRecordingPin::Connect(void* argument) {
    auto* block = static_cast<TToolHostBlock*>(argument);
    // The order of the tests matters: for a plain device the argument may be a bare number in a
    // pointer's place, so Version is read only by a tool and only if the pointer is set.
    if (RecordingSettings.Tool && block && block->Version == ToolHostBlockVersion) {
        Log("Connect block");
        TakeBlock(*block);
    } else {
        Log("Connect " + std::to_string(PinInt(argument)));
    }
    if (ConnectThrows)
        throw std::runtime_error("port gone");
    // Reached only when nothing was thrown, so a failed attempt leaves Connected as it was.
    Connected = ConnectResult;
    return ConnectResult;
}

void TRecordingPin::TakeBlock(TToolHostBlock& block) {
    // The bytes are copied before any hook is entered, so the test sees the block as the host sent
    // it.
    CallLogKeep(Shown + " block", std::string(reinterpret_cast<const char*>(&block), sizeof block));
    // A null start file is kept as "(null)", which sets it apart from an empty one.
    CallLogKeep(Shown + " start file", block.StartFile ? block.StartFile : "(null)");
    // Tool 1 alone goes on to enter its hooks; tools 2 and 3 leave the block as it came.
    if (RecordingSettings.Tool != 1)
        return;
    block.ModifiedHook = {[](void* self, QObject* sender, void* hook) {
                              static_cast<TRecordingPin*>(self)->Log("Modified " + Number(sender) + " " +
                                                                     Number(hook));
                          },
                          this};
    block.Action = &LinkHook;
}

// A record that carries a command is logged with the command's fields, any other with its data as
// a number.
void TRecordingPin::SendParam(const TPinzSendParam* param) {
    std::string line = "SendParam kind=" + std::to_string(param->Kind) +
                       " flag=" + std::to_string(param->Flag) + " value=" + std::to_string(param->Value);
    if (TPinDevice* command = PinzCommandOf(param)) {
        line += " code=" + std::to_string(command->Code) + " p1=" + std::to_string(PinInt(command->Param1)) +
                " text=" + command->Text + " p3=" + (command->Param3 ? "set" : "null");
        Log(line);
        // Has to come before Command, which writes its answers into the same fields; afterwards
        // the payload would no longer be what the host sent.
        KeepPayload(*command);
        Command(*command);
        return;
    }
    Log(line + " data=" + std::to_string(PinInt(param->Data)));
    // The record is already logged when this throws. Commands have returned above, so they do not
    // get here.
    if (Throws() && param->Kind == pkDeletedSource)
        throw std::runtime_error("source record refused");
}

void TRecordingPin::KeepPayload(const TPinDevice& command) const {
    std::string payload = "p1=" + Number(command.Param1) + " p2=" + Number(command.Param2) +
                          " p3=" + Number(command.Param3) + " value=" + std::to_string(command.Value) +
                          " text=" + command.Text;
    // Param3 is read as a log record under this code alone; under other codes it may point at
    // something else, and only its address is kept.
    if (command.Code == pcmLogCommand && command.Param3) {
        const auto* record = static_cast<const TLogCommandRecord*>(command.Param3);
        payload += " log=" + std::to_string(record->Command) + "," + std::to_string(record->StorageMode) +
                   "," + std::to_string(record->FileType) + "," + Number(record->Stream) + "," +
                   Number(record->RowLists);
    }
    // The key carries the name and the code, as in "Dev code 54", so a second command of the same
    // code replaces the first.
    CallLogKeep(Shown + " code " + std::to_string(command.Code), payload);
}

// Codes the tests use to see answers and closures come back.
void TRecordingPin::Command(TPinDevice& command) {
    if (ProjectTool())
        ProjectToolCommand(command);
#if PCT_WINDOW
    ViewCommand(command);
#endif
    switch (command.Code) {
    case pcmStatus:
        // Gives out the address of the field and not a copy, so a status word set later by code
        // 998 shows through a pointer the host has kept.
        command.Param3 = &Status;
        break;
    case pcmAddTagClosure:
        if (command.Param3)
            command.Value = (*static_cast<TAddTagEvent*>(command.Param3))(nullptr);
        break;
    case pcmMayClose:
        if (RecordingSettings.Tool == 1)
            command.Param3 = &MayCloseHook;
        break;
    case 998:
        Setting = command.Text;
        Status = command.Value;
        break;
    case 999: // report a property change to the host: index Value, code Param1
        // Zero means "not given" here: Value 0 reports index 7, and a null Param1 reports type 4,
        // so neither an index nor a type of 0 can be reported this way. Without a closure the
        // answer is -1.
        command.Value =
            ResultEvent
                ? ResultEvent(nullptr, command.Value ? command.Value : 7,
                              static_cast<TPropChangeType>(command.Param1 ? PinInt(command.Param1) : 4),
                              command.Param3)
                : -1;
        break;
    default:
        break;
    }
}

// Answers is a set of bits, so 5 answers code 89 and both texts. When a bit is not set the command
// goes back untouched, which the host sees as no answer.
void TRecordingPin::ProjectToolCommand(TPinDevice& command) {
    switch (command.Code) {
    case pcmProjectStep89:
        if (RecordingSettings.Answers & 1)
            command.Param1 = PinParam(1);
        break;
    case pcmProjectStep91:
        if (RecordingSettings.Answers & 2)
            command.Param1 = PinParam(1);
        break;
    case pcmProjectText:
        // Param3 is not const, hence the cast; the text belongs to this object and the host may
        // only read it.
        if (RecordingSettings.Answers & 4)
            command.Param3 = const_cast<char*>(Caption.c_str());
        break;
    case pcmProjectText2:
        if (RecordingSettings.Answers & 4)
            command.Param3 = const_cast<char*>(FileText.c_str());
        break;
    case pcmProjectStep118:
        if (RecordingSettings.Answers & 8)
            command.Param3 = Numbers;
        break;
    case pcmToolList: {
        std::string names;
        // The tools are listed by their fixed Name, not by the name a config node gave them, with
        // commas between them: "ToolList A,B".
        if (const auto* list = static_cast<const TTList<TPinzQV*>*>(command.Param3))
            for (TPinzQV* tool : *list)
                names += std::string(names.empty() ? "" : ",") + tool->Name;
        Log("ToolList " + names);
        break;
    }
    default:
        break;
    }
}

#if PCT_WINDOW
void TRecordingPin::ViewCommand(TPinDevice& command) {
    switch (command.Code) {
    case pcmProjectTreeClosure:
        // The window is made at the first request and the same one is given out after that. If it
        // has been destroyed meanwhile, the QPointer is null and a new one is made.
        if (!Window) {
            Window = new TRecordingWindow(Shown + " window");
            Window->setObjectName(RecordingSettings.Label);
            Window->resize(200, 150);
        }
        command.Param3 = Window.data();
        break;
    case pcmPopupMenu:
        if (!Menu)
            Menu = new QMenu(QString::fromStdString(Shown));
        command.Param3 = Menu;
        break;
    case pcmProjectActivation:
        // The hook is copied, since the pointer is only known to be good during this call.
        if (command.Param3)
            SelectHook = *static_cast<TViewSelectNode*>(command.Param3);
        break;
    case pcmDrop: // Param3 points at the dragged tree
        if (command.Param3)
            Log("Drop tree=" + Number(*static_cast<void* const*>(command.Param3)));
        break;
    default:
        break;
    }
}
#endif

} // namespace

// Logs before it decides, so a refused placement leaves its Create line too. The new object has no
// id yet, which is why the line starts with the label alone.
TPinzQV* RecordingCreate(TPinzQV* parent, int nodeType, bool noForm) {
    CallLogAdd(std::string(RecordingSettings.Label) + " Create parent=" + Id(parent) +
               " type=" + std::to_string(nodeType) + " noform=" + std::to_string(noForm));
    if (RecordingSettings.Mode == 3)
        return nullptr;
    return new TRecordingPin(parent);
}

void RecordingDelete(TPinzQV* object) {
    // The class lives in an unnamed namespace, so each library has a type of its own and an object
    // made by another one compares unequal. The test comes before the cast, which would be wrong
    // for such an object. A null object is not logged, and deleting it does nothing.
    if (object && typeid(*object) != typeid(TRecordingPin))
        CallLogAdd(std::string(RecordingSettings.Label) + " Delete foreign object"); // not made by this library
    else if (object)
        static_cast<TRecordingPin*>(object)->Log("Delete");
    delete object;
    // Thrown after the deletion: the object is gone even though the host gets an exception, so it
    // must not be deleted again.
    if (Throws())
        throw std::runtime_error("delete refused");
}
