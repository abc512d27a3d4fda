/*
 * Runs a dialog with two pages for one device: on the first, entries are toggled between hidden
 * and shown, on the second, entries are picked into an ordered list. Edits go into FMask and
 * FUsers in memory, the item models present these to the tree views, and one delegate paints the
 * cells. SetUnit comes first, since it binds both to the unit and builds the exchange object.
 * SetParaMask or SetUserGroup then opens its page and starts a read if the unit is connected.
 * Replies return through the hooks set in MakeExchange, and the write buttons send the edited
 * state back.
 */
#include "FormUserGroup.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsGradient.h"
#include "ClsMaskExchange.h"
#include "ClsMaskFile.h"
#include "ClsToolFiles.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "NodeHubConst.h"
#include "QVPaths.h"

namespace NodeHub {

namespace {
// The delegate looks the entry up again in FMask or FUsers by this index, so the models hand out
// no pointers. A value of -1 makes a cell paint blank.
constexpr int EntryRole = Qt::UserRole;    // the entry's index in the model's list, -1 none
constexpr int KindRole = Qt::UserRole + 1; // 0 header row, 1 spacer row, 2 item row
constexpr const char* SegmentFile = "Plugin/7Segment_BREVATEC.ttf";

QFont TextFont(bool bold) {
    QFont f(QString::fromLatin1("Microsoft Sans Serif")); // heap text: the font cache may outlive the plug-in
    f.setPointSize(9);
    f.setBold(bold);
    return f;
}

// Without a loaded segment font the default font is used at 11 points instead of 15, so device
// names stay readable when the font file is absent or cannot be loaded.
QFont SegmentFont(const QString& family, bool bold) {
    QFont f = family.isEmpty() ? QFont() : QFont(family);
    f.setPointSize(family.isEmpty() ? 11 : 15);
    f.setBold(bold);
    return f;
}
} // namespace

// A grid of entry groups: one column pair (Description, Name) per group, row 0 the headers, row 1
// a spacer, row 2 on the items.
template <typename Entry> class TEntryGridModel : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy, so the group table must stay at the same place for as long as
    // the model is used.
    TEntryGridModel(const TEntryGroups<Entry>& groups, QObject* parent)
        : QAbstractTableModel(parent), FGroups(groups) {}
    // Must follow a change in the number of groups or items, because the model does not watch the
    // table and views would keep stale rows and columns.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // The longest group sets the height. With groups of 5 and 3 items there are 7 rows, and the
    // second group has no entry in rows 5 and 6. A valid parent gives 0, which keeps the table
    // flat.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : 2 + FGroups.MaxItems();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : 2 * FGroups.GroupCount();
    }
    // Translates a cell into a group and an item number. The header row is passed as item -2 and
    // the spacer row has no entry. For example, row 4, column 3 is item 2 of group 1. When the
    // caller passes a pointer in at, the lookup can also report the entry's index in the list.
    const Entry* EntryAt(const QModelIndex& index, int* at = nullptr) const {
        if (!index.isValid() || index.row() == 1)
            return nullptr;
        return FGroups.Item(index.row() == 0 ? -2 : index.row() - 2, index.column() / 2, at);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        int at = -1;
        const Entry* e = EntryAt(index, &at);
        switch (role) {
        case Qt::DisplayRole:
            // Even columns carry the full name and odd ones the device name, which is the same
            // split the delegate and the column widths rely on.
            return e ? QString::fromStdString(index.column() % 2 == 0 ? e->FullName : e->DevName)
                     : QVariant();
        case EntryRole:
            return e ? at : -1;
        case KindRole:
            return index.row() == 0 ? 0 : index.row() == 1 ? 1 : 2;
        case Qt::SizeHintRole:
            // The same height for each row, spacer included, is what the uniform row height
            // setting of the views requires. The widths match those set when a page is opened.
            return QSize(index.column() % 2 == 0 ? 150 : 70, 26);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return Titles[section % 2];
    }
    void SetTitles(const QString& description, const QString& name) {
        Titles[0] = description;
        Titles[1] = name;
        emit headerDataChanged(Qt::Horizontal, 0, columnCount({}) - 1);
    }

private:
    const TEntryGroups<Entry>& FGroups;
    QString Titles[2] = {QStringLiteral("Description"), QStringLiteral("Name")};
};

// A class of its own rather than a bare template instance, so that it can be forward-declared by
// name. The constructor is inherited unchanged.
class TMaskGridModel : public TEntryGridModel<TMBParaMaskList> {
    using TEntryGridModel::TEntryGridModel;
};
class TUserGridModel : public TEntryGridModel<TMBUserGroupList> {
    using TEntryGridModel::TEntryGridModel;
};

// The user-group list: full name and device name of each entry, in device order.
class TUserListModel : public QAbstractTableModel {
public:
    // Refers to the form's user-group object, whose List gives the rows. After each change of that
    // list Reset has to be called, as the form does after adding, removing, moving and decoding.
    TUserListModel(TUserGroupModel& users, QObject* parent) : QAbstractTableModel(parent), FUsers(users) {}
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(FUsers.List().size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        // The list may already be shorter while the view still holds old rows, because the list
        // changes first and Reset follows. Such a row yields an empty value instead of an access
        // past the end.
        if (index.row() >= static_cast<int>(FUsers.List().size()))
            return {};
        // List holds indexes into the entries, so the row is a position and the value found there
        // is the entry. The delegate receives the entry, not the position.
        const int entry = FUsers.List()[static_cast<size_t>(index.row())];
        const TMBUserGroupList* e = FUsers.Entry(entry);
        switch (role) {
        case Qt::DisplayRole:
            return e ? QString::fromStdString(index.column() == 0 ? e->FullName : e->DevName) : QVariant();
        case EntryRole:
            return entry;
        case KindRole:
            // The list has neither header nor spacer rows, so each row counts as an item row and
            // can carry the change mark.
            return 2;
        case Qt::SizeHintRole:
            return QSize(index.column() == 0 ? 150 : 70, 26);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return Titles[section == 0 ? 0 : 1];
    }
    void SetTitles(const QString& description, const QString& name) {
        Titles[0] = description;
        Titles[1] = name;
        emit headerDataChanged(Qt::Horizontal, 0, columnCount({}) - 1);
    }

private:
    TUserGroupModel& FUsers;
    QString Titles[2] = {QStringLiteral("Description"), QStringLiteral("Name")};
};

namespace {
// Paints the cells of the three grids: fills by state, a white-to-fill gradient behind the device
// names, the group separator and the change mark of an edited entry while the form rests.
class TEntryDelegate : public QStyledItemDelegate {
public:
    // Selects which model an entry index refers to, how a press is matched and which colours
    // apply. gMask looks in FMask, gUser and gList both look in FUsers.
    enum TGrid { gMask, gUser, gList };
    TEntryDelegate(TGrid grid, const TfrmUserGroup* form, QObject* parent)
        : QStyledItemDelegate(parent), FGrid(grid), FForm(form) {}

    // Works out the state first, then paints background, text, separator and change mark in that
    // order, so that later layers stay visible. The base class is not called, so the usual
    // selection highlight does not appear and the pressed colour takes its place.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect cell = option.rect;
        const int kind = index.data(KindRole).toInt();
        const int entry = index.data(EntryRole).toInt();
        const bool name = index.column() % 2 == 1;
        bool hidden = false; // hidden mask entry, or assigned user-group entry
        bool changed = false;
        bool header = kind == 0;
        if (FGrid == gMask) {
            // The cast is needed to call the form's accessor through a const pointer. The entry
            // found is read here and not modified. With index -1 there is nothing to look up and
            // the state flags should stay false.
            if (const TMBParaMaskList* e = const_cast<TfrmUserGroup*>(FForm)->Mask().Entry(entry)) {
                hidden = e->Hide;
                changed = e->Type != 0 && e->Hide != e->PrevHide;
            }
        } else if (const TMBUserGroupList* e = const_cast<TfrmUserGroup*>(FForm)->Users().Entry(entry)) {
            // In the picking grid an entry already in use is greyed, as is one of type 0, which
            // AddUserItem refuses. The list itself shows its entries in normal ink.
            hidden = FGrid == gUser && (e->Checked || e->Type == 0);
            // Type 0 entries are left out, and the ring further down is also limited to item rows,
            // so headers stay unmarked. An edit that is undone by hand makes both values equal
            // again and the mark goes.
            changed = e->Type != 0 && e->Checked != e->PrevChecked;
        }
        const bool pressed = Pressed(index);
        const QColor ink = hidden ? QColor(210, 210, 210) : QColor(Qt::black);
        // The first matching case wins: the list has one pale blue fill, then hidden beats header,
        // and header beats item. A hidden mask header is therefore grey 230 and not the stronger
        // green.
        QColor fill = FGrid == gList ? QColor(244, 250, 255)
                      : hidden       ? QColor(230, 230, 230)
                      : header       ? QColor(200, 255, 136)
                                     : QColor(222, 255, 181);
        if (FGrid == gUser && header)
            fill = QColor(230, 230, 230);
        const QColor pressedFill = hidden ? QColor(128, 128, 128) : QColor(255, 255, 0);
        p->save();
        // The spacer test comes before the pressed test, so a press on row 1 is recorded but does
        // not colour the gap.
        if (kind == 1) {
            p->fillRect(cell, Qt::white);
        } else if (pressed) {
            p->fillRect(cell, pressedFill);
        } else if (name && entry >= 0) {
            const QColor end = FGrid == gList ? QColor(222, 255, 181)
                                              : (FGrid == gUser && header ? QColor(128, 128, 128) : fill);
            // Names run from white to the end colour. In the mask grid that is the cell's own
            // fill, in the list a light green, and in the header row of the picking grid a darker
            // grey.
            DrawGradientRect(*p, QvColorValue(Qt::white), QvColorValue(end), 1, cell);
        } else {
            p->fillRect(cell, entry >= 0 ? fill : QColor(Qt::white));
        }
        if (entry >= 0) {
            const bool bold = header || (FGrid == gList && name);
            p->setFont(name ? SegmentFont(FForm->SegmentFamily(), bold) : TextFont(bold));
            // Headers of the picking grid are written in black even when their entry counts as
            // hidden, because pale ink on the grey gradient would be hard to read.
            p->setPen(FGrid == gUser && header ? QColor(Qt::black) : ink);
            const int align = name ? Qt::AlignCenter
                                   : (FGrid == gList ? Qt::AlignLeft | Qt::AlignVCenter
                                                     : Qt::AlignRight | Qt::AlignVCenter);
            p->drawText(cell.adjusted(3, 0, -3, 0), align | Qt::TextSingleLine, index.data().toString());
        }
        // Drawn at the right of the name column, which is the second of each pair, so the line
        // falls between groups and not inside one.
        if (name && FGrid != gList) {
            p->setPen(Qt::black);
            p->drawLine(cell.topRight(), cell.bottomRight());
        }
        // The mark depends on Resting as well as on the entry, so a repaint is needed when an
        // exchange ends and not just when an entry changes. The Ended hook takes care of that.
        if (name && kind == 2 && changed && FForm->Resting()) {
            p->setPen(QPen(Qt::red, 1));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(QRect(cell.left() + 2, cell.top() + 2, 5, 5));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return index.data(Qt::SizeHintRole).toSize();
    }

private:
    // The two wide grids compare group and row, so both cells of a pair light up together: a press
    // in column 2 or 3 gives group 1. The list compares the row alone.
    bool Pressed(const QModelIndex& index) const {
        switch (FGrid) {
        case gMask:
            return FForm->PressedMask().Group == index.column() / 2 &&
                   FForm->PressedMask().Row == index.row();
        case gUser:
            return FForm->PressedUser().Group == index.column() / 2 &&
                   FForm->PressedUser().Row == index.row();
        default:
            return FForm->PressedList() == index.row();
        }
    }
    TGrid FGrid;
    const TfrmUserGroup* FForm;
};

QTreeView* MakeGrid(QWidget* parent, const char* name) {
    auto* v = new QTreeView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setRootIsDecorated(false);
    v->setItemsExpandable(false);
    v->setUniformRowHeights(true);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->header()->setStretchLastSection(false);
    return v;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace
} // namespace NodeHub

using namespace NodeHub;

TfrmUserGroup::TfrmUserGroup(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmUserGroup"));
    resize(980, 600);
    // A missing file, a failed load, which gives -1, or a font without families leaves
    // FSegmentFamily empty, and SegmentFont then falls back to the default font.
    const std::string fontPath = ProgramFile(SegmentFile);
    if (QFile::exists(QString::fromStdString(fontPath))) {
        FSegmentFont = QFontDatabase::addApplicationFont(QString::fromStdString(fontPath));
        const QStringList families =
            FSegmentFont >= 0 ? QFontDatabase::applicationFontFamilies(FSegmentFont) : QStringList();
        if (!families.isEmpty())
            FSegmentFamily = families.front();
    }

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // With the bar hidden the user cannot change pages by tab. SelectPage decides which one is
    // shown.
    PageControl1->tabBar()->hide();
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Mask"));
    PageControl1->addTab(TabSheet2, QStringLiteral("User Group"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);

    // Mask page.
    vstMask = MakeGrid(TabSheet1, "vstMask");
    // The model holds a reference into FMask. SetUnit therefore assigns new contents to the same
    // FMask object and then resets the model, rather than building a second object.
    FMaskGrid = new TMaskGridModel(FMask.Groups(), this);
    vstMask->setModel(FMaskGrid);
    vstMask->setItemDelegate(new TEntryDelegate(TEntryDelegate::gMask, this, vstMask));
    // Mouse events of an item view arrive at its viewport, so the filter has to sit there and not
    // on the view.
    vstMask->viewport()->installEventFilter(this);
    LMDButton1 = MakeButton(TabSheet1, "LMDButton1", "Write Settings");
    LMDButton4 = MakeButton(TabSheet1, "LMDButton4", "Save");
    LMDButton3 = MakeButton(TabSheet1, "LMDButton3", "Open");
    LMDButton5 = MakeButton(TabSheet1, "LMDButton5", "Factory Reset");
    btnOk = MakeButton(TabSheet1, "btnOk", "Close");
    auto* maskRight = new QVBoxLayout;
    maskRight->addWidget(InfoPanel(TabSheet1, 0));
    for (QPushButton* b : {LMDButton1, LMDButton4, LMDButton3, LMDButton5})
        maskRight->addWidget(b);
    maskRight->addStretch(1);
    maskRight->addWidget(btnOk);
    auto* maskPage = new QHBoxLayout(TabSheet1);
    maskPage->addWidget(vstMask, 1);
    maskPage->addLayout(maskRight);

    // User-group page.
    lbUserGroup = new QLabel(TabSheet2);
    lbUserGroup->setObjectName(QStringLiteral("lbUserGroup"));
    vstUserGroup = MakeGrid(TabSheet2, "vstUserGroup");
    FUserList = new TUserListModel(FUsers, this);
    vstUserGroup->setModel(FUserList);
    vstUserGroup->setItemDelegate(new TEntryDelegate(TEntryDelegate::gList, this, vstUserGroup));
    vstUserGroup->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstUserGroup->viewport()->installEventFilter(this);
    vstUserGroup->setMinimumWidth(240);
    LMDButton12 = MakeButton(TabSheet2, "LMDButton12", "Reset All");
    LMDButton14 = MakeButton(TabSheet2, "LMDButton14", "Up");
    LMDButton13 = MakeButton(TabSheet2, "LMDButton13", "Down");
    vstUser = MakeGrid(TabSheet2, "vstUser");
    FUserGrid = new TUserGridModel(FUsers.Groups(), this);
    vstUser->setModel(FUserGrid);
    vstUser->setItemDelegate(new TEntryDelegate(TEntryDelegate::gUser, this, vstUser));
    vstUser->viewport()->installEventFilter(this);
    // Key events go to the view, not to the viewport, so the space key in eventFilter needs this
    // second installation.
    vstUser->installEventFilter(this);
    btnWriteConfig = MakeButton(TabSheet2, "btnWriteConfig", "Write Settings");
    btnSave = MakeButton(TabSheet2, "btnSave", "Save");
    LMDButton10 = MakeButton(TabSheet2, "LMDButton10", "Open");
    LMDButton11 = MakeButton(TabSheet2, "LMDButton11", "Factory Reset");
    LMDButton6 = MakeButton(TabSheet2, "LMDButton6", "Close");
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(LMDButton12);
    listButtons->addWidget(LMDButton14);
    listButtons->addWidget(LMDButton13);
    auto* listSide = new QVBoxLayout;
    listSide->addWidget(lbUserGroup);
    listSide->addWidget(vstUserGroup, 1);
    listSide->addLayout(listButtons);
    auto* userRight = new QVBoxLayout;
    userRight->addWidget(InfoPanel(TabSheet2, 1));
    for (QPushButton* b : {btnWriteConfig, btnSave, LMDButton10, LMDButton11})
        userRight->addWidget(b);
    userRight->addStretch(1);
    userRight->addWidget(LMDButton6);
    auto* userPage = new QHBoxLayout(TabSheet2);
    userPage->addLayout(listSide);
    userPage->addWidget(vstUser, 1);
    userPage->addLayout(userRight);

    lbProblem = new QLabel(this);
    lbProblem->setObjectName(QStringLiteral("lbProblem"));
    lbProblem->setStyleSheet(QStringLiteral("color: red;"));
    lbProblem->setWordWrap(true);
    layout->addWidget(lbProblem);

    connect(btnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(LMDButton6, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(LMDButton1, &QPushButton::clicked, this, &TfrmUserGroup::LMDButton1Click);
    connect(LMDButton5, &QPushButton::clicked, this, &TfrmUserGroup::LMDButton5Click);
    connect(LMDButton4, &QPushButton::clicked, this, &TfrmUserGroup::LMDButton4Click);
    connect(LMDButton3, &QPushButton::clicked, this, &TfrmUserGroup::LMDButton3Click);
    connect(btnWriteConfig, &QPushButton::clicked, this, &TfrmUserGroup::btnWriteConfigClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmUserGroup::btnSaveClick);
    connect(LMDButton10, &QPushButton::clicked, this, &TfrmUserGroup::LMDButton10Click);
    // The next button shares this handler, so both clear the list in the same way, and neither
    // sends anything to the device.
    connect(LMDButton11, &QPushButton::clicked, this, &TfrmUserGroup::ResetUserGroup);
    connect(LMDButton12, &QPushButton::clicked, this, &TfrmUserGroup::ResetUserGroup);
    connect(LMDButton14, &QPushButton::clicked, this, [this] { MoveUserItem(true); });
    connect(LMDButton13, &QPushButton::clicked, this, [this] { MoveUserItem(false); });
    // Rows 0 and 1 are header and spacer and are skipped. A double click on row 5, column 3 adds
    // item 3 of group 1.
    connect(vstUser, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.row() >= 2)
            AddUserItem(index.column() / 2, index.row() - 2);
    });
    connect(vstUserGroup, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { RemoveUserItem(index.row()); });
}

// The hooks capture this form and touch its labels and buttons, while the child widgets are
// destroyed after this body. Releasing the exchange first keeps a late reply from reaching them.
TfrmUserGroup::~TfrmUserGroup() {
    // The worker and every request still queued for this form go first.
    FExchange.reset();
    // The font is registered for the whole application, so it is taken out again. A negative id
    // means that none was registered.
    if (FSegmentFont >= 0)
        QFontDatabase::removeApplicationFont(FSegmentFont);
}

std::string TfrmUserGroup::Text(int index, const char* fallback) const {
    return LangText(FTexts, index, fallback);
}

// Fills row i of the label arrays for one page. ShowInfo and SetLocals write to the labels of both
// pages without a null check, so the constructor has to call this for page 0 and for page 1.
QWidget* TfrmUserGroup::InfoPanel(QWidget* parent, int page) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(page == 0 ? QStringLiteral("pnlInfo1") : QStringLiteral("pnlInfo2"));
    auto* grid = new QGridLayout(panel);
    static const char* const captions[] = {"Device", "Address", "Model", "H/W", "S/W"};
    for (int i = 0; i < 5; ++i) {
        FInfoCaption[page][i] = new QLabel(QString::fromLatin1(captions[i]), panel);
        FInfo[page][i] = new QLabel(panel);
        FInfo[page][i]->setObjectName(QStringLiteral("lbInfo%1_%2").arg(page).arg(i));
        FInfo[page][i]->setStyleSheet(QStringLiteral("font-weight: bold;"));
        grid->addWidget(FInfoCaption[page][i], i, 0);
        grid->addWidget(FInfo[page][i], i, 1);
    }
    panel->setMinimumWidth(200);
    return panel;
}

// A null unit, or one without a device base, gives empty models and no exchange. The models are
// replaced before the grids are reset, so that the views ask the new data, and the page must then
// be opened with SetParaMask or SetUserGroup.
void TfrmUserGroup::SetUnit(TDeviceUnit* unit) {
    FUnit = unit;
    FModel = unit ? unit->FDeviceBase : nullptr;
    FMask = TMaskModel(FModel ? &FModel->Masks : nullptr);
    FUsers = TUserGroupModel(FModel ? &FModel->UserGroups : nullptr, FModel ? FModel->UserGroupNum : 0);
    FMaskGrid->Reset();
    FUserGrid->Reset();
    FUserList->Reset();
    MakeExchange();
}

// Drops the old exchange before anything else, so replies for the former unit cannot land in the
// new models. Without unit or model FExchange stays null, and the code that starts a transfer
// relies on that test. The hooks touch widgets, so they have to run on the GUI thread.
void TfrmUserGroup::MakeExchange() {
    FExchange.reset();
    if (!FUnit || !FModel)
        return;
    FExchange =
        std::make_unique<TMaskExchange>(FUnit, FModel->MaskAddr, FModel->MaskOpen, FModel->MaskClose, this);
    TMaskExchange::THooks& h = FExchange->Hooks;
    h.Read = [this](int step, int block, const uint8_t* data, int length) {
        if (step == TMaskExchange::stReadMask) {
            // The block number is the position in the request that StartMaskRead built from the
            // same runs, in the same order. Runs must therefore give the same layout when the
            // reply comes as when the read began. A number outside the list is dropped.
            const std::vector<TMaskRun> runs = FMask.Runs();
            if (block >= 0 && block < static_cast<int>(runs.size()))
                FMask.DecodeRun(runs[static_cast<size_t>(block)], data, length);
        } else {
            // The user group is requested as a single block, so the block number is not needed.
            // Decoding can change the number of rows, hence the model reset, while the mask grid
            // keeps its shape and just needs repainting.
            FUsers.Decode(data, length);
            FUserList->Reset();
        }
        Repaint();
    };
    h.Written = [this](int step) {
        if (step == TMaskExchange::stWriteMask)
            FMask.Written();
        else
            FUsers.Written();
        Repaint();
    };
    h.Ended = [this](int) {
        // Usability is decided when a page is opened. Using those flags here keeps the button of a
        // page that does not fit disabled after an exchange on the other one.
        LMDButton1->setEnabled(FMaskUsable);
        btnWriteConfig->setEnabled(FUserUsable);
        Repaint();
    };
    h.Notice = [this](int text) {
        // A notice that arrives while a message is open is dropped, not queued, which avoids
        // stacking boxes.
        if (IsMsgShowing())
            return;
        static const char* const fallbacks[] = {
            "The mask has been written.", "The user group has been written.",
            "The device did not accept the access code.", "The mask could not be written."};
        // The number minus 77 picks the fallback: 77 gives the first text and 80 the last of the
        // four. Other numbers take the text about the failed user-group write, and the range test
        // keeps the index inside the array.
        const char* fallback =
            text >= 77 && text <= 80 ? fallbacks[text - 77] : "The user group could not be written.";
        ShowMsgBox(Text(text, fallback), Text(23, "OK"));
    };
}

void TfrmUserGroup::ShowInfo() {
    const std::string device = FModel && FModel->DevInfo ? FModel->DevInfo->ProductName : std::string();
    for (int page = 0; page < 2; ++page) {
        FInfo[page][0]->setText(QString::fromStdString(device));
        FInfo[page][1]->setText(FUnit ? QString::number(FUnit->FAddress) : QString());
        FInfo[page][2]->setText(FUnit ? QString::fromStdString(FUnit->FModelName) : QString());
        FInfo[page][3]->setText(FUnit ? QStringLiteral("H/W : %1").arg(FUnit->FHWVer) : QString());
        FInfo[page][4]->setText(FUnit ? QStringLiteral("S/W : %1").arg(FUnit->FSWVer) : QString());
    }
}

// True when an exchange exists, is idle and stands at its end step. With no exchange the answer is
// false, so no change marks are painted then.
bool TfrmUserGroup::Resting() const {
    return FExchange && !FExchange->Busy() && FExchange->Step() == TMaskExchange::stAccessEnd;
}

void TfrmUserGroup::ShowProblem(const std::string& text) {
    QV_TRACE(2, "TfrmUserGroup", "%s", text.c_str());
    lbProblem->setText(QString::fromStdString(text));
}

// Ignores its argument and works on the model bound by SetUnit, which has to run before. FMask is
// opened first because the grid size and the fit test are read from it afterwards.
void TfrmUserGroup::SetParaMask(TTList<TMBParaMaskList>*) {
    ShowInfo();
    FMask.Open();
    FMaskGrid->Reset();
    // Set after the reset, since another model can bring another number of columns.
    for (int c = 0; c < FMaskGrid->columnCount({}); ++c)
        vstMask->setColumnWidth(c, c % 2 == 0 ? 150 : 70);
    // All three conditions are needed before a transfer: the words fit the block, there is at
    // least one word, and an exchange exists. The connection is checked apart from this, so that
    // the flag describes the model and not the link.
    FMaskUsable = FMask.Fits() && !FMask.Words.empty() && FExchange;
    if (!FMask.Fits())
        ShowProblem(
            Text(89, "The model has more mask words than the device block holds (50); they are not read or "
                     "written."));
    const bool connected = FUnit && FUnit->FConnectStatus.load() == TDeviceUnit::csConnectedOk;
    LMDButton1->setEnabled(FMaskUsable && connected);
    if (FMaskUsable && connected)
        StartMaskRead();
}

// The caller must have checked FMaskUsable, as the exchange is used here without a null test. Each
// run becomes one block with no bytes, whereas the write in LMDButton1Click sends the same blocks
// with their bytes filled in.
void TfrmUserGroup::StartMaskRead() {
    std::vector<TMaskExchange::TBlock> blocks;
    for (const TMaskRun& r : FMask.Runs())
        blocks.push_back({r.Address, r.Count, {}});
    FExchange->Start(TMaskExchange::stReadMask, std::move(blocks));
}

// Follows the pattern of SetParaMask for the second page and also ignores its argument. Two views
// depend on FUsers here, the picking grid and the ordered list, so both models are reset.
void TfrmUserGroup::SetUserGroup(TTList<TMBUserGroupList>*) {
    ShowInfo();
    FUsers.Open();
    FUserGrid->Reset();
    FUserList->Reset();
    for (int c = 0; c < FUserGrid->columnCount({}); ++c)
        vstUser->setColumnWidth(c, c % 2 == 0 ? 150 : 70);
    vstUserGroup->setColumnWidth(0, 150);
    FUserUsable = FUsers.Fits() && FExchange;
    if (!FUsers.Fits())
        ShowProblem(Text(89,
                         "The model has more user-group registers than the device block holds (50), or none; "
                         "they are not read or written."));
    const bool connected = FUnit && FUnit->FConnectStatus.load() == TDeviceUnit::csConnectedOk;
    btnWriteConfig->setEnabled(FUserUsable && connected);
    if (FUserUsable && connected)
        StartUserRead();
}

// FExchange and FModel are both used unchecked. This holds because FUserUsable requires an
// exchange, and MakeExchange creates one just when the model exists.
void TfrmUserGroup::StartUserRead() {
    FExchange->Start(TMaskExchange::stReadUser, {{FModel->UserGroupStart, FUsers.Registers(), {}}});
}

void TfrmUserGroup::SelectPage(int page) {
    FPage = page;
    PageControl1->setCurrentIndex(page);
}

// The pointer is kept for later messages, so the text list must outlive its use by this form. The
// window title depends on FPage, so SelectPage has to come first, and the register count in the
// label is that of the unit set at the time of the call.
void TfrmUserGroup::SetLocals(TTList<std::string>* texts) {
    FTexts = texts;
    setWindowTitle(FPage == 0 ? LangQText(texts, 45, "Parameter Mask") : LangQText(texts, 58, "User Group"));
    PageControl1->setTabText(0, LangQText(texts, 46, "Mask"));
    PageControl1->setTabText(1, LangQText(texts, 47, "User Group"));
    for (int page = 0; page < 2; ++page) {
        FInfoCaption[page][0]->setText(LangQText(texts, 48, "Device"));
        FInfoCaption[page][1]->setText(LangQText(texts, 35, "Address"));
        FInfoCaption[page][2]->setText(LangQText(texts, 36, "Model"));
        FInfoCaption[page][3]->setText(LangQText(texts, 40, "Version"));
        // The version caption covers two rows, one for hardware and one for software. The second
        // stays blank because ShowInfo puts the prefix into the value itself, as in "S/W : 12".
        FInfoCaption[page][4]->setText(QString());
    }
    for (QPushButton* b : {LMDButton5, LMDButton11})
        b->setText(LangQText(texts, 49, "Factory Reset"));
    for (QPushButton* b : {LMDButton1, btnWriteConfig})
        b->setText(LangQText(texts, 51, "Write Settings"));
    for (QPushButton* b : {LMDButton4, btnSave})
        b->setText(LangQText(texts, 52, "Save"));
    for (QPushButton* b : {LMDButton3, LMDButton10})
        b->setText(LangQText(texts, 53, "Open"));
    for (QPushButton* b : {btnOk, LMDButton6})
        b->setText(LangQText(texts, 54, "Close"));
    LMDButton12->setText(LangQText(texts, 55, "Reset All"));
    // Beyond the designed texts: the lists' column titles and the two move buttons.
    const QString description = LangQText(texts, txDescriptionColumn, "Description");
    const QString name = LangQText(texts, txNameColumn, "Name");
    FMaskGrid->SetTitles(description, name);
    FUserGrid->SetTitles(description, name);
    FUserList->SetTitles(description, name);
    LMDButton14->setText(LangQText(texts, txMoveUp, "Up"));
    LMDButton13->setText(LangQText(texts, txMoveDown, "Down"));
    lbUserGroup->setText(LangQText(texts, 47, "User Group") +
                         QStringLiteral(" : %1 ea").arg(FUsers.Registers()));
}

// Redraws without resetting the models, which is enough when colours, marks or texts change but
// the number of rows does not.
void TfrmUserGroup::Repaint() {
    vstMask->viewport()->update();
    vstUser->viewport()->update();
    vstUserGroup->viewport()->update();
}

// ---- mask page ----

void TfrmUserGroup::PressMask(int group, int row) {
    FPressedMask = {group, row};
    if (row == 1 || row < 0) {
        Repaint();
        return;
    }
    int index = -1;
    if (FMask.Groups().Item(row == 0 ? -2 : row - 2, group, &index)) {
        FMask.Toggle(index);
        for (size_t i = 0; i < FMask.Words.size(); ++i)
            QV_TRACE(0, "TfrmUserGroup::vstMaskMouseDown", "%d, %04X", int(i), FMask.Words[i].Value);
    }
    Repaint();
}

// The test repeats what the button state already expresses, because StartMaskRead and this method
// would otherwise use a null exchange or send a mask that does not fit.
void TfrmUserGroup::LMDButton1Click() {
    if (!FExchange || !FMaskUsable)
        return;
    std::vector<TMaskExchange::TBlock> blocks;
    for (const TMaskRun& r : FMask.Runs())
        blocks.push_back({r.Address, r.Count, FMask.RunBytes(r)});
    FExchange->Start(TMaskExchange::stWriteMask, std::move(blocks));
}

// Changes the mask in memory. The device keeps its old one until the settings are written.
void TfrmUserGroup::LMDButton5Click() {
    FMask.FactoryReset();
    Repaint();
}

TMaskFileHead TfrmUserGroup::UnitHead() const {
    TMaskFileHead h;
    if (FUnit) {
        h.ModelName = FUnit->FModelName;
        h.HWVer = FUnit->FHWVer;
        h.SWVer = FUnit->FSWVer;
    }
    return h;
}

// Returns true without asking when the file's head suits the unit. Otherwise the user's choice is
// the result, and false means that the callers leave the current state as it is.
bool TfrmUserGroup::AskOtherModel(const TMaskFileHead& head) {
    const TMaskFileHead unit = UnitHead();
    if (!OtherModel(head.ModelName, head.HWVer, head.SWVer, unit.ModelName, unit.HWVer, unit.SWVer))
        return true;
    const std::string text = Text(92, "The file belongs to another model or version:") + "<br>" +
                             head.ModelName + " (HW " + std::to_string(head.HWVer) + ", SW " +
                             std::to_string(head.SWVer) + ")<br>" + Text(93, "The unit: ") + unit.ModelName +
                             " (HW " + std::to_string(unit.HWVer) + ", SW " + std::to_string(unit.SWVer) +
                             ")<br>" + Text(94, "Open it anyway?");
    return MsgBoxOkCancel(text, Text(53, "Open"), Text(24, "Cancel"), 1, 0);
}

bool TfrmUserGroup::SaveMask(const std::string& path, std::string* error) {
    std::vector<bool> hide;
    // Stores one flag per entry in model order, without names, so OpenMask can match them by
    // position alone.
    for (int i = 0; i < FMask.EntryCount(); ++i)
        hide.push_back(FMask.Entry(i)->Hide != 0);
    std::string why;
    const bool ok = TMaskFile::WriteMask(path, UnitHead(), hide, why);
    if (!ok && error)
        *error = why;
    return ok;
}

// Applies a file to the mask in memory. It returns false both for a read failure, with the reason
// in error, and for a refusal by the user, with error left untouched, so that the caller can stay
// silent in the second case.
bool TfrmUserGroup::OpenMask(const std::string& path, std::string* error) {
    TMaskFileData data;
    std::string why;
    if (!TMaskFile::ReadMask(path, data, why)) {
        if (error)
            *error = why;
        return false;
    }
    // Checked before the model question, so the user is not asked about a file that would change
    // nothing.
    if (!data.HasItems)
        return true; // nothing to apply
    if (!AskOtherModel(data.Head))
        return false;
    // The shorter side decides. With 40 flags in the file and 32 entries in the model, 32 are
    // applied and 8 are reported in the trace. With fewer flags than entries, the remaining
    // entries keep their state.
    const int n = std::min(static_cast<int>(data.Hide.size()), FMask.EntryCount());
    if (static_cast<int>(data.Hide.size()) > n)
        QV_TRACE(2, "TfrmUserGroup::LMDButton3Click",
                 "%s : %d Item elements beyond the model's %d entries are ignored", path.c_str(),
                 int(data.Hide.size()) - n, n);
    for (int i = 0; i < n; ++i)
        FMask.SetHide(i, data.Hide[static_cast<size_t>(i)], true);
    Repaint();
    return true;
}

void TfrmUserGroup::LMDButton4Click() {
    const TFileChoice c =
        AskFile(this, true, DialogFilters(Text(56, "Mask File(*.msk)|*.msk")), QStringLiteral("msk"));
    std::string why;
    // An empty path means that no file was chosen, so nothing is saved and no message appears.
    if (!c.Path.isEmpty() && !SaveMask(c.Path.toStdString(), &why))
        ShowMsgBox(why, Text(23, "OK"));
}

void TfrmUserGroup::LMDButton3Click() {
    const TFileChoice c =
        AskFile(this, false, DialogFilters(Text(56, "Mask File(*.msk)|*.msk")), QStringLiteral("msk"));
    std::string why;
    // The extra test for an empty reason separates a refused file, which needs no message, from
    // one that could not be read.
    if (!c.Path.isEmpty() && !OpenMask(c.Path.toStdString(), &why) && !why.empty())
        ShowMsgBox(Text(88, "The file cannot be opened:") + "<br>" + why, Text(23, "OK"));
}

// ---- user-group page ----

bool TfrmUserGroup::AddUserItem(int group, int row) {
    int index = -1;
    const TMBUserGroupList* e = FUsers.Groups().Item(row, group, &index);
    if (!e || e->Type == 0 || !FUsers.Add(index))
        return false;
    FUserList->Reset();
    Repaint();
    return true;
}

bool TfrmUserGroup::RemoveUserItem(int pos) {
    if (!FUsers.Remove(pos))
        return false;
    // Positions behind the removed row shift up by one, so the old highlight would mark a
    // different entry.
    FPressedList = -1;
    FUserList->Reset();
    Repaint();
    return true;
}

// Move returns the position to show afterwards. The reset clears the view's current index, so it
// is set again from that result, which lets the user press the button repeatedly to carry the same
// entry further.
void TfrmUserGroup::MoveUserItem(bool up) {
    const int pos = vstUserGroup->currentIndex().row();
    const int to = FUsers.Move(pos, up);
    FUserList->Reset();
    vstUserGroup->setCurrentIndex(FUserList->index(to, 0));
    FPressedList = to;
    Repaint();
}

void TfrmUserGroup::btnWriteConfigClick() {
    if (!FExchange || !FUserUsable)
        return;
    // Sends one block that starts at the model's start address and covers the full register count,
    // the same range that StartUserRead asks for.
    FExchange->Start(TMaskExchange::stWriteUser,
                     {{FModel->UserGroupStart, FUsers.Registers(), FUsers.Block()}});
}

void TfrmUserGroup::ResetUserGroup() {
    FUsers.Reset();
    FUserList->Reset();
    Repaint();
}

// Writes the entry values in list order, so the order chosen by the user is kept in the file. The
// list must hold valid entry indexes, as each one is dereferenced without a test.
bool TfrmUserGroup::SaveUserGroup(const std::string& path, std::string* error) {
    std::vector<int32_t> codes;
    for (int i : FUsers.List())
        codes.push_back(FUsers.Entry(i)->Value);
    std::string why;
    const bool ok = TMaskFile::WriteUserGroup(path, UnitHead(), codes, why);
    if (!ok && error)
        *error = why;
    return ok;
}

bool TfrmUserGroup::OpenUserGroup(const std::string& path, std::string* error) {
    TUserGroupFileData data;
    std::string why;
    if (!TMaskFile::ReadUserGroup(path, data, why)) {
        if (error)
            *error = why;
        return false;
    }
    if (!AskOtherModel(data.Head))
        return false;
    // The result is the number of codes that found no room. Opening still counts as successful
    // then, and the number is shown in the problem line instead of an error box.
    const int left = FUsers.SetCodes(data.Codes);
    FUserList->Reset();
    Repaint();
    if (left > 0)
        ShowProblem(Text(95, "Entries beyond the user group's registers were left out:") + " " +
                    std::to_string(left));
    return true;
}

void TfrmUserGroup::btnSaveClick() {
    const TFileChoice c =
        AskFile(this, true, DialogFilters(Text(57, "User Group File(*.pau)|*.pau")), QStringLiteral("pau"));
    std::string why;
    if (!c.Path.isEmpty() && !SaveUserGroup(c.Path.toStdString(), &why))
        ShowMsgBox(why, Text(23, "OK"));
}

void TfrmUserGroup::LMDButton10Click() {
    const TFileChoice c =
        AskFile(this, false, DialogFilters(Text(57, "User Group File(*.pau)|*.pau")), QStringLiteral("pau"));
    std::string why;
    if (!c.Path.isEmpty() && !OpenUserGroup(c.Path.toStdString(), &why) && !why.empty())
        ShowMsgBox(Text(88, "The file cannot be opened:") + "<br>" + why, Text(23, "OK"));
}

// Handles the presses that the views do not report in the needed form. Returning true ends the
// event here, while falling through to the base class lets the view go on with its own handling.
bool TfrmUserGroup::eventFilter(QObject* watched, QEvent* e) {
    if (watched == vstMask->viewport() && e->type() == QEvent::MouseButtonPress) {
        const QModelIndex i = vstMask->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (i.isValid())
            PressMask(i.column() / 2, i.row());
        // The press is swallowed even outside a cell, so the mask view sets no selection or
        // current cell of its own.
        return true;
    }
    if (watched == vstUser->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const QModelIndex i = vstUser->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        // Recorded on release and passed on, so that current cell and double click keep working in
        // this grid. A click beside the cells resets the highlight to a default cell.
        FPressedUser = i.isValid() ? TCell{i.column() / 2, i.row()} : TCell{};
        Repaint();
    }
    if (watched == vstUser && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        const QModelIndex i = vstUser->currentIndex();
        if (i.isValid() && i.row() >= 2)
            AddUserItem(i.column() / 2, i.row() - 2);
        // Consumed on the header and spacer rows too, so that space has no other effect in this
        // view.
        return true;
    }
    if (watched == vstUserGroup->viewport() && e->type() == QEvent::MouseButtonPress) {
        // An invalid index has row -1, so a click below the last entry clears the highlight. The
        // event goes on to the view, which needs it to set the current row that MoveUserItem
        // reads.
        FPressedList = vstUserGroup->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint()).row();
        Repaint();
    }
    return QDialog::eventFilter(watched, e);
}
