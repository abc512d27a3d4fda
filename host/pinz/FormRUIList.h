// The "Run Time Screen" tool window: the view libraries the view manager found, in two groups,
// with a search box; a double-click or Enter on a match creates a view in the project.
#pragma once
#include <QIcon>
#include <QWidget>
#include <string>
#include <vector>

#include "QVClosure.h"
#include "TTList.h"

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TRunUI;
class TSearchBar;
struct TRunPluginUI;

// The record behind each node; the node owns it.
struct TRuntimeUI {
    std::string Name; // group name, or the view's TypeText
    std::string Version;
    std::string Description;
    TRunPluginUI* PluginUI = nullptr; // the manager's entry; null for a group
    int32_t ImageIndex = -1;
    QTreeWidgetItem* Node = nullptr;
};

// Asked with an operation code before a view is created; true allows.
using TRuiPermissionHook = TClosure<bool(int code)>;

class TfrmRUIList : public QWidget {
    Q_OBJECT
public:
    static constexpr int PermissionCode = 6;
    static constexpr int NodeHeight = 34;
    static constexpr int GroupCount = 2;
    // Entries of the "RunUI" text list.
    enum TText : int {
        txCaption = 0,
        txColumnName = 2,
        txColumnVersion = 3,
        txColumnDescription = 4,
        txFirstGroup = 5,
        txSecondGroup = 6,
        txPlaceholder = 7,
    };

    explicit TfrmRUIList(QWidget* owner = nullptr);
    ~TfrmRUIList() override;

    // Applies the "RunUI" texts (kept, not owned); again on every language change.
    void SetLocals(const TTList<std::string>* texts);
    // Binds the manager and fills the list from its entries; apply the texts first.
    void SetRunUI(TRunUI* runUI);
    bool CanEdit();
    static TRuntimeUI* RecordOf(const QTreeWidgetItem* node);
    // The group nodes (0 and 1), null before the list is filled.
    QTreeWidgetItem* GroupNode(int group) const;
    QTreeWidgetItem* FirstMatch() const { return FFirstMatch; }

    TRuiPermissionHook PermissionHook; // installed by the main window; unset allows everything

    QFrame* Panel1 = nullptr;
    QWidget* LMDPanelFill1 = nullptr;
    QToolButton* btnNew = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr;
    TSearchBar* Panel2 = nullptr;
    QLineEdit* edtSearch = nullptr; // the search bar's box
    QTreeWidget* vst = nullptr;
    std::vector<QIcon> LMDPNGImageList1; // images 0 and 1 are the group icons

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::string Text(int entry) const;
    void Fill();
    int AddImage(const QPixmap& picture);
    void edtSearchChange(const QString& text);
    void edtSearchKeyDown(int key);
    void MoveMatch(int step);
    void CreateFromMatch();
    void vstDblClick();
    void ShowAll();

    TRunUI* FRunUI = nullptr;
    const TTList<std::string>* FLocals = nullptr;
    TRuntimeUI* FGroups[GroupCount] = {};
    QTreeWidgetItem* FFirstMatch = nullptr;
};
