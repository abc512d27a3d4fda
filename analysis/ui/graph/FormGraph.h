// The time-trend chart window: channels dragged from the program's trees become series drawn
// against time (host data-file, recorder and H4LS channels), rows of its own channel list, and
// stacked axes for digital channels. It pages through the data with its scroll bar, zooms, pans,
// steps the visible span with the wheel, reads values under a cursor and hands a marked time range
// to a statistics window. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsColorText.h"
#include "ClsNodeTreeModel.h"
#include "ClsTrendConfig.h"
#include "ClsTrendRules.h"
#include "FormChartWindowParts.h"
#include "FormRUI.h"

class QAction;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCPAxis;
class QCPPainter;
class QLineEdit;
class QMenu;
class QScrollBar;
class QSplitter;
class QToolButton;
class TChartPlot;
class TSeriesGraph;

namespace lens {

class TLensTimeTicker;
class TfrmGraphCfg;
class TfrmPrevReport;
class TfrmPreviewFR;
class TStackedAxes;
class TLensTreeView;
class TProgramConfig;
class TTrendListModel;

// What the window keeps per channel besides its entry: the series' keys in the order they were
// added (the calculation range counts positions in them), whether the times never decrease, and
// the range of its values (the automatic axes read it, not the million points).
struct TTrendChannel {
    std::vector<double> Keys;
    bool KeysNeverDecrease = true;
    bool RecordsNeverDecrease = true; // host channels: the record list's times
    bool Stairs = false;
    bool HasValues = false; // a value that is no gap
    double Lowest = 0, Highest = 0;
};

class TfrmGraph : public TFormRUI, public TChartWindowParts {
    Q_OBJECT
public:
    explicit TfrmGraph(QScrollArea* owner) : TfrmGraph(owner, false) {}
    ~TfrmGraph() override;

    void setLocals(const TTList<std::string>& texts) override;
    void SaveLayout(pugi::xml_node ui) override;
    void LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) override;
    std::unique_ptr<QPicture> GetPicture() override;
    void TakeServices(const TWindowServices& services) override;

    // Adds the selected channel nodes of a tree (drops and the layout reader).
    void AddChannels(TLensTreeView* source);
    void AddChannels(const std::vector<TDAQData_Info*>& nodes);
    void RemoveAllChannels();
    void DeleteSelectedChannels();
    void RefreshTimeRange();
    void ShowPage(int64_t position);
    void ArrangeDigitalAxes();

    // Cursor modes: 0 zoom, 1 data analysis, 2 calculation range.
    void SetCursorMode(int mode);
    int CursorMode() const { return FCursorMode; }
    // One wheel step by the modifier state.
    void WheelZoom(int delta);
    // The data cursor at key x.
    void ChartTool1Change(double x);
    void MoveCursorTo(double x);
    double CursorKey() const;
    // Data Calculate of the chart menu.
    void DataCalculate2Click();
    // The calculation band's start and end keys.
    double BandStart() const;
    double BandEnd() const;
    void SetBand(double start, double end);
    // The marks tip's text for the point nearest to a chart position, empty when none is near.
    std::string MarksTipAt(const QPointF& pos) const;
    // Chart menu toggles.
    void ShowTagNameClick();
    void ShowTagVisibleClick();
    void ShowPointClick();
    void YAutoScaleClick();
    void YAutoScaleRightClick();
    // The value range was given (a layout, the settings dialog, the auto-scale item): the first
    // channels no longer scale the value axis to themselves.
    void ValueRangeChosen() { FValueRangeChosen = true; }
    void LegendClicked();
    void ChartZoomed();
    void ChartUndoZoom();
    void ChartScrolled();

    const TTList<TDAQData_Info*>& Channels() const { return FChannels; }
    const TTrendChannel& ChannelData(int index) const { return *FChannelData[size_t(index)]; }
    TSeriesGraph* SeriesOf(int index) const;
    TStackedAxes& DigitalAxes() const { return *FDigital; }
    QCPAxis* MirrorAxis() const;
    TLensTimeTicker* TimeTicker() const { return FTicker.data(); }
    std::string TimeText(double key) const;

    // Image commands: the chart to a file (BMP, or PDF for the metafile choice; the extension is
    // replaced), to the clipboard as a bitmap, or as PDF data with the bitmap. False when the
    // file cannot be written.
    bool SaveImage(const std::string& path, bool metafile);
    void CopyImage(bool metafile);
    // The image drop-down (tag 0 save to file, 1 bitmap, 2 metafile to the clipboard).
    void SaveRunClick(int tag);
    // The chart's picture report: the picture under the title, the date line when asked for.
    void PrintPictureReport(const QPicture& picture, const std::string& company, bool showDate,
                            const std::string& title);
    void PrintClick();
    // The picture report window, made at the first print-out and kept with its pages.
    TfrmPreviewFR* PictureReport() const { return FReport; }
    // The settings dialog (modal); true when it closed with OK.
    bool SetCfgClick();
    // The settings after the dialog closed with OK: false when an axis limit is no number.
    bool ApplySettings(TfrmGraphCfg& dialog);

    TfrmPrevReport* PictureReportPreview() const { return FPreview; }
    // The save dialog's answer (name, filter index 0 bitmap, 1 PDF), for callers without a user;
    // empty name: cancelled.
    std::function<std::string(int& filterIndex)> AskSaveName;
    // Where a failed save is reported; unset: a message box.
    std::function<void(const std::string&)> ShowError;

    // Working state.
    int Tag = 0;
    TSpan Span;
    double LeftMin = -50, LeftMax = 50, RightMin = -50, RightMax = 50;
    double DataStart = 0, DataEnd = 0;
    int FormatIdx = 2;
    bool ShowPoints = false;
    int PointSize = 2;
    int DIAxisShare = 30;
    int LineWidth = 2;
    int KeyState = 0; // 0 none, 1 Ctrl, 2 Alt, 3 Shift, 4 Ctrl with Shift
    bool WheelBlocked = false;
    bool MouseDragOn = false;
    bool LegendMoveMode = false;
    TGraphConfig Config;
    TTList<TColor> OwnColors;
    TDataCalculate DataCalculate;
    TProgramConfig* Palette = nullptr;
    TTList<TFormRUI*>* Windows = nullptr;

    // Components.
    TTrendListModel* Model = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QMenu* pm1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* DataView1 = nullptr;
    QAction* DataCalculate1 = nullptr;
    QAction* miSaveRun = nullptr;
    QAction* miBitmap1 = nullptr;
    QAction* miMetaFile1 = nullptr;
    QAction* miPrint = nullptr;
    QAction* ShowData1 = nullptr;
    QAction* YAutoScale1 = nullptr;
    QAction* YAutoScaleRight1 = nullptr;
    QAction* ShowFlowTagName1 = nullptr;
    QAction* ShowFlowValue1 = nullptr;
    QAction* DataCalculate2 = nullptr;
    QCPItemStraightLine* ChartTool1 = nullptr; // the data cursor
    QCPItemText* ChartTool3 = nullptr;         // the marks tip
    QCPItemRect* ChartTool4 = nullptr;         // the calculation band
    QCPItemText* rectStartRange = nullptr;
    QCPItemText* rectEndRange = nullptr;
    bool CursorActive = false;
    bool BandActive = false;
    bool BandDraggable = true;

signals:
    void CursorMoved(double key);

protected:
    // vertical: time runs up the left axis and the values along the bottom axis.
    TfrmGraph(QScrollArea* owner, bool vertical);
    bool Vertical() const { return FVertical; }
    // The time axis and the value axis of the chart's orientation.
    QCPAxis* TimeAxis() const;
    QCPAxis* ValueAxis() const;
    // A chart position's coordinate along the time axis.
    double AlongTime(const QPointF& pos) const { return FVertical ? pos.y() : pos.x(); }
    // The layout's parts the vertical chart does its own way.
    struct TLayoutAxes {
        bool LeftAuto;
        bool RightAuto;
        std::string LeftTitle;
        std::string RightTitle;
    };
    virtual TLayoutAxes LayoutAxes() const;
    virtual bool WritesLegendPlace() const { return !FVertical; }
    virtual void LoadAxisBlocks(pugi::xml_node ui);
    virtual void SetAutoScaleMarks();
    virtual void SetTimeFormat(const std::string& pattern);
    virtual void ApplyLegendOfLayout();
    virtual void PlaceChannelsOnAxes();
    // The settings dialog filled from the chart; the axes, time format and lines after OK.
    void ApplyDialogTexts(TfrmGraphCfg& dialog) const;
    virtual void LoadDialog(TfrmGraphCfg& dialog);
    virtual void ApplyValueAxes();
    void ApplyTimeFormat(const std::string& pattern);
    void PlaceSeriesOnAxes();
    void ShowUsedValueAxes();
    int ListHeight() const;
    void SetListHeight(int height);

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildChart();
    void BuildMenus();
    void LoadOptions();
    void SaveOptions();
    std::string ConfigPath() const;
    void AddEntry(std::unique_ptr<TDAQData_Info> entry, std::unique_ptr<TTrendChannel> data,
                  const std::string& title, const struct TSeriesPoints& points);
    TColor NextColour() const;
    void ApplySeriesLook(TSeriesGraph* series, TColor colour) const;
    void DeleteEntryAt(int index);
    void SetKeyRange(double lower, double upper);
    void ApplyLeftRange();
    void RescaleAuto();
    void AutoScaleToggled(bool on, QCPAxis* axis, double& min, double& max, bool& automatic);
    void UpdateRangeTexts();
    void PlaceRangeText(QCPItemText* text, double x);
    void UpdateKeyState(Qt::KeyboardModifiers modifiers);
    void ChartMouseDown(QMouseEvent* event);
    void ChartMouseMove(QMouseEvent* event);
    void ChartMouseUp(QMouseEvent* event);
    void AfterDraw(QCPPainter* painter);
    void ApplyLegend();
    void EnableDataCalculate();
    QString Text(int index, const char* fallback) const;
    void Modified();

    const bool FVertical = false;
    TfrmPreviewFR* FReport = nullptr;
    TfrmPrevReport* FPreview = nullptr;
    TTList<TDAQData_Info*> FChannels;
    std::vector<std::unique_ptr<TTrendChannel>> FChannelData; // by channel index
    std::unique_ptr<TStackedAxes> FDigital;
    QSharedPointer<TLensTimeTicker> FTicker;
    const TTList<std::string>* FTexts = nullptr; // the section, kept by the language component
    int FCursorMode = 0;
    bool FMenuOnRelease = true;
    bool FValueRangeChosen = false;
    // right-button panning
    bool FPanning = false;
    bool FPanned = false;
    QPoint FPanFrom;
    // a band edge dragged: 0 none, 1 start, 2 end
    int FEdgeDrag = 0;
    // the cursor dragged in data analysis mode
    bool FCursorDrag = false;
};

// The chart's channel list over the window's entries.
class TTrendListModel : public TNodeTreeModel {
public:
    explicit TTrendListModel(TfrmGraph* window);
    ~TTrendListModel() override;

protected:
    void FreeNodeData(void* data) override;
    QVariant NodeData(const TTreeNode* node, int column, int role) const override;

private:
    TfrmGraph* FWindow;
};

} // namespace lens
