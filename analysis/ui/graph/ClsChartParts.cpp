/*
 * Renders and labels the charts: it writes chart pictures to files or the clipboard, draws dense
 * lines segment by segment, chooses time steps and tick texts, finds legend entries under a point
 * and stacks axis rectangles for digital series. Both picture routes hold a TLegendForOutput while
 * they render, so a hidden legend appears in the result. The ticker picks a step first and keeps
 * it, and the labels then depend on that step. Stacked rectangles copy the main key axis' range
 * when they are arranged, so SyncKeys has to run after later range changes.
 */
#include "ClsChartParts.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPaintEngine>
#include <QTemporaryFile>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "ClsLogTime.h"
#include "ClsTrace.h"
#include "ClsWindowWidgets.h"

namespace lens {

// ---- image commands

namespace {

// Only the last extension is replaced: "out/run.1.png" with ".bmp" becomes "out/run.1.bmp". A name
// without a folder comes back with "./" in front.
std::string WithSuffix(const std::string& path, const char* suffix) {
    const QFileInfo info(QString::fromStdString(path));
    return (info.path() + "/" + info.completeBaseName() + suffix).toStdString();
}

} // namespace

// FShown is set only when this object itself turned the legend on. A legend that was already
// visible, or one with no entries, is left alone here and in the destructor.
TLegendForOutput::TLegendForOutput(QCustomPlot* chart) : FChart(chart) {
    if (!chart || !chart->legend || chart->legend->visible() || chart->legend->itemCount() == 0)
        return;
    FShown = true;
    chart->legend->setVisible(true);
    chart->replot();
}

// The chart is held by a plain pointer, so it must outlive this object.
TLegendForOutput::~TLegendForOutput() {
    if (!FShown)
        return;
    FChart->legend->setVisible(false);
    FChart->replot();
}

// The legend guard lives to the end of the function, so the legend is still shown while an error
// message is open. The zero width and height passed to savePdf mean the chart's current size.
bool SaveChartImage(QCustomPlot* chart, const std::string& path, bool metafile, QWidget* owner,
                    const std::function<void(const std::string&)>& showError) {
    const TLegendForOutput legend(chart);
    const std::string file = WithSuffix(path, metafile ? ".pdf" : ".bmp");
    const QString name = QString::fromStdString(file);
    const QString title = owner ? owner->windowTitle() : QString();
    const bool saved = metafile
                           ? chart->savePdf(name, 0, 0, QCP::epNoCosmetic, QStringLiteral("Quorvista"), title)
                           : chart->saveBmp(name);
    if (!saved) {
        QV_TRACE(2, "miSaveRunClick", "save picture fail : %s", file.c_str());
        const QString message = QStringLiteral("The image cannot be written to %1.").arg(name);
        if (showError)
            showError(message.toStdString());
        else
            QMessageBox::warning(owner, title, message);
    }
    return saved;
}

// If a step of the PDF route fails, no PDF data is set and the clipboard still gets the bitmap.
void CopyChartImage(QCustomPlot* chart, bool metafile) {
    const TLegendForOutput legend(chart);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!metafile) {
        clipboard->setPixmap(chart->toPixmap());
        return;
    }
    // The vector picture goes on the clipboard as PDF, with a bitmap beside it.
    auto* data = new QMimeData;
    // The temporary file only supplies a unique name. It is closed so that savePdf can write to
    // that name, and it is removed when this object goes out of scope, by which time its bytes
    // have been read into the clipboard data.
    QTemporaryFile pdf;
    if (pdf.open()) {
        pdf.close();
        if (chart->savePdf(pdf.fileName())) {
            QFile read(pdf.fileName());
            if (read.open(QIODevice::ReadOnly))
                data->setData(QStringLiteral("application/pdf"), read.readAll());
        }
    }
    data->setImageData(chart->toPixmap().toImage());
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data);
}

// The filter index is set after a cancel too, so callers must test the name for being empty first.
std::string AskChartImageName(QWidget* owner, int& filterIndex) {
    const QString bmp = QStringLiteral("Bitmap File(*.bmp)");
    QString selected = bmp;
    const std::string name =
        QFileDialog::getSaveFileName(owner, {}, {}, bmp + QStringLiteral(";;PDF File(*.pdf)"), &selected)
            .toStdString();
    filterIndex = selected == bmp ? 0 : 1;
    return name;
}

// Tags follow the order of the list in the loop, so reordering it changes what click receives. The
// hidden print item is not in that list and gets no handler here. Using owner as the connection's
// context ends the connections when owner is destroyed.
TImageMenu MakeImageMenu(QWidget* owner, QToolButton* button, const std::function<void(int)>& click) {
    TImageMenu menu;
    menu.Menu = new QMenu(owner);
    menu.Menu->setObjectName(QStringLiteral("PopupMenu3"));
    menu.SaveRun = NamedMenuItem(menu.Menu, "miSaveRun", QStringLiteral("파일로 저장"));
    menu.Bitmap = NamedMenuItem(menu.Menu, "miBitmap1", QStringLiteral("클립보드에 저장(Bitmap)"));
    menu.MetaFile = NamedMenuItem(menu.Menu, "miMetaFile1", QStringLiteral("클립보드에 저장(MetaFile)"));
    menu.Print = NamedMenuItem(menu.Menu, "miPrint", QStringLiteral("인쇄하기"));
    menu.Print->setVisible(false);
    int tag = 0;
    for (QAction* item : {menu.SaveRun, menu.Bitmap, menu.MetaFile}) {
        // The handler needs its own copy, since tag goes on counting.
        const int own = tag++;
        QObject::connect(item, &QAction::triggered, owner, [click, own] { click(own); });
    }
    button->setMenu(menu.Menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    return menu;
}

void TFastLineGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    const qsizetype n = lines.size();
    // the raster engine's stroke is the slow one; pictures and PDF keep the polyline
    const bool raster = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
                        !painter->modes().testFlag(QCPPainter::pmVectorized);
    const QPen pen = painter->pen();
    // More points than pixels of width counts as dense: 2000 points across 800 pixels pass, since
    // 2000 > 802. The n > 2 test comes first and also keeps back() and front() away from an empty
    // vector.
    const bool dense = n > 2 && n > qAbs(lines.back().x() - lines.front().x()) + 2;
    // Pens that are not solid stay with the polyline, because a dash pattern would start again at
    // each separate segment.
    if (!dense || !raster || pen.style() != Qt::SolidLine || pen.widthF() <= 1.0) {
        TSeriesGraph::drawLinePlot(painter, lines);
        return;
    }
    if (pen.color().alpha() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    // Flat caps stop each segment at its own points; other caps would stick out past both ends.
    // The painter's pen is put back after the loop.
    QPen flat = pen;
    flat.setCapStyle(Qt::FlatCap);
    painter->setPen(flat);
    // A segment needs two usable ends, so one NaN point drops both segments that meet at it.
    auto usable = [](const QPointF& p) { return !qIsNaN(p.x()) && !qIsNaN(p.y()) && !qIsInf(p.y()); };
    for (qsizetype i = 1; i < n; ++i)
        if (usable(lines[i - 1]) && usable(lines[i])) // a NaN leaves a gap
            painter->drawLine(lines[i - 1], lines[i]);
    painter->setPen(pen);
}

// ---- time ticker

TLensTimeTicker::TLensTimeTicker(QCPAxis* axis, QString pattern) : FAxis(axis), FPattern(std::move(pattern)) {
    setTickOrigin(0); // day 0 is a midnight: whole units fall on whole clock times
}

QString TLensTimeTicker::KeyText(double key) const {
    return FormatDateTime(FPattern, DateTimeToQt(key));
}

// The clock is added when either neighbour reads the same. With a date pattern and one-hour steps,
// the 23:00 tick differs from the next one but matches the one before, so it still gets its time.
// With one-day steps the dates differ and the plain text is enough. A step that is zero, negative
// or NaN also gives the plain text.
QString TLensTimeTicker::TickText(double tick, double step) const {
    const QString text = KeyText(tick);
    if (!(step > 0) || (KeyText(tick - step) != text && KeyText(tick + step) != text))
        return text;
    const double seconds = step * SecondsPerDay;
    // The limits lie just under 1 and 60 seconds because converting a step to days and back can
    // lose a little: a one-second step may return as 0.9999999 and must still count as whole
    // seconds.
    const QString clock = seconds < 0.999   ? QStringLiteral("hh:nn:ss.zzz")
                          : seconds < 59.99 ? QStringLiteral("hh:nn:ss")
                                            : QStringLiteral("hh:nn");
    // On a horizontal axis the clock goes on a second line, which keeps the label narrow; on a
    // vertical one it follows on the same line.
    const bool across = FAxis && FAxis->orientation() == Qt::Horizontal;
    return text + (across ? QStringLiteral("\n") : QStringLiteral(" ")) +
           FormatDateTime(clock, DateTimeToQt(tick));
}

// Takes the smallest listed step that gives no more intervals than there is room for. For example,
// 600 seconds on an axis 240 pixels wide with 80 pixels per label leaves room for 3, so at least
// 200 seconds are needed and the step is 300 seconds. The result is in days and is kept in FStep
// for the labels.
double TLensTimeTicker::getTickStep(const QCPRange& range) {
    static constexpr double Steps[] = {
        0.001, 0.002, 0.005, 0.01,   0.02,   0.05,    0.1,     0.2,     0.5,      1,       2,    5,
        10,    15,    30,    60,     120,    300,     600,     900,     1800,     3600,    7200, 10800,
        21600, 43200, 86400, 172800, 604800, 1209600, 2592000, 7776000, 15552000, 31536000};
    const double seconds = range.size() * SecondsPerDay;
    // The negated test catches a NaN range as well as an empty one; both get a one-second step.
    if (!(seconds > 0))
        return FStep = 1.0 / SecondsPerDay;
    int wanted = std::max(1, tickCount());
    if (FAxis && FAxis->axisRect()) {
        const int pixels =
            FAxis->orientation() == Qt::Horizontal ? FAxis->axisRect()->width() : FAxis->axisRect()->height();
        const QFontMetrics metrics(FAxis->tickLabelFont());
        const int label = FAxis->orientation() == Qt::Horizontal
                              ? metrics.horizontalAdvance(KeyText(range.upper)) + 12
                              : metrics.height() + 8;
        // The measured room can only lower the tick count, and at least one interval remains even
        // when a label is wider than the axis.
        if (pixels > 0 && label > 0)
            wanted = std::clamp(pixels / label, 1, wanted);
    }
    const double least = seconds / wanted;
    // This value stands when the table has no step large enough: 40,000,000 seconds rounds up to
    // two 365-day years, or 730 days. Otherwise the loop replaces it with the first step that
    // fits, so the table must stay in ascending order.
    FStep = std::ceil(least / 31536000) * 31536000 / SecondsPerDay;
    for (double step : Steps)
        if (step >= least) {
            FStep = step / SecondsPerDay;
            break;
        }
    return FStep;
}

// Relies on FStep from the latest getTickStep; the base ticker asks for the step before it asks
// for labels.
QString TLensTimeTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return FLabelled ? TickText(tick, FStep) : QString();
}

int TLensTimeTicker::getSubTickCount(double) {
    return 0;
}

// ---- legend with check boxes

namespace {
constexpr const char* ChecksProperty = "qvLegendChecks";
} // namespace

void SetLegendChecks(QCPLegend* legend, bool on) {
    legend->setProperty(ChecksProperty, on);
}

// A legend on which the property was never set reads as false, as does a null legend.
bool LegendChecks(const QCPLegend* legend) {
    return legend && legend->property(ChecksProperty).toBool();
}

// onBox is cleared first, so it is defined on each return path. Entries that are not
// TCheckLegendItem are passed over.
TCheckLegendItem* LegendItemAt(QCPLegend* legend, const QPointF& pos, bool* onBox) {
    if (onBox)
        *onBox = false;
    if (!legend || !legend->visible())
        return nullptr;
    for (int i = 0; i < legend->itemCount(); ++i) {
        auto* item = dynamic_cast<TCheckLegendItem*>(legend->item(i));
        if (!item || !item->rect().contains(pos.toPoint()))
            continue;
        // The box is widened by 2 pixels on each side to make it easier to hit, but the point must
        // already lie inside the entry.
        if (onBox)
            *onBox = LegendChecks(legend) && item->BoxRect().adjusted(-2, -2, 2, 2).contains(pos.toPoint());
        return item;
    }
    return nullptr;
}

// The entry asks for the check box state through a callback rather than storing it, so a later
// SetLegendChecks also reaches entries already added.
void AddLegendEntry(QCPLegend* legend, QCPAbstractPlottable* plottable) {
    if (legend && !legend->hasItemWithPlottable(plottable))
        legend->addItem(new TCheckLegendItem(legend, plottable, [legend] { return LegendChecks(legend); }));
}

// ---- stacked digital axes

QCPAxis* TStackedAxes::Mirror() const {
    if (FRects.empty())
        return MainMirror();
    return FRects.front()->axis(FVertical ? QCPAxis::atLeft : QCPAxis::atTop);
}

// Undoes Arrange and can be called when nothing is stacked. FRects, FStrip and FGap are reset
// because grid->remove deletes the elements they point to.
void TStackedAxes::Clear(QCPAxis* mainValueAxis) {
    QCPLayoutGrid* grid =
        FChart->axisRect()->layout() ? qobject_cast<QCPLayoutGrid*>(FChart->axisRect()->layout()) : nullptr;
    for (QCPAxisRect* rect : FRects) {
        // The series must move to the main axes before the rectangle goes, since its axes are
        // deleted with it.
        for (QCPGraph* graph : rect->graphs()) {
            graph->setKeyAxis(MainKey());
            graph->setValueAxis(mainValueAxis);
        }
        if (grid)
            grid->remove(rect);
    }
    FRects.clear();
    if (FStrip && grid)
        grid->remove(FStrip);
    FStrip = nullptr;
    if (FGap && grid)
        grid->remove(FGap);
    FGap = nullptr;
    if (grid) {
        // Drops the emptied rows and columns; the main cell then gets back the plain stretch that
        // Arrange had changed.
        grid->simplify();
        grid->setRowStretchFactor(0, 1);
        grid->setColumnStretchFactor(0, 1);
    }
    QCPAxisRect* main = FChart->axisRect();
    main->setAutoMargins(QCP::msAll);
    MainKey()->setTickLabels(true);
    // Only a title that Arrange took away is put back; with nothing saved, the axis keeps its
    // current title.
    if (!FSavedLabel.isEmpty())
        MainKey()->setLabel(FSavedLabel);
    FSavedLabel.clear();
    MainMirror()->setVisible(false);
}

void TStackedAxes::Arrange(const std::vector<TDigitalAxis>& axes, const TDigitalBands& bands,
                           QCPAxis* mainValueAxis) {
    // Clearing first keeps repeated calls from piling up rectangles. It also returns the axis
    // title before it is saved again below; otherwise a second call would save the blank one.
    Clear(mainValueAxis);
    QCPAxisRect* main = FChart->axisRect();
    auto* grid = qobject_cast<QCPLayoutGrid*>(main->layout());
    // There must be exactly one band per axis. On a mismatch the chart is left with its main
    // rectangle alone.
    if (axes.empty() || !grid || bands.Stacked.size() != axes.size())
        return;
    // Side by side the rectangles share the top and bottom margins, stacked the left and right.
    const QCP::MarginSides shared = FVertical ? QCP::msTop | QCP::msBottom : QCP::msLeft | QCP::msRight;
    const QCPAxis::AxisType valueSide = FVertical ? QCPAxis::atBottom : QCPAxis::atLeft;
    const QCPAxis::AxisType keySide = FVertical ? QCPAxis::atRight : QCPAxis::atBottom;
    const QCPAxis::AxisType mirrorSide = FVertical ? QCPAxis::atLeft : QCPAxis::atTop;
    const QCPAxis::AxisType unusedSide = FVertical ? QCPAxis::atTop : QCPAxis::atRight;
    auto place = [&](int index, QCPLayoutElement* element) {
        if (FVertical)
            grid->addElement(0, index, element);
        else
            grid->addElement(index, 0, element);
    };
    // Clear leaves the margin group in place, so later calls find and reuse it. Sharing it gives
    // the rectangles equal margins, which lines up their plot areas.
    auto* group = main->marginGroup(FVertical ? QCP::msTop : QCP::msLeft);
    if (!group) {
        group = new QCPMarginGroup(FChart);
        main->setMarginGroup(shared, group);
    }
    // The side facing the stacked rectangles gets no automatic margin, so the space between them
    // comes from the gap cell alone.
    main->setAutoMargins(shared | (FVertical ? QCP::msLeft : QCP::msTop));
    main->setMargins(QMargins(0, 0, 0, 0));
    if (!FVertical) {
        // The time labels and title move under the last stacked rectangle.
        MainKey()->setTickLabels(false);
        FSavedLabel = MainKey()->label();
        MainKey()->setLabel({});
    }
    // An empty cell with no minimum size or margins, so its stretch factor alone sets the distance
    // to the first stacked rectangle.
    FGap = new QCPLayoutElement(FChart);
    FGap->setMinimumSize(0, 0);
    FGap->setMinimumMargins(QMargins(0, 0, 0, 0));
    FGap->setMargins(QMargins(0, 0, 0, 0));
    FGap->setAutoMargins(QCP::msNone);
    place(1, FGap);
    for (size_t j = 0; j < axes.size(); ++j) {
        const TDigitalAxis& axis = axes[j];
        auto* rect = new QCPAxisRect(FChart, true);
        rect->setObjectName(QStringLiteral("DigitalAxis"));
        rect->setLayer(QStringLiteral("background"));
        place(int(j) + 2, rect);
        rect->setMarginGroup(shared, group);
        rect->setAutoMargins(shared);
        rect->setMargins(QMargins(0, 0, 0, 0));
        rect->setMinimumSize(0, 0);
        rect->setRangeDrag({});
        rect->setRangeZoom({});
        QCPAxis* value = rect->axis(valueSide);
        // With this range, 0 lies a quarter of the way along the axis and 1 three quarters, clear
        // of both edges.
        value->setRange(-0.5, 1.5);
        auto labels = QSharedPointer<QCPAxisTickerText>::create();
        labels->addTick(0, axis.Label0);
        labels->addTick(1, axis.Label1);
        value->setTicker(labels);
        value->setBasePen(QPen(axis.Pen));
        value->setTickPen(QPen(axis.Pen));
        value->setSubTicks(false);
        value->setTickLabelColor(axis.Pen);
        value->grid()->setVisible(false);
        QCPAxis* key = rect->axis(keySide);
        // The ticker object itself is shared, so an equal range gives equal ticks and the grid
        // lines continue those of the main rectangle.
        key->setTicker(MainKey()->ticker());
        key->setRange(MainKey()->range());
        key->setTickLabels(false); // the time labels sit in a strip of their own or on the main axis
        key->setTicks(false);
        key->setLabel(QString());
        key->grid()->setPen(MainKey()->grid()->pen());
        QCPAxis* top = rect->axis(mirrorSide);
        top->setVisible(j == 0);
        top->setBasePen(QPen(Qt::black));
        top->setTicks(false);
        top->setTickLabels(false);
        top->setRange(MainKey()->range());
        rect->axis(unusedSide)->setVisible(false);
        // An axis without a series still gets its rectangle, which stays empty.
        if (axis.Series) {
            axis.Series->setKeyAxis(key);
            axis.Series->setValueAxis(value);
        }
        FRects.push_back(rect);
    }
    // RowStretch reads FLastBands and FRects, so both must be filled before it is called.
    FLastBands = bands;
    const std::vector<double> stretch = RowStretch();
    if (FVertical) {
        // QCustomPlot accepts only stretch factors above zero, so a band or gap of no width gets
        // 0.001.
        for (size_t column = 0; column < stretch.size(); ++column)
            grid->setColumnStretchFactor(int(column), std::max(0.001, stretch[column]));
        return;
    }
    // the strip of the time labels: no plot height of its own
    FStrip = new QCPAxisRect(FChart, true);
    FStrip->setObjectName(QStringLiteral("TimeStrip"));
    // With three axes the main rectangle is row 0, the gap row 1, the digital rectangles rows 2 to
    // 4 and this strip row 5, which equals stretch.size() below.
    grid->addElement(int(axes.size()) + 2, 0, FStrip);
    FStrip->setMarginGroup(QCP::msLeft | QCP::msRight, group);
    FStrip->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
    FStrip->setMinimumSize(0, 0);
    // The plot area's height is held at zero; the time labels and the title occupy the automatic
    // bottom margin.
    FStrip->setMaximumSize(QWIDGETSIZE_MAX, 0);
    FStrip->setRangeDrag({});
    FStrip->setRangeZoom({});
    for (QCPAxis* axis : {FStrip->axis(QCPAxis::atLeft), FStrip->axis(QCPAxis::atRight)}) {
        axis->setTicks(false);
        axis->setTickLabels(false);
        axis->setBasePen(Qt::NoPen);
        axis->setVisible(axis->axisType() == QCPAxis::atLeft);
    }
    QCPAxis* time = FStrip->axis(QCPAxis::atBottom);
    time->setTicker(MainKey()->ticker());
    time->setRange(MainKey()->range());
    time->setLabel(FSavedLabel);
    time->grid()->setVisible(false);
    for (size_t row = 0; row < stretch.size(); ++row)
        grid->setRowStretchFactor(int(row), std::max(0.001, stretch[row]));
    grid->setRowStretchFactor(int(stretch.size()), 0.001);
}

// Stretches are the bands' own lengths. A main band of 0 to 60 with stacked bands 65 to 80 and 80
// to 95 gives 60, 5, 15, 15, where the 5 is the gap cell. front() needs a stacked band, which
// Arrange guarantees once FRects is filled.
std::vector<double> TStackedAxes::RowStretch() const {
    if (FRects.empty())
        return {1};
    std::vector<double> stretch{FLastBands.Left.End - FLastBands.Left.Start};
    stretch.push_back(FLastBands.Stacked.front().Start - FLastBands.Left.End);
    for (const TAxisBand& band : FLastBands.Stacked)
        stretch.push_back(band.End - band.Start);
    return stretch;
}

// Ranges are copied, not linked, so this must be called after each change of the main key range.
// The strip exists only in the horizontal layout while rectangles are stacked.
void TStackedAxes::SyncKeys() {
    const QCPRange range = MainKey()->range();
    MainMirror()->setRange(range);
    const QCPAxis::AxisType keySide = FVertical ? QCPAxis::atRight : QCPAxis::atBottom;
    const QCPAxis::AxisType mirrorSide = FVertical ? QCPAxis::atLeft : QCPAxis::atTop;
    for (QCPAxisRect* rect : FRects) {
        rect->axis(keySide)->setRange(range);
        rect->axis(mirrorSide)->setRange(range);
    }
    if (FStrip)
        FStrip->axis(QCPAxis::atBottom)->setRange(range);
}

// The limits must match those set in Arrange, or the 0 and 1 marks would move after a reset.
void TStackedAxes::ResetValueRanges() {
    for (QCPAxisRect* rect : FRects)
        rect->axis(FVertical ? QCPAxis::atBottom : QCPAxis::atLeft)->setRange(-0.5, 1.5);
}

} // namespace lens
