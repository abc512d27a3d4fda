/*
 * Holds one plug-in library and its single object together. The constructor only resolves the path
 * and checks that the file is there; Load brings in the library and creates the object, and the
 * other calls pass commands or records on to it. Load has to succeed before init, SetAddTagEvent
 * or SetConfigNode is used, while the connect and run calls do nothing until then. unloadLibrary
 * undoes Load and also runs from the destructor.
 */
#include "ClsPinUtil.h"

#include <QCoreApplication>
#include <exception>
#include <filesystem>
#include <pugixml.hpp>

#include "ClsTrace.h"
#include "PinzCodes.h"
#include "PinzLoader.h"
#include "QVPaths.h"

TPinUtil::TPinUtil(const std::string& relativePath, const std::string& name)
    : Path(ProgramFile(PINZ_LibraryName(relativePath))), Name(name) {
    std::error_code ec;
    Exists = std::filesystem::is_regular_file(Path, ec);
}

TPinUtil::~TPinUtil() {
    unloadLibrary();
}

bool TPinUtil::Load(QWidget* ownerControl, bool connect) {
    if (Loaded)
        return true;
    if (!Exists)
        return false;
    TPinzEntries entries;
    Module = PINZ_LoadDll(Path.c_str(), entries);
    if (!Module)
        return false;
    Object = entries.Create(QCoreApplication::instance(), nullptr, ntFree, false, nullptr);
    if (!Object) {
        PINZ_FreeDll(Module); // a refused object leaves no library behind
        return false;
    }
    DeleteEntry = entries.Delete;
    Loaded = true;
    // With connect set, the plug-in's own answer decides the result and the two commands below are
    // not sent, so Status keeps its former value.
    if (connect)
        return Object->Connect(ownerControl) != 0;
    TPinDevice owner(pcmOwnerControl, ownerControl);
    PinzSendCommand(Object, owner);
    TPinDevice status(pcmStatus);
    PinzSendCommand(Object, status);
    Status = PinzReply<pcmStatus>(status);
    return true;
}

void TPinUtil::init(QWidget* tree, int number, void* data, int integer, bool flag) {
    // A standard exception from the plug-in is traced here and does not unwind into the host
    // window.
    try {
        TPinDevice start(pcmStart, tree, nullptr, std::to_string(number), 0, data);
        PinzSendCommand(Object, start, flag ? 1 : 0, integer);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TPinUtil::init", "init error : %s", e.what());
    }
}

void TPinUtil::SetAddTagEvent(QWidget* tree, TAddTagEvent event) {
    TAddTagEvent copy = event;
    TPinDevice command(pcmAddTagClosure, tree, nullptr, {}, 0, &copy);
    PinzSendCommand(Object, command);
}

void TPinUtil::SetConfigNode(pugi::xml_node node) {
    TPinDevice command(pcmFirstXmlNode, nullptr, nullptr, {}, 0, node.internal_object());
    PinzSendCommand(Object, command);
}

void TPinUtil::Connect() {
    if (Loaded)
        Object->Connect(nullptr);
}

void TPinUtil::Disconnect() {
    if (Loaded)
        Object->Disconnect();
}

void TPinUtil::DAQRun() {
    if (Loaded)
        Object->DAQRun(drFirst);
}

void TPinUtil::DAQStop() {
    if (Loaded)
        Object->DAQStop(drFirst);
}

void TPinUtil::SendDelDAQSource(intptr_t id) {
    if (!Object)
        return;
    TPinzSendParam param;
    param.Kind = pkDeletedSource;
    param.Data = PinParam(id);
    Object->SendParam(&param);
}

void TPinUtil::unloadLibrary() {
    if (Object) {
        // The object is destroyed even when its Disconnect fails: the library goes right after.
        try {
            QV_TRACE(0, "TPinUtil::unloadLibrary", "unload pin : %s", Object->GetName());
            Object->Disconnect();
        } catch (const std::exception& e) {
            QV_TRACE(2, "TPinUtil::unloadLibrary", "unload error : %s, %s", Object->GetName(), e.what());
        }
        // The delete function lives in the library, so it has to run before PINZ_FreeDll. Its own
        // try block lets the library go even when it throws.
        try {
            DeleteEntry(Object);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TPinUtil::unloadLibrary", "unload error : %s", e.what());
        }
        // Cleared so that a second call, such as the destructor's after an explicit unload, skips
        // the object.
        Object = nullptr;
    }
    PINZ_FreeDll(Module);
    Loaded = false;
}
