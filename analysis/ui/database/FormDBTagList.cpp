/*
 * Fills a dialog's tree from another tree's rows and gives back the field the user selects.
 * FillFrom walks the sources of the database list, keeps the fields that can serve as a time axis
 * and hangs the same record pointers on its own nodes, so the database list must keep those
 * records alive while they are shown here. The model turns a record into text, colours, font and
 * picture whenever the view asks. The OK button, a double click and the release of Enter all go
 * through btnOkClick, which lets SelectedField decide whether the dialog may close.
 */
#include "FormDBTagList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClsDBListCells.h"
#include "ClsLensImages.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "FormDBList.h"
#include "ClsWindowWidgets.h"

namespace lens {

TDBTagListModel::TDBTagListModel(QObject* parent) : TNodeTreeModel(DBListColumns, parent) {
    for (int i = 0; i < DBListColumns; ++i)
        SetHeader(i, DBListHeader(i));
}

// Clearing here, while the object is still a TDBTagListModel, lets virtual calls reach this
// class's empty FreeNodeData. Once the base destructor runs, the override is out of reach.
TDBTagListModel::~TDBTagListModel() {
    Clear();
}

QVariant TDBTagListModel::NodeData(const TTreeNode* node, int column, int role) const {
    const TDBData_Info* record = DBRecordOf(node);
    if (!record)
        return {};
    // Kind 0 marks a source row; every other kind is treated as a field.
    const bool sourceRow = record->NodeKind == 0;
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(DBListCell(*record, column, RowOf(node) + 1, true));
    case Qt::BackgroundRole:
        // Row indices start at 0, so under a source the second, fourth and later even-numbered
        // fields are filled.
        if (sourceRow || RowOf(node) % 2 == 1)
            return QColor(TfrmDBTagList::RowFill);
        return {};
    case Qt::ForegroundRole:
        // The && binds before the ?:, so only column 4 of a field row is dark red and all other
        // cells are navy.
        return !sourceRow && column == 4 ? QColor(128, 0, 0) : QColor(0, 0, 128);
    case Qt::FontRole:
        if (sourceRow) {
            QFont bold(QStringLiteral("Tahoma"));
            bold.setPixelSize(11);
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::DecorationRole:
        if (column != 0)
            return {};
        if (!sourceRow)
            return PickerImage(1);
        // The || binds before the ?:, so picture 2 goes to the very first top-level row alone and
        // later sources get picture 3.
        return PickerImage(node->Parent || RowOf(node) != 0 ? 3 : 2);
    case Qt::SizeHintRole:
        return QSize(-1, 20);
    default:
        return {};
    }
}

TfrmDBTagList::TfrmDBTagList(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmDBTagList"));
    setWindowTitle(QStringLiteral("DB Tag List"));
    auto* layout = new QVBoxLayout(this);
    vst = new TLensTreeView(this);
    vst->setObjectName(QStringLiteral("vst"));
    Model = new TDBTagListModel(vst);
    vst->SetNodeModel(Model);
    vst->setSelectionMode(QAbstractItemView::SingleSelection);
    vst->setDragEnabled(false);
    vst->setAcceptDrops(false);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst->setIndentation(18);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    vst->setFont(tahoma);
    vst->header()->setSectionsClickable(true);
    vst->header()->setSortIndicatorShown(true);
    // Section -1 leaves every header without an arrow until the first click, in step with
    // SortColumn's start value.
    vst->header()->setSortIndicator(-1, Qt::AscendingOrder);
    vst->header()->setStretchLastSection(true);
    const int widths[DBListColumns] = {70, 80, 80, 45, 110, 90, 110, 75, 80};
    for (int i = 0; i < DBListColumns; ++i)
        vst->header()->resizeSection(i, widths[i]);
    layout->addWidget(vst, 1);
    // OkCancelRow sets btnOk and btnCancel, so it has to run before the connects below use them.
    layout->addLayout(
        OkCancelRow(this, QStringLiteral("확  인"), QStringLiteral("취    소"), false, btnOk, btnCancel));
    resize(800, 420);

    connect(btnOk, &QPushButton::clicked, this, &TfrmDBTagList::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(vst, &QTreeView::doubleClicked, this, &TfrmDBTagList::btnOkClick);
    connect(vst->header(), &QHeaderView::sectionClicked, this, &TfrmDBTagList::vstHeaderClick);
}

TfrmDBTagList::~TfrmDBTagList() {
    // Model is a child of vst and both are deleted later as child objects. Detaching first keeps
    // the view from reacting to a model that is being emptied.
    vst->setModel(nullptr);
}

void TfrmDBTagList::setLocals(const TTList<std::string>& texts) {
    if (const std::string* caption = TextAt(texts, 63))
        setWindowTitle(QString::fromStdString(*caption));
    for (int column = 0; column < DBListColumns; ++column)
        if (const std::string* text = TextAt(texts, 64 + column))
            Model->SetHeader(column, QString::fromStdString(*text));
    if (const std::string* ok = TextAt(texts, 28))
        btnOk->setText(QString::fromStdString(*ok));
    if (const std::string* cancel = TextAt(texts, 29))
        btnCancel->setText(QString::fromStdString(*cancel));
}

// Rebuilds the tree from scratch on each call. A source without any time-axis field still gets its
// row, only without children.
void TfrmDBTagList::FillFrom(const TNodeTreeModel& databaseList) {
    Model->Clear();
    for (const auto& source : databaseList.TopLevel()) {
        const TDBData_Info* header = DBRecordOf(source.get());
        if (!header || header->NodeKind != 0)
            continue;
        // The node takes the same data pointer, not a copy, which is why this model must not free
        // it.
        TTreeNode* root = Model->AddChild(nullptr, source->Data);
        for (const auto& field : source->Children)
            if (const TDBData_Info* record = DBRecordOf(field.get());
                record && record->NodeKind != 0 && IsTimeAxisType(record->FieldType))
                Model->AddChild(root, field->Data);
        vst->setExpanded(Model->IndexOf(root), true);
    }
}

// The returned pointer is the database list's own record, so it is good only as long as that list
// keeps it.
TDAQData_Info* TfrmDBTagList::SelectedField() const {
    TTreeNode* node = vst->FirstSelected();
    const TDBData_Info* record = DBRecordOf(node);
    return record && record->NodeKind != 0 ? Record<TDAQData_Info>(node) : nullptr;
}

void TfrmDBTagList::btnOkClick() {
    if (SelectedField())
        accept();
}

// Clicking column 2 sorts ascending, clicking it again descending, and a click on column 4 then
// starts ascending again.
void TfrmDBTagList::vstHeaderClick(int column) {
    if (column == SortColumn)
        SortDirection = SortDirection == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else {
        SortColumn = column;
        SortDirection = Qt::AscendingOrder;
    }
    // The header can move its arrow by itself on a click, so it is set from the stored state to
    // agree with the order the rows get.
    vst->header()->setSortIndicator(SortColumn, SortDirection);
    Model->sort(SortColumn, SortDirection);
}

// Taking these presses here keeps QDialog from acting on them, as it would press the default
// button on Enter and reject on Esc before the key is released.
void TfrmDBTagList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept(); // acted on when released
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfrmDBTagList::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnOkClick();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyReleaseEvent(event);
    }
}

} // namespace lens
