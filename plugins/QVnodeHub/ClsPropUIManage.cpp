/*
 * Loads property plug-in libraries, creates one object from each and keeps these objects in step
 * with the host's connection and acquisition state. LoadPinFile finds the library, creates the
 * object, sets it up through numbered commands in Configure and brings it to the current state.
 * Later calls are passed on to every entry of FList, while FTagged owns the records whose
 * addresses the plug-ins were given. A plug-in that asks to be removed is queued and destroyed
 * from a timer; UnloadAll takes down whatever is left.
 */
#include "ClsPropUIManage.h"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <pugixml.hpp>

#include "ClsDeviceFile.h"
#include "ClsTrace.h"
#include "NodeHubConst.h"
#include "QVPaths.h"

namespace {

// Plug-ins are identified by the part after the last slash, so a stored path with another folder
// still finds its plug-in.
std::string NameOf(const std::string& stored) {
    const std::string path = NormalizeStoredPath(stored);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

TPropUIManage::TPropUIManage() : FRemoveTimer(std::make_unique<QTimer>()) {
    // The timer repeats every 100 ms but starts only with the first removal request.
    FRemoveTimer->setInterval(100);
    QObject::connect(FRemoveTimer.get(), &QTimer::timeout, [this] { OnRemoveTimer(); });
}

TPropUIManage::~TPropUIManage() {
    UnloadAll();
}

// An empty name, or one that IsPlainFileName refuses, gives an empty path, which LoadPinFile
// treats as a refusal. A library that is not found still gives a path, and the file check in
// LoadPinFile stops it.
std::string TPropUIManage::PropPinPath(const std::string& name) {
    if (name.empty() || !TDeviceFile::IsPlainFileName(name))
        return {};
    const std::string folder = ProgramFile(NodeHub::PropPinFolder);
    const std::string found = FindNoCase(folder, PINZ_LibraryName(name));
    return found.empty() ? folder + "/" + PINZ_LibraryName(name) : found;
}

TPropPluginUI* TPropUIManage::FindPlugin(const std::string& fileName) const {
    for (TPropPluginUI* p : FList)
        if (p->FileName == fileName)
            return p;
    return nullptr;
}

void TPropUIManage::Send(TPinzQV* object, int code, void* p1, void* p3, void** reply) {
    TPinDevice c(code, p1, nullptr, {}, 0, p3);
    PinzSendCommand(object, c);
    // The caller's reply is written only when the plug-in put a different, non-null pointer into
    // Param3; otherwise it keeps its old value.
    if (reply && c.Param3 != p3 && c.Param3)
        *reply = c.Param3;
}

bool TPropUIManage::LoadPinFile(const std::string& name, const uint32_t* address, const TPropUIConfig& config) {
    const std::string path = PropPinPath(name);
    if (path.empty()) {
        QV_TRACE(2, "TPropUIManage::LoadPinFile", "PropUI refused : %s", name.c_str());
        return false;
    }
    const std::string fileName = NameOf(path);
    // Each library file is loaded once at most; a second request for the same file name returns
    // false and leaves the loaded one alone.
    if (FindPlugin(fileName))
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    TPinzEntries entries;
    void* module = PINZ_LoadDll(path.c_str(), entries);
    if (!module)
        return false;
    try {
        TPinzQV* object = entries.Create(QCoreApplication::instance(), nullptr, static_cast<TTreeNodeType>(0), false,
                                         config.HostParam);
        if (!object) {
            // No object exists yet and nothing is listed, so the library can be released directly.
            PINZ_FreeDll(module);
            return false;
        }
        // Listed before Configure runs, so that UnloadAll still destroys the object and frees its
        // library if a command throws.
        FList.Add(new TPropPluginUI{fileName, module, object, entries.Create, entries.Delete});
        auto* tagged = new TTagedRUIPin{object, module, entries.Delete, path, address,
                                        MakeClosure<TRemovePinEvent, &TPropUIManage::RequestRemove>(this)};
        // The plug-in receives this record's address with command 13, so the record must outlive
        // it; FTagged keeps it until UnloadAll.
        FTagged.Add(tagged);
        Configure(object, *tagged, config);
        if (OnPinLoaded)
            OnPinLoaded(object, 1);
        // A plug-in loaded late catches up with the others: it is connected if they are, and
        // started only if acquisition also runs.
        if (FConnected) {
            object->Connect(nullptr);
            if (FRunning)
                object->DAQRun(drFirst);
        } else {
            object->Disconnect();
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TPropUIManage::LoadPinFile", "PropUI 18 : %s, %s", path.c_str(), e.what());
    } catch (...) {
        QV_TRACE(2, "TPropUIManage::LoadPinFile", "PropUI 19");
    }
    return true;
}

void TPropUIManage::Configure(TPinzQV* object, TTagedRUIPin& tagged, const TPropUIConfig& c) {
    TPinDevice first(60, c.UnitValue60, c.UnitText, {}, 0, c.DeviceValue);
    PinzSendCommand(object, first);
    Send(object, 17, nullptr, IOListTree);
    Send(object, 13, nullptr, &tagged);
    Send(object, 34, c.Master, c.MBWrite);
    Send(object, 35, c.Master, c.Lock);
    Send(object, 36, c.Master, c.UnLock);
    Send(object, 41, nullptr, ConnectCheckSlot);
    Send(object, 56, nullptr, c.RowList);
    Send(object, 23, c.LinkData, c.Tree, c.Reply23);
    Send(object, 65, c.UnitValue65, nullptr);
    // This record lives on the stack, so its address is valid only while command 51 is being
    // handled.
    _TPinLibCommon common;
    common.MessageLog = c.HostBlock;
    Send(object, 51, nullptr, &common);
    // Command 30 is left out while no closure is set.
    if (DeviceClosure)
        Send(object, 30, c.LinkData, DeviceClosure);
}

void TPropUIManage::ConnectAll() {
    // The state is stored first and kept even with no plug-in loaded, because LoadPinFile uses it
    // for later ones.
    FConnected = true;
    for (TPropPluginUI* p : FList)
        p->Object->Connect(nullptr);
}

void TPropUIManage::DisconnectAll() {
    FConnected = false;
    for (TPropPluginUI* p : FList)
        p->Object->Disconnect();
}

void TPropUIManage::DAQRunAll(int type) {
    FRunning = true;
    for (TPropPluginUI* p : FList)
        p->Object->DAQRun(static_cast<TDaqRunType>(type));
}

void TPropUIManage::DAQStopAll(int type) {
    FRunning = false;
    for (TPropPluginUI* p : FList)
        p->Object->DAQStop(static_cast<TDaqRunType>(type));
}

// A node whose File attribute names no loaded plug-in is skipped without a message.
void TPropUIManage::ReadConfig(pugi::xml_node node, int mode) {
    if (TPropPluginUI* p = FindPlugin(NameOf(node.attribute("File").value())))
        p->Object->ReadConfig(node, static_cast<TPinReadType>(mode));
}

void TPropUIManage::WriteConfig(pugi::xml_node node) {
    for (TPropPluginUI* p : FList) {
        // Each plug-in gets its own RUI element, marked with the file name by which ReadConfig
        // finds it again.
        pugi::xml_node child = node.append_child("RUI");
        child.append_attribute("File").set_value(p->FileName.c_str());
        p->Object->WriteConfig(child);
    }
}

void TPropUIManage::SendLinkData(void* value) {
    for (TPropPluginUI* p : FList)
        Send(p->Object, 61, value, nullptr);
}

void TPropUIManage::SendLinkValue(void* value) {
    for (TPropPluginUI* p : FList)
        Send(p->Object, 86, value, nullptr);
}

void TPropUIManage::SendXmlNode(pugi::xml_node node) {
    for (TPropPluginUI* p : FList)
        Send(p->Object, 16, nullptr, node.internal_object());
}

void TPropUIManage::SendLogCommand(void* record) {
    for (TPropPluginUI* p : FList)
        Send(p->Object, 18, nullptr, record);
}

// Only queues the object: the request can come from inside the plug-in's own code, which must not
// be unloaded while it is still running.
void TPropUIManage::RequestRemove(TPinzQV* object) {
    FRemovals.push_back(object);
    FRemoveTimer->start();
}

void TPropUIManage::OnRemoveTimer() {
    if (FRemovals.empty()) {
        FRemoveTimer->stop();
        return;
    }
    // One removal is handled per tick, so three requests take three ticks; the timer stops with
    // the last one.
    TPinzQV* object = FRemovals.front();
    FRemovals.pop_front();
    if (FRemovals.empty())
        FRemoveTimer->stop();
    // The pointer is only compared, not used, until it is found in the list, so a repeated request
    // for an object already gone does nothing.
    for (int i = FList.count - 1; i >= 0; --i)
        if (FList[i]->Object == object) {
            // The plug-in's own call has returned by now: destroy it and unload its library.
            TPropPluginUI* p = FList[i];
            FList.Delete(i);
            // The object goes before its library, because the code that destroys it lives in that
            // library.
            p->Delete(p->Object);
            PINZ_FreeDll(p->Module);
            delete p;
            break;
        }
}

void TPropUIManage::UnloadAll() {
    // Pending removals point to objects that are about to be destroyed here, so they are dropped
    // first.
    FRemovals.clear();
    if (FRemoveTimer)
        FRemoveTimer->stop();
    // All plug-ins are deactivated before the first one is destroyed.
    for (int i = FList.count - 1; i >= 0; --i)
        FList[i]->Object->SetActive({});
    // Going backwards keeps the remaining indexes valid while entries are deleted from the list.
    for (int i = FList.count - 1; i >= 0; --i) {
        TPropPluginUI* p = FList[i];
        Send(p->Object, 6, nullptr, nullptr);
        p->Delete(p->Object);
        PINZ_FreeDll(p->Module);
        delete p;
        FList.Delete(i);
    }
    FList.Clear();
    // Freed last, since the plug-ins hold the addresses of these records until they are destroyed.
    for (int i = FTagged.count - 1; i >= 0; --i)
        delete FTagged[i];
    FTagged.Clear();
}
