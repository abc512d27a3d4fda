/*
 * Loads plug-in libraries, creates one object from each load and keeps both in PinList, the list
 * that lookups, connecting, running and unloading work from. A scan loads each library briefly to
 * learn its kind, and LoadPinzDllFile2 later turns such a kind back into a file to load. The
 * run-mode loader reads its pins from XML, loads them through a closure to the manager's
 * LoadPinzDllFile and sends file commands over the same PinList. A parent must be loaded before
 * its children, because it is looked up by dynamic id in that list. DestroyEntry is the one place
 * where an object, its library and its entry go together.
 */
#include "ClsPinzMgr.h"

#include <atomic>

#include <QBuffer>
#include <QCoreApplication>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <pugixml.hpp>
#include <vector>

#include "ClsBase64.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "QVNumText.h"
#include "QVPaths.h"
#include "QVText.h"

namespace fs = std::filesystem;

namespace {
// The KindID that marks a pass-through object. SetConnect and SetDAQRun drive only these, and
// UnLoadPin takes one along with the object above it.
constexpr int32_t PassThroughKind = 200;

// A library name from a stored file may only be a plain file name: no folder, no "..".
bool IsPlainFileName(const std::string& name) {
    // The separator test refuses "../X.so" as well as "sub/X.so". An embedded null character is
    // refused because the path is later passed on as a C string, which would end there and name
    // another file.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The plug-in libraries of a folder, in name order.
std::vector<std::string> LibrariesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields the end iterator, so the
    // result is an empty list instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".so" && entry.is_regular_file(ec))
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the scan order, and with it the ids handed out
    // during the scan, repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned long HandleNumber(const void* module) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(module));
}
} // namespace

// Frees the entries only. An object an entry points to belongs to the manager's PinList and stays
// loaded.
void TPinzFileList::FreeAll() {
    for (TPinzLoadFiles* entry : *this)
        delete entry;
    Clear();
}

// ---- TPinzMgr

TPinzMgr::TPinzMgr() : PluginDir(ProgramFile("Plugin") + "/"), XprMgr(std::make_unique<TXprMgr>(this)) {
    // The loader borrows this manager's loading method and its list by address, so pins of a
    // run-mode definition end up in the same PinList as all other objects.
    XprMgr->LoadPin = MakeClosure<TPinzLoadEvent, &TPinzMgr::LoadPinzDllFile>(this);
    XprMgr->PinList = &PinList;
}

TPinzMgr::~TPinzMgr() {
    // Runs while PinList and XprMgr still exist, since members are destroyed only after this body.
    ClearPinzDll();
}

void TPinzMgr::GetDevPinzList(TPinzFileList& files) {
    files.FreeAll();
    for (const std::string& file : LibrariesIn(PluginDir))
        ScanOne(file, files);
}

void TPinzMgr::ScanOne(const std::string& file, TPinzFileList& files) {
    try {
        QV_TRACE(0, "TPinzMgr::GetDevPinzList", "Load DevPin : %s", file.c_str());
        // The count of entries so far serves as a temporary id: after two successful libraries the
        // next one gets 2. The object has no parent and no form.
        TPinzQV* object = LoadPinzDllFile(file, -1, files.count, ntFree, pugi::xml_node(), true, nullptr);
        if (object) {
            if (LoadingMsg)
                LoadingMsg((std::string(object->Name) + " " + LoadingWord).c_str());
            // The name is copied into the entry because the object is unloaded a few lines below;
            // for the same reason the entry's object pointer stays null.
            auto* entry = new TPinzLoadFiles{object->KindID, file, object->Name, ntDevice, nullptr};
            files.Add(entry);
            // The module has to be handed over before UnLoadPin, which releases it and deletes its
            // list entry.
            if (const int at = IndexOfObject(object); KeepScanned && at >= 0)
                KeepScanned->Keep(PinList[at]->Module);
            UnLoadPin(object);
        } else {
            QV_TRACE(2, "TPinzMgr::GetDevPinzList", "Load DevPin fail 1 : %s", file.c_str());
        }
        // Pending events are handled between two libraries, so windows can repaint during a long
        // scan.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    } catch (...) {
        // The exception ends here, so one failing library does not stop GetDevPinzList from going
        // on to the next.
        QV_TRACE(2, "TPinzMgr::GetDevPinzList", "Load DevPin fail 2 : %s", file.c_str());
        if (MsgBox)
            MsgBox("Can't load dll : " + file, "OK", "Cancel");
    }
}

TPinzQV* TPinzMgr::LoadPinzDllFile(const std::string& file, int parentId, int dynamicId,
                                   TTreeNodeType nodeType, pugi::xml_node node, bool noForm,
                                   void* hostParam) {
    if (!IsPlainFileName(file)) {
        QV_TRACE(2, "TPinzMgr::LoadPinzDllFile", "Load DevPin refused : %s", file.c_str());
        return nullptr;
    }
    const std::string path = FindNoCase(PluginDir, PINZ_LibraryName(file));
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return nullptr;
    const std::string name = fs::path(path).filename().string();
    TPinzQV* object = nullptr;
    try {
        TPinzEntries entries;
        void* module = PINZ_LoadDll(path.c_str(), entries);
        QV_TRACE(0, "TPinzMgr::LoadPinzDllFile", "Load DevPin dll : %s, %lx", path.c_str(),
                 HandleNumber(module));
        if (!module)
            return nullptr;
        // GetPinz gives null for -1 and for an id not loaded yet, and the object is then created
        // without a parent.
        object = entries.Create(QCoreApplication::instance(), GetPinz(parentId), nodeType, noForm, hostParam);
        if (!object) {
            QV_TRACE(2, "TPinzMgr::LoadPinzDllFile", "Load DevPin dll error : %s, %lx", path.c_str(),
                     HandleNumber(module));
            // The module is not in PinList yet, so nothing else would release it.
            PINZ_FreeDll(module);
            return nullptr;
        }
        // Entered before the remaining steps, so that the handler below can find and unload the
        // object when one of them throws.
        PinList.Add(new TPinList{name, module, object, entries.Create, entries.Delete});
        object->DynamicID = dynamicId;
        if (!noForm)
            object->SetPropChangeResult(MakeClosure<TPropChangeEvent, &TPinzMgr::OnPropChangeResult>(this));
        if (node)
            object->ReadConfig(node, prDevice);
        // The parent learns of the child only after its configuration was read, so a child whose
        // ReadConfig throws is never announced.
        if (object->Parent)
            object->Parent->SetAddChildPinz(object);
        LastDynamicID = dynamicId;
        return object;
    } catch (...) {
        QV_TRACE(2, "TPinzMgr::LoadPinzDllFile", "load fail : %s", path.c_str());
        // A half-made object does not stay loaded behind a null result.
        if (object && IndexOfObject(object) >= 0)
            UnLoadPin(object);
        return nullptr;
    }
}

TPinzQV* TPinzMgr::LoadPinzDllFile2(const TPinzFileList& files, int kind, int parentId, int dynamicId, int,
                                    pugi::xml_node node, void* hostParam) {
    // When several entries share a kind, the first one wins; in a scanned list that is the first
    // by file name.
    for (const TPinzLoadFiles* entry : files)
        if (entry->Kind == kind)
            return LoadPinzDllFile(entry->File, parentId, dynamicId,
                                   static_cast<TTreeNodeType>(entry->NodeType), node, false, hostParam);
    QV_TRACE(2, "TPinzMgr::LoadPinzDllFile2", "not found pin : dev_id[%d]", kind);
    return nullptr;
}

TPropChangeResult TPinzMgr::OnPropChangeResult(TPropValue*, int index, TPropChangeType, void* buff) {
    // The two arguments change places on the way to the owner. Without an owner handler the change
    // counts as successful.
    return OwnerResult ? OwnerResult(buff, index) : crSuccess;
}

// The id -1 stands for no object and is never searched for. If two objects share an id, the one
// earlier in the list is returned.
TPinzQV* TPinzMgr::GetPinz(int dynamicId) const {
    if (dynamicId == -1)
        return nullptr;
    for (const TPinList* entry : PinList)
        if (entry->Object && entry->Object->DynamicID == dynamicId)
            return entry->Object;
    return nullptr;
}

int TPinzMgr::GetNextDynamicID() const {
    if (PinList.count == 0)
        return -1;
    // Starts from the first object's own id: ids 0, 4 and 2 give 5, and a single object with id -1
    // gives 0. Gaps left by unloaded objects are not filled.
    int largest = PinList[0]->Object->DynamicID;
    for (const TPinList* entry : PinList)
        largest = std::max(largest, entry->Object->DynamicID);
    return largest + 1;
}

// Compares addresses without touching the object, so it can also be asked about a pointer whose
// object may already be gone.
int TPinzMgr::IndexOfObject(const TPinzQV* object) const {
    for (int i = 0; i < PinList.count; ++i)
        if (PinList[i]->Object == object)
            return i;
    return -1;
}

void TPinzMgr::DestroyEntry(int index) {
    TPinList* entry = PinList[index];
    TPinzQV* object = entry->Object;
    try {
        // No parent keeps a child that is about to go.
        TPinzQV* parent = object ? object->Parent : nullptr;
        // The parent may have been destroyed earlier, so its address is looked up in the list
        // before it is called.
        if (parent && parent != object && IndexOfObject(parent) >= 0)
            parent->SetDelChildPinz(object);
        if (object)
            entry->Delete(object);
    } catch (...) {
        QV_TRACE(2, "TPinzMgr::UnLoadPin", "Unload pin error : %s, %s", entry->File.c_str(),
                 CurrentExceptionText().c_str());
    }
    // Reached after an exception too. The library goes after the object because the object's code
    // and its delete function are in it.
    PINZ_FreeDll(entry->Module);
    PinList.Delete(index);
    delete entry;
}

bool TPinzMgr::UnLoadPin(TPinzQV* object) {
    const int index = IndexOfObject(object);
    if (index < 0 || !object)
        return false;
    QV_TRACE(0, "TPinzMgr::UnLoadPin", "Unload pin : %s", object->Name);
    TPinzQV* passThrough = nullptr;
    // The linked child is found first, since the Children list goes with the object. Children of
    // other kinds stay loaded.
    for (TPinzQV* child : object->Children)
        if (IndexOfObject(child) >= 0 && child->KindID == PassThroughKind) {
            passThrough = child;
            break;
        }
    DestroyEntry(index);
    if (passThrough)
        UnLoadPin(passThrough);
    return true;
}

void TPinzMgr::ClearPinzDll() {
    const int total = PinList.count;
    // Runs backwards so that removing an entry does not disturb the indexes still to be visited.
    for (int i = PinList.count - 1; i >= 0; --i) {
        if (PinList[i]->Object)
            QV_TRACE(0, "TPinzMgr::ClearPinzDll", "clear %d/%d, %d ", i, total, PinList[i]->Object->KindID);
        DestroyEntry(i);
    }
    PinList.Clear();
    LastDynamicID = 0;
}

void TPinzMgr::Reset() {
    // Pins of a run-mode definition stay loaded and are only told to start a new file.
    if (XprMgr->Loaded)
        XprMgr->NewFile();
    else
        ClearPinzDll();
}

void TPinzMgr::ReportConnectError(TPinzQV* object, const char* error) {
    QV_TRACE(2, "TPinzMgr::SetConnect", "Connect Error : %s, %d, %s", object->GetName(), 1, error);
    std::string chain;
    // Lists the ancestors from the nearest upwards: for an object under B, which is under A, the
    // message text is "B, A, ". The object's own name appears in the trace line only.
    for (TPinzQV* node = object->Parent; node; node = node->Parent)
        chain += std::string(node->GetName()) + ", ";
    if (MessageLog)
        MessageLog->Send(4, "Loading Device", chain);
}

bool TPinzMgr::SetConnect(bool connect) {
    int connected = 0;
    for (int i = 0; i < PinList.count; ++i) {
        TPinzQV* object = PinList[i]->Object;
        if (object->KindID != PassThroughKind)
            continue;
        if (!connect) {
            object->Disconnect();
            continue;
        }
        // An object that throws counts as not connected, and the loop goes on to the others.
        try {
            if (object->Connect(nullptr))
                ++connected;
        } catch (...) {
            ReportConnectError(object, CurrentExceptionText().c_str());
        }
    }
    // Disconnecting reports true; connecting needs at least one success, so it is false when no
    // pass-through object is loaded.
    return !connect || connected > 0;
}

bool TPinzMgr::SetDAQRun(bool run, TDaqRunType type) {
    int running = 0;
    // A first pass, be it a run or a stop, drops what an earlier run left waiting. Only a first
    // run pass fills the list again.
    if (type == drFirst)
        FRunWaiting.clear();
    for (int i = 0; i < PinList.count; ++i) {
        TPinzQV* object = PinList[i]->Object;
        if (object->KindID != PassThroughKind)
            continue;
        if (run) {
            const bool started = object->DAQRun(type);
            running += started ? 1 : 0;
            if (!started && type == drFirst)
                FRunWaiting.push_back(object);
        } else {
            object->DAQStop(type);
        }
    }
    if (!run)
        return true;
    // Sent after the pass-through objects had their call, and to every loaded object whatever its
    // kind, even when none of them started.
    for (int i = 0; i < PinList.count; ++i) {
        TPinDevice started(pcmRunStarted);
        PinzSendCommand(PinList[i]->Object, started);
    }
    return running > 0;
}

int TPinzMgr::RunWaiting() {
    int started = 0;
    for (auto it = FRunWaiting.begin(); it != FRunWaiting.end();) {
        TPinzQV* object = *it;
        // Tested before anything else because the object may have been unloaded while it waited,
        // and its pointer must not be followed then.
        if (IndexOfObject(object) < 0) {
            it = FRunWaiting.erase(it);
        } else if (std::atomic_ref<int32_t>(object->Connected).load() == 1 && object->DAQRun(drFirst)) {
            // The object missed the passes given to the others, so the second follows its first at
            // once. An object that is not connected or refuses the first pass stays in the list
            // for the next call.
            object->DAQRun(drSecond);
            if (MessageLog)
                MessageLog->Send(2, "Main", std::string("Start Run : ") + object->Description);
            it = FRunWaiting.erase(it);
            ++started;
        } else {
            ++it;
        }
    }
    return started;
}

// ---- TXprMgr

TXprMgr::TXprMgr(TPinzMgr* owner) : Owner(owner) {}

TXprMgr::~TXprMgr() = default;

bool TXprMgr::Load(const std::string& name, TPinzFileList& files) {
    const std::string path = fs::path(name).is_absolute() ? name : ProgramFile(name);
    try {
        pugi::xml_document doc;
        // Comments are kept as nodes, so they count in total and index. With one comment ahead of
        // it, a first pin without DID gets the id 1, not 0.
        const pugi::xml_parse_result parsed =
            doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_comments);
        if (!parsed)
            throw std::runtime_error(parsed.description());
        const pugi::xml_node root = doc.document_element();
        const pugi::xml_node load = root.child("Load");
        const int total = static_cast<int>(std::distance(load.begin(), load.end()));
        int index = 0;
        for (const pugi::xml_node pin : load.children()) {
            if (pin.type() == pugi::node_element)
                LoadPinNode(pin, index, total, files);
            ++index;
        }
        QV_TRACE(0, "TXprMgr::Load", "Load xpr 2");
        ReadUI(root.child("SetUI"));
        // Set only after the pins and the interface options were read, because Reset chooses its
        // way by this flag.
        Loaded = true;
        return true;
    } catch (...) {
        QV_TRACE(2, "TXprMgr::Load", "XPR Load error : %s, %s", path.c_str(), CurrentExceptionText().c_str());
        if (Owner && Owner->MsgBox)
            Owner->MsgBox("XPR Load error : " + path, "OK", "Cancel");
        Loaded = false;
        return false;
    }
}

void TXprMgr::LoadPinNode(pugi::xml_node pin, int index, int total, TPinzFileList& files) {
    const std::string file = TextFromLegacy(pin.child_value("FILE"));
    // A pin without DID takes its position as id, and one without PID has no parent. A PID must
    // name a pin further up, as the parent has to be loaded already.
    const int dynamicId = TextToIntDef(pin.child_value("DID"), index);
    const int parentId = TextToIntDef(pin.child_value("PID"), -1);
    QV_TRACE(0, "TXprMgr::Load", "Load Xpr : %d/%d : %s", index, total, file.c_str());
    TPinzQV* object =
        LoadPin ? LoadPin(file, parentId, dynamicId, ntFree, pugi::xml_node(), false, nullptr) : nullptr;
    if (!object)
        return;
    // Unlike a scanned entry, this one keeps the pointer, since the object stays loaded.
    files.Add(new TPinzLoadFiles{object->KindID, file, object->GetName(), ntDevice, object});
    if (const pugi::xml_node param = pin.child("Param")) {
        // Reads the attributes _0, _1, _2 and so on up to the first gap: with _0, _1 and _3
        // present, _3 is not read. Each value is the kind of one record.
        for (int k = 0;; ++k) {
            const pugi::xml_attribute attribute = param.attribute(("_" + std::to_string(k)).c_str());
            if (!attribute)
                break;
            TPinzSendParam record;
            record.Kind = TextToIntDef(attribute.value(), 0);
            record.Data = MainForm;
            if (record.Kind == pkCommand) { // the main form is no command record
                QV_TRACE(2, "TXprMgr::Load", "Load Xpr : param kind %d skipped : %s", record.Kind,
                         file.c_str());
                continue;
            }
            object->SendParam(&record);
        }
    }
    QV_TRACE(0, "TXprMgr::Load", "Load Ok : %s, %s", file.c_str(), object->GetName());
}

void TXprMgr::ReadUI(pugi::xml_node setUI) {
    // pugixml answers a missing node or attribute with an empty text, so an absent section needs
    // no check and falls back to 0 here.
    const auto number = [](pugi::xml_node node, const char* name) {
        return TextToIntDef(node.attribute(name).value(), 0);
    };
    Caption = TextFromLegacy(setUI.attribute("Caption").value());
    HideSelection = number(setUI, "MySystemNodeHideSelection") != 0;

    // The lists are emptied before they are filled, so a second definition replaces the first
    // instead of adding to it.
    Layouts.Clear();
    for (const pugi::xml_node entry : setUI.child("Layout").children())
        if (entry.type() == pugi::node_element)
            Layouts.Add(TXprLayout{TextFromLegacy(entry.child_value()), number(entry, "Mode"),
                                   number(entry, "Pos"), number(entry, "Height")});
    Toolbar.Clear();
    for (const pugi::xml_node item : setUI.child("Toolbar").children())
        if (item.type() == pugi::node_element)
            Toolbar.Add(TextToIntDef(item.child_value(), 0) != 0);
    Menus.Clear();
    for (const pugi::xml_node entry : setUI.child("Menu").children()) {
        if (entry.type() != pugi::node_element)
            continue;
        TXprMenu menu;
        menu.Show = number(entry, "show") != 0;
        int n = 0;
        // The limit is the size of Items: a 31st item is ignored, and flags without an item stay
        // 0.
        for (const pugi::xml_node item : entry.children())
            if (item.type() == pugi::node_element && n < 30)
                menu.Items[n++] = TextToIntDef(item.child_value(), 0) != 0;
        Menus.Add(menu);
    }
    ReadLogo(setUI.child_value("LOGO"));
    const pugi::xml_node version = setUI.child("Version");
    VersionText = "Version " + TextFromLegacy(version.child_value("Ver"));
    BuildText = "Build by " + TextFromLegacy(version.child_value("Buildby"));
    const pugi::xml_node project = setUI.child("Extention").child("Project");
    Description = TextFromLegacy(project.attribute("Description").value());
    Extension = TextFromLegacy(project.attribute("Ext").value());
    Filter = TextFromLegacy(project.attribute("Filter").value());
}

void TXprMgr::ReadLogo(const std::string& text) {
    // A definition without a picture leaves the one loaded before.
    if (text.empty())
        return;
    if (!Logo) {
        Logo = std::make_unique<QBuffer>();
        Logo->open(QIODevice::ReadWrite);
    }
    std::string compact; // the picture's text may be wrapped over lines
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    // Decoding goes into a separate buffer, so a text that cannot be decoded leaves the current
    // picture untouched.
    QBuffer decoded;
    decoded.open(QIODevice::ReadWrite);
    if (!Base64DecodeStream(compact, decoded))
        return;
    // A new picture replaces the old one whole (no tail of a longer one is left).
    Logo->close();
    // QBuffer ignores setData while it is open, which is why it is closed first; opening it again
    // puts the position back to 0.
    Logo->setData(decoded.data());
    Logo->open(QIODevice::ReadWrite);
}

void TXprMgr::SendToAll(int32_t code, intptr_t param1, const std::string& text) {
    if (!PinList)
        return;
    for (int i = 0; i < PinList->count; ++i) {
        // Each object gets a record of its own, so nothing one plug-in writes into it reaches the
        // next.
        TPinDevice command(code, PinParam(param1), nullptr, text);
        PinzSendCommand((*PinList)[i]->Object, command);
    }
}

void TXprMgr::OpenFile(const std::string& path) {
    CurrentFile = path;
    SendToAll(pcmFile, 0, path);
}

void TXprMgr::SaveFile(const std::string& path) {
    // An empty path keeps the current file name, but the plug-ins still receive the empty text.
    // The 1 in the command tells saving from opening, which sends 0.
    if (!path.empty())
        CurrentFile = path;
    SendToAll(pcmFile, 1, path);
}

void TXprMgr::NewFile() {
    CurrentFile.clear();
    SendToAll(pcmNewFile, 1, {});
}

void TXprMgr::SetDAQLog(bool on) {
    SendToAll(pcmLogSwitch, on ? 1 : 0, {});
}
