#include "ClsInterface.h"

#include <QAbstractItemView>

#include "ClsRuiLineGraph.h"
#include "ClsTrace.h"
#include "FormViewer.h"
#include "PinzCodes.h"
#include "PlotPaneConst.h"
#include "QVNumText.h"
#include "QVViewContract.h"

using namespace PlotPane;

ClsInterface::ClsInterface() : panel(std::make_unique<TClsRuiLineGraph>()) {}

ClsInterface::~ClsInterface() {
    panel.reset();
}

TfrmViewer* ClsInterface::Window() const {
    return panel->Window();
}

void ClsInterface::BuildPropPage() {
    struct TRow {
        TPropType Kind;
        const char* Name;
        const char* Value;
        int Category;
    };
    const TRow rows[PropertyCount] = {
        {ptCategory, "General", "", 0},    {ptEdit, "Name", PlotPane::Name, 0},
        {ptReadRunOut, "About", "...", 0}, {ptReadEdit, "ID", "", 0},
        {ptCategory, "Config", "", 1},     {ptEdit, "Update Interval", IntervalDefault, 1}};
    for (const TRow& row : rows) {
        TPropValue* item = AddProp(row.Kind, row.Name, row.Value);
        item->Category = row.Category;
        item->Expanded = true;
        item->ItemIndex = -1;
    }
    Prop(rowID)->Enabled = false;
    Prop(rowID)->Visible = false;
    Prop(rowInterval)->SetUnit("msec");
}

void ClsInterface::Bind(TPinzQV* owner) {
    TPinzInterface::Bind(owner);
    panel->Owner = owner;
    panel->OnActivate = [this] {
        if (OnActive)
            OnActive(Owner);
    };
    panel->OnResult = MakeClosure<TPropChangeEvent, &ClsInterface::ForwardResult>(this);
}

// The window's change reports reach the host's closure as it is when they come.
TPropChangeResult ClsInterface::ForwardResult(TPropValue* item, int index, TPropChangeType type,
                                              void* buffer) {
    return OnPropChangeResult ? OnPropChangeResult(item, index, type, buffer) : crSuccess;
}

void ClsInterface::SetDynamicID(int id) {
    if (TPropValue* item = Prop(rowID))
        item->SetValue(std::to_string(id));
}

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType) {
    TfrmViewer* window = Window();
    if (!window)
        return;
    // An empty node holds no layout: the window keeps what it shows.
    if (node && node.first_child())
        window->ReadLayout(node);
    Prop(rowName)->SetValue(window->Caption());
    Prop(rowInterval)->SetValue(std::to_string(window->UpdateInterval()));
}

void ClsInterface::WriteConfig(pugi::xml_node node) {
    node.append_child("ID").text().set(std::to_string(KindID).c_str());
    if (TfrmViewer* window = Window())
        window->WriteLayout(node);
}

TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type, void*) {
    TPropValue* row = item ? item : Prop(index);
    switch (index) {
    case rowName:
        if (type != pcTextCommitted || !row)
            return crSuccess;
        if (TfrmViewer* window = Window())
            window->SetCaption(row->Value);
        if (OnPropChangeResult)
            OnPropChangeResult(row, index, TPropChangeType(4), nullptr);
        return crSuccess;
    case rowAbout:
        return type == pcValueButton || type == pcDoubleClick ? crShowAbout : crSuccess;
    case rowInterval:
        if (type != pcTextCommitted || !row)
            return crSuccess;
        if (TfrmViewer* window = Window())
            window->SetUpdateInterval(TextToIntDef(row->Value, IntervalDefaultMs));
        if (OnPropChangeResult)
            OnPropChangeResult(row, index, TPropChangeType(4), nullptr);
        return crSuccess;
    default:
        return crSuccess;
    }
}

int ClsInterface::Connect(void* argument) {
    return panel->Connect(static_cast<TViewConnectRecord*>(argument));
}

void ClsInterface::Disconnect() {
    panel->DeleteWindow();
}

void ClsInterface::ApplyLanguage(pugi::xml_node root, bool renameTitle) {
    languageNode = root;
    TfrmViewer* window = Window();
    if (window)
        window->SetLanguage(root);
    if (renameTitle && window && !window->Texts().empty())
        Prop(rowName)->SetValue(window->Texts().front());
    RenameItems();
}

void ClsInterface::RenameItems() {
    languageTexts.clear();
    for (pugi::xml_node text : languageNode.child(LanguageSection).children())
        languageTexts.push_back(text.text().get());
    if (languageTexts.empty())
        return;
    for (int j = 0; j < PropertyCount; ++j) {
        const size_t n = size_t(PropertyTextBase + j);
        if (n >= languageTexts.size()) {
            // A short section renames what it holds; the other rows keep their names.
            QV_TRACE(3, "ClsInterface::RenameItems", "language section %s holds %d texts", LanguageSection,
                     int(languageTexts.size()));
            return;
        }
        Prop(j)->SetName(languageTexts[n]);
    }
}

void ClsInterface::Command(TPinDevice& command) {
    TfrmViewer* window = Window();
    switch (command.Code) {
    case pcmPopupMenu:
        command.Param3 = nullptr;
        return;
    case pcmFirstXmlNode:
    case pcmSecondXmlNode:
        ApplyLanguage(pugi::xml_node(PinzParam3<pcmFirstXmlNode>(command)), command.Code == pcmFirstXmlNode);
        return;
    case pcmTagTree:
        if (window)
            window->SetTagTree(PinzParam3<pcmTagTree>(command));
        return;
    case pcmProjectTreeClosure:
        if (window) {
            if (auto* close = PinzParam3<pcmProjectTreeClosure>(command))
                window->SetCloseRequest(*close);
            window->SetViewNode(PinzParam1<pcmProjectTreeClosure>(command),
                                PinzParam2<pcmProjectTreeClosure>(command));
        }
        command.Param3 = window;
        return;
    case pcmProjectActivation:
        if (window)
            if (auto* select = PinzParam3<pcmProjectActivation>(command))
                window->SetSelectNode(*select);
        return;
    case pcmOwnerControl:
        if (!window)
            panel->CreateWithoutOwner();
        return;
    case pcmDrop:
        if (window)
            if (auto* source = PinzParam3<pcmDrop>(command))
                window->AddRows(*source);
        return;
    default:
        return;
    }
}

void ClsInterface::Record(const TPinzSendParam& param) {
    if (param.Kind != pkDeletedSource)
        return;
    if (TfrmViewer* window = Window())
        window->RemoveRowsOf(static_cast<TLinkIOData*>(param.Data));
}

bool ClsInterface::DAQRun(TDaqRunType) {
    TfrmViewer* window = Window();
    return window && window->DAQRun();
}

int ClsInterface::DAQStop(TDaqRunType) {
    if (TfrmViewer* window = Window())
        window->DAQStop();
    return 0;
}
