// What the graph window draws beyond the series (limit lines, data panel, cursor read-out), the
// view modes with the cursor and the data-display box, zoom, panning, the wheel, the keys, the
// chart's mouse handling and its options menu.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ClsChartPlot.h"
#include "ClsGradient.h"
#include "ClsTagTree.h"
#include "FormViewer.h"
#include "QVIOList.h"

namespace {

// The data panel fills downwards and then to the right. Slot 4 is column 1, row 1, which puts its
// box 190 pixels right of the plot's left edge and 16 below its top. Both passes of DrawDataPanel
// use these values, so boxes and texts stay aligned.
constexpr int SlotHeight = 16;
constexpr int SlotsPerColumn = 3;
constexpr int ColumnSpacing = 190;

// A buffer key is a plain number, shown with up to 10 significant digits. A time key counts
// seconds since the epoch.
QString AxisKeyText(double key, bool buffer, const std::string& format) {
    if (buffer)
        return QString::number(key, 'g', 10);
    // Rounding to the nearest millisecond keeps a key such as 12.3456 from being cut short: it
    // becomes 12346 ms. UTC makes the text independent of the machine's time zone.
    const QDateTime time =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(key * 1000.0)), QTimeZone::utc());
    return time.toString(QString::fromStdString(QtTimeFormat(format)));
}

} // namespace

// Later parts paint over earlier ones, so the data panel covers limit lines that cross it and the
// cursor's read-out ends up on top.
void TfrmViewer::AfterDraw(QCPPainter* painter) {
    DrawLimitLines(painter);
    DrawDataPanel(painter);
    DrawReadOut(painter);
}

// A limit outside the visible range would land in the margins, so painting is clipped to the plot.
// The save and restore pair takes the clip away again before the other parts are drawn.
void TfrmViewer::DrawLimitLines(QCPPainter* painter) {
    const QRect rect = MainRect()->rect();
    painter->save();
    painter->setClipRect(rect);
    for (const TAuxLine& line : FConfig.Aux) {
        if (!line.Show)
            continue;
        // The limits are values on the left axis. Converting them at each paint lets the lines
        // follow zoom, panning and a resize.
        const double y = Chart1->yAxis->coordToPixel(line.YValue);
        painter->setPen(QPen(Color(line.Color), std::max(1, line.Width)));
        painter->drawLine(QLineF(rect.left(), y, rect.right(), y));
    }
    painter->restore();
}

// Two passes run over the visible rows, first the white boxes, then the texts. Both must skip the
// same rows and count alike, or a text would lose the box beneath it. Afterwards the right margin
// is fitted to the state texts that were found.
void TfrmViewer::DrawDataPanel(QCPPainter* painter) {
    bool wideText = false;
    if (FConfig.ShowData) {
        const QRect rect = MainRect()->rect();
        painter->save();
        QFont font = painter->font();
        font.setPointSize(8);
        painter->setFont(font);
        // The slotCount' boxes first: a column's box would cover the unit of the column before it.
        int slotCount = 0;
        for (const auto& row : FRows)
            if (row->Series->visible()) {
                // The 210 pixel box is 20 wider than the column spacing, because name, value and
                // unit together end 200 pixels right of x.
                const int x = rect.left() + (slotCount / SlotsPerColumn) * ColumnSpacing + 10;
                painter->fillRect(
                    QRect(x - 10, rect.top() + (slotCount % SlotsPerColumn) * SlotHeight, 210, SlotHeight),
                    Qt::white);
                ++slotCount;
            }
        int slot = 0;
        for (const auto& row : FRows) {
            if (!row->Series->visible())
                continue;
            // A row may have lost its tag. Its name is still drawn, but value, margin box and unit
            // are left out.
            const TIOList* io = row->IO();
            const int x = rect.left() + (slot / SlotsPerColumn) * ColumnSpacing + 10;
            const int y = rect.top() + (slot % SlotsPerColumn) * SlotHeight;
            // The slot is used up before the checks for data and tag, so a series without points
            // keeps its place and the rows after it stay on their own boxes.
            ++slot;
            painter->setPen(Qt::black);
            painter->drawText(QRect(x, y, 130, SlotHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              row->Series->name());
            const QCPGraphDataContainer& data = *row->Series->data();
            if (data.isEmpty() || !io)
                continue;
            // The container is sorted by key, so the last point is the newest. The check for empty
            // data above makes this step back from the end valid.
            const double newest = (data.constEnd() - 1)->value;
            std::string text;
            std::string boxText;
            double boxValue = newest;
            // An analog row takes one of its prepared texts. Its margin box repeats that text when
            // SampleDecimals is negative, and otherwise shows the newest value with the tag's own
            // decimals. A digital row without a value list leaves both texts empty and so gets no
            // margin box.
            if (io->SignalType == stAnalog) {
                if (row->SampleDecimals == -1 || row->SampleDecimals == -2)
                    text = row->SampleText;
                else
                    text = row->ValueText;
                boxText = row->SampleDecimals < 0 ? text : FixedText(newest, io->Decimals);
            } else if (io->SignalType == stDigital && row->HasValueList()) {
                const int state = StepState(newest);
                text = ValueListText(*row, state);
                boxText = text;
                // The box sits at the height of the state number rather than at the raw value, so
                // it agrees with the text it shows.
                boxValue = state;
                if (text.size() > 3)
                    wideText = true;
            }
            painter->setPen(Qt::black);
            painter->drawText(QRect(x + 130, y, 40, SlotHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              QString::fromStdString(text));
            // NaN has no pixel position, and converting it to an int would be undefined, so such a
            // value gets no box.
            if (!boxText.empty() && !std::isnan(boxValue)) {
                // The series' own value axis is asked, since a row may belong to the left, the
                // right or a digital axis.
                const double py = row->Series->valueAxis()->coordToPixel(boxValue);
                // The box fills the right margin up to 2 pixels from the window's edge and is
                // centred on the value: at pixel 100 it runs from 92 to 108. Its width therefore
                // depends on FRightMargin.
                const QRect box(rect.right() + 2, int(py) - 8, Chart1->width() - 2 - (rect.right() + 2), 16);
                painter->fillRect(box, Color(row->Color));
                painter->setPen(Color(ContrastColor(row->Color)));
                painter->drawText(box, Qt::AlignCenter, QString::fromStdString(boxText));
            }
            // With negative SampleDecimals no unit is drawn. The user's own unit takes precedence
            // over the tag's.
            if (row->SampleDecimals >= 0) {
                const std::string unit = !io->UserUnit.empty() ? io->UserUnit : io->Unit;
                painter->setPen(Color(row->Color));
                painter->drawText(QRect(x + 170, y, 30, SlotHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                  QString::fromStdString(unit));
            }
        }
        painter->restore();
    }
    // A wide state text needs a wider right margin; the margin goes back when it is not needed.
    const int wanted = wideText ? std::max(FRightMargin, 50) : std::min(FRightMargin, 35);
    // This test ends the cycle of painting and replotting. A wide text raises a margin of 35 to 50
    // and asks for a replot, and the next paint finds 50 already set. Without the text it returns
    // to 35, while a margin below 35 is left alone.
    if (wanted != FRightMargin) {
        FRightMargin = wanted;
        QMargins margins = MainRect()->minimumMargins();
        margins.setRight(wanted);
        MainRect()->setMinimumMargins(margins);
        // A paint is under way here, so the replot is queued for the event loop instead of being
        // started from inside it.
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    }
    FWideDigitalText = wideText;
}

// The texts and the position come from CursorChanged, and this method just places them. Nothing is
// drawn outside analysis mode or while the last cursor position lies outside the plot.
void TfrmViewer::DrawReadOut(QCPPainter* painter) {
    const QRect rect = MainRect()->rect();
    if (FViewMode != vmAnalysis || !CursorActive || !rect.contains(MouseX, MouseY))
        return;
    painter->save();
    QFont font("Tahoma");
    font.setPointSize(9);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const QRect yBox(0, MouseY - 8, rect.left() - 2, 16);
    painter->setPen(Qt::black);
    painter->setBrush(QColor(192, 192, 192));
    painter->drawRect(yBox);
    const QString yText = QString::fromStdString(YReadOut);
    // The text is centred by hand with a 2 pixel allowance: in a box 60 wide, a text of 38 starts
    // at (60 - 38 - 2) / 2 = 10.
    const int offset = (yBox.width() - metrics.horizontalAdvance(yText) - 2) / 2;
    painter->drawText(QRect(yBox.left() + offset, yBox.top(), yBox.width() - offset, yBox.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, yText);
    // The box hangs below the plot, 60 pixels wide and centred on the cursor.
    const QRect xBox(MouseX - 30, rect.bottom() + 2, 60, 14);
    painter->drawRect(xBox);
    painter->drawText(xBox, Qt::AlignCenter, QString::fromStdString(XReadOut));
    painter->restore();
}

// The mode decides what the mouse does: drag a zoom rectangle, move the cross with its read-out,
// or move one line with the data box. A number out of range falls back to zoom, so a bad value
// still leaves one menu item checked and the flags consistent.
void TfrmViewer::SetViewMode(int mode) {
    if (mode < vmZoom || mode > vmDataDisplay)
        mode = vmZoom;
    FViewMode = mode;
    QAction* item = mode == vmZoom ? Zoom1 : mode == vmAnalysis ? DataView1 : N1;
    item->setChecked(true);
    // The zoom rectangle needs both zoom mode and chart navigation. SetChartNavigation applies the
    // same condition when the other half changes.
    Chart1->setSelectionRectMode(mode == vmZoom && FChartNavigation ? QCP::srmZoom : QCP::srmNone);
    CursorActive = mode != vmZoom;
    // Both lines are hidden in every mode at first. The next mouse move reaches CursorChanged,
    // which shows the ones the new mode uses, at a current position.
    CursorV->setVisible(false);
    CursorH->setVisible(false);
    DataBoxActive = mode == vmDataDisplay;
    ChartTool2->setVisible(false);
    if (DataBoxActive)
        ChartTool2->position->setCoords(MainRect()->rect().left() + 5, 50);
    RefreshChart();
    LMDSpeedButton1->setText(item->text());
    ReportChange();
}

// The view mode is left as it is. Besides the zoom rectangle, this flag decides whether a right
// press starts panning or opens the menu at once.
void TfrmViewer::SetChartNavigation(bool on) {
    FChartNavigation = on;
    Chart1->setSelectionRectMode(FViewMode == vmZoom && on ? QCP::srmZoom : QCP::srmNone);
}

// Gives the value of the first point to the right of x, without interpolation. With points at 10,
// 20 and 30, x = 12 yields the value at 20. It fails when there are no points, when x is left of
// the first point, at or beyond the last, or exactly on a key, and when the value found is NaN.
bool TfrmViewer::ValueAtX(const QCPGraph* series, double x, double& value) {
    const QCPGraphDataContainer& data = *series->data();
    auto it = std::upper_bound(data.constBegin(), data.constEnd(), x,
                               [](double key, const QCPGraphData& point) { return key < point.key; });
    if (it == data.constBegin() || it == data.constEnd())
        return false;
    if (!((it - 1)->key < x) || std::isnan(it->value))
        return false;
    value = it->value;
    return true;
}

// Builds one line of the data box. The row must have a tag, which CursorChanged checks before
// calling. For tag T1 with the text 12 and the unit bar the line reads "T1 : 12bar", followed by
// four blanks and a line break.
std::string TfrmViewer::DataBoxLine(const TLinkIOData2& row, double value) const {
    const TIOList* io = row.IO();
    const std::string unit = !io->UserUnit.empty() ? io->UserUnit : io->Unit;
    const bool step = row.Digital;
    std::string text;
    std::string gap;
    if (row.SampleDecimals == -1) {
        text = step ? ValueListText(row, StepState(value)) : FixedText(value, 0);
    } else if (row.SampleDecimals == -2) {
        // This case bypasses the value list even for a digital row and sets two blanks before the
        // unit.
        text = FixedText(value, 0);
        gap = "  ";
    } else {
        text = step ? ValueListText(row, StepState(value)) : FixedText(value, row.SampleDecimals);
    }
    return io->TagName + " : " + text + gap + unit + "    \n";
}

// Takes chart pixels, places the cursor lines and then splits by mode. Analysis mode stores texts
// for DrawReadOut, while data display mode collects a line per visible series and places the box
// beside the cursor.
void TfrmViewer::CursorChanged(int x, int y) {
    const QRect rect = MainRect()->rect();
    const double xValue = Chart1->xAxis->pixelToCoord(x);
    const double yValue = Chart1->yAxis->pixelToCoord(y);
    CursorV->point1->setCoords(x, rect.top());
    CursorV->point2->setCoords(x, rect.bottom());
    CursorH->point1->setCoords(rect.left(), y);
    CursorH->point2->setCoords(rect.right(), y);
    CursorV->setVisible(CursorActive);
    CursorH->setVisible(CursorActive && FViewMode == vmAnalysis);
    if (FViewMode == vmAnalysis) {
        // These four fields must be set before the refresh, because DrawReadOut reads them during
        // the paint.
        MouseX = x;
        MouseY = y;
        YReadOut = HashDot00(yValue);
        XReadOut = AxisKeyText(xValue, FConfig.XAxisMode == xmBuffer, FTimeFormat).toStdString();
        RefreshChart();
        return;
    }
    if (FViewMode != vmDataDisplay)
        return;
    std::string text = AxisKeyText(xValue, FConfig.XAxisMode == xmBuffer, FTimeFormat).toStdString() + "\n\n";
    int lines = 0;
    for (const auto& row : FRows) {
        // The tag check also protects DataBoxLine, which uses the tag without testing it.
        if (!row->Series->visible() || !row->IO())
            continue;
        double value = 0;
        // The digital series run on their own time axes: the same key there.
        if (!ValueAtX(row->Series, xValue, value))
            continue;
        if (row->SampleDecimals >= 0 && row->Series->data()->isEmpty())
            continue;
        text += DataBoxLine(*row, value);
        ++lines;
    }
    // With no value under the cursor the box would hold nothing but the time, so it is hidden. In
    // a running window no repaint is requested here, and the change shows with the next one.
    if (lines == 0) {
        ChartTool2->setVisible(false);
        if (!FRunning)
            RefreshChart();
        return;
    }
    // The line breaks at the end would otherwise be measured as empty lines and make the box too
    // tall.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    ChartTool2->setText(QString::fromStdString(text));
    const QFontMetrics metrics(ChartTool2->font());
    // The 2000 pixel square is merely room to measure in, large enough that ordinary lines are not
    // cut. The 12 and 8 pixels added below leave space around the text.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, ChartTool2->text());
    const int w = bounds.width() + 12, h = bounds.height() + 8;
    // The box prefers the lower right of the cursor and changes sides when it would leave the
    // plot. If it does not fit above either, it goes to 5 pixels from the top of the chart.
    int top = y + rect.top() + 5;
    if (top + h > rect.bottom())
        top = y - h - 5;
    if (top < 0)
        top = 5;
    // With the cursor at 380, a box 100 wide and the plot ending at 400, 385 + 100 is too far
    // right, so the box starts at 380 - 100 - 5 = 275.
    int left = x + 5;
    if (left + w > rect.right())
        left = x - w - 5;
    ChartTool2->position->setCoords(left, top);
    ChartTool2->setVisible(true);
    if (!FRunning)
        RefreshChart();
}

// A zoomed window is paused until ChartUndoZoom resumes it. The digital series have time axes of
// their own, which must be brought to the new range as well.
void TfrmViewer::ChartZoomed() {
    SetPaused(true);
    SyncDigitalRanges();
    if (ShowFlowTagName1->isChecked())
        UpdateFlowLabels();
    RefreshChart();
}

// Resumes the window, then restores the full x range and the value axes from the settings. The
// flow labels are updated last, when the axes have their final ranges.
void TfrmViewer::ChartUndoZoom() {
    SetPaused(false);
    Chart1->xAxis->setRange(XKeyMin(), XKeyMax());
    ApplyAxes();
    if (ShowFlowTagName1->isChecked())
        UpdateFlowLabels();
    RefreshChart();
}

void TfrmViewer::ChartScrolled() {
    SetPaused(true);
    // A Ctrl pan over the chart in zoom mode moves the value axes and leaves time alone. Its left
    // range is taken over as the setting and the window goes on running, while other pans leave it
    // paused.
    if (!WheelToList && FViewMode == vmZoom && FKeyMode == kmCtrl) {
        FConfig.LeftMin = Chart1->yAxis->range().lower;
        FConfig.LeftMax = Chart1->yAxis->range().upper;
        SetPaused(false);
    }
    // The digital axes keep a fixed range in which the states 0 and 1 both lie with half a unit to
    // spare.
    for (QCPAxisRect* rect : FDigitalRects)
        rect->axis(QCPAxis::atLeft)->setRange(-0.5, 1.5);
    if (ShowFlowTagName1->isChecked())
        UpdateFlowLabels();
    RefreshChart();
}

void TfrmViewer::ApplyTimeWindowToAxis() {
    Chart1->xAxis->setRange(TimeKey(FConfig.WindowStart), TimeKey(FConfig.WindowEnd));
}

// Changes the window's length by a minute in formats 0 and 1 and by a second in formats 2 and 3.
// Other formats leave it unchanged. The references write straight into the settings, and the
// caller has to bring the axis up to date.
void TfrmViewer::StepTimeWindow(bool up) {
    int& h = FConfig.Hour;
    int& m = FConfig.Min;
    int& s = FConfig.Sec;
    const int format = FConfig.Format_Idx;
    // The upper limit is tested after the carry, so the complete old time is needed to take a step
    // back: 23:59 plus a minute becomes 24:00 and returns to 23:59.
    const THms before{h, m, s};
    if (format == 0 || format == 1) {
        if (up) {
            // The carry turns 0:59 into 60 minutes and then into 1:00.
            ++m;
            h += m / 60;
            m %= 60;
        } else if (--m <= 0) {
            if (h > 0) {
                --h;
                m = 59;
            } else {
                // With no hour left to borrow from, the window stays at one minute instead of
                // shrinking to nothing.
                m = 1;
            }
        }
    } else if (format == 2 || format == 3) {
        if (up) {
            // Seconds carry into minutes before minutes carry into hours, so 0:59:59 becomes
            // 1:00:00 in one step.
            ++s;
            m += s / 60;
            s %= 60;
            h += m / 60;
            m %= 60;
        } else if (--s <= 0) {
            if (m > 0) {
                --m;
                s = 59;
            } else if (h > 0) {
                // Borrowing from the hour fills both lower places: 1:00:00 becomes 0:59:59.
                --h;
                m = 59;
                s = 59;
            } else {
                s = 1;
            }
        }
    }
    // The hour formats keep the hours below 24: at the top the window stays (it does not wrap to 0).
    if (format >= 1 && format <= 3 && h >= 24) {
        h = before.Hour;
        m = before.Min;
        s = before.Sec;
    }
}

// Moves the top of the left axis by one unit. A downward step that would reach the minimum is
// taken back: with a range of 0 to 1 the maximum stays 1, so the axis keeps a positive height.
void TfrmViewer::StepLeftMax(bool up) {
    if (up) {
        FConfig.LeftMax += 1;
    } else {
        FConfig.LeftMax -= 1;
        if (!(FConfig.LeftMax > FConfig.LeftMin))
            FConfig.LeftMax += 1;
    }
    Chart1->yAxis->setRange(FConfig.LeftMin, FConfig.LeftMax);
    RefreshChart();
}

// Without a modifier the wheel changes both the time window and the top of the left axis. Ctrl
// limits it to the window and Shift to the axis. Any other combination just repaints. A delta of 0
// would count as downwards, so the caller filters it out.
void TfrmViewer::WheelZoom(int delta) {
    const bool up = delta > 0;
    switch (FKeyMode) {
    case kmNone:
    case kmCtrl:
        StepTimeWindow(up);
        if (FConfig.XAxisMode == xmTime) {
            // The left edge stays put and the right edge moves: from 1000 with a window of 1860
            // seconds the axis shows 1000 to 2860.
            const double lower = Chart1->xAxis->range().lower;
            Chart1->xAxis->setRange(lower, lower + double(FConfig.WindowSeconds()));
            SyncDigitalRanges();
            // The settings are read back from the axis, so the stored window is the one on screen.
            FConfig.WindowStart = KeyTime(Chart1->xAxis->range().lower);
            FConfig.WindowEnd = KeyTime(Chart1->xAxis->range().upper);
        }
        RefreshChart();
        if (FKeyMode == kmNone)
            StepLeftMax(up);
        break;
    case kmShift:
        StepLeftMax(up);
        break;
    default:
        RefreshChart();
        break;
    }
}

namespace {

// The order of the tests sets the precedence. Ctrl with Shift is a mode of its own, and Alt counts
// when neither of them is held, so Ctrl with Alt is kmCtrl.
int KeyModeOf(Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
    if (ctrl && shift)
        return TfrmViewer::kmCtrlShift;
    if (ctrl)
        return TfrmViewer::kmCtrl;
    if (shift)
        return TfrmViewer::kmShift;
    if (modifiers & Qt::AltModifier)
        return TfrmViewer::kmAlt;
    return TfrmViewer::kmNone;
}

} // namespace

// The mode is remembered because panning looks at it later, during mouse moves. Ctrl with Up or
// Down moves the selected row and is not passed on to the base class.
void TfrmViewer::keyPressEvent(QKeyEvent* event) {
    FKeyMode = KeyModeOf(event->modifiers());
    if (FKeyMode == kmCtrl && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        MoveSelectedRow(event->key() == Qt::Key_Up ? -1 : +1);
        return;
    }
    TFormRUI::keyPressEvent(event);
}

void TfrmViewer::keyReleaseEvent(QKeyEvent* event) {
    // Releasing one key clears the mode even if a modifier is still down. The next key press or
    // wheel turn works it out again.
    FKeyMode = kmNone;
    TFormRUI::keyReleaseEvent(event);
}

bool TfrmViewer::InDesignHost() const {
    return RunMode == 2 && ParentInDesign(this);
}

// Lets the design surface handle the mouse as if the chart were not there. The position is
// converted to the parent's coordinates. The new event may live on the stack because sendEvent
// returns after it has been handled.
void TfrmViewer::ForwardToDesignParent(QMouseEvent* event, int type) {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const QPointF pos = Chart1->mapTo(parent, event->position().toPoint());
    QMouseEvent forwarded(QEvent::Type(type), pos, event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers());
    QCoreApplication::sendEvent(parent, &forwarded);
}

void TfrmViewer::FocusView() {
    if (InDesignHost())
        return;
    if (isEnabled() && isVisible() && (!parentWidget() || parentWidget()->isVisible()))
        Chart1->setFocus(Qt::MouseFocusReason);
}

void TfrmViewer::ChartPressed(QMouseEvent* event) {
    raise();
    // The release compares its position with this one to tell a click from a drag.
    FPress = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        FLeftDown = true;
    SelectViewNode();
    if (OnActivate)
        OnActivate();
}

void TfrmViewer::ChartReleased(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FLeftDown = false;
}

void TfrmViewer::ChartMoved(QMouseEvent* event) {
    if (CursorActive)
        CursorChanged(int(event->position().x()), int(event->position().y()));
}

void TfrmViewer::ChartDoubleClicked(QMouseEvent* event) {
    Q_UNUSED(event);
    if (InDesignHost())
        OpenDesignEditor();
}

void TfrmViewer::ChartResized() {
    // An active update timer is left to run out, whereas the label timer below is started anew at
    // every resize.
    if (!TimerUpdate->isActive() && !FRunning)
        TimerUpdate->start();
    if (ShowFlowTagName1->isChecked())
        tmrFlowTag->start();
}

// Returning true consumes the event, and false lets the chart handle it too. In a design host the
// mouse goes to the parent instead. Otherwise a press may begin a label drag or a pan, moves
// continue it and the release ends it, with FDraggedLabel and FPanning holding the state in
// between.
bool TfrmViewer::HandleChartEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        WheelToList = false;
        return false;
    case QEvent::Leave:
        WheelToList = true;
        return false;
    case QEvent::Resize:
        ChartResized();
        return false;
    case QEvent::KeyPress:
        FKeyMode = KeyModeOf(static_cast<QKeyEvent*>(event)->modifiers());
        return false;
    case QEvent::KeyRelease:
        FKeyMode = kmNone;
        return false;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!WheelToList) {
            FKeyMode = KeyModeOf(wheel->modifiers());
            // Some platforms report a wheel turned with a modifier held as horizontal movement, so
            // x stands in when y is 0.
            const int delta =
                wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
            if (delta != 0)
                WheelZoom(delta);
        }
        // The wheel is consumed even when nothing was zoomed, which keeps the chart's own wheel
        // handling out.
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (InDesignHost()) {
            ForwardToDesignParent(mouse, QEvent::MouseButtonPress);
            FPress = mouse->position().toPoint();
            return true;
        }
        ChartPressed(mouse);
        if (mouse->button() == Qt::RightButton) {
            FPanning = FChartNavigation;
            FPanMoved = false;
            if (!FPanning) {
                pm1->popup(mouse->globalPosition().toPoint());
                return true;
            }
            // The start point and the three ranges are kept for the whole drag. Moves are computed
            // from them, not from the previous move, so rounding does not add up.
            FPanStart = mouse->position().toPoint();
            const QCPAxis* axes[4] = {Chart1->xAxis, Chart1->yAxis, Chart1->yAxis2, nullptr};
            for (int i = 0; i < 3; ++i) {
                FPanRanges[i][0] = axes[i]->range().lower;
                FPanRanges[i][1] = axes[i]->range().upper;
            }
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            // The false argument also finds items that cannot be selected. FlowLabelRow then sorts
            // out texts that belong to no row, such as the data box.
            if (auto* label = qobject_cast<QCPItemText*>(Chart1->itemAt(mouse->position(), false))) {
                if (TLinkIOData2* row = FlowLabelRow(label)) {
                    FDraggedLabel = row;
                    row->LabelPlaced = false;
                    // Keeps the label from jumping to the pointer: pressed at 105 on a label at
                    // 100 the offset is 5, and a move to 120 puts the label at 115.
                    FDragOffsetX = int(mouse->position().x() - label->position->pixelPosition().x());
                    return true;
                }
            }
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (InDesignHost()) {
            if (mouse->buttons() & Qt::LeftButton)
                ForwardToDesignParent(mouse, QEvent::MouseMove);
            return true;
        }
        if (FDraggedLabel) {
            // Only the horizontal position follows the mouse. The height is kept.
            FDraggedLabel->FlowLabel->position->setCoords(
                mouse->position().x() - FDragOffsetX,
                FDraggedLabel->FlowLabel->position->pixelPosition().y());
            PlaceFlowLabel(*FDraggedLabel);
            RefreshChart();
            return true;
        }
        if (FPanning) {
            const QPoint d = mouse->position().toPoint() - FPanStart;
            // A hand rarely holds still during a right click, so movement below 3 pixels does not
            // count as a pan and the menu still opens. Once the pan has begun, returning to the
            // start no longer cancels it.
            if (!FPanMoved && d.manhattanLength() < 3)
                return true;
            FPanMoved = true;
            if (FViewMode == vmZoom && FKeyMode != kmCtrl) {
                // On a linear axis the difference depends on the distance and the scale, not on
                // the current range. With 600 pixels for 60 seconds, a drag of 100 to the right
                // gives -10, and the picture follows the hand.
                const double dx = Chart1->xAxis->pixelToCoord(0) - Chart1->xAxis->pixelToCoord(d.x());
                Chart1->xAxis->setRange(FPanRanges[0][0] + dx, FPanRanges[0][1] + dx);
            }
            QCPAxis* vertical[2] = {Chart1->yAxis, Chart1->yAxis2};
            for (int i = 0; i < 2; ++i) {
                const double dy = vertical[i]->pixelToCoord(0) - vertical[i]->pixelToCoord(d.y());
                // Entry 0 of the stored ranges belongs to the x axis, hence i + 1.
                vertical[i]->setRange(FPanRanges[i + 1][0] + dy, FPanRanges[i + 1][1] + dy);
            }
            ChartScrolled();
            return true;
        }
        ChartMoved(mouse);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (InDesignHost()) {
            ForwardToDesignParent(mouse, QEvent::MouseButtonRelease);
            return true;
        }
        ChartReleased(mouse);
        if (FDraggedLabel && mouse->button() == Qt::LeftButton) {
            TLinkIOData2* row = FDraggedLabel;
            // The drag is ended before the row is handed on, so later moves no longer shift the
            // label.
            FDraggedLabel = nullptr;
            FlowLabelDragged(*row);
            return true;
        }
        if (mouse->button() == Qt::RightButton && FPanning) {
            FPanning = false;
            if (!FPanMoved)
                pm1->popup(mouse->globalPosition().toPoint());
            return true;
        }
        // A left click without a drag gives the chart the keyboard and the wheel.
        if (mouse->button() == Qt::LeftButton &&
            (mouse->position().toPoint() - FPress).manhattanLength() < 3) {
            WheelToList = false;
            FocusView();
        }
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (InDesignHost()) {
            ForwardToDesignParent(mouse, QEvent::MouseButtonDblClick);
            ChartDoubleClicked(mouse);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Drops are offered first, for chart and list alike, then the chart's own events, then the list's.
// The first handler that consumes an event ends the chain.
bool TfrmViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Chart1 || watched == vst->viewport()) {
        if (HandleDropEvent(event))
            return true;
    }
    if (watched == Chart1 && HandleChartEvent(event))
        return true;
    if (watched == vst || watched == vst->viewport()) {
        // Keys pressed while the list has the focus do not reach the chart, so the mode is tracked
        // here as well.
        if (event->type() == QEvent::KeyPress)
            FKeyMode = KeyModeOf(static_cast<QKeyEvent*>(event)->modifiers());
        else if (event->type() == QEvent::KeyRelease)
            FKeyMode = kmNone;
        if (HandleListEvent(event))
            return true;
    }
    return TFormRUI::eventFilter(watched, event);
}

// The options of the chart's menu.
void TfrmViewer::SetShowTagName(bool on) {
    ShowTagName1->setChecked(on);
    // The check option can be chosen only while the tag names are shown.
    ShowTagVisible1->setEnabled(on);
    Chart1->legend->setVisible(on);
    RefreshChart();
    ReportChange();
}

void TfrmViewer::SetShowTagCheck(bool on) {
    ShowTagVisible1->setChecked(on);
    // The legend's visibility hangs on the tag names alone. Setting it again here does not switch
    // it on.
    Chart1->legend->setVisible(ShowTagName1->isChecked());
    RefreshChart();
    ReportChange();
}

// Like the setters around it, this one sets menu item and setting together, so a call from code
// leaves the same state as a click.
void TfrmViewer::SetShowData(bool on) {
    ShowData1->setChecked(on);
    FConfig.ShowData = on;
    RefreshChart();
    ReportChange();
}

void TfrmViewer::SetShowPoint(bool on) {
    ShowPoint1->setChecked(on);
    FConfig.ShowPoint = on;
    ApplyPointMarks();
    RefreshChart();
    ReportChange();
}

// Switched off, the axis stays where it was and that range becomes the setting's.
void TfrmViewer::SetAutoScale(QAction* item, QCPAxis* axis, double& minimum, double& maximum, bool& automatic,
                              bool on) {
    item->setChecked(on);
    if (!on) {
        minimum = axis->range().lower;
        maximum = axis->range().upper;
    }
    automatic = on;
    // The axes are applied after the current range was stored, or switching off would throw the
    // axis back to the older limits.
    ApplyAxes();
    RefreshChart();
    ReportChange();
}

void TfrmViewer::SetLeftAutoScale(bool on) {
    SetAutoScale(YAutoScale1, Chart1->yAxis, FConfig.LeftMin, FConfig.LeftMax, FConfig.LeftAxisAutomatic, on);
}

void TfrmViewer::SetRightAutoScale(bool on) {
    SetAutoScale(RightYAxisAutoScale1, Chart1->yAxis2, FConfig.RightMin, FConfig.RightMax,
                 FConfig.RightAxisAutomatic, on);
}

void TfrmViewer::SetShowFlowTagName(bool on) {
    ShowFlowTagName1->setChecked(on);
    FConfig.ShowFlowTagName = on;
    ShowFlowValue1->setEnabled(on);
    // The labels must be visible or hidden first. Their contents are brought up to date just when
    // they are shown.
    ShowFlowLabels(on);
    if (on)
        UpdateFlowLabels();
    RefreshChart();
    ReportChange();
}

void TfrmViewer::SetShowFlowValue(bool on) {
    ShowFlowValue1->setChecked(on);
    FConfig.ShowFlowTagValue = on;
    if (ShowFlowTagName1->isChecked())
        UpdateFlowLabels();
    RefreshChart();
    ReportChange();
}
