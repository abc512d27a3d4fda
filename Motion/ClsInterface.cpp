#include "ClsInterface.h"

#include <pugixml.hpp>

#include "ClsTrace.h"
#include "FormMainTravicon.h"
#include "PinzCodes.h"
#include "ToolHostBlock.h"

namespace Travicon {

ClsInterface::ClsInterface() : FMain(std::make_unique<TfrmMainVX>()) {}

ClsInterface::~ClsInterface() {
    FHandlers.Clear();
    FMain.reset();
}

int ClsInterface::Connect(void* argument) {
    auto* block = static_cast<TToolHostBlock*>(argument);
    if (!block)
        return 1;
    FBlockVersion = int32_t(block->Version);
    if (block->Version != ToolHostBlockVersion)
        return 1;
    TfrmMainVX& main = *FMain;
    main.DockFunctionPanels(block->DockSite);
    if (block->Panels)
        for (int i = 0; i < TfrmMainVX::HostPanelCount; ++i)
            main.SetHostPanel(i, block->Panels[i]);
    main.setLocals(block->Locals);
    main.DockFunctionPanels(block->DockSite);
    if (block->OnLoadProject)
        main.FOnHostLoad = *block->OnLoadProject;
    if (block->OnSaveProject)
        main.FOnHostSave = *block->OnSaveProject;
    main.FRunMode = block->RunMode;
    if (block->OnCloseProject)
        main.FOnProjectReset = *block->OnCloseProject;
    if (block->OnConnect)
        main.FOnConnect = *block->OnConnect;
    if (block->OnRun)
        main.SetRunClosure(*block->OnRun);
    main.FHostConnectState = block->ConnectState;
    main.FStartFile = block->StartFile ? block->StartFile : "";
    main.FHostRegisterTree = block->LibraryTree;
    if (block->IOListEntry)
        main.SetTagRegisterCallback(*block->IOListEntry);
    if (block->DeviceTreeEntry)
        main.FOnSearch = *block->DeviceTreeEntry;
    block->Action = main.DeviceTreeEventClosure();
    block->ModifiedHook = main.ModifiedHook();
    main.DockIntoHost();
    return 1;
}

void ClsInterface::Command(TPinDevice& c) {
    TfrmMainVX& main = *FMain;
    switch (c.Code) {
    case pcmAddUnit:
        c.Value = 0;
        c.Param3 = nullptr;
        break;
    case pcmStatusPanel:
        FStatusControl = PinzParam1<pcmStatusPanel>(c);
        main.SetStatusControl(FStatusControl);
        break;
    case pcmPropertyGrid:
        FHostPropList = PinzParam1<pcmPropertyGrid>(c);
        main.SetPropertyList(FHostPropList);
        break;
    case pcmUnitInfo:
        if (TTList<TPinUnitInfo>* units = PinzParam3<pcmUnitInfo>(c))
            units->Clear();
        break;
    case pcmPopupMenu:
    case pcmAddress:
        c.Param3 = nullptr;
        break;
    case pcmFirstXmlNode:
    case pcmSecondXmlNode: // the same slots
        FLanguageNode = pugi::xml_node(PinzParam3<pcmFirstXmlNode>(c));
        ReadLanguageTexts();
        break;
    case pcmLogCommand: {
        const TLogCommandRecord* record = PinzParam3<pcmLogCommand>(c);
        const int32_t file = record ? record->Command : 0;
        QV_TRACE(0, "ClsInterface::SendParam", "data file : %d", file);
        break;
    }
    case pcmStatus:
        FHostTree = PinzParam3<pcmStatus, TPinzBy::Tool>(c);
        main.SetHostTree(FHostTree);
        c.Param3 = nullptr;
        break;
    case pcmFile:
        main.OpenStartFile(c.Text);
        break;
    case pcmHostObjects:
        if (const _TPinLibCommon* common = PinzParam3<pcmHostObjects>(c))
            main.SetHostObject(common->MessageLog);
        break;
    case pcmDeviceTree:
        FHostTree = PinzParam3<pcmDeviceTree>(c);
        main.SetHostTree(FHostTree);
        break;
    case pcmMessageLog:
        main.SetHostObject(PinzParam3<pcmMessageLog>(c));
        break;
    case pcmProjectFile:
        FRunMode = PinzParam3<pcmProjectFile>(c);
        main.FRunMode = FRunMode;
        break;
    case pcmMayClose:
        c.Param3 = main.GetCloseRequestHandler();
        break;
    default:
        break;
    }
}

void ClsInterface::ReadLanguageTexts() {
    FLanguageTexts.Clear();
    pugi::xml_node section = FLanguageNode.child(("_" + std::to_string(KindID)).c_str());
    for (pugi::xml_node t : section.children())
        FLanguageTexts.Add(t.text().get());
}

bool ClsInterface::DAQRun(TDaqRunType) {
    FMain->OnHostDAQRun();
    return true;
}

int ClsInterface::SetAddReadEvent(TPinzQV*, DoNotifyUpdate handler) {
    for (const DoNotifyUpdate& h : FHandlers)
        if (h == handler)
            return 0;
    FHandlers.Add(handler);
    return 1;
}

int ClsInterface::SetDelReadEvent(TPinzQV*, DoNotifyUpdate handler) {
    for (int i = 0; i < FHandlers.count; ++i)
        if (FHandlers[i] == handler) {
            FHandlers.Delete(i);
            return 1;
        }
    return 0;
}

} // namespace Travicon
