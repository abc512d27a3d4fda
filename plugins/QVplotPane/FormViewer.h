// The graph window TfrmViewer: a run-time view window that shows the live values of a list of tags
// as line series on one chart, with a menu bar above and the tag list below. Its worker reads the
// tags' data maps; everything the window shows is changed on the main thread.
//
// The window is split over several sources: FormViewer.cpp (creation, language, themes, colour
// bands, host links), FormViewerRows.cpp (the tag list and the series), FormViewerData.cpp (run,
// stop and the update from the maps), FormViewerDraw.cpp (drawing, cursor, zoom, wheel, keys and
// mouse), FormViewerConfig.cpp (the settings dialog's apply step and the design editor),
// FormViewerExport.cpp (pictures and CSV) and FormViewerLayout.cpp (the layout in the project,
// a record of ClsGraphLayout.h).
#pragma once
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsDAQRowModel.h"
#include "ClsGraphConfig.h"
#include "ClsGraphRow.h"
#include "ClsPropValue.h"
#include "ClsViewHost.h"
#include "FormRUI.h"
#include "QVClosure.h"
#include "QVViewContract.h"
#include "TTList.h"

class QAbstractItemView;
class QAction;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCPMarginGroup;
class QCPPainter;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class QTreeView;
class TChartPlot;
class TGraphWorker;
struct TGraphBatch;
struct TGraphLayout;
class TPinzQV;
class TReadMapFile;
class TfrmGraphDesignEditor;
struct TLinkIOData;
struct TIOList;
struct TPinzSendParam;
namespace pugi {
class xml_node;
}

class TfrmViewer : public TFormRUI {
    Q_OBJECT
public:
    enum TViewMode : int { vmZoom = 0, vmAnalysis = 1, vmDataDisplay = 2 };
    enum TKeyMode : int { kmNone = 0, kmCtrl = 1, kmAlt = 2, kmShift = 3, kmCtrlShift = 4 };

    explicit TfrmViewer(QWidget* owner);
    ~TfrmViewer() override;

    // TFormRUI
    std::string GetRuiCaption() const override { return Caption(); }
    void SetRuiCaption(const std::string& title) override { SetCaption(title); }

    // Data path.
    bool DAQRun();
    void DAQStop();
    bool Running() const { return FRunning; }

    // Host links.
    void SetLanguage(pugi::xml_node root);
    void SetTagTree(QAbstractItemView* tree);
    QAbstractItemView* TagTree() const;
    void SetOwnerPlugin(TPinzQV* pinz) { FHost.OwnerPlugin = pinz; }
    void SetResultClosure(TPropChangeEvent closure) { FHost.Result = closure; }
    void SetCloseRequest(TViewCloseRequest closure) { FHost.Close = closure; }
    void SetSelectNode(TViewSelectNode closure) { FHost.Select = closure; }
    void SetViewNode(void* node, QAbstractItemView* tree);
    void SelectViewNode();
    // Called when the window is activated (pressed, clicked).
    std::function<void()> OnActivate;
    // The change report to the host.
    void ReportChange();

    // Rows.
    void AddRows(QAbstractItemView* source);
    // A duplicate is added only after the user confirms (askDuplicate), or at once (a layout being read).
    TLinkIOData2* AddTagRow(TLinkIOData* record, TColor color, bool askDuplicate = true);
    bool IsAlreadyShown(TLinkIOData* record);
    TLinkIOData* FindTagByAddress(const std::string& vendor, const std::string& deviceName, int ioNumber,
                                  const std::string& address, const std::string& tagName, int level,
                                  int index, QPersistentModelIndex* node);
    void RemoveRowsOf(TLinkIOData* record);
    void RenumberRows();
    void DeleteSelectedRows();           // the Delete item and the Delete key
    void ClearRows();                    // the delete-all item
    void ResetExtremes();                // N3
    void MoveSelectedRow(int direction); // N7 (-1) and N8 (+1)
    void SetRowChecked(int row, bool checked);
    void ToggleAllRows(); // click on the header of column 0
    void SetRowColor(int row, TColor color);
    void CopyListToClipboard();
    int RowCount() const { return int(FRows.size()); }
    TLinkIOData2* Row(int i) const { return FRows[size_t(i)].get(); }
    // The series at a chart position: 0 the placeholder, then the rows' series in row order.
    QCPGraph* SeriesAt(int position) const;
    int SeriesCount() const { return int(FRows.size()) + 1; }
    std::string DevicePrefix(const TLinkIOData* record) const;
    std::string RowValueListText(const TLinkIOData2& row, int value) const {
        return ValueListText(row, value);
    }
    std::string SeriesValueListText(const QCPGraph* series, int value) const;
    TLinkIOData2* FindRowOfSeries(const QCPGraph* series) const;

    // Chart.
    void ApplyColorBands();
    void ApplyTheme(int index);
    void LayoutDigitalAxes();
    void UpdateFlowLabels();
    void ShowFlowLabels(bool on);
    void RefreshChart();
    void SetViewMode(int mode); // Zoom1Click
    // Zoom and panning of the chart (off in a design host).
    void SetChartNavigation(bool on);
    int ViewMode() const { return FViewMode; }
    void WheelZoom(int delta);
    void SetKeyMode(int mode) { FKeyMode = mode; }
    int KeyMode() const { return FKeyMode; }
    // The cursor moved to a pixel of the chart (ChartTool1Change).
    void CursorChanged(int x, int y);
    void ChartZoomed();   // Chart1Zoom
    void ChartUndoZoom(); // Chart1UndoZoom
    void ChartScrolled(); // Chart1Scroll
    // The data-display value of a series at X: the first point strictly after X whose predecessor lies
    // strictly before it; false when there is none.
    static bool ValueAtX(const QCPGraph* series, double x, double& value);
    void SetPaused(bool paused);
    bool Paused() const { return FPaused; }
    TChartPlot* Chart() const { return Chart1; }
    QCPAxisRect* MainRect() const;
    std::vector<QCPAxisRect*> DigitalRects() const { return FDigitalRects; }
    // Below the digital axes: the strip that carries the time labels (null without digital axes).
    QCPAxisRect* TimeStrip() const { return FTimeStrip; }
    // Key of a day-based date-time on the time axis (seconds of the local clock), and back.
    static double TimeKey(double dateTime);
    static double KeyTime(double key);

    // Menu buttons and options.
    void btnDrawRunClick();
    void btnSimpleXInitClick();
    void btnShowListClick();
    // The height of the tag-list panel, kept while the list is hidden.
    void SetListHeight(int height);
    int ListHeight() const { return FListHeight; }
    void btnSetCfgClick();
    void SetShowData(bool on);
    void SetShowPoint(bool on);
    void SetLeftAutoScale(bool on);
    void SetRightAutoScale(bool on);
    void SetShowTagName(bool on);
    void SetShowTagCheck(bool on);
    void SetShowFlowTagName(bool on);
    void SetShowFlowValue(bool on);
    // Applies the settings to the chart after the dialog's OK (or the layout).
    void ApplyConfig(bool recreateSeries);
    // The point marks of the series made with marks, as the settings say.
    void ApplyPointMarks();
    // Re-creates every row's series (its points are lost).
    void RecreateSeries();
    // Axis scaling and titles from the settings.
    void ApplyAxes();
    void SetTimeFormat(const std::string& format);
    std::string TimeFormat() const { return FTimeFormat; }

    // Export.
    void miSaveRunClick(int tag);
    void SaveCSV1Click();
    bool SavePicture(const std::string& path, bool bitmap);
    bool SaveCsv(const std::string& path, std::string* error = nullptr);
    // The save dialog; tests put a chooser of their own in its place. Returns the chosen name
    // (empty: cancelled) and the index of the chosen filter.
    std::function<std::string(const std::string& filter, int& filterIndex)> AskSaveName;

    // Design host (run mode 2).
    void OpenDesignEditor();
    QAbstractItemView* DesignTree() const;
    static TfrmGraphDesignEditor* DesignEditor();

    // Layout (FormViewerLayout.cpp): read into a record and applied, made as a record and written.
    void ReadLayout(pugi::xml_node node);
    void WriteLayout(pugi::xml_node node) const;
    void ApplyLayout(const TGraphLayout& layout);
    TGraphLayout Layout() const;
    // The last layout read named values that did not convert (empty when none).
    const std::string& LayoutProblems() const { return FLayoutProblems; }

    // The most points a series keeps (the oldest go first); the plug-in's MaxSeriesPoints.
    static int SeriesPointLimit;

    // Settings and state.
    TGraphConfig& Config() { return FConfig; }
    const TGraphConfig& Config() const { return FConfig; }
    int UpdateInterval() const { return FUpdateInterval.load(); }
    void SetUpdateInterval(int ms) { FUpdateInterval = ms > 0 ? ms : 1000; }
    const std::vector<std::string>& Texts() const { return FTexts; }
    bool HasText(int n) const { return n >= 0 && n < int(FTexts.size()); }
    QString Text(int n, const char* fallback) const;
    bool Blink() const { return FLook.Blink; }
    int SampleCounter() const { return FSampleCounter; }
    double XKeyMin() const;
    double XKeyMax() const;

    // Controls (named as designed).
    QWidget* pnlMenu = nullptr;
    QToolButton* btnDrawRun = nullptr;
    QToolButton* btnSaveImage = nullptr;
    QToolButton* btnSetCfg = nullptr;
    QToolButton* btnShowList = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr;
    QToolButton* btnSimpleXInit = nullptr;
    QWidget* Panel1 = nullptr;
    TChartPlot* Chart1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* pnlList = nullptr;
    QTreeView* vst = nullptr;
    TDAQRowModel* Rows = nullptr;
    QTimer* TimerAlarm = nullptr;
    QTimer* TimerUpdate = nullptr;
    QTimer* tmrFlowTag = nullptr;
    QMenu* PopupMenu2 = nullptr; // view modes
    QMenu* PopupMenu3 = nullptr; // export
    QMenu* pm1 = nullptr;        // chart options
    QMenu* RowMenu = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* DataView1 = nullptr;
    QAction* N1 = nullptr;
    QAction* ShowTagName1 = nullptr;
    QAction* ShowTagVisible1 = nullptr;
    QAction* ShowData1 = nullptr;
    QAction* ShowPoint1 = nullptr;
    QAction* YAutoScale1 = nullptr;
    QAction* RightYAxisAutoScale1 = nullptr;
    QAction* ShowFlowTagName1 = nullptr;
    QAction* ShowFlowValue1 = nullptr;
    QAction* miSaveRun = nullptr;
    QAction* miBitmap1 = nullptr;
    QAction* miMetaFile1 = nullptr;
    QAction* SaveCSV1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* N3 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QCPGraph* Series1 = nullptr;            // the placeholder series
    QCPItemStraightLine* CursorV = nullptr; // the cursor tool (ChartTool1)
    QCPItemStraightLine* CursorH = nullptr;
    QCPItemText* ChartTool2 = nullptr; // the data-display box
    bool CursorActive = false;
    bool DataBoxActive = false;
    bool WheelToList = false;
    int MouseX = 0;
    int MouseY = 0;
    std::string XReadOut;
    std::string YReadOut;

protected:
    void FramePressed() override { SelectViewNode(); }
    void BoundsChangedByUser() override { ReportChange(); }
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // FormViewer.cpp
    void BuildControls();
    void BuildMenus();
    void BuildRowMenu();
    void BuildChart();
    void InitThemes();
    void UpdateRunButton();
    void SetAutoScale(QAction* item, QCPAxis* axis, double& minimum, double& maximum, bool& automatic,
                      bool on);
    // Lays the window out now, so the chart rectangle and the panels have their sizes.
    void EnsureLaidOut();
    QColor Color(TColor c) const;
    // FormViewerRows.cpp
    QCPGraph* CreateSeries(bool showPoints, bool digital, TColor color, const std::string& title);
    QCPItemText* CreateFlowLabel(const std::string& tagName);
    void FreeRow(std::unique_ptr<TLinkIOData2> row);
    void RemoveRows(const std::vector<int>& rows);
    void PlaceFlowLabel(TLinkIOData2& row);
    void FlowLabelDragged(TLinkIOData2& row);
    TLinkIOData2* FlowLabelRow(const QCPItemText* label) const;
    std::vector<int> SelectedRows() const;
    void SelectRow(int row);
    void ClearDigitalRects();
    void SyncDigitalRanges();
    bool HandleListEvent(QEvent* event);
    bool HandleDropEvent(QEvent* event);
    // FormViewerData.cpp
    void StartWorker(bool reset);
    void StopWorker();
    void ApplyBatch(TGraphBatch& batch);
    int ApplyRecords(TLinkIOData2& row, const unsigned char* bytes, int length);
    void AddPoint(TLinkIOData2& row, double key, double value, int changeKind);
    void CapSeries(TLinkIOData2& row);
    void ClearPoints(TLinkIOData2& row);
    void TrimToWindow(TLinkIOData2& row);
    void SyncLinkState(TLinkIOData2& row);
    void AdjustXAxis();
    void InvalidateList();
    void TimerAlarmTimer();
    // FormViewerDraw.cpp
    void AfterDraw(QCPPainter* painter);
    void DrawLimitLines(QCPPainter* painter);
    void DrawDataPanel(QCPPainter* painter);
    void DrawReadOut(QCPPainter* painter);
    bool HandleChartEvent(QEvent* event);
    void ChartPressed(QMouseEvent* event);
    void ChartReleased(QMouseEvent* event);
    void ChartMoved(QMouseEvent* event);
    void ChartDoubleClicked(QMouseEvent* event);
    void ChartResized();
    void StepTimeWindow(bool up);
    void StepLeftMax(bool up);
    void ApplyTimeWindowToAxis();
    void FocusView();
    void ForwardToDesignParent(QMouseEvent* event, int type);
    bool InDesignHost() const;
    std::string DataBoxLine(const TLinkIOData2& row, double value) const;
    // FormViewerExport.cpp
    std::string ChooseFile(const std::string& filter, int& filterIndex);

    bool FRunning = false;
    TViewHostLinks FHost;
    std::unique_ptr<TReadMapFile> FMapReader;
    std::atomic<int> FUpdateInterval{1000};
    TGraphConfig FConfig;
    QPointer<QAbstractItemView> FTagTree;
    int FKeyMode = kmNone;
    std::vector<std::string> FTexts;
    bool FPaused = false;
    std::unique_ptr<TGraphWorker> FWorker;
    std::atomic<uint64_t> FGeneration{0};
    QPoint FPress;
    bool FLeftDown = false;
    bool FDeletingRows = false;
    int FSampleCounter = 0;
    int FViewMode = vmZoom;
    std::vector<std::unique_ptr<TLinkIOData2>> FRows;
    TDAQRowModel::TLook FLook;
    std::vector<QCPAxisRect*> FDigitalRects; // owned by the chart's layout
    QCPAxisRect* FTimeStrip = nullptr;       // owned by the chart's layout
    QCPMarginGroup* FMarginGroup = nullptr;
    std::vector<QCPItemRect*> FBandItems; // owned by the chart
    std::string FTimeFormat = "hh:nn:ss";
    std::string FLayoutProblems;
    bool FRefreshing = false;
    int FRightMargin = 35;
    // Panning with the right button.
    bool FPanning = false;
    bool FPanMoved = false;
    QPoint FPanStart;
    double FPanRanges[4][2] = {};
    // Dragging a flow label.
    TLinkIOData2* FDraggedLabel = nullptr;
    int FDragOffsetX = 0;
    // Digital texts longer than 3 characters were drawn in the data panel.
    bool FWideDigitalText = false;
    bool FChartNavigation = true;
    int FListHeight = PlotPane::ListDesignHeight;
};
