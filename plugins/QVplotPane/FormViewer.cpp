/*
 * Builds the graph window and gives it its look: the menu bar, the chart with its cursor items,
 * the tag list, the menus and the timers. The constructor first creates the widgets, then hangs
 * menus and chart items on them, and last fills the settings, themes and axes. User actions are
 * connected here to methods that mostly live in the window's other sources. FConfig holds the
 * settings and FLook the theme handed to the list model. Language texts arrive later through
 * SetLanguage and replace the built-in captions, and visible changes to the series or axes are
 * painted through RefreshChart.
 */
#include "FormViewer.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QCloseEvent>
#include <QHeaderView>
#include <algorithm>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <pugixml.hpp>

#include "ClsChartPlot.h"
#include "ClsGradient.h"
#include "ClsGraphWorker.h"
#include "ClsReadMapFile.h"
#include "ClsTagTree.h"
#include "ClsTrace.h"
#include "ClsViewHost.h"
#include "FormGraphDesignEditor.h"
#include "QVDateTime.h"
#include "QVLocalArea.h"

namespace {

// Pictures of the run button: 0 while drawing (pause bars), 1 while paused (a play triangle).
QIcon RunPicture(int picture) {
    // The pixmap stays transparent around the shape, so the theme colour of the menu bar shows
    // through. Any number other than 0 gives the triangle.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (picture == 0) {
        p.setBrush(QColor(0x40, 0xD0, 0x40));
        p.drawRect(4, 3, 3, 10);
        p.drawRect(9, 3, 3, 10);
    } else {
        p.setBrush(QColor(0xF0, 0xA0, 0x20));
        const QPointF triangle[3] = {{4, 2}, {13, 8}, {4, 14}};
        p.drawPolygon(triangle, 3);
    }
    return QIcon(pixmap);
}

// The parent must already have a layout, because the button is added to it without a check. The
// order of the calls is the order of the buttons from left to right. The height is 2 less than the
// bar's, which leaves room for the bar's margins of 1 pixel above and below.
QToolButton* MenuButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedHeight(PlotPane::MenuHeight - 2);
    parent->layout()->addWidget(button);
    return button;
}

// The menu owns the action. The object name stays fixed while SetLanguage may replace the caption,
// so find an item by its name and not by its text.
QAction* MenuItem(QMenu* menu, const char* name, const QString& caption, bool checkable = false) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(checkable);
    return action;
}

} // namespace

namespace {
// Fallback for text txEmptyGraph, used by BuildChart before a language is loaded and by
// SetLanguage when its list is too short to hold that text.
constexpr const char* EmptyGraphHint =
    "No tags yet. Stop acquisition (Run), then drag tags from DAQ List onto the graph.";
} // namespace

TfrmViewer::TfrmViewer(QWidget* owner)
    : TFormRUI(owner), FMapReader(std::make_unique<TReadMapFile>()),
      FWorker(std::make_unique<TGraphWorker>()) {
    setObjectName("frmViewer");
    resize(300, 300);
    SetCaption("Line Graph");
    // BuildControls has to come first: BuildMenus attaches menus to its buttons, and BuildChart
    // works on its Chart1 and Rows without checking them for null.
    BuildControls();
    BuildMenus();
    BuildRowMenu();
    BuildChart();
    // Defaults of the settings; the window starts now and lasts the time window. A new graph's
    // left axis scales itself to its tags (voltages of 230, energies of thousands stay on the
    // chart); a layout read from a project sets it as it was saved.
    FConfig = TGraphConfig();
    FConfig.LeftAxisAutomatic = true;
    FLook.Theme = FConfig.Theme();
    SetTimeFormat("hh:nn:ss");
    btnSimpleXInit->hide();
    const double now = DateTimeNow();
    FConfig.SetWindowStartingNow(now);
    ApplyTimeWindowToAxis();
    SetViewMode(vmZoom);
    // setChecked emits toggled but neither clicked nor triggered, so this line and the ones below
    // set the ticks without running the connected handlers.
    btnShowList->setChecked(true);
    ShowData1->setChecked(FConfig.ShowData);
    ShowPoint1->setChecked(FConfig.ShowPoint);
    ShowTagName1->setChecked(false);
    ShowTagVisible1->setChecked(true);
    // The item starts ticked and disabled, so the user cannot untick it from the menu in this
    // state. The legend's click handler tests the tick before it hides or shows a series.
    ShowTagVisible1->setEnabled(false);
    ShowFlowTagName1->setChecked(FConfig.ShowFlowTagName);
    ShowFlowValue1->setChecked(FConfig.ShowFlowTagValue);
    // The value is an addition to the flow label's tag name, so its item can be chosen only while
    // tag names are on.
    ShowFlowValue1->setEnabled(FConfig.ShowFlowTagName);
    // The theme list must be filled before ApplyTheme runs. ApplyTheme replaces a bad index by 0
    // and then reads that entry, so an empty list would be read out of range.
    InitThemes();
    ApplyTheme(FConfig.ThemeIndex);
    ApplyAxes();
    ShowBuiltControls();
}

TfrmViewer::~TfrmViewer() {
    OnPosChanged = nullptr;
    // Acquisition stops before the rows and the map reader go away, so that no update can reach a
    // row that has been freed.
    DAQStop();
    FConfig.Bands.clear();
    FDeletingRows = false;
    while (!FRows.empty()) {
        // The row leaves FRows before it is freed, so code that walks the list during FreeRow does
        // not meet a half-destroyed row. Taking rows from the back keeps the positions of the
        // others unchanged.
        std::unique_ptr<TLinkIOData2> row = std::move(FRows.back());
        FRows.pop_back();
        FreeRow(std::move(row));
    }
    FMapReader.reset();
    delete DesignEditor();
}

// Stacks a menu bar of fixed height above a vertical splitter with the chart panel on top and the
// list panel below. Widgets, model and timers have Qt parents that delete them, so the pointers
// kept in the class own nothing.
void TfrmViewer::BuildControls() {
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlMenu = new QWidget(ClientArea());
    pnlMenu->setObjectName("pnlMenu");
    pnlMenu->setFixedHeight(PlotPane::MenuHeight);
    pnlMenu->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(pnlMenu);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->setSpacing(2);
    btnDrawRun = MenuButton(pnlMenu, "btnDrawRun", {});
    btnDrawRun->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnDrawRun->setIcon(RunPicture(0));
    connect(btnDrawRun, &QToolButton::clicked, this, [this] { btnDrawRunClick(); });
    btnSaveImage = MenuButton(pnlMenu, "btnSaveImage", QString::fromUtf8("\uC774\uBBF8\uC9C0 \uC800\uC7A5"));
    // With InstantPopup a press opens the menu at once, so the button needs no click handler. The
    // menu itself is attached in BuildMenus.
    btnSaveImage->setPopupMode(QToolButton::InstantPopup);
    btnSetCfg = MenuButton(pnlMenu, "btnSetCfg", QString::fromUtf8("\uC124\uC815"));
    connect(btnSetCfg, &QToolButton::clicked, this, [this] { btnSetCfgClick(); });
    btnShowList = MenuButton(pnlMenu, "btnShowList", QString::fromUtf8("\uBAA9\uB85D"));
    btnShowList->setCheckable(true);
    connect(btnShowList, &QToolButton::clicked, this, [this] { btnShowListClick(); });
    LMDSpeedButton1 = MenuButton(pnlMenu, "LMDSpeedButton1", {});
    LMDSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    btnSimpleXInit = MenuButton(pnlMenu, "btnSimpleXInit", "X Axis Init");
    connect(btnSimpleXInit, &QToolButton::clicked, this, [this] { btnSimpleXInitClick(); });
    // The stretch follows the last button and takes the spare width, which keeps the buttons
    // packed at the left. A button added after this line would end up at the right edge.
    bar->addStretch(1);
    layout->addWidget(pnlMenu);

    Splitter1 = new QSplitter(Qt::Vertical, ClientArea());
    Splitter1->setObjectName("Splitter1");
    // Without this a drag of the handle could shrink a panel to nothing; now the list stops at its
    // minimum height.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(3);
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName("Panel1");
    auto* chartLayout = new QVBoxLayout(Panel1);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    Chart1 = new TChartPlot(Panel1);
    chartLayout->addWidget(Chart1);
    pnlList = new QWidget(Splitter1);
    pnlList->setObjectName("pnlList");
    pnlList->setMinimumHeight(PlotPane::ListMinHeight);
    auto* listLayout = new QVBoxLayout(pnlList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    vst = new QTreeView(pnlList);
    vst->setObjectName("vst");
    vst->setRootIsDecorated(false);
    vst->setUniformRowHeights(true);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setAllColumnsShowFocus(true);
    vst->setAcceptDrops(true);
    vst->viewport()->setAcceptDrops(true);
    // Rows can be dropped on the list but not dragged out of it.
    vst->setDragDropMode(QAbstractItemView::DropOnly);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst->setStyleSheet("QTreeView::item { height: 20px; } QTreeView { gridline-color: gray; }");
    Rows = new TDAQRowModel(FRows, FLook, this);
    vst->setModel(Rows);
    // Widths can be set only once the model is in place, because the header has no sections before
    // that and ignores the calls.
    for (int i = 0; i < PlotPane::ColumnCount; ++i)
        vst->setColumnWidth(i, PlotPane::ColumnWidths[i]);
    vst->header()->setSectionsClickable(true);
    vst->header()->setStretchLastSection(false);
    listLayout->addWidget(vst);
    // The order fixes the splitter's indexes: 0 is the chart and 1 the list. The stretch factors,
    // the sizes and the splitterMoved handler below depend on it.
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(pnlList);
    // When the window grows or shrinks, the chart takes the difference and the list keeps its
    // height as far as it can.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({200, PlotPane::ListDesignHeight});
    layout->addWidget(Splitter1, 1);

    connect(Rows, &TDAQRowModel::RowCheckChanged, this, [this](int row, bool checked) {
        vst->clearFocus();
        SetRowChecked(row, checked);
    });
    // A click on column 0 switches the rows together; the digital axes are laid out again after a
    // click on any column.
    connect(vst->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0)
            ToggleAllRows();
        LayoutDigitalAxes();
    });
    // Connected after the design widths have been set, so those are not reported as a change.
    // Later width changes made by code, such as the widening in SetLanguage, do reach the host.
    connect(vst->header(), &QHeaderView::sectionResized, this, [this] { ReportChange(); });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        // The signal comes from moving the handle and not from setSizes, so the stored height is
        // the one the user chose. If the splitter reports no second size, the old height stays.
        FListHeight = Splitter1->sizes().value(1, FListHeight);
        ReportChange();
    });
    // For a scroll area the position is given in viewport coordinates, so it has to be mapped
    // through the viewport; mapping it through the tree would be off by the header's height.
    connect(vst, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& pos) { RowMenu->popup(vst->viewport()->mapToGlobal(pos)); });
    connect(vst, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == 1 && !FRunning)
            SetRowColor(index.row(), -1);
    });
    // The filter sits on both objects because key events go to the tree while mouse and drop
    // events go to its viewport.
    vst->installEventFilter(this);
    vst->viewport()->installEventFilter(this);

    // No timer is started here. TimerAlarm repeats every second, while the other two fire once per
    // start. Starting a single-shot timer that is still running begins its interval again, so
    // several requests within 100 ms lead to one RefreshChart.
    TimerAlarm = new QTimer(this);
    TimerAlarm->setInterval(1000);
    connect(TimerAlarm, &QTimer::timeout, this, [this] { TimerAlarmTimer(); });
    TimerUpdate = new QTimer(this);
    TimerUpdate->setInterval(100);
    TimerUpdate->setSingleShot(true);
    connect(TimerUpdate, &QTimer::timeout, this, [this] { RefreshChart(); });
    tmrFlowTag = new QTimer(this);
    tmrFlowTag->setInterval(10);
    tmrFlowTag->setSingleShot(true);
    connect(tmrFlowTag, &QTimer::timeout, this, [this] {
        UpdateFlowLabels();
        RefreshChart();
    });
}

void TfrmViewer::BuildMenus() {
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    // An action group is exclusive by default, so ticking one mode unticks the others.
    auto* modes = new QActionGroup(PopupMenu2);
    Zoom1 = MenuItem(PopupMenu2, "Zoom1", QString::fromUtf8("\uD655\uB300/\uCD95\uC18C \uBAA8\uB4DC"), true);
    DataView1 = MenuItem(PopupMenu2, "DataView1",
                         QString::fromUtf8("\uB370\uC774\uD130 \uBD84\uC11D \uBAA8\uB4DC"), true);
    N1 = MenuItem(PopupMenu2, "N1", QString::fromUtf8("\uB370\uC774\uD130 \uD45C\uC2DC"), true);
    // The counter is captured by value and becomes the view mode, so the items must be listed in
    // the order of TViewMode: Zoom1 gets 0 (vmZoom), DataView1 gets 1 (vmAnalysis) and N1 gets 2
    // (vmDataDisplay).
    int tag = 0;
    for (QAction* item : {Zoom1, DataView1, N1}) {
        modes->addAction(item);
        connect(item, &QAction::triggered, this, [this, tag] { SetViewMode(tag); });
        ++tag;
    }
    LMDSpeedButton1->setMenu(PopupMenu2);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    miSaveRun = MenuItem(PopupMenu3, "miSaveRun", QString::fromUtf8("\uD30C\uC77C\uB85C \uC800\uC7A5"));
    miBitmap1 = MenuItem(PopupMenu3, "miBitmap1",
                         QString::fromUtf8("\uD074\uB9BD\uBCF4\uB4DC\uC5D0 \uC800\uC7A5(Bitmap)"));
    miMetaFile1 = MenuItem(PopupMenu3, "miMetaFile1",
                           QString::fromUtf8("\uD074\uB9BD\uBCF4\uB4DC\uC5D0 \uC800\uC7A5(MetaFile)"));
    SaveCSV1 = MenuItem(PopupMenu3, "SaveCSV1", "Save CSV");
    connect(miSaveRun, &QAction::triggered, this, [this] { miSaveRunClick(0); });
    connect(miBitmap1, &QAction::triggered, this, [this] { miSaveRunClick(1); });
    connect(miMetaFile1, &QAction::triggered, this, [this] { miSaveRunClick(2); });
    connect(SaveCSV1, &QAction::triggered, this, [this] { SaveCSV1Click(); });
    btnSaveImage->setMenu(PopupMenu3);

    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    ShowTagName1 = MenuItem(pm1, "ShowTagName1", "Show TagName Panel", true);
    ShowTagVisible1 = MenuItem(pm1, "ShowTagVisible1", "Show Tag CheckBox", true);
    ShowData1 = MenuItem(pm1, "ShowData1", "ShowData", true);
    ShowPoint1 = MenuItem(pm1, "ShowPoint1", "Show Point", true);
    YAutoScale1 = MenuItem(pm1, "YAutoScale1", "Left Y Auto Scale", true);
    RightYAxisAutoScale1 = MenuItem(pm1, "RightYAxisAutoScale1", "Right Y Auto Scale", true);
    ShowFlowTagName1 = MenuItem(pm1, "ShowFlowTagName1", "Show Flow TagName", true);
    ShowFlowValue1 = MenuItem(pm1, "ShowFlowValue1", "Show Flow Value", true);
    // For a checkable item, triggered passes the state after the click. It is not emitted by
    // setChecked, so a handler can correct a tick without being called again.
    connect(ShowTagName1, &QAction::triggered, this, [this](bool on) { SetShowTagName(on); });
    connect(ShowTagVisible1, &QAction::triggered, this, [this](bool on) { SetShowTagCheck(on); });
    connect(ShowData1, &QAction::triggered, this, [this](bool on) { SetShowData(on); });
    connect(ShowPoint1, &QAction::triggered, this, [this](bool on) { SetShowPoint(on); });
    connect(YAutoScale1, &QAction::triggered, this, [this](bool on) { SetLeftAutoScale(on); });
    connect(RightYAxisAutoScale1, &QAction::triggered, this, [this](bool on) { SetRightAutoScale(on); });
    connect(ShowFlowTagName1, &QAction::triggered, this, [this](bool on) { SetShowFlowTagName(on); });
    connect(ShowFlowValue1, &QAction::triggered, this, [this](bool on) { SetShowFlowValue(on); });
}

void TfrmViewer::BuildRowMenu() {
    RowMenu = new QMenu(this);
    RowMenu->setObjectName("RowMenu");
    // The office look of the row menu.
    RowMenu->setStyleSheet(OfficeMenuStyle());
    Delete1 = MenuItem(RowMenu, "Delete1", "Delete");
    Clear1 = MenuItem(RowMenu, "Clear1", "Delete");
    RowMenu->addSeparator();
    N3 = MenuItem(RowMenu, "N3", "Delete");
    RowMenu->addSeparator();
    N7 = MenuItem(RowMenu, "N7", QString::fromUtf8("\uD655\uC7A5\uD558\uAE30"));
    N8 = MenuItem(RowMenu, "N8", QString::fromUtf8("\uD655\uC7A5\uD558\uAE30"));
    N7->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    N8->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    // With this context a key fires the action only when the widget it was added to, here the
    // menu, has the focus. The menu still shows the shortcut, but Ctrl+Up and Ctrl+Down pressed in
    // the list do not come through these actions.
    N7->setShortcutContext(Qt::WidgetShortcut);
    N8->setShortcutContext(Qt::WidgetShortcut);
    connect(Delete1, &QAction::triggered, this, [this] { DeleteSelectedRows(); });
    connect(Clear1, &QAction::triggered, this, [this] { ClearRows(); });
    connect(N3, &QAction::triggered, this, [this] { ResetExtremes(); });
    connect(N7, &QAction::triggered, this, [this] { MoveSelectedRow(-1); });
    connect(N8, &QAction::triggered, this, [this] { MoveSelectedRow(+1); });
}

void TfrmViewer::BuildChart() {
    Chart1->setNoAntialiasingOnDrag(true);
    Chart1->setPlottingHint(QCP::phFastPolylines, true);
    // Series stay out of the legend unless they are added explicitly. This has to be set before
    // the first addGraph below, or the placeholder would get a legend entry.
    Chart1->setAutoAddPlottableToLegend(false);
    Chart1->setMouseTracking(true);
    Chart1->setAcceptDrops(true);
    ShowEmptyHint(Chart1, Rows, Text(PlotPane::txEmptyGraph, EmptyGraphHint));
    // Axis rectangles placed under the main one touch it without a gap.
    Chart1->plotLayout()->setRowSpacing(0);
    QCPAxisRect* rect = Chart1->axisRect();
    // Rectangles that join this group share the widest left and right margin, so their time axes
    // line up even when their value labels differ in width.
    FMarginGroup = new QCPMarginGroup(Chart1);
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, FMarginGroup);
    // These are lower limits only: the automatic margins still grow when the axis labels need more
    // room.
    rect->setMinimumMargins(QMargins(15, 5, FRightMargin, 0));
    auto ticker = QSharedPointer<TTimeAxisTicker>::create(Chart1->xAxis);
    ticker->setTimeZone(QTimeZone::utc()); // keys are seconds of the local clock
    Chart1->xAxis->setTicker(ticker);
    Chart1->yAxis2->setVisible(false);
    Chart1->xAxis2->setVisible(false);
    Chart1->legend->setVisible(false);
    Chart1->legend->setBrush(QColor(0, 0, 0, 0));
    Chart1->legend->setBorderPen(QPen(QColor(128, 128, 128)));
    // Index 0 of the main rectangle's inset layout is the chart's own legend.
    rect->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    // The placeholder takes position 0, so the series of the rows count from 1; SeriesCount adds
    // one to the number of rows for it.
    Series1 = Chart1->addGraph(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    CursorV = new QCPItemStraightLine(Chart1);
    CursorH = new QCPItemStraightLine(Chart1);
    for (QCPItemStraightLine* line : {CursorV, CursorH}) {
        line->setPen(QPen(Qt::white));
        line->setClipAxisRect(rect);
        line->setVisible(false);
        line->setSelectable(false);
        // Positions in pixels keep the cursor lines where the mouse put them when the axis ranges
        // change under them.
        for (QCPItemPosition* p : line->positions())
            p->setType(QCPItemPosition::ptAbsolute);
    }
    ChartTool2 = new QCPItemText(Chart1);
    ChartTool2->setObjectName("ChartTool2");
    ChartTool2->position->setType(QCPItemPosition::ptAbsolute);
    ChartTool2->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    ChartTool2->setTextAlignment(Qt::AlignLeft);
    ChartTool2->setColor(Qt::white);
    QLinearGradient grey(0, 0, 0, 1);
    // In object mode the gradient's coordinates run from 0 to 1 over the box, so the shading fits
    // whatever size the text gives it.
    grey.setCoordinateMode(QGradient::ObjectMode);
    grey.setColorAt(0, QColor(0x80, 0x80, 0x80));
    grey.setColorAt(1, QColor(0x40, 0x40, 0x40));
    ChartTool2->setBrush(QBrush(grey));
    ChartTool2->setPen(QPen(QColor(0xA0, 0xA0, 0xA0)));
    ChartTool2->setPadding(QMargins(6, 4, 6, 4));
    // The box may extend past the axis rectangle, so text near the edge is not cut off there.
    ChartTool2->setClipToAxisRect(false);
    ChartTool2->setSelectable(false);
    ChartTool2->setVisible(false);
    Chart1->ZoomAxes = {Chart1->xAxis, Chart1->yAxis, Chart1->yAxis2};
    Chart1->OnAfterDraw = [this](QCPPainter* painter) { AfterDraw(painter); };
    // One callback serves both directions: true reports a zoom, false its undoing.
    Chart1->OnZoom = [this](bool zoomed) {
        if (zoomed)
            ChartZoomed();
        else
            ChartUndoZoom();
    };
    // The main time axis leads. Zooming, panning and scrolling all change its range, so this one
    // connection is enough to bring the digital axes along.
    connect(Chart1->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { SyncDigitalRanges(); });
    // The flow labels follow the newest values at every paint, once the axes have their places.
    connect(Chart1, &QCustomPlot::afterLayout, this, [this] {
        // A label being dragged is left alone, or a repaint would pull it from under the mouse.
        // The signal comes after the layout and before the drawing, so labels moved here appear in
        // the same paint.
        if (ShowFlowTagName1->isChecked() && !FDraggedLabel)
            UpdateFlowLabels();
    });
    connect(Chart1, &QCustomPlot::legendClick, this,
            [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
                // A click on the legend's empty area delivers a null item, and the cast then gives
                // null as well, so nothing is toggled.
                auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
                if (!entry || !ShowTagVisible1->isChecked())
                    return;
                entry->plottable()->setVisible(!entry->plottable()->visible());
                LayoutDigitalAxes();
                ReportChange();
            });
    Chart1->installEventFilter(this);
}

QCPAxisRect* TfrmViewer::MainRect() const {
    return Chart1->axisRect(0);
}

QColor TfrmViewer::Color(TColor c) const {
    return QvColor(c);
}

// The fallback serves only for a number outside the loaded list. A text that is present but empty
// is returned empty.
QString TfrmViewer::Text(int n, const char* fallback) const {
    return HasText(n) ? QString::fromStdString(FTexts[size_t(n)]) : QString::fromUtf8(fallback);
}

void TfrmViewer::InitThemes() {
    FConfig.Themes = BuiltInThemes();
}

// Paints the chart, the menu bar and the list in the colours of one theme. An index out of range,
// such as -1, selects theme 0. The index is not stored here, so a caller that wants to keep the
// choice has to set FConfig.ThemeIndex itself.
void TfrmViewer::ApplyTheme(int index) {
    if (index < 0 || index >= int(FConfig.Themes.size()))
        index = 0;
    const TQVGraphTheme& theme = FConfig.Themes[size_t(index)];
    FLook.Theme = theme;
    const QColor background = Color(theme.Background), text = Color(theme.Text), grid = Color(theme.Grid);
    Chart1->setBackground(QBrush(background));
    for (QCPAxisRect* rect : Chart1->axisRects())
        rect->setBackground(QBrush(background));
    QPalette menu = pnlMenu->palette();
    menu.setColor(QPalette::Window, background);
    pnlMenu->setPalette(menu);
    const QString buttons =
        QString("QToolButton { color: %1; background: transparent; border: none; padding: 0 4px; }"
                "QToolButton:hover { color: %1; border: 1px solid %1; }"
                "QToolButton:checked { border: 1px solid %1; }")
            .arg(text.name());
    // btnDrawRun is left out because it shows an icon with colours of its own and no text.
    for (QToolButton* button : {btnSaveImage, btnSetCfg, btnShowList, LMDSpeedButton1, btnSimpleXInit})
        button->setStyleSheet(buttons);
    // This loop covers the rectangles of the digital axes too, which is why their own colours are
    // put back after it.
    for (QCPAxisRect* rect : Chart1->axisRects()) {
        for (QCPAxis* axis : rect->axes()) {
            axis->setBasePen(QPen(text));
            axis->setTickPen(QPen(text));
            axis->setSubTickPen(QPen(text));
            axis->setTickLabelColor(text);
            axis->setLabelColor(text);
            axis->grid()->setPen(QPen(grid, 0, Qt::DotLine));
            // Without this the grid line at zero would be drawn with a pen of its own and stand
            // out from the theme's dotted lines.
            axis->grid()->setZeroLinePen(Qt::NoPen);
        }
    }
    // The digital axes keep their series colours.
    for (QCPAxisRect* rect : FDigitalRects) {
        QCPAxis* axis = rect->axis(QCPAxis::atLeft);
        // value(0) gives null for an axis without a series; such an axis keeps the theme's text
        // colour.
        if (auto* graph = axis->graphs().value(0)) {
            axis->setBasePen(QPen(graph->pen().color()));
            axis->setTickPen(QPen(graph->pen().color()));
            axis->setTickLabelColor(graph->pen().color());
        }
    }
    Chart1->legend->setTextColor(text);
    QPalette list = vst->palette();
    list.setColor(QPalette::Base, Color(theme.ListBackground));
    list.setColor(QPalette::Text, text);
    vst->setPalette(list);
    Rows->AllChanged();
    RefreshChart();
}

// Rebuilds the band items from FConfig.Bands. It does not replot, so the caller has to refresh the
// chart to show the result.
void TfrmViewer::ApplyColorBands() {
    // removeItem also deletes the item, so the pointers in FBandItems are invalid until the list
    // is cleared.
    for (QCPItemRect* item : FBandItems)
        Chart1->removeItem(item);
    FBandItems.clear();
    for (const TQVColorBand& band : FConfig.Bands) {
        auto* item = new QCPItemRect(Chart1);
        item->setObjectName("ColorBand");
        // This layer lies below the grid and the series, so a band does not cover them.
        item->setLayer("background");
        QCPAxis* valueAxis = band.Axis == 1 ? Chart1->yAxis2 : Chart1->yAxis;
        item->setClipAxisRect(MainRect());
        item->setClipToAxisRect(true);
        item->setSelectable(false);
        for (QCPItemPosition* p : {item->topLeft, item->bottomRight}) {
            p->setAxes(Chart1->xAxis, valueAxis);
            p->setAxisRect(MainRect());
            // Across, the band is placed by ratio, from 0 to 1, and so fills the width at any time
            // range. Upwards it uses axis values, so it moves and scales with the left or right
            // axis.
            p->setTypeX(QCPItemPosition::ptAxisRectRatio);
            p->setTypeY(QCPItemPosition::ptPlotCoords);
        }
        // Start and Stop may come in either order: 80 and 20 give a top of 80 and a bottom of 20,
        // just as 20 and 80 do.
        item->topLeft->setCoords(0, std::max(band.Start, band.Stop));
        item->bottomRight->setCoords(1, std::min(band.Start, band.Stop));
        QColor color = Color(band.Color);
        // Transparent is a percentage: 0 gives alpha 255, 30 gives 255 * 70 / 100 = 178 and 100
        // gives 0. The clamp catches values outside that range, for instance 120, which would give
        // -51.
        color.setAlpha(std::clamp(255 * (100 - band.Transparent) / 100, 0, 255));
        item->setPen(Qt::NoPen);
        item->setBrush(QBrush(color));
        FBandItems.push_back(item);
    }
}

void TfrmViewer::SetLanguage(pugi::xml_node root) {
    ApplyViewCharset(vst, GetLocalArea());
    // A text's number is its position among the section's children, so an empty element still has
    // to be counted to keep the numbers after it right.
    FTexts.clear();
    for (pugi::xml_node text : root.child(PlotPane::LanguageSection).children())
        FTexts.push_back(text.text().get());
    // If the section is missing or empty, the captions stay as they are.
    if (FTexts.empty())
        return;
    SetCaption(FTexts[0]);
    FHost.RepaintViewNode();
    // Entry 0 belongs to column 1. Column 2 takes text 49, and from column 3 on the text number
    // equals the column number. Column 0 gets no caption from the language.
    const int columnTexts[8] = {2, 49, 3, 4, 5, 6, 7, 8};
    for (int column = 1; column <= 8; ++column) {
        const int n = columnTexts[column - 1];
        if (!HasText(n))
            continue;
        QString caption = Text(n, "");
        if (column == 4)
            caption += " hh:mm:ss:msec";
        Rows->SetHeader(column, caption);
        // A column narrower than its caption widens to show it whole.
        vst->setColumnWidth(column,
                            std::max(vst->columnWidth(column), vst->header()->sectionSizeHint(column)));
    }
    const std::pair<QToolButton*, int> buttons[] = {{btnSetCfg, 9}, {btnShowList, 10}, {btnSaveImage, 34}};
    for (const auto& [button, n] : buttons)
        if (HasText(n))
            button->setText(Text(n, ""));
    const std::pair<QAction*, int> items[] = {{Zoom1, 12},
                                              {DataView1, 13},
                                              {N1, 46},
                                              {Delete1, 38},
                                              {Clear1, 37},
                                              {N3, 36},
                                              {N7, 47},
                                              {N8, 48},
                                              {miSaveRun, 39},
                                              {miBitmap1, 40},
                                              {miMetaFile1, 41},
                                              {SaveCSV1, 97},
                                              {ShowPoint1, 24},
                                              {ShowData1, 35},
                                              {ShowTagName1, 42},
                                              {ShowTagVisible1, 43},
                                              {ShowFlowTagName1, 44},
                                              {ShowFlowValue1, 45},
                                              {YAutoScale1, 65},
                                              {RightYAxisAutoScale1, 69}};
    for (const auto& [item, n] : items)
        if (HasText(n))
            item->setText(Text(n, ""));
    // Set again because the hint may now exist in the new language.
    ShowEmptyHint(Chart1, vst->model(), Text(PlotPane::txEmptyGraph, EmptyGraphHint));
    // Runs last, when the three mode items already carry their new texts; the mode itself does not
    // change.
    SetViewMode(FViewMode);
}

void TfrmViewer::SetTagTree(QAbstractItemView* tree) {
    FTagTree = tree;
}

// The window does not own the tree. The guarded pointer turns null when the tree is destroyed, so
// callers must expect null.
QAbstractItemView* TfrmViewer::TagTree() const {
    return FTagTree.data();
}

void TfrmViewer::SetViewNode(void* node, QAbstractItemView* tree) {
    FHost.SetViewNode(node, tree);
}

void TfrmViewer::SelectViewNode() {
    FHost.SelectViewNode(this);
}

void TfrmViewer::ReportChange() {
    FHost.ReportChange();
}

// Rescales the automatic axes and repaints at once. Rescaling and painting run handlers of this
// window, so the flag stops a nested call from starting a second replot; such a call is dropped
// and not queued.
void TfrmViewer::RefreshChart() {
    if (FRefreshing)
        return;
    FRefreshing = true;
    // An automatic axis keeps scaling itself to what is shown.
    if (FConfig.LeftAxisAutomatic)
        Chart1->yAxis->rescale(true);
    if (FConfig.RightAxisAutomatic)
        Chart1->yAxis2->rescale(true);
    Chart1->replot(QCustomPlot::rpImmediateRefresh);
    FRefreshing = false;
}

void TfrmViewer::UpdateRunButton() {
    btnDrawRun->setIcon(RunPicture(FPaused ? 1 : 0));
    // An icon cannot be asked which picture it shows, so the property holds the same number for
    // code that needs to read the button's state.
    btnDrawRun->setProperty("Picture", FPaused ? 1 : 0);
}

void TfrmViewer::closeEvent(QCloseEvent* event) {
    // The host deletes the view; the window stays until then.
    event->ignore();
    FHost.RequestClose();
}

// Day 25569 becomes key 0 and a day is 86400 seconds, so 25570.5 gives 1.5 * 86400 = 129600. No
// time zone is applied: the local clock's time goes in unchanged, and the ticker must therefore
// show keys as UTC or the labels would be shifted.
double TfrmViewer::TimeKey(double dateTime) {
    return (dateTime - 25569.0) * 86400.0;
}

// The exact reverse of TimeKey: 129600 / 86400 + 25569 gives 25570.5 again. The two constants must
// stay the same in both methods.
double TfrmViewer::KeyTime(double key) {
    return key / 86400.0 + 25569.0;
}
