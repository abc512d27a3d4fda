/*
 * Shows the system model as a tree and lets plug-ins drive it through untyped node handles, which
 * are looked up in the model before they are followed. A delegate paints each cell from the
 * model's facts and look, adding fills, strips and marks around the standard drawing. Alongside
 * Qt's own selection the view keeps FSelectionOrder, updated in selectionChanged, which records
 * the order of selection and holds it to the children of one parent. SetSystemModel has to come
 * first; until then handles are rejected and nothing is added.
 */
#include "ClsSystemTreeView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>

#include "ClsDeviceIcons.h"
#include "ClsSystemTreeModel.h"

namespace {
// Paints what the style cannot: the Address cell's red fill of an active link and its progress
// strip, the Name cell's menu mark, and check boxes drawn light while the tree is connected.
class TSystemTreeDelegate : public QStyledItemDelegate {
public:
    explicit TSystemTreeDelegate(TSystemTreeView* view)
        : QStyledItemDelegate(view),
          FView(view), FMarks{TDeviceIcons::MenuMark(0), TDeviceIcons::MenuMark(1)} {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TSystemTreeModel* model = FView->SystemModel();
        const TSystemNode* node = model ? model->NodeOf(index) : nullptr;
        if (!node || !index.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const TNodeFacts facts = model->Facts(node);
        const TNodeLook& look = model->Look();
        // The fill goes under the standard drawing so that the text is drawn over it; the strip
        // and the marks go on top afterwards.
        if (index.column() == TNodeLook::colAddress && look.ActivityFill(facts))
            painter->fillRect(option.rect, Qt::red);
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() == TNodeLook::colName) {
            if (FView->LightChecks())
                PaintLightCheck(painter, option, index);
            const int mark = look.MenuMark(facts);
            if (mark >= 0)
                painter->drawPixmap(option.rect.right() - 15, option.rect.top() + 1, FMarks[mark]);
        }
        double fraction = 0;
        QColor colour;
        if (index.column() == TNodeLook::colAddress && look.ProgressStrip(facts, fraction, colour)) {
            // A cell 80 wide at fraction 0.25 gets a strip 20 wide on its lowest three pixel rows;
            // below one full pixel nothing is drawn.
            const int width = static_cast<int>(option.rect.width() * fraction);
            if (width > 0)
                painter->fillRect(QRect(option.rect.left(), option.rect.bottom() - 2, width, 3), colour);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The model answers 20 or 35, so the height does not follow the font; when it gives no
        // value, the standard height stays.
        const QVariant height = index.data(Qt::SizeHintRole);
        if (height.isValid())
            size.setHeight(height.toSize().height());
        return size;
    }

private:
    void PaintLightCheck(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator))
            return;
        QStyle* style = opt.widget ? opt.widget->style() : FView->style();
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
        // The standard box has been painted already, so its area is first covered with the row's
        // background.
        painter->fillRect(box, (opt.state & QStyle::State_Selected) ? opt.palette.highlight()
                                                                    : opt.palette.base());
        QStyleOptionViewItem check = opt;
        check.rect = box;
        // On and Off exclude each other, so both are cleared before one is set; a state other than
        // Checked, partial included, is drawn as Off.
        check.state = (check.state & ~(QStyle::State_Enabled | QStyle::State_On | QStyle::State_Off)) |
                      (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        const QColor light(176, 176, 176); // a light tick on a light box
        // A style picks its colours by group, and Enabled was cleared above; setting all three
        // groups keeps these colours the same whichever is picked.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            check.palette.setColor(group, QPalette::Text, light);
            check.palette.setColor(group, QPalette::WindowText, light);
            check.palette.setColor(group, QPalette::Base, QColor(245, 245, 245));
            check.palette.setColor(group, QPalette::Window, QColor(245, 245, 245));
        }
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, opt.widget);
    }

    TSystemTreeView* FView;
    QPixmap FMarks[2];
};
} // namespace

TSystemTreeView::TSystemTreeView(QWidget* parent) : QTreeView(parent) {
    setObjectName("vst");
    // The view does not own a delegate set this way; being created as its child, it is destroyed
    // with the view.
    setItemDelegate(new TSystemTreeDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows of 20 and 35 can stand in one tree, so the view has to ask for each height.
    setUniformRowHeights(false);
    setAllColumnsShowFocus(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
}

TSystemTreeView::~TSystemTreeView() = default;

void TSystemTreeView::SetSystemModel(TSystemTreeModel* model) {
    FModel = model;
    setModel(model);
    // The header has sections to size only after setModel has brought the columns.
    header()->resizeSection(0, 140);
    header()->resizeSection(1, 80);
    header()->resizeSection(2, 80);
}

TLinkData* TSystemTreeView::GetNodeData(void* node) {
    return FModel && FModel->Contains(node) ? TSystemTreeModel::Handle(node)->Data : nullptr;
}

// The record stays the caller's: no ownership is passed to the node, so it must live as long as
// the node uses it. A null parent adds a top row, and a partial check state counts as unchecked.
void* TSystemTreeView::AddChild(void* parent, TLinkData* data, int checkState) {
    if (!FModel || !data || (parent && !FModel->Contains(parent)))
        return nullptr;
    return FModel->AddNode(TSystemTreeModel::Handle(parent), data, nullptr, checkState == Qt::Checked);
}

// Calls nest: after two BeginUpdate calls the first EndUpdate only lowers the count and the second
// turns painting on again. Surplus EndUpdate calls are ignored.
void TSystemTreeView::BeginUpdate() {
    if (FUpdates++ == 0)
        setUpdatesEnabled(false);
}

void TSystemTreeView::EndUpdate() {
    if (FUpdates > 0 && --FUpdates == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

void TSystemTreeView::Expand(void* node) {
    if (FModel && FModel->Contains(node))
        setExpanded(FModel->IndexOf(TSystemTreeModel::Handle(node)), true);
}

void TSystemTreeView::ClearSelection() {
    if (selectionModel())
        selectionModel()->clearSelection();
    FSelectionOrder.clear();
}

void TSystemTreeView::Select(void* node) {
    if (!FModel || !FModel->Contains(node))
        return;
    const QModelIndex index = FModel->IndexOf(TSystemTreeModel::Handle(node));
    // Adds to the selection, as no Clear flag is given; call ClearSelection first to have this row
    // alone.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TSystemTreeView::Repaint() {
    viewport()->update();
}

TSystemNode* TSystemTreeView::FocusedNode() const {
    const QModelIndex current = currentIndex();
    return FModel && current.isValid() ? FModel->NodeOf(current) : nullptr;
}

std::vector<TSystemNode*> TSystemTreeView::SelectedNodes() const {
    std::vector<TSystemNode*> nodes;
    // A freed node's address may come back for a new node: only rows still selected count.
    for (TSystemNode* node : FSelectionOrder)
        if (FModel && FModel->Contains(node) && selectionModel()->isSelected(FModel->IndexOf(node)))
            nodes.push_back(node);
    return nodes;
}

int TSystemTreeView::SelectedCount() const {
    return static_cast<int>(SelectedNodes().size());
}

void TSystemTreeView::SetLightChecks(bool light) {
    FLightChecks = light;
    viewport()->update();
}

void TSystemTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    if (!FModel || FTrimming)
        return;
    // A selected row reports an index for each column; taking column 0 counts it once.
    for (const QModelIndex& i : deselected.indexes())
        if (i.column() == 0)
            std::erase(FSelectionOrder, FModel->NodeOf(i));
    for (const QModelIndex& i : selected.indexes())
        if (i.column() == 0 && std::find(FSelectionOrder.begin(), FSelectionOrder.end(), FModel->NodeOf(i)) ==
                                   FSelectionOrder.end())
            FSelectionOrder.push_back(FModel->NodeOf(i));
    // A selection stays among siblings: nodes of another parent than the newest one leave it.
    if (FSelectionOrder.size() < 2)
        return;
    // The last entry decides: with A1 and A2 selected under A, adding B1 under B drops both.
    // Deselecting enters this method again, and FTrimming makes that call leave the list alone
    // while it is being walked.
    const TSystemNode* parent = FSelectionOrder.back()->Parent;
    FTrimming = true;
    for (auto it = FSelectionOrder.begin(); it != FSelectionOrder.end();) {
        if ((*it)->Parent != parent) {
            selectionModel()->select(FModel->IndexOf(*it),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            it = FSelectionOrder.erase(it);
        } else {
            ++it;
        }
    }
    FTrimming = false;
}

void TSystemTreeView::mousePressEvent(QMouseEvent* event) {
    TSystemNode* node = FModel ? FModel->NodeOf(indexAt(event->position().toPoint())) : nullptr;
    // NodeOf turns a press on empty space into the root; handlers get null for it.
    if (node == (FModel ? FModel->Root() : nullptr))
        node = nullptr;
    if (event->button() == Qt::RightButton && node && OnRightPress && !OnRightPress(node))
        return;
    QTreeView::mousePressEvent(event);
    // Called after the standard handling, so the handler sees the new selection; a refused right
    // press gets neither.
    if (OnMousePress)
        OnMousePress(node);
}

void TSystemTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (EmptyText.isEmpty() || !model() || model()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(10, 10, -10, -10), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                     EmptyText);
}

void TSystemTreeView::wheelEvent(QWheelEvent* event) {
    // Without focus the event is passed on, so an enclosing scroll area can scroll instead of the
    // tree.
    if (hasFocus())
        QTreeView::wheelEvent(event);
    else
        event->ignore();
}
