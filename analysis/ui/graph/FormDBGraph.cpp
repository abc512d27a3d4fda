// The database chart window: controls, rows and series, loading, the period search, the SQL panel,
// the settings and the picture. Its time window and mouse: FormDBGraphView.cpp; its layout:
// FormDBGraphLayout.cpp.
#include "FormDBGraph.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPicture>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <pugixml.hpp>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsColorText.h"
#include "ClsDBListCells.h"
#include "ClsGradient.h"
#include "ClsDBModule.h"
#include "ClsDBSource.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "ClsLogTime.h"
#include "QVDateTime.h"
#include "ClsPasswordBox.h"
#include "ClsProgramConfig.h"
#include "ClsTrace.h"
#include "ClsTrendConfig.h"
#include "ClsViewText.h"
#include "FormChartWindowParts.h"
#include "FormDBGraphConfig.h"
#include "FormPreviewFR.h"
#include "QVPaths.h"
#include "ClsWindowWidgets.h"

namespace lens {

namespace {

// The position in this array is the column number that NodeData switches on and that setLocals
// uses to replace captions; DefaultWidths is read with the same index.
constexpr const char* Titles[10] = {"No",   "색상", "파일이름", "테이블", "필드",
                                    "단위", "최소", "최대",     "시간",   "데이터"};

// The list's rows: a TDAQData_Info per row, owned by the row.
class TDBGraphListModel : public TNodeTreeModel {
public:
    explicit TDBGraphListModel(TfrmDBGraph* window) : TNodeTreeModel(10, window), FWindow(window) {}
    // Clearing here, while the object is still a TDBGraphListModel, lets the rows go through this
    // class's FreeNodeData; in the base destructor that override could no longer be reached.
    ~TDBGraphListModel() override { Clear(); }

protected:
    // Frees a row together with its line: the graph is taken off the chart first, which also
    // deletes it, and then the entry that pointed to it. Deleting a node is therefore enough to
    // remove a series, and no caller may use its series pointer afterwards.
    void FreeNodeData(void* data) override {
        auto* entry = static_cast<TDAQData_Info*>(data);
        if (!entry)
            return;
        if (auto* series = static_cast<QCPGraph*>(entry->Series); series && FWindow->Chart1)
            FWindow->Chart1->removeGraph(series);
        delete entry;
    }
    QVariant NodeData(const TTreeNode* node, int column, int role) const override {
        const auto* entry = Record<TDAQData_Info>(node);
        const TDBData_Info* rec = entry ? entry->DBRecord() : nullptr;
        if (!rec)
            return {};
        // The colour column has no text; its cell is painted through the background role alone.
        if (role == Qt::BackgroundRole && column == 1)
            return QBrush(QvColor(int32_t(entry->Colour)));
        if (role != Qt::DisplayRole)
            return {};
        switch (column) {
        case 0:
            return RowOf(node) + 1;
        case 2: {
            // Keeps what follows the last backslash or colon: "A\B:C" gives "C". A name with
            // neither is shown whole.
            const size_t cut = entry->Name.find_last_of("\\:");
            return QString::fromStdString(cut == std::string::npos ? entry->Name
                                                                   : entry->Name.substr(cut + 1));
        }
        case 3:
            return QString::fromStdString(rec->Table);
        case 4:
            return QString::fromStdString(rec->Alias);
        case 5:
            return QString::fromStdString(FieldTypeName(rec->FieldType));
        case 8:
            // The record's time means something only while the data cursor is on, so the cell is
            // blank otherwise. The axis ticker formats it, which keeps the list and the axis in
            // one pattern.
            return FWindow->CursorActive ? FWindow->TimeTicker()->KeyText(rec->Record.Time) : QString();
        default:
            return {};
        }
    }

private:
    TfrmDBGraph* FWindow;
};

} // namespace

// The order matters: BuildControls makes the chart that BuildChart fills, BuildChart makes the
// toggles that LoadOptions sets, and Config copies those toggles before the dialog is given its
// address.
TfrmDBGraph::TfrmDBGraph(QScrollArea* owner) : TFormRUI(owner) {
    setObjectName(QStringLiteral("frmDBGraph"));
    WindowType = 4;
    BuildControls();
    BuildChart();
    Edit1->move(-100, -100);
    Chart1->yAxis->setRange(YMin, YMax);
    // The time axis counts in days, so the span's seconds are divided down: 43200 seconds become
    // 0.5.
    SetKeyRange(0, double(Span.Seconds()) / SecondsPerDay);
    LoadOptions();
    ApplyLegend();
    FDialog = new TfrmDBGraphCfg(this);
    Config.Colour = 0xFFFFFF;
    Config.PointShow = PointFlag;
    Config.ShowTagName = ShowTagName1->isChecked();
    Config.ShowTagCheckbox = ShowTagVisible1->isChecked();
    FDialog->LoadConfig(&Config);
    SetCursorMode(0);
    resize(744, 460 + CaptionHeight());
}

// The rows are cleared here because FreeNodeData reaches back into this window for Chart1. Qt
// deletes the child model only after this destructor has finished, and by then it must have no
// rows left.
TfrmDBGraph::~TfrmDBGraph() {
    SaveOptions();
    if (Model)
        Model->Clear();
}

// Builds the window from top to bottom in one column: period search, table panel, SQL panel, tool
// bar, then the splitter with chart and list. The connections come last, since they need widgets
// made by all of these steps.
void TfrmDBGraph::BuildControls() {
    QWidget* client = Client();
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel3 = new QWidget(client);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* period = new QHBoxLayout(Panel3);
    period->setContentsMargins(4, 2, 4, 2);
    lblPeriod = new QLabel(QStringLiteral("Period"), Panel3);
    // Makes a check box and its date editor as a pair and hands both back through the member
    // references. The box gets the editor's name plus "Box", as in dtStartBox.
    auto picker = [this](const char* name, QCheckBox*& box, QDateTimeEdit*& edit) {
        box = new QCheckBox(Panel3);
        box->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
        edit = new QDateTimeEdit(QDateTime::currentDateTime(), Panel3);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
    };
    picker("dtStart", chkStart, dtStart);
    picker("dtEnd", chkEnd, dtEnd);
    LMDSpeedButton3 = FlatTextButton(Panel3, "LMDSpeedButton3", QStringLiteral("Search"));
    period->addWidget(lblPeriod);
    period->addWidget(chkStart);
    period->addWidget(dtStart);
    period->addWidget(new QLabel(QStringLiteral("~"), Panel3));
    period->addWidget(chkEnd);
    period->addWidget(dtEnd);
    period->addWidget(LMDSpeedButton3);
    period->addStretch(1);
    column->addWidget(Panel3);

    Panel2 = new QWidget(client);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* table = new QHBoxLayout(Panel2);
    table->setContentsMargins(4, 0, 4, 0);
    btnSQL = FlatTextButton(Panel2, "btnSQL", QStringLiteral("SQL Script"));
    btnSQL->setCheckable(true);
    table->addWidget(btnSQL);
    table->addStretch(1);
    Panel2->hide();
    column->addWidget(Panel2);

    pnlSQL = new QWidget(client);
    pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
    auto* sql = new QHBoxLayout(pnlSQL);
    sql->setContentsMargins(0, 0, 0, 0);
    smmSQL = new QsciScintilla(pnlSQL);
    smmSQL->setLexer(new QsciLexerSQL(smmSQL));
    smmSQL->setTabWidth(4);
    btnSQLExec = new QPushButton(QStringLiteral("Exec"), pnlSQL);
    btnSQLExec->setObjectName(QStringLiteral("btnSQLExec"));
    sql->addWidget(smmSQL, 1);
    sql->addWidget(btnSQLExec);
    pnlSQL->setFixedHeight(120);
    pnlSQL->hide();
    column->addWidget(pnlSQL);

    column->addWidget(BuildToolBar(client));
    LMDSpeedButton1->hide();
    // Created without a parent, since BuildChartPane's layout adopts it.
    ChartScrollBar1 = new QScrollBar(Qt::Horizontal);
    ChartScrollBar1->setObjectName(QStringLiteral("ChartScrollBar1"));
    // Positions are seconds, so an arrow click moves five minutes and a page fifty.
    ChartScrollBar1->setSingleStep(300);
    ChartScrollBar1->setPageStep(3000);
    BuildChartPane(client, false, ChartScrollBar1);
    Model = new TDBGraphListModel(this);
    std::vector<std::pair<QString, int>> columns;
    for (int i = 0; i < 10; ++i)
        columns.emplace_back(QString::fromUtf8(Titles[i]), DefaultWidths[i]);
    BuildLineList(client, column, Model, columns, this);

    // A drop takes the source tree's selection, not the node under the mouse, and loads each field
    // at once.
    vst->OnDragDrop = [this](TLensTreeView* source, TTreeNode*, TDropPlace) { AddFields(source, true); };

    connect(LMDSpeedButton3, &QToolButton::clicked, this, &TfrmDBGraph::Search);
    connect(btnSQL, &QToolButton::toggled, this, &TfrmDBGraph::btnSQLClick);
    connect(btnSQLExec, &QPushButton::clicked, this, &TfrmDBGraph::btnSQLExecClick);
    connect(btnSetCfg, &QToolButton::clicked, this, &TfrmDBGraph::btnSetCfgClick);
    ConnectListButton(this, [this] { Modified(); });
    connect(btnDelCh, &QToolButton::clicked, this, &TfrmDBGraph::DeleteSelectedFields);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmDBGraph::btnPrintClick);
    connect(LMDSpeedButton2, &QToolButton::clicked, this, &TfrmDBGraph::ClearFields);
    // Changes only the pen's colour, so its width stays, and gives the legend title the same
    // colour. The shared code replots the chart afterwards.
    ConnectColourPick(this, Model, [this](TDAQData_Info& entry, const QColor& chosen) {
        if (auto* series = static_cast<QCPGraph*>(entry.Series)) {
            QPen pen = series->pen();
            pen.setColor(chosen);
            series->setPen(pen);
            if (QCPPlottableLegendItem* item = Chart1->legend->itemWithPlottable(series))
                item->setTextColor(chosen);
        }
    });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Modified(); });
    connect(sbData, &QScrollBar::valueChanged, this, [this](int position) {
        ShowPage(position);
        Chart1Scroll();
    });
    // The chart's scroll bar moves the time axis through the points, in seconds.
    connect(ChartScrollBar1, &QScrollBar::valueChanged, this, [this](int position) {
        // The current width is kept, so scrolling does not undo a zoom. Position 43200 puts the
        // left edge half a day after FirstTime.
        const double width = Chart1->xAxis->range().size();
        const double lower = FirstTime + double(position) / SecondsPerDay;
        SetKeyRange(lower, lower + width);
        Chart1->replot();
    });
}

void TfrmDBGraph::BuildChart() {
    Chart1->setBackground(Qt::white);
    // AddFields puts each series into the legend itself with AddLegendEntry; automatic entries
    // would double them.
    Chart1->setAutoAddPlottableToLegend(false);
    // Empty orientations turn off the chart library's own dragging and wheel zoom, leaving the
    // mouse to the window's handling.
    Chart1->axisRect()->setRangeDrag({});
    Chart1->axisRect()->setRangeZoom({});
    // This pattern holds until ApplyConfig sets the configured one. Both horizontal axes share the
    // ticker, so a single SetPattern changes the two together.
    FTicker = QSharedPointer<TLensTimeTicker>::create(Chart1->xAxis, QStringLiteral("hh.nn.ss"));
    Chart1->xAxis->setTicker(FTicker);
    Chart1->xAxis2->setTicker(FTicker);
    Chart1->xAxis2->setVisible(false);
    Chart1->xAxis2->setTickLabelColor(Qt::white);
    Chart1->yAxis->setNumberFormat(QStringLiteral("f"));
    Chart1->yAxis->setNumberPrecision(2);
    Chart1->ZoomAxes = {Chart1->xAxis, Chart1->yAxis};
    Chart1->OnZoom = [this](bool zoomed) {
        if (zoomed)
            Chart1Zoom();
        else
            Chart1UndoZoom();
    };
    // the legend at the upper left inside the chart, 60 % transparent
    Chart1->legend->setBrush(QColor(255, 255, 255, 102));
    Chart1->legend->setIconSize(35, 12);
    Chart1->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    // the data cursor with the time under it, and the nearest point's hint
    ChartTool1 = new QCPItemStraightLine(Chart1);
    ChartTool1->setObjectName(QStringLiteral("ChartTool1"));
    ChartTool1->setPen(QPen(QColor(0, 0, 255), 1));
    // Two points with the same X make the line vertical. Whoever moves the cursor must give both
    // the same time, or the line tilts.
    ChartTool1->point1->setCoords(0, 0);
    ChartTool1->point2->setCoords(0, 1);
    ChartTool1->setSelectable(false);
    ChartTool1->setVisible(false);
    CursorLabel = new QCPItemText(Chart1);
    CursorLabel->setObjectName(QStringLiteral("CursorLabel"));
    // Only Y is a fraction of the axis rectangle; X stays a time. The label thus follows the
    // cursor along the axis but keeps its height when the Y range changes.
    CursorLabel->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    CursorLabel->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
    CursorLabel->setPadding(QMargins(3, 1, 3, 1));
    CursorLabel->setBrush(QColor(255, 255, 225));
    CursorLabel->setPen(QPen(QColor(0, 0, 255)));
    CursorLabel->setSelectable(false);
    CursorLabel->setVisible(false);
    ChartTool3 = new QCPItemText(Chart1);
    ChartTool3->setObjectName(QStringLiteral("ChartTool3"));
    // Placed in window pixels, and with clipping turned off below, so that the hint can reach past
    // the plot area.
    ChartTool3->position->setType(QCPItemPosition::ptAbsolute);
    ChartTool3->setPositionAlignment(Qt::AlignBottom | Qt::AlignLeft);
    ChartTool3->setPadding(QMargins(3, 1, 3, 1));
    ChartTool3->setBrush(QColor(255, 255, 225));
    ChartTool3->setPen(QPen(Qt::black));
    ChartTool3->setSelectable(false);
    ChartTool3->setClipToAxisRect(false);
    ChartTool3->setVisible(false);

    const TImageMenu image = MakeImageMenu(this, btnSaveImage, [this](int tag) { SaveRunClick(tag); });
    PopupMenu3 = image.Menu;
    miSaveRun = image.SaveRun;
    miBitmap1 = image.Bitmap;
    miMetaFile1 = image.MetaFile;
    miPrint = image.Print;

    pm1 = new QMenu(this);
    ShowTagName1 = NamedMenuItem(pm1, "ShowTagName1", QStringLiteral("Show TagName Panel"), true);
    ShowTagVisible1 = NamedMenuItem(pm1, "ShowTagVisible1", QStringLiteral("Show Tag CheckBox"), true);
    pm1->addSeparator();
    ShowPoint1 = NamedMenuItem(pm1, "ShowPoint1", QStringLiteral("Show Point"), true);
    ShowPoint1->setEnabled(false);
    YAutoScale1 = NamedMenuItem(pm1, "YAutoScale1", QStringLiteral("Y Auto Scale"), true);
    ShowFlowTagName1 = NamedMenuItem(pm1, "ShowFlowTagName1", QStringLiteral("Show Flow TagName"), true);
    ShowFlowValue1 = NamedMenuItem(pm1, "ShowFlowValue1", QStringLiteral("Show Flow Value"), true);
    ShowFlowTagName1->setVisible(false);
    ShowFlowValue1->setVisible(false);
    // triggered comes from the user's choice and not from setChecked, so LoadOptions and
    // ApplyConfig can set these items without running the handlers; each of those paths calls
    // ApplyLegend itself.
    connect(ShowTagName1, &QAction::triggered, this, &TfrmDBGraph::ShowTagNameClick);
    connect(ShowTagVisible1, &QAction::triggered, this, &TfrmDBGraph::ShowTagVisibleClick);
    connect(ShowPoint1, &QAction::triggered, this, [this](bool on) { PointFlag = on; });
    connect(YAutoScale1, &QAction::triggered, this, &TfrmDBGraph::YAutoScaleClick);

    PopupMenu2 = new QMenu(this);
    // An action group is exclusive by default, so checking one mode unchecks the other. Zoom1
    // starts checked to match the SetCursorMode(0) call in the constructor.
    auto* modes = new QActionGroup(this);
    Zoom1 = NamedMenuItem(PopupMenu2, "Zoom1", QStringLiteral("Zoom Mode"), true);
    DataView1 = NamedMenuItem(PopupMenu2, "DataView1", QStringLiteral("Data Analysis Mode"), true);
    modes->addAction(Zoom1);
    modes->addAction(DataView1);
    Zoom1->setChecked(true);
    connect(Zoom1, &QAction::triggered, this, [this] { SetCursorMode(0); });
    connect(DataView1, &QAction::triggered, this, [this] { SetCursorMode(1); });
    LMDSpeedButton1->setMenu(PopupMenu2);
    LMDSpeedButton1->setPopupMode(QToolButton::MenuButtonPopup);
}

void TfrmDBGraph::TakeServices(const TWindowServices& services) {
    Palette = services.Config;
}

// Keeps the address of texts for btnSetCfgClick, so the list must outlive its use by this window.
// A missing text leaves the control with the caption it has.
void TfrmDBGraph::setLocals(const TTList<std::string>& texts) {
    FTexts = &texts;
    if (const std::string* caption = TextAt(texts, 0)) {
        setWindowTitle(QString::fromStdString(*caption));
        // Only the first caption found goes into Config. Later calls still change the window title
        // but leave the configured caption alone.
        if (CaptionPending) {
            Config.Caption = *caption;
            CaptionPending = false;
        }
    }
    auto set = [&](auto* control, int index) {
        if (const std::string* text = TextAt(texts, index))
            control->setText(QString::fromStdString(*text));
    };
    set(btnSetCfg, 1);
    set(btnShowList, 2);
    set(LMDSpeedButton1, 3);
    set(LMDSpeedButton2, 4);
    set(btnDelCh, 5);
    set(Zoom1, 35);
    set(DataView1, 36);
    set(miSaveRun, 37);
    set(miBitmap1, 38);
    set(miMetaFile1, 39);
    set(btnSaveImage, 40);
    // Column n takes text 40 + n, so columns 1 to 9 use texts 41 to 49. Column 0 is left out and
    // keeps its built-in caption.
    for (int column = 1; column <= 9; ++column)
        if (const std::string* text = TextAt(texts, 40 + column))
            Model->SetHeader(column, QString::fromStdString(*text));
    set(ShowTagName1, 52);
    set(ShowTagVisible1, 53);
    set(ShowPoint1, 54);
    set(YAutoScale1, 62);
    set(btnPrint, 73);
    FDialog->setLocals(texts);
}

// ---- options

void TfrmDBGraph::LoadOptions() {
    PointFlag = LoadTrendOptions(DataFile("config.ini"));
}

void TfrmDBGraph::SaveOptions() {
    // A failed write is only traced: this also runs from the destructor, and closing the window
    // must not depend on it.
    if (!SaveTrendOptions(DataFile("config.ini")))
        QV_TRACE(2, "TfrmDBGraph::SaveOptions", "config.ini not written");
}

// Brings the legend in line with the two toggles. The check box toggle is disabled while the
// legend is hidden, as it would have nothing to act on.
void TfrmDBGraph::ApplyLegend() {
    Chart1->legend->setVisible(ShowTagName1->isChecked());
    SetLegendChecks(Chart1->legend, ShowTagVisible1->isChecked());
    ShowTagVisible1->setEnabled(ShowTagName1->isChecked());
}

void TfrmDBGraph::ShowTagNameClick() {
    ApplyLegend();
    Chart1->replot();
}

void TfrmDBGraph::ShowTagVisibleClick() {
    ApplyLegend();
    Chart1->replot();
}

void TfrmDBGraph::YAutoScaleClick() {
    // Switching auto scale off takes the range now on screen as the fixed one, so the picture does
    // not jump.
    if (!YAutoScale1->isChecked()) {
        YMax = Chart1->yAxis->range().upper;
        YMin = Chart1->yAxis->range().lower;
    }
    ApplyLeftRange();
    Chart1->replot();
    Modified();
}

void TfrmDBGraph::ApplyLeftRange() {
    // Unites the value ranges of the graphs that have data: 2 to 5 and 3 to 9 give 2 to 9. ok is
    // false for a graph without points, and found marks whether all already holds a range to
    // widen.
    if (YAutoScale1->isChecked()) {
        bool found = false;
        QCPRange all;
        for (int i = 0; i < Chart1->graphCount(); ++i) {
            bool ok = false;
            const QCPRange r = Chart1->graph(i)->getValueRange(ok);
            if (ok)
                all = found ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
            found = found || ok;
        }
        // With no data the axis stays as it is. A flat line needs some height to be drawn in: a
        // single value of 5 gives 4 to 6.
        if (found)
            Chart1->yAxis->setRange(all.lower == all.upper ? QCPRange(all.lower - 1, all.upper + 1) : all);
    } else {
        Chart1->yAxis->setRange(YMin, YMax);
    }
}

void TfrmDBGraph::Modified() {
    if (OnModified)
        OnModified(0);
}

// Rows are cleared at close and not only in the destructor, so the series and entries are gone
// even if the window object lives on for a while.
void TfrmDBGraph::closeEvent(QCloseEvent* event) {
    SaveOptions();
    ClearFields();
    TFormRUI::closeEvent(event);
}

// ---- rows

int TfrmDBGraph::RowCount() const {
    return int(Model->TopLevel().size());
}

TDAQData_Info* TfrmDBGraph::RowAt(int row) const {
    // No bounds check: row must lie between 0 and RowCount() - 1.
    return Record<TDAQData_Info>(Model->TopLevel()[size_t(row)].get());
}

TSeriesGraph* TfrmDBGraph::SeriesOf(int row) const {
    return static_cast<TSeriesGraph*>(RowAt(row)->Series);
}

// Picks by the number of graphs on the chart. AddFields calls this after creating the new graph,
// which registers itself, so on an empty chart k is already 1 and the fallback gives 0x008000,
// green. The index wraps: five graphs give 5 % 4 = 1 again.
uint32_t TfrmDBGraph::NextColour() const {
    const int k = Chart1->graphCount();
    if (Palette && Palette->GraphColors.count > 0)
        return uint32_t(Palette->GraphColors[k % Palette->GraphColors.count]);
    static constexpr uint32_t Fallback[4] = {0x0000FF, 0x008000, 0xFF0000, 0x800080};
    return Fallback[k % 4];
}

// A null tree gives an empty list, yet the other overload still runs and refreshes the legend,
// axes and time range.
void TfrmDBGraph::AddFields(TLensTreeView* tree, bool loadNow) {
    std::vector<TDAQData_Info*> nodes;
    if (tree)
        for (TTreeNode* node : tree->SelectedNodes())
            nodes.push_back(Record<TDAQData_Info>(node));
    AddFields(nodes, loadNow);
}

void TfrmDBGraph::AddFields(const std::vector<TDAQData_Info*>& nodes, bool loadNow) {
    for (TDAQData_Info* node : nodes) {
        TDBData_Info* rec = node ? node->DBRecord() : nullptr;
        // Skips null nodes, nodes without a database record and records of kind 0; the rest of the
        // list is still added.
        if (!rec || rec->NodeKind == 0)
            continue;
        // The time column already supplies the X values, so it is not drawn as a series as well.
        // The comparison is by field name alone.
        if (Config.TimeField && Config.TimeField->FieldName == rec->FieldName)
            continue;
        auto entry = std::make_unique<TDAQData_Info>();
        entry->Type = stDatabase;
        entry->Object = rec;
        entry->Name = rec->SourceName;
        // The source of the last field added becomes the bound one, and a change of source
        // discards the window's own statement.
        Bind(rec->Module);
        auto* series = new TFastLineGraph(Chart1->xAxis, Chart1->yAxis);
        series->setName(QString::fromStdString(rec->SourceName));
        entry->Colour = NextColour();
        series->setPen(QPen(QvColor(int32_t(entry->Colour)), LineWidth));
        series->setAdaptiveSampling(true);
        AddLegendEntry(Chart1->legend, series);
        // the legend writes each title in its series' colour
        if (QCPPlottableLegendItem* item = Chart1->legend->itemWithPlottable(series))
            item->setTextColor(series->pen().color());
        entry->Series = series;
        // The model takes ownership of the entry here; until then the unique_ptr would free it.
        // The row must exist before LoadSeries, because FieldNames builds the query's field list
        // from the rows.
        Model->AddChild(nullptr, entry.release());
        if (loadNow) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool loaded = LoadSeries(RowCount() - 1);
            QApplication::restoreOverrideCursor();
            // A field that could not be read, or that the result does not contain, does not stay:
            // deleting its row also removes the series and its legend entry.
            if (!loaded)
                RemoveRow(RowCount() - 1);
        }
    }
    ApplyLegend();
    ArrangeDigitalAxes();
    RefreshTimeRange();
    Modified();
}

void TfrmDBGraph::RemoveRow(int row) {
    Model->DeleteNode(Model->TopLevel()[size_t(row)].get());
}

void TfrmDBGraph::DeleteSelectedFields() {
    for (TTreeNode* node : vst->SelectedNodes())
        Model->DeleteNode(node);
    ArrangeDigitalAxes();
    RefreshTimeRange();
    Modified();
}

void TfrmDBGraph::ClearFields() {
    Model->Clear();
    ArrangeDigitalAxes();
    RefreshTimeRange();
}

// ---- loading

std::vector<std::string> TfrmDBGraph::FieldNames() const {
    // The names are in row order, and this order is what ties results to rows: entry i of
    // FRows.Values and FRows.Found belongs to row i. Rows must not be moved or removed between
    // reading and FillSeries.
    std::vector<std::string> fields;
    for (int i = 0; i < RowCount(); ++i)
        fields.push_back(RowAt(i)->DBRecord()->FieldName);
    return fields;
}

// Needs a bound source and may throw EDatabase, so callers check FBound first and catch. The
// window's own statement, from the period search or the SQL panel, goes before the source's.
TDBChartRows TfrmDBGraph::FetchRows() {
    const bool own = !FSearch.Statement.empty();
    return LoadDBChartRows(*FBound, own ? FSearch.Statement : FBound->SQL, FSearch.Values, TimeFieldName,
                           FieldNames(), DateTimeNow(), Interval);
}

// Binding the same source again keeps the statement, so AddFields can call this for each field it
// adds.
void TfrmDBGraph::Bind(TDBModule* source) {
    if (source != FBound)
        FSearch = TPeriodSearch{}; // a statement of the window's is one of its source's
    FBound = source;
}

// Reads all rows' fields into FRows and turns a database failure into false plus an error text.
// Without a bound source FRows is left empty.
bool TfrmDBGraph::ReadRows() {
    FRows = TDBChartRows{};
    if (!FBound)
        return false;
    try {
        FRows = FetchRows();
    } catch (const EDatabase& failure) {
        // One empty column per row, so that FillSeries empties the series instead of leaving
        // points from an earlier read.
        FRows.Values.resize(size_t(RowCount()));
        FRows.Error = failure.what();
        return false;
    }
    return FRows.Complete;
}

void TfrmDBGraph::FillSeries(int row) {
    auto* series = SeriesOf(row);
    QVector<QCPGraphData> points;
    // A row beyond the columns read counts as having no points, which clears its series.
    const size_t n = row < int(FRows.Values.size()) ? FRows.Values[size_t(row)].size() : 0;
    points.reserve(int(n));
    for (size_t i = 0; i < n; ++i)
        points.append(QCPGraphData(FRows.Times[i], FRows.Values[size_t(row)][i]));
    // set is told below that the points are sorted, and the chart's lookups rely on it, so the
    // order is secured here. The check spares a sort for data already in time order, and the
    // stable sort keeps rows of equal time in the order they were read.
    if (!std::is_sorted(points.begin(), points.end(), qcpLessThanSortKey<QCPGraphData>))
        std::stable_sort(points.begin(), points.end(), qcpLessThanSortKey<QCPGraphData>);
    series->data()->set(points, true);
}

// Reads the fields of all rows but refills only this row's series. The result is true only if the
// read was complete and the field was found, which is what AddFields uses to keep or drop the row.
bool TfrmDBGraph::LoadSeries(int row) {
    const bool read = ReadRows();
    if (CursorActive && !FRows.Found.empty()) {
        const QCPRange range = Chart1->xAxis->range();
        // The data cursor goes to the middle of the visible range: 10 to 12 puts it at 11.
        MoveCursorTo(range.lower + range.size() * 0.5);
    }
    if (FRows.Values.size() > size_t(row))
        FillSeries(row);
    else
        SeriesOf(row)->data()->clear();
    return read && FRows.Found.size() > size_t(row) && FRows.Found[size_t(row)];
}

// The read's result is not checked, because a failed read leaves empty columns and ShowRows then
// empties the series. Search differs: it keeps the old points on failure.
void TfrmDBGraph::ReloadAll() {
    ReadRows();
    ShowRows();
}

void TfrmDBGraph::ShowRows() {
    for (int i = 0; i < RowCount(); ++i)
        FillSeries(i);
    ArrangeDigitalAxes();
    RefreshTimeRange();
}

void TfrmDBGraph::Search() {
    if (!FBound)
        return;
    const QDateTime start = dtStart->dateTime(), end = dtEnd->dateTime();
    const bool bounded = chkStart->isChecked() || chkEnd->isChecked();
    // the bounds in the form the column holds its times in
    const std::string sample = bounded && !TimeFieldName.empty()
                                   ? TimeColumnSample(*FBound, TableName, TimeFieldName)
                                   : std::string();
    // An unticked box passes null, which leaves that side of the period open.
    FSearch = PeriodSearch(*FBound, TableName, TimeFieldName, chkStart->isChecked() ? &start : nullptr,
                           chkEnd->isChecked() ? &end : nullptr, sample);
    // one run of the statement: a rejected one is reported and the series keep their points
    try {
        // When FetchRows throws, the assignment does not take place, so FRows still matches the
        // points on screen.
        FRows = FetchRows();
    } catch (const EDatabase& failure) {
        // A ShowMessage callback, if set, takes the place of the modal box.
        if (ShowMessage)
            ShowMessage(failure.what());
        else
            QMessageBox::critical(this, windowTitle(), QString::fromUtf8(failure.what()));
        return;
    }
    ShowRows();
}

void TfrmDBGraph::btnSQLClick(bool down) {
    if (!FBound)
        return;
    pnlSQL->setVisible(down);
    // The editor is refilled each time the panel opens, with the statement a reload would run, so
    // edits that were not executed are replaced.
    if (down)
        smmSQL->setText(QString::fromStdString(FSearch.Statement.empty() ? FBound->SQL : FSearch.Statement));
}

void TfrmDBGraph::btnSQLExecClick() {
    if (!FBound || smmSQL->text().trimmed().isEmpty())
        return;
    // the window's own statement; its source's stays for the other windows
    FSearch = TPeriodSearch{smmSQL->text().toStdString(), {}};
    try {
        FBound->Execute(FSearch.Statement, {});
        // The result is not read here. The statement is run to see that the database accepts it,
        // and finish releases the query; the next FetchRows runs it again for the data.
        FBound->Query().finish();
    } catch (const EDatabase& failure) {
        if (ShowMessage)
            ShowMessage(failure.what());
        else
            QMessageBox::critical(this, windowTitle(), QString::fromUtf8(failure.what()));
    }
}

// ---- settings

void TfrmDBGraph::ApplyConfig() {
    // 1. the bound source
    TDBData_Info* time = Config.TimeField;
    // Without a time field there is no X axis to read, so the source is unbound. If table, field
    // or source changed, the rows are cleared before binding, since they belong to the old table;
    // if nothing changed, they stay.
    if (!time) {
        TableName.clear();
        TimeFieldName.clear();
        Interval = Config.Interval;
        Bind(nullptr);
    } else if (time->Table != TableName || time->FieldName != TimeFieldName || time->Module != FBound) {
        ClearFields();
        Bind(time->Module);
        TableName = time->Table;
        TimeFieldName = time->FieldName;
    }
    // 2. caption and colour
    setWindowTitle(QString::fromStdString(Config.Caption));
    Chart1->setBackground(QvColor(int32_t(Config.Colour)));
    // 3. the Y range
    YMax = ParseReal(Config.YMax).value_or(YMax);
    // Text that is not a number keeps the previous limit, here and for the maximum above.
    YMin = ParseReal(Config.YMin).value_or(YMin);
    // Under auto scale the limits are stored but the axis is left alone.
    if (!YAutoScale1->isChecked())
        Chart1->yAxis->setRange(YMin, YMax);
    // 4. span and the rest
    Span = Config.Span;
    LineWidth = Config.LineWidth;
    PointSize = Config.PointSize;
    PointFlag = Config.PointShow;
    FormatType = Config.TimeFormat;
    // Caps the value at 100: 150 becomes 100, 30 stays 30.
    DIAxis = std::min(Config.DIAxis, 100);
    FTicker->SetPattern(QString::fromStdString(Config.TimeType));
    // 5. pen widths
    for (int i = 0; i < RowCount(); ++i) {
        // The pen is copied and only its width changed, so each series keeps its colour.
        QPen pen = SeriesOf(i)->pen();
        pen.setWidth(LineWidth);
        SeriesOf(i)->setPen(pen);
    }
    // 6. the legend
    ShowTagName1->setChecked(Config.ShowTagName);
    ShowTagVisible1->setChecked(Config.ShowTagCheckbox);
    // Setting the toggles above runs no click handler, so the legend has to be updated here.
    ApplyLegend();
    // 7.
    ArrangeDigitalAxes();
    RefreshTimeRange();
    Chart1->replot();
}

void TfrmDBGraph::btnSetCfgClick() {
    // No texts are held until setLocals has run; the dialog then keeps its own captions.
    if (FTexts)
        FDialog->setLocals(*FTexts);
    FDialog->ShowTimeField(Config.TimeField);
    if (FDialog->exec() != QDialog::Accepted)
        return;
    // ApplyConfig must come before ReloadAll, because it binds the source and sets the time field
    // that the reading uses. A cancelled dialog reaches neither.
    ApplyConfig();
    ReloadAll();
    Modified();
}

// ---- picture and print

std::unique_ptr<QPicture> TfrmDBGraph::GetPicture() {
    const QBrush legend = Chart1->legend->brush();
    // The legend is painted on solid white while the picture is recorded, then gets its
    // see-through brush back, and the replot shows it on screen again.
    Chart1->legend->setBrush(Qt::white);
    auto picture = std::make_unique<QPicture>();
    {
        // The block ends the painter before the picture is used: the recording is complete only
        // once the painter is destroyed.
        QCPPainter painter(picture.get());
        Chart1->toPainter(&painter, Chart1->width(), Chart1->height());
    }
    Chart1->legend->setBrush(legend);
    Chart1->replot();
    return picture;
}

void TfrmDBGraph::SaveRunClick(int tag) {
    // AskSaveName may be empty, in which case the shared code opens its own save dialog.
    RunImageCommand(tag, this, AskSaveName, [this](const std::string& path, bool metafile) {
        SaveChartImage(Chart1, path, metafile, this, ShowMessage);
    });
}

void TfrmDBGraph::btnPrintClick() {
    // The picture is held for the whole method, because the report works on a reference to it.
    const std::unique_ptr<QPicture> picture = GetPicture();
    TfrmPreviewFR report(this);
    report.ShowPictureReport(*picture, QString(), QString(), true, this);
}

} // namespace lens
