/*
 * Shows a flat table in a tree view and fetches its texts and colours from a handler whenever the
 * view asks for them. The model keeps only the counts, the stale flag and the handler pointer, and
 * the delegate asks the same handler for a cell's frame. New handler data therefore needs a
 * Repaint to show, while a new row or column count resets the model. Nothing here deletes the
 * handler, so it must outlive its use or be replaced through SetHandler.
 */
#include "ClsMotionTree.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ClsTreeHandler.h"

class TMotionTreeModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // A valid parent has no rows, which keeps the tree flat.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!Handler || !index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return Handler->CellText(index.row(), index.column());
        case Qt::BackgroundRole: {
            const TCellPaint p = Handler->CellPaint(index.row(), index.column());
            // An invalid colour becomes an empty variant, so the view keeps its default
            // background.
            return p.Fill.isValid() ? QVariant(p.Fill) : QVariant();
        }
        case Qt::ForegroundRole: {
            // Stale values turn grey whatever colour the handler wants; column 0 keeps its own.
            if (Stale && index.column() > 0)
                return QColor(160, 160, 160);
            const TCellPaint p = Handler->CellPaint(index.row(), index.column());
            return p.Text.isValid() ? QVariant(p.Text) : QVariant();
        }
        case Qt::FontRole: {
            if (!Handler->CellPaint(index.row(), index.column()).Bold)
                return {};
            QFont f;
            f.setBold(true);
            return f;
        }
        default:
            return {};
        }
    }
    void Reset(int rows, int columns) {
        // The counts change only between begin and end, so that the view drops its old indexes
        // along with them.
        beginResetModel();
        Rows = rows;
        Columns = columns;
        endResetModel();
    }
    void Changed() {
        // An empty table has no last cell, so there is no valid range to report.
        if (Rows > 0 && Columns > 0)
            emit dataChanged(index(0, 0), index(Rows - 1, Columns - 1));
    }
    TTreeHandler* Handler = nullptr;
    bool Stale = false;
    int Rows = 0;
    int Columns = 0;
};

namespace {
// Draws the handler's cell frame over the default cell.
class TFrameDelegate : public QStyledItemDelegate {
public:
    TFrameDelegate(TMotionTreeModel* model, QObject* parent) : QStyledItemDelegate(parent), FModel(model) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!FModel->Handler)
            return;
        const TCellPaint p = FModel->Handler->CellPaint(index.row(), index.column());
        if (p.Frame.isValid()) {
            painter->save();
            painter->setPen(p.Frame);
            painter->setBrush(Qt::NoBrush);
            // A one-pixel outline reaches one pixel past the rectangle's width and height; the
            // smaller rectangle keeps it inside the cell.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

private:
    TMotionTreeModel* FModel;
};
} // namespace

TMotionTree::TMotionTree(QWidget* parent) : QTreeView(parent), FModel(new TMotionTreeModel(this)) {
    setModel(FModel);
    setRootIsDecorated(false);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    // The view does not take ownership of a delegate; the parent given here deletes it.
    setItemDelegate(new TFrameDelegate(FModel, this));
    header()->setStretchLastSection(false);
}

void TMotionTree::SetHandler(TTreeHandler* handler) {
    FModel->Handler = handler;
    Repaint();
}

TTreeHandler* TMotionTree::Handler() const {
    return FModel->Handler;
}

void TMotionTree::SetColumns(const std::vector<int>& widths) {
    // The reset comes before the widths, because a column must exist before its width can be set.
    // The row count is kept.
    FModel->Reset(FModel->Rows, int(widths.size()));
    for (size_t i = 0; i < widths.size(); ++i)
        setColumnWidth(int(i), widths[i]);
}

void TMotionTree::SetRowCount(int rows) {
    FModel->Reset(rows, FModel->Columns);
}

int TMotionTree::RowCount() const {
    return FModel->Rows;
}

void TMotionTree::Repaint() {
    FModel->Changed();
    // Also redraws the view when the table is empty and Changed emits nothing.
    viewport()->update();
}

void TMotionTree::SetStale(bool stale) {
    // Repeating the current state costs no repaint.
    if (FModel->Stale == stale)
        return;
    FModel->Stale = stale;
    Repaint();
}

bool TMotionTree::Stale() const {
    return FModel->Stale;
}

QString TMotionTree::CellText(int row, int column) const {
    // Goes through the model, so a missing handler or a cell outside the table gives an empty
    // string.
    return FModel->data(FModel->index(row, column), Qt::DisplayRole).toString();
}

void TMotionTree::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // The handler gets the viewport's width, which is the room for columns without frame and
    // scroll bar.
    if (FModel->Handler)
        FModel->Handler->TreeResized(viewport()->width());
}
