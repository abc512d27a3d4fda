// The project window: the open project as a tree (the project, its work spaces with the view windows
// placed in them, the project tools), the project's properties on the host's property grid, the
// project tools, the automatic stop and restart of a run, and the project window's part of the
// project file. The properties page and the window are in FormProject.cpp, the project file's part
// in FormProjectFile.cpp, a new project, the tools and the run state in FormProjectTools.cpp, the
// tree's handlers, views and work spaces in FormProjectTree.cpp. Main thread only.
#pragma once
#include <QBuffer>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsAutoRestart.h"
#include "ClsProjectWindowPort.h"
#include "ClsPropValue.h"
#include "QVProject.h"
#include "QVViewContract.h"
#include "ClsCSVRule.h"
#include "_HPinDevice.h"

class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QTreeView;
class TClsLocals;
class TClsValueList;
class TPinUtil;
class TProjectTreeModel;
class TRunUI;
class TScheduleLink;
class TWorkSpaceManager;
class TqzTrace;
struct TProjectNode;

using TProjectClock = std::function<QDateTime()>;

class TfrmProject : public QWidget, public TProjectWindowPort {
    Q_OBJECT
public:
    // Entries of the "Project" text list.
    enum TText : int {
        txCaption = 0,
        txDelete = 1,
        txDefaultName = 2,
        txWorkSpaces = 3,
        txHiddenFirst = 4,
        txHiddenSecond = 5,
        txColumnType = 15,
        txColumnStatus = 44,
        txColumnFile = 11,
        txRuleCaption = 18,
        txRuleGroup = 19,
        txRuleReset = 20,
        txOk = 21,
        txCancel = 22,
        txFolder = 28,
        txCreateFolder = 29,
        txShow = 30,
        txShowText = 31,
        txShowIcon16 = 32,
        txShowIcon32 = 33,
        txEmptyFolder = 34,
        txScheduleSummary = 37,
        txDeleteWorkSpace = 51,
        txFileType = 12,
        txRuleSample = 73, // the name-rule dialog's sample label and its two file types
        txQdfFile = 74,
        txCsvFile = 75,
    };
    // Rows of the property page.
    enum TRow : int {
        rowGeneral = 0,
        rowName = 1,
        rowCompany = 2,
        rowWorker = 3,
        rowDescription = 4,
        rowDataFile = 5,
        rowDataFolder = 6,
        rowNameRule = 7,
        rowCsvRule = 8,
        rowRealtimeLog = 9,
        rowScheduleCategory = 10,
        rowSchedule = 11,
        rowScheduleApply = 12,
        rowRunCategory = 13,
        rowRunMode = 14,
        rowLayout = 15,
        rowAutoCategory = 16,
        rowRunStopDay = 17,
        RowCount = 18
    };
    // The project tools, in list order: caption and library below the program folder.
    struct TToolEntry {
        const char* Caption;
        const char* Library;
    };
    static const TToolEntry ToolTable[11];
    static constexpr int RestartTickMs = 5000;
    static constexpr int ShowTextMode = 0;

    explicit TfrmProject(QWidget* owner = nullptr);
    ~TfrmProject() override;

    // ---- set by the main window at start-up
    void SetRunModePtr(int32_t* runMode);
    void SetPropertyPanel(TClsValueList* grid, QLineEdit* caption) override;
    void SetRunUI(TRunUI* runUI) override;
    void SetWorkSpaceManager(TWorkSpaceManager* manager) override;
    void SetShowMode(int32_t* mode);
    void SetMessages(TqzTrace* messageLog) { FMessageLog = messageLog; }
    void SetDAQListTree(QWidget* tree) override { FDAQListTree = tree; }
    void SetLanguageNode(pugi::xml_node node);
    // The Project texts (kept as a copy); Main text 75 names the first work space.
    void SetLocals(const TTList<std::string>& texts);
    void SetScheduleTexts(const TTList<std::string>* texts) { FScheduleTexts = texts; }
    // The tag list's active CSV time rule, which the window keeps current.
    void SetCsvRule(TQVCSVRule* rule) override;
    // The schedule behind rows 11 and 12 and the Schedule element (by default the project's log
    // schedule, TLogScheduleLink).
    void SetScheduleLink(std::unique_ptr<TScheduleLink> link);
    TScheduleLink& Schedule() override { return *FSchedule; }
    // The clock of the restart timer (by default the system's).
    void SetClock(TProjectClock clock) { FClock = std::move(clock); }

    // ---- the project
    TProjectInfo* GetProjectInfo() const override;
    // Starts from an empty project; with clearOnly it stops after emptying.
    void SetNew(bool clearOnly) override;
    // path: the caller's file name (kept by reference; views added later are told it), or null.
    void SaveProjectFile(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                         pugi::xml_node workSpace, pugi::xml_node uiList) override;
    void LoadProjectFile(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                         pugi::xml_node workSpace, TDeskLayoutEvent onDeskLayout,
                         pugi::xml_node uiList) override;
    void SaveProjectPart(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                         pugi::xml_node workSpace) override;
    void SaveViewsPart(pugi::xml_node uiList) override;
    void LoadProjectPart(const std::string* path, pugi::xml_node general, pugi::xml_node userTag,
                         pugi::xml_node workSpace, TDeskLayoutEvent onDeskLayout) override;
    void LoadViewsPart(pugi::xml_node uiList) override;
    QBuffer& LayoutStream() override { return FLayoutStream; }
    int32_t DeskLayout() const { return FDeskLayout; }

    // ---- properties
    TPropChangeResult OnChangeProp(TPropValue* item, int index, TPropChangeType type, void* buff);
    void ShowProjectInfo();
    std::string GetCsvTimeRuleText() const;
    void ShowScheduleSummary();
    void LoadConfigRules();
    void SaveConfigRules();
    TPropList& PropList() override { return FRows; }
    const TQVCSVRule& GlobalCsvRule() const { return FGlobalRule; }
    bool UsesGlobalCsvRule() const { return FUseGlobalRule; }
    const std::vector<std::string>& NameTemplates() const { return FTemplates; }

    // ---- run state
    void SetConnect(bool on) override;
    void SetDAQRun(bool on) override;
    void RunStopTimer1Timer();
    bool Running() const { return FRunning; }
    QTimer* RestartTimer() const { return RunStopTimer1; }

    // ---- tools
    void SendDelDAQSource(intptr_t id) override;
    const std::vector<std::unique_ptr<TPinUtil>>& Tools() const { return FTools; }

    // ---- tree, views, work spaces
    void ShowNodeProperties(TProjectNode* node);
    void vstDblClick(TProjectNode* node);
    void OnRuiAdded(TPinzQV* view, int registerFlag);
    void OnRuiActive(void* data);
    void OnRuiRename(const std::string& title);
    bool CanEditRui(int) { return true; }
    // The close request of a view (code 29; reason: the keep flag); the view goes on the next timer tick.
    void RequestClose(void* view, int keep);
    void TimerClosePinTimer();
    void btnDelClick();
    // Whether tags dragged from source may drop on the node at pos of the tree's viewport.
    bool vstDragOver(QObject* source, const QPoint& pos) const;
    void vstDragDrop(QObject* source, const QPoint& pos);
    void AddWorkSpaceNode(QScrollArea* box, const std::string& name);
    void RenameWorkSpace(const std::string& name);
    void DelWorkSpace(QScrollArea* box);
    void ResetWorkSpaces(const std::string& name, bool keep);
    void SelectFirst() override;
    void RepaintRuiPanels();
    void GetRuiExtent(int tag, int& right, int& bottom) const;
    void AlignStep();
    void AlignVertical();
    void AlignHorizontal();
    bool QueryPermission(int) override { return true; }
    bool QueryLogin() { return false; }
    void ShowUserManager() {}
    // The display mode: 0 text, 1 small icons, 2 large icons.
    void ApplyShowMode(int mode);

    QTreeView* Tree() const { return vst; }
    TProjectTreeModel& Model() const { return *FModel; }
    QPushButton* DeleteButton() const { return btnDel; }
    QToolButton* ShowButton() const { return btnShow; }
    QMenu* DisplayMenu() const { return PopupMenu1; }
    QMenu* TreeMenu() const { return FTreeMenu; }
    QScrollArea* CurrentBox() const { return FCurrentBox; }
    void SetCurrentBox(QScrollArea* box) { FCurrentBox = box; }
    TProjectNode* ProjectNode() const;
    TProjectNode* WorkSpacesNode() const;
    // The work-space nodes in the order of the manager's work spaces.
    std::vector<TProjectNode*> WorkSpaceNodes() const;
    TProjectNode* SelectedNode() const;
    void Select(TProjectNode* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void ViewWindowMoved(QWidget* window);

private:
    // FormProject.cpp
    void BuildForm();
    void BuildPropertyList();
    TPropValue* AddRow(TPropType kind, const char* name, int category = 0);
    std::string Text(int entry) const;
    void ApplyRowTexts();
    void ShowProjectPage();
    void Notify();
    void SetActiveRule(const TQVCSVRule& rule);
    std::string NameRuleShown() const;
    void RunDataFolderDialog(TPropValue* item);
    bool RunNameRuleDialog(TPropValue* item); // true when accepted
    void RunCsvRuleDialog(TPropValue* item);
    void MakeImages();

    // FormProjectTools.cpp
    void UnloadTools(const char* where);
    void LoadTools();
    bool LoadTool(int index, TTList<TPinzQV*>& listA, TTList<TPinzQV*>& listB);
    void RefreshCaption(TPinUtil& tool, bool always);
    void RefreshFileText(TPinUtil& tool);
    TPinDevice SendTool(TPinzQV* object, int code, void* p1 = nullptr, void* p3 = nullptr);
    bool ToolChecking(TProjectNode* node, bool checked);
    int AddIcon(const QPixmap* icon);
    void BuildNewTree();

    // FormProjectTree.cpp
    TPinDevice SendView(TPinzQV* view, int code, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr,
                        std::string text = {});
    void FreeNode(TProjectNode* node);
    void RemoveView(TProjectNode* node, bool notifyOwner);
    TProjectNode* WorkSpaceNodeOf(int index) const;
    TProjectNode* ViewNodeOfWindow(const QWidget* window) const;
    std::vector<QWidget*> ArrangedWindows(QScrollArea*& box) const;
    void AlignWindows(std::vector<QRect> (*cells)(int, QSize));
    // Run mode 8: the host block with the box, the window it answers registered; else the block
    // with the UI element (withBlock) or no argument.
    void ConnectView(TPinzQV* view, QScrollArea* box, pugi::xml_node_struct* ui, bool withBlock);
    void Arrange(const std::vector<QRect>& cells, const std::vector<QWidget*>& windows, QScrollArea* box);
    void AttachWindow(TProjectInfo& record, QWidget* window, QScrollArea* box);
    // Moves a view window that just opened off the places of the work space's other windows.
    void CascadeNewWindow(QWidget* window);
    void NumberWindowStack();
    void RestackWindows();
    static QWidget* DockPanelOf(QScrollArea* box);
    void KeepPopup(TProjectInfo& record, const TPinDevice& answer);
    void vstContextMenu(const QPoint& at);
    void ParkViewWindows();

    // Widgets.
    QWidget* pnlTop = nullptr;
    QPushButton* btnDel = nullptr;
    QToolButton* btnShow = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* miShowText = nullptr;
    QAction* miShowIcon16 = nullptr;
    QAction* miShowIcon32 = nullptr;
    QTreeView* vst = nullptr;
    TProjectTreeModel* FModel = nullptr;
    QTimer* RunStopTimer1 = nullptr;
    QTimer* TimerClosePin = nullptr;
    QMenu* FTreeMenu = nullptr; // the selected view's own menu; not owned

    // Pictures: the tree's two lists and the menu mark.
    std::vector<QPixmap> FLargeImages;
    std::vector<QPixmap> FSmallImages;
    QPixmap FMenuMark;

    // Host objects (not owned).
    int32_t FOwnRunMode = 0;
    int32_t* FRunMode = &FOwnRunMode;
    int32_t FOwnShowMode = 2;
    int32_t* FShowMode = &FOwnShowMode;
    QPointer<TClsValueList> FGrid; // the property window's grid, which may go first at the close
    QLineEdit* FPanelCaption = nullptr;
    TRunUI* FRunUI = nullptr;
    TWorkSpaceManager* FWorkSpaces = nullptr;
    QScrollArea* FCurrentBox = nullptr;
    TqzTrace* FMessageLog = nullptr;
    QWidget* FDAQListTree = nullptr;
    pugi::xml_node FLanguageNode;
    const TTList<std::string>* FScheduleTexts = nullptr;
    TQVCSVRule* FActiveRule = nullptr;

    // Texts and properties.
    TTList<std::string> FTexts;
    TPropList FRows;
    std::vector<std::string> FTemplates; // "1. value", ... from TempleteNameRule
    std::string FDefaultName;            // the default name last applied
    TQVCSVRule FGlobalRule;
    TQVCSVRule FOwnRule;
    bool FUseGlobalRule = true;
    int32_t FDeskLayout = 0;
    QBuffer FLayoutStream;
    const std::string* FProjectPath = nullptr; // the project file object's current file name
    std::unique_ptr<TScheduleLink> FSchedule;

    // Run state.
    bool FConnected = false;
    bool FRunning = false;
    bool FTimerStopping = false; // the stop in progress comes from the restart timer
    TAutoRestart FRestart;
    TProjectClock FClock;

    // Tools.
    std::vector<std::unique_ptr<TPinUtil>> FTools;
    TProjectToolBlock FToolBlock;

    // Views and close requests.
    TPinzQV* FClosingView = nullptr;
    int FClosingKeep = 0;
    TViewCloseRequest FCloseEvent;
    TViewSelectNode FSelectEvent;
};
