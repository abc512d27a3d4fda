#include "ClsProgramTree.h"

#include <QAbstractTableModel>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ClsProgramListHandler.h"

class TProgramTreeModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!Handler || !index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return Handler->GetText(index.row(), index.column());
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Columns)
            return {};
        return Captions[section];
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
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
            Handler->Drop(target);
        return false;
    }
    int DropRow(int row, const QModelIndex& parent) const {
        const int target = parent.isValid() ? parent.row() : row;
        return target >= 0 && target < Rows ? target : -1;
    }
    void Reset(int rows) {
        beginResetModel();
        Rows = rows;
        endResetModel();
    }
    void Changed() {
        if (Rows > 0)
            emit dataChanged(index(0, 0), index(Rows - 1, Columns - 1));
    }
    void SetCaptions(const QString& a, const QString& b) {
        Captions[0] = a;
        Captions[1] = b;
        emit headerDataChanged(Qt::Horizontal, 0, 1);
    }
    void SetColumns(int columns) {
        if (columns == Columns)
            return;
        beginResetModel();
        Columns = columns;
        endResetModel();
    }
    TProgramListHandler* Handler = nullptr;
    int Rows = 0;
    int Columns = 2;
    QString Captions[3];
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
        painter->save();
        h->BeforeCellPaint(*painter, row, column, option.rect);
        QFont font = option.font;
        h->PaintText(row, column, font);
        painter->setFont(font);
        painter->setPen(Qt::black);
        const QRect text = option.rect.adjusted(4, 0, -2, 0);
        painter->drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font).elidedText(h->GetText(row, column), Qt::ElideRight, text.width()));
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
    setModel(FModel);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setItemDelegate(new TProgramCellDelegate(this, FModel));
    header()->setStretchLastSection(true);
    SetHeader({}, 42, {}, 541);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { viewport()->update(); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (FModel->Handler && i.isValid())
            FModel->Handler->CellClicked(i.row(), i.column());
    });
}

void TProgramTree::SetHandler(TProgramListHandler* handler) {
    FModel->Handler = handler;
    Repaint();
}

TProgramListHandler* TProgramTree::Handler() const {
    return FModel->Handler;
}

void TProgramTree::SetHeader(const QString& first, int firstWidth, const QString& second, int secondWidth) {
    FModel->SetColumns(2);
    header()->setStretchLastSection(true);
    FModel->SetCaptions(first, second);
    setColumnWidth(0, firstWidth);
    setColumnWidth(1, secondWidth);
}

void TProgramTree::SetHeader3(const QString (&captions)[3], const int (&widths)[3]) {
    FModel->SetColumns(3);
    for (int i = 0; i < 3; ++i)
        FModel->Captions[i] = captions[i];
    emit FModel->headerDataChanged(Qt::Horizontal, 0, 2);
    header()->setStretchLastSection(false);
    for (int i = 0; i < 3; ++i)
        setColumnWidth(i, widths[i]);
}

int TProgramTree::ColumnCount() const {
    return FModel->Columns;
}

int TProgramTree::FocusedColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

int TProgramTree::ColumnAtX(int x) const {
    int total = 0;
    for (int c = 0; c < FModel->Columns; ++c) {
        total += header()->sectionSize(c);
        if (total > x + header()->offset())
            return c;
    }
    return 1;
}

void TProgramTree::dropEvent(QDropEvent* event) {
    FDropX = event->position().toPoint().x();
    QTreeView::dropEvent(event);
}

void TProgramTree::SetRowCount(int rows) {
    FModel->Reset(rows);
}

int TProgramTree::RowCount() const {
    return FModel->Rows;
}

void TProgramTree::Repaint() {
    FModel->Changed();
    viewport()->update();
}

std::vector<int> TProgramTree::SelectedRows() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TProgramTree::FocusedRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TProgramTree::SelectRows(const std::vector<int>& rows, int column) {
    QItemSelection selection;
    for (int r : rows)
        if (r >= 0 && r < FModel->Rows)
            selection.select(FModel->index(r, 0), FModel->index(r, FModel->Columns - 1));
    if (!rows.empty())
        selectionModel()->setCurrentIndex(
            FModel->index(rows.front(), std::clamp(column, 0, FModel->Columns - 1)),
            QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString TProgramTree::CellText(int row, int column) const {
    return FModel->data(FModel->index(row, column), Qt::DisplayRole).toString();
}

void TProgramTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (FModel->Handler && current.row() != previous.row())
        FModel->Handler->FocusChanged(current.isValid() ? current.row() : -1);
}
