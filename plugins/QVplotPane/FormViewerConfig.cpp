// The graph window's settings: the settings dialog and its apply step, the axes, the time format,
// the re-creation of the series and the list panel.
#include <QAction>
#include <QLayout>
#include <QSplitter>
#include <QTimeZone>
#include <QToolButton>
#include <QTreeView>

#include "ClsChartPlot.h"
#include "FormGraphConfig.h"
#include "FormViewer.h"
#include "QVDateTime.h"
#include "QVIOList.h"

// The axis mode decides the kind of ticker: plain numbers in buffer mode, date and time labels
// otherwise. FConfig.XAxisMode must therefore hold the new mode before the call. The format is
// stored in both modes, so ApplyConfig can pass FTimeFormat back in while the axis counts samples.
void TfrmViewer::SetTimeFormat(const std::string& format) {
    FTimeFormat = format;
    auto ticker = Chart1->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    if (FConfig.XAxisMode == xmBuffer) {
        // The cast is null unless a date ticker is installed, so a plain ticker that is already
        // there stays.
        if (ticker)
            Chart1->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    } else {
        if (!ticker) {
            ticker = QSharedPointer<TTimeAxisTicker>::create(Chart1->xAxis);
            // With UTC the labels show the keys as they stand, without the offset of the local
            // time zone.
            ticker->setTimeZone(QTimeZone::utc());
            Chart1->xAxis->setTicker(ticker);
        }
        ticker->setDateTimeFormat(QString::fromStdString(QtTimeFormat(format)));
    }
    const QString title =
        QString::fromStdString(FConfig.XAxisMode == xmBuffer ? FConfig.XTitle : TimeAxisTitle(format));
    // With a time strip the title goes to the strip's bottom axis and the label of the main axis
    // is left alone.
    if (!FTimeStrip)
        Chart1->xAxis->setLabel(title);
    // The rects share the ticker object itself, so it is handed on again in case the branch above
    // has just installed a new one.
    for (QCPAxisRect* rect : FDigitalRects)
        rect->axis(QCPAxis::atBottom)->setTicker(Chart1->xAxis->ticker());
    if (FTimeStrip) {
        FTimeStrip->axis(QCPAxis::atBottom)->setTicker(Chart1->xAxis->ticker());
        FTimeStrip->axis(QCPAxis::atBottom)->setLabel(title);
    }
}

namespace {

// The automatic range is the union of the value ranges of the visible plottables: 0 to 10 and -3
// to 4 give -3 to 10. A series counts only once it is attached to this axis.
void ScaleAxis(QCPAxis* axis, bool automatic, double minimum, double maximum, const std::string& title,
               bool inverted, double grid) {
    if (automatic) {
        bool found = false;
        QCPRange range;
        for (QCPAbstractPlottable* plottable : axis->plottables()) {
            if (!plottable->visible())
                continue;
            bool ok = false;
            const QCPRange r = plottable->getValueRange(ok);
            if (ok) {
                range = found ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper)) : r;
                found = true;
            }
        }
        // Without visible data the axis keeps the range it had.
        if (found) {
            // A constant value gives a range without height, which an axis cannot show; a flat
            // line at 5 gets 4 to 6.
            if (range.size() == 0)
                range = QCPRange(range.lower - 1, range.upper + 1);
            axis->setRange(range);
        }
    } else {
        axis->setRange(minimum, maximum);
    }
    axis->setLabel(QString::fromStdString(title));
    axis->setRangeReversed(inverted);
    if (grid > 0) {
        auto fixed = axis->ticker().dynamicCast<QCPAxisTickerFixed>();
        if (!fixed) {
            fixed = QSharedPointer<QCPAxisTickerFixed>::create();
            axis->setTicker(fixed);
        }
        // Zero or less means no fixed grid, and the branch below then restores the default ticker
        // only where a fixed one was set.
        fixed->setTickStep(grid);
    } else if (axis->ticker().dynamicCast<QCPAxisTickerFixed>()) {
        axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
}

} // namespace

// The automatic ranges come from the points present at the moment of the call, so the rows must
// already have their value axes.
void TfrmViewer::ApplyAxes() {
    ScaleAxis(Chart1->yAxis, FConfig.LeftAxisAutomatic, FConfig.LeftMin, FConfig.LeftMax,
              FConfig.LeftAxisTitle, FConfig.LeftInverted, FConfig.LeftGrid);
    ScaleAxis(Chart1->yAxis2, FConfig.RightAxisAutomatic, FConfig.RightMin, FConfig.RightMax,
              FConfig.RightAxisTitle, FConfig.RightInverted, FConfig.RightGrid);
    // Axis 1 is the right one. It also shows without a row when it is automatic or has a title.
    const bool rightUsed =
        std::any_of(FRows.begin(), FRows.end(), [](const auto& row) { return row->Axis == 1; });
    Chart1->yAxis2->setVisible(rightUsed || FConfig.RightAxisAutomatic || !FConfig.RightAxisTitle.empty());
    YAutoScale1->setChecked(FConfig.LeftAxisAutomatic);
    RightYAxisAutoScale1->setChecked(FConfig.RightAxisAutomatic);
}

// Only the series made with point marks show them; the others stay plain lines.
void TfrmViewer::ApplyPointMarks() {
    for (const auto& row : FRows)
        if (row->Series->property("ShowPoints").toBool())
            row->Series->setScatterStyle(
                FConfig.ShowPoint ? PointMarks(FConfig.PointStyle, FConfig.PointSize, Color(row->Color))
                                  : QCPScatterStyle(QCPScatterStyle::ssNone));
}

// The points drawn so far go with the old graphs; the new series start empty and fill from the
// next batches.
void TfrmViewer::RecreateSeries() {
    for (const auto& row : FRows) {
        for (TChangeOverlay& overlay : row->Changes) {
            for (QCPGraph* graph : {overlay.Line, overlay.Marks})
                if (graph)
                    Chart1->removeGraph(graph);
            // Removing a graph deletes it, so the pointers are reset at once. AddPoint makes the
            // overlay graphs again when a value next passes a line.
            overlay = TChangeOverlay();
        }
        Chart1->removeGraph(row->Series);
        const TIOList* io = row->IO();
        row->Series =
            CreateSeries(FConfig.ShowPoint, row->Digital, row->Color, io ? io->TagName : std::string());
        row->Series->setVisible(row->Checked);
    }
}

// The order matters: new series come first because pens, marks and value axes are set on them, and
// the value axes come before ApplyAxes, which scales over the series attached to each axis.
void TfrmViewer::ApplyConfig(bool recreateSeries) {
    if (recreateSeries)
        RecreateSeries();
    ShowPoint1->setChecked(FConfig.ShowPoint);
    ApplyPointMarks();
    for (const auto& row : FRows) {
        QPen pen = row->Series->pen();
        pen.setWidth(std::max(1, FConfig.LineThick));
        row->Series->setPen(pen);
        QCPAxis* valueAxis = row->Axis == 1 ? Chart1->yAxis2 : Chart1->yAxis;
        row->Series->setValueAxis(valueAxis);
        // The overlays lie on top of their series and would be drawn at the wrong height on
        // another axis.
        for (TChangeOverlay& overlay : row->Changes)
            for (QCPGraph* graph : {overlay.Line, overlay.Marks})
                if (graph)
                    graph->setValueAxis(valueAxis);
    }
    ApplyAxes();
    btnSimpleXInit->setVisible(FConfig.XAxisMode == xmBuffer);
    ShowData1->setChecked(FConfig.ShowData);
    // The window is moved before the range is set, since XKeyMin and XKeyMax read it.
    FConfig.SetWindowEndingNow(DateTimeNow());
    SetTimeFormat(FConfig.XAxisMode == xmBuffer ? FTimeFormat : TimeFormatText(FConfig.Format_Idx));
    Chart1->xAxis->setRange(XKeyMin(), XKeyMax());
    ApplyColorBands();
    LayoutDigitalAxes();
    if (ShowFlowTagName1->isChecked())
        UpdateFlowLabels();
    ApplyTheme(FConfig.ThemeIndex);
    RefreshChart();
    ReportChange();
}

void TfrmViewer::btnSetCfgClick() {
    TfrmGraphCfg dialog(this);
    dialog.SetTexts(FTexts);
    std::vector<TGraphCfgRow> rows;
    for (const auto& row : FRows) {
        const TIOList* io = row->IO();
        rows.push_back({io ? io->TagName : std::string(), io ? io->SignalType : stAnalog, row->Axis});
    }
    dialog.LoadConfig(FConfig, rows, FTimeFormat);
    if (dialog.exec() != QDialog::Accepted)
        return; // the copy goes with the dialog: nothing changed
    // Compared before FConfig is overwritten; only a change of this option costs the rows their
    // points.
    const bool recreate = dialog.Result().ShowPoint != FConfig.ShowPoint;
    // Batches go on sliding the window while the dialog is open, so its ends are taken now and put
    // back over the older ones in the dialog's copy.
    const double start = FConfig.WindowStart, end = FConfig.WindowEnd;
    FConfig = dialog.Result();
    FConfig.WindowStart = start;
    FConfig.WindowEnd = end;
    const std::vector<TGraphCfgRow>& axes = dialog.ResultRows();
    for (size_t i = 0; i < FRows.size() && i < axes.size(); ++i)
        FRows[i]->Axis = axes[i].Axis;
    ApplyConfig(recreate);
}

// Activating the layouts applies pending geometry now instead of at the next event; the chart sets
// the size of its rects only in a replot.
void TfrmViewer::EnsureLaidOut() {
    layout()->activate();
    ClientArea()->layout()->activate();
    if (MainRect()->rect().width() <= 0)
        Chart1->replot(QCustomPlot::rpImmediateRefresh);
}

void TfrmViewer::SetListHeight(int height) {
    FListHeight = std::max(PlotPane::ListMinHeight, height);
    EnsureLaidOut();
    // The total leaves at least ListMinHeight for the chart even if the splitter is still too
    // small. In a splitter 400 high, a list of 150 leaves 250.
    const int total = std::max(Splitter1->height(), FListHeight + PlotPane::ListMinHeight);
    Splitter1->setSizes({total - FListHeight, FListHeight});
}

void TfrmViewer::btnShowListClick() {
    const bool shown = btnShowList->isChecked();
    pnlList->setVisible(shown);
    // Handle 1 is the one between the chart and the list; it exists only with a second widget.
    if (Splitter1->count() > 1)
        Splitter1->handle(1)->setVisible(shown);
    ReportChange();
}
