// "DAQ List": the host's tag list. Tags are the device I/Os the user chose for monitoring and
// logging, shown in two groups with thirteen columns, counted by signal type in a filter tree beside
// them, searched, sorted, edited in place and handed to the property grid, where they are renamed,
// given units, expressions and script variables, and written to. The window announces removed tags
// to the views, the HMI tool and the main window, keeps the DAQList element of the project, and
// binds the three tag add-on libraries. Tag operations are in FormDAQListTags.cpp. Main thread only.
#pragma once
#include <QPersistentModelIndex>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "ClsTagListPort.h"
#include "QVClosure.h"
#include "QVDeviceTree.h"
#include "QVSortCycle.h"
#include "TTList.h"
#include "QVLinkIOData.h"
#include "_HPinDevice.h"

class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TClsValueList;
class TfrmLogData;
class TLogFileStream;
class TPinUtil;
class TQVHMITool;
class TRunUI;
class TSearchBar;
class TTagListModel;
class TTagProperties;
struct TProjectInfo;
struct TTagRow;

class TfrmDAQList : public QWidget, public TTagListPort {
    Q_OBJECT
public:
    static constexpr int UserRightDelete = 5;
    // The add-on libraries, below the program folder.
    static constexpr const char* AdvancedTagLibrary = "____Tools\\QV_AdvancedTag.dll";
    static constexpr const char* DbEditorLibrary = "Tools\\QVdbEditor.dll";
    static constexpr const char* MbEditorLibrary = "Tools\\QVmbEditor.dll";
    // Kinds of the filter rows.
    enum TFilterKind : int {
        fkAll = 0,
        fkHeader = 1,
        fkAnalog = 2,
        fkDigital = 3,
        fkString = 4,
        fkVideo = 5
    };

    explicit TfrmDAQList(QWidget* owner = nullptr);
    ~TfrmDAQList() override;

    // ---- wiring by the main window
    void SetMessages(TqzTrace* messageLog);
    void SetLanguageNodes(pugi::xml_node first, pugi::xml_node second);
    void SetLocals(const TTList<std::string>& texts);
    void SetConnect(bool connected) override;
    void SetDAQRun(bool running) override;
    void SetHMITool(TQVHMITool* tool) override { FHMITool = tool; }
    void SetRunModePtr(int32_t* runMode);
    void SetRunUI(TRunUI* runUI) override { FRunUI = runUI; }
    // The property panel's grid, its caption edit and its status panel.
    void SetPropertyGrid(TClsValueList* grid, QLineEdit* caption, QWidget* statusPanel) override;
    // The project window's property rows (the tenth goes to the Modbus-editor add-on).
    void SetProjectRows(TPropList* rows) override { FProjectRows = rows; }

    // ---- the tag list
    // Adds a tag below Standard Tags: 1 added, 0 already listed (nothing else happens).
    int AddTag(TLinkIOData* source);
    bool IsTagInList(const TLinkIOData* source) const;
    // Removes the first tag of each group that stands for the record's I/O; 1.
    int RemoveTagOfIO(TLinkIOData* source);
    void Delete1Click();
    void Clear1Click();
    void miAllSelectClick();
    // false: a new or closed project, every tag goes without asking; true: nothing.
    void SetNew(bool keep) override;
    void RecountTags();
    // The device tree's closures: a port got a new name (the reported object, any pointer), a
    // node's address changed, and a repaint.
    void OnPortRenamed(void* port);
    void OnNodeAddressChanged(TLinkData* node);
    void RepaintTags(void* sender = nullptr);
    // The project's DAQList element and the add-ons' part of UserTag.
    void SaveTags(pugi::xml_node project, pugi::xml_node userTag) override;
    void LoadTags(pugi::xml_node project, pugi::xml_node userTag) override;
    // The selected row in the property grid.
    void ShowTagProperties(const QModelIndex& index);
    // The DAQ-tools menu's item: the advanced-tag add-on's own adding.
    void miUserTagClick();

    // Closures for the I/O list, the HMI tool and the device tree.
    TAddTagEvent AddTagEntry() override;
    TAddTagEvent RemoveTagEntry() override;
    TClosure<void(void*)> PortRenamedEntry() override;
    TClosure<void(TLinkData*)> AddressChangedEntry() override;
    TClosure<void(void*)> RepaintEntry() override;

    // ---- the log (FormDAQListLog.cpp): starts, stops, splits and snapshots logging
    // on the devices of the tag rows. Its state (project information, storage mode, file type, the
    // file being written) is the logger's.
    int StartLogThread(int32_t mode, const std::string& text, TLogStateEvent callback) override;
    std::unique_ptr<TLogFileStream> CreateLogFile(const std::string& fileName);
    // Code 18 to the devices of a group (TTagListModel::StandardGroup, AdvancedGroup).
    void SendLogCommand(int32_t command, int group);
    void SendLogCommandStream(int32_t command, int group);
    // The temporary folders of the run mode (SetRunModePtr first).
    void SetTempDir();
    TDAQLogger& Logger() override { return *FLogger; }
    TfrmLogData& LogData() { return *FLogData; }

    TTagListModel& Model() { return *FModel; }
    TTagProperties& Properties() { return *FProperties; }
    QTreeView* Tree() const { return vst; }
    QWidget* TreeWidget() const override;
    bool Connected() const { return FConnected; }
    bool Running() const { return FRunning; }
    int32_t ScriptCounter() const { return FScriptCounter; }
    const TTList<std::string>& Texts() const { return FTexts; }
    TPinUtil* AdvancedTag() const { return FAdvancedTag.get(); }
    TPinUtil* MbEditor() const { return FMbEditor.get(); }
    TPinUtil* DbEditor() const { return FDbEditor.get(); }
    // The counts of the filter rows All, Analog, Digital, String and Video.
    int FilterCount(int row) const { return row >= 0 && row < 5 ? FFilterCounts[row] : 0; }

    // Controls, named as designed.
    QToolButton* Panel1 = nullptr; // the strip that folds the filter tree
    QSplitter* Splitter1 = nullptr;
    QTreeWidget* vst2 = nullptr;
    QTreeView* vst = nullptr;
    QToolButton* btnAllSelect = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnClear = nullptr;
    QToolButton* btnAddTag = nullptr;
    QToolButton* btnDDEServer = nullptr;
    QToolButton* btnDAQTools = nullptr;
    QToolButton* btnSearchIcon = nullptr;
    TSearchBar* Panel2 = nullptr;
    QLineEdit* edtSearch = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* miAllSelect = nullptr;
    QMenu* PopupMenuTools = nullptr;
    QAction* miUserTag = nullptr;
    QTreeWidgetItem* FilterRows[5] = {}; // All, Analog, Digital, String, Video

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void BuildFilterTree();
    void BindAddOns();
    QString Text(int entry, const char* designed) const;
    void ApplyTexts();
    // Removes one row: default name, in-list flag cleared, the views told; the HMI tool and the
    // main window when asked.
    void RemoveRow(TTagRow* row, bool tellTool, bool tellMain);
    void AfterRemoval();
    void PublishCounts();
    void ShowCounts();
    void SelectAllFilter();
    void vst2Change();
    void vstHeaderClick(int column);
    void CopySelection();
    void edtSearchChange(const QString& text);
    void ShowEverything();
    void ScrollToLater(const TTagRow* row);
    void EnableEditing();
    void readProjectIOProperty(int group, pugi::xml_node element);
    bool EditExpressions(TIOList& io);
    void SendToAddOn(TPinUtil* addOn, int code, void* param1, void* param2, void* param3);
    void BuildLog();
    std::vector<TLogTarget> LogRows(int group) const;

    std::unique_ptr<TTagListModel> FModel;
    std::unique_ptr<TTagProperties> FProperties;
    std::unique_ptr<TPinUtil> FAdvancedTag;
    std::unique_ptr<TPinUtil> FDbEditor;
    std::unique_ptr<TPinUtil> FMbEditor;
    std::unique_ptr<TfrmLogData> FLogData;
    std::unique_ptr<TDAQLogger> FLogger; // goes before the log-data window it writes into
    TTList<std::string> FTexts;
    TRunUI* FRunUI = nullptr;
    TQVHMITool* FHMITool = nullptr;
    TqzTrace* FMessages = nullptr;
    TPropList* FProjectRows = nullptr;
    int32_t* FRunMode = nullptr;
    pugi::xml_node FLanguageNodes[2];
    int32_t FScriptCounter = 0;
    bool FConnected = false;
    bool FRunning = false;
    TSortCycle FSort;
    QPersistentModelIndex FScrollTarget;
    bool FScrollPending = false;
    int FFilterCounts[5] = {};
    bool FCountsPending = false;
};
