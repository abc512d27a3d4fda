// The project window's part of the project file: General, the tools' settings in UserTag, the work
// spaces and the views of UIList.
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollArea>
#include <QTreeView>
#include <exception>

#include "ClsPinUtil.h"
#include "ClsProjectGeneral.h"
#include "ClsProjectTreeModel.h"
#include "ClsRunUI.h"
#include "ClsScheduleLink.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsWorkSpaceManager.h"
#include "FormProject.h"
#include "PinzCodes.h"
#include "QVNumText.h"

namespace {
// The kind of a UI element: its ID child, else its ID attribute (attribute: an existing view).
struct TViewKind {
    // Stays -1 when the element names no kind, which LoadViewsPart takes as nothing to load.
    int32_t Kind = -1;
    // True as soon as the ID child gave no number, so it says nothing by itself: test Kind for -1
    // as well.
    bool Existing = false;
};

// The child wins over the attribute. A child ID of 5 gives {5, false}; without the child, an
// attribute ID="5" gives {5, true}; with neither the result is {-1, true}.
TViewKind KindOf(pugi::xml_node ui) {
    TViewKind kind;
    kind.Kind = TextToIntDef(ui.child("ID").text().get(), -1);
    if (kind.Kind == -1) {
        kind.Kind = TextToIntDef(ui.attribute("ID").value(), -1);
        kind.Existing = true;
    }
    return kind;
}
} // namespace

void TfrmProject::SaveProjectFile(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                                  pugi::xml_node workSpace, pugi::xml_node uiList) {
    // The two halves can also be called on their own; both do nothing to the nodes when there is
    // no project.
    SaveProjectPart(path, general, userTag, workSpace);
    SaveViewsPart(uiList);
}

void TfrmProject::SaveProjectPart(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                                  pugi::xml_node workSpace) {
    // Only the pointer is kept, so the caller's string must stay alive as long as this window may
    // use it. It is set even when there is no project to save.
    FProjectPath = path;
    const TProjectInfo* project = GetProjectInfo();
    if (!project)
        return;

    // The file stores OwnCsvRule, the inverse of FUseGlobalRule. The own rule is handed over even
    // while the global one is in use.
    TProjectGeneral values;
    values.DeskLayout = FDeskLayout;
    values.OwnCsvRule = !FUseGlobalRule;
    values.CsvRule = FOwnRule;
    values.LayoutData = FLayoutStream.data();
    TGeneralCodec::Write(general, *project, values, *FSchedule);

    // Tools that are not loaded are passed over and add nothing to UserTag.
    for (const auto& tool : FTools)
        if (tool->Loaded)
            tool->Object->WriteConfig(userTag);

    if (FWorkSpaces) {
        // append_attribute does not look for an attribute of the same name, so the node has to be
        // a fresh one: a second save into it would double the attributes.
        workSpace.append_attribute("WorkSpaceNum") = FWorkSpaces->GetCount();
        workSpace.append_attribute("ActiveTabIndex") = FWorkSpaces->GetActiveIndex();
        workSpace.append_attribute("ActiveWorkSpace") = FWorkSpaces->GetActiveName().c_str();
        for (int i = 0; i < FWorkSpaces->GetCount(); ++i)
            workSpace.append_child("WorkSpace").text().set(FWorkSpaces->GetName(i).c_str());
    }
}

void TfrmProject::SaveViewsPart(pugi::xml_node uiList) {
    if (!GetProjectInfo())
        return;
    // The stack is numbered before the first view writes its settings; LoadViewsPart ends with
    // RestackWindows.
    NumberWindowStack();
    const std::vector<TProjectNode*> spaces = WorkSpaceNodes();
    for (size_t index = 0; index < spaces.size(); ++index)
        for (const auto& child : spaces[index]->Children) {
            const TProjectInfo& d = *child->Data;
            // Work-space nodes may hold children that are no views or have no object behind them;
            // these get no UI element.
            if (d.Kind != pnView || !d.Pinz)
                continue;
            pugi::xml_node ui = uiList.append_child("UI");
            d.Pinz->WriteConfig(ui);
            // A view without a window is kept in the work space its node stands in.
            const int tab = FWorkSpaces && d.ViewWindow ? FWorkSpaces->IndexOfView(d.ViewWindow)
                                                        : static_cast<int>(index);
            // Added after the view has written its own settings. LoadViewsPart uses this number to
            // choose the work space, and reads a missing one as 0.
            ui.append_attribute("TabIndex") = tab;
        }
}

void TfrmProject::LoadProjectFile(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                                  pugi::xml_node workSpace, TDeskLayoutEvent onDeskLayout,
                                  pugi::xml_node uiList) {
    // The order matters: the views name their work space by index, and LoadProjectPart is what
    // creates the work spaces beyond the first.
    LoadProjectPart(path, general, userTag, workSpace, onDeskLayout);
    LoadViewsPart(uiList);
}

void TfrmProject::LoadProjectPart(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                                  pugi::xml_node workSpace, TDeskLayoutEvent onDeskLayout) {
    FProjectPath = path;
    TProjectInfo* project = GetProjectInfo();
    if (!project)
        return;

    TProjectGeneral values;
    TGeneralCodec::Read(general, *project, values);
    FDeskLayout = values.DeskLayout;
    if (onDeskLayout)
        onDeskLayout(FDeskLayout, this);
    // Without layout data in the file the stream keeps what it held. With data it is rewound, so
    // that the next reader starts at the first byte.
    if (values.HasLayoutData) {
        FLayoutStream.buffer() = values.LayoutData;
        FLayoutStream.seek(0);
    }
    ShowProjectInfo();
    FUseGlobalRule = !values.OwnCsvRule;
    // FOwnRule is replaced only when the file carries its own rule. The active rule is chosen
    // after that, so it never comes from the previous state of the two fields.
    if (values.OwnCsvRule)
        FOwnRule = values.CsvRule;
    SetActiveRule(FUseGlobalRule ? FGlobalRule : FOwnRule);
    FSchedule->LoadFromXML(general.child("Schedule"));
    // The row's index is derived from the schedule just read, so the schedule has to be loaded
    // first and the row texts applied afterwards.
    FRows[rowScheduleApply]->ItemIndex = FSchedule->Active() ? 1 : 0;
    ApplyRowTexts();

    // Work spaces: the first child renames the first one, every further child adds one.
    int index = 0;
    for (pugi::xml_node child : workSpace.children("WorkSpace")) {
        const std::string name = child.text().get();
        if (!FWorkSpaces)
            break;
        if (index == 0) {
            // The name lives in two places, the manager and the caption of the tree node, and both
            // have to change together.
            FWorkSpaces->SetName(0, name);
            if (const std::vector<TProjectNode*> spaces = WorkSpaceNodes(); !spaces.empty())
                spaces.front()->Data->Caption = name;
        } else {
            // The box and its node are made as a pair, because WorkSpaceNodes promises the order
            // of the manager's work spaces.
            AddWorkSpaceNode(FWorkSpaces->AddWorkSpace(name, false), name);
        }
        ++index;
    }
    // Applied once all work spaces exist, since the index may point to one added just above. With
    // three work spaces 0 to 2 are accepted; 3 or -1 leaves the active one as it is.
    if (const pugi::xml_attribute active = workSpace.attribute("ActiveTabIndex"); active && FWorkSpaces) {
        const int n = TextToIntDef(active.value(), 0);
        if (n >= 0 && n < FWorkSpaces->GetCount())
            FWorkSpaces->SetActiveIndex(n);
    }

    const int toolCount = static_cast<int>(FTools.size());
    for (int j = 0; j < toolCount; ++j) {
        TPinUtil& tool = *FTools[static_cast<size_t>(j)];
        if (!tool.Loaded)
            continue;
        QV_TRACE(0, "TfrmProject::LoadProjectFile", "read config tool %d/%d : %s", j, toolCount,
                 tool.Name.c_str());
        tool.Object->ReadConfig(userTag, prDevice);
        // Status is looked at after ReadConfig, so the check mark shows the state the settings
        // produced. A status other than 1 leaves the node's mark untouched.
        if (auto* node = static_cast<TProjectNode*>(tool.OwnerNode);
            node && tool.Status && *tool.Status == 1) {
            node->Check = Qt::Checked;
            FModel->Refresh(node);
        }
    }
}

void TfrmProject::LoadViewsPart(pugi::xml_node uiList) {
    if (!GetProjectInfo())
        return;
    bool anyView = false;
    for (pugi::xml_node ui : uiList.children()) {
        if (ui.type() != pugi::node_element)
            continue;
        anyView = true;
        // Each view is loaded under its own try, so one that throws is logged and the loop goes on
        // with the next element.
        try {
            const pugi::xml_attribute tab = ui.attribute("TabIndex");
            const int space = tab ? TextToIntDef(tab.value(), 0) : 0;
            TProjectNode* spaceNode = WorkSpaceNodeOf(space);
            if (!FWorkSpaces || !spaceNode)
                continue; // no such work space
            QScrollArea* box = FWorkSpaces->GetBox(space);
            // The current box is set here and in FRunUI before the view is created or looked up
            // below.
            FCurrentBox = box;
            if (FRunUI)
                FRunUI->RuiBox = box;
            const TViewKind kind = KindOf(ui);
            TPinzQV* view = nullptr;
            // A child ID asks for a new view, an attribute for one FRunUI already has. An existing
            // view that is in the tree already is not taken again, so a second element of the same
            // kind is skipped.
            if (!kind.Existing)
                view = FRunUI ? FRunUI->NewRuiPin(kind.Kind) : nullptr;
            else if (kind.Kind != -1 && FRunUI)
                if (TPinzQV* existing = FRunUI->GetPinzByKind(kind.Kind);
                    existing && !FModel->FindObject(existing))
                    view = existing; // an instance of the view manager's own, once
            if (!view)
                continue;

            auto record = std::make_unique<TProjectInfo>();
            record->Kind = pnView;
            record->Caption = view->GetName();
            record->FileText = record->Caption;
            record->Pinz = view;
            record->XmlNode = ui.internal_object();
            // The reference is taken before the record is moved into the tree. Moving the
            // unique_ptr does not move the record itself, so d stays usable while the node owns
            // it.
            TProjectInfo& d = *record;
            ConnectView(view, box, ui.internal_object(), true);
            TProjectNode* node = FModel->AddNode(spaceNode, std::move(record));

            SendView(view, pcmFirstXmlNode, nullptr, nullptr, FLanguageNode.internal_object());
            const TPinDevice attach = SendView(view, pcmProjectTreeClosure, node, vst, &FCloseEvent);
            // Param3 goes out as the close event's address. A view that leaves it unchanged or
            // clears it has offered no window; only another value is read as one.
            if (attach.Param3 && attach.Param3 != &FCloseEvent)
                AttachWindow(d, PinzReply<pcmProjectTreeClosure>(attach), box);
            if (FProjectPath && !FProjectPath->empty())
                SendView(view, pcmProjectFile, nullptr, nullptr, FRunMode, *FProjectPath);
            SendView(view, pcmTagTree, nullptr, nullptr, FDAQListTree);
            SendView(view, pcmProjectActivation, node, vst, &FSelectEvent);
            d.ImageIndex = AddIcon(view->GetIcon());
            // Views held by FRunUI are left out here; ReadConfigAll is called for FRunUI after the
            // loop.
            if (!FRunUI || !FRunUI->HasPinz(view))
                view->ReadConfig(ui, prView);
            KeepPopup(d, SendView(view, pcmPopupMenu, node));
            vst->expand(FModel->IndexOf(spaceNode));
            // A view loaded while a run is going on is told about the run at once.
            if (FRunUI && FRunUI->DAQRunning)
                view->DAQRun(drSecond);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TfrmProject::LoadProjectFile", "view not loaded : %s", e.what());
        } catch (...) {
            QV_TRACE(2, "TfrmProject::LoadProjectFile", "view not loaded");
        }
    }
    if (anyView)
        vst->expand(FModel->IndexOf(WorkSpacesNode()));

    if (FRunUI)
        FRunUI->ReadConfigAll();
    {
        const QSignalBlocker quiet(vst->selectionModel()); // the page is bound below, or not at all
        Select(ProjectNode());
    }
    FModel->RefreshAll();
    ShowScheduleSummary();
    if (*FRunMode != 8)
        ShowProjectPage();
    // Last, because all view windows have to exist before they can be put in order.
    RestackWindows();
}
