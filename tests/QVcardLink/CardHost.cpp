/*
 * Sets up and drives a loaded card plug-in for the tests. The constructor puts the boards on the
 * model, loads the plug-in with a second object below it and makes a root node. AddCardNodes then
 * registers the recording closures and the tree, so that what the plug-in reports ends up in
 * vectors a test can read. Later calls mostly go through Send, which hands the command record back
 * with the answer in it. Check Loaded() first, because Send, Show and Edit use Pin unchecked.
 */
#include "CardHost.h"

#include <QApplication>
#include <algorithm>
#include <pugixml.hpp>

#include "../../plugins/QVcardLink/CardLinkConst.h"
#include "QVGuid.h"
#include "QVPaths.h"

namespace {
// The plug-ins, the card libraries and the program folder's config.ini are those of the build.
const bool ProgramFolderSet = [] {
    // Runs during static initialisation, so the variable is set before main; the last argument
    // overwrites an inherited value.
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
    return true;
}();
} // namespace

QApplication* CardTestApp() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_QVcardLink";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv); // lives as long as the process
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

TLinkData* TCardTree::GetNodeData(void* node) {
    auto it = Nodes.find(node);
    return it == Nodes.end() ? nullptr : it->second.Data;
}

void* TCardTree::NewNode() {
    // The int is there for its address: the vector may move the unique_ptr when it grows, but the
    // key stays valid.
    Keys.push_back(std::make_unique<int>(int(Keys.size())));
    void* key = Keys.back().get();
    Nodes[key] = TNode{};
    return key;
}

void* TCardTree::AddChild(void* parent, TLinkData* data, int checkState) {
    void* node = NewNode();
    Nodes[node] = TNode{parent, data, checkState};
    return node;
}

std::vector<void*> TCardTree::ChildrenOf(void* parent) const {
    std::vector<void*> children;
    for (const auto& key : Keys) // in the order they were added
        if (auto it = Nodes.find(key.get()); it != Nodes.end() && it->second.Parent == parent)
            children.push_back(key.get());
    return children;
}

int TCardTree::CheckOf(void* node) const {
    auto it = Nodes.find(node);
    return it == Nodes.end() ? -1 : it->second.Check;
}

TCardHost::TCardHost(const std::vector<uint16_t>& boards) : Model(ProgramFile("libktr4qcard_lib.so")) {
    LinkEvent = MakeClosure<TTagListEvent, &TCardHost::OnLink>(this);
    NodeEvent = MakeClosure<TUnitAddedEvent, &TCardHost::OnNodeAdded>(this);
    ParamEvent = MakeClosure<TCardParamChangeEvent, &TCardHost::OnParamChange>(this);
    // An early return leaves Pin and Tap null, which Loaded() reports as false.
    if (!Model.Loaded())
        return;
    Model.reset();
    if (Model.setBoards(int(boards.size()), boards.data(), nullptr) != 0)
        return;
    Mgr.PluginDir = ProgramFile("Plugin") + "/";
    Pin = Mgr.LoadPinzDllFile("QVcardLink.so", -1, 1, ntNoParent, {}, false, nullptr);
    if (Pin)
        Tap = Mgr.LoadPinzDllFile("QVtapNode.so", Pin->DynamicID, 2, ntDevice, {}, false, nullptr);
    Root = Tree.NewNode();
}

TCardHost::~TCardHost() {
    // The plug-ins go before the model they work on is reset; the model is then left with board 0
    // alone.
    Mgr.ClearPinzDll();
    if (Model.Loaded()) {
        Model.reset();
        const uint16_t board = 0;
        Model.setBoards(1, &board, nullptr);
    }
}

TPinDevice TCardHost::Send(int code, void* p1, void* p2, std::string text, void* p3) {
    TPinDevice command(code, p1, p2, std::move(text), 0, p3);
    // Param3 carries p3 in and the answer out; a code that leaves it alone gives p3 back.
    PinzSendCommand(Pin, command);
    return command;
}

void TCardHost::AddCardNodes() {
    Send(pcmAddDevice, Root, &RootLink);
    Send(pcmIOListHandler, &RootLink, nullptr, {}, &LinkEvent);
    Send(pcmNodeEventHandler, &RootLink, nullptr, {}, &NodeEvent);
    Send(CardLink::CodeParamChange, nullptr, nullptr, {}, &ParamEvent);
    _TPinLibCommon common;
    common.DeviceTree = &Tree;
    Send(pcmHostObjects, nullptr, nullptr, {}, &common);
    Nodes = Tree.ChildrenOf(Root);
}

TPropList& TCardHost::Show(void* node) {
    Send(pcmSelectObject, node);
    return *Pin->PropList;
}

TTList<TIOList*>* TCardHost::TagsOf(void* node) {
    return static_cast<TTList<TIOList*>*>(Send(CardLink::CodeTagList, node).Param3);
}

TIOList* TCardHost::UseTag(void* node, int tag) {
    TTList<TIOList*>* tags = TagsOf(node);
    if (!tags || tag < 0 || tag >= tags->count)
        return nullptr;
    TIOList* io = (*tags)[tag];
    io->Guid = NewGuid();
    io->HasGuid = true;
    io->InUse = 1;
    return io;
}

TCardCommandEvent TCardHost::CommandOf(void* node) {
    const TPinDevice answer = Send(CardLink::CodeCommandClosure, node);
    return answer.Param3 ? *static_cast<const TCardCommandEvent*>(answer.Param3) : TCardCommandEvent{};
}

TPropChangeResult TCardHost::Edit(int index, const std::string& text) {
    TPropValue* item = (*Pin->PropList)[index];
    // The text is stored before the plug-in judges it, and a refusal does not make Edit restore
    // the old one.
    item->SetValue(text);
    return Pin->PropertyChange(item, index, pcTextCommitted, nullptr);
}

TPropChangeResult TCardHost::Pick(int index, int choice) {
    TPropValue* item = (*Pin->PropList)[index];
    item->ItemIndex = choice;
    return Pin->PropertyChange(item, index, pcChoicePicked, nullptr);
}

bool TCardHost::Run() {
    // The second phase is not tried when the first fails; Stop goes through the phases in reverse.
    return Mgr.SetDAQRun(true, drFirst) && Mgr.SetDAQRun(true, drSecond);
}

void TCardHost::Stop() {
    Mgr.SetDAQRun(false, drSecond);
    Mgr.SetDAQRun(false, drFirst);
}
