// What the project lists' windows share besides their model: the row painter (folder rows in a
// vertical gradient from white to RGB(231, 231, 231)) and the list's pictures (0 folder, 2 project,
// 3 missing project, 6 refresh; 16 x 16).
#pragma once
#include <QPixmap>
#include <QStyledItemDelegate>
#include <vector>

class TProjectListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

std::vector<QPixmap> ProjectListPictures();

class QLabel;
class QTreeView;
class QWidget;
class TProjectListModel;
// The list's tree on the model: whole rows selected one at a time, no editing, the row painter,
// the context menu left to the caller, the design widths of the six columns.
QTreeView* NewProjectListTree(QWidget* parent, TProjectListModel* model);
// The hidden label that tells why the catalogue cannot be changed.
QLabel* NewProjectListMessage(QWidget* parent);
