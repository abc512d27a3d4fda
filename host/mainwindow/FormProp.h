// The property panel: the value grid showing the property list of whatever was selected elsewhere
// (a device-tree node, a device-library model, an I/O-list channel). For a device-tree node the
// plug-in owns the rows and answers every edit through its PropertyChange; lists of the windows are
// shown read-only. A bar of mask and user-group buttons appears when the selected plug-in offers it.
#pragma once
#include <QWidget>
#include <string>

#include "ClsPropListEntry.h"
#include "ClsPropertyPort.h"
#include "ClsPropValue.h"
#include "TTList.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TClsValueList;
class TDeviceXMLData;
class TPinzQV;
class TqzTrace;
struct TLinkData;
struct TUnitMenuInfo;

class TfrmProp : public QWidget, public TPropertyPort {
    Q_OBJECT
public:
    // Entries of the "Property" texts.
    enum TText : int { txCaption = 0, txMask = 12, txUserGroup = 13 };
    // Answer of command 5 that shows the rows without a change handler.
    static constexpr int32_t ReadOnlyAnswer = 3;
    static constexpr const char* Indent = "   ";

    explicit TfrmProp(QWidget* owner = nullptr);
    ~TfrmProp() override;

    // The device tree's selection handler: a node record, or null when no plug-in node is selected.
    void OnSelect_MySystemNode(QWidget* tree, TLinkData* node);
    // The device tree's node-added handler: the plug-in fills the status line, the grid and the name.
    void ShowNodeProperties(int value, TLinkData* node);
    // A list of a window, shown read-only; no entry or no list empties the panel.
    void ShowPropertyList(const TPropListEntry* entry, TPropList* list);
    // The device library's details: "vendor >> product" and its rows.
    void ShowLibraryDetails(TDeviceXMLData* header, TPropList* details);
    // A project is cleared: the shown node is forgotten and the grid emptied.
    void ForgetNode() override;
    // The device tree frees a node: forgotten when it is the one shown (or its plug-in's rows are).
    void ForgetFreedNode(TLinkData* node);
    // Empties the grid and the caption.
    void Clear();
    // The shown rows changed under the grid (a plug-in's report, a dialog): painted anew, the
    // selected row's editor included.
    void RefreshRows(void* sender);
    void SetTexts(const TTList<std::string>& texts);
    void SetColor(const QColor& colour);
    void SetMessages(TqzTrace* messageLog) { FMessageLog = messageLog; }

    // Closures of the windows that show their lists here.
    TShowPropertyListEvent ShowPropertyListEntry() override;
    TNodeSelectEvent NodeSelectEntry() override;
    TNodeAddedEvent NodeAddedEntry() override;
    TNodeFreeEvent NodeFreeEntry() override;
    TDetailsEvent LibraryDetailsEntry() override;
    TTreeModifiedEvent RowsChangedEntry() override;

    TClsValueList* Grid() const override { return FGrid; }
    QLineEdit* CaptionEdit() const override { return edtDevice; }
    QWidget* StatusPanel() const override;
    TLinkData* ShownNode() const { return FSelectedNode; }
    const TUnitMenuInfo* MaskRecord() const { return FMaskRecord; }

    QWidget* Panel1 = nullptr;
    QLineEdit* edtDevice = nullptr;
    QWidget* pnlProp = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* pnlStatus = nullptr;
    QWidget* pnlUnitMask = nullptr;
    QPushButton* btnMask = nullptr;
    QPushButton* btnUserGroup = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    // Shows rows; a plug-in given answers the edits, else the grid refuses them.
    void ShowRows(TPropList* rows, TPinzQV* handler);
    void ShowMaskBar(bool show);
    void MaskButtonClick(bool userGroup);
    static std::string NodeCaption(const TLinkData& node);

    TClsValueList* FGrid = nullptr; // owned through pnlProp
    TTList<std::string> FTexts;
    TLinkData* FSelectedNode = nullptr;         // borrowed from the device tree
    TPinzQV* FShownPinz = nullptr;              // the plug-in whose rows the grid shows
    const TUnitMenuInfo* FMaskRecord = nullptr; // borrowed from the plug-in
    TqzTrace* FMessageLog = nullptr;
};
