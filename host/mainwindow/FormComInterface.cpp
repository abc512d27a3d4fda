/*
 * A dialog for choosing a DAQ interface from two lists: kinds that can be newly added, and
 * interfaces that already exist. The Fill methods build a vector of entries for each list, and
 * every row carries the index of its entry. Selecting in either list goes through OnSelect, which
 * clears the other list and records FAnswer and FNode from the entry. SetTexts belongs before
 * FillNewList, which puts the product name in front of the caption.
 */
#include "FormComInterface.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

#include "ClsDialogKit.h"
#include "ClsPinzMgr.h"
#include "_HPinDevice.h"

namespace {

constexpr int EntryRole = Qt::UserRole; // index of the entry behind a row

// The groups of an interface list: -1 separates them, the first id of each names it.
struct TGroup {
    int32_t Index;
    int32_t FirstKind;
};

// The ids 5, 6, -1, 9 give the groups {0, 5} and {1, 9}: 6 is passed over because its group
// already has a first id. A leading or doubled -1 opens no empty group and doesn't advance the
// counter.
std::vector<TGroup> GroupsOf(const TTList<TDeviceID>& supported) {
    std::vector<TGroup> groups;
    bool start = true;
    int32_t counter = 0;
    for (const TDeviceID id : supported) {
        if (start && id != -1) {
            groups.push_back({counter, id});
            start = false;
        } else if (!start && id == -1) {
            ++counter;
            start = true;
        }
    }
    return groups;
}

// Null files are skipped and the first match wins. With no match the name is empty, and the entry
// still gets its row.
std::string PlugInName(const TPinzFileList& files, int32_t kind) {
    for (const TPinzLoadFiles* file : files)
        if (file && file->Kind == kind)
            return file->Name;
    return {};
}

// Entry text: white only for a disabled entry that is the focused one of the focused list.
class TEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The parent is the list itself, as MakeList constructs the delegate with it.
        const auto* list = qobject_cast<const QTreeWidget*>(parent());
        const bool disabled = index.data(Qt::UserRole + 1).toBool();
        const bool white = disabled && list && list->hasFocus() && list->currentIndex() == index;
        const QColor colour = white ? Qt::white : Qt::black;
        option->palette.setColor(QPalette::Text, colour);
        // The selected row is drawn with HighlightedText, so both roles need the colour.
        option->palette.setColor(QPalette::HighlightedText, colour);
    }
};

} // namespace

TfrmComInterface::TfrmComInterface(QWidget* owner) : QDialog(owner) {
    setObjectName("frmComInterface");
    setWindowTitle(QString::fromUtf8("DAQ 인터페이스"));
    setFixedSize(461, 310);
    Label1 = new QLabel(QString::fromUtf8("새로운 DAQ 인터페이스"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(10, 8, 441, 18);
    vst = MakeList(NewTag, QRect(10, 28, 441, 100));
    vst->setObjectName("vst");
    Label2 = new QLabel(QString::fromUtf8("추가된 DAQ 인터페이스"), this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(10, 136, 441, 18);
    vst2 = MakeList(AddedTag, QRect(10, 156, 441, 100));
    vst2->setObjectName("vst2");
    btnOk = new QPushButton(QString::fromUtf8("확   인"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(270, 268, 88, 30);
    // Stays off until OnSelect meets an entry that isn't disabled.
    btnOk->setEnabled(false);
    LMDButton2 = new QPushButton(QString::fromUtf8("취   소"), this);
    LMDButton2->setObjectName("LMDButton2");
    LMDButton2->setGeometry(363, 268, 88, 30);
    // QDialog makes its push buttons auto-default, so Enter could press one of them; here Enter is
    // meant for the lists.
    for (QPushButton* b : {btnOk, LMDButton2})
        b->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(LMDButton2, &QPushButton::clicked, this, &QDialog::reject);
}

QTreeWidget* TfrmComInterface::MakeList(int tag, const QRect& place) {
    auto* list = new QTreeWidget(this);
    // The tag tells the lists apart in the answer: OnSelect adds the entry's group to it.
    list->setProperty("tag", tag);
    list->setGeometry(place);
    list->setColumnCount(1);
    list->setHeaderLabels({"Name"});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setItemDelegate(new TEntryDelegate(list));
    // A plain selection only records the choice; a double click or Enter also tries to close the
    // dialog.
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this, list] { OnSelect(list, false); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] { OnSelect(list, true); });
    OnEnterKey(list, [this, list] { OnSelect(list, true); });
    return list;
}

void TfrmComInterface::SetTexts(const TTList<std::string>& texts) {
    FTexts.assign(texts.begin(), texts.end());
    // An index past the end reads as empty, so a list of fewer than five texts is fine.
    const auto text = [&](std::size_t i) {
        return i < FTexts.size() ? QString::fromStdString(FTexts[i]) : QString();
    };
    const auto apply = [&](std::size_t i, auto setter) {
        if (!text(i).isEmpty()) // an empty text keeps the designed caption
            setter(text(i));
    };
    apply(0, [this](const QString& t) { setWindowTitle(t); });
    apply(1, [this](const QString& t) { btnOk->setText(t); });
    apply(2, [this](const QString& t) { LMDButton2->setText(t); });
    apply(3, [this](const QString& t) { Label1->setText(t); });
    apply(4, [this](const QString& t) { Label2->setText(t); });
}

void TfrmComInterface::Fill(QTreeWidget* list, std::vector<TEntry>& entries, std::vector<TEntry> fresh) {
    // Clearing could otherwise emit a selection change and run OnSelect while rows and entries are
    // out of step.
    const QSignalBlocker quiet(list);
    list->clear();
    entries = std::move(fresh);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* item = new QTreeWidgetItem(list, {QString::fromStdString(entries[i].Name)});
        // EntryOf finds the entry by this index, so the vector must keep its order for as long as
        // the rows exist.
        item->setData(0, EntryRole, int(i));
        item->setData(0, Qt::UserRole + 1, entries[i].Disabled);
    }
}

void TfrmComInterface::FillNewList(const TDeviceXMLData& device, const TPinzFileList& files) {
    const std::string caption = FTexts.empty() ? windowTitle().toStdString() : FTexts[0];
    setWindowTitle(QString::fromStdString(device.ProductName + " - " + caption));
    std::vector<TEntry> entries;
    for (const TGroup& g : GroupsOf(device.Supported))
        entries.push_back({g.FirstKind, PlugInName(files, g.FirstKind), false, g.Index, nullptr});
    Fill(vst, FNew, std::move(entries));
    // Signals are live again after Fill, so selecting the first row runs OnSelect: the first group
    // becomes the answer and OK is enabled, since new entries are never disabled.
    if (vst->topLevelItemCount() > 0) {
        vst->setCurrentItem(vst->topLevelItem(0));
        vst->topLevelItem(0)->setSelected(true);
    }
}

void TfrmComInterface::FillAddedList(const TDeviceXMLData& device,
                                     const std::vector<TComInterfaceNode>& interfaces) {
    FOffered.clear();
    std::vector<TEntry> entries;
    const std::vector<TGroup> groups = GroupsOf(device.Supported);
    for (const TComInterfaceNode& node : interfaces) {
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const TGroup& g) { return g.FirstKind == node.Kind; });
        // An interface is offered only if its kind is the first id of a group; a kind that stands
        // later in a group is left out.
        if (group == groups.end())
            continue;
        // Pushed together with its entry, so FOffered, FAdded and the rows share one order.
        FOffered.push_back(node.Node);
        // An interface that already holds this product is listed but disabled, so it can be seen
        // and not confirmed.
        const bool holds =
            std::find(node.Devices.begin(), node.Devices.end(), device.ProductName) != node.Devices.end();
        // The name "Bus" with address "2" shows as "Bus - 2"; without an address the name stands
        // alone.
        entries.push_back({node.Kind, node.Address.empty() ? node.Name : node.Name + " - " + node.Address,
                           holds, group->Index, node.Node});
    }
    Fill(vst2, FAdded, std::move(entries));
}

// Null when nothing is selected or the index is out of range. The pointer goes into FNew or FAdded
// and is good only until the next Fill of that list.
const TfrmComInterface::TEntry* TfrmComInterface::EntryOf(QTreeWidget* list) const {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const std::vector<TEntry>& entries = list == vst ? FNew : FAdded;
    const int i = selected.front()->data(0, EntryRole).toInt();
    return i >= 0 && std::size_t(i) < entries.size() ? &entries[std::size_t(i)] : nullptr;
}

void TfrmComInterface::OnSelect(QTreeWidget* list, bool close) {
    QTreeWidget* other = list == vst ? vst2 : vst;
    {
        // Unblocked, clearing the other list would call OnSelect for it, which would in turn clear
        // the selection just made here.
        const QSignalBlocker quiet(other);
        other->clearSelection();
    }
    const TEntry* entry = EntryOf(list);
    if (!entry)
        return;
    btnOk->setEnabled(!entry->Disabled);
    // A tag of 100 and group 2 would give 102. A disabled entry is recorded too, but it can't be
    // confirmed: OK is off and the close below is skipped.
    FAnswer = list->property("tag").toInt() + entry->Group;
    // Null for a new interface, the existing node for an added one.
    FNode = entry->Node;
    if (close && !entry->Disabled)
        accept();
}

// FAnswer and FNode follow the selection, not the confirmation, so after a cancel they still hold
// the last row selected.
bool TfrmComInterface::Execute() {
    return exec() == QDialog::Accepted;
}

void TfrmComInterface::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    CenterOnOwnerWindow(this);
}
