#include "ClsInterface.h"

#include <pugixml.hpp>

#include "ClsTrace.h"
#include "FormMainTravicon.h"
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
    case 2:
        c.Value = 0;
        c.Param3 = nullptr;
        break;
    case 3:
        FStatusControl = static_cast<QWidget*>(c.Param1);
        main.SetStatusControl(FStatusControl);
        break;
    case 4:
        FHostPropList = static_cast<TClsValueList*>(c.Param1);
        main.SetPropertyList(FHostPropList);
        break;
    case 9:
        if (auto* units = static_cast<TTList<TPinUnitInfo>*>(c.Param3))
            units->Clear();
        break;
    case 11:
    case 20:
        c.Param3 = nullptr;
        break;
    case 15:
    case 16:
        FLanguageNode = pugi::xml_node(static_cast<pugi::xml_node_struct*>(c.Param3));
        ReadLanguageTexts();
        break;
    case 18: {
        const int32_t file = c.Param3 ? *static_cast<const int32_t*>(c.Param3) : 0;
        QV_TRACE(0, "ClsInterface::SendParam", "data file : %d", file);
        break;
    }
    case 22:
        FHostTree = static_cast<QWidget*>(c.Param3);
        main.SetHostTree(FHostTree);
        c.Param3 = nullptr;
        break;
    case 32:
        main.OpenStartFile(c.Text);
        break;
    case 51:
        if (c.Param3)
            main.SetHostObject(*static_cast<TqzTrace* const*>(c.Param3));
        break;
    case 54:
        FHostTree = static_cast<QWidget*>(c.Param3);
        main.SetHostTree(FHostTree);
        break;
    case 57:
        main.SetHostObject(static_cast<TqzTrace*>(c.Param3));
        break;
    case 60:
        FRunMode = static_cast<int32_t*>(c.Param3);
        main.FRunMode = FRunMode;
        break;
    case 62:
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
