// A new project, the project tools and the run state of the project window.
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QTreeView>
#include <exception>

#include "ClsLocals.h"
#include "ClsPinUtil.h"
#include "ClsProjectTreeModel.h"
#include "ClsRunUI.h"
#include "ClsScheduleLink.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsWorkSpaceManager.h"
#include "FormProject.h"
#include "PinzCodes.h"

namespace {
constexpr int MainWorkSpaceText = 75; // Main section

// A copy of a picture whose pixels of the top-left pixel's colour are transparent.
QPixmap CornerTransparent(const QPixmap& picture, int size) {
    // The fixed 32-bit format lets each scan line be read as an array of QRgb below.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    // Alpha is forced to opaque on both sides so that only the colour is compared: 0x00FF00FF and
    // 0xFFFF00FF both become 0xFFFF00FF and match.
    const QRgb corner = image.pixel(0, 0) | 0xff000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xff000000u) == corner)
                line[x] = 0;
    }
    // Scaling comes after the colour test, because smooth scaling blends edge pixels into shades
    // that would no longer equal the corner colour.
    return QPixmap::fromImage(image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// A text a tool answers with in Param3: its own NUL-terminated UTF-8 text.
template <int32_t Code> const char* AnswerText(const TPinDevice& answer, void* sent) {
    // A Param3 that still holds the pointer sent with the command is the caller's own data, not an
    // answer, and gives null.
    return answer.Param3 && answer.Param3 != sent ? PinzReply<Code>(answer) : nullptr;
}
} // namespace

// Sends one command and returns the same block afterwards, so the caller reads the tool's answer
// from the fields of the result.
TPinDevice TfrmProject::SendTool(TPinzQV* object, int code, void* p1, void* p3) {
    TPinDevice command(code, p1, nullptr, {}, 0, p3);
    PinzSendCommand(object, command);
    return command;
}

// Frees the tools from last to first; three tools go as 2, 1, 0. FTools is empty afterwards.
void TfrmProject::UnloadTools(const char* where) {
    const int count = static_cast<int>(FTools.size());
    for (int i = count - 1; i >= 0; --i) {
        // The tool leaves FTools before it is destroyed, so code that walks the list during the
        // unload does not meet a half-destroyed tool.
        std::unique_ptr<TPinUtil> tool = std::move(FTools[static_cast<size_t>(i)]);
        FTools.pop_back();
        try {
            QV_TRACE(0, where, "unload : %d/%d, %s", i, count, tool->Name.c_str());
            tool.reset();
        } catch (...) {
            QV_TRACE(2, where, "unload error : %d", i);
        }
    }
}

void TfrmProject::ParkViewWindows() {
    // The work spaces go with a new project; view windows still in them belong to their plug-ins,
    // which free them when the views are unloaded.
    if (!FWorkSpaces)
        return;
    for (TProjectNode* node : FModel->AllNodes()) {
        TProjectInfo* d = node->Data.get();
        if (d->Kind != pnView || !d->ViewWindow)
            continue;
        // The window may sit several levels deep, so its parents are climbed until a work space
        // box is found. Box 0 is left out: BuildNewTree goes on using it right after DeleteAll.
        for (QWidget* w = d->ViewWindow->parentWidget(); w; w = w->parentWidget())
            if (auto* box = qobject_cast<QScrollArea*>(w); box && FWorkSpaces->IndexOfBox(box) > 0) {
                d->ViewWindow->hide();
                // A Qt parent deletes its children; without this cut the view window would go down
                // with its box and the plug-in would free it again.
                d->ViewWindow->setParent(nullptr);
                break;
            }
    }
}

// Empties the window and, unless clearOnly is set, builds a fresh project. The order matters:
// tools hold pointers to their tree nodes and records, and ParkViewWindows reads the nodes, so
// both steps come before FModel->Clear().
void TfrmProject::SetNew(bool clearOnly) {
    vst->setUpdatesEnabled(false);
    UnloadTools("TfrmProject::SetNew");
    RunStopTimer1->stop();
    FRestart.Disarm();
    ParkViewWindows();
    // The grid is released only if this window's handler is the one installed; otherwise it is
    // showing something that belongs to another user of the grid. The handler goes first, so
    // SetItem cannot call back into it.
    if (FGrid && FGrid->OnChangeProp == MakeClosure<TPropChangeEvent, &TfrmProject::OnChangeProp>(this)) {
        FGrid->OnChangeProp = {};
        FGrid->SetItem(nullptr, true);
    }
    FTreeMenu = nullptr;
    FProjectPath = nullptr;
    btnDel->setEnabled(false);
    FModel->Clear();
    if (clearOnly) {
        vst->setUpdatesEnabled(true);
        return;
    }
    // In other run modes FTools stays empty, and LoadTools below then has nothing to load.
    if (*FRunMode == 0)
        for (const TToolEntry& entry : ToolTable)
            FTools.push_back(std::make_unique<TPinUtil>(entry.Library, entry.Caption));
    // Two fixed pictures stay in front and the icons of the former tools are dropped, so the first
    // icon added by AddIcon gets index 2.
    FLargeImages.resize(2);
    FSmallImages.resize(2);
    // The tree comes first, because LoadTool hangs its nodes under the project node and passes on
    // FToolBlock, whose Project is set there.
    BuildNewTree();
    LoadTools();
    vst->expand(FModel->IndexOf(ProjectNode()));
    vst->setUpdatesEnabled(true);

    FUseGlobalRule = true;
    SetActiveRule(FGlobalRule);
    ShowProjectInfo();
    if (*FRunMode != 8 && *FRunMode != 11) {
        // The selection is made silently; the project page is shown by the direct call instead of
        // through the selection handlers.
        const QSignalBlocker quiet(vst->selectionModel());
        Select(ProjectNode());
        ShowProjectPage();
    }
    FSchedule->Clear();
    FRows[rowScheduleApply]->ItemIndex = 0;
    ApplyRowTexts();
    ShowScheduleSummary();
}

void TfrmProject::BuildNewTree() {
    auto project = std::make_unique<TProjectInfo>();
    project->Kind = pnProject;
    const std::string name = Text(txDefaultName).empty() ? FRows[rowName]->Value : Text(txDefaultName);
    project->Name = name;
    project->Caption = name;
    FDefaultName = name;
    // The raw pointer stays good after the move below, since only the ownership passes to the
    // node.
    TProjectInfo* record = project.get();
    TProjectNode* projectNode = FModel->AddNode(nullptr, std::move(project));
    record->GroupNodes[pnProject] = projectNode;
    FToolBlock.Project = record;

    auto groupRecord = [&](int kind, int text) {
        auto r = std::make_unique<TProjectInfo>();
        r->Kind = kind;
        r->Caption = Text(text);
        return r;
    };
    TProjectNode* group = FModel->AddNode(projectNode, groupRecord(pnWorkSpaces, txWorkSpaces));
    record->GroupNodes[pnWorkSpaces] = group;
    if (FWorkSpaces) {
        FWorkSpaces->DeleteAll();
        // The name is replaced only when the text list reaches that entry and the entry is not
        // empty; otherwise the work space keeps its name.
        if (Locals && MainWorkSpaceText < Locals->Texts(lsMain).count &&
            !Locals->Text(lsMain, MainWorkSpaceText).empty())
            FWorkSpaces->SetName(0, Locals->Text(lsMain, MainWorkSpaceText));
        FWorkSpaces->SetActiveIndex(0);
        QScrollArea* box = FWorkSpaces->GetBox(0);
        // Both references are moved to the remaining first box, so neither points to a box that
        // DeleteAll has removed.
        FCurrentBox = box;
        if (FRunUI)
            FRunUI->RuiBox = box;
        auto ws = std::make_unique<TProjectInfo>();
        ws->Kind = pnWorkSpace;
        ws->Caption = FWorkSpaces->GetName(0);
        ws->Control = DockPanelOf(box);
        FModel->AddNode(group, std::move(ws));
    }
    vst->expand(FModel->IndexOf(group));
    for (int kind : {pnHiddenFirst, pnHiddenSecond}) {
        TProjectNode* hidden = FModel->AddNode(
            projectNode, groupRecord(kind, kind == pnHiddenFirst ? txHiddenFirst : txHiddenSecond));
        record->GroupNodes[kind] = hidden;
        // These groups stay in the model and reachable through GroupNodes; only their rows are
        // hidden, which needs the row to exist already.
        vst->setRowHidden(hidden->Row(), FModel->IndexOf(projectNode), true);
    }
}

// Stores an icon in both sizes and returns its index, or -1 for no picture. The two lists grow
// together, so one index serves both.
int TfrmProject::AddIcon(const QPixmap* icon) {
    if (!icon || icon->isNull())
        return -1;
    FLargeImages.push_back(CornerTransparent(*icon, 32));
    FSmallImages.push_back(CornerTransparent(*icon, 16));
    return static_cast<int>(FLargeImages.size()) - 1;
}

void TfrmProject::LoadTools() {
    FToolBlock.RunMode = FRunMode;
    FToolBlock.DeviceTree = DeviceTree;
    TTList<TPinzQV*> listA; // answered 1 to code 89
    TTList<TPinzQV*> listB; // answered 1 to code 91
    for (int i = 0; i < static_cast<int>(FTools.size()); ++i)
        if (FTools[static_cast<size_t>(i)]->Exists)
            LoadTool(i, listA, listB);
    // Sent in a second pass, so each receiver gets the full list whatever the load order. The list
    // is a local, so its address is good only until this method returns.
    for (TPinzQV* tool : listB)
        SendTool(tool, pcmToolList, nullptr, &listA);
}

// Adds the tool's node, loads its library and asks it for status, icon, caption and File text.
// Returns false, with the node removed, when the library does not load.
bool TfrmProject::LoadTool(int index, TTList<TPinzQV*>& listA, TTList<TPinzQV*>& listB) {
    TPinUtil& tool = *FTools[static_cast<size_t>(index)];
    const int count = static_cast<int>(FTools.size());
    QV_TRACE(0, "TfrmProject::SetNew", "load tool begin : %d/%d, %s", index, count, tool.Name.c_str());
    auto record = std::make_unique<TProjectInfo>();
    record->Kind = pnTool;
    record->Caption = tool.Name;
    if (OnCreatePanel)
        record->Control = OnCreatePanel(tool.Name, 0, 0, 0);
    TProjectInfo* info = record.get();
    TProjectNode* node = FModel->AddNode(ProjectNode(), std::move(record));
    // The owner fields are set before Load and taken back if it fails, as DeleteNode frees the
    // node and record they point to.
    tool.OwnerNode = node;
    tool.OwnerRecord = info;
    tool.OwnerControl = info->Control;
    if (!tool.Load(info->Control, false)) {
        FModel->DeleteNode(node);
        tool.OwnerNode = nullptr;
        tool.OwnerRecord = nullptr;
        tool.OwnerControl = nullptr;
        QV_TRACE(0, "TfrmProject::SetNew", "load tool completed : %d/%d, %s, %d, %d", index, count,
                 tool.Name.c_str(), int(tool.Exists), int(tool.Loaded));
        return false;
    }
    node->Checkable = true;
    tool.init(FDAQListTree, 0, &FToolBlock, 0, false);
    // Status points to the tool's own variable, which ToolChecking later writes through; it is
    // read only after init.
    info->Status = tool.Status;
    info->Pinz = tool.Object;
    if (info->ImageIndex < 0)
        info->ImageIndex = AddIcon(tool.Object->GetIcon());
    SendTool(tool.Object, pcmSecondXmlNode, nullptr, FLanguageNode.internal_object());
    SendTool(tool.Object, pcmMessageLog, &OnProjectChanged, FMessageLog);
    // With false, a tool that gives no caption keeps its Name, set above.
    RefreshCaption(tool, false);
    const TPinDevice numbers = SendTool(tool.Object, pcmProjectStep118);
    if (const int32_t* pair = PinzReply<pcmProjectStep118>(numbers); pair && OnToolNumbers)
        OnToolNumbers(pair[0], pair[1]);
    RefreshFileText(tool);
    if (PinzParam1<pcmProjectStep89>(SendTool(tool.Object, pcmProjectStep89)) == 1)
        listA.Add(tool.Object);
    if (PinzParam1<pcmProjectStep91>(SendTool(tool.Object, pcmProjectStep91)) == 1)
        listB.Add(tool.Object);
    // Lets the window repaint between tools but holds back mouse and keyboard input, so the user
    // cannot act on a half-built project.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QV_TRACE(0, "TfrmProject::SetNew", "load tool completed : %d/%d, %s, %d, %d", index, count,
             tool.Name.c_str(), int(tool.Exists), int(tool.Loaded));
    return true;
}

// The caption a tool gives (code 96); with always it takes an empty answer too.
void TfrmProject::RefreshCaption(TPinUtil& tool, bool always) {
    auto* info = static_cast<TProjectInfo*>(tool.OwnerRecord);
    const char* text = AnswerText<pcmProjectText>(SendTool(tool.Object, pcmProjectText), nullptr);
    if (info && (text || always))
        info->Caption = text ? text : "";
    // The dock title is set even when the caption was kept, so the two agree after each call.
    if (auto* panel = qobject_cast<QDockWidget*>(tool.OwnerControl); panel && info)
        panel->setWindowTitle(QString::fromStdString(info->Caption));
}

// The text of the tool's File column (code 97), kept in its description field.
void TfrmProject::RefreshFileText(TPinUtil& tool) {
    const char* text = AnswerText<pcmProjectText2>(SendTool(tool.Object, pcmProjectText2), nullptr);
    // The field is a fixed character array, hence the size; a missing answer clears the old text.
    AssignCharBuf(tool.Object->Description, sizeof tool.Object->Description, text ? text : "");
    if (tool.OwnerNode)
        FModel->Refresh(static_cast<TProjectNode*>(tool.OwnerNode));
}

// Switches a tool on or off from its check box and returns whether the change was taken. It is
// refused without a status variable, at status 4 and while connected.
bool TfrmProject::ToolChecking(TProjectNode* node, bool checked) {
    int32_t* status = node->Data->Status;
    if (!status || *status == 4 || FConnected)
        return false;
    *status = checked ? 1 : 0;
    Notify();
    return true;
}

void TfrmProject::SetLanguageNode(pugi::xml_node node) {
    // Kept as well as sent, because LoadTool hands it to tools loaded later.
    FLanguageNode = node;
    if (GetProjectInfo()) {
        const std::vector<TProjectNode*> spaces = WorkSpaceNodes();
        // Nodes and work spaces are paired by position, so both must be in the same order.
        for (size_t i = 0; FWorkSpaces && i < spaces.size(); ++i)
            spaces[i]->Data->Caption = FWorkSpaces->GetName(static_cast<int>(i));
        for (TProjectNode* n : FModel->AllNodes())
            if (n->Data->Kind == pnView && n->Data->Pinz)
                SendView(n->Data->Pinz, pcmSecondXmlNode, nullptr, nullptr, node.internal_object());
    }
    for (const auto& tool : FTools) {
        if (!tool->Loaded)
            continue;
        tool->SetConfigNode(node);
        SendTool(tool->Object, pcmSecondXmlNode, nullptr, node.internal_object());
        SendTool(tool->Object, pcmMessageLog, &OnProjectChanged, FMessageLog);
        // With true, an empty answer clears the caption, so no text of the former language
        // remains.
        RefreshCaption(*tool, true);
        RefreshFileText(*tool);
    }
    FModel->RefreshAll();
}

void TfrmProject::SendDelDAQSource(intptr_t id) {
    for (const auto& tool : FTools)
        tool->SendDelDAQSource(id);
}

// ---- run state

void TfrmProject::SetConnect(bool on) {
    // Set before the tools are called, so ToolChecking already refuses changes while they connect.
    FConnected = on;
    for (const auto& tool : FTools) {
        if (on)
            tool->Connect();
        else
            tool->Disconnect();
    }
    vst->viewport()->update();
}

void TfrmProject::SetDAQRun(bool on) {
    FSchedule->SetDAQRun(on);
    FSchedule->Restart();
    FRunning = on;
    TPropValue* period = FRows[rowRunStopDay];
    if (on) {
        for (const auto& tool : FTools)
            tool->DAQRun();
        period->Greyed = true;
        const TProjectInfo* project = GetProjectInfo();
        // The timer runs only if RunStarted asks for it; without a project the period passed is 0.
        if (FRestart.RunStarted(FClock(), project ? project->RunStopDay : 0))
            RunStopTimer1->start();
        else
            RunStopTimer1->stop();
    } else {
        for (const auto& tool : FTools)
            tool->DAQStop();
        period->Greyed = false;
        if (!FTimerStopping) { // a stop by the user ends the restart cycle too
            FRestart.Disarm();
            RunStopTimer1->stop();
        }
    }
    if (FGrid)
        FGrid->Repaint();
    vst->viewport()->update();
}

void TfrmProject::RunStopTimer1Timer() {
    const TProjectInfo* project = GetProjectInfo();
    int days = 0;
    // Tick makes the decision from the current time and the period and also fills days, which is
    // used only for the trace.
    switch (FRestart.Tick(FClock(), project ? project->RunStopDay : 0, days)) {
    case TAutoRestart::taStart:
        QV_TRACE(0, "TfrmProject::RunStopTimer1Timer", "Quorvista Auto Run %d", days);
        if (OnRunSwitch)
            OnRunSwitch(true);
        break;
    case TAutoRestart::taStop:
        QV_TRACE(0, "TfrmProject::RunStopTimer1Timer", "Quorvista Auto Stop %d", days);
        // Tells SetDAQRun, when the switch leads there, that the timer is stopping the run, so it
        // keeps the restart cycle armed. The flag is cleared on an exception too; left set, it
        // would make a later stop by the user look like one by the timer.
        FTimerStopping = true;
        try {
            if (OnRunSwitch)
                OnRunSwitch(false);
        } catch (...) {
            FTimerStopping = false;
            throw;
        }
        FTimerStopping = false;
        break;
    case TAutoRestart::taNone:
        break;
    }
}
