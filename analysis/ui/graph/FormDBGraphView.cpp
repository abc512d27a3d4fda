// The database chart window's time window and its navigation: the data range, pages, scrolling,
// zoom and pan, the data cursor and the hint, the chart's mouse and keys.
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsLensTreeView.h"
#include "ClsTrendRules.h"
#include "FormDBGraph.h"
#include "QVDateTime.h"

namespace lens {
// Keeps the database chart's time axis on one page of the data and turns mouse, wheel, key and
// drop events into moves of it. RefreshTimeRange reads the data range first, since the page end,
// the scroll bars and ShowPage all count from FirstTime. Events arrive in eventFilter, which hands
// chart input to the mouse handlers and WheelZoom. KeyState selects the axes a gesture changes,
// and PointerAway stops the wheel from zooming. With no rows or no binding, GetDataRange leaves
// the previous range standing.
void TfrmDBGraph::GetDataRange() {
    if (RowCount() == 0 || !FBound)
        return;
    if (!TimeFieldName.empty()) {
        if (FRows.Count() < 1)
            return;
        // The ends are taken from the first and last row, so the rows have to be in time order.
        FirstTime = FRows.Times.front();
        LastTime = FRows.Times.back();
    } else {
        FirstTime = DateTimeNow();
        // Without a time field the rows are laid out from now at Interval seconds each: 3600 rows
        // at an interval of 1 span 3600 / 86400 of a day, one hour.
        LastTime = FirstTime + double(FRows.Count()) * Interval / SecondsPerDay;
    }
}

double TfrmDBGraph::GetPageEnd() const {
    return FirstTime + double(Span.Seconds()) / SecondsPerDay;
}

void TfrmDBGraph::SetKeyRange(double lower, double upper) {
    Chart1->xAxis->setRange(lower, upper);
    // The second axis gets the same range, so both keep showing the same times.
    Chart1->xAxis2->setRange(lower, upper);
}

void TfrmDBGraph::RefreshTimeRange() {
    GetDataRange();
    const double end = GetPageEnd();
    SetKeyRange(FirstTime, end);
    FPageStart = FirstTime;
    // the chart's scroll bar over the points, in seconds
    const double width = double(Span.Seconds());
    // Keys are in days, so the difference is turned into seconds before the page width comes off:
    // an hour of data with a 600 second span leaves 3000. Data shorter than the page gives 0, and
    // the cap at 2.0e9 keeps the value inside an int.
    const double all = std::max(0.0, (LastTime - FirstTime) * SecondsPerDay - width);
    ChartScrollBar1->blockSignals(true);
    ChartScrollBar1->setRange(0, int(std::min(all, 2.0e9)));
    ChartScrollBar1->setValue(0);
    ChartScrollBar1->blockSignals(false);
    if (LastTime > end) {
        // GetScrollSteps reads the upper end of the axis, so the first page must already be set
        // here.
        sbData->setMaximum(int(std::min<int64_t>(GetScrollSteps(), INT32_MAX)));
        sbData->blockSignals(true);
        sbData->setValue(0);
        sbData->blockSignals(false);
        ShowPage(0);
        Chart1Scroll();
    }
    Chart1->replot();
}

int64_t TfrmDBGraph::GetScrollSteps() const {
    return ScrollPositions(Chart1->xAxis->range().upper, LastTime, FormatType);
}

void TfrmDBGraph::ShowPage(int64_t position) {
    const TKeyRange page = PageRange(FirstTime, position, FormatType, Span.AsTrendSpan());
    SetKeyRange(page.Lower, page.Upper);
    Chart1->replot();
}

void TfrmDBGraph::Chart1Scroll() {
    FMenuOnRelease = false;
    if (PointerAway)
        return;
    // Only with Ctrl alone are the value limits stored; WheelZoom and Chart1UndoZoom put them back
    // on the axis later.
    if (KeyState == 1) {
        YMax = Chart1->yAxis->range().upper;
        YMin = Chart1->yAxis->range().lower;
    }
}

// The pixel distance becomes an axis distance and the range moves against it, so the curve follows
// the pointer. On an axis of 0 to 100 over 500 pixels, a drag of 50 to the right gives a shift of
// -10 and a range of -10 to 90. With Ctrl alone the time axis stays put.
void TfrmDBGraph::PanBy(double dx, double dy) {
    if (KeyState != 1) {
        const double keyShift = Chart1->xAxis->pixelToCoord(0) - Chart1->xAxis->pixelToCoord(dx);
        SetKeyRange(Chart1->xAxis->range().lower + keyShift, Chart1->xAxis->range().upper + keyShift);
    }
    const double valueShift = Chart1->yAxis->pixelToCoord(0) - Chart1->yAxis->pixelToCoord(dy);
    Chart1->yAxis->setRange(Chart1->yAxis->range().lower + valueShift,
                            Chart1->yAxis->range().upper + valueShift);
    // Runs after the value axis has moved, so that a Ctrl pan stores the new limits, and it also
    // cancels the menu on release.
    Chart1Scroll();
    Chart1->replot();
}

void TfrmDBGraph::Chart1Zoom() {
    Chart1->xAxis2->setRange(Chart1->xAxis->range());
}

void TfrmDBGraph::Chart1UndoZoom() {
    // The page is rebuilt from the scroll bar's position, so undoing a zoom returns to the page
    // being read and not to the start.
    ShowPage(sbData->value());
    if (!YAutoScale1->isChecked())
        Chart1->yAxis->setRange(YMin, YMax);
    Chart1->replot();
}

void TfrmDBGraph::WheelZoom(int delta) {
    const bool up = delta > 0;
    // No modifier steps both the span and the value limit, Ctrl steps the span alone and Shift the
    // value limit alone; states 2 and 4 step neither.
    const bool spanStep = KeyState == 0 || KeyState == 1;
    const bool yStep = KeyState == 0 || KeyState == 3;
    if (spanStep)
        StepDBSpan(Span, FormatType, up);
    if (yStep) {
        StepLeftMax(YMax, YMin, up);
        Chart1->yAxis->setRange(YMin, YMax);
    }
    // Applies the new span, and in doing so goes back to the first page.
    RefreshTimeRange();
}

void TfrmDBGraph::ArrangeDigitalAxes() {
    Chart1->xAxis2->setVisible(false);
}

void TfrmDBGraph::SetCursorMode(int mode) {
    // Mode 1 is the data cursor; every other value means zoom.
    CursorActive = mode == 1;
    (mode == 1 ? DataView1 : Zoom1)->setChecked(true);
    // The selection rectangle is switched off with the cursor, as both use the left drag.
    Chart1->setSelectionRectMode(mode == 1 ? QCP::srmNone : QCP::srmZoom);
    ChartTool1->setVisible(CursorActive);
    CursorLabel->setVisible(CursorActive);
    if (CursorActive) {
        const QCPRange range = Chart1->xAxis->range();
        // The cursor starts in the middle of the visible range, because its old key may lie on
        // another page: a range of 10 to 20 puts it at 15.
        MoveCursorTo(range.lower + range.size() * 0.5);
    }
    Model->Refresh(); // the time column shows only with the cursor
    Chart1->replot();
}

double TfrmDBGraph::CursorKey() const {
    return ChartTool1->point1->coords().x();
}

void TfrmDBGraph::MoveCursorTo(double key) {
    ChartTool1->point1->setCoords(key, 0);
    // Both points share the key, so the line through them is upright; the values 0 and 1 only give
    // it a direction.
    ChartTool1->point2->setCoords(key, 1);
    CursorLabel->setText(FTicker->KeyText(key));
    CursorLabel->position->setCoords(key, 0);
    Chart1->replot();
}

// Returns the name of the visible series with a data point less than 8 pixels from the pointer, or
// an empty string. On equal distances the earlier series wins.
QString TfrmDBGraph::HintAt(const QPointF& pos) const {
    const TSeriesGraph* nearest = nullptr;
    double best = 8.0; // pixels
    for (int i = 0; i < RowCount(); ++i) {
        const TSeriesGraph* series = SeriesOf(i);
        if (!series->visible() || series->data()->isEmpty())
            continue;
        const double key = Chart1->xAxis->pixelToCoord(pos.x());
        // The search starts at the point just below the key, and the loop also tries the next one:
        // with points at 10 and 20 and the pointer at 13, both are measured.
        auto it = series->data()->findBegin(key, true);
        for (int n = 0; n < 2 && it != series->data()->constEnd(); ++n, ++it) {
            const double d = std::hypot(Chart1->xAxis->coordToPixel(it->key) - pos.x(),
                                        Chart1->yAxis->coordToPixel(it->value) - pos.y());
            if (d < best) {
                best = d;
                nearest = series;
            }
        }
    }
    return nearest ? nearest->name() : QString();
}

// Returns true when the press is used up here; false lets the chart have it, which its zoom
// rectangle needs.
bool TfrmDBGraph::ChartMouseDown(QMouseEvent* event) {
    PointerAway = false;
    FMenuOnRelease = true;
    Edit1->setFocus();
    raise();
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        FPanning = true;
        FPanned = false;
        FPanFrom = pos;
        return true;
    }
    if (event->button() != Qt::LeftButton)
        return false;
    bool onBox = false;
    // The legend is tested before the cursor, so a click on an entry never moves the cursor. Only
    // a click on the box toggles the series, but the whole entry swallows the press.
    if (TCheckLegendItem* item = LegendItemAt(Chart1->legend, pos, &onBox)) {
        if (onBox) {
            item->plottable()->setVisible(!item->plottable()->visible());
            Chart1->replot();
        }
        return true;
    }
    if (!CursorActive)
        return false;
    FCursorDrag = true;
    MoveCursorTo(Chart1->xAxis->pixelToCoord(pos.x()));
    return true;
}

bool TfrmDBGraph::ChartMouseMove(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (FPanning && (event->buttons() & Qt::RightButton)) {
        const QPointF delta = pos - FPanFrom;
        // The start point moves along with each event, so PanBy gets only the step since the last
        // one.
        FPanFrom = pos;
        // A move event without movement must not count as a pan, or a plain right click would lose
        // its menu.
        if (delta.isNull())
            return true;
        FPanned = true;
        // PanBy chooses its axes by KeyState, so the modifiers are read first.
        UpdateKeyState(event->modifiers());
        PanBy(delta.x(), delta.y());
        return true;
    }
    if (FCursorDrag && (event->buttons() & Qt::LeftButton)) {
        MoveCursorTo(Chart1->xAxis->pixelToCoord(pos.x()));
        return true;
    }
    const QString hint = event->buttons() == Qt::NoButton ? HintAt(pos) : QString();
    if (!hint.isEmpty()) {
        ChartTool3->setText(hint);
        ChartTool3->position->setCoords(pos.x() + 8, pos.y() - 4);
    }
    // Redraws only while a hint is shown or has just to be hidden, not on every move over empty
    // space.
    if (!hint.isEmpty() || ChartTool3->visible()) {
        ChartTool3->setVisible(!hint.isEmpty());
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    }
    return false;
}

bool TfrmDBGraph::ChartMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Copied before the flags are reset, as the menu depends on whether this press panned.
        const bool panned = FPanned;
        FPanning = false;
        FPanned = false;
        if (!panned && FMenuOnRelease)
            pm1->popup(Chart1->mapToGlobal(event->position().toPoint()));
        return true;
    }
    const bool dragged = FCursorDrag;
    FCursorDrag = false;
    return dragged;
}

void TfrmDBGraph::UpdateKeyState(Qt::KeyboardModifiers m) {
    const bool ctrl = m & Qt::ControlModifier, shift = m & Qt::ShiftModifier, alt = m & Qt::AltModifier;
    // Ctrl wins over Shift and Alt, except that Ctrl with Shift is a state of its own: Ctrl+Alt
    // gives 1, Shift+Alt gives 3.
    KeyState = ctrl && shift ? 4 : ctrl ? 1 : shift ? 3 : alt ? 2 : 0;
}

void TfrmDBGraph::keyPressEvent(QKeyEvent* event) {
    UpdateKeyState(event->modifiers());
    if (event->text() == QLatin1String(".")) {
        DeleteSelectedFields();
        return;
    }
    TFormRUI::keyPressEvent(event);
}

void TfrmDBGraph::keyReleaseEvent(QKeyEvent* event) {
    UpdateKeyState(event->modifiers());
    TFormRUI::keyReleaseEvent(event);
}

bool TfrmDBGraph::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        UpdateKeyState(key->modifiers());
        if (event->type() == QEvent::KeyPress && key->text() == QLatin1String(".")) {
            DeleteSelectedFields();
            // Consuming the key keeps the watched widget from handling it as well.
            return true;
        }
        break;
    }
    case QEvent::Wheel:
        if (watched == Chart1) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            UpdateKeyState(wheel->modifiers());
            if (!PointerAway)
                WheelZoom(wheel->angleDelta().y());
            // The wheel is swallowed even when PointerAway prevents the zoom.
            return true;
        }
        break;
    case QEvent::Enter:
        if (watched == Chart1)
            PointerAway = false;
        break;
    case QEvent::Leave:
        if (watched == Chart1) {
            PointerAway = true;
            if (ChartTool3->visible()) {
                ChartTool3->setVisible(false);
                Chart1->replot(QCustomPlot::rpQueuedReplot);
            }
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == Chart1) {
            if (ChartMouseDown(static_cast<QMouseEvent*>(event)))
                return true;
        } else if (watched == vst->viewport()) {
            // A press in the list turns off wheel zoom until the pointer enters the chart again or
            // presses in it.
            PointerAway = true;
            raise();
        }
        break;
    case QEvent::MouseMove:
        if (watched == Chart1 && ChartMouseMove(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (watched == Chart1 && ChartMouseUp(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::ContextMenu:
        if (watched == Chart1) {
            // the mouse's menu comes at the right release that did not pan; the keyboard's now
            auto* menu = static_cast<QContextMenuEvent*>(event);
            if (menu->reason() != QContextMenuEvent::Mouse)
                pm1->popup(menu->globalPos());
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == Chart1) {
            // Drag enter and drag move events derive from QDropEvent, so one cast serves both;
            // each must be accepted for Qt to deliver the drop.
            auto* drag = static_cast<QDropEvent*>(event);
            if (TLensTreeView::DragSource(drag)) {
                drag->acceptProposedAction();
                return true;
            }
        }
        break;
    case QEvent::Drop:
        if (watched == Chart1) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (TLensTreeView* source = TLensTreeView::DragSource(drop)) {
                drop->acceptProposedAction();
                AddFields(source, true);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return TFormRUI::eventFilter(watched, event);
}

} // namespace lens
