#include "ClsProgramTree.h"

#include <QAbstractTableModel>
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
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!Handler || !index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return Handler->GetText(index.row(), index.column());
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
            return {};
        return Captions[section];
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid()
                   ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
                   : Qt::ItemIsDropEnabled;
    }
    void Reset(int rows) {
        beginResetModel();
        Rows = rows;
        endResetModel();
    }
    void Changed() {
        if (Rows > 0)
            emit dataChanged(index(0, 0), index(Rows - 1, 1));
    }
    void SetCaptions(const QString& a, const QString& b) {
        Captions[0] = a;
        Captions[1] = b;
        emit headerDataChanged(Qt::Horizontal, 0, 1);
    }
    TProgramListHandler* Handler = nullptr;
    int Rows = 0;
    QString Captions[2];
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
}

void TProgramTree::SetHandler(TProgramListHandler* handler) {
    FModel->Handler = handler;
    Repaint();
}

TProgramListHandler* TProgramTree::Handler() const {
    return FModel->Handler;
}

void TProgramTree::SetHeader(const QString& first, int firstWidth, const QString& second, int secondWidth) {
    FModel->SetCaptions(first, second);
    setColumnWidth(0, firstWidth);
    setColumnWidth(1, secondWidth);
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

void TProgramTree::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (int r : rows)
        if (r >= 0 && r < FModel->Rows)
            selection.select(FModel->index(r, 0), FModel->index(r, 1));
    if (!rows.empty())
        selectionModel()->setCurrentIndex(FModel->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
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
