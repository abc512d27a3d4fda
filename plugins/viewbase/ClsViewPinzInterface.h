// The adapter of a view plug-in between the shell and its window (TWindow, a TFormRUI): the property
// page of the common rows, the layout in the view's node of the project file, the host's commands
// and the language texts. A view keeps only what differs: its table of rows, how its window is
// made, placed and freed, and how its rows are named. Main thread only.
#pragma once
#include <cstdint>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"
#include "PinzCodes.h"
#include "QVNumText.h"
#include "QVViewContract.h"

// A row of a view's property page: every row is expanded and has no choice.
struct TViewPropRow {
    TPropType Kind;
    const char* Name;
    const char* Value;
    int Category;
};

// What a view plug-in tells its adapter about itself.
struct TViewPinzKind {
    int32_t KindID;                     // written as the node's "ID"
    const char* LanguageSection;        // its texts in the language file
    std::span<const TViewPropRow> Rows; // the property page
    int RowName;                        // the window's caption
    int RowAbout;                       // opens the information form
    int RowID;                          // hidden and disabled
    int RowInterval;                    // the update interval, "msec"
    int IntervalDefaultMs;              // an interval text that is no number
    // Without a window the commands still do what needs none (the graph); else only code 49 acts
    // (the grid).
    bool CommandsWithoutWindow;
};

template <class TWindow> class TViewPinzInterface : public TPinzInterface {
public:
    explicit TViewPinzInterface(const TViewPinzKind& kind) : Kind(kind) {}

    void BuildPropPage() final;
    void SetDynamicID(int id) override;
    void ReadConfig(pugi::xml_node node, TPinReadType type) override;
    void WriteConfig(pugi::xml_node node) override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    void Command(TPinDevice& command) override;
    void Record(const TPinzSendParam& param) override;
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

    // The view's window, null while there is none.
    virtual TWindow* Window() const = 0;
    // The texts of the view's language section, as the last code 15 or 16 brought them.
    const std::vector<std::string>& LanguageTexts() const { return languageTexts; }

protected:
    // Code 49, while there is no window: a window without owner.
    virtual void CreateWithoutOwner() = 0;
    // Names the rows from LanguageTexts() after codes 15 and 16.
    virtual void RenameRows() = 0;
    // The layout of the project node into the window.
    virtual void ReadLayout(TWindow& window, pugi::xml_node node) { window.ReadLayout(node); }
    // The rows whose committed text the window takes, and how it takes it.
    virtual bool EditsWindow(int index) const { return index == Kind.RowName || index == Kind.RowInterval; }
    virtual void ApplyRow(TWindow& window, int index, const std::string& value);

    // The window's change reports reach the host's closure as it is when they come.
    TPropChangeEvent ResultClosure() {
        return MakeClosure<TPropChangeEvent, &TViewPinzInterface::ForwardResult>(this);
    }

    const TViewPinzKind Kind;

private:
    TPropChangeResult ForwardResult(TPropValue* item, int index, TPropChangeType type, void* buffer) {
        return OnPropChangeResult ? OnPropChangeResult(item, index, type, buffer) : crSuccess;
    }
    void ApplyLanguage(pugi::xml_node root, bool renameTitle);

    std::vector<std::string> languageTexts;
    pugi::xml_node languageNode;
};

template <class TWindow> void TViewPinzInterface<TWindow>::BuildPropPage() {
    for (const TViewPropRow& row : Kind.Rows) {
        TPropValue* item = AddProp(row.Kind, row.Name, row.Value);
        item->Category = row.Category;
        item->Expanded = true;
        item->ItemIndex = -1;
    }
    Prop(Kind.RowID)->Enabled = false;
    Prop(Kind.RowID)->Visible = false;
    Prop(Kind.RowInterval)->SetUnit("msec");
}

template <class TWindow> void TViewPinzInterface<TWindow>::SetDynamicID(int id) {
    if (TPropValue* item = Prop(Kind.RowID))
        item->SetValue(std::to_string(id));
}

template <class TWindow> void TViewPinzInterface<TWindow>::ReadConfig(pugi::xml_node node, TPinReadType) {
    TWindow* window = Window();
    if (!window)
        return;
    ReadLayout(*window, node);
    Prop(Kind.RowName)->SetValue(window->Caption());
    Prop(Kind.RowInterval)->SetValue(std::to_string(window->UpdateInterval()));
}

template <class TWindow> void TViewPinzInterface<TWindow>::WriteConfig(pugi::xml_node node) {
    node.append_child("ID").text().set(std::to_string(Kind.KindID).c_str());
    if (TWindow* window = Window())
        window->WriteLayout(node);
}

template <class TWindow>
TPropChangeResult TViewPinzInterface<TWindow>::PropertyChange(TPropValue* item, int index,
                                                              TPropChangeType type, void*) {
    if (index == Kind.RowAbout)
        return type == pcValueButton || type == pcDoubleClick ? crShowAbout : crSuccess;
    TPropValue* row = item ? item : Prop(index);
    if (!EditsWindow(index) || type != pcTextCommitted || !row)
        return crSuccess;
    if (TWindow* window = Window())
        ApplyRow(*window, index, row->Value);
    if (OnPropChangeResult)
        OnPropChangeResult(row, index, TPropChangeType(4), nullptr);
    return crSuccess;
}

template <class TWindow>
void TViewPinzInterface<TWindow>::ApplyRow(TWindow& window, int index, const std::string& value) {
    if (index == Kind.RowName)
        window.SetCaption(value);
    else if (index == Kind.RowInterval)
        window.SetUpdateInterval(TextToIntDef(value, Kind.IntervalDefaultMs));
}

template <class TWindow>
void TViewPinzInterface<TWindow>::ApplyLanguage(pugi::xml_node root, bool renameTitle) {
    languageNode = root;
    TWindow* window = Window();
    if (window)
        window->SetLanguage(root);
    if (renameTitle && window && !window->Texts().empty())
        Prop(Kind.RowName)->SetValue(window->Texts().front());
    languageTexts.clear();
    for (pugi::xml_node text : languageNode.child(Kind.LanguageSection).children())
        languageTexts.push_back(text.text().get());
    RenameRows();
}

template <class TWindow> void TViewPinzInterface<TWindow>::Command(TPinDevice& command) {
    TWindow* window = Window();
    if (command.Code == pcmOwnerControl) {
        if (!window)
            CreateWithoutOwner();
        return;
    }
    if (!window && !Kind.CommandsWithoutWindow)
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
    case pcmDrop:
        if (window)
            if (auto* source = PinzParam3<pcmDrop>(command))
                window->AddRows(*source);
        return;
    default:
        return;
    }
}

template <class TWindow> void TViewPinzInterface<TWindow>::Record(const TPinzSendParam& param) {
    if (param.Kind != pkDeletedSource)
        return;
    if (TWindow* window = Window())
        window->RemoveRowsOf(static_cast<TLinkIOData*>(param.Data));
}

template <class TWindow> bool TViewPinzInterface<TWindow>::DAQRun(TDaqRunType) {
    TWindow* window = Window();
    return window && window->DAQRun();
}

template <class TWindow> int TViewPinzInterface<TWindow>::DAQStop(TDaqRunType) {
    if (TWindow* window = Window())
        window->DAQStop();
    return 0;
}
