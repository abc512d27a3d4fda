/*
 * Builds a download page of three panes: saved devices above a copy of the host's device tree, a
 * program list, and a property grid. FormShow mirrors the host tree into rows that point at
 * TLinkData2 objects owned by FLinks, and texts, colours and lookups go through that pointer to
 * the host's record. Selecting a row only arms the popup; its Select item then fills the grid
 * through ShowItems and the program list through BindProgram. LoadDownloadFile pairs file entries
 * with live devices by model name, so Manager and a filled My System must be there first. A saved
 * device gives up the program list before it is deleted.
 */
#include "FormDownload.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

#include <pugixml.hpp>

#include "../device/ClsMotionBase.h"
#include "../device/ClsMotionManager.h"
#include "ClsDownloadFile.h"
#include "ClsProgramListHandler.h"
#include "ClsProgramTree.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "FormSelDownload.h"
#include "QVDeviceTree.h"

namespace {
// Column 0 of a My System row keeps a raw TLinkData2 pointer under this role. FLinks owns the
// object, so rows must be gone before FLinks is cleared.
constexpr int DownloadRecordRole = Qt::UserRole + 1;
constexpr int SourceColumn = 2;
const QColor Navy(0x00, 0x00, 0x80);
const QColor Gray(0x80, 0x80, 0x80);
const QColor Red(0xFF, 0x00, 0x00);

QLabel* Header(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // A plain child label does not paint its Window colour; without the fill the white text would
    // stand on the parent's background.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    l->setContentsMargins(6, 3, 6, 3);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A column of the window's parts, edge to edge.
QVBoxLayout* Column(QWidget* owner) {
    auto* box = new QVBoxLayout(owner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return box;
}

// Turns an absent text into an empty one, so optional string pointers need no test at the call.
std::string Str(const std::string* text) {
    return text ? *text : std::string();
}

// My System's look: white cells, navy bold addressed units, gray other rows, the red source frame.
class TMySystemDelegate final : public QStyledItemDelegate {
public:
    // A view does not own its delegate, so the form is passed as parent and deletes it.
    explicit TMySystemDelegate(TfrmDownload* form) : QStyledItemDelegate(form), FForm(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->fillRect(option.rect, Qt::white);
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const TLinkData* record = Record(index);
        if (record && record->Pinz) {
            const bool addressed = FForm->IsAddressedUnit(record);
            o.palette.setColor(QPalette::Text, addressed ? Navy : Gray);
            // The highlighted text gets the same colour as the normal text, so a selected row
            // still shows whether its unit is addressed.
            o.palette.setColor(QPalette::HighlightedText, addressed ? Navy : Gray);
            o.font.setBold(addressed);
        }
        o.palette.setColor(QPalette::Highlight, QColor(0xCC, 0xE8, 0xFF));
        // The base paint reads the index's data into the option once more. The bold font and the
        // colours survive that because the rows set no font or foreground data.
        QStyledItemDelegate::paint(painter, o, index);
        if (record && index.column() == SourceColumn && FForm->IsUnitRow(record)) {
            painter->save();
            painter->setPen(QPen(Red, 1));
            painter->setBrush(Qt::NoBrush);
            // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence -2 at
            // the right and bottom against 1 at the left and top. In a cell 84 wide starting at 0
            // the frame runs from 1 to 82, one pixel inside on both sides.
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
            painter->restore();
        }
    }

private:
    const TLinkData* Record(const QModelIndex& index) const {
        // Only column 0 carries the record pointer, so a cell of another column goes to its
        // sibling there first.
        const auto* link =
            static_cast<const TLinkData2*>(index.sibling(index.row(), 0).data(DownloadRecordRole).value<void*>());
        return link ? link->Data : nullptr;
    }
    TfrmDownload* FForm;
};
} // namespace

// The live device's program list as the pane shows it: its texts and paint only; the pane's focus
// and drags stay the pane's, so nothing here moves the device's own editor or steps.
struct TBorrowedPainter final : TProgramListHandler {
    // Not owned. The forwarding methods use it without a test, so it is set before this object
    // becomes a list's handler and cleared only after the list has let go of it.
    TProgramListHandler* Inner = nullptr;
    QString GetText(int row, int column) const override { return Inner->GetText(row, column); }
    void PaintText(int row, int column, QFont& font) const override { Inner->PaintText(row, column, font); }
    void BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const override {
        Inner->BeforeCellPaint(painter, row, column, cell);
    }
    void AfterCellPaint(QPainter& painter, int row, int column, const QRect& cell,
                        bool selected) const override {
        Inner->AfterCellPaint(painter, row, column, cell, selected);
    }
    void FocusChanged(int) override {}
    bool DragAllowed(int) const override { return false; }
};

TfrmDownload::TfrmDownload(QWidget* owner)
    : TFormVXFunc(owner), FBorrowed(std::make_unique<TBorrowedPainter>()) {
    setObjectName("frmDownload");
    setWindowTitle("Download");
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    box->addWidget(split);

    // Left: the saved list above My System.
    Splitter1 = new QSplitter(Qt::Vertical, split);
    Splitter1->setObjectName("Splitter1");
    pnlSaveSystem = new QWidget(Splitter1);
    pnlSaveSystem->setObjectName("pnlSaveSystem");
    QVBoxLayout* saved = Column(pnlSaveSystem);
    auto* savedHead = new QHBoxLayout;
    pnlSaveSystemCaption = Header(pnlSaveSystem, "pnlSaveSystemCaption", "Saved System");
    savedHead->addWidget(pnlSaveSystemCaption, 1);
    LMDSpeedButton1 = new QToolButton(pnlSaveSystem);
    LMDSpeedButton1->setObjectName("LMDSpeedButton1");
    LMDSpeedButton1->setText("X");
    LMDSpeedButton1->setAutoRaise(true);
    savedHead->addWidget(LMDSpeedButton1);
    saved->addLayout(savedHead);
    vstSaved = new QTreeWidget(pnlSaveSystem);
    vstSaved->setObjectName("vstSaved");
    // The Tag values match the numbers vstChange and PopupTarget work with: 0 for this list, 1 for
    // My System.
    vstSaved->setProperty("Tag", 0);
    vstSaved->setHeaderLabels({"Name"});
    vstSaved->setColumnWidth(0, 283);
    vstSaved->setRootIsDecorated(false);
    // Several rows can be selected, but Select works on the topmost selected one only.
    vstSaved->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstSaved->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstSaved->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstSaved->setContextMenuPolicy(Qt::CustomContextMenu);
    saved->addWidget(vstSaved, 1);
    auto* mine = new QWidget(Splitter1);
    QVBoxLayout* mineBox = Column(mine);
    pnlMySystem = Header(mine, "pnlMySystem", "My System");
    mineBox->addWidget(pnlMySystem);
    vst = new QTreeWidget(mine);
    vst->setObjectName("vst");
    vst->setProperty("Tag", 1);
    vst->setHeaderLabels({"Name", "Address", "Source"});
    vst->setColumnWidth(0, 117);
    vst->setColumnWidth(1, 84);
    vst->setColumnWidth(2, 84);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers); // the list is not editable
    vst->setUniformRowHeights(true);
    vst->setItemDelegate(new TMySystemDelegate(this));
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    vst->setStyleSheet("QTreeView::item { height: 20px; }");
    mineBox->addWidget(vst, 1);
    // Both panes already have the splitter as parent; adding them in turn fixes which one is on
    // top.
    Splitter1->addWidget(pnlSaveSystem);
    Splitter1->addWidget(mine);
    Splitter1->setSizes({177, 400});

    // Centre: the program of the chosen device.
    auto* centre = new QWidget(split);
    QVBoxLayout* centreBox = Column(centre);
    Panel6 = Header(centre, "Panel6", "Program");
    centreBox->addWidget(Panel6);
    pnlProgram = Header(centre, "pnlProgram", "Program");
    centreBox->addWidget(pnlProgram);
    vstProgram = new TProgramTree(centre);
    vstProgram->setObjectName("vstProgram");
    vstProgram->SetHeader("Step", 42, "Command", 1000);
    QPalette back = vstProgram->palette();
    back.setColor(QPalette::Base, QColor(0xEB, 0xEB, 0xEB));
    vstProgram->setPalette(back);
    centreBox->addWidget(vstProgram, 1);

    // Right: the node plug-in's properties.
    auto* side = new QWidget(split);
    side->setMinimumWidth(281);
    QVBoxLayout* sideBox = Column(side);
    pnlParameter = Header(side, "pnlParameter", "Parameter");
    sideBox->addWidget(pnlParameter);
    edtDevice = new QLineEdit(side);
    edtDevice->setObjectName("edtDevice");
    edtDevice->setReadOnly(true);
    edtDevice->setFrame(false);
    QFont bold = edtDevice->font();
    bold.setBold(true);
    edtDevice->setFont(bold);
    QPalette navy = edtDevice->palette();
    navy.setColor(QPalette::Text, Navy);
    edtDevice->setPalette(navy);
    sideBox->addWidget(edtDevice);
    pnlProp = new QWidget(side);
    pnlProp->setObjectName("pnlProp");
    auto* prop = new QVBoxLayout(pnlProp);
    prop->setContentsMargins(4, 0, 4, 4);
    Grid = new TClsValueList(pnlProp);
    Grid->setObjectName("DownloadGrid");
    Grid->setProperty("Tag", 1);
    prop->addWidget(Grid);
    sideBox->addWidget(pnlProp, 1);
    split->addWidget(Splitter1);
    split->addWidget(centre);
    split->addWidget(side);
    // Only the centre pane has a stretch factor, so it takes the extra width when the window
    // grows.
    split->setStretchFactor(1, 1);
    split->setSizes({400, 600, 281});

    // The popup with its one item.
    Popup = new QMenu(this);
    Popup->setObjectName("Popup");
    QAction* select = Popup->addAction("Select");
    select->setProperty("Tag", 0);
    // The target is read when the item is triggered, so the one action serves both lists. At -1 it
    // does nothing.
    connect(select, &QAction::triggered, this, [this] {
        if (PopupTarget == 1)
            SelectInMySystem();
        else if (PopupTarget == 0)
            SelectInSaved();
    });
    // Both lists share one menu, and it opens only over the list whose tag equals PopupTarget.
    // With PopupTarget at 0, a request over My System shows nothing.
    const auto popupAt = [this](QTreeWidget* list, int tag) {
        connect(list, &QWidget::customContextMenuRequested, this, [this, list, tag](const QPoint& at) {
            if (PopupTarget == tag)
                Popup->popup(list->viewport()->mapToGlobal(at));
        });
    };
    popupAt(vst, 1);
    popupAt(vstSaved, 0);
    connect(vst, &QTreeWidget::itemSelectionChanged, this, [this] { vstChange(1); });
    connect(vstSaved, &QTreeWidget::itemSelectionChanged, this, [this] { vstChange(0); });
    connect(vst, &QTreeWidget::itemDoubleClicked, this, [this] { vstDblClick(); });
    connect(LMDSpeedButton1, &QToolButton::clicked, this, [this] { LMDSpeedButton1Click(); });
}

TfrmDownload::~TfrmDownload() {
    // The child widgets are destroyed by the base class after this body, so the saved devices go
    // while the grid and program list they were given still exist. ReleaseProgram then covers a
    // live device that is still bound, and the grid drops its callback into the plug-in.
    ClearSaved();
    ReleaseProgram();
    Grid->OnChangeProp = {};
    Grid->Clear();
}

// ---- My System

void TfrmDownload::SetHostTree(QWidget* tree) {
    FHostTree = tree;
}

// Copies one level and calls itself for each row's children; a null `into` makes top-level rows. A
// host row without a record still gets a row here, with null Data and therefore blank cells.
void TfrmDownload::CopyChildren(const QAbstractItemModel* model, const QModelIndex& parent,
                                QTreeWidgetItem* into) {
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        auto link = std::make_unique<TLinkData2>();
        link->Data = static_cast<TLinkData*>(i.data(LinkRecordRole).value<void*>());
        auto* item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(vst);
        // The address is taken before the pointer moves into FLinks. Moving a unique_ptr, or
        // growing the vector, leaves the object itself where it is.
        item->setData(0, DownloadRecordRole, QVariant::fromValue<void*>(link.get()));
        FLinks.push_back(std::move(link));
        CopyChildren(model, i, item);
        item->setExpanded(true);
    }
}

void TfrmDownload::FormShow() {
    vst->setUpdatesEnabled(false);
    // Rows go before FLinks, since they hold raw pointers to its objects.
    vst->clear();
    FLinks.clear();
    auto* view = qobject_cast<QAbstractItemView*>(FHostTree);
    // The host may hand over the view itself or a widget that contains it. With no view or no
    // model, My System stays empty.
    if (!view && FHostTree)
        view = FHostTree->findChild<QAbstractItemView*>();
    if (view && view->model())
        CopyChildren(view->model(), {}, nullptr);
    RefreshTexts();
    // The name and address columns are at least as wide as designed and show their texts whole.
    vst->resizeColumnToContents(0);
    vst->setColumnWidth(0, std::max(117, vst->columnWidth(0)));
    vst->resizeColumnToContents(1);
    vst->setColumnWidth(1, std::max(84, vst->columnWidth(1)));
    vst->setUpdatesEnabled(true);
    edtDevice->clear();
    Grid->Clear();
    FShownRecord = nullptr;
}

// Accepts null, so the result of FirstSelected can be passed straight in. Null also comes back for
// a row whose host row had no record.
TLinkData* TfrmDownload::RecordOf(const QTreeWidgetItem* item) const {
    const auto* link =
        item ? static_cast<const TLinkData2*>(item->data(0, DownloadRecordRole).value<void*>()) : nullptr;
    return link ? link->Data : nullptr;
}

namespace {
// A port, a master or a pass-through node: the plug-in's category says so, or the record is
// neither a unit nor a defined device.
bool IsCommRow(const TLinkData* r) {
    // Reads Pinz without a test, so callers check it first. A record of another category still
    // counts when it has neither a name nor device data.
    return r->Pinz->Category == 1 || (r->Name.empty() && !r->DeviceData);
}
} // namespace

bool TfrmDownload::IsUnitRow(const TLinkData* r) const {
    // The order of the tests matters: IsCommRow may only run once the record and its plug-in are
    // known to exist. A named record of category 1 is not a unit.
    return r && r->Pinz && !IsCommRow(r) && !r->Name.empty();
}

bool TfrmDownload::IsAddressedUnit(const TLinkData* r) const {
    // The presence of the ModelName pointer decides, not its content; an empty text behind it
    // still makes the unit addressed.
    return IsUnitRow(r) && r->ModelName;
}

QString TfrmDownload::CellText(const TLinkData* r, int column) const {
    if (!r || !r->Pinz)
        return {};
    // A text that throws while it is being read becomes "Error" in its own cell, and the refresh
    // goes on with the other cells.
    try {
        std::string text;
        if (IsCommRow(r)) {
            if (column == 0)
                text = r->Pinz->GetName();
            else if (column == 1)
                text = Str(r->ModelName);
        } else if (!r->Name.empty()) {
            if (column == 0) {
                // With name "Axis" and unit name "Lift" the cell reads "Axis - Lift"; without a
                // unit name it is just "Axis".
                text = r->Name;
                if (r->UnitName && !r->UnitName->empty())
                    text += " - " + *r->UnitName;
            } else if (column == 1) {
                text = Str(r->ModelName);
            } else if (column == SourceColumn) {
                // There is one chosen source for the whole form, so every unit row shows the same
                // text.
                text = ChosenSource;
            }
        } else if (const TDeviceXMLData* d = r->DeviceData) {
            // A defined device with no name of its own. Column 1 gives the vendor, except that
            // VirtualDevice 2 with a ModelName gives the ModelName; the source column stays blank.
            if (column == 0)
                text = d->ProductName;
            else if (column == 1)
                text = d->VirtualDevice == 2 && r->ModelName ? *r->ModelName : d->Vendor;
        }
        return QString::fromStdString(text);
    } catch (...) {
        return "Error";
    }
}

// Rewrites the texts from the records without rebuilding rows, so selection and expansion stay as
// they are.
void TfrmDownload::RefreshTexts() {
    for (QTreeWidgetItemIterator it(vst); *it; ++it)
        for (int c = 0; c < 3; ++c)
            (*it)->setText(c, CellText(RecordOf(*it), c));
    // Row i of the saved list stands for FSaved[i]. Checking both counts keeps the loop inside
    // whichever is shorter.
    for (int i = 0; i < vstSaved->topLevelItemCount() && i < SavedCount(); ++i)
        vstSaved->topLevelItem(i)->setText(0, QString::fromStdString(SavedText(i)));
}

// Walks the rows top to bottom, parents before children, and leaves out rows without a record.
// This order decides which device FindByModel finds first and the order of the entries in a
// written file.
std::vector<TLinkData*> TfrmDownload::RecordsInOrder() const {
    std::vector<TLinkData*> out;
    for (QTreeWidgetItemIterator it(vst); *it; ++it)
        if (TLinkData* r = RecordOf(*it))
            out.push_back(r);
    return out;
}

// ---- selection and the popup

namespace {
// The first selected row in list order (the selection's own order is the order of the clicks).
QTreeWidgetItem* FirstSelected(QTreeWidget* list) {
    for (QTreeWidgetItemIterator it(list, QTreeWidgetItemIterator::Selected); *it; ++it)
        return *it;
    return nullptr;
}
} // namespace

void TfrmDownload::vstChange(int tag) {
    // Starts from no target, so the menu stays shut for both lists unless the new selection
    // qualifies. In My System the first selected row must be an addressed unit; in the saved list
    // any selected row will do.
    PopupTarget = -1;
    if (tag == 1) {
        if (QTreeWidgetItem* first = FirstSelected(vst); first && IsAddressedUnit(RecordOf(first)))
            PopupTarget = 1;
    } else if (FirstSelected(vstSaved)) {
        PopupTarget = 0;
    }
}

void TfrmDownload::ShowItems(TLinkData* record) {
    FShownRecord = record;
    // The chosen row is read before the grid is refilled and restored if the new list is long
    // enough: index 4 comes back only when there are at least 5 rows.
    const int row = Grid->ItemIndex();
    TPinzQV* plugin = record ? record->Pinz : nullptr;
    // An edit goes to the node's plug-in, as in the host's property panel.
    Grid->OnChangeProp = {};
    if (plugin) {
        // The callback is an object pointer plus a plain function, so the lambda captures nothing
        // and casts the object back to the plug-in.
        Grid->OnChangeProp.Object = plugin;
        Grid->OnChangeProp.Function = [](void* object, TPropValue* item, int index, TPropChangeType type,
                                         void* buff) {
            return static_cast<TPinzQV*>(object)->PropertyChange(item, index, type, buff);
        };
    }
    Grid->SetItem(plugin ? plugin->PropList : nullptr, true);
    if (row >= 0 && row < Grid->Count())
        Grid->SetItemIndex(row);
}

// Can be called with nothing bound, and BindProgram starts with it so that the earlier device is
// let go first.
void TfrmDownload::ReleaseProgram() {
    // Cut first, so that a later destruction of the old device cannot blank the list while it
    // shows another one.
    QObject::disconnect(FProgramOwnerGone);
    // The device gives up its list only if the list was lent to it and is still this one; a list
    // set from elsewhere in the meantime is left alone.
    if (FProgramOwner && FProgramOwned && FProgramOwner->m_ProgramTree == vstProgram)
        FProgramOwner->SetProgramTree(nullptr);
    FProgramOwner = nullptr;
    FProgramOwned = false;
    // The handler leaves the list before Inner is cleared, because the borrowed painter would
    // otherwise be asked to paint through a null pointer.
    vstProgram->SetHandler(nullptr);
    vstProgram->SetRowCount(0);
    FBorrowed->Inner = nullptr;
}

// With `own` the device takes this list as its program list. Otherwise the device keeps the list
// it has, and only that list's handler is borrowed for texts and painting. A null device just
// empties the pane.
void TfrmDownload::BindProgram(TMotionBase* device, bool own) {
    ReleaseProgram();
    if (!device)
        return;
    FProgramOwner = device;
    FProgramOwned = own;
    // The list's handler belongs to the device: it goes when the device goes.
    FProgramOwnerGone = connect(device, &QObject::destroyed, this, [this] {
        FProgramOwner = nullptr;
        FProgramOwned = false;
        vstProgram->SetHandler(nullptr);
        vstProgram->SetRowCount(0);
        FBorrowed->Inner = nullptr;
    });
    if (own) {
        device->SetProgramTree(vstProgram);
    } else if (auto* list = dynamic_cast<TProgramTree*>(device->m_ProgramTree); list && list->Handler()) {
        // Inner has to be in place before the list gets the handler. A device without a program
        // list, or one whose list has no handler, leaves the pane without a handler.
        FBorrowed->Inner = list->Handler();
        vstProgram->SetHandler(FBorrowed.get());
    }
    device->SetProgramView(vstProgram);
}

void TfrmDownload::SelectInMySystem() {
    TLinkData* r = RecordOf(FirstSelected(vst));
    if (!r || !r->Pinz)
        return;
    TPinDevice command(5, r->Node, nullptr, "", 0, nullptr);
    PinzSendCommand(r->Pinz, command);
    ShowItems(r);
    const std::string product = r->DeviceData ? r->DeviceData->ProductName : std::string();
    std::string text;
    // With product "P" and name "A" the line reads "P >> A" after three blanks; without a name it
    // is the product alone, without device data the name alone.
    if (!r->Name.empty())
        text = r->DeviceData ? "   " + product + " >> " + r->Name : "   " + r->Name;
    else
        text = "   " + product;
    edtDevice->setText(QString::fromStdString(text));
    // Looked up without selecting: the manager keeps polling the device the windows show.
    BindProgram(Manager ? Manager->FindDevice(r) : nullptr, false);
}

// Address and model, so address 3 with model "M1" gives "3, M1". An index outside the list makes
// Saved throw.
std::string TfrmDownload::SavedText(int i) const {
    const TMotionBase* d = Saved(i);
    return std::to_string(d->m_UnitAddress) + ", " + d->m_ModelName;
}

void TfrmDownload::SelectInSaved() {
    QTreeWidgetItem* first = FirstSelected(vstSaved);
    if (!first)
        return;
    // The row's position is also its index in FSaved, which holds as long as rows and devices are
    // added and removed in pairs.
    const int i = vstSaved->indexOfTopLevelItem(first);
    if (i < 0 || i >= SavedCount())
        return;
    TMotionBase* device = Saved(i);
    const QString text = QString::fromStdString(SavedText(i));
    Panel6->setText(text);
    edtDevice->setText(text);
    ShowItems(device->m_Node);
    // The saved device takes this list as its own, which is why RemoveSaved has to release it
    // before the device is deleted.
    BindProgram(device, true);
}

// ---- the source

void TfrmDownload::vstDblClick() {
    TfrmSelDownload dialog(this);
    // All 16 slots are refilled on each call; those beyond the saved devices become empty texts,
    // and a seventeenth device would not be offered.
    for (int i = 0; i < SourceSlots; ++i) {
        Sources[i] = i < SavedCount() ? SavedText(i) : std::string();
        dialog.AddEntry(Sources[i]);
    }
    // Any result but 1 leaves the chosen source and the texts unchanged.
    if (dialog.exec() == 1) {
        ChosenSource = dialog.ChosenText;
        RefreshTexts();
        vst->resizeColumnToContents(SourceColumn);
        // Eight pixels are added to the fitted width, with 84 as the least: a fitted 90 becomes
        // 98, a fitted 60 becomes 84.
        vst->setColumnWidth(SourceColumn, std::max(84, vst->columnWidth(SourceColumn) + 8));
        vst->viewport()->update();
    }
}

// The Source column names entries of the saved list, so it is hidden with that pane. The saved
// devices stay loaded, and Download still goes through them.
void TfrmDownload::LMDSpeedButton1Click() {
    pnlSaveSystem->hide();
    vst->setColumnHidden(SourceColumn, true);
}

// ---- the saved list and the file

void TfrmDownload::Fail(const std::string& text) const {
    // The text is traced in either case; a ShowError callback takes the place of the message box.
    QV_TRACE(2, "TfrmDownload", "%s", text.c_str());
    if (ShowError)
        ShowError(text);
    else
        ShowMsgBox(text, "OK");
}

void TfrmDownload::RemoveSaved(int i) {
    // The program list is released first, while the device still exists. Then the row and the
    // device go together, so that later rows keep matching their index in FSaved.
    if (FProgramOwner == Saved(i))
        ReleaseProgram();
    delete vstSaved->takeTopLevelItem(i);
    FSaved.erase(FSaved.begin() + i);
}

void TfrmDownload::ClearSaved() {
    // Works from the end, so no remaining device changes its index.
    while (SavedCount() > 0)
        RemoveSaved(SavedCount() - 1);
    vstSaved->clear();
}

// Takes the first device in tree order when several share the model. Null means no Manager or no
// match.
TMotionBase* TfrmDownload::FindByModel(const std::string& model) const {
    if (!Manager)
        return nullptr;
    for (TLinkData* r : RecordsInOrder())
        if (TMotionBase* d = Manager->FindDevice(r); d && d->m_ModelName == model)
            return d;
    return nullptr;
}

void TfrmDownload::LoadDownloadFile(const std::string& path) {
    TDownloadFile file;
    std::string error;
    // A file that cannot be loaded, or below one without a project list, leaves the present saved
    // list in place; it is cleared only after both tests.
    if (!file.Load(path, error)) {
        Fail(error);
        return;
    }
    if (!file.HasProjectList())
        return;
    ClearSaved();
    for (pugi::xml_node element : file.Devices()) {
        const std::string model = TDownloadFile::ModelOf(element);
        TMotionBase* live = FindByModel(model);
        // An entry with no live device of its model, or of a class that cannot be created, is
        // passed over without a message.
        if (!live)
            continue;
        std::unique_ptr<TMotionBase> device = TMotionManager::CreateDevice(TDownloadFile::ModelClass(model));
        if (!device)
            continue;
        device->m_HostTree = FHostTree;
        device->m_ParamGrid = Grid;
        // The class-qualified call runs the TMotionBase version, whatever the created class may
        // override.
        device->TMotionBase::SetViewForm(FTexts);
        // Address and model name come from the live device, not from the file's entry.
        device->m_UnitAddress = live->m_UnitAddress;
        device->m_ModelName = live->m_ModelName;
        // Bound to read the node only: the live device keeps its place with the node plug-in.
        device->BindSavedNode(live->m_Node);
        device->OpenDownloadModel(element);
        auto* item = new QTreeWidgetItem(vstSaved);
        FSaved.push_back(std::move(device));
        // The text is set only after the push, since SavedText reads from FSaved. For the third
        // device SavedCount is 3 and the index 2.
        item->setText(0, QString::fromStdString(SavedText(SavedCount() - 1)));
    }
}

void TfrmDownload::SaveDownloadFile(const std::string& path) {
    // Taken once, so the file's entries and the devices get the same mode. Both flags give 1 + 2 -
    // 1 = 2, parameters alone 0, the program alone 1, neither -1.
    DownloadModeSaved = DownloadMode();
    std::vector<TMotionBase*> devices;
    TDownloadFile file;
    for (TLinkData* r : RecordsInOrder())
        if (TMotionBase* d = Manager ? Manager->FindDevice(r) : nullptr) {
            file.AddDevice(d->m_ModelName, d->m_UnitAddress, DownloadModeSaved);
            devices.push_back(d);
        }
    std::string error;
    // The devices get the same path afterwards, so the file must be written first. When that
    // fails, no device is called.
    if (!file.Save(path, error)) {
        Fail(error);
        return;
    }
    for (TMotionBase* d : devices)
        d->DownloadUnitData(path, DownloadModeSaved);
}

void TfrmDownload::Download() {
    // Goes through the saved devices in list order; with an empty list nothing happens.
    for (int i = 0; i < SavedCount(); ++i)
        Saved(i)->SetSavedTree();
}

void TfrmDownload::ForgetNode(TLinkData* node) {
    if (!node)
        return;
    // Rows are collected first and deleted at the very end, because the iterator and the search
    // for child records need the tree intact.
    std::vector<QTreeWidgetItem*> gone;
    for (QTreeWidgetItemIterator it(vst); *it; ++it)
        if (RecordOf(*it) == node)
            gone.push_back(*it);
    std::vector<TLinkData*> records{node};
    // Held in a std::function so that the lambda can call itself. Rows without a record add null,
    // which `removed` rejects.
    const std::function<void(QTreeWidgetItem*)> below = [&](QTreeWidgetItem* item) {
        for (int c = 0; c < item->childCount(); ++c) {
            records.push_back(RecordOf(item->child(c)));
            below(item->child(c));
        }
    };
    for (QTreeWidgetItem* item : gone)
        below(item);
    const auto removed = [&records](const TLinkData* r) {
        return r && std::find(records.begin(), records.end(), r) != records.end();
    };
    // Runs backwards, since each removal shifts the devices after it.
    for (int i = SavedCount() - 1; i >= 0; --i)
        if (removed(Saved(i)->m_Node))
            RemoveSaved(i);
    // Covers a live device whose handler is borrowed; a saved one has already let go in
    // RemoveSaved.
    if (FProgramOwner && removed(FProgramOwner->m_Node))
        ReleaseProgram();
    if (removed(FShownRecord)) {
        Grid->OnChangeProp = {};
        Grid->Clear();
        edtDevice->clear();
        FShownRecord = nullptr;
    }
    // Deletes from the end because rows were collected parents first. If one matching row lay
    // under another, the inner one goes first and is not deleted twice.
    while (!gone.empty()) {
        delete gone.back(); // its children go with it
        gone.pop_back();
    }
}

void TfrmDownload::ClearMySystem() {
    // Only a borrowed program is released; a saved device keeps showing its steps, as it does not
    // depend on My System.
    if (FProgramOwner && !FProgramOwned)
        ReleaseProgram();
    Grid->OnChangeProp = {};
    Grid->Clear();
    FShownRecord = nullptr;
    edtDevice->clear();
    vst->clear();
    FLinks.clear();
}

void TfrmDownload::SetLocals(const TTList<std::string>* texts, const QString& fontName) {
    // Only the pointer is kept and passed on to devices loaded later, so the table must outlive
    // its use here.
    FTexts = texts;
    if (!fontName.isEmpty())
        for (QWidget* w : findChildren<QWidget*>()) {
            // Each widget's own font is changed rather than replaced, so bold captions stay bold
            // and sizes are kept.
            QFont f = w->font();
            f.setFamily(fontName);
            w->setFont(f);
        }
    // An empty entry leaves the caption as it is.
    const auto set = [texts](QLabel* label, int n) {
        const QString text = Entry(texts, n);
        if (label && !text.isEmpty())
            label->setText(text);
    };
    if (const QString caption = Entry(texts, 23); !caption.isEmpty())
        setWindowTitle(caption);
    set(pnlMySystem, 111);
    set(pnlProgram, 21);
    set(pnlParameter, 110);
}
