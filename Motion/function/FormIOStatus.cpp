/*
 * Shows a device's status signals as a tree, with names in the first column and one signal in each
 * further cell. The device builds the records into the tree, and the delegate paints from them
 * through CellText and CellItem, so a new link mark needs only a repaint. FColumns is shared by
 * the build, the cell lookup and the index sent with AlarmSwitch, so these must agree on its
 * value. Commands go out by double click or by the OFF/ON popup, in both cases only for a
 * switchable signal.
 */
#include "FormIOStatus.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "../device/ClsMotionBase.h"
#include "../device/ClsStatusRecords.h"
#include "ClsIOStatusTree.h"
#include "ClsMotionImages.h"
#include "ClsSpinEdit.h"
#include "ClsTrace.h"
#include "FormMsg.h"

namespace {
// Paints each cell from the window's records: captions, the signal's picture or short text.
class TStatusDelegate : public QStyledItemDelegate {
public:
    TStatusDelegate(TfrmIOStatus* form) : QStyledItemDelegate(form), FForm(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        o.text = FForm->CellText(index);
        const bool top = !index.parent().isValid();
        if (index.column() == 0) {
            o.font.setBold(true);
            o.palette.setColor(QPalette::Text, FForm->Live() ? QColor(Qt::yellow) : QColor(192, 192, 192));
            // Selected names keep the same colour, so the live state stays readable under the
            // highlight.
            o.palette.setColor(QPalette::HighlightedText, o.palette.color(QPalette::Text));
        } else if (index.column() == 1 && top) {
            o.palette.setColor(QPalette::Text, Qt::green);
        }
        const QString text = o.text;
        // The base call is left with background and selection only: the text is emptied, and the
        // invalid index keeps it from loading the model's text again. The text is then drawn by
        // hand below.
        o.text.clear();
        QStyledItemDelegate::paint(painter, o, QModelIndex());
        o.text = text;
        painter->save();
        painter->setClipRect(option.rect);
        painter->setPen(o.palette.color(QPalette::Text));
        painter->setFont(o.font);
        const QRect textBox = option.rect.adjusted(2, 0, -2, 0);
        painter->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, o.text);
        if (const TStat* item = FForm->CellItem(index)) {
            // Lies over the start of the text area; the six blanks CellText puts before a signal's
            // name leave the room for it.
            const QRect box(option.rect.left() + 2, option.rect.top() + 1, 16, option.rect.height() - 2);
            if (item->Kind == 1) {
                painter->setPen(Qt::black);
                painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                                  QString::fromStdString(item->Text));
            } else {
                const QPixmap p = StatusImage(StatusPictureIndex(FForm->Live(), item->Switchable, item->On));
                // Centres the 16-pixel picture: in a row 20 high the box is 18 high, so the
                // picture starts 2 pixels below the row's top and ends 2 above its bottom.
                painter->drawPixmap(box.left(), box.top() + (box.height() - 16) / 2, p);
            }
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), 20));
        return s;
    }

private:
    TfrmIOStatus* FForm;
};
} // namespace

TfrmIOStatus::TfrmIOStatus(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmIOStatus");
    setWindowTitle("I/O Status Grid");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    vst = new TIOStatusTree(this);
    vst->setObjectName("vst");
    QPalette grey = vst->palette();
    grey.setColor(QPalette::Base, QColor(0x80, 0x80, 0x80));
    grey.setColor(QPalette::AlternateBase, QColor(0x80, 0x80, 0x80));
    vst->setPalette(grey);
    vst->setItemDelegate(new TStatusDelegate(this));
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    box->addWidget(vst, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName("pnlMainTool");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    pnlCol = new QLabel("열", bar);
    pnlCol->setObjectName("pnlCol");
    edtCol = new TSpinEdit(bar, 1, 30, 15);
    edtCol->setObjectName("edtCol");
    pnlWidth = new QLabel("너비", bar);
    pnlWidth->setObjectName("pnlWidth");
    edtWidth = new TSpinEdit(bar, 30, 400, 100);
    edtWidth->setObjectName("edtWidth");
    for (TSpinEdit* e : {edtCol, edtWidth})
        e->setFixedWidth(60);
    row->addWidget(pnlCol);
    row->addWidget(edtCol);
    row->addSpacing(12);
    row->addWidget(pnlWidth);
    row->addWidget(edtWidth);
    row->addStretch(1);
    box->addWidget(bar);

    SwitchMenu = new QMenu(this);
    // The order matters, as SetEnabled finds OFF at position 0 and ON at 1. The tag is the value
    // later sent to AlarmSwitch.
    for (int tag : {0, 1}) {
        QAction* a = SwitchMenu->addAction(tag == 0 ? "OFF" : "ON");
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, a] { SwitchMenuClick(a); });
    }
    SetEnabled(false);

    connect(edtCol, &QLineEdit::textChanged, this, [this] { edtColChange(); });
    connect(edtWidth, &QLineEdit::textChanged, this, [this] { edtColChange(); });
    connect(vst, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { CellDoubleClick(i); });
    // Whoever fills the tree (the device, a language change), the columns fit its labels after.
    connect(vst->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (FFitPending)
            return;
        // A build can insert rows many times over. The first signal queues one fit and the others
        // return, so the columns are measured once, when control is back in the event loop.
        FFitPending = true;
        QTimer::singleShot(0, this, [this] {
            FFitPending = false;
            FitColumns();
        });
    });
    connect(vst->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) { FocusChanged(i); });
    connect(vst, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex i = vst->indexAt(at);
        if (i.isValid())
            vst->setCurrentIndex(i);
        // Called directly because currentChanged does not fire when the clicked cell was already
        // current, and a rebuild has reset FPopup in the meantime.
        FocusChanged(vst->currentIndex());
        if (FPopup)
            FPopup->popup(vst->viewport()->mapToGlobal(at));
    });
}

TfrmIOStatus::~TfrmIOStatus() {
    ReleaseTree();
}

void TfrmIOStatus::ReleaseTree() {
    vst->Clear();
    // The device's pointer is cleared only if it still refers to this tree. FTreeOwner is kept
    // apart from FDevice so that this still works after ClearDevice.
    if (FTreeOwner && FTreeOwner->m_StatusTree == vst)
        FTreeOwner->m_StatusTree = nullptr;
    FTreeOwner = nullptr;
    FPopup = nullptr;
}

void TfrmIOStatus::Rebuild() {
    if (!FDevice)
        return;
    vst->setUpdatesEnabled(false);
    // Falls back to a width of 100 while the field holds no valid number.
    FDevice->BuildIOStatusView(FColumns, int(edtWidth->Value().value_or(100)));
    vst->setUpdatesEnabled(true);
    FPopup = nullptr;
}

void TfrmIOStatus::setMotionBase(TMotionBase* device) {
    QV_TRACE(0, "TfrmIOStatus::setMotionBase", "IO SetMotion Enter");
    vst->setUpdatesEnabled(false);
    FDevice = device;
    if (device) {
        // Another device's rows and its hold on the tree go before the new owner is set. The same
        // device is simply built again. With null, the rows and the owner stay.
        if (FTreeOwner != device)
            ReleaseTree();
        FTreeOwner = device;
        device->m_StatusTree = vst;
        device->BuildIOStatusView(FColumns, int(edtWidth->Value().value_or(100)));
    }
    vst->setUpdatesEnabled(true);
    FPopup = nullptr;
    if (device)
        device->WatchLink();
    ShowLink();
    QV_TRACE(0, "TfrmIOStatus::setMotionBase", "IO SetMotion OK");
}

void TfrmIOStatus::ClearDevice() {
    // Ends commands and updates but leaves the rows on show; the tree is taken from its owner by a
    // later setMotionBase or the destructor.
    FDevice = nullptr;
    SetEnabled(false);
}

void TfrmIOStatus::SetEnabled(bool enabled) {
    const QList<QAction*> items = SwitchMenu->actions();
    items[0]->setEnabled(enabled);
    items[1]->setEnabled(enabled);
    items[0]->setIcon(QIcon(StatusImage(enabled ? 4 : 5)));
    items[1]->setIcon(QIcon(StatusImage(enabled ? 6 : 7)));
}

void TfrmIOStatus::activate(bool active) {
    FActive = active;
    // The state text of the top rows depends on FActive and has to be drawn again.
    if (!active)
        vst->viewport()->update();
    SetEnabled(active);
}

void TfrmIOStatus::Update() {
    // The device is asked for signals only while the page is active; its link mark is checked
    // either way.
    if (FActive && FDevice)
        FDevice->IOUpdate();
    ShowLink();
}

void TfrmIOStatus::ShowLink() {
    const QString mark = FDevice ? QString::fromStdString(FDevice->LinkMarkText()) : QString();
    // Called on each update, so an unchanged mark returns before the repaint.
    if (mark == FLinkMark)
        return;
    FLinkMark = mark;
    vst->viewport()->update();
}

void TfrmIOStatus::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    FTexts = texts;
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    if (const QString t = Entry(texts, 18); !t.isEmpty())
        setWindowTitle(t);
    if (const QString t = Entry(texts, 401); !t.isEmpty())
        pnlCol->setText(t);
    if (const QString t = Entry(texts, 85); !t.isEmpty())
        pnlWidth->setText(t);
}

const TStat* TfrmIOStatus::CellItem(const QModelIndex& index) const {
    return StatusCellItem(TIOStatusTree::Record(index), index.column(), FColumns);
}

int TfrmIOStatus::CellIndex(const QModelIndex& index) const {
    const TStatusDisp* r = TIOStatusTree::Record(index);
    // Counts signals across the rows: with 15 columns, Row 2 and column 4 give 2 * 15 + 4 - 1 =
    // 33. Column 0 is no signal, so callers exclude it beforehand; -1 means no record.
    return r ? r->Row * FColumns + index.column() - 1 : -1;
}

QString TfrmIOStatus::CellText(const QModelIndex& index) const {
    const TStatusDisp* r = TIOStatusTree::Record(index);
    if (!r)
        return {};
    if (index.column() == 0) {
        QString text = QString::fromStdString(r->Name);
        // A link mark takes precedence over the active or inactive text.
        if (!index.parent().isValid())
            text += ": " + (FLinkMark.isEmpty() ? Entry(FTexts, FActive ? 41 : 42) : FLinkMark);
        return text;
    }
    const TStat* item = CellItem(index);
    return item ? "      " + QString::fromStdString(item->Name) : QString();
}

void TfrmIOStatus::CellDoubleClick(const QModelIndex& index) {
    if (!FDevice || index.column() == 0 || !vst->selectionModel()->isSelected(index.siblingAtColumn(0)))
        return;
    const TStat* item = CellItem(index);
    // Sends -1 where the menu sends 0 or 1.
    if (item && item->Switchable)
        FDevice->AlarmSwitch(CellIndex(index), TIOStatusTree::Record(index)->Group, -1);
}

void TfrmIOStatus::FocusChanged(const QModelIndex& index) {
    const TStat* item = index.isValid() && index.column() != 0 ? CellItem(index) : nullptr;
    // A null popup is what keeps the menu shut over names, empty cells and signals that cannot be
    // switched.
    FPopup = item && item->Switchable ? SwitchMenu : nullptr;
}

void TfrmIOStatus::SwitchMenuClick(QAction* item) {
    if (!FDevice)
        return;
    const QModelIndexList rows = vst->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The row comes from the selection and the column from the current cell; the signal where they
    // cross is checked again before the command goes out.
    const QModelIndex cell = rows.front().siblingAtColumn(vst->currentIndex().column());
    const TStat* stat = cell.column() != 0 ? CellItem(cell) : nullptr;
    if (stat && stat->Switchable)
        FDevice->AlarmSwitch(CellIndex(cell), TIOStatusTree::Record(cell)->Group, item->data().toInt());
}

void TfrmIOStatus::FitColumns() {
    QAbstractItemModel* model = vst->model();
    const QFontMetrics metrics(vst->font());
    // One slot per top-level column; column 0 is neither measured nor resized.
    std::vector<int> needed(size_t(std::max(0, model->columnCount())), 0);
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            for (int c = 1; c < model->columnCount(parent) && size_t(c) < needed.size(); ++c)
                needed[size_t(c)] = std::max(
                    needed[size_t(c)], metrics.horizontalAdvance(CellText(model->index(r, c, parent))) + 8);
            // Child rows hang under column 0, so the walk goes down there.
            walk(model->index(r, 0, parent));
        }
    };
    walk({});
    for (size_t c = 1; c < needed.size(); ++c)
        if (vst->columnWidth(int(c)) < needed[c])
            vst->setColumnWidth(int(c), needed[c]);
}

void TfrmIOStatus::edtColChange() {
    // A field without a valid number keeps the present count, and others are held within 1 to 30,
    // so 45 gives 30 and 0 gives 1. CellIndex multiplies by this count, so the rebuild follows at
    // once.
    FColumns = int(std::clamp<int64_t>(edtCol->Value().value_or(FColumns), 1, 30));
    Rebuild();
}

void TfrmIOStatus::SetOffline() {
    if (FDevice)
        FDevice->SetOffline();
}
