// The grid window TfrmGridView: a run-time view window whose grid shows chosen tags with their
// newest values, the time of their last sample and running statistics, and writes typed values and
// bits back to the devices. Its worker reads the tags' data maps; everything the grid shows is
// changed on the main thread.
//
// The window is split over several sources: FormGridView.cpp (creation, menus, language, host
// links, keys and mouse), FormGridViewData.cpp (run, stop, the update passes and the timers),
// FormGridViewRows.cpp (adding, deleting, moving, colouring, sorting and copying rows),
// FormGridViewWrite.cpp (typed values, bit writes and their answers) and FormGridViewLayout.cpp
// (the layout in the project file, a record of ClsGridLayout.h).
#pragma once
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClsGridRow.h"
#include "ClsGridRowModel.h"
#include "ClsPropValue.h"
#include "ClsViewHost.h"
#include "FormRUI.h"
#include "QVViewContract.h"

class QAbstractItemView;
class QAction;
class QMenu;
class QMouseEvent;
class QTimer;
class QTreeView;
class TGridDelegate;
class TPinzQV;
class TReadMapFile;
class TViewWorker;
struct TGridBatch;
struct TGridLayoutRecord;
struct TViewPassTime;
struct TGridRowRead;
struct TGridRowUpdate;
struct TLinkIOData;
struct TIOList;
namespace pugi {
class xml_node;
}

class TfrmGridView : public TFormRUI {
    Q_OBJECT
    // For a host (and a test) that reaches the window through its library's plug-in object only.
    Q_PROPERTY(int UpdateInterval READ UpdateInterval)
    Q_PROPERTY(bool Running READ Running)
    Q_PROPERTY(bool Connected READ Connected)
    Q_PROPERTY(int RowCount READ RowCount)
    Q_PROPERTY(int RunMode READ GetRunMode)
public:
    explicit TfrmGridView(QWidget* owner);
    ~TfrmGridView() override;

    // TFormRUI
    std::string GetRuiCaption() const override { return Caption(); }

    // Data path.
    void SetConnected();
    void StopAndDisconnect();
    bool Connected() const { return FConnected; }
    int GetRunMode() const { return RunMode; }
    bool DAQRun();
    void DAQStop();
    bool Running() const { return FLook.Running; }
    // Passes of the worker since the last run started.
    int64_t Passes() const;
    // How long the last passes took, ms, oldest first (TViewWorker::PassTimes).
    std::vector<TViewPassTime> PassTimes() const;

    // Host links.
    void SetLanguage(pugi::xml_node root);
    void SetTagTree(QAbstractItemView* tree);
    QAbstractItemView* TagTree() const;
    void SetOwnerPlugin(TPinzQV* pinz) { FHost.OwnerPlugin = pinz; }
    void SetResultClosure(TPropChangeEvent closure) { FHost.Result = closure; }
    void SetCloseRequest(TViewCloseRequest closure) { FHost.Close = closure; }
    void SetSelectNode(TViewSelectNode closure) { FHost.Select = closure; }
    void SetViewNode(void* node, QAbstractItemView* tree) { FHost.SetViewNode(node, tree); }
    void SelectViewNode();
    // The activation handler: called when the window is pressed.
    std::function<void()> OnActivate;
    // The layout-change report to the host.
    void ReportChange();

    // Rows (FormGridViewRows.cpp).
    void AddRows(QAbstractItemView* source); // a drop, and command 78
    // Appends a row for the record as a drop does, without the duplicate question.
    TLinkIOData2* AppendRow(TLinkIOData* record);
    bool IsAlreadyShown(TLinkIOData* record);
    void RemoveRowsOf(TLinkIOData* record); // host kind 83
    void RenumberRows();
    void DeleteSelectedRows();   // IO1Click and the Delete key
    void DeleteAllRows();        // IO2Click
    void MoveSelectedRowsUp();   // N3Click
    void MoveSelectedRowsDown(); // N4Click
    void ToggleShowUpdate();     // miUpdateClick
    void ResetStatistics();      // miInitValueClick
    void OnRowColour();
    void OnDefaultRowColour();
    void SetSelectedRowsColour(const QColor& color);
    void OnColumnSelect();
    void CopyToClipboard();
    // The whole grid as text: the captions of the shown columns, then one line per row, cells
    // separated by tabs.
    std::string GridText() const;
    int ColumnWidth(int column) const { return FColumnWidths[column]; }
    void HeaderClicked(int column); // vstHeaderClick
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }
    int RowCount() const { return int(FRows.size()); }
    TLinkIOData2* Row(int i) const { return FRows[size_t(i)].get(); }
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);

    // Writes (FormGridViewWrite.cpp).
    // Whether clicks on the bit boxes of the row write: a writable bit word, active, while running.
    bool TakesBitWrites(const TLinkIOData2& row) const;
    // Whether the value cell of the row takes typed text (vstEditing).
    bool CanEditValue(const TLinkIOData2& row) const;
    void ValueTyped(int row, const std::string& text); // vstNewText
    int PendingWrites() const { return int(FPendingWrites.size()); }
    // A release in the value cell of a row at a point relative to the cell (vstMouseUp).
    void ValueCellReleased(int row, QPoint inCell);
    // Writes a bit pattern to a bit-word row, built on what its pending writes send.
    void ToggleBit(int row, int bit);
    void WriteBits(int row, uint16_t value);
    // The bit editor for the bit-edit row, when a click beside the boxes or Enter asked for it.
    void OpenBitEditor(); // vstDblClick
    bool OpenBitEditorArmed() const { return FOpenBitEditor; }
    // A write answer reaches the window on the main thread.
    void WriteAnswered(uint64_t writeId, int result, const QVariant& value);

    // Layout (FormGridViewLayout.cpp): read into a record and applied, made as a record and written.
    void ReadLayout(pugi::xml_node node);
    void WriteLayout(pugi::xml_node node) const;
    void ApplyLayout(const TGridLayoutRecord& layout);
    TGridLayoutRecord Layout() const;
    const std::string& LayoutProblems() const { return FLayoutProblems; }

    // Settings and state.
    int UpdateInterval() const { return FUpdateInterval.load(); }
    void SetUpdateInterval(int ms) { FUpdateInterval = ms < 0 ? 0 : ms; }
    bool ShowUpdate() const;
    const std::vector<std::string>& Texts() const { return FTexts; }
    bool HasText(int n) const { return n >= 0 && n < int(FTexts.size()); }
    QString Text(int n, const char* fallback) const;
    bool Blink() const { return FLook.Blink; }
    const TGridRowModel::TLook& Look() const { return FLook; }

    // Controls (named as designed).
    QTreeView* vst = nullptr;
    TGridRowModel* Rows = nullptr;
    TGridDelegate* Cells = nullptr;
    QMenu* PopupMenu1 = nullptr; // rows
    QMenu* PopupMenu2 = nullptr; // header
    QAction* IO1 = nullptr;      // delete the selected rows
    QAction* IO2 = nullptr;      // delete all rows
    QAction* miUpdate = nullptr;
    QAction* miInitValue = nullptr;
    QAction* N3 = nullptr; // move up
    QAction* N4 = nullptr; // move down
    QAction* miRowColour = nullptr;
    QAction* miDefaultRowColour = nullptr;
    QAction* miColumnSelect = nullptr;
    QTimer* TimerAlarm = nullptr;
    QTimer* TimerUpdate = nullptr;

protected:
    void FramePressed() override;
    void BoundsChangedByUser() override { ReportChange(); }
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // FormGridView.cpp
    void BuildGrid();
    void BuildMenus();
    bool HandleGridKey(QKeyEvent* event);
    bool HandleGridMouse(QMouseEvent* event);
    bool InDesignHost() const;
    void ForwardToDesignParent(QMouseEvent* event, int type);
    // FormGridViewData.cpp
    void StartWorker();
    void StopWorker();
    void ApplyBatch(TGridBatch& batch);
    bool SyncLinkState(TLinkIOData2& row);
    void TimerAlarmTimer();
    void TimerUpdateTimer();
    void SetDeleteItemsEnabled(bool on);
    // FormGridViewRows.cpp
    void RemoveRows(std::vector<int> rows);
    void ShowUpdateSwitched();
    void ApplySortIndicator();
    void SetColumnWidth(int column, int width);
    // FormGridViewWrite.cpp
    // Calls the I/O's write closure with the window's answer; the write's id, 0 when nothing was sent.
    uint64_t WriteTagValue(TLinkIOData2& row, const QVariant& value, bool bits);
    void ShowWriteRefusal(const std::string& text);
    TLinkIOData2* RowById(uint64_t id) const;

    bool FConnected = false;
    TGridRowModel::TLook FLook;
    std::vector<std::unique_ptr<TLinkIOData2>> FRows;
    std::unique_ptr<TReadMapFile> FMapReader;
    std::unique_ptr<TViewWorker> FWorker;
    std::atomic<int> FUpdateInterval{1000};
    std::atomic<uint64_t> FGeneration{0};
    // The rows of the run, by slot (the worker's rows name them by slot).
    std::vector<TLinkIOData2*> FRunRows;
    QPointer<QAbstractItemView> FTagTree;
    TViewHostLinks FHost;
    std::vector<std::string> FTexts;
    uint64_t FNextRowId = 1;
    int FSortColumn = -1;
    bool FSortAscending = true;
    // Bit writes: the row the last bit click or Enter was for, and whether a double click opens the
    // bit editor for it.
    uint64_t FBitEditRow = 0;
    bool FOpenBitEditor = false;
    QPoint FPress;
    bool FLeftDown = false;
    // Writes waiting for their answer, by write id.
    struct TPendingWrite {
        uint64_t Row = 0; // row id
        bool Bits = false;
        uint16_t Value = 0; // the bit pattern written
    };
    std::map<uint64_t, TPendingWrite> FPendingWrites;
    bool FLayoutReading = false;
    // The columns' widths, kept while a column is hidden.
    int FColumnWidths[TablePane::ColumnCount] = {};
    std::string FLayoutProblems;
    uint64_t FToken = 0; // names this window to the write answers
};
