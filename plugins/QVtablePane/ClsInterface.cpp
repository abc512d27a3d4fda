#include "ClsInterface.h"

#include <QAbstractItemView>

#include "ClsTrace.h"
#include "FormGridView.h"
#include "PinzCodes.h"
#include "QVNumText.h"
#include "QVViewContract.h"
#include "TablePaneConst.h"

using namespace TablePane;

ClsInterface::~ClsInterface() {
    DeleteWindow();
}

TfrmGridView* ClsInterface::Window() const {
    return window.data();
}

void ClsInterface::BuildPropPage() {
    struct TRow {
        TPropType Kind;
        const char* Name;
        const char* Value;
        int Category;
    };
    const TRow rows[PropertyCount] = {
        {ptCategory, "General", "", 0},    {ptEdit, "Name", TablePane::Name, 0},
        {ptReadRunOut, "About", "...", 0}, {ptEdit, "Left", "0", 0},
        {ptEdit, "Top", "0", 0},           {ptEdit, "Width", "0", 0},
        {ptEdit, "Height", "0", 0},        {ptReadEdit, "ID", "", 0},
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
    if (window)
        window->SetOwnerPlugin(owner);
}

void ClsInterface::SetDynamicID(int id) {
    if (TPropValue* item = Prop(rowID))
        item->SetValue(std::to_string(id));
}

// The window's change reports reach the host's closure as it is when they come.
TPropChangeResult ClsInterface::ForwardResult(TPropValue* item, int index, TPropChangeType type,
                                              void* buffer) {
    return OnPropChangeResult ? OnPropChangeResult(item, index, type, buffer) : crSuccess;
}

void ClsInterface::ShowBounds() {
    TfrmGridView* w = Window();
    if (!w)
        return;
    const QRect bounds = w->geometry();
    Prop(rowLeft)->SetValue(std::to_string(bounds.left()));
    Prop(rowTop)->SetValue(std::to_string(bounds.top()));
    Prop(rowWidth)->SetValue(std::to_string(bounds.width()));
    Prop(rowHeight)->SetValue(std::to_string(bounds.height()));
}

void ClsInterface::Link() {
    // Left, Top, Width and Height show where the window is, however it got there; the host's
    // panel repaints them on the window's layout-change report.
    QObject::disconnect(boundsLink);
    boundsLink =
        QObject::connect(window.data(), &TFormRUI::PosChanged, window.data(), [this] { ShowBounds(); });
    window->SetOwnerPlugin(Owner);
    window->OnActivate = [this] {
        if (OnActive)
            OnActive(Owner);
    };
    window->SetResultClosure(MakeClosure<TPropChangeEvent, &ClsInterface::ForwardResult>(this));
}

void ClsInterface::CreateWithoutOwner() {
    if (!window)
        window = new TfrmGridView(nullptr);
    Link();
}

void ClsInterface::DeleteWindow() {
    delete window.data();
    window.clear();
}

int ClsInterface::Connect(void* argument) {
    auto* record = static_cast<TViewConnectRecord*>(argument);
    QWidget* host = Owner ? Owner->FormParent : nullptr;
    if (!window) {
        const intptr_t mode =
            record ? reinterpret_cast<intptr_t>(record->Word[TViewConnectRecord::wMode]) : 0;
        if (record && mode == TViewConnectRecord::cmDocked) {
            window = new TfrmGridView(nullptr);
            window->RunMode = int32_t(mode);
            window->setParent(host);
            window->SetClientAlign(true);
            record->Word[TViewConnectRecord::wWindow] = window.data();
        } else {
            window = new TfrmGridView(host);
        }
    }
    if (window->parentWidget() != host) {
        window->setParent(host);
        if (window->ClientAlign())
            window->SetClientAlign(true);
    }
    window->show();
    Link();
    // A text that is no number gives the default interval, as an edit of the item does.
    window->SetUpdateInterval(TextToIntDef(Prop(rowInterval)->Value, IntervalDefaultMs));
    if (record)
        record->Word[TViewConnectRecord::wMode] = window.data();
    ShowBounds();
    window->SetConnected();
    return 1;
}

void ClsInterface::Disconnect() {
    if (!window)
        return;
    window->DAQStop();
    DeleteWindow();
}

TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type, void*) {
    TPropValue* row = item ? item : Prop(index);
    switch (index) {
    case rowAbout:
        return type == pcValueButton || type == pcDoubleClick ? crShowAbout : crSuccess;
    case rowName:
    case rowLeft:
    case rowTop:
    case rowWidth:
    case rowHeight:
    case rowInterval:
        break;
    default:
        return crSuccess;
    }
    if (type != pcTextCommitted || !row)
        return crSuccess;
    if (TfrmGridView* w = Window()) {
        const std::string value = row->Value;
        QRect bounds = w->geometry();
        switch (index) {
        case rowName:
            w->SetCaption(value);
            break;
        case rowLeft:
            bounds.moveLeft(TextToIntDef(value, 0));
            break;
        case rowTop:
            bounds.moveTop(TextToIntDef(value, 0));
            break;
        case rowWidth:
            bounds.setWidth(TextToIntDef(value, 100));
            break;
        case rowHeight:
            bounds.setHeight(TextToIntDef(value, 100));
            break;
        case rowInterval:
            w->SetUpdateInterval(TextToIntDef(value, IntervalDefaultMs));
            break;
        default:
            break;
        }
        if (index >= rowLeft && index <= rowHeight)
            w->setGeometry(bounds);
    }
    if (OnPropChangeResult)
        OnPropChangeResult(row, index, TPropChangeType(4), nullptr);
    return crSuccess;
}

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType) {
    TfrmGridView* w = Window();
    if (!w)
        return;
    w->ReadLayout(node);
    Prop(rowName)->SetValue(w->Caption());
    Prop(rowInterval)->SetValue(std::to_string(w->UpdateInterval()));
}

void ClsInterface::WriteConfig(pugi::xml_node node) {
    node.append_child("ID").text().set(std::to_string(KindID).c_str());
    if (TfrmGridView* w = Window())
        w->WriteLayout(node);
}

void ClsInterface::ApplyLanguage(pugi::xml_node root, bool renameTitle) {
    languageNode = root;
    TfrmGridView* w = Window();
    w->SetLanguage(root);
    if (renameTitle && !w->Texts().empty())
        Prop(rowName)->SetValue(w->Texts().front());
    LoadLanguageTexts();
}

void ClsInterface::LoadLanguageTexts() {
    std::vector<std::string> texts;
    for (pugi::xml_node text : languageNode.child(LanguageSection).children())
        texts.push_back(text.text().get());
    languageTexts = texts;
    const std::pair<int, int> names[] = {
        {rowGeneral, txGeneral}, {rowName, txName},     {rowAbout, txAbout},
        {rowLeft, txLeft},       {rowTop, txTop},       {rowWidth, txWidth},
        {rowHeight, txHeight},   {rowConfig, txConfig}, {rowInterval, txInterval}};
    // A short section renames what it holds; the other rows keep their names.
    for (const auto& [row, n] : names)
        if (n < int(languageTexts.size()))
            Prop(row)->SetName(languageTexts[size_t(n)]);
}

void ClsInterface::Command(TPinDevice& command) {
    TfrmGridView* w = Window();
    if (command.Code == pcmOwnerControl) {
        if (!w)
            CreateWithoutOwner();
        return;
    }
    if (!w)
        return;
    switch (command.Code) {
    case pcmPopupMenu:
        command.Param3 = nullptr;
        return;
    case pcmFirstXmlNode:
    case pcmSecondXmlNode:
        ApplyLanguage(pugi::xml_node(PinzParam3<pcmFirstXmlNode>(command)), command.Code == pcmFirstXmlNode);
        return;
    case pcmTagTree:
        w->SetTagTree(PinzParam3<pcmTagTree>(command));
        return;
    case pcmProjectTreeClosure:
        if (auto* close = PinzParam3<pcmProjectTreeClosure>(command))
            w->SetCloseRequest(*close);
        w->SetViewNode(PinzParam1<pcmProjectTreeClosure>(command),
                       PinzParam2<pcmProjectTreeClosure>(command));
        command.Param3 = w;
        return;
    case pcmProjectActivation:
        if (auto* select = PinzParam3<pcmProjectActivation>(command))
            w->SetSelectNode(*select);
        return;
    case pcmDrop:
        if (auto* source = PinzParam3<pcmDrop>(command))
            w->AddRows(*source);
        return;
    default:
        return;
    }
}

void ClsInterface::Record(const TPinzSendParam& param) {
    if (param.Kind != pkDeletedSource)
        return;
    if (TfrmGridView* w = Window())
        w->RemoveRowsOf(static_cast<TLinkIOData*>(param.Data));
}

bool ClsInterface::DAQRun(TDaqRunType) {
    TfrmGridView* w = Window();
    return w && w->DAQRun();
}

int ClsInterface::DAQStop(TDaqRunType) {
    if (TfrmGridView* w = Window())
        w->DAQStop();
    return 0;
}
