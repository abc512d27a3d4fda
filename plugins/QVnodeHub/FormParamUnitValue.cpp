/*
 * Shows the values of one unit as a five-column table in a dialog and writes that table out.
 * SetUnitValue has TValueTable build the rows once into FRows; the model only borrows that vector,
 * and the delegate asks the model for the row record behind a cell. Because of this loan, FRows
 * may change only while the model is detached, which is what InitTable does first. An export
 * passes from the menu tag through ExportRows and ExportText to a TValueTable formatter and then
 * to the file, while the clipboard path formats FRows itself.
 */
#include "FormParamUnitValue.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <set>

#include "ClsDeviceUnit.h"
#include "ClsGradient.h"
#include "ClsToolFiles.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "NodeHubConst.h"

namespace NodeHub {

// The table's rows as a model of five columns; the row record rides in the user role.
class TValueTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Keeps the pointer, not a copy: the vector must outlive the model or be detached with
    // nullptr, which shows as an empty table.
    void SetRows(const std::vector<TValueTableRow>* rows) {
        beginResetModel();
        FRows = rows;
        endResetModel();
    }
    // Gives nullptr without rows or for a row out of range, such as the -1 of an invalid index, so
    // callers test the result instead of the index. The pointer holds until the vector changes.
    const TValueTableRow* RowAt(int row) const {
        return FRows && row >= 0 && row < static_cast<int>(FRows->size()) ? &(*FRows)[row] : nullptr;
    }
    // No rows below a valid parent: this keeps the tree view flat, one level deep.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !FRows ? 0 : static_cast<int>(FRows->size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override {
        const TValueTableRow* r = RowAt(index.row());
        if (!r)
            return {};
        // The column is not checked against Cells, so a row must carry an entry for columns 0 to
        // 4.
        if (role == Qt::DisplayRole)
            return QString::fromStdString(r->Cells[index.column()]);
        // Only the height counts, as SetUnitValue sets the column widths itself. A negative Height
        // means the default of 20 pixels; 0 is passed on as it is.
        if (role == Qt::SizeHintRole)
            return QSize(-1, r->Height >= 0 ? r->Height : 20);
        return {};
    }

private:
    const std::vector<TValueTableRow>* FRows = nullptr;
};

namespace {
constexpr QColor Navy(0x00, 0x00, 0x80);

// Paints the cells as the table's rows ask: banded title and heading rows, coloured values.
class TValueTableDelegate : public QStyledItemDelegate {
public:
    TValueTableDelegate(const TValueTableModel* model, QObject* parent)
        : QStyledItemDelegate(parent), FModel(model) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const TValueTableRow* r = FModel->RowAt(index.row());
        if (!r)
            return;
        const QRect cell = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // The background goes down first, because the selection tint, the text and the grid lines
        // are painted over it.
        if (r->Kind == TValueTableRow::rkTitle)
            DrawGradientRect(*p, QvColorValue(Qt::white), QvColorValue(QColor(128, 128, 128)), 1, cell);
        else if (r->Kind == TValueTableRow::rkHeading)
            DrawGradientRect(*p, QvColorValue(Qt::white), QvColorValue(QColor(192, 192, 192)), 1, cell);
        else
            p->fillRect(cell, Qt::white);
        // Alpha 60 of 255 lets the band or the white below show through, so a selected title row
        // can still be told from a value row.
        if (selected)
            p->fillRect(cell, QColor(0x33, 0x99, 0xFF, 60));
        QFont f(QString::fromLatin1("Tahoma")); // heap text: the font cache may outlive a plug-in
        f.setPixelSize(12);
        QColor ink = Navy;
        const int c = index.column();
        switch (r->Kind) {
        // These settings for column 1 take effect when the painting widget is not an item view;
        // with a view, the title branch further down sets its own font and pen.
        case TValueTableRow::rkTitle:
            if (c == 1) {
                f.setBold(true);
                f.setPixelSize(20);
                ink = Qt::white;
            }
            break;
        case TValueTableRow::rkHeading:
            f.setBold(true);
            break;
        // Grey text marks a row without a value; its first two columns are bold.
        case TValueTableRow::rkNoValue:
            ink = QColor(128, 128, 128);
            f.setBold(c <= 1);
            break;
        // Ordinary rows are bold up to column 2, and column 2, the value, is the green one.
        default:
            f.setBold(c <= 2);
            ink = c == 2 ? QColor(0, 128, 0) : QColor(Qt::black);
            break;
        }
        p->save();
        p->setFont(f);
        p->setPen(ink);
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Each cell from column 1 on draws the whole title from the same origin and shows just its
        // own slice. With the widths 40 and 200 and no scrolling, the text starts at x = 44 and
        // the cell of column 2 shows what falls right of x = 240. Column 0 takes the other branch
        // and draws its own text.
        if (r->Kind == TValueTableRow::rkTitle && c >= 1 && view) {
            // The title runs on over the cells right of its own.
            const QRect own = view->visualRect(index.sibling(index.row(), 1));
            const QString title = index.sibling(index.row(), 1).data().toString();
            QFont big = f;
            big.setBold(true);
            big.setPixelSize(20);
            p->setFont(big);
            p->setPen(Qt::white);
            // Without the clip each cell would paint the title over its neighbours, whose
            // backgrounds may be painted later and cut it off again.
            p->setClipRect(cell);
            p->drawText(QRect(own.left() + 4, cell.top(), view->viewport()->width(), cell.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
            p->setClipping(false);
        } else {
            p->drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        index.data().toString());
        }
        // Just the bottom and right edges are drawn; the neighbours above and to the left supply
        // the other two, so lines are not doubled.
        p->setPen(QColor(0xD0, 0xD0, 0xD0));
        p->drawLine(cell.bottomLeft(), cell.bottomRight());
        p->drawLine(cell.topRight(), cell.bottomRight());
        p->restore();
    }

private:
    const TValueTableModel* FModel;
};

// Filters and Suffixes are both indexed by the TExport tag, so their order must follow the enum:
// tag 2 (exHtml) takes the HTML filter and the suffix "html".
const char* const Filters[] = {"Text File(*.txt)|*.txt", "CSV File(*.csv)|*.csv", "HTML File(*.html)|*.html",
                               "RTF File(*.rtf)|*.rtf"};
const char* const Suffixes[] = {"txt", "csv", "html", "rtf"};
} // namespace
} // namespace NodeHub

using namespace NodeHub;

TfrmParamUnitValue::TfrmParamUnitValue(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmParamUnitValue"));
    setWindowTitle(QStringLiteral("Parameter Value"));
    resize(660, 640);
    FModel = new TValueTableModel(this);
    vst = new QTreeView(this);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setModel(FModel);
    vst->setRootIsDecorated(false);
    vst->setItemsExpandable(false);
    // Rows have their own heights from the size hint role; uniform heights would give them all the
    // height of one row.
    vst->setUniformRowHeights(false);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setItemDelegate(new TValueTableDelegate(FModel, vst));
    vst->setHeaderHidden(true);
    // The filter sees the view's keys before the view does, which eventFilter needs to replace the
    // built-in Ctrl+C.
    vst->installEventFilter(this);
    vst->setStyleSheet(QStringLiteral("QTreeView { background: white; }"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Makes one export entry of the menu. The tag is captured by value, since the parameter is
    // gone by the time the action fires.
    auto item = [this](const char* name, const char* caption, int tag) {
        QAction* a = PopupMenu1->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { txt1Click(tag); });
        return a;
    };
    txt1 = item("txt1", "*.txt", exText);
    c1 = item("c1", "*.csv", exCsv);
    html1 = item("html1", "*.html", exHtml);
    rtf1 = item("rtf1", "*.rtf", exRtf);
    PopupMenu1->addSeparator();
    Clipboard1 = PopupMenu1->addAction(QStringLiteral("Clipboard"));
    Clipboard1->setObjectName(QStringLiteral("Clipboard1"));
    connect(Clipboard1, &QAction::triggered, this, [this] { CopyToClipboard(false); });

    LMDSpeedButton1 = new QToolButton(this);
    LMDSpeedButton1->setObjectName(QStringLiteral("LMDSpeedButton1"));
    LMDSpeedButton1->setText(QStringLiteral("Save As"));
    LMDSpeedButton1->setMenu(PopupMenu1);
    LMDSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    LMDSpeedButton2 = new QToolButton(this);
    LMDSpeedButton2->setObjectName(QStringLiteral("LMDSpeedButton2"));
    LMDSpeedButton2->setText(QStringLiteral("Close"));
    connect(LMDSpeedButton2, &QToolButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(LMDSpeedButton1);
    buttons->addWidget(LMDSpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vst, 1);
    layout->addLayout(buttons);
}

TfrmParamUnitValue::~TfrmParamUnitValue() = default;

void TfrmParamUnitValue::SetLocals(TTList<std::string>* texts) {
    FTexts = texts;
    setWindowTitle(LangQText(texts, 31, "Save Parameter Value"));
    LMDSpeedButton1->setText(LangQText(texts, 9, "Save As"));
    LMDSpeedButton2->setText(LangQText(texts, 12, "Close"));
    Clipboard1->setText(LangQText(texts, NodeHub::txClipboard, "Clipboard"));
}

// The model lets go before the rows are cleared, so a repaint in between cannot reach destroyed
// records.
void TfrmParamUnitValue::InitTable() {
    FModel->SetRows(nullptr);
    FRows.clear();
}

// Takes a snapshot: later changes in the unit do not appear until this is called again. A null
// unit leaves the table empty. The widths add up to 640 pixels, which fits the initial window
// width of 660.
void TfrmParamUnitValue::SetUnitValue(TDeviceUnit* unit) {
    InitTable();
    FUnit = unit;
    if (unit)
        FRows = TValueTable::Build(*unit, TValueTable::Now());
    FModel->SetRows(&FRows);
    vst->setColumnWidth(0, 40);
    vst->setColumnWidth(1, 200);
    vst->setColumnWidth(2, 150);
    vst->setColumnWidth(3, 100);
    vst->setColumnWidth(4, 150);
}

// RTF drops the first two rows: of 10 rows it gets rows 2 to 9. A table of fewer than two rows is
// returned whole, which keeps the iterator arithmetic in range.
std::vector<TValueTableRow> TfrmParamUnitValue::ExportRows(int tag) const {
    if (tag == exRtf && FRows.size() >= 2) // without the title and the blank row below it
        return {FRows.begin() + 2, FRows.end()};
    return FRows;
}

// An unknown tag falls to the default and gives the same tab-separated text as exText.
std::string TfrmParamUnitValue::ExportText(int tag) const {
    const std::vector<TValueTableRow> rows = ExportRows(tag);
    switch (tag) {
    case exCsv:
        return TValueTable::ToText(rows, ',');
    case exHtml:
        return TValueTable::ToHtml(rows);
    case exRtf:
        return TValueTable::ToRtf(rows);
    default:
        return TValueTable::ToText(rows, '\t');
    }
}

bool TfrmParamUnitValue::SaveAs(int tag, const std::string& path, std::string* error) const {
    return SaveFileAtomic(path, ExportText(tag), error);
}

// The range test comes first because the tag indexes Filters and Suffixes. An empty path from the
// file dialog ends the export without a message; a failed save is both traced and shown.
void TfrmParamUnitValue::txt1Click(int tag) {
    if (tag < exText || tag > exRtf)
        return;
    const TFileChoice choice =
        AskFile(this, true, DialogFilters(Filters[tag]), QString::fromLatin1(Suffixes[tag]));
    if (choice.Path.isEmpty())
        return;
    std::string error;
    if (!SaveAs(tag, choice.Path.toStdString(), &error)) {
        QV_TRACE(2, "TfrmParamUnitValue::txt1Click", "%s", error.c_str());
        ShowMsgBox(error, "OK");
    }
}

// The set puts the picked rows into table order, whatever order they were selected in: picking 7,
// 3 and 5 copies 3, 5 and 7. Its row numbers index FRows directly, which holds as long as the
// model shows that same vector. The clipboard is cleared even when no row is selected.
void TfrmParamUnitValue::CopyToClipboard(bool selectedOnly) {
    std::vector<TValueTableRow> rows;
    if (selectedOnly) {
        std::set<int> picked;
        for (const QModelIndex& i : vst->selectionModel()->selectedRows())
            picked.insert(i.row());
        for (int r : picked)
            rows.push_back(FRows[static_cast<size_t>(r)]);
    } else {
        rows = FRows;
    }
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(TValueTable::ToText(rows, '\t')));
}

// Escape would make QDialog reject; here it ends with Accepted, the same result as the Close
// button.
void TfrmParamUnitValue::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        done(QDialog::Accepted);
        return;
    }
    QDialog::keyPressEvent(e);
}

// Ctrl+C copies the selected rows when C is released with Ctrl still held. The press is swallowed
// because the item view would otherwise answer it by copying the text of the current cell. The
// release is passed on to the base class after the copy.
bool TfrmParamUnitValue::eventFilter(QObject* watched, QEvent* e) {
    if (watched == vst && e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_C)
            CopyToClipboard(true);
    }
    if (watched == vst && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_C)
            return true; // the copy happens on release
    }
    return QDialog::eventFilter(watched, e);
}
