/*
 * Shows a flat list whose cells hold no data of their own: the model keeps a row count and the
 * captions and asks the handler for each text, and the delegate lets the handler paint around it.
 * Clicks, focus changes, drag starts and drops go to that same handler, whose pointer lives in the
 * model and is shared by the tree and the delegate. The model does not watch the handler, so a new
 * number of rows needs SetRowCount and changed texts need Repaint.
 */
#include "ClsProgramTree.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDropEvent>
#include <QMouseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ClsProgramListHandler.h"

// A valid parent has no rows or columns, which keeps the tree view a flat list. Rows and Captions
// change through Reset and SetCaptions so that the view is told; Handler is set directly by the
// tree, which repaints afterwards.
class TProgramTreeModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(Captions.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!Handler || !index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return Handler->GetText(index.row(), index.column());
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= int(Captions.size()))
            return {};
        return Captions[size_t(section)];
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // The invalid index stands for the area outside the rows. It takes drops because a drop
        // between two rows arrives with no parent; DropRow then decides whether there is a target.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        if (!Handler || Handler->DragAllowed(index.row()))
            f |= Qt::ItemIsDragEnabled;
        return f;
    }
    // A drop is accepted onto a row only; the handler moves the steps, the model keeps its rows.
    bool canDropMimeData(const QMimeData*, Qt::DropAction, int row, int,
                         const QModelIndex& parent) const override {
        return DropRow(row, parent) >= 0;
    }
    bool dropMimeData(const QMimeData*, Qt::DropAction, int row, int, const QModelIndex& parent) override {
        const int target = DropRow(row, parent);
        if (target >= 0 && Handler)
            Handler->DropAt(target, DropColumn);
        // False even when the handler took the drop: the model itself has inserted nothing, so the
        // view must not treat the data as accepted by it.
        return false;
    }
    // A drop on a row comes with that row as parent; a drop between rows has no parent, and row is
    // the one below the gap. With 5 rows, the gap after the last gives 5 and the empty area gives
    // -1; both return -1 and are refused.
    int DropRow(int row, const QModelIndex& parent) const {
        const int target = parent.isValid() ? parent.row() : row;
        return target >= 0 && target < Rows ? target : -1;
    }
    // The reset also clears the view's selection and current index, and does so without signals,
    // so the handler gets no FocusChanged. A caller that wants them kept must select again
    // afterwards.
    void Reset(int rows) {
        beginResetModel();
        Rows = rows;
        endResetModel();
    }
    void Changed() {
        // With no rows there is no last cell to name, so an empty list emits nothing.
        if (Rows > 0)
            emit dataChanged(index(0, 0), index(Rows - 1, int(Captions.size()) - 1));
    }
    void SetCaptions(const std::vector<QString>& captions) {
        // Another number of columns needs a full reset, because the header's sections have to be
        // rebuilt. With the same number only the header texts are announced, and the selection
        // survives.
        if (captions.size() != Captions.size()) {
            beginResetModel();
            Captions = captions;
            endResetModel();
            return;
        }
        Captions = captions;
        emit headerDataChanged(Qt::Horizontal, 0, int(Captions.size()) - 1);
    }
    TProgramListHandler* Handler = nullptr;
    int Rows = 0;
    int DropColumn = 0; // under the mouse at the drop (-1: past the last column)
    // Two empty captions give the list its two columns before any header is set.
    std::vector<QString> Captions{{}, {}};
};

namespace {
// Paints a cell the handler's way: its background, the text in its font, its frame.
class TProgramCellDelegate : public QStyledItemDelegate {
public:
    TProgramCellDelegate(TProgramTree* tree, TProgramTreeModel* model)
        : QStyledItemDelegate(tree), FTree(tree), FModel(model) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TProgramListHandler* h = FModel->Handler;
        if (!h)
            return QStyledItemDelegate::paint(painter, option, index);
        const int row = index.row(), column = index.column();
        // The handler gets the painter itself and may change its state; saving here and restoring
        // at the end keeps one cell's changes out of the next.
        painter->save();
        h->BeforeCellPaint(*painter, row, column, option.rect);
        QFont font = option.font;
        h->PaintText(row, column, font);
        painter->setFont(font);
        painter->setPen(Qt::black);
        // Four pixels stay free on the left and two on the right, and the text is elided to the
        // rest: a cell 100 wide leaves 94 for it.
        const QRect text = option.rect.adjusted(4, 0, -2, 0);
        painter->drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font).elidedText(h->GetText(row, column), Qt::ElideRight, text.width()));
        // Asked for the whole row and not the cell, so that every column of a row hands the
        // handler the same answer.
        const bool selected = FTree->selectionModel() && FTree->selectionModel()->isRowSelected(row, {});
        h->AfterCellPaint(*painter, row, column, option.rect, selected);
        painter->restore();
    }

private:
    TProgramTree* FTree;
    TProgramTreeModel* FModel;
};
} // namespace

TProgramTree::TProgramTree(QWidget* parent) : QTreeView(parent), FModel(new TProgramTreeModel(this)) {
    // Has to come first: setModel creates the selection model connected below, and the columns
    // must exist before SetHeader can give them widths.
    setModel(FModel);
    setRootIsDecorated(false);
    // Lets the view measure one row and use that height for all, which keeps long lists quick.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // After a move the view would remove the dragged rows from the model; after a copy it leaves
    // them alone.
    setDefaultDropAction(Qt::CopyAction);
    setItemDelegate(new TProgramCellDelegate(this, FModel));
    header()->setStretchLastSection(true);
    header()->setSectionsClickable(true);
    SetHeader({}, 42, {}, 541);
    // AfterCellPaint depends on the selection, so a change of it repaints the whole viewport and
    // not just the cells the view considers changed.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { viewport()->update(); });
    // The handler is looked up at each click, so replacing it needs no new connection.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (FModel->Handler)
            FModel->Handler->ColumnClicked(column);
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (FModel->Handler && i.isValid())
            FModel->Handler->CellClicked(i.row(), i.column());
    });
}

// Only the pointer is kept and it is not deleted here, so the handler must stay alive until it is
// replaced. The row count stays as it was; call SetRowCount if the new handler has another number
// of rows.
void TProgramTree::SetHandler(TProgramListHandler* handler) {
    FModel->Handler = handler;
    Repaint();
}

TProgramListHandler* TProgramTree::Handler() const {
    return FModel->Handler;
}

void TProgramTree::SetHeader(const QString& first, int firstWidth, const QString& second, int secondWidth) {
    SetColumns({first, second}, {firstWidth, secondWidth});
}

// Fewer than two captions change nothing. The captions go in before the widths because a width can
// only be given to a section that exists; surplus widths are ignored.
void TProgramTree::SetColumns(const std::vector<QString>& captions, const std::vector<int>& widths) {
    if (captions.size() < 2)
        return;
    FModel->SetCaptions(captions);
    for (size_t i = 0; i < widths.size() && i < captions.size(); ++i)
        setColumnWidth(int(i), widths[i]);
}

int TProgramTree::ColumnCount() const {
    return int(FModel->Captions.size());
}

int TProgramTree::FocusedColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

void TProgramTree::SetRowCount(int rows) {
    FModel->Reset(rows);
}

int TProgramTree::RowCount() const {
    return FModel->Rows;
}

void TProgramTree::Repaint() {
    FModel->Changed();
    // Needed besides Changed, which emits nothing for an empty list.
    viewport()->update();
}

std::vector<int> TProgramTree::SelectedRows() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    // The selection model promises no order, while callers get the rows from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TProgramTree::FocusedRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Rows outside the list are skipped, and an empty list clears the selection but leaves the focus
// where it is. The column is clamped: {4, 5} with column 9 in a list of two columns focuses row 4,
// column 1.
void TProgramTree::SelectRows(const std::vector<int>& rows, int column) {
    QItemSelection selection;
    for (int r : rows)
        if (r >= 0 && r < FModel->Rows)
            selection.select(FModel->index(r, 0), FModel->index(r, ColumnCount() - 1));
    // NoUpdate moves the focus without touching the selection, which is replaced just below. The
    // handler therefore hears FocusChanged while the old selection still stands.
    if (!rows.empty())
        selectionModel()->setCurrentIndex(
            FModel->index(rows.front(), std::clamp(column, 0, ColumnCount() - 1)),
            QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString TProgramTree::CellText(int row, int column) const {
    return FModel->data(FModel->index(row, column), Qt::DisplayRole).toString();
}

void TProgramTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // A move between columns of the same row is not reported; -1 tells the handler that no row has
    // the focus.
    if (FModel->Handler && current.row() != previous.row())
        FModel->Handler->FocusChanged(current.isValid() ? current.row() : -1);
}

void TProgramTree::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int sideways = horizontalScrollBar()->value();
    QTreeView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}

void TProgramTree::mousePressEvent(QMouseEvent* event) {
    FPressPos = event->position().toPoint();
    // Any other button marks the drag as already told, so only a left press can lead to
    // DragStarting.
    FDragTold = event->button() != Qt::LeftButton;
    QTreeView::mousePressEvent(event);
}

void TProgramTree::mouseMoveEvent(QMouseEvent* event) {
    // The handler hears of the drag once per press, before the view decides whether it starts.
    if (!FDragTold && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Set even when the press hit no row, so that each press is tested only once.
        FDragTold = true;
        // The pressed cell counts, not the one now under the mouse, which may already be in
        // another row.
        const QModelIndex pressed = indexAt(FPressPos);
        if (pressed.isValid() && FModel->Handler)
            FModel->Handler->DragStarting(pressed.row(), pressed.column());
    }
    QTreeView::mouseMoveEvent(event);
}

void TProgramTree::dropEvent(QDropEvent* event) {
    // Must be stored before the base class runs, since that calls dropMimeData, which passes the
    // column on to DropAt.
    FModel->DropColumn = columnAt(event->position().toPoint().x());
    QTreeView::dropEvent(event);
}
