/*
 * Shows the view libraries known to the manager as a searchable tree with two groups, and creates
 * a view on double-click or Enter once the permission hook agrees. Fill rebuilds the tree from
 * PluginUIList; each node owns its record, while FGroups, FFirstMatch and the records' PluginUI
 * are bare pointers. So FFirstMatch has to be reset before nodes are deleted, and Fill has to run
 * again whenever the manager's list is rebuilt. The search box only hides and selects nodes, and
 * the match it leaves in FFirstMatch is what the arrow keys move and Enter creates.
 */
#include "FormRUIList.h"

#include <QBitmap>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "ClsGradient.h"
#include "ClsGradientPanel.h"
#include "ClsRunUI.h"
#include "ClsSearchBar.h"
#include "QVColors.h"
#include "QVQString.h"

namespace {
// Texts of the design, used until a language gives its own.
const char* const DesignTexts[] = {
    "런타임 화면 라이브러리", "", "이름", "버젼", "설명", "기본 화면", "사용자 화면", "검색"};
// Equals 0x00B9DCFF, so blue 185, green 220 and red 255: a light orange.
constexpr int32_t SearchPanelColor = 12180735; // 0x00BBGGRR
constexpr int32_t Silver = 0x00C0C0C0;
constexpr int32_t White = 0x00FFFFFF;

// A tree node that owns its record.
class TRuiNode : public QTreeWidgetItem {
public:
    // Lets RecordOf recognise these nodes before it casts.
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;
    // The record must not be null; it gets a pointer back to its node and is deleted together with
    // it.
    explicit TRuiNode(std::unique_ptr<TRuntimeUI> record)
        : QTreeWidgetItem(NodeType), Record(std::move(record)) {
        Record->Node = this;
    }
    // Texts are read from the record at each call instead of being stored in the item, so changing
    // a record needs only a repaint, as in SetLocals.
    QVariant data(int column, int role) const override {
        switch (role) {
        case Qt::DisplayRole:
            return Q(column == 0   ? Record->Name
                     : column == 1 ? Record->Version
                     : column == 2 ? Record->Description
                                   : std::string());
        case Qt::ForegroundRole:
            return QColor(Qt::black);
        case Qt::DecorationRole:
            // The index is checked on each call because the icon list shrinks and grows in Fill;
            // outside its range the node has no picture.
            if (column == 0 && Images && Record->ImageIndex >= 0 &&
                Record->ImageIndex < static_cast<int>(Images->size()))
                return (*Images)[static_cast<size_t>(Record->ImageIndex)];
            return {};
        default:
            return QTreeWidgetItem::data(column, role);
        }
    }
    std::unique_ptr<TRuntimeUI> Record;
    // Points to the whole list, not to one icon, because adding icons can move the elements.
    const std::vector<QIcon>* Images = nullptr;
};

// Every node 34 pixels high, with a horizontal grid line below it.
class TRuiNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TfrmRUIList::NodeHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // Saved and restored so that the grey pen does not carry over to the next cell.
        painter->save();
        painter->setPen(QColor(0xD8, 0xD8, 0xD8));
        // Drawn after the base class so the selection background does not cover it. The bottom of
        // a QRect lies inside it: a cell from y 0 with height 34 gets its line at y 33.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// The top bar: a vertical gradient from silver to white.

// A folder picture of the group icons.
QPixmap GroupIcon(const QColor& colour) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(160));
    p.setBrush(colour.lighter(130));
    // The body, starting at y 10.5, covers the lower half of the tab, so only its top 3 pixels
    // stay visible. The half coordinates centre the 1-pixel pen on pixels and keep the edges
    // sharp.
    p.drawRoundedRect(QRectF(3.5, 7.5, 12, 6), 2, 2); // tab
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(3.5, 10.5, 25, 17), 2, 2);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawLine(QPointF(6, 14), QPointF(26, 14));
    return picture;
}

// The plain picture of the speed button: a magnifier.
QPixmap SearchPicture() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.6));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(QColor(60, 60, 60), 2.4, Qt::SolidLine, Qt::RoundCap));
    // The ring has its centre at (6, 6) and radius 4; the handle starts about 4.9 from the centre,
    // just outside it.
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    return picture;
}
} // namespace

TfrmRUIList::TfrmRUIList(QWidget* owner) : QWidget(owner) {
    setObjectName("frmRUIList");
    setWindowTitle(QString::fromUtf8(DesignTexts[txCaption]));
    resize(497, 504);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // A child widget does not paint its palette's window colour without this.
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    outer->addWidget(Panel1);
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(3, 3, 3, 3);
    column->setSpacing(0);

    LMDPanelFill1 = new TGradientPanel(Silver, White, Panel1);
    LMDPanelFill1->setObjectName("LMDPanelFill1");
    LMDPanelFill1->setFixedHeight(25);
    column->addWidget(LMDPanelFill1);
    auto* bar = new QHBoxLayout(LMDPanelFill1);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->setSpacing(2);
    btnNew = new QToolButton(LMDPanelFill1);
    btnNew->setObjectName("btnNew");
    btnNew->hide();
    Label1 = new QLabel(LMDPanelFill1);
    Label1->setObjectName("Label1");
    Label1->hide();
    LMDSpeedButton1 = new QToolButton(LMDPanelFill1);
    LMDSpeedButton1->setObjectName("LMDSpeedButton1");
    LMDSpeedButton1->setAutoRaise(true);
    LMDSpeedButton1->setIcon(QIcon(SearchPicture()));
    LMDSpeedButton1->setFixedSize(22, 22);
    // Hidden widgets take no room in the layout, so the speed button stands first.
    bar->addWidget(btnNew);
    bar->addWidget(Label1);
    bar->addWidget(LMDSpeedButton1);
    Panel2 = new TSearchBar(LMDPanelFill1, SearchPanelColor);
    bar->addWidget(Panel2, 1);
    edtSearch = Panel2->Edit();
    Panel2->SetPlaceholder(QString::fromUtf8(DesignTexts[txPlaceholder]));
    // The handlers use vst, which is created further down; they must not be called before the
    // constructor has got that far.
    Panel2->OnSearch = [this](const QString& text) { edtSearchChange(text); };
    Panel2->OnErased = [this] {
        // The user erased the text: everything again, and the placeholder.
        FFirstMatch = nullptr;
        ShowAll();
        vst->setFocus();
    };
    Panel2->OnEscape = [this] {
        vst->clearSelection();
        FFirstMatch = nullptr;
        ShowAll();
    };
    Panel2->OnKey = [this](int key) { edtSearchKeyDown(key); };

    vst = new QTreeWidget(Panel1);
    vst->setObjectName("vst");
    column->addWidget(vst, 1);
    vst->setColumnCount(3);
    // The view does not take ownership of a delegate, so the tree is also given as its parent.
    vst->setItemDelegate(new TRuiNodeDelegate(vst));
    vst->setIconSize(QSize(32, 32));
    vst->setIndentation(20);
    vst->setRootIsDecorated(true);
    // Allowed because the delegate gives every row the same height; rows of differing height would
    // be laid out wrongly.
    vst->setUniformRowHeights(true);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setAllColumnsShowFocus(true);
    vst->setExpandsOnDoubleClick(true);
    QHeaderView* header = vst->header();
    header->setFixedHeight(20);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    QFont bold = header->font();
    bold.setBold(true);
    // The three column titles, like the two group names, must follow one another in the text
    // table, as they are addressed by first index plus offset.
    for (int c = 0; c < 3; ++c) {
        vst->headerItem()->setFont(c, bold);
        vst->headerItem()->setForeground(c, Navy);
        vst->headerItem()->setText(c, QString::fromUtf8(DesignTexts[txColumnName + c]));
    }
    vst->setColumnWidth(0, 200);
    vst->setColumnWidth(1, 60);
    vst->setColumnWidth(2, 150);
    // Wheel events arrive at the viewport, not at the tree itself.
    vst->viewport()->installEventFilter(this);
    connect(vst, &QTreeWidget::itemDoubleClicked, this, [this] { vstDblClick(); });
    const auto focusNode = [this](QTreeWidgetItem* node) {
        // NoUpdate moves only the current item, so opening or closing a group leaves the selected
        // search match selected.
        vst->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
    };
    connect(vst, &QTreeWidget::itemExpanded, this, focusNode);
    connect(vst, &QTreeWidget::itemCollapsed, this, focusNode);

    // Images 0 and 1 belong to the groups of the same number; Fill cuts the list back to these.
    LMDPNGImageList1.emplace_back(GroupIcon(QColor(0x3C, 0x78, 0xC8)));
    LMDPNGImageList1.emplace_back(GroupIcon(QColor(0x48, 0xA0, 0x50)));
}

// The tree is a child widget and would be deleted only after this class's members. The filter and
// the nodes, which point to the icon list, have to go before that.
TfrmRUIList::~TfrmRUIList() {
    vst->viewport()->removeEventFilter(this);
    vst->clear();
}

// A language list may be shorter than the table: with 6 texts, entries 0 to 5 come from it and 6
// and 7 from the design. The entry must not be negative.
std::string TfrmRUIList::Text(int entry) const {
    if (FLocals && entry < FLocals->count)
        return (*FLocals)[entry];
    return DesignTexts[entry];
}

TRuntimeUI* TfrmRUIList::RecordOf(const QTreeWidgetItem* node) {
    if (!node || node->type() != TRuiNode::NodeType)
        return nullptr;
    return static_cast<const TRuiNode*>(node)->Record.get();
}

// Null for a number out of range and for a group not yet built by Fill.
QTreeWidgetItem* TfrmRUIList::GroupNode(int group) const {
    return group >= 0 && group < GroupCount && FGroups[group] ? FGroups[group]->Node : nullptr;
}

// Keeps the pointer, so the list must live as long as the form uses it. Only the group names
// change; the names below them come from the libraries.
void TfrmRUIList::SetLocals(const TTList<std::string>* texts) {
    FLocals = texts;
    setWindowTitle(Q(Text(txCaption)));
    for (int c = 0; c < 3; ++c)
        vst->headerItem()->setText(c, Q(Text(txColumnName + c)));
    for (int g = 0; g < GroupCount; ++g)
        if (FGroups[g])
            FGroups[g]->Name = Text(txFirstGroup + g);
    Panel2->SetPlaceholder(Q(Text(txPlaceholder)));
    vst->viewport()->update();
}

void TfrmRUIList::SetRunUI(TRunUI* runUI) {
    FRunUI = runUI;
    // The manager's DeleteRuiPin asks this handler, so deleting needs the same permission as
    // creating.
    if (runUI)
        runUI->OnCanEdit = MakeClosure<TCanEditEvent, &TfrmRUIList::CanEdit>(this);
    Fill();
}

bool TfrmRUIList::CanEdit() {
    // Without a hook everything is allowed.
    return !PermissionHook || PermissionHook(PermissionCode);
}

// An empty picture takes a place too, so the returned index is valid in any case. After the two
// group icons the first library gets 2.
int TfrmRUIList::AddImage(const QPixmap& picture) {
    QPixmap masked = picture;
    if (!masked.isNull())
        masked.setMask(masked.createMaskFromColor(Qt::white));
    LMDPNGImageList1.emplace_back(masked);
    return static_cast<int>(LMDPNGImageList1.size()) - 1;
}

void TfrmRUIList::Fill() {
    vst->setUpdatesEnabled(false);
    // Reset before clear, which deletes the node it points to; the group pointers are dead after
    // clear as well.
    FFirstMatch = nullptr;
    vst->clear();
    FGroups[0] = FGroups[1] = nullptr;
    LMDPNGImageList1.resize(GroupCount);
    for (int g = 0; g < GroupCount; ++g) {
        auto record = std::make_unique<TRuntimeUI>();
        record->Name = Text(txFirstGroup + g);
        record->ImageIndex = g;
        // The plain pointer is taken before the record moves into its node.
        FGroups[g] = record.get();
        auto* node = new TRuiNode(std::move(record));
        node->Images = &LMDPNGImageList1;
        vst->addTopLevelItem(node);
    }
    if (FRunUI) {
        for (TRunPluginUI& entry : FRunUI->PluginUIList) {
            auto record = std::make_unique<TRuntimeUI>();
            record->Name = entry.TypeText;
            record->Version = entry.Version;
            record->Description = entry.Description;
            // Points into the manager's list, which must not be rebuilt without another Fill.
            record->PluginUI = &entry;
            record->ImageIndex = AddImage(entry.Icon);
            auto* node = new TRuiNode(std::move(record));
            node->Images = &LMDPNGImageList1;
            // A tag other than 1 goes to the first group.
            FGroups[entry.ViewTag == 1 ? 1 : 0]->Node->addChild(node);
        }
    }
    for (TRuntimeUI* group : FGroups)
        group->Node->setExpanded(true);
    vst->setUpdatesEnabled(true);
}

// ---- search box

void TfrmRUIList::ShowAll() {
    for (TRuntimeUI* group : FGroups) {
        // The groups are null until the first Fill.
        if (!group)
            continue;
        group->Node->setHidden(false);
        group->Node->setExpanded(true);
        for (int i = 0; i < group->Node->childCount(); ++i)
            group->Node->child(i)->setHidden(false);
    }
}

void TfrmRUIList::edtSearchChange(const QString& text) {
    FFirstMatch = nullptr;
    vst->setUpdatesEnabled(false);
    vst->clearSelection();
    const QLocale locale;
    // Both sides are upper-cased, so "graph" finds "Bar Graph". An empty text is contained in
    // every name: all entries show and the first one is selected.
    const QString key = locale.toUpper(text);
    for (TRuntimeUI* group : FGroups) {
        if (!group)
            continue;
        bool any = false;
        for (int i = 0; i < group->Node->childCount(); ++i) {
            QTreeWidgetItem* node = group->Node->child(i);
            const bool shown = locale.toUpper(Q(RecordOf(node)->Name)).contains(key);
            node->setHidden(!shown);
            if (!shown)
                continue;
            any = true;
            if (!FFirstMatch) {
                FFirstMatch = node;
                node->setSelected(true);
            }
        }
        // A group without a match disappears, and so does an empty group, until ShowAll brings it
        // back.
        group->Node->setHidden(!any);
        if (any)
            group->Node->setExpanded(true);
    }
    vst->setUpdatesEnabled(true);
    vst->viewport()->update();
}

// Needs a current match. It stays inside that match's group and skips hidden entries: with matches
// at 0 and 3, a step of 1 goes from 0 to 3. At either end the match stays where it is.
void TfrmRUIList::MoveMatch(int step) {
    QTreeWidgetItem* parent = FFirstMatch->parent();
    if (!parent)
        return;
    for (int i = parent->indexOfChild(FFirstMatch) + step; i >= 0 && i < parent->childCount(); i += step) {
        QTreeWidgetItem* sibling = parent->child(i);
        if (sibling->isHidden())
            continue;
        FFirstMatch = sibling;
        sibling->setSelected(true);
        vst->scrollToItem(sibling);
        return;
    }
}

// Any key other than Return, Enter and Down counts as up, so the search bar should pass on only
// keys meant for the list.
void TfrmRUIList::edtSearchKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        CreateFromMatch();
    else if (FFirstMatch)
        MoveMatch(key == Qt::Key_Down ? 1 : -1);
}

void TfrmRUIList::CreateFromMatch() {
    // Enter asks the same permission as a double-click.
    if (FFirstMatch && FRunUI && CanEdit())
        if (const TRuntimeUI* record = RecordOf(FFirstMatch))
            FRunUI->AddRui(record->PluginUI);
}

void TfrmRUIList::vstDblClick() {
    QTreeWidgetItem* node = vst->currentItem();
    if (!node || !CanEdit())
        return;
    const TRuntimeUI* record = RecordOf(node);
    // Fill gives group records no PluginUI, and AddRui returns at once on null, so a double-click
    // on a group only opens or closes it.
    if (FRunUI && record)
        FRunUI->AddRui(record->PluginUI);
}

bool TfrmRUIList::eventFilter(QObject* watched, QEvent* e) {
    if (watched == vst->viewport() && e->type() == QEvent::Wheel && !vst->hasFocus())
        return true; // the wheel scrolls the list only while it has the focus
    return QWidget::eventFilter(watched, e);
}
