// The database chart window: fields dropped from the database list become series drawn against the
// rows' time field, or against a fixed interval from the moment of loading without one. All series
// come from one statement run on the bound source's connection once per reload and read in one
// pass: the window's own (its last period search or SQL panel statement) when it has one, else the
// source's, which no window changes. The period bar narrows the rows by time, its bounds bound in
// the form the time column holds; the time axis shows one span from the first row, stepped with the
// wheel, zoomed and scrolled. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsDBChartRows.h"
#include "ClsNodeTreeModel.h"
#include "FormChartWindowParts.h"
#include "FormRUI.h"

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QSplitter;
class QToolButton;
class QsciScintilla;
class QCPItemStraightLine;
class QCPItemText;
class QMouseEvent;
class TChartPlot;
class TSeriesGraph;

namespace lens {

class TDBModule;
class TLensTimeTicker;
class TLensTreeView;
class TProgramConfig;
class TfrmDBGraphCfg;

class TfrmDBGraph : public TFormRUI, public TChartWindowParts {
    Q_OBJECT
public:
    explicit TfrmDBGraph(QScrollArea* owner);
    ~TfrmDBGraph() override;

    void setLocals(const TTList<std::string>& texts) override;
    void TakeServices(const TWindowServices& services) override;
    void SaveLayout(pugi::xml_node ui) override;
    void LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) override;
    // A vector picture of the chart at its size, the legend opaque.
    std::unique_ptr<QPicture> GetPicture() override;
    // The picture report of the chart, with the date line.
    void btnPrintClick();
    // The image drop-down: tag 0 save to file (BMP, or PDF for the metafile choice; the extension
    // is replaced), 1 and 2 the clipboard as a bitmap and as a metafile (PDF with the bitmap).
    void SaveRunClick(int tag);
    // The save dialog's answer (name, filter index 0 bitmap, 1 PDF), for callers without a user;
    // empty name: cancelled.
    std::function<std::string(int& filterIndex)> AskSaveName;

    // The selected field nodes of a database tree as rows; with loadNow their values are read.
    void AddFields(TLensTreeView* tree, bool loadNow);
    void AddFields(const std::vector<TDAQData_Info*>& nodes, bool loadNow);
    void ClearFields();
    void DeleteSelectedFields();

    void ApplyConfig();
    // Reads the rows again and fills the row's series; false when reading failed.
    bool LoadSeries(int row);
    void ReloadAll();
    // The period bar's Search: the window's own statement, run at once and at every reload; a
    // rejected statement is reported through ShowMessage.
    void Search();
    void btnSQLClick(bool down);
    void btnSQLExecClick();
    // The settings button: the dialog, then on OK the settings applied and the rows reloaded.
    void btnSetCfgClick();

    void GetDataRange();
    double GetPageEnd() const;
    void RefreshTimeRange();
    int64_t GetScrollSteps() const;
    void ShowPage(int64_t position);
    void WheelZoom(int delta);
    void ArrangeDigitalAxes();
    void Chart1Scroll();
    void Chart1Zoom();
    void Chart1UndoZoom();
    // Moves the visible axes by a number of pixels, as a drag of the chart does.
    void PanBy(double dx, double dy);
    // Cursor modes: 0 zoom, 1 data analysis (the cursor at the middle of the time axis, moved
    // by a left press or drag).
    void SetCursorMode(int mode);
    double CursorKey() const;
    void MoveCursorTo(double key);
    // The nearest point's series title within a few pixels of a chart point, or empty.
    QString HintAt(const QPointF& pos) const;
    void YAutoScaleClick();
    void ShowTagNameClick();
    void ShowTagVisibleClick();

    int RowCount() const;
    TDAQData_Info* RowAt(int row) const;
    TSeriesGraph* SeriesOf(int row) const;
    TDBModule* BoundSource() const { return FBound; }
    const TDBChartRows& Rows() const { return FRows; }
    const std::string& LastSearchStatement() const { return FSearch.Statement; }
    const std::vector<std::string>& LastSearchValues() const { return FSearch.Values; }
    TfrmDBGraphCfg* ConfigDialog() const { return FDialog; }
    TLensTimeTicker* TimeTicker() const { return FTicker.data(); }

    // Window state.
    TDBSpan Span;
    double YMin = -50, YMax = 50;
    double FirstTime = 0, LastTime = 0;
    int FormatType = 2;
    bool PointFlag = true;
    int PointSize = 2;
    int DIAxis = 30;
    int LineWidth = 2;
    int KeyState = 0; // 0 none, 1 Ctrl, 2 Alt, 3 Shift, 4 Ctrl with Shift
    bool PointerAway = false;
    bool CaptionPending = true;
    int Tag = 0;
    std::string TimeFieldName, TableName;
    int Interval = 1;
    TDBGraphCfg Config;
    TProgramConfig* Palette = nullptr;
    // A rejected statement's message (the standard error display when not set).
    std::function<void(const std::string&)> ShowMessage;

    // Controls.
    QWidget* Panel3 = nullptr;
    QLabel* lblPeriod = nullptr;
    QCheckBox* chkStart = nullptr;
    QDateTimeEdit* dtStart = nullptr;
    QCheckBox* chkEnd = nullptr;
    QDateTimeEdit* dtEnd = nullptr;
    QToolButton* LMDSpeedButton3 = nullptr;
    QWidget* Panel2 = nullptr;
    QToolButton* btnSQL = nullptr;
    QWidget* pnlSQL = nullptr;
    QsciScintilla* smmSQL = nullptr;
    QPushButton* btnSQLExec = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* miSaveRun = nullptr;
    QAction* miBitmap1 = nullptr;
    QAction* miMetaFile1 = nullptr;
    QAction* miPrint = nullptr;
    QCPItemStraightLine* ChartTool1 = nullptr; // the data cursor
    QCPItemText* CursorLabel = nullptr;        // its annotation: the time under it
    QCPItemText* ChartTool3 = nullptr;         // the nearest point's series title
    QScrollBar* ChartScrollBar1 = nullptr;
    TNodeTreeModel* Model = nullptr;
    QMenu* pm1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* DataView1 = nullptr;
    QAction* YAutoScale1 = nullptr;
    QAction* ShowFlowTagName1 = nullptr;
    QAction* ShowFlowValue1 = nullptr;
    bool CursorActive = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list's column widths before a layout sets them.
    static constexpr int DefaultWidths[10] = {50, 20, 40, 100, 180, 70, 60, 70, 70, 80};

    void BuildControls();
    void BuildChart();
    void LoadOptions();
    void SaveOptions();
    std::vector<std::string> FieldNames() const;
    // One run of the bound statement read into rows; EDatabase when the database rejects it.
    TDBChartRows FetchRows();
    // Binds the window to a source's module; another source drops the window's own statement.
    void Bind(TDBModule* source);
    bool ReadRows();
    // Every series from the rows, then the axes and the time window.
    void ShowRows();
    void FillSeries(int row);
    void SetKeyRange(double lower, double upper);
    void ApplyLeftRange();
    void ApplyLegend();
    void UpdateKeyState(Qt::KeyboardModifiers modifiers);
    // The chart's mouse: right drag pans (a right click without a drag opens the chart menu), a
    // left press in data-analysis mode moves the cursor, the legend's check boxes show and hide.
    bool ChartMouseDown(QMouseEvent* event);
    bool ChartMouseMove(QMouseEvent* event);
    bool ChartMouseUp(QMouseEvent* event);
    void RemoveRow(int row);
    void Modified();
    uint32_t NextColour() const;

    TDBModule* FBound = nullptr;
    TDBChartRows FRows;
    TPeriodSearch FSearch; // the window's own statement (empty: the source's) and its bound values
    TfrmDBGraphCfg* FDialog = nullptr;
    QSharedPointer<TLensTimeTicker> FTicker;
    const TTList<std::string>* FTexts = nullptr;
    double FPageStart = 0;
    bool FMenuOnRelease = true; // a pan stops the chart menu of the present right click
    bool FPanning = false;
    bool FPanned = false;
    QPointF FPanFrom;
    bool FCursorDrag = false;
};

} // namespace lens
