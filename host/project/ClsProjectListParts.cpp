/*
 * Paints the folder rows' gradient, draws the list's pictures in code and sets up the tree and the
 * message label of a project list window. The tree and the label belong to the given parent, while
 * the model is only attached. The pictures come back by value, for the caller to keep and lend to
 * the model.
 */
#include "ClsProjectListParts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTreeView>

#include "ClsGradient.h"
#include "ClsProjectListModel.h"

void TProjectListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The gradient goes first because the base class then draws the row's content over it; the
    // other way round it would cover the text.
    if (index.data(TProjectListModel::FolderRole).toBool())
        DrawGradientRect(*painter, 0x00FFFFFF, 0x00E7E7E7, 1, option.rect);
    QStyledItemDelegate::paint(painter, option, index);
}

std::vector<QPixmap> ProjectListPictures() {
    // Pictures are found by fixed indexes up to 6, so seven slots are needed; 1, 4 and 5 stay
    // transparent.
    std::vector<QPixmap> pictures(7);
    for (QPixmap& p : pictures) {
        p = QPixmap(16, 16);
        p.fill(Qt::transparent);
    }
    {
        QPainter p(&pictures[0]);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(240, 200, 90));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1, 1);
        p.drawRect(QRectF(1.5, 3, 5, 2));
    }
    for (int i : {2, 3}) {
        QPainter p(&pictures[static_cast<size_t>(i)]);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(i == 2 ? QColor(40, 70, 120) : QColor(150, 150, 150));
        p.setBrush(i == 2 ? QColor(250, 250, 245) : QColor(230, 230, 230));
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        if (i == 3) {
            p.setPen(QPen(QColor(200, 40, 40), 1.6));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
        }
    }
    {
        QPainter p(&pictures[6]);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(30, 120, 40), 1.6));
        // Angles count in sixteenths of a degree: 300 degrees anticlockwise from 30, leaving a 60
        // degree gap at the right.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 300 * 16);
    }
    return pictures;
}

QTreeView* NewProjectListTree(QWidget* parent, TProjectListModel* model) {
    auto* tree = new QTreeView(parent);
    tree->setObjectName("vst");
    tree->setModel(model);
    // A view does not own its delegate, so the tree becomes its parent.
    tree->setItemDelegate(new TProjectListDelegate(tree));
    tree->setTreePosition(TProjectListModel::colName);
    tree->setUniformRowHeights(false);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // One width per column; the header has sections to size only once the model is set.
    const int widths[] = {10, 180, 200, 100, 100, 300};
    for (int c = 0; c < TProjectListModel::ColumnCount; ++c)
        tree->header()->resizeSection(c, widths[c]);
    return tree;
}

QLabel* NewProjectListMessage(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("lblMessage");
    label->setWordWrap(true);
    label->setStyleSheet("QLabel { background: #fff3cd; color: #7a2e00; padding: 4px; }");
    label->hide();
    return label;
}
