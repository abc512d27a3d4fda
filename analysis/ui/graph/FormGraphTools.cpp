// The time-trend chart's tools: cursor modes, zoom and panning, the mouse wheel and the modifier
// keys, the data cursor, the marks tip, the calculation band and Data Calculate, the legend and
// the chart menu's toggles, the reference lines.
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <limits>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsGradient.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "ClsTrendSeries.h"
#include "ClsViewText.h"
#include "FormGraph.h"
#include "FormSelCalWindow.h"

namespace lens {

// ---- cursor modes

void TfrmGraph::SetCursorMode(int mode) {
    FCursorMode = mode;
    // The order must match the mode numbers, since the mode is the index: 0 zoom, 1 data cursor, 2
    // calculation band. Another number checks no action and passes the switch without touching the
    // flags.
    QAction* items[] = {Zoom1, DataView1, DataCalculate1};
    if (mode >= 0 && mode <= 2)
        items[mode]->setChecked(true);
    switch (mode) {
    case 0:
        // The plot draws its own zoom rectangle only in this mode. The other two turn it off
        // because they use the left drag themselves.
        Chart1->setSelectionRectMode(QCP::srmZoom);
        CursorActive = false;
        BandActive = false;
        rectStartRange->setVisible(false);
        rectEndRange->setVisible(false);
        break;
    case 1: {
        Chart1->setSelectionRectMode(QCP::srmNone);
        CursorActive = true;
        BandActive = false;
        const QCPRange range = Chart1->xAxis->range();
        // The cursor starts in the middle of the visible range, so it can be seen at once: a range
        // of 10 to 20 puts it at 15.
        MoveCursorTo(range.lower + (range.upper - range.lower) * 0.5);
        break;
    }
    case 2:
        Chart1->setSelectionRectMode(QCP::srmNone);
        // This has to precede UpdateRangeTexts, which returns at once while BandActive is false.
        // CursorActive is not touched, so a cursor line from mode 1 stays beside the band.
        BandActive = true;
        rectStartRange->setVisible(true);
        rectEndRange->setVisible(true);
        UpdateRangeTexts();
        break;
    default:
        break;
    }
    ChartTool1->setVisible(CursorActive);
    ChartTool4->setVisible(BandActive);
    EnableDataCalculate();
    Model->Refresh();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// ---- zoom and scroll

void TfrmGraph::ChartZoomed() {
    FDigital->SyncKeys();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// The time range comes back through the page of the scroll bar's current position, and the left
// range from LeftMin and LeftMax, which a zoom rectangle does not change. With an automatic left
// axis the value range is not restored here.
void TfrmGraph::ChartUndoZoom() {
    ShowPage(sbData->value());
    if (!Config.LeftAuto)
        ValueAxis()->setRange(LeftMin, LeftMax);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfrmGraph::ChartScrolled() {
    // Clears the flag set on mouse down, so that letting go of the button after a scroll does not
    // open the menu.
    FMenuOnRelease = false;
    if (WheelBlocked)
        return;
    // With Ctrl held, the scrolled left range becomes the stored one. Undoing a zoom then returns
    // to it, and the wheel steps on from it.
    if (KeyState == 1) {
        LeftMin = ValueAxis()->range().lower;
        LeftMax = ValueAxis()->range().upper;
    }
    UpdateRangeTexts();
    FDigital->ResetValueRanges();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfrmGraph::ApplyLeftRange() {
    ValueAxis()->setRange(LeftMin, LeftMax);
}

// An automatic axis gets the union of the lowest and highest values of its visible lines: 2 to 5
// and 4 to 9 give 2 to 9. The extremes are those kept per channel, not those of the time span on
// screen. If no line qualifies, the axis keeps its range.
void TfrmGraph::RescaleAuto() {
    auto rescale = [this](QCPAxis* axis) {
        // A default QCPRange is 0 to 0. Without this flag the first union would pull zero into the
        // range.
        bool found = false;
        QCPRange all;
        for (int i = 0; i < FChannels.count; ++i) {
            TSeriesGraph* series = SeriesOf(i);
            const TTrendChannel& data = *FChannelData[size_t(i)];
            if (series->valueAxis() != axis || !series->visible() || !data.HasValues)
                continue;
            const QCPRange r(data.Lowest, data.Highest);
            all = found ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
            found = true;
        }
        if (found) {
            // A flat line has no height to scale to, so a constant 5 is shown from 4 to 6.
            if (all.size() == 0)
                all = QCPRange(all.lower - 1, all.upper + 1);
            axis->setRange(all);
        }
    };
    if (Config.LeftAuto)
        rescale(ValueAxis());
    if (Config.RightAuto && !Vertical())
        rescale(Chart1->yAxis2);
}

// ---- wheel and keys

void TfrmGraph::WheelZoom(int delta) {
    // KeyState chooses what a wheel step changes: 0 both the span and the left maximum, 1 (Ctrl)
    // the span, 3 (Shift) the left maximum. States 2 and 4 change neither, but the time range is
    // still refreshed.
    const bool up = delta > 0;
    switch (KeyState) {
    case 0:
        if (Vertical())
            break; // the wheel alone steps nothing here
        StepSpan(Span, FormatIdx, up);
        StepLeftMax(LeftMax, LeftMin, up);
        ApplyLeftRange();
        break;
    case 1:
        StepSpan(Span, FormatIdx, up);
        break;
    case 3:
        StepLeftMax(LeftMax, LeftMin, up);
        ApplyLeftRange();
        break;
    default:
        break;
    }
    RefreshTimeRange();
    if (!Vertical())
        sbData->setValue(0);
}

// The numbers are used by WheelZoom, ChartScrolled and panning: 0 none, 1 Ctrl, 2 Alt, 3 Shift, 4
// Ctrl with Shift. Alt is tested last, so Ctrl with Alt counts as 1.
void TfrmGraph::UpdateKeyState(Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
    if (ctrl && shift)
        KeyState = 4;
    else if (ctrl)
        KeyState = 1;
    else if (shift)
        KeyState = 3;
    else if (modifiers & Qt::AltModifier)
        KeyState = 2;
    else
        KeyState = 0;
}

namespace {

// The modifiers once the key of the event is down or up: a modifier key's own event carries the
// state before it.
Qt::KeyboardModifiers After(const QKeyEvent* event, bool down) {
    // Pressing Ctrl alone arrives without the Ctrl flag, which is added here, and KeyState becomes
    // 1. Its release arrives with the flag still set, which is taken off, and KeyState returns to
    // 0.
    Qt::KeyboardModifiers m = event->modifiers();
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Control:
        own = Qt::ControlModifier;
        break;
    case Qt::Key_Shift:
        own = Qt::ShiftModifier;
        break;
    case Qt::Key_Alt:
        own = Qt::AltModifier;
        break;
    default:
        return m;
    }
    return down ? m | own : m & ~own;
}

} // namespace

void TfrmGraph::keyPressEvent(QKeyEvent* event) {
    UpdateKeyState(After(event, true));
    // The typed text is compared and not the key code, so a point from the number pad works too.
    // The event ends here and does not reach the base class.
    if (event->text() == QLatin1String(".")) {
        DeleteSelectedChannels();
        return;
    }
    TFormRUI::keyPressEvent(event);
}

void TfrmGraph::keyReleaseEvent(QKeyEvent* event) {
    UpdateKeyState(After(event, false));
    TFormRUI::keyReleaseEvent(event);
}

// ---- the data cursor

double TfrmGraph::CursorKey() const {
    // MoveCursorTo gives both ends of the line the same x, so one end is enough to tell the
    // cursor's time.
    return ChartTool1->point1->coords().x();
}

void TfrmGraph::MoveCursorTo(double x) {
    ChartTool1->point1->setCoords(x, 0);
    ChartTool1->point2->setCoords(x, 1);
    // The records are looked up before the signal goes out, so a receiver of CursorMoved finds the
    // channels already at the new time.
    ChartTool1Change(x);
    emit CursorMoved(x);
}

// Each channel's host is given the record at time x, and the list is told to redraw the cells that
// show it. A channel without a host or records is skipped and does not stop the others.
void TfrmGraph::ChartTool1Change(double x) {
    for (int i = 0; i < FChannels.count; ++i) {
        TChData_Info* host = FChannels[i]->HostChannel();
        if (!host)
            continue;
        // Cleared before the search, so each early exit below leaves the channel marked as not
        // found instead of keeping the record of an earlier position.
        host->CursorFound = false;
        if (!host->Records)
            continue;
        const int64_t index =
            CursorRecordIndex(*host->Records, x, FChannelData[size_t(i)]->RecordsNeverDecrease);
        if (index < 0)
            continue;
        // Reading a record may throw. CursorFound is set only after the read, so a failed channel
        // stays not found and the loop goes on.
        try {
            host->CursorRecord = host->Records->At(index);
            host->CursorFound = true;
        } catch (const std::exception&) {
            continue;
        }
        // Top-level row i has to belong to channel i. Only the cells from column 8 to column 9 are
        // announced as changed.
        const auto& top = Model->TopLevel();
        const QModelIndex left = Model->IndexOf(top[size_t(i)].get(), 8);
        const QModelIndex right = Model->IndexOf(top[size_t(i)].get(), 9);
        emit Model->dataChanged(left, right);
    }
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// ---- the marks tip

std::string TfrmGraph::MarksTipAt(const QPointF& pos) const {
    const QCPGraph* nearest = nullptr;
    // The starting value is also the limit: a point must lie closer than 8 pixels to count, and
    // each hit narrows it for the lines that follow.
    double best = 8.0; // pixels
    double key = 0, value = 0;
    for (int i = 0; i < FChannels.count; ++i) {
        const TSeriesGraph* series = SeriesOf(i);
        if (!series->visible() || series->data()->isEmpty())
            continue;
        const QCPAxis* k = series->keyAxis();
        const QCPAxis* v = series->valueAxis();
        // On the vertical chart time runs along y, so the two pointer coordinates swap roles.
        const double along = AlongTime(pos), across = Vertical() ? pos.x() : pos.y();
        const double x = k->pixelToCoord(along);
        // With true, findBegin returns the point just before x where there is one, so two steps
        // cover the neighbours on both sides. With points at 10 and 20 and the pointer at 13, both
        // are measured.
        auto it = series->data()->findBegin(x, true);
        for (int n = 0; n < 2 && it != series->data()->constEnd(); ++n, ++it) {
            // A NaN value is a gap in the line and has no place on the screen.
            if (std::isnan(it->value))
                continue;
            const double dx = k->coordToPixel(it->key) - along;
            const double dy = v->coordToPixel(it->value) - across;
            // The distance is taken in pixels, so lines on axes of different scale compare fairly:
            // 3 along and 4 across make 5, which is within the limit.
            const double d = std::hypot(dx, dy);
            if (d < best) {
                best = d;
                nearest = series;
                key = it->key;
                value = it->value;
            }
        }
    }
    // An empty text tells ChartMouseMove to hide the tip.
    if (!nearest)
        return {};
    const std::string tip = TimeText(key) + " " + GeneralText(value);
    return MarksTipText(tip, Text(14, "Time").toStdString(), Text(15, "Value").toStdString());
}

// ---- the calculation band

double TfrmGraph::BandStart() const {
    // The start is where the drag began and not necessarily the earlier time: a band pulled
    // backwards has its start after its end.
    const QPointF c = ChartTool4->topLeft->coords();
    return Vertical() ? c.y() : c.x();
}

double TfrmGraph::BandEnd() const {
    const QPointF c = ChartTool4->bottomRight->coords();
    return Vertical() ? c.y() : c.x();
}

// Only the time coordinate carries information. The other one runs from 0 to 1, and on the
// vertical chart the two change places.
void TfrmGraph::SetBand(double start, double end) {
    if (Vertical()) {
        ChartTool4->topLeft->setCoords(0, start);
        ChartTool4->bottomRight->setCoords(1, end);
    } else {
        ChartTool4->topLeft->setCoords(start, 0);
        ChartTool4->bottomRight->setCoords(end, 1);
    }
    UpdateRangeTexts();
}

// The text is set first because its width is measured afterwards. Both times must stay readable
// when the edges are close together, so the two texts use separate rows, or separate columns on
// the vertical chart.
void TfrmGraph::PlaceRangeText(QCPItemText* text, double x) {
    text->setText(QString::fromStdString(TimeText(x)));
    const double at = TimeAxis()->coordToPixel(x);
    const QFontMetrics metrics(text->font());
    const QMargins pad = text->padding();
    if (Vertical()) {
        // middle at the time's height, the end text beside the start text
        const int height = metrics.height() + pad.top() + pad.bottom();
        const int width = metrics.horizontalAdvance(text->text()) + pad.left() + pad.right();
        // The start text sits 10 pixels from the plot's left side, the end text its own width plus
        // 12: a width of 60 puts it at 72.
        const int left = Chart1->axisRect()->left() + (text == rectEndRange ? width + 12 : 10);
        text->position->setCoords(left, at - height / 2);
        return;
    }
    const int width = metrics.horizontalAdvance(text->text()) + pad.left() + pad.right();
    const int top = Chart1->axisRect()->top() + (text == rectEndRange ? 24 : 2);
    // Half the width is subtracted to centre the text on its time: at pixel 200 with a width of 60
    // it begins at 170.
    text->position->setCoords(at - width / 2.0, top);
}

void TfrmGraph::UpdateRangeTexts() {
    if (!BandActive)
        return;
    PlaceRangeText(rectStartRange, BandStart());
    PlaceRangeText(rectEndRange, BandEnd());
}

// The right button prepares panning or the menu. The left button is offered to the legend, then
// the cursor, then the band's texts, edges and area, and the first that takes it ends the method,
// so the order of these tests decides who wins.
void TfrmGraph::ChartMouseDown(QMouseEvent* event) {
    FMenuOnRelease = true;
    raise();
    // A press on the chart gives it the wheel back after a click in the list had blocked it.
    WheelBlocked = false;
    // The focus goes to the hidden helper of the keyboard: eventFilter reads the key presses from
    // Edit1.
    Edit1->setFocus();
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        FPanning = FCursorMode == 0;
        FPanned = false;
        FPanFrom = pos.toPoint();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // the legend: its check boxes, or the move mode
    bool onBox = false;
    if (TCheckLegendItem* item = LegendItemAt(Chart1->legend, pos, &onBox)) {
        if (onBox) {
            // A click on the box hides or shows the line, and the digital axes are arranged again
            // for the lines now visible. A click beside the box goes to LegendClicked instead.
            item->plottable()->setVisible(!item->plottable()->visible());
            ArrangeDigitalAxes();
            Modified();
        } else {
            LegendClicked();
        }
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    if (FCursorMode == 1) {
        FCursorDrag = true;
        MoveCursorTo(Chart1->xAxis->pixelToCoord(pos.x()));
        return;
    }
    if (FCursorMode != 2)
        return;
    // A press on one of the two time texts must not start a new band.
    for (const QCPItemText* text : {rectStartRange, rectEndRange}) {
        const QRectF box(text->topLeft->pixelPosition(), text->bottomRight->pixelPosition());
        if (text->visible() && box.contains(pos))
            return;
    }
    // an edge of the band, while the band may be dragged
    if (BandDraggable && ChartTool4->visible()) {
        // An edge is caught within 3 pixels, the start being tested first. With edges at 100 and
        // 160, a press at 102 takes the start and one at 158 the end. A band of no width has no
        // edge to catch, so the press begins a new one.
        const double start = TimeAxis()->coordToPixel(BandStart());
        const double end = TimeAxis()->coordToPixel(BandEnd());
        if (std::fabs(AlongTime(pos) - start) <= 3 && start != end) {
            FEdgeDrag = 1;
            return;
        }
        if (std::fabs(AlongTime(pos) - end) <= 3 && start != end) {
            FEdgeDrag = 2;
            return;
        }
    }
    const double x = TimeAxis()->pixelToCoord(AlongTime(pos));
    MouseDragOn = true;
    // The edges cannot be caught until the button is released, when ChartMouseUp sets this flag
    // again. The new band starts with no width at x and grows with the moves.
    BandDraggable = false;
    SetBand(x, x);
    rectStartRange->setBrush(Qt::white); // opaque
    rectEndRange->setBrush(Qt::white);
    PlaceRangeText(rectStartRange, x);
    PlaceRangeText(rectEndRange, x);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// At most one drag is served per move, in the order panning, cursor, band edge, new band; the
// marks tip is looked up only when none of them runs. Moving the legend does not end the method.
void TfrmGraph::ChartMouseMove(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (LegendMoveMode) {
        Config.LegendLeft = int(pos.x());
        Config.LegendTop = int(pos.y());
        ApplyLegend();
    }
    if (FPanning && (event->buttons() & Qt::RightButton)) {
        // The distance counts from the previous move and not from the press, so the axes shift in
        // small steps that add up.
        const QPoint delta = pos.toPoint() - FPanFrom;
        FPanFrom = pos.toPoint();
        // A move without distance does not set FPanned, so a right click with a still hand opens
        // the menu.
        if (delta.isNull())
            return;
        FPanned = true;
        UpdateKeyState(event->modifiers());
        // Both ends are moved in pixels and turned back into values, so the picture follows the
        // pointer. An axis of 0 to 100 over 500 pixels, dragged 50 to the right, becomes -10 to
        // 90. Both ends are computed before the range changes, as the conversion depends on it.
        auto shift = [](QCPAxis* axis, int pixels) {
            const double a = axis->pixelToCoord(axis->coordToPixel(axis->range().lower) - pixels);
            const double b = axis->pixelToCoord(axis->coordToPixel(axis->range().upper) - pixels);
            axis->setRange(std::min(a, b), std::max(a, b));
        };
        // Ctrl holds the x axis still, and ChartScrolled then stores the new left range.
        if (KeyState != 1)
            shift(Chart1->xAxis, delta.x());
        shift(Chart1->yAxis, delta.y());
        shift(Chart1->yAxis2, delta.y());
        ChartScrolled();
        return;
    }
    // The held button is tested as well as the flag, so a move without the left button does not
    // pull the cursor.
    if (FCursorDrag && (event->buttons() & Qt::LeftButton)) {
        MoveCursorTo(Chart1->xAxis->pixelToCoord(pos.x()));
        return;
    }
    if (FEdgeDrag) {
        const double x = TimeAxis()->pixelToCoord(AlongTime(pos));
        // Only the caught edge moves. It may pass the other one, which leaves the start after the
        // end.
        if (FEdgeDrag == 1)
            SetBand(x, BandEnd());
        else
            SetBand(BandStart(), x);
        UpdateRangeTexts();
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    if (MouseDragOn) {
        const double x = TimeAxis()->pixelToCoord(AlongTime(pos));
        SetBand(BandStart(), x);
        PlaceRangeText(rectEndRange, x);
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    // the marks tip
    const std::string tip = MarksTipAt(pos);
    const bool shown = !tip.empty();
    if (shown) {
        ChartTool3->setText(QString::fromStdString(tip));
        ChartTool3->position->setCoords(pos.x() + 8, pos.y() - 4);
    }
    // The chart is redrawn only if the tip is shown now or was shown before; moves over empty
    // areas cost no drawing.
    if (shown || ChartTool3->visible()) {
        ChartTool3->setVisible(shown);
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    }
}

void TfrmGraph::ChartMouseUp(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        // Copied before the flags are cleared, because the menu depends on whether this press
        // became a drag.
        const bool panned = FPanned;
        FPanning = false;
        FPanned = false;
        if (!panned && FMenuOnRelease)
            pm1->popup(Chart1->mapToGlobal(pos.toPoint()));
        return;
    }
    FCursorDrag = false;
    if (FEdgeDrag) {
        // The last move has already placed the edge, so nothing is left to set, and no new band is
        // finished.
        FEdgeDrag = 0;
        return;
    }
    if (FCursorMode == 2 && MouseDragOn) {
        // The release position is applied once more, since the button may come up beyond the last
        // move. From here on the edges can be caught.
        const double x = TimeAxis()->pixelToCoord(AlongTime(pos));
        SetBand(BandStart(), x);
        PlaceRangeText(rectEndRange, x);
        BandDraggable = true;
        MouseDragOn = false;
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    }
}

// ---- Data Calculate

void TfrmGraph::EnableDataCalculate() {
    // offered where it does something: a marked band over channels
    if (DataCalculate2)
        DataCalculate2->setEnabled(FCursorMode == 2 && FChannels.count > 0);
}

void TfrmGraph::DataCalculate2Click() {
    // The same condition as for enabling the action, tested again because the action's state may
    // be behind the list. It also guarantees that front() below has a channel.
    if (FCursorMode != 2 || FChannels.count == 0)
        return;
    TfrmSelCalWindow dialog(this);
    if (Windows)
        dialog.FillFrom(*Windows);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TTrendChannel& first = *FChannelData.front();
    // Both positions are looked up in the first channel's keys only, and this one pair of indices
    // is handed on with the whole channel list.
    const int startIndex = FindValueIndex(first.Keys, BandStart(), first.KeysNeverDecrease);
    const int endIndex = FindValueIndex(first.Keys, BandEnd(), first.KeysNeverDecrease);
    TFormRUI* chosen = nullptr;
    switch (dialog.Choice(&chosen)) {
    case TfrmSelCalWindow::TChoice::NewWindow:
        if (DataCalculate)
            DataCalculate(nullptr, &FChannels, endIndex, startIndex);
        break;
    case TfrmSelCalWindow::TChoice::Window:
        if (DataCalculate)
            DataCalculate(chosen, &FChannels, endIndex, startIndex);
        break;
    case TfrmSelCalWindow::TChoice::Nothing:
        break;
    }
}

// ---- legend and menu toggles

void TfrmGraph::ApplyLegend() {
    // The legend either floats inside the plot at a place of the user's choice or is docked on one
    // of four sides. Each call brings text, check boxes, opacity and place in line with the menu
    // actions and Config, so callers set those first.
    QCPLegend* legend = Chart1->legend;
    legend->setVisible(ShowTagName1->isChecked() && !Vertical()); // never shown on the vertical chart
    ShowTagVisible1->setEnabled(ShowTagName1->isChecked());
    SetLegendChecks(legend, ShowTagVisible1->isChecked());
    // Alpha is the opaque part of 255: transparency 70 leaves 30 percent, 76.5 rounded to 77, and
    // 20 leaves 80 percent, 204. The denser background marks the move mode.
    int alpha = 77; // transparency 70
    if (LegendMoveMode)
        alpha = 204; // 20
    legend->setBrush(QColor(255, 255, 255, alpha));
    QCPLayoutGrid* outer = Chart1->plotLayout();
    QCPAxisRect* main = Chart1->axisRect();
    QCPLayoutInset* inset = main->insetLayout();
    const bool custom = Config.LegendCustom || LegendMoveMode;
    if (custom && legend->layout() == inset) {
        // already inside: only its place changes
    } else {
        // take() releases the legend without deleting it, which is needed before another layout
        // can accept it. simplify() then drops the emptied row or column; otherwise each call
        // would leave one more behind.
        if (legend->layout())
            legend->layout()->take(legend);
        outer->simplify();
        if (custom) {
            inset->addElement(legend, Qt::AlignLeft | Qt::AlignTop);
            // The element just added is the last one, hence the count minus 1. Free placement
            // makes its rectangle a share of the plot's area.
            inset->setInsetPlacement(inset->elementCount() - 1, QCPLayoutInset::ipFree);
            Chart1->replot(); // the plot's rectangle without the legend's row
        }
    }
    if (custom) {
        const QRect r = main->rect();
        // The place is turned into a share of the plot: LegendLeft 110 with a plot starting at 50
        // and 500 wide gives (110 - 10 - 50) / 500 = 0.1. The lower bound of 1 avoids a division
        // by zero while the plot has no size.
        const double x = (Config.LegendLeft - 10 - r.left()) / double(std::max(1, r.width()));
        const double y = (Config.LegendTop - 10 - r.top()) / double(std::max(1, r.height()));
        for (int i = 0; i < inset->elementCount(); ++i)
            if (inset->elementAt(i) == legend)
                inset->setInsetRect(i, QRectF(x, y, 0, 0));
    } else {
        switch (Config.LegendPosition) {
        case 0: // left
            // A new column at 0 pushes the plot to the right and frees cell 0, 0 for the legend.
            // The tiny stretch factor keeps that column narrow and leaves the space to the plot.
            outer->insertColumn(0);
            outer->addElement(0, 0, legend);
            outer->setColumnStretchFactor(0, 0.001);
            legend->setWrap(1);
            break;
        case 1: // right
            // columnCount() is read before the element exists, so the legend gets a new last
            // column, which is count minus 1 on the next line.
            outer->addElement(0, outer->columnCount(), legend);
            outer->setColumnStretchFactor(outer->columnCount() - 1, 0.001);
            legend->setWrap(1);
            break;
        case 2: // top
            outer->insertRow(0);
            outer->addElement(0, 0, legend);
            outer->setRowStretchFactor(0, 0.001);
            legend->setWrap(6);
            break;
        default: // bottom
            outer->addElement(outer->rowCount(), 0, legend);
            outer->setRowStretchFactor(outer->rowCount() - 1, 0.001);
            legend->setWrap(6);
            break;
        }
    }
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TfrmGraph::ShowTagNameClick() {
    ApplyLegend();
    Modified();
}

void TfrmGraph::ShowTagVisibleClick() {
    ApplyLegend();
    Modified();
}

void TfrmGraph::LegendClicked() {
    // One click starts the move and the next ends it. LegendCustom stays set afterwards, so the
    // legend remains where it was dropped and does not return to its side.
    LegendMoveMode = !LegendMoveMode;
    Config.LegendCustom = true;
    if (LegendMoveMode) {
        const QRect r = Chart1->legend->outerRect();
        // The 10 added here is taken off again in ApplyLegend, so the legend does not jump when
        // the move begins: a left edge of 190 is stored as 200 and drawn at 190.
        Config.LegendLeft = r.left() + 10;
        Config.LegendTop = r.top() + 10;
    }
    ApplyLegend();
}

void TfrmGraph::ShowPointClick() {
    ShowPoints = ShowPoint1->isChecked();
    for (int i = 0; i < FChannels.count; ++i)
        ApplySeriesLook(SeriesOf(i), TColor(FChannels[i]->Colour));
    Chart1->replot(QCustomPlot::rpQueuedReplot);
    Modified();
}

// The references select the side, so both menu items share this code. The flag has to change
// before RescaleAuto, which touches only axes whose flag is set.
void TfrmGraph::AutoScaleToggled(bool on, QCPAxis* axis, double& min, double& max, bool& automatic) {
    FValueRangeChosen = true;
    // Switching automatic off takes the range on screen as the fixed one, so the picture does not
    // jump.
    if (!on) {
        max = axis->range().upper;
        min = axis->range().lower;
    }
    automatic = on;
    RescaleAuto();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
    Modified();
}

void TfrmGraph::YAutoScaleClick() {
    AutoScaleToggled(YAutoScale1->isChecked(), ValueAxis(), LeftMin, LeftMax, Config.LeftAuto);
}

void TfrmGraph::YAutoScaleRightClick() {
    AutoScaleToggled(YAutoScaleRight1->isChecked(), Chart1->yAxis2, RightMin, RightMax, Config.RightAuto);
}

// ---- reference lines

void TfrmGraph::AfterDraw(QCPPainter* painter) {
    // The lines are painted straight in pixels and not kept as plot items. Their place is computed
    // from the value axis on each drawing, so they follow zoom and scroll.
    const QRect plot = Chart1->axisRect()->rect();
    for (const TReferenceLine& line : Config.Lines) {
        if (!line.Shown)
            continue;
        const double at = ValueAxis()->coordToPixel(line.Y);
        painter->setPen(QPen(QvColor(line.Colour), line.Width));
        if (Vertical()) // a value on the bottom axis
            painter->drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
        else
            painter->drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
    }
}

// ---- events of the chart and the list

bool TfrmGraph::eventFilter(QObject* watched, QEvent* event) {
    // Events can arrive before the chart and the list exist, and the comparisons below use both.
    if (!Chart1 || !vst) // still being built
        return TFormRUI::eventFilter(watched, event);
    if (watched == Chart1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ChartMouseDown(static_cast<QMouseEvent*>(event));
            // Returning true keeps the event from the plot. In mode 0 the left button is let
            // through, because the plot's own zoom rectangle needs it.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton || FCursorMode != 0)
                return true;
            break;
        case QEvent::MouseMove:
            ChartMouseMove(static_cast<QMouseEvent*>(event));
            // Moves that belong to one of the drags here must not also reach the plot.
            if (FPanning || MouseDragOn || FCursorDrag || FEdgeDrag)
                return true;
            break;
        case QEvent::MouseButtonRelease:
            ChartMouseUp(static_cast<QMouseEvent*>(event));
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton || FCursorMode != 0)
                return true;
            break;
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // The wheel event brings its own modifiers, so KeyState is right even if a key changed
            // while another window had the focus. The event is taken even when the wheel is
            // blocked, so the plot's own wheel handling never runs.
            UpdateKeyState(wheel->modifiers());
            if (!WheelBlocked)
                WheelZoom(wheel->angleDelta().y());
            return true;
        }
        case QEvent::Enter:
            WheelBlocked = false;
            break;
        case QEvent::Leave:
            WheelBlocked = true;
            if (ChartTool3->visible()) {
                ChartTool3->setVisible(false);
                Chart1->replot(QCustomPlot::rpQueuedReplot);
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            UpdateKeyState(After(key, event->type() == QEvent::KeyPress));
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent is derived from QDragMoveEvent, so one cast serves both cases. Only
            // drags that come from a TLensTreeView are accepted.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (TLensTreeView::DragSource(drag))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (TLensTreeView* source = TLensTreeView::DragSource(drop)) {
                drop->acceptProposedAction();
                AddChannels(source);
            }
            return true;
        }
        default:
            break;
        }
    } else if (watched == vst->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A press in the list takes the wheel away from the chart until the pointer enters the
        // chart again or a button is pressed there.
        WheelBlocked = true;
        raise();
    } else if (watched == Edit1 &&
               (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // the focus edit hands the window its keys
        auto* key = static_cast<QKeyEvent*>(event);
        UpdateKeyState(After(key, event->type() == QEvent::KeyPress));
        if (event->type() == QEvent::KeyPress && key->text() == QLatin1String(".")) {
            DeleteSelectedChannels();
            return true;
        }
        // Presses that would type something are swallowed, which keeps the edit empty. Keys
        // without text, such as the arrows, and all releases go on to the base class.
        return event->type() == QEvent::KeyPress && !key->text().isEmpty(); // it takes no text
    } else if (watched == vst && event->type() == QEvent::KeyPress) {
        // The list gets the same delete key, caught before its own key handling sees it.
        if (static_cast<QKeyEvent*>(event)->text() == QLatin1String(".")) {
            DeleteSelectedChannels();
            return true;
        }
    }
    return TFormRUI::eventFilter(watched, event);
}

} // namespace lens
