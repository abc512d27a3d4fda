/*
 * Lets the user pick unit addresses for one device: a left list with a row for each address from 1
 * to the definition's maximum, a right list with the units in use, and a line edit for typing a
 * name. Init fills both lists, and the buttons, double-clicks and Enter key move names across by
 * way of AddRight, SortRight and Recolour, which share the rows' records and FExisting.
 * SetAddressMode turns the same window into a chooser for one new address, where the left
 * selection is the answer. Set ModelList and call SetLocals before Init, and Init before
 * SetAddressMode, since each step builds on what the earlier one left.
 */
#include "FormDevNodeList.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "ClsGradientPanel.h"
#include "ClsUnitNames.h"
#include "FormModel.h"
#include "_HPinDevice.h"
#include "QVColors.h"

namespace {
const QColor LightGrey(219, 219, 219);
const QColor OddRow(244, 243, 234);
const QColor PaleYellow(255, 255, 155);

// A row of either list; it owns its record.
class TRowItem : public QTreeWidgetItem {
public:
    // The base class is built before Record, so record->Name can still be read here; the move into
    // Record happens afterwards.
    explicit TRowItem(std::unique_ptr<TLinkData> record)
        : QTreeWidgetItem({QString::fromStdString(record->Name)}), Record(std::move(record)) {}
    // Freed together with the row, so a pointer from RecordOf or SelectedAddress is valid only
    // while that row exists.
    std::unique_ptr<TLinkData> Record;
    bool Existing = false; // one of the device's units when the dialog opened
};

// The unchecked cast relies on both trees holding nothing but TRowItem rows, which is what Init
// and AddRight put in them. A plain QTreeWidgetItem added to either list would be read as a record
// it does not have.
TRowItem* Row(QTreeWidgetItem* item) {
    return static_cast<TRowItem*>(item);
}
const TRowItem* Row(const QTreeWidgetItem* item) {
    return static_cast<const TRowItem*>(item);
}
} // namespace

// Builds the controls with built-in captions, which SetLocals replaces later, and wires the
// signals. The lists stay empty until Init.
TfrmDevNodeList::TfrmDevNodeList(QWidget* owner) : QDialog(owner) {
    // White to silver at the top.
    auto* top = BuildDialogFrame(this, "frmDevNodeList", QStringLiteral("추가하기"), QSize(532, 428),
                                 0xFFFFFF, 0xC0C0C0, 32);
    // BuildDialogFrame has just installed a QVBoxLayout on the dialog, which is what makes this
    // cast valid.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 4, 6, 4);
    btnAllUse = new QPushButton(QStringLiteral("모두 사용하기"), top);
    btnAllUse->setObjectName("btnAllUse");
    btnAllClear = new QPushButton(QStringLiteral("모두 사용 안함"), top);
    btnAllClear->setObjectName("btnAllClear");
    lbMaxAddress = new QLabel(QStringLiteral("Max Device : 99"), top);
    lbMaxAddress->setObjectName("lbMaxAddress");
    topLayout->addWidget(btnAllUse);
    topLayout->addWidget(btnAllClear);
    topLayout->addStretch(1);
    topLayout->addWidget(lbMaxAddress);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(6, 6, 6, 6);
    auto* left = new QVBoxLayout;
    vst1 = new QTreeWidget(this);
    vst1->setObjectName("vst1");
    vst1->setColumnCount(1);
    vst1->setHeaderLabels({QStringLiteral("디바이스 리스트")});
    vst1->header()->resizeSection(0, 180);
    vst1->setRootIsDecorated(false);
    vst1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst1->setFixedWidth(200);
    edtNum = new QLineEdit(this);
    edtNum->setObjectName("edtNum");
    left->addWidget(vst1, 1);
    left->addWidget(edtNum);
    middle->addLayout(left);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    btnLeft = new QPushButton(QStringLiteral("<"), this);
    btnLeft->setObjectName("btnLeft");
    btnRight = new QPushButton(QStringLiteral(">"), this);
    btnRight->setObjectName("btnRight");
    for (QPushButton* b : {btnRight, btnLeft}) {
        b->setFixedWidth(32);
        arrows->addWidget(b);
    }
    arrows->addStretch(1);
    middle->addLayout(arrows);
    vst2 = new QTreeWidget(this);
    vst2->setObjectName("vst2");
    vst2->setColumnCount(2);
    vst2->setHeaderLabels({QStringLiteral("사용 디바이스"), QStringLiteral("모델")});
    vst2->header()->resizeSection(0, 150);
    vst2->header()->resizeSection(1, 120);
    vst2->setRootIsDecorated(false);
    vst2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    middle->addWidget(vst2, 1);
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 6, 6, 6);
    bottom->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName("btnCancel");
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRight, &QPushButton::clicked, this, [this] { btnRightClick(); });
    connect(btnLeft, &QPushButton::clicked, this, [this] { btnLeftClick(); });
    connect(btnAllUse, &QPushButton::clicked, this, [this] { btnAllUseClick(); });
    connect(btnAllClear, &QPushButton::clicked, this, [this] { btnAllClearClick(); });
    // Selection changes matter in address mode only, where they switch OK on and off; LeftClicked
    // returns at once in add mode.
    connect(vst1, &QTreeWidget::itemSelectionChanged, this, [this] { LeftClicked(); });
    connect(vst1, &QTreeWidget::itemDoubleClicked, this, [this] { LeftDoubleClicked(); });
    connect(vst2, &QTreeWidget::itemDoubleClicked, this, [this] { btnLeftClick(); });
    // Enter has to be caught before QDialog sees it, so the line edit's events pass through
    // eventFilter first.
    edtNum->installEventFilter(this);
    edtNum->setFocus();
}

TfrmDevNodeList::~TfrmDevNodeList() = default;

// Entries past the end of the supplied list fall back to the built-in text. With nine texts the
// valid entries are 0 to 8, so txModelTitle (9) gives the designed caption.
std::string TfrmDevNodeList::Text(int entry, const char* designed) const {
    return entry < FTexts.count ? FTexts[entry] : std::string(designed);
}

// Copies the texts, so the caller's list may go away afterwards. Must run before Init: it resets
// the title and the maximum label, both of which Init completes.
void TfrmDevNodeList::SetLocals(const TTList<std::string>& texts) {
    FTexts.Clear();
    for (const std::string& t : texts)
        FTexts.Add(t);
    const auto q = [this](int entry, const char* designed) {
        return QString::fromStdString(Text(entry, designed));
    };
    setWindowTitle(q(txCaption, "추가하기"));
    btnAllUse->setText(q(txUseAll, "모두 사용하기"));
    btnAllClear->setText(q(txClearAll, "모두 사용 안함"));
    // Ends in a separator with no number, because Init appends the device's maximum to whatever
    // this label holds.
    lbMaxAddress->setText(q(txMaxLabel, "Max Device") + " : ");
    vst1->setHeaderLabels({q(txLeftTitle, "디바이스 리스트")});
    vst2->setHeaderLabels({q(txRightTitle, "사용 디바이스"), q(txModelTitle, "모델")});
    btnOk->setText(q(txOk, "OK"));
    btnCancel->setText(q(txCancel, "Cancel"));
}

// A null item gives an empty name, so callers can pass the result of a lookup without testing it.
std::string TfrmDevNodeList::NameOf(const QTreeWidgetItem* item) const {
    return item ? Row(item)->Record->Name : std::string();
}

const TLinkData* TfrmDevNodeList::RecordOf(const QTreeWidgetItem* item) const {
    return item ? Row(item)->Record.get() : nullptr;
}

// Compares whole names as they stand in the right list now, including units added since the dialog
// opened. IsExisting instead asks about the units the device had at the start.
bool TfrmDevNodeList::OnRight(const std::string& name) const {
    for (int i = 0; i < vst2->topLevelItemCount(); ++i)
        if (NameOf(vst2->topLevelItem(i)) == name)
            return true;
    return false;
}

bool TfrmDevNodeList::IsExisting(const std::string& name) const {
    for (const TDAQUseUnit* unit : FExisting)
        if (unit->Name == name)
            return true;
    return false;
}

// Three things make an address taken: it is the unit's own, it belonged to the device at the
// start, or it stands in the right list. In add mode FCurrentName is empty, so the first test
// excludes no numbered name.
bool TfrmDevNodeList::FreeAddress(const std::string& name) const {
    return name != FCurrentName && !IsExisting(name) && !OnRight(name);
}

// Without a device or a definition the maximum is 0 and the left list stays empty. ModelList
// should be set by now, since AddRight looks up the existing units' model names in it.
void TfrmDevNodeList::Init(TLinkData* device, TTList<TDAQUseUnit>& existing) {
    FHeader = device ? device->DeviceData : nullptr;
    const std::string product = FHeader ? FHeader->ProductName : std::string();
    const int maxAddress = FHeader ? FHeader->MaxAddress : 0;
    setWindowTitle(QString::fromStdString(Text(txCaption, "추가하기") + " - " + product));
    lbMaxAddress->setText(lbMaxAddress->text() + QString::number(maxAddress));
    vst1->clear();
    // Addresses start at 1 and include the maximum: prefix "STC" with a maximum of 3 gives STC1,
    // STC2 and STC3.
    for (int address = 1; address <= maxAddress; ++address) {
        auto record = std::make_unique<TLinkData>();
        record->DeviceData = FHeader;
        record->Name = (FHeader ? FHeader->PreDef : std::string()) + std::to_string(address);
        vst1->addTopLevelItem(new TRowItem(std::move(record)));
    }
    vst2->clear();
    FExisting.Clear();
    for (TDAQUseUnit& unit : existing) {
        // Keeps a pointer to the caller's unit, not a copy; IsExisting reads the name through it
        // for as long as the dialog is in use.
        FExisting.Add(&unit);
        AddRight(unit.Name, unit.ModelIndex, true);
    }
    SortRight();
    Recolour();
}

// Adds at the end without testing for duplicates or sorting; callers check OnRight or start from
// an empty list, and call SortRight and Recolour when they are done.
void TfrmDevNodeList::AddRight(const std::string& name, int32_t modelIndex, bool existing) {
    auto record = std::make_unique<TLinkData>();
    record->DeviceData = FHeader;
    record->Name = name;
    record->ModelIndex = modelIndex;
    auto* item = new TRowItem(std::move(record));
    item->Existing = existing;
    // An index of -1, or one outside the model list, is kept in the record but leaves the model
    // column blank.
    if (ModelList && modelIndex >= 0 && modelIndex < ModelList->count)
        item->setText(1, QString::fromStdString((*ModelList)[modelIndex]));
    vst2->addTopLevelItem(item);
}

// False means only that the user cancelled the chooser. When there is nothing to ask, because the
// model list is missing or empty or the definition does not call for a manual choice, the result
// is true with index -1, so callers go on without a model.
bool TfrmDevNodeList::AskModel(int32_t& modelIndex) {
    modelIndex = -1;
    if (!ModelList || ModelList->count == 0 || !FHeader || !FHeader->ManualModelCheck)
        return true;
    TfrmModel chooser(this);
    chooser.Fill(*ModelList);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    modelIndex = chooser.Answer();
    return true;
}

// Selects the left row whose full name equals the typed text: with prefix "STC", "STC5" matches
// but "5" does not. A name that is taken clears the edit, while an unknown name leaves the text
// there to be corrected.
bool TfrmDevNodeList::LookUpTyped(bool addressMode) {
    const std::string typed = edtNum->text().toStdString();
    if (addressMode && typed == FCurrentName) {
        edtNum->clear();
        return false;
    }
    if (OnRight(typed) || (addressMode && IsExisting(typed))) {
        edtNum->clear();
        return false;
    }
    for (int i = 0; i < vst1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = vst1->topLevelItem(i);
        if (NameOf(item) == typed) {
            vst1->clearSelection();
            item->setSelected(true);
            vst1->setCurrentItem(item);
            // setResult stores the code without closing the dialog; closing is left to the
            // caller's accept().
            setResult(QDialog::Accepted);
            return true;
        }
    }
    return false;
}

void TfrmDevNodeList::btnRightClick() {
    if (FAddressMode)
        return;
    // Set when the row came from the typed name instead of a selection. That path adds the one
    // unit and then closes the dialog, while adding selected rows keeps it open.
    bool close = false;
    if (vst1->selectedItems().isEmpty()) {
        if (edtNum->text().isEmpty())
            return;
        close = LookUpTyped(false);
    }
    // The rows in the order they were selected; a name already on the right adds nothing.
    const QList<QTreeWidgetItem*> selected = vst1->selectedItems();
    if (selected.isEmpty() || OnRight(NameOf(selected.front())))
        return;
    // One question covers the whole selection, so the rows added by this click share one model
    // index. Cancelling leaves both lists as they were.
    int32_t model = -1;
    if (!AskModel(model))
        return;
    for (QTreeWidgetItem* item : selected)
        if (!OnRight(NameOf(item)))
            AddRight(NameOf(item), model, false);
    vst1->clearSelection();
    SortRight();
    Recolour();
    if (close)
        accept();
}

// Units the device already had stay; only names added in this dialog are taken out.
void TfrmDevNodeList::btnLeftClick() {
    if (FAddressMode)
        return;
    // selectedItems returns a list of its own, so deleting rows does not disturb the loop.
    // Deleting an item also removes it from the tree and frees its record.
    for (QTreeWidgetItem* item : vst2->selectedItems())
        if (!IsExisting(NameOf(item)))
            delete item;
    Recolour();
}

void TfrmDevNodeList::btnAllUseClick() {
    vst2->clear();
    int32_t model = -1;
    // The model is asked once and stored with each address of the left list.
    if (AskModel(model))
        for (int i = 0; i < vst1->topLevelItemCount(); ++i)
            AddRight(NameOf(vst1->topLevelItem(i)), model, false);
    vst1->clearSelection();
    SortRight();
    Recolour();
}

void TfrmDevNodeList::btnAllClearClick() {
    vst2->clear();
    Recolour();
}

// Orders by address number and not by text, so STC2 comes before STC10.
void TfrmDevNodeList::SortRight() {
    const std::string prefix = FHeader ? FHeader->PreDef : std::string();
    QList<QTreeWidgetItem*> rows;
    // Taking a row out hands its ownership to this function until addTopLevelItems gives it back,
    // so nothing between the two may return early.
    while (vst2->topLevelItemCount() > 0)
        rows.push_back(vst2->takeTopLevelItem(0));
    // A stable sort keeps rows that compare equal, such as names without a number, in the order
    // they had.
    std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return TUnitNames::Before(prefix, NameOf(a), NameOf(b));
    });
    vst2->addTopLevelItems(rows);
}

// Derives the colours from the current lists, so it has to run after each change to the right list
// or the mode. Left names turn grey once they are used; on the right, units from the start are
// grey and new ones red.
void TfrmDevNodeList::Recolour() {
    for (int i = 0; i < vst1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = vst1->topLevelItem(i);
        const std::string name = NameOf(item);
        // In address mode the unit's present address stands out in bold red on yellow, ahead of
        // the used and alternate-row colours.
        const bool current = FAddressMode && name == FCurrentName;
        QFont font = item->font(0);
        font.setBold(current);
        item->setFont(0, font);
        item->setForeground(0, current ? QColor(Qt::red) : OnRight(name) ? LightGrey : Navy);
        item->setBackground(0, current ? QBrush(Qt::yellow) : i % 2 == 1 ? QBrush(OddRow) : QBrush());
    }
    for (int i = 0; i < vst2->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = vst2->topLevelItem(i);
        const QColor colour = Row(item)->Existing ? QColor(Qt::gray) : QColor(Qt::red);
        item->setForeground(0, colour);
        item->setForeground(1, colour);
    }
}

// Needs Init first, for the product name in the title and the rows to colour. OK starts disabled
// and comes back when LeftClicked sees a free address selected.
void TfrmDevNodeList::SetAddressMode(const std::string& current) {
    FAddressMode = true;
    FCurrentName = current;
    for (QWidget* w : std::initializer_list<QWidget*>{btnAllUse, btnAllClear, btnLeft, btnRight, vst2, btnOk})
        w->setEnabled(false);
    vst1->setSelectionMode(QAbstractItemView::SingleSelection);
    setWindowTitle(QString::fromStdString(Text(txAddressCaption, "Address") + " - " +
                                          (FHeader ? FHeader->ProductName : std::string()) + " - " +
                                          current));
    Recolour();
}

void TfrmDevNodeList::LeftClicked() {
    if (!FAddressMode)
        return;
    const QList<QTreeWidgetItem*> selected = vst1->selectedItems();
    // A new address must be free: neither the unit's own nor another unit's.
    btnOk->setEnabled(!selected.isEmpty() && FreeAddress(NameOf(selected.front())));
}

void TfrmDevNodeList::LeftDoubleClicked() {
    if (!FAddressMode) {
        btnRightClick();
        return;
    }
    if (!SelectedAddress())
        return;
    // A cancelled or unneeded model question does not stop the address change: the dialog is
    // accepted and FModelIndex keeps its value, -1 from the start. OK and Enter accept without
    // asking for a model.
    int32_t model = -1;
    if (AskModel(model) && model >= 0)
        FModelIndex = model;
    accept();
}

// Tests the address again instead of relying on the state of OK, so a taken address gives null.
// The record still belongs to its row, so read it before the dialog goes.
const TLinkData* TfrmDevNodeList::SelectedAddress() const {
    const QList<QTreeWidgetItem*> selected = vst1->selectedItems();
    if (selected.isEmpty() || !FreeAddress(NameOf(selected.front())))
        return nullptr;
    return RecordOf(selected.front());
}

// Returns copies of the names and model indexes, both for existing and for added units, so the
// result outlives the dialog.
std::vector<TDAQUseUnit> TfrmDevNodeList::InUse() const {
    std::vector<TDAQUseUnit> units;
    for (int i = 0; i < vst2->topLevelItemCount(); ++i) {
        const TLinkData* r = RecordOf(vst2->topLevelItem(i));
        units.push_back({r->Name, r->ModelIndex});
    }
    return units;
}

// Ctrl+Enter acts as OK and respects its disabled state. Plain Enter accepts a typed free address
// in address mode; in add mode it adds the typed name and keeps the dialog open for the next one.
void TfrmDevNodeList::EditEnter(bool control) {
    if (control) {
        if (btnOk->isEnabled())
            accept();
        return;
    }
    if (FAddressMode) {
        if (LookUpTyped(true))
            accept();
        return;
    }
    const std::string typed = edtNum->text().toStdString();
    for (int i = 0; i < vst1->topLevelItemCount(); ++i) {
        if (NameOf(vst1->topLevelItem(i)) != typed)
            continue;
        if (!OnRight(typed)) {
            // Adding from the keyboard asks no model question, so the unit gets index -1.
            AddRight(typed, -1, false);
            vst1->clearSelection();
            SortRight();
            Recolour();
            edtNum->clear();
        }
        return;
    }
}

bool TfrmDevNodeList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtNum) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            QPalette p = edtNum->palette();
            p.setColor(QPalette::Base, event->type() == QEvent::FocusIn ? PaleYellow : QColor(Qt::white));
            edtNum->setPalette(p);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Key_Return is the main key and Key_Enter the one on the keypad.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                EditEnter(key->modifiers() & Qt::ControlModifier);
                // Swallows the key; passed on, it would reach QDialog, which answers Enter by
                // pressing its default button.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
