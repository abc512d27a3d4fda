// The graph window's tag list and series: adding, removing, moving and checking rows, the series
// and flow labels of the rows, the digital axes and the list's keys, mouse and drops.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTreeView>
#include <algorithm>

#include "ClsChartPlot.h"
#include "ClsGradient.h"
#include "ClsReadMapFile.h"
#include "ClsTagTree.h"
#include "FormMsg.h"
#include "FormViewer.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "_HPinDevice.h"

namespace {} // namespace

// Position 0 is Series1 and position n is the series of row n - 1, so position 3 gives FRows[2]. A
// position below 0 or past the last row gives null, which callers have to check.
QCPGraph* TfrmViewer::SeriesAt(int position) const {
    if (position == 0)
        return Series1;
    if (position < 1 || position > int(FRows.size()))
        return nullptr;
    return FRows[size_t(position - 1)]->Series;
}

// Linear search by pointer. The result still belongs to FRows and is null for a series that no row
// owns, such as Series1.
TLinkIOData2* TfrmViewer::FindRowOfSeries(const QCPGraph* series) const {
    for (const auto& row : FRows)
        if (row->Series == series)
            return row.get();
    return nullptr;
}

// Gives an empty text when the series has no row or its row has no value list. LayoutDigitalAxes
// relies on this to leave a tick of a digital axis without a caption.
std::string TfrmViewer::SeriesValueListText(const QCPGraph* series, int value) const {
    for (const auto& row : FRows)
        if (row->Series == series && row->HasValueList())
            return ValueListText(*row, value);
    return {};
}

std::string TfrmViewer::DevicePrefix(const TLinkIOData* record) const {
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::DevicePrefix(record);
}

void TfrmViewer::AddRows(QAbstractItemView* source) {
    // Rows are fixed while the graph runs, and only a tag tree of the host is accepted as a
    // source.
    if (FRunning || !IsHostTagTree(source))
        return;
    for (const QModelIndex& item : SelectedItems(source)) {
        // Groups, records without an IO and video signals have nothing to plot and are passed
        // over, so a mixed selection still adds its usable tags.
        auto* record = static_cast<TLinkIOData*>(ItemRecord(item));
        if (!record || record->Kind == likGroup || !record->IO || record->IO->SignalType == stVideo)
            continue;
        // The colour is chosen from the series count before the new row joins, and the table
        // repeats after nine positions: 0 and 9 give the same colour. AddTagRow returns null when
        // the user declines a duplicate, and then there is no row to link to its tree node.
        if (TLinkIOData2* row = AddTagRow(record, PlotPane::RowColor(SeriesCount())))
            row->SourceNode = item;
    }
    // One layout after the loop covers all the new rows, instead of rebuilding the rectangles for
    // each tag.
    LayoutDigitalAxes();
}

// True means "do not add": the record already has a row and the user declined a second one. A
// confirmed duplicate returns false, just as a new tag does.
bool TfrmViewer::IsAlreadyShown(TLinkIOData* record) {
    const bool shown =
        std::any_of(FRows.begin(), FRows.end(), [&](const auto& row) { return row->Source == record; });
    if (!shown)
        return false;
    return !ConfirmAddAgain(record->IO ? record->IO->TagName : std::string(),
                            Text(56, "This tag is already shown. Add it again?").toStdString(),
                            Text(27, "OK").toStdString(), Text(28, "Cancel").toStdString());
}

// Builds a complete row before storing it. The returned pointer stays valid while other rows are
// added, moved or removed, because FRows holds owning pointers and the row object itself does not
// move; it ends when this row is freed. With askDuplicate false the question is skipped and a
// second row for the same tag is accepted.
TLinkIOData2* TfrmViewer::AddTagRow(TLinkIOData* record, TColor color, bool askDuplicate) {
    if (!record || !record->IO || (askDuplicate && IsAlreadyShown(record)))
        return nullptr;
    TIOList* io = record->IO;
    auto row = std::make_unique<TLinkIOData2>();
    row->Source = record;
    // The size before the push is the index the row is about to get: with three rows present the
    // new one gets 3. RenumberRows restores this match after removals and moves.
    row->Node = int(FRows.size());
    row->ReaderIndex = row->Node;
    // The active state is reached through a pointer that may be null; such a tag starts as 0.
    row->CachedActive = io->Active ? *io->Active : 0;
    row->Color = color;
    row->Digital = io->SignalType == stDigital;
    row->DeviceText = DeviceText(record);
    // Each row registers its IO once, also for a duplicate tag, and FreeRow makes the matching
    // Delete call. Keep the two paired.
    FMapReader->Add(io);
    row->Series = CreateSeries(FConfig.ShowPoint, row->Digital, color, io->TagName);
    row->FlowLabel = CreateFlowLabel(io->TagName);
    FRows.push_back(std::move(row));
    Rows->Reset();
    return FRows.back().get();
}

QCPGraph* TfrmViewer::CreateSeries(bool showPoints, bool digital, TColor color, const std::string& title) {
    // The chart owns the graph from construction on, so the row keeps a plain pointer and FreeRow
    // gives the graph back through removeGraph rather than deleting it.
    QCPGraph* series = new TSeriesGraph(Chart1->xAxis, Chart1->yAxis);
    const QColor c = Color(color);
    series->setPen(QPen(c, std::max(1, FConfig.LineThick)));
    // A digital signal holds its value until the next sample, so it is drawn in steps; an analog
    // one is joined by straight lines.
    series->setLineStyle(digital ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    series->setScatterStyle(showPoints ? PointMarks(FConfig.PointStyle, FConfig.PointSize, c)
                                       : QCPScatterStyle(QCPScatterStyle::ssNone));
    series->setAdaptiveSampling(true);
    series->setName(QString::fromStdString(title));
    // Remembers on the graph itself whether it was made with point marks. SetRowColor reads this
    // to decide whether marks have to be rebuilt in the new colour.
    series->setProperty("ShowPoints", showPoints);
    // The lambda reads the check box whenever the legend item asks, so switching the option needs
    // no new legend items.
    Chart1->legend->addItem(
        new TCheckLegendItem(Chart1->legend, series, [this] { return ShowTagVisible1->isChecked(); }));
    return series;
}

QCPItemText* TfrmViewer::CreateFlowLabel(const std::string& tagName) {
    auto* label = new QCPItemText(Chart1);
    label->setObjectName("FlowLabel");
    // The label is positioned in chart pixels, not in axis units, so it keeps its place while the
    // time axis scrolls. PlaceFlowLabel converts the value to a pixel height itself.
    label->position->setType(QCPItemPosition::ptAbsolute);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->position->setCoords(PlotPane::FlowLabelMinLeft, 20);
    label->setText(QString::fromStdString(tagName));
    label->setColor(Qt::black);
    // An alpha of 204 out of 255 is 80 percent, so the curves still show faintly behind the text.
    label->setBrush(QColor(255, 255, 255, 204));
    label->setPen(Qt::NoPen);
    label->setPadding(QMargins(4, 2, 4, 2));
    label->setClipAxisRect(MainRect());
    label->setClipToAxisRect(false);
    label->setSelectable(false);
    // Stays hidden at its start position until the flow label code has placed it or switched it
    // on.
    label->setVisible(false);
    return label;
}

// Takes over the row and releases what it holds in the reader and on the chart. The row has to be
// out of FRows already, since the layout at the end walks the rows that are left and must not meet
// this one.
void TfrmViewer::FreeRow(std::unique_ptr<TLinkIOData2> row) {
    if (!row)
        return;
    FMapReader->Delete(row->IO());
    // An overlay may have a line, marks, both or neither, so each pointer is tested. These graphs
    // belong to the chart and would stay on it if only the row were freed.
    for (TChangeOverlay& overlay : row->Changes)
        for (QCPGraph* graph : {overlay.Line, overlay.Marks})
            if (graph)
                Chart1->removeGraph(graph);
    if (row->Series)
        Chart1->removeGraph(row->Series);
    if (row->FlowLabel)
        Chart1->removeItem(row->FlowLabel);
    // Cleared before the row is destroyed, or a drag in progress would go on with a dangling
    // pointer.
    if (FDraggedLabel == row.get())
        FDraggedLabel = nullptr;
    row.reset();
    // With the flag set, axes and labels are laid out again after each freed row. ClearRows leaves
    // it off and does this once at the end, which spares n rebuilds for n rows.
    if (FDeletingRows) {
        LayoutDigitalAxes();
        if (ShowFlowTagName1->isChecked())
            UpdateFlowLabels();
    }
}

// Accepts indexes in any order, with duplicates and out of range values. Redrawing and reporting
// the change are left to the caller.
void TfrmViewer::RemoveRows(const std::vector<int>& rows) {
    std::vector<int> sorted = rows;
    // Removing from the highest index down keeps the remaining indexes valid: {1, 3, 3} becomes
    // {3, 1}. If 1 went first, index 3 would already mean the former row 4. Without the unique
    // step the second 3 would remove another row.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int index : sorted) {
        if (index < 0 || index >= int(FRows.size()))
            continue;
        std::unique_ptr<TLinkIOData2> row = std::move(FRows[size_t(index)]);
        FRows.erase(FRows.begin() + index);
        FreeRow(std::move(row));
    }
    RenumberRows();
    Rows->Reset();
}

// Keeps Node and ReaderIndex equal to the row's position in FRows. It has to follow every change
// of the order or number of rows.
void TfrmViewer::RenumberRows() {
    for (size_t i = 0; i < FRows.size(); ++i) {
        FRows[i]->Node = int(i);
        FRows[i]->ReaderIndex = int(i);
    }
}

std::vector<int> TfrmViewer::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : vst->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model gives no useful order; sorted, the front element is the topmost selected
    // row, which MoveSelectedRow uses.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TfrmViewer::SelectRow(int row) {
    if (row < 0 || row >= int(FRows.size()))
        return;
    const QModelIndex index = Rows->index(row, 0);
    vst->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    vst->setCurrentIndex(index);
    vst->scrollTo(index);
}

void TfrmViewer::DeleteSelectedRows() {
    if (FRunning)
        return;
    // The flag is set only around the removal, so that FreeRow relays the axes as the rows go.
    FDeletingRows = true;
    RemoveRows(SelectedRows());
    FDeletingRows = false;
    RefreshChart();
    ReportChange();
}

void TfrmViewer::ClearRows() {
    if (FRunning)
        return;
    FDeletingRows = false;
    std::vector<int> all(FRows.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    RemoveRows(all);
    RefreshChart();
    LayoutDigitalAxes();
    if (ShowFlowTagName1->isChecked())
        UpdateFlowLabels();
    ReportChange();
}

// Removes every row of the record, since a confirmed duplicate gives one tag several rows.
void TfrmViewer::RemoveRowsOf(TLinkIOData* record) {
    // The host may remove a tag while the window runs: the worker pauses around the removal.
    const bool wasRunning = FRunning && FWorker;
    if (wasRunning)
        StopWorker();
    // The selection is dropped first so that it does not refer to rows that are about to go.
    vst->clearSelection();
    std::vector<int> rows;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i]->Source == record)
            rows.push_back(int(i));
    FDeletingRows = true;
    RemoveRows(rows);
    FDeletingRows = false;
    RefreshChart();
    if (wasRunning)
        StartWorker(false);
}

void TfrmViewer::ResetExtremes() {
    for (const auto& row : FRows) {
        // The start maximum is the very low number and the start minimum the very high one, so
        // ordinary samples replace both. A maximum below the minimum therefore means that no value
        // has been taken in yet.
        row->Maximum = PlotPane::NoMaximum;
        row->Minimum = PlotPane::NoMinimum;
    }
    Rows->AllChanged();
}

// Only the topmost selected row moves, by direction places: -1 is up and +1 is down. At either end
// of the list the call does nothing, not even a redraw.
void TfrmViewer::MoveSelectedRow(int direction) {
    if (FRunning)
        return;
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    const int from = selected.front();
    const int to = from + direction;
    if (to < 0 || to >= int(FRows.size()))
        return;
    // Swapping the owning pointers leaves both row objects, their series and labels where they
    // are; only the order changes, so the numbers are renewed next.
    std::swap(FRows[size_t(from)], FRows[size_t(to)]);
    RenumberRows();
    // The legend follows the rows' order.
    Chart1->legend->clearItems();
    for (const auto& row : FRows)
        Chart1->legend->addItem(new TCheckLegendItem(Chart1->legend, row->Series,
                                                     [this] { return ShowTagVisible1->isChecked(); }));
    Rows->Reset();
    // The list reset loses the selection, so the moved row is selected again and the key can be
    // pressed repeatedly to carry it further.
    SelectRow(to);
    RefreshChart();
    ReportChange();
}

void TfrmViewer::SetRowChecked(int row, bool checked) {
    if (row < 0 || row >= int(FRows.size()))
        return;
    FRows[size_t(row)]->Checked = checked;
    // Visibility has to be set before the layout below, because LayoutDigitalAxes copies it back
    // into Checked. In the other order the new tick would be overwritten by the old state.
    for (const auto& r : FRows)
        r->Series->setVisible(r->Checked);
    LayoutDigitalAxes();
    RefreshChart();
    ReportChange();
}

void TfrmViewer::ToggleAllRows() {
    // The first row decides for all: if it is ticked every row is unticked, otherwise every row is
    // ticked, whatever the others show. An empty list counts as ticking all.
    const bool untick = !FRows.empty() && FRows.front()->Checked;
    for (const auto& row : FRows) {
        row->Checked = !untick;
        row->Series->setVisible(!untick);
        row->FlowLabel->setVisible(!untick && ShowFlowTagName1->isChecked());
    }
    FLook.AllChecked = !untick;
    Rows->AllChanged();
}

// A colour below 0 asks the user with a dialog; cancelling it leaves the row untouched and reports
// no change.
void TfrmViewer::SetRowColor(int row, TColor color) {
    if (row < 0 || row >= int(FRows.size()))
        return;
    TLinkIOData2& r = *FRows[size_t(row)];
    if (color < 0) {
        const QColor chosen = QColorDialog::getColor(Color(r.Color), this);
        if (!chosen.isValid())
            return;
        color = QvColorValue(chosen);
    }
    r.Color = color;
    const QColor c = Color(color);
    // The existing pen is copied and only recoloured, which keeps its width and style.
    QPen pen = r.Series->pen();
    pen.setColor(c);
    r.Series->setPen(pen);
    if (r.Series->property("ShowPoints").toBool())
        r.Series->setScatterStyle(PointMarks(FConfig.PointStyle, FConfig.PointSize, c));
    r.FlowLabel->setColor(c);
    Rows->RowChanged(row);
    // A digital axis takes its line and label colours from the row when it is built, so the
    // rectangles are rebuilt to show the new one.
    LayoutDigitalAxes();
    ReportChange();
}

void TfrmViewer::CopyListToClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(Rows->ListText()));
}

TLinkIOData* TfrmViewer::FindTagByAddress(const std::string& vendor, const std::string& deviceName,
                                          int ioNumber, const std::string& address,
                                          const std::string& tagName, int level, int index,
                                          QPersistentModelIndex* node) {
    return ::FindTagByAddress(FTagTree, {vendor, deviceName, ioNumber, address, tagName, level, index}, node);
}

// Digital axes: one axis rectangle per visible digital series below the main one, sharing the
// band from the end of the left axis to the bottom of the chart.
void TfrmViewer::ClearDigitalRects() {
    // The series move back to the main rectangle before the digital rectangles go, since removing
    // a rectangle destroys its axes and would leave the series without any. Axis 1 means the right
    // axis, every other value the left one.
    for (const auto& row : FRows) {
        if (!row->Series)
            continue;
        QCPAxis* valueAxis = row->Axis == 1 ? Chart1->yAxis2 : Chart1->yAxis;
        if (row->Series->keyAxis() != Chart1->xAxis || row->Series->valueAxis() != valueAxis) {
            row->Series->setKeyAxis(Chart1->xAxis);
            row->Series->setValueAxis(valueAxis);
        }
    }
    for (QCPAxisRect* rect : FDigitalRects)
        Chart1->plotLayout()->remove(rect);
    FDigitalRects.clear();
    if (FTimeStrip)
        Chart1->plotLayout()->remove(FTimeStrip);
    FTimeStrip = nullptr;
    // Removing elements leaves empty layout rows; simplify drops them so that the next layout can
    // count again from row 1 below the main rectangle.
    Chart1->plotLayout()->simplify();
    // Undoes what LayoutDigitalAxes changed on the main rectangle: its height share, the time
    // labels and title, and the automatic top and bottom margins. With no digital series visible
    // this is the final state.
    Chart1->plotLayout()->setRowStretchFactor(0, 1);
    Chart1->xAxis->setTickLabels(true);
    Chart1->xAxis->setLabel(
        QString::fromStdString(FConfig.XAxisMode == xmBuffer ? FConfig.XTitle : TimeAxisTitle(FTimeFormat)));
    MainRect()->setAutoMargins(QCP::msAll);
}

// The digital rectangles and the time strip have bottom axes of their own, which do not follow the
// main one. Without this copy after a range change, digital curves would be drawn for another time
// span than analog ones.
void TfrmViewer::SyncDigitalRanges() {
    for (QCPAxisRect* rect : FDigitalRects)
        rect->axis(QCPAxis::atBottom)->setRange(Chart1->xAxis->range());
    if (FTimeStrip)
        FTimeStrip->axis(QCPAxis::atBottom)->setRange(Chart1->xAxis->range());
}

// Always starts from the plain chart, so it can be called repeatedly. Only visible digital series
// get a rectangle, in row order, and each row's tick is taken over from the visibility of its
// series.
void TfrmViewer::LayoutDigitalAxes() {
    ClearDigitalRects();
    std::vector<TLinkIOData2*> digital;
    for (const auto& row : FRows) {
        row->Checked = row->Series->visible();
        if (row->Series->visible() && row->Digital)
            digital.push_back(row.get());
    }
    const int n = int(digital.size());
    if (n > 0) {
        // The plotting height is shared: the left axis above, the digital axes below it. The main
        // rectangle and the digital ones have no top or bottom margins; the time labels sit in a
        // strip of their own under them.
        const double d = std::clamp(FConfig.DIAxis, 0, 100);
        // The digital share is in percent and is split evenly. With DIAxis 40 and two series, the
        // main rectangle gets 60 and each digital one 20.
        const double h = d / n;
        // The ticker object is shared, not copied, so the main axis and the time strip put their
        // ticks at the same times.
        const QSharedPointer<QCPAxisTicker> timeTicker = Chart1->xAxis->ticker();
        const TQVGraphTheme& theme = FLook.Theme;
        const QColor text = Color(theme.Text);
        Chart1->xAxis->setTickLabels(false);
        Chart1->xAxis->setLabel({});
        MainRect()->setAutoMargins(QCP::msLeft | QCP::msRight);
        MainRect()->setMargins(QMargins(0, 0, 0, 0));
        auto styleTime = [&](QCPAxis* axis) {
            axis->setTicker(timeTicker);
            axis->setRange(Chart1->xAxis->range());
            axis->setBasePen(QPen(text));
            axis->setTickPen(QPen(text));
            axis->setSubTickPen(QPen(text));
            axis->setTickLabelColor(text);
            axis->setLabelColor(text);
            axis->grid()->setPen(QPen(Color(theme.Grid), 0, Qt::DotLine));
        };
        auto newRect = [&](int layoutRow, const char* name) {
            auto* rect = new QCPAxisRect(Chart1, true);
            rect->setObjectName(name);
            rect->setLayer("background"); // its background under the series, as the main one's
            Chart1->plotLayout()->addElement(layoutRow, 0, rect);
            // The common margin group gives all its rectangles the same left and right margins.
            // Otherwise axis labels of different widths would shift the time axes against each
            // other.
            rect->setMarginGroup(QCP::msLeft | QCP::msRight, FMarginGroup);
            rect->setAutoMargins(QCP::msLeft | QCP::msRight);
            rect->setMargins(QMargins(0, 0, 0, 0));
            rect->setMinimumMargins(QMargins(15, 0, FRightMargin, 0));
            rect->setBackground(QBrush(Color(theme.Background)));
            rect->setRangeDrag({});
            rect->setRangeZoom({});
            rect->setMinimumSize(0, 0); // the share decides the height
            rect->axis(QCPAxis::atRight)->setVisible(false);
            return rect;
        };
        for (int j = 0; j < n; ++j) {
            TLinkIOData2& row = *digital[size_t(j)];
            QCPAxisRect* rect = newRect(j + 1, "DigitalAxis");
            const QColor color = Color(row.Color);
            QCPAxis* left = rect->axis(QCPAxis::atLeft);
            // Half a unit of room below 0 and above 1 keeps both levels off the edges of the
            // rectangle.
            left->setRange(-0.5, 1.5);
            auto labels = QSharedPointer<QCPAxisTickerText>::create();
            labels->addTick(0, QString::fromStdString(SeriesValueListText(row.Series, 0)));
            labels->addTick(1, QString::fromStdString(SeriesValueListText(row.Series, 1)));
            left->setTicker(labels);
            left->setBasePen(QPen(color));
            left->setTickPen(QPen(color));
            left->setSubTicks(false);
            left->setTickLabelColor(color);
            left->grid()->setVisible(false);
            QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
            styleTime(bottom);
            bottom->setTickLabels(false);
            bottom->setTicks(false);
            QCPAxis* top = rect->axis(QCPAxis::atTop);
            // Custom axis 0: the time axis of the digital series, a white line above them.
            top->setVisible(j == 0);
            top->setBasePen(QPen(Qt::white));
            top->setTicks(false);
            top->setTickLabels(false);
            // From here the series is drawn in its own rectangle. ClearDigitalRects has to reverse
            // this before that rectangle is removed.
            row.Series->setKeyAxis(bottom);
            row.Series->setValueAxis(left);
            FDigitalRects.push_back(rect);
        }
        FTimeStrip = newRect(n + 1, "TimeStrip");
        FTimeStrip->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
        // The inner area of the strip has no height; what remains is the automatic bottom margin,
        // which is as high as the time labels and the title need.
        FTimeStrip->setMaximumSize(QWIDGETSIZE_MAX, 0);
        FTimeStrip->axis(QCPAxis::atLeft)->setTicks(false);
        FTimeStrip->axis(QCPAxis::atLeft)->setTickLabels(false);
        FTimeStrip->axis(QCPAxis::atLeft)->setBasePen(Qt::NoPen);
        QCPAxis* time = FTimeStrip->axis(QCPAxis::atBottom);
        styleTime(time);
        time->grid()->setVisible(false);
        time->setLabel(QString::fromStdString(FConfig.XAxisMode == xmBuffer ? FConfig.XTitle
                                                                            : TimeAxisTitle(FTimeFormat)));
        QCPLayoutGrid* layout = Chart1->plotLayout();
        // QCustomPlot accepts only stretch factors above 0, hence the floor of 0.001: a share of
        // 100 leaves 0 for the main rectangle, and a share of 0 gives each digital one 0.
        layout->setRowStretchFactor(0, std::max(0.001, 100.0 - d));
        for (int j = 0; j < n; ++j)
            layout->setRowStretchFactor(j + 1, std::max(0.001, h));
        layout->setRowStretchFactor(n + 1, 0.001);
    }
    RefreshChart();
}

void TfrmViewer::ShowFlowLabels(bool on) {
    for (const auto& row : FRows)
        row->FlowLabel->setVisible(row->Series->visible() && on);
    RefreshChart();
}

namespace {

// Measured from the font and the padding, so the size is known before the label has been drawn
// with a new text.
int LabelWidth(const QCPItemText* label) {
    const QFontMetrics metrics(label->font());
    return metrics.horizontalAdvance(label->text()) + label->padding().left() + label->padding().right();
}

int LabelHeight(const QCPItemText* label) {
    const QFontMetrics metrics(label->font());
    return metrics.height() + label->padding().top() + label->padding().bottom();
}

void SetLabelText(QCPItemText* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// Puts the label at the height of the newest value and writes its text. A digital row with a value
// list sits at level 1, an analog row at its last value; other rows are left as they are.
void TfrmViewer::PlaceFlowLabel(TLinkIOData2& row) {
    QCPItemText* label = row.FlowLabel;
    const TIOList* io = row.IO();
    if (!io)
        return;
    const QString title = row.Series->name();
    const bool showValue = ShowFlowValue1->isChecked();
    // A label that was dropped by the user or is being dragged keeps its current x; otherwise the
    // stored FlowLeft is used. Only the height is computed afresh.
    const int left =
        row.LabelPlaced || FDraggedLabel == &row ? int(label->position->pixelPosition().x()) : row.FlowLeft;
    if (row.Digital && row.HasValueList()) {
        label->setVisible(true);
        // Subtracting half the label height centres it on the level: a level at pixel 200 and a
        // label 20 high give a top of 190.
        const double top = row.Series->valueAxis()->coordToPixel(1) - LabelHeight(label) / 2.0;
        label->position->setCoords(left, top);
        if (!row.Series->data()->isEmpty() && showValue) {
            // The last point is the one before constEnd, which exists only because the container
            // was tested as not empty.
            const double v = (row.Series->data()->constEnd() - 1)->value;
            SetLabelText(label, title + " : " + QString::fromStdString(ValueListText(row, StepState(v))));
        } else {
            SetLabelText(label, title);
        }
        return;
    }
    if (io->SignalType != stAnalog)
        return;
    if (row.Series->data()->isEmpty()) {
        label->setVisible(false);
        return;
    }
    const double v = (row.Series->data()->constEnd() - 1)->value;
    const QCPRange range = Chart1->yAxis->range();
    // NaN and values beyond the left axis range hide the label; a value exactly on a limit still
    // shows it. The label returns by itself once a later value is inside.
    if (std::isnan(v) || v > range.upper || !(v >= range.lower)) {
        label->setVisible(false);
        return;
    }
    label->setVisible(true);
    label->position->setCoords(left, row.Series->valueAxis()->coordToPixel(v) - LabelHeight(label) / 2.0);
    if (!showValue) {
        SetLabelText(label, title);
        return;
    }
    // The user's own unit takes precedence, and the tag's unit is used when that one is empty.
    const std::string unit = !io->UserUnit.empty() ? io->UserUnit : io->Unit;
    SetLabelText(label, title + " : " + QString::fromStdString(FixedText(v, io->Decimals) + " " + unit));
}

void TfrmViewer::UpdateFlowLabels() {
    for (const auto& row : FRows) {
        if (!row->Series)
            continue;
        if (!row->Series->visible()) {
            row->FlowLabel->setVisible(false);
            continue;
        }
        // A label that the user has dropped is left alone here, so the periodic placement does not
        // pull it away.
        if (row->LabelPlaced)
            continue;
        PlaceFlowLabel(*row);
    }
}

TLinkIOData2* TfrmViewer::FlowLabelRow(const QCPItemText* label) const {
    for (const auto& row : FRows)
        if (row->FlowLabel == label)
            return row.get();
    return nullptr;
}

void TfrmViewer::FlowLabelDragged(TLinkIOData2& row) {
    QCPItemText* label = row.FlowLabel;
    int left = int(label->position->pixelPosition().x());
    left = std::max(left, PlotPane::FlowLabelMinLeft);
    // The right limit is applied last: in a chart 800 wide, a label 100 wide dropped at 750 goes
    // back to 700. When the chart is too narrow for both limits, this one wins over the left
    // minimum.
    if (left + LabelWidth(label) > Chart1->width())
        left = Chart1->width() - LabelWidth(label);
    label->position->setCoords(left, label->position->pixelPosition().y());
    // Storing the position and the placed mark together makes the drop lasting: later placements
    // keep this x instead of the automatic one.
    row.FlowLeft = left;
    row.LabelPlaced = true;
    RefreshChart();
    ReportChange();
}

bool TfrmViewer::HandleDropEvent(QEvent* event) {
    return HandleTagDrop(
        event, FRunning,
        [this](QAbstractItemView* source) {
            // AddRows does not report the change itself, so the drop does it afterwards.
            AddRows(source);
            ReportChange();
        },
        Text(PlotPane::txStopToAdd,
             "Stop acquisition (Run) first: tags are added to the graph only while it is stopped."));
}

// True means the event is used up and the list does not see it; false lets the list handle it as
// usual.
bool TfrmViewer::HandleListEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Space is swallowed so that the list's built-in reaction to it does not run.
        if (key->key() == Qt::Key_Space)
            return true;
        if (key->matches(QKeySequence::Copy)) {
            CopyListToClipboard();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            // The key counts as handled even while the graph runs, when DeleteSelectedRows itself
            // does nothing.
            DeleteSelectedRows();
            return true;
        }
        if (key->modifiers() == Qt::ControlModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            MoveSelectedRow(key->key() == Qt::Key_Up ? -1 : +1);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        raise();
        const QModelIndex index = vst->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            vst->clearSelection();
        else
            vst->setCurrentIndex(index);
        // A click gives the wheel to the list; until then wheel events over it are swallowed
        // below.
        WheelToList = true;
        SelectViewNode();
        if (OnActivate)
            OnActivate();
        // The press is passed on, so the list still does its own selecting and checking after the
        // current row has been set here.
        return false;
    }
    case QEvent::Wheel:
        return !WheelToList; // the list scrolls only while the wheel belongs to it
    default:
        return false;
    }
}
