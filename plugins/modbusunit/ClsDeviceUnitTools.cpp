// The unit poller of a unit, the acquisition commands it and the kept property pins get, and the
// property tools a unit opens.
#include <QCoreApplication>
#include <filesystem>

#include "ClsDeviceBase.h"
#include "ClsDeviceFile.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsTrace.h"
#include "ClsWriteProp.h"
#include "PinzLoader.h"
#include "PinzCodes.h"
#include "QVPaths.h"
#include "_HPinDevice.h"

namespace {
// The command holds plain void pointers, so const is cast away here and the receiver gets no hint
// that a value was meant as read-only. The reply is dropped with the local command.
void Send(TPinzQV* object, int code, const void* param1, const void* param3) {
    TPinDevice command(code, const_cast<void*>(param1), nullptr, {}, 0, const_cast<void*>(param3));
    PinzSendCommand(object, command);
}
} // namespace

// ---- unit poller ----

void TDeviceUnit::LoadUnitPin(const std::string& path) {
    // Without a usable path the unit just stays without a poller, which is why the other methods
    // test FUnitPin before they use it.
    if (path.empty() || !std::filesystem::exists(path))
        return;
    TPinzEntries entries;
    void* lib = PINZ_LoadDll(path.c_str(), entries);
    if (!lib)
        return;
    // With its form: the shell makes the plug-in's interface object together with it.
    TPinzQV* pin = entries.Create ? entries.Create(nullptr, nullptr, ntFree, false, nullptr) : nullptr;
    // No object came out of the library, so it is released at once; nothing has been stored in the
    // unit yet.
    if (!pin) {
        PINZ_FreeDll(lib);
        return;
    }
    // These three fields belong together: the object, the library that holds its code, and that
    // library's own delete entry. FreeMbUnit needs all three to take the poller down again.
    FUnitPinLib = lib;
    FUnitPin = pin;
    FDeleteUnitPin = entries.Delete;
    // Command 10 gives the poller its unit, and the reply is the poller's state cell. FWriteProp
    // gets that cell as its retry counter before Connect, so both are in place when the poller
    // starts.
    TPinDevice setUnit(10, nullptr, nullptr, {}, 0, this);
    PinzSendCommand(FUnitPin, setUnit);
    FUnitPinState = PinzReply<10, TPinzBy::Unit>(setUnit);
    FWriteProp->SetRetryCounter(FUnitPinState);
    FUnitPin->Connect(nullptr);
}

void TDeviceUnit::FreeMbUnit() {
    if (!FUnitPin)
        return;
    try {
        QV_TRACE(0, "TDeviceUnit::FreeMbUnit", "%s, unit free : %p, %s",
                 FDevice ? FDevice->FilePath.c_str() : "", static_cast<void*>(FUnitPin), FUnitPin->GetName());
        // The object goes before its library, because its destructor and the delete entry are code
        // inside that library. Unloading first would leave the call pointing at unmapped memory.
        if (FDeleteUnitPin)
            FDeleteUnitPin(FUnitPin);
        FUnitPin = nullptr;
        FUnitPinState = nullptr;
        PINZ_FreeDll(FUnitPinLib);
        FUnitPinLib = nullptr;
    } catch (const std::exception& e) {
        QV_TRACE(2, "TDeviceUnit::FreeMbUnit", "%s, modbus unit unload error : %s",
                 FDevice ? FDevice->FilePath.c_str() : "", e.what());
    }
}

// Sends one command to the poller and returns whatever Param3 holds afterwards. A poller that
// leaves Param3 alone therefore makes this return the param3 that was passed in; without a poller
// the result is null.
void* TDeviceUnit::SendUnitPin(int code, const std::string& text, void* param1, void* param3) {
    if (!FUnitPin)
        return nullptr;
    TPinDevice command(code, param1, nullptr, text, 0, param3);
    PinzSendCommand(FUnitPin, command);
    return command.Param3;
}

namespace {
constexpr int WrittenValueCode = 98; // the unit poller stores a written value
} // namespace

// The word travels in the pointer-sized first parameter and the item in the third. The returned
// text is what the poller left in the command; it is empty when there is no item, no data map or
// no poller.
std::string TDeviceUnit::StoreWrittenValue(TIOList* io, uint16_t word) {
    if (!io || !io->DataMap || !FUnitPin)
        return {};
    TPinDevice command(WrittenValueCode, PinParam(word), nullptr, {}, 0, io);
    PinzSendCommand(FUnitPin, command);
    return command.Text;
}

void* TDeviceUnit::GetHostValue74() {
    return SendUnitPin(74, {});
}

void TDeviceUnit::SetDAQStopNotice(bool run, int mode) {
    // A unit that is not connected only gets its mark set: its run mode, its pins and its poller
    // are left as they are.
    if (FConnectStatus == csNotConnected || FConnectStatus == csConnectFail) {
        FNotConnectedMark = 1;
        return;
    }
    FReading = FWriting = FNotConnectedMark = 0;
    FDAQMode = run ? 1 : 0;
    FWriteProp->DAQRun = FDAQMode;
    if (FToolHost.Pins)
        FToolHost.Pins->DAQStop(mode);
    SendUnitPin(72, {}, nullptr, this);
}

void TDeviceUnit::SetDAQRunMode(bool run, int mode) {
    // A unit that is not in use ignores run and stop altogether, so its FDAQMode keeps the last
    // value.
    if (!FUseUnit)
        return;
    const std::string device = FDevice ? FDevice->FilePath : std::string();
    Message(2, device + ", mb unit daq run mode : address=" + std::to_string(FAddress) +
                   ", run=" + std::to_string(run ? 1 : 0) + ", mode=" + std::to_string(mode) + ", " +
                   std::to_string(FConnectStatus.load()));
    FReading = FWriting = FNotConnectedMark = 0;
    FDAQMode = run ? 1 : 0;
    FWriteProp->DAQRun = FDAQMode;
    const bool script = FDeviceBase && FDeviceBase->HasLuaScript();
    if (!run) {
        if (FToolHost.Pins)
            FToolHost.Pins->DAQStop(mode);
        // Mode 0 is the full stop. The poller stops before the Lua library is released, the
        // reverse of the start below, so the script is still there while the poller winds down.
        // Any other mode reaches only the pins.
        if (mode == 0) {
            if (FUnitPin)
                FUnitPin->DAQStop(drFirst);
            if (script)
                FDeviceBase->SetLuaDll(false);
        }
        return;
    }
    if (FToolHost.Pins)
        FToolHost.Pins->DAQRun(mode);
    if (mode == 0) {
        // The script library is loaded before the poller starts, so that it is ready for the first
        // poll.
        if (script)
            FDeviceBase->SetLuaDll(true);
        // Only a unit that counts as connected is turned to csConnectFail; any other status is
        // kept when the poller does not start.
        if (FUnitPin && !FUnitPin->DAQRun(drFirst) && FConnectStatus.load() == csConnectedOk) {
            // No data map, no value: the tree shows the unit failed, not connected.
            FConnectStatus = csConnectFail;
            Message(4, PortName() + " : " + std::to_string(FAddress) +
                           ", acquisition not started: the unit's data maps cannot be made (the lines before "
                           "say why)");
            RepaintNode();
        }
    } else if (mode == 2 || mode == 3) {
        Message(2, device + ", mb unit daq run mode(daq pause or daq rerun) : address=" +
                       std::to_string(FAddress) + ", mode=" + std::to_string(mode));
        // For modes 2 and 3 the number itself is the TDaqRunType, so the values of that enum must
        // stay in step with the modes used here.
        if (FUnitPin)
            FUnitPin->DAQRun(static_cast<TDaqRunType>(mode));
    }
}

void TDeviceUnit::SendLogStream(void* stream) {
    if (FToolHost.Pins)
        FToolHost.Pins->SendLogStream(stream);
    SendUnitPin(18, {}, nullptr, stream);
}

// ---- property tools ----

void TDeviceUnit::LockPort() {
    // A second call on the same thread adds no level, since SetLock returns at once for the owner.
    // The first UnLockPort then already releases the port, so lock and unlock must not be nested.
    if (FCommProc)
        FCommProc->SetLock();
}

void TDeviceUnit::UnLockPort(bool force) {
    if (FCommProc)
        FCommProc->SetUnLock(force);
}

std::string TDeviceUnit::ToolPath(const std::string& name) {
    // Only a bare file name passes, so a name from a device cannot lead out of the two folders
    // searched below. The Plugin folder is tried first and wins when both hold the library.
    if (!TDeviceFile::IsPlainFileName(name))
        return {};
    const std::string file = PINZ_LibraryName(name);
    std::string found = FindNoCase(ProgramFile("Plugin"), file);
    if (found.empty())
        found = FindNoCase(ProgramFolder(), file);
    // With an error code the file test returns false instead of throwing, and a directory of the
    // same name is turned down as well.
    std::error_code ec;
    return !found.empty() && std::filesystem::is_regular_file(found, ec) ? found : std::string();
}

bool TDeviceUnit::OpenPropTool(int mode, const std::string& name) {
    if (!TDeviceFile::IsPlainFileName(name)) {
        QV_TRACE(2, "TDeviceUnit::OpenPropTool", "%s, tool refused : %s",
                 FDevice ? FDevice->FilePath.c_str() : "", name.c_str());
        return false;
    }
    if (mode == 1 || mode == 2) {
        if (!FToolHost.Pins)
            return false;
        // Modes 1 and 2 load a pin that is kept by the tool host. Only mode 2 can replace the
        // state cell; when no cell comes back the former one stays and is handed to FWriteProp
        // again.
        int32_t* cell = FToolHost.Pins->LoadPin(*this, name, mode);
        if (mode == 2 && cell)
            FUnitPinState = cell;
        FWriteProp->SetRetryCounter(FUnitPinState);
        return true;
    }
    // Modes 0 and 3 go on to a tool that lives only for this call; other values are refused.
    if (mode != 0 && mode != 3)
        return false;
    const std::string path = ToolPath(name);
    if (path.empty())
        return false;
    TPinzEntries entries;
    void* lib = PINZ_LoadDll(path.c_str(), entries);
    if (!lib)
        return false;
    TPinzQV* master = FCommProc ? FCommProc->GetParent() : nullptr;
    TPinzQV* tool = entries.Create(QCoreApplication::instance(), master, 0, false,
                                   reinterpret_cast<void*>(static_cast<intptr_t>(FToolHost.PinType)));
    if (!tool) {
        PINZ_FreeDll(lib);
        return false;
    }
    if (FHooks.RunCompleted)
        FHooks.RunCompleted(1);
    const char* retry = FCommProc ? FCommProc->GetRetryText() : nullptr;
    // All commands go out before Connect, as that call blocks until the tool is closed. The tool
    // gets the addresses of FInterval, FConnectStatus and FDAQMode, not copies, so it can follow
    // their changes while it is open.
    Send(tool, 10, nullptr, this);
    Send(tool, 35, retry, &FLockClosure);
    Send(tool, 36, retry, &FUnLockClosure);
    Send(tool, 42, retry, FToolHost.WriteClosure);
    Send(tool, 65, &FInterval, nullptr);
    Send(tool, 43, nullptr, FToolHost.WriteClosure);
    Send(tool, 44, nullptr, &FConnectStatus);
    Send(tool, 45, nullptr, &FDAQMode);
    Send(tool, 29, nullptr, FToolHost.RemoveClosure);
    Send(tool, 15, nullptr, FDevice ? FDevice->XmlNode() : nullptr);
    // The tool runs inside Connect and returns when the user closes it.
    tool->Connect(nullptr);
    // Delete comes first, as the tool's code lives in the library being released.
    entries.Delete(tool);
    PINZ_FreeDll(lib);
    if (FHooks.RunCompleted)
        FHooks.RunCompleted(0);
    return true;
}

void TDeviceUnit::OpenUnitTool(int force) {
    const TDevInfo* info = FDeviceBase ? FDeviceBase->DevInfo.get() : nullptr;
    if (!info || info->DLLUnitFile.empty() || !FDevice)
        return;
    // Opened without the device's owner information, which is given back afterwards.
    auto openBare = [this, info] {
        // This has to be a copy, because the next line empties the device's own record.
        const TOwnerInfo saved = FDevice->OwnerInfo;
        FDevice->SetOwnerInfo({});
        OpenPropTool(2, info->DLLUnitFile);
        FDevice->SetOwnerInfo(saved);
    };
    // A force of 1 opens the tool whatever the other settings say. Otherwise AutoUnit 1 opens it
    // with the owner information kept, and any other AutoUnit needs run mode 1 or 3. For example,
    // AutoUnit 0, DLLUnit 1 and run mode 2 open nothing.
    if (force == 1) {
        openBare();
    } else if (info->AutoUnit == 1) {
        if (info->DLLUnit == 1)
            OpenPropTool(2, info->DLLUnitFile);
    } else if (info->DLLUnit == 1 && FDevice->RunMode && (*FDevice->RunMode == 1 || *FDevice->RunMode == 3)) {
        openBare();
    }
}
