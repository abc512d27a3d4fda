// The time-trend chart window: its controls, its options, its channels and their series, the
// data range, paging and the digital axes.
#include "FormGraph.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsFileNames.h"
#include "ClsGradient.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "ClsProgramConfig.h"
#include "ClsTrace.h"
#include "ClsTrendSeries.h"
#include "FormChartWindowParts.h"
#include "FormDAQList.h"
#include "FormLensPrevReport.h"
#include "FormPreviewFR.h"
#include "QVPaths.h"
#include "ClsWindowWidgets.h"

namespace lens {

namespace {

// Builds the time-trend chart window and runs its channels from the drop of a node to the drawn
// line. One class serves both orientations: TimeAxis and ValueAxis pick the plot axis, and most
// code goes through them. The list model, FChannels and FChannelData describe the same channels in
// the same order, so adding and deleting must change all three together. After such a change the
// digital axes are arranged first, then RefreshTimeRange finds the data range, sets the first page
// and sizes the scroll bar, whose positions ShowPage turns into axis ranges.
struct TGraphColumn {
    const char* Caption;
    int Width; // 0: the default
    Qt::Alignment Align;
};
// The position in this table is the column number used by NodeData and the headers, so a new
// column also needs the array size and the model's column count raised.
constexpr TGraphColumn GraphColumns[10] = {
    {"No", 30, Qt::AlignLeft},         {"색상", 40, Qt::AlignLeft},   {"파일이름", 100, Qt::AlignLeft},
    {"태그 이름", 100, Qt::AlignLeft}, {"종류", 0, Qt::AlignHCenter}, {"단위", 60, Qt::AlignHCenter},
    {"최소", 80, Qt::AlignRight},      {"최대", 80, Qt::AlignRight},  {"시간", 100, Qt::AlignHCenter},
    {"데이터", 80, Qt::AlignRight},
};

} // namespace

// ---- channel list model

TTrendListModel::TTrendListModel(TfrmGraph* window) : TNodeTreeModel(10, window), FWindow(window) {}

// Clearing has to happen in this destructor: by the time the base destructor runs, FreeNodeData of
// this class can no longer be reached.
TTrendListModel::~TTrendListModel() {
    Clear();
}

// Frees what a list row owns: its series, its host channel copy and the entry. Recorder and H4LS
// objects are only referred to by the entry and are left to their owner.
void TTrendListModel::FreeNodeData(void* data) {
    auto* entry = static_cast<TDAQData_Info*>(data);
    if (!entry)
        return;
    // The chart owns its graphs, so the series is removed through the chart, which deletes it;
    // without a chart there is nothing left to remove.
    if (auto* series = static_cast<TSeriesGraph*>(entry->Series); series && FWindow->Chart1)
        FWindow->Chart1->removeGraph(series);
    // The host channel is reached through the entry, so it goes first; for the other kinds this
    // deletes null, which does nothing.
    delete entry->HostChannel();
    delete entry;
}

QVariant TTrendListModel::NodeData(const TTreeNode* node, int column, int role) const {
    const auto* entry = Record<TDAQData_Info>(node);
    if (!entry)
        return {};
    if (role == Qt::DisplayRole) {
        // Rows count from 0 and the list from 1, so row 0 is passed as 1. The cursor state and the
        // time pattern go in too, which makes the text depend on the current mode.
        const std::string text = TrendCell(*entry, column, RowOf(node) + 1, FWindow->CursorActive,
                                           FWindow->TimeTicker()->Pattern().toStdString());
        return QString::fromStdString(text);
    }
    if (role == Qt::BackgroundRole && column == 1)
        return QBrush(QvColor(int32_t(entry->Colour)));
    // The column indexes GraphColumns directly and must therefore lie between 0 and 9.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(GraphColumns[column].Align | Qt::AlignVCenter);
    return {};
}

// ---- the window

TfrmGraph::TfrmGraph(QScrollArea* owner, bool vertical) : TFormRUI(owner), FVertical(vertical) {
    setObjectName(vertical ? QStringLiteral("frmVerticalGraph") : QStringLiteral("frmGraph"));
    if (vertical) {
        LeftMin = 0;
        LeftMax = 100;
    }
    // 1. window kind; the focus edit out of sight
    WindowType = wtGraph;
    // The controls come first, because the menus attach to the list and the buttons, and the chart
    // setup works on the pane made here.
    BuildControls();
    BuildMenus();
    BuildChart();
    Edit1->move(-100, -100);
    // 2. working defaults are the members' initial values; 3. the time axis
    TimeAxis()->setRange(-50, 50);
    ValueAxis()->setRange(LeftMin, LeftMax);
    if (!vertical)
        Chart1->yAxis2->setRange(RightMin, RightMax);
    // The stacked axes take over the time range just set.
    FDigital->SyncKeys();
    // 4. its title from the design pattern (the time axis running up carries the time of day)
    if (vertical)
        FTicker->SetPattern(QStringLiteral("hh.nn.ss"));
    TimeAxis()->setLabel(QString::fromStdString(TimeAxisTitle(FTicker->Pattern().toStdString())));
    if (vertical)
        ValueAxis()->setLabel(QStringLiteral("Value"));
    // 5. the options
    LoadOptions();
    // Set after LoadOptions, which fills ShowPoints. Setting the check mark does not emit
    // triggered, so ShowPointClick does not run.
    ShowPoint1->setChecked(ShowPoints);
    // 6. the legend follows the two menu items
    ApplyLegend();
    // 7. the legend's place into the settings
    Config.LegendPosition = vertical ? 0 : 3;
    Config.LegendCustom = false;
    // 8. zoom mode, tools off
    SetCursorMode(0);
    if (vertical)
        resize(660, 487 + CaptionHeight());
    else
        resize(744, 431 + CaptionHeight());
}

// Time runs up the left axis in the vertical window and along the bottom axis otherwise; ValueAxis
// returns the other one of the pair.
QCPAxis* TfrmGraph::TimeAxis() const {
    return FVertical ? Chart1->yAxis : Chart1->xAxis;
}

QCPAxis* TfrmGraph::ValueAxis() const {
    return FVertical ? Chart1->xAxis : Chart1->yAxis;
}

TfrmGraph::~TfrmGraph() {
    // The preview lets go of the report before the report goes.
    delete FPreview;
    delete FReport;
    // The nodes free the entries and their series while the chart is still there.
    if (Model)
        Model->Clear();
}

void TfrmGraph::BuildControls() {
    QWidget* client = Client();
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(BuildToolBar(client));
    // the scroll bar under a time axis that runs across, right of one that runs up
    BuildChartPane(client, FVertical, nullptr);
    Model = new TTrendListModel(this);
    std::vector<std::pair<QString, int>> columns;
    for (const auto& c : GraphColumns)
        columns.emplace_back(QString::fromUtf8(c.Caption), c.Width);
    BuildLineList(client, column, Model, columns, this);
    // The target node and the drop place are ignored, so dropped channels are appended at the end
    // wherever they land.
    vst->OnDragDrop = [this](TLensTreeView* source, TTreeNode*, TDropPlace) { AddChannels(source); };
    vst->installEventFilter(this);

    // Runs when the user moves the bar. RefreshTimeRange blocks this signal and makes the same two
    // calls itself.
    connect(sbData, &QScrollBar::valueChanged, this, [this](int position) {
        ShowPage(position);
        ChartScrolled();
    });
    ConnectListButton(this, [this] { Modified(); });
    connect(btnDelCh, &QToolButton::clicked, this, &TfrmGraph::DeleteSelectedChannels);
    connect(LMDSpeedButton2, &QToolButton::clicked, this, &TfrmGraph::RemoveAllChannels);
    // The series is restyled from the colour held in the entry, so the list cell and the line show
    // the same one.
    ConnectColourPick(this, Model, [this](TDAQData_Info& entry, const QColor&) {
        if (auto* series = static_cast<TSeriesGraph*>(entry.Series))
            ApplySeriesLook(series, TColor(entry.Colour));
    });
}

void TfrmGraph::BuildMenus() {
    PopupMenu1 = new QMenu(this);
    Delete1 = NamedMenuItem(PopupMenu1, "Delete1", QStringLiteral("Delete"));
    connect(Delete1, &QAction::triggered, this, &TfrmGraph::DeleteSelectedChannels);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vst, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(vst->viewport()->mapToGlobal(pos)); });

    PopupMenu2 = new QMenu(this);
    // An action group is exclusive by default, so checking one mode unchecks the others.
    auto* modes = new QActionGroup(this);
    Zoom1 = NamedMenuItem(PopupMenu2, "Zoom1", QStringLiteral("확대/축소 모드"), true);
    DataView1 = NamedMenuItem(PopupMenu2, "DataView1", QStringLiteral("데이터 분석 모드"), true);
    DataCalculate1 =
        NamedMenuItem(PopupMenu2, "DataCalculate1", QStringLiteral("Data Calculate Range"), true);
    // Hidden, yet still a member of the group, so the mode can be set and the numbering below
    // keeps its place for it.
    DataView1->setVisible(false);
    int tag = 0;
    for (QAction* a : {Zoom1, DataView1, DataCalculate1}) {
        modes->addAction(a);
        // The actions get 0, 1 and 2 in list order, the values SetCursorMode takes. The number is
        // copied for the lambda, as tag goes on counting.
        const int mode = tag++;
        connect(a, &QAction::triggered, this, [this, mode] { SetCursorMode(mode); });
    }
    Zoom1->setChecked(true);
    LMDSpeedButton1->setMenu(PopupMenu2);
    // Only the arrow part opens the menu; the button itself still gives an ordinary click.
    LMDSpeedButton1->setPopupMode(QToolButton::MenuButtonPopup);

    const TImageMenu image = MakeImageMenu(this, btnSaveImage, [this](int tag) { SaveRunClick(tag); });
    PopupMenu3 = image.Menu;
    miSaveRun = image.SaveRun;
    miBitmap1 = image.Bitmap;
    miMetaFile1 = image.MetaFile;
    miPrint = image.Print;
    connect(btnPrint, &QToolButton::clicked, this, &TfrmGraph::PrintClick);
    connect(btnSetCfg, &QToolButton::clicked, this, [this] { SetCfgClick(); });

    pm1 = new QMenu(this);
    ShowTagName1 = NamedMenuItem(pm1, "ShowTagName1", QStringLiteral("Show TagName Panel"), true);
    ShowTagVisible1 = NamedMenuItem(pm1, "ShowTagVisible1", QStringLiteral("Show Tag CheckBox"), true);
    pm1->addSeparator();
    ShowData1 = NamedMenuItem(pm1, "ShowData1", QStringLiteral("ShowData"), true);
    ShowData1->setVisible(false);
    ShowPoint1 = NamedMenuItem(pm1, "ShowPoint1", QStringLiteral("Show Point"), true);
    // The item belongs to the value axis, which is the X axis when time runs up.
    YAutoScale1 = NamedMenuItem(
        pm1, "YAutoScale1",
        FVertical ? QStringLiteral("X Auto Scale") : QStringLiteral("Y Auto Scale - Left"), true);
    YAutoScaleRight1 = NamedMenuItem(pm1, "YAutoScaleRight1", QStringLiteral("Y Auto Scale - Right"), true);
    YAutoScaleRight1->setVisible(!FVertical);
    ShowFlowTagName1 = NamedMenuItem(pm1, "ShowFlowTagName1", QStringLiteral("Show Flow TagName"), true);
    ShowFlowValue1 = NamedMenuItem(pm1, "ShowFlowValue1", QStringLiteral("Show Flow Value"), true);
    ShowFlowTagName1->setVisible(false);
    ShowFlowValue1->setVisible(false);
    pm1->addSeparator();
    DataCalculate2 = NamedMenuItem(pm1, "DataCalculate2", QStringLiteral("Data Calculate"));
    // The checkable items are connected through triggered, which fires on a user's choice but not
    // on setChecked. The code can therefore set a check mark without running the handler.
    connect(ShowTagName1, &QAction::triggered, this, &TfrmGraph::ShowTagNameClick);
    connect(ShowTagVisible1, &QAction::triggered, this, &TfrmGraph::ShowTagVisibleClick);
    connect(ShowData1, &QAction::triggered, this, [this] { Modified(); });
    connect(ShowPoint1, &QAction::triggered, this, &TfrmGraph::ShowPointClick);
    connect(YAutoScale1, &QAction::triggered, this, &TfrmGraph::YAutoScaleClick);
    connect(YAutoScaleRight1, &QAction::triggered, this, &TfrmGraph::YAutoScaleRightClick);
    connect(DataCalculate2, &QAction::triggered, this, &TfrmGraph::DataCalculate2Click);
}

void TfrmGraph::BuildChart() {
    Chart1->setBackground(Qt::white);
    // AddEntry puts each series into the legend itself; automatic adding would enter it twice.
    Chart1->setAutoAddPlottableToLegend(false);
    // The main rectangle sits in a grid of its own, so that the legend can take a row or column
    // beside the stacked axes.
    QCPAxisRect* main = Chart1->axisRect();
    // Taking the rectangle out leaves an empty cell, which simplify removes before the grid takes
    // cell 0, 0.
    Chart1->plotLayout()->take(main);
    Chart1->plotLayout()->simplify();
    auto* grid = new QCPLayoutGrid;
    // No gap between the rows, so that axes stacked in the grid meet.
    grid->setRowSpacing(0);
    Chart1->plotLayout()->addElement(0, 0, grid);
    grid->addElement(0, 0, main);
    // The plot's own dragging and wheel zoom are turned off on both axes; zooming reports through
    // OnZoom instead.
    main->setRangeDrag({});
    main->setRangeZoom({});
    // One ticker is shared by the time axis and, in the horizontal window, its mirror, so a change
    // of pattern or labelling reaches both.
    FTicker = QSharedPointer<TLensTimeTicker>::create(TimeAxis());
    FTicker->SetLabelled(false); // no data yet
    TimeAxis()->setTicker(FTicker);
    ValueAxis()->setNumberFormat(QStringLiteral("f"));
    ValueAxis()->setNumberPrecision(2);
    if (FVertical) {
        // no right axis and no mirror of the time axis
        Chart1->yAxis2->setVisible(false);
        Chart1->xAxis2->setVisible(false);
    } else {
        Chart1->xAxis2->setTicker(FTicker);
        Chart1->xAxis2->setVisible(false);
        // White labels on the white background: the mirror axis can be shown without its times
        // being readable twice.
        Chart1->xAxis2->setTickLabelColor(Qt::white);
        Chart1->yAxis2->setVisible(false); // shown once a line is drawn against it
        Chart1->yAxis2->setNumberFormat(QStringLiteral("f"));
        Chart1->yAxis2->setNumberPrecision(2);
    }
    FDigital = std::make_unique<TStackedAxes>(Chart1, FVertical);
    // Covers range changes from any source, such as a zoom, and not only those made through
    // SetKeyRange.
    connect(TimeAxis(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { FDigital->SyncKeys(); });
    Chart1->ZoomAxes = {Chart1->xAxis, Chart1->yAxis, Chart1->yAxis2};
    Chart1->OnZoom = [this](bool zoomed) {
        if (zoomed)
            ChartZoomed();
        else
            ChartUndoZoom();
    };
    Chart1->OnAfterDraw = [this](QCPPainter* painter) { AfterDraw(painter); };
    // the legend at the bottom, in a row of its own
    Chart1->legend->setVisible(false);
    // The legend starts in the inset layout of the axis rectangle and has to be taken out before
    // another layout can hold it.
    Chart1->axisRect()->insetLayout()->take(Chart1->legend);
    Chart1->plotLayout()->addElement(1, 0, Chart1->legend);
    // The factor must be greater than 0, so a tiny one is used: the legend's row takes little more
    // than it needs and the plot keeps the rest.
    Chart1->plotLayout()->setRowStretchFactor(1, 0.001);
    Chart1->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    // With columns filled first, six entries share a row and the seventh starts the next.
    Chart1->legend->setWrap(6);
    // A transparency of 70 percent leaves 30 percent of 255, about 77, as alpha.
    Chart1->legend->setBrush(QColor(255, 255, 255, 77)); // transparency 70
    Chart1->legend->setIconSize(35, 12);
    Chart1->legend->setMargins(QMargins(4, 2, 4, 2));

    // the cursor, the band, the range texts and the marks tip
    ChartTool1 = new QCPItemStraightLine(Chart1);
    ChartTool1->setObjectName(QStringLiteral("ChartTool1"));
    ChartTool1->setPen(QPen(QColor(0, 0, 255), 1));
    ChartTool1->point1->setCoords(0, 0);
    ChartTool1->point2->setCoords(0, 1);
    ChartTool1->setSelectable(false);
    ChartTool1->setVisible(false);
    ChartTool4 = new QCPItemRect(Chart1);
    ChartTool4->setObjectName(QStringLiteral("ChartTool4"));
    // On the background layer the band lies behind the curves and does not cover them.
    ChartTool4->setLayer(QStringLiteral("background"));
    // across the whole plot, between two times
    if (FVertical) {
        // The x positions become fractions of the plot width, 0 at the left and 1 at the right,
        // while y stays a time. The band thus keeps its full width whatever the value range; the
        // other branch does the same with the directions swapped.
        ChartTool4->topLeft->setTypeX(QCPItemPosition::ptAxisRectRatio);
        ChartTool4->bottomRight->setTypeX(QCPItemPosition::ptAxisRectRatio);
        ChartTool4->topLeft->setCoords(0, 0);
        ChartTool4->bottomRight->setCoords(1, 0);
    } else {
        ChartTool4->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        ChartTool4->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        ChartTool4->topLeft->setCoords(0, 0);
        ChartTool4->bottomRight->setCoords(0, 1);
    }
    // colour 8454143 (red 255, green 255, blue 128), transparency 80
    ChartTool4->setBrush(QColor(255, 255, 128, 51));
    ChartTool4->setPen(QPen(QColor(255, 255, 128), 1));
    ChartTool4->setSelectable(false);
    ChartTool4->setVisible(false);
    for (QCPItemText** text : {&rectStartRange, &rectEndRange}) {
        *text = new QCPItemText(Chart1);
        (*text)->position->setType(QCPItemPosition::ptAbsolute);
        (*text)->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        (*text)->setPen(QPen(Qt::black));
        (*text)->setBrush(Qt::white);
        (*text)->setPadding(QMargins(4, 2, 4, 2));
        (*text)->setClipToAxisRect(false);
        (*text)->setSelectable(false);
        (*text)->setVisible(false);
    }
    rectStartRange->setObjectName(QStringLiteral("rectStartRange"));
    rectEndRange->setObjectName(QStringLiteral("rectEndRange"));
    ChartTool3 = new QCPItemText(Chart1);
    ChartTool3->setObjectName(QStringLiteral("ChartTool3"));
    // The position is in pixels of the widget, so a change of the axis ranges does not move the
    // tip.
    ChartTool3->position->setType(QCPItemPosition::ptAbsolute);
    ChartTool3->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    ChartTool3->setPen(QPen(Qt::gray));
    ChartTool3->setBrush(QColor(255, 255, 225));
    ChartTool3->setPadding(QMargins(4, 2, 4, 2));
    ChartTool3->setClipToAxisRect(false);
    ChartTool3->setSelectable(false);
    ChartTool3->setVisible(false);
    // Without tracking, Qt sends move events only while a button is held.
    Chart1->setMouseTracking(true);
}

// Gives the fallback while no texts have been set or when the list has none at this index.
QString TfrmGraph::Text(int index, const char* fallback) const {
    if (const std::string* text = FTexts ? TextAt(*FTexts, index) : nullptr)
        return QString::fromStdString(*text);
    return QString::fromUtf8(fallback);
}

void TfrmGraph::setLocals(const TTList<std::string>& texts) {
    // Only the address is kept, so the list has to stay alive as long as Text may be called.
    FTexts = &texts;
    auto set = [&texts](int index, auto* control) {
        // An index without a text leaves the control with the caption it was built with.
        if (const std::string* text = TextAt(texts, index))
            control->setText(QString::fromStdString(*text));
    };
    if (const std::string* caption = TextAt(texts, 0)) {
        setWindowTitle(QString::fromStdString(*caption));
        Config.Name = *caption;
    }
    set(1, btnSetCfg);
    set(2, btnShowList);
    set(3, LMDSpeedButton1);
    set(4, LMDSpeedButton2);
    set(5, btnDelCh);
    set(5, Delete1);
    set(35, Zoom1);
    set(36, DataView1);
    set(37, miSaveRun);
    set(38, miBitmap1);
    set(39, miMetaFile1);
    set(40, btnSaveImage);
    // Column 1 takes text 41 and column 9 text 49; column 0 keeps its built-in header.
    for (int column = 1; column <= 9; ++column)
        if (const std::string* text = TextAt(texts, 40 + column))
            Model->SetHeader(column, QString::fromStdString(*text));
    // every column at least as wide as its caption
    const QFontMetrics captions(vst->header()->font());
    for (int column = 0; column < Model->columnCount(); ++column)
        vst->header()->resizeSection(
            column, std::max(vst->header()->sectionSize(column),
                             captions.horizontalAdvance(
                                 Model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                                 14));
    set(52, ShowTagName1);
    set(53, ShowTagVisible1);
    set(54, ShowPoint1);
    set(62, YAutoScale1);
    set(63, btnPrint);
    if (!FVertical)
        set(67, YAutoScaleRight1);
}

void TfrmGraph::TakeServices(const TWindowServices& services) {
    Palette = services.Config;
    Windows = services.Windows;
    DataCalculate = services.DataCalculate;
}

std::string TfrmGraph::ConfigPath() const {
    return DataFile("config.ini");
}

void TfrmGraph::LoadOptions() {
    ShowPoints = LoadTrendOptions(ConfigPath());
}

void TfrmGraph::SaveOptions() {
    // A failed write is only traced, so closing the window goes on.
    if (!SaveTrendOptions(ConfigPath()))
        QV_TRACE(2, "TfrmGraph::SaveOptions", "config.ini of %s not written", ConfigPath().c_str());
}

void TfrmGraph::closeEvent(QCloseEvent* event) {
    // The options are saved before the base class handles the close and the channels are dropped.
    SaveOptions();
    TFormRUI::closeEvent(event);
    RemoveAllChannels();
}

void TfrmGraph::Modified() {
    if (OnModified)
        OnModified(0);
}

std::string TfrmGraph::TimeText(double key) const {
    return FTicker->KeyText(key).toStdString();
}

QCPAxis* TfrmGraph::MirrorAxis() const {
    return FDigital->Mirror();
}

// The index is not checked here; callers keep it within FChannels.
TSeriesGraph* TfrmGraph::SeriesOf(int index) const {
    return static_cast<TSeriesGraph*>(FChannels[index]->Series);
}

// ---- channels

TColor TfrmGraph::NextColour() const {
    // The number of graphs picks the colour and wraps round: with 10 colours and 12 graphs the
    // index is 2. The window's own colours come before the palette, and without either the colour
    // is 0.
    const int k = Chart1->graphCount(); // the channel series so far
    if (OwnColors.count > 0)
        return OwnColors[k % OwnColors.count];
    if (Palette && Palette->GraphColors.count > 0)
        return Palette->GraphColors[k % Palette->GraphColors.count];
    return 0;
}

void TfrmGraph::ApplySeriesLook(TSeriesGraph* series, TColor colour) const {
    const QColor color = QvColor(colour);
    series->setPen(QPen(color, LineWidth));
    series->setScatterStyle(ShowPoints ? PointMarks(0, PointSize, color)
                                       : QCPScatterStyle(QCPScatterStyle::ssNone));
}

void TfrmGraph::AddChannels(TLensTreeView* source) {
    AddChannels(DraggedChannels(source));
}

void TfrmGraph::AddChannels(const std::vector<TDAQData_Info*>& nodes) {
    bool added = false;
    // Noted before the loop, because afterwards FChannels already holds the new entries.
    const bool first = FChannels.count == 0;
    for (TDAQData_Info* node : nodes) {
        if (!node || !node->IsChannel())
            continue;
        auto entry = std::make_unique<TDAQData_Info>();
        entry->Type = node->Type;
        entry->Axis = node->Axis;
        auto data = std::make_unique<TTrendChannel>();
        std::string title;
        TSeriesPoints points;
        // Override cursors are stacked, so each path out of this pass, the two continues included,
        // restores exactly once.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (const TChData_Info* host = node->HostChannel()) {
            // The window gets a host channel object of its own, which FreeNodeData deletes later;
            // the source list keeps its own.
            auto copy = std::make_unique<TChData_Info>();
            copy->Header = host->Header;
            copy->NodeKind = host->NodeKind;
            copy->Records = host->Records;
            copy->Path = host->Path;
            entry->Name = copy->Path;
            title = copy->TagName();
            points = HostPoints(*copy);
            // A channel without records counts as ordered.
            data->RecordsNeverDecrease = copy->Records ? RecordTimesNeverDecrease(*copy->Records) : true;
            entry->Object = copy.release();
        } else if (TLPX160DataList* lpx = node->LPX160()) {
            // The recorder's object is not copied, so it has to outlive this entry; the same holds
            // for the two kinds below.
            entry->Object = lpx;
            entry->Name = lpx->Path;
            // Column 3 is the tag name, so the legend shows the same name as the list.
            title = TrendCell(*node, 3, 1, false, {});
            points = RecorderPoints(*lpx, FVertical);
        } else if (TLPX1600DataList* lpx = node->LPX1600()) {
            entry->Object = lpx;
            entry->Name = lpx->Path;
            title = TrendCell(*node, 3, 1, false, {});
            points = RecorderPoints(*lpx, FVertical);
        } else if (TH4LS_FileList* file = node->H4LS()) {
            // A file that is not marked as shown is passed over and does not count as added.
            if (!file->Shown) {
                QApplication::restoreOverrideCursor();
                continue;
            }
            entry->Object = file;
            entry->Name = file->Path;
            title = FileNameOf(file->Path);
            points = H4lsPoints(*file);
        } else {
            QApplication::restoreOverrideCursor();
            continue;
        }
        AddEntry(std::move(entry), std::move(data), title, points);
        QApplication::restoreOverrideCursor();
        added = true;
    }
    // When no node was usable, neither the view nor the modified state is touched.
    if (!added)
        return;
    // The first channels of a chart whose value range nobody gave are shown whole: the value axis
    // scales itself to them, as its auto-scale item does.
    if (first && !FValueRangeChosen && !Config.LeftAuto) {
        Config.LeftAuto = true;
        YAutoScale1->setChecked(true);
    }
    // The digital axes come first, since the refresh synchronises, rescales and redraws what is
    // arranged here.
    ArrangeDigitalAxes();
    RefreshTimeRange();
    EnableDataCalculate();
    // the file and tag names whole: their columns widen to them (never narrow)
    const QFontMetrics metrics(vst->font());
    for (const int column : {2, 3}) {
        int widest = vst->header()->sectionSize(column);
        for (int row = 0; row < Model->rowCount(); ++row)
            widest =
                std::max(widest, metrics.horizontalAdvance(Model->index(row, column).data().toString()) + 12);
        vst->header()->resizeSection(column, widest);
    }
    Modified();
}

void TfrmGraph::AddEntry(std::unique_ptr<TDAQData_Info> entry, std::unique_ptr<TTrendChannel> data,
                         const std::string& title, const TSeriesPoints& points) {
    // Taken before the series exists: creating it raises the graph count, and the first channel
    // would then get the second colour.
    const TColor colour = NextColour();
    // The constructor registers the graph with the plot of its axes, which owns it from then on.
    // The time axis is passed as the key axis, so a vertical window draws its lines upward.
    auto* series = new TSeriesGraph(TimeAxis(), ValueAxis());
    series->setName(QString::fromStdString(title));
    series->setAdaptiveSampling(true);
    series->setLineStyle(points.Stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    ApplySeriesLook(series, colour);
    AddLegendEntry(Chart1->legend, series);
    // the cursor goes to the middle of the page for a first channel or one reaching further
    if (CursorActive && !points.Keys.empty()) {
        // DataEnd is still the end from before this drop, as RefreshTimeRange runs only after all
        // the nodes are added.
        const bool later = points.Keys.back() > DataEnd;
        // The new series is already counted, so a graph count of 1 means the first channel.
        if (entry->Type == stH4LS || later || Chart1->graphCount() == 1) {
            const QCPRange range = Chart1->xAxis->range();
            MoveCursorTo(range.lower + (range.upper - range.lower) * 0.5);
        }
    }
    auto container = QSharedPointer<QCPGraphDataContainer>::create();
    QVector<QCPGraphData> rows;
    rows.reserve(qsizetype(points.Keys.size()));
    if (points.KeysNeverDecrease) {
        for (size_t i = 0; i < points.Keys.size(); ++i)
            rows.append(QCPGraphData(points.Keys[i], points.Values[i]));
    } else {
        std::vector<double> keys, values;
        // Keys that go back in time are sorted into copies, because the plot finds its points by
        // binary search.
        points.SortedCopy(keys, values);
        for (size_t i = 0; i < keys.size(); ++i)
            rows.append(QCPGraphData(keys[i], values[i]));
    }
    // The flag says the rows are sorted already, which both branches above ensure, so the
    // container does not sort again.
    container->set(rows, true);
    series->setData(container);
    entry->Colour = uint32_t(colour);
    entry->Series = series;
    // The keys are kept in their original order, unlike the drawn points; the flag beside them
    // tells readers whether they may search them as sorted.
    data->Keys = points.Keys;
    data->KeysNeverDecrease = points.KeysNeverDecrease;
    data->Stairs = points.Stairs;
    // Gaps stored as NaN are left out of the limits: 5, NaN, 2 gives 5 to 5 and then 2 to 5. If
    // there are only gaps, HasValues stays as it was and the limits carry no meaning.
    for (const double value : points.Values)
        if (!std::isnan(value)) {
            data->Lowest = data->HasValues ? std::min(data->Lowest, value) : value;
            data->Highest = data->HasValues ? std::max(data->Highest, value) : value;
            data->HasValues = true;
        }
    // From here the model's node owns the entry and frees it through FreeNodeData; FChannels holds
    // a plain pointer to the same object.
    TDAQData_Info* raw = entry.release();
    Model->AddChild(nullptr, raw);
    FChannels.Add(raw);
    FChannelData.push_back(std::move(data));
}

// Removes one channel from the model and both parallel lists; an index outside the top level is
// ignored.
void TfrmGraph::DeleteEntryAt(int index) {
    const auto& top = Model->TopLevel();
    if (index < 0 || size_t(index) >= top.size())
        return;
    Model->DeleteNode(top[size_t(index)].get());
    // Deleting the node has freed the entry, so this pointer must go before anything reads the
    // list again.
    FChannels.Delete(index);
    FChannelData.erase(FChannelData.begin() + index);
}

void TfrmGraph::DeleteSelectedChannels() {
    std::vector<int> rows;
    // Only top-level rows are channels; a selected child node is skipped.
    for (TTreeNode* node : vst->SelectedNodes())
        if (!node->Parent)
            rows.push_back(Model->RowOf(node));
    // Deletes from the bottom up, since each deletion moves the later rows: with rows 1 and 3
    // selected, removing 1 first would turn 3 into the former row 4.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        DeleteEntryAt(row);
    ArrangeDigitalAxes();
    RefreshTimeRange();
    EnableDataCalculate();
    Modified();
}

void TfrmGraph::RemoveAllChannels() {
    // The pointers are dropped before the model frees the entries, so none of them is left
    // pointing at a deleted one.
    FChannels.Clear();
    FChannelData.clear();
    Model->Clear();
    ArrangeDigitalAxes();
    RefreshTimeRange();
    EnableDataCalculate();
    Modified();
}

// ---- time range and paging

void TfrmGraph::SetKeyRange(double lower, double upper) {
    TimeAxis()->setRange(lower, upper);
    FDigital->SyncKeys();
}

void TfrmGraph::RefreshTimeRange() {
    // an axis without data carries no dates (day 0 is 1899-12-30)
    FTicker->SetLabelled(ChannelsDataRange(FChannels, DataStart, DataEnd));
    const TKeyRange first = FirstPage(DataStart, Span);
    SetKeyRange(first.Lower, first.Upper);
    // The upper end is read back from the axis, so the first page must be set before this. Data
    // that ends on that page needs no positions, and the bar is hidden.
    const int64_t positions = DataEnd > TimeAxis()->range().upper
                                  ? ScrollPositions(TimeAxis()->range().upper, DataEnd, FormatIdx)
                                  : 0;
    if (positions > 0) {
        // Changing the range or the value would otherwise call ShowPage with half-set limits.
        const QSignalBlocker block(sbData);
        sbData->setRange(0, int(std::min<int64_t>(positions, INT32_MAX)));
        // time running up: the bar opens 100 steps before the last page
        sbData->setValue(FVertical ? 100 : 0);
        sbData->show();
        // The signal is blocked, so the page and the scroll handling are called by hand.
        ShowPage(sbData->value());
        ChartScrolled();
    } else {
        sbData->hide();
    }
    RescaleAuto();
    ShowUsedValueAxes();
    Chart1->replot();
}

void TfrmGraph::ShowPage(int64_t position) {
    // time running up: the bar's top (position 0) shows the last page
    if (FVertical)
        position = sbData->maximum() - position;
    const TKeyRange page = PageRange(DataStart, position, FormatIdx, Span);
    SetKeyRange(page.Lower, page.Upper);
    // A queued replot merges quick scroll steps into fewer redraws.
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// ---- digital axes

void TfrmGraph::ArrangeDigitalAxes() {
    std::vector<TStackedAxes::TDigitalAxis> axes;
    for (int i = 0; i < FChannels.count; ++i) {
        TSeriesGraph* series = SeriesOf(i);
        // Each series first returns to the main axes, hidden ones too, so none stays tied to a
        // stacked axis from an earlier arrangement.
        series->setKeyAxis(TimeAxis());
        series->setValueAxis(ValueAxis());
        // Only visible channels drawn as stairs get an axis of their own; the index into
        // FChannelData relies on both lists having the same order.
        if (!series->visible() || !FChannelData[size_t(i)]->Stairs)
            continue;
        TStackedAxes::TDigitalAxis axis;
        axis.Pen = QvColor(TColor(FChannels[i]->Colour));
        // The names of states 0 and 1 come from the host channel; other kinds keep the default
        // labels.
        if (const TChData_Info* host = FChannels[i]->HostChannel()) {
            axis.Label0 = QString::fromStdString(StateNameOfCode(*host, 0));
            axis.Label1 = QString::fromStdString(StateNameOfCode(*host, 1));
        }
        axis.Series = series;
        axes.push_back(axis);
    }
    // Called with an empty list as well, so the arrangement also follows the removal of the last
    // digital channel.
    FDigital->Arrange(axes, DigitalAxisBands(int(axes.size()), DIAxisShare), ValueAxis());
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace lens
