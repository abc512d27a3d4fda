// The grid window's rows: adding them from the host's tag list, deleting, moving and colouring
// them, resetting their statistics, choosing the columns, sorting and copying the grid.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

#include "ClsReadMapFile.h"
#include "ClsTagTree.h"
#include "ClsLayoutApply.h"
#include "ClsViewRows.h"
#include "ClsViewWorker.h"
#include "FormColumnSelect.h"
#include "FormGridView.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"

using namespace TablePane;

// Works only while stopped and only for the host's tag tree; the cast of ItemRecord to TLinkIOData
// below relies on that second check.
void TfrmGridView::AddRows(QAbstractItemView* source) {
    if (FLook.Running || !IsHostTagTree(source))
        return;
    {
        const TUpdateLock lock(vst);
        for (const QModelIndex& item : SelectedItems(source)) {
            auto* record = static_cast<TLinkIOData*>(ItemRecord(item));
            // Groups, records without a tag and video signals are passed over silently, so a mixed
            // selection still adds its usable tags.
            if (!record || record->Kind == likGroup || !record->IO || record->IO->SignalType == stVideo)
                continue;
            if (!IsAlreadyShown(record))
                AppendRow(record);
        }
    }
    ReportChange();
}

// True means "do not add". A tag not yet shown gives false; one already shown gives true at once
// if it is write-only, otherwise the user decides and a confirmed repeat gives false.
bool TfrmGridView::IsAlreadyShown(TLinkIOData* record) {
    const bool shown =
        std::any_of(FRows.begin(), FRows.end(), [&](const auto& row) { return row->Source == record; });
    if (!shown)
        return false;
    if (record->IO && record->IO->Access == srtWrite)
        return true;
    return !ConfirmAddAgain(
        record->IO ? record->IO->TagName : std::string(),
        Text(txAddAgain, "<p>This tag is already shown in the grid. Add it again?</p>").toStdString(),
        Text(txOk, "OK").toStdString(), Text(txCancel, "Cancel").toStdString());
}

// Returns null for a record without a tag, which ApplyLayout treats like a missing one. The
// pointer returned is not owned by the caller: the row itself is moved into the model.
TLinkIOData2* TfrmGridView::AppendRow(TLinkIOData* record) {
    if (!record || !record->IO)
        return nullptr;
    auto row = std::make_unique<TLinkIOData2>();
    row->Source = record;
    // The Id comes from a counter and stays with the row, while Node is its position and changes.
    // Whatever must find a row again later, such as a pending write, has to keep the Id.
    row->Id = FNextRowId++;
    row->Node = int(FRows.size());
    row->ReaderIndex = row->Node;
    row->CachedActive = row->Active() ? 1 : 0;
    row->DeviceText = DeviceText(record);
    return Rows->AppendRow(std::move(row));
}

void TfrmGridView::RenumberRows() {
    for (size_t i = 0; i < FRows.size(); ++i) {
        FRows[i]->Node = int(i);
        FRows[i]->ReaderIndex = int(i);
    }
}

// Takes indexes in any order, with duplicates or out of range, and removes their rows together
// with their map reader entries. It neither checks for a running worker nor reports a change; both
// are left to the callers.
void TfrmGridView::RemoveRows(std::vector<int> rows) {
    // Highest index first, so an erase does not shift the ones still to come: for 1 and 3, row 3
    // goes first and row 1 is still row 1. A duplicate must go too, or the second 2 would delete
    // the row that moved up into place 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;
    Rows->ResetRows([&] {
        // Once everything is cleared FRows is empty, so the loop below skips each index as out of
        // range.
        if (rows.size() == FRows.size()) {
            FRows.clear();
            FMapReader->Clear();
        }
        for (int index : rows) {
            if (index < 0 || index >= int(FRows.size()))
                continue;
            // The reader entry goes first, because the erase destroys the row that supplies the
            // IO.
            FMapReader->Delete(FRows[size_t(index)]->IO());
            FRows.erase(FRows.begin() + index);
        }
        RenumberRows();
    });
}

void TfrmGridView::DeleteSelectedRows() {
    if (FLook.Running)
        return;
    RemoveRows(SelectedRows());
    ReportChange();
}

void TfrmGridView::DeleteAllRows() {
    if (FLook.Running)
        return;
    vst->selectAll();
    std::vector<int> all(FRows.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    RemoveRows(all);
    ReportChange();
}

// One tag may stand in several rows, so all rows with this source are collected before anything is
// removed.
void TfrmGridView::RemoveRowsOf(TLinkIOData* record) {
    std::vector<int> rows;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i]->Source == record)
            rows.push_back(int(i));
    if (rows.empty())
        return;
    // The host deletes tags while stopped; should it do so while running, the worker pauses
    // around the removal and the maps of the remaining rows are opened again.
    const bool running = FLook.Running;
    if (running) {
        StopWorker();
        FMapReader->Close();
    }
    RemoveRows(rows);
    // RemoveRows has set ReaderIndex to the row position; the refilled reader hands out its own
    // indexes, which replace it. The maps are opened before the worker starts, and with no rows
    // left neither happens.
    if (running && !FRows.empty()) {
        FMapReader->Clear();
        for (const auto& row : FRows)
            row->ReaderIndex = FMapReader->Add(row->IO());
        FMapReader->Open(false);
        StartWorker();
    }
}

// Qt promises no order for the selected rows. The sort lets callers take front() as the topmost
// row and back() as the lowest, and the move loops depend on it.
std::vector<int> TfrmGridView::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : vst->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TfrmGridView::SelectRows(const std::vector<int>& rows) {
    QItemSelectionModel* selection = vst->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        if (row >= 0 && row < int(FRows.size()))
            selection->select(Rows->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.empty())
        selection->setCurrentIndex(Rows->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

void TfrmGridView::MoveSelectedRowsUp() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    // A selected row trades places with the row above it unless that one is selected too and
    // could not move: a block at the top stays as it is.
    std::vector<char> marked(FRows.size(), 0);
    for (int row : selected)
        marked[size_t(row)] = 1;
    Rows->ReorderRows([&] {
        // Runs from the top so that a block moves as a whole: with 2 and 3 selected, 2 goes to 1
        // and its mark with it, which leaves place 2 unmarked for row 3. With 0 and 1 selected,
        // both stay.
        for (int row : selected) {
            if (row == 0 || marked[size_t(row - 1)])
                continue;
            std::swap(FRows[size_t(row - 1)], FRows[size_t(row)]);
            std::swap(marked[size_t(row - 1)], marked[size_t(row)]);
        }
    });
    vst->scrollTo(Rows->index(SelectedRows().front(), 0));
    ReportChange();
}

void TfrmGridView::MoveSelectedRowsDown() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    std::vector<char> marked(FRows.size(), 0);
    for (int row : selected)
        marked[size_t(row)] = 1;
    const int last = int(FRows.size()) - 1;
    Rows->ReorderRows([&] {
        // The mirror of moving up, so it runs from the bottom: of five rows with 2 and 3 selected,
        // 3 goes to 4 first and then 2 to 3.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            const int row = *it;
            if (row == last || marked[size_t(row + 1)])
                continue;
            std::swap(FRows[size_t(row + 1)], FRows[size_t(row)]);
            std::swap(marked[size_t(row + 1)], marked[size_t(row)]);
        }
    });
    vst->scrollTo(Rows->index(SelectedRows().back(), 0));
    ReportChange();
}

void TfrmGridView::ToggleShowUpdate() {
    // trigger() acts like a click on the menu item and emits triggered, which the setChecked in
    // ApplyLayout does not.
    miUpdate->trigger();
}

void TfrmGridView::ShowUpdateSwitched() {
    for (const auto& row : FRows)
        row->Updated = false;
    Rows->AllChanged();
    ReportChange();
}

// No change is reported, since the statistics are not part of the record that Layout() makes.
void TfrmGridView::ResetStatistics() {
    for (const auto& row : FRows)
        row->ResetStatistics();
    Rows->AllChanged();
}

void TfrmGridView::OnRowColour() {
    const std::vector<int> selected = SelectedRows();
    // The dialog starts with the colour of the topmost selected row. GridBackground has red in its
    // high byte and suits fromRgb; UserColor has red in the low byte and is taken apart by hand.
    const QColor initial =
        selected.empty() || !Row(selected.front())->UserColorSet
            ? QColor::fromRgb(GridBackground)
            : QColor(Row(selected.front())->UserColor & 0xFF, (Row(selected.front())->UserColor >> 8) & 0xFF,
                     (Row(selected.front())->UserColor >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(initial, this, Text(txRowColour, "Row Color"));
    // A cancelled dialog returns an invalid colour, and the rows stay as they are.
    if (chosen.isValid())
        SetSelectedRowsColour(chosen);
}

void TfrmGridView::SetSelectedRowsColour(const QColor& color) {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    const TColor value = TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
    for (int row : selected) {
        Row(row)->UserColorSet = true;
        Row(row)->UserColor = value;
    }
    Rows->AllChanged();
    ReportChange();
}

void TfrmGridView::OnDefaultRowColour() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    // Only the flag is cleared; UserColor keeps its old value.
    for (int row : selected)
        Row(row)->UserColorSet = false;
    Rows->AllChanged();
    ReportChange();
}

void TfrmGridView::OnColumnSelect() {
    TfrmColumnSelect dialog(this);
    dialog.setWindowTitle(Text(txColumnSelect, "Column Select"));
    dialog.btnOk->setText(Text(txOk, "OK"));
    dialog.btnCancel->setText(Text(txCancel, "Cancel"));
    std::vector<int> columns;
    // Starts at colDevice, so the number column is not offered and cannot be hidden here. The
    // dialog's entries therefore lie one below the column numbers: entry 3 is column 4, colValue.
    for (int column = colDevice; column < ColumnCount; ++column) {
        dialog.AddColumn(Rows->Header(column), !vst->isColumnHidden(column));
        columns.push_back(column);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (size_t i = 0; i < columns.size(); ++i)
        vst->setColumnHidden(columns[i], !dialog.Ticked(int(i)));
    vst->viewport()->update();
    ReportChange();
}

std::string TfrmGridView::GridText() const {
    std::vector<int> columns;
    const QHeaderView* header = vst->header();
    // Walks the columns by their place on screen, so the copied text follows the header's present
    // order and leaves out hidden columns.
    for (int visual = 0; visual < ColumnCount; ++visual) {
        const int column = header->logicalIndex(visual);
        if (!vst->isColumnHidden(column))
            columns.push_back(column);
    }
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i)
        text += (i ? "\t" : "") + Rows->Header(columns[i]).toStdString();
    // Each line ends with CR LF, the last one included; an empty grid gives the caption line
    // alone.
    text += "\r\n";
    for (const auto& row : FRows) {
        for (size_t i = 0; i < columns.size(); ++i)
            text += (i ? "\t" : "") + TGridRowModel::CellText(*row, columns[i]);
        text += "\r\n";
    }
    return text;
}

void TfrmGridView::CopyToClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(GridText()));
}

void TfrmGridView::HeaderClicked(int column) {
    if (column < 0 || column >= ColumnCount)
        return;
    // Clicks on one column cycle through ascending, descending and unsorted; another column starts
    // again at ascending. The third click only drops the sort column: SortRows is not called, so
    // the rows are not put back into an earlier order here.
    if (column != FSortColumn) {
        FSortColumn = column;
        FSortAscending = true;
    } else if (FSortAscending) {
        FSortAscending = false;
    } else {
        FSortColumn = -1;
    }
    if (FSortColumn >= 0)
        Rows->SortRows(FSortColumn, FSortAscending);
    ApplySortIndicator();
}

void TfrmGridView::ApplySortIndicator() {
    QHeaderView* header = vst->header();
    header->setSortIndicatorShown(FSortColumn >= 0);
    if (FSortColumn >= 0)
        header->setSortIndicator(FSortColumn, FSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}
