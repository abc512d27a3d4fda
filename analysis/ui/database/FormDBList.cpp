/*
 * Builds a two-level tree from database sources: SetDataList makes a root node for each source and
 * child nodes for its fields, and TDBListModel draws both through DBRecordOf. NodeKind 0 marks a
 * source row, and that one value decides colours, editing and who frees the record. An edited
 * alias goes through SetNodeText into the field record shared with the source, then out through
 * OnAliasEdited to OnAliasChanged. Because freeing a node reads its record, the list must be
 * cleared while the sources are still alive.
 */
#include "FormDBList.h"

#include <QEvent>
#include <QHeaderView>
#include <QVBoxLayout>

#include "ClsDBListCells.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"

namespace lens {

namespace {

// Indexed by column, in step with Widths. A new column needs an entry in both, since a missing
// initializer compiles silently as null here and as 0 there.
constexpr const char* Headers[DBListColumns] = {"번호",   "프로바이더", "서버",      "포트", "데이터베이스",
                                                "테이블", "필드",       "필드 타입", "설명"};
constexpr int Widths[DBListColumns] = {60, 90, 90, 50, 120, 100, 120, 80, 120};

} // namespace

TDBData_Info* DBRecordOf(const TTreeNode* node) {
    const TDAQData_Info* info = Record<TDAQData_Info>(node);
    return info ? info->DBRecord() : nullptr;
}

QString DBListHeader(int column) {
    return column >= 0 && column < DBListColumns ? QString::fromUtf8(Headers[column]) : QString();
}

TDBListModel::TDBListModel(QObject* parent) : TNodeTreeModel(DBListColumns, parent) {
    for (int i = 0; i < DBListColumns; ++i)
        SetHeader(i, DBListHeader(i));
}

// Clear has to run here: once the base destructor runs, virtual calls no longer reach this class's
// FreeNodeData.
TDBListModel::~TDBListModel() {
    Clear();
}

// NodeKind is read before anything is freed, and the record goes before info, which is the only
// way to reach it.
void TDBListModel::FreeNodeData(void* data) {
    auto* info = static_cast<TDAQData_Info*>(data);
    if (TDBData_Info* record = info ? info->DBRecord() : nullptr; record && record->NodeKind == 0)
        delete record; // a source row's header; field records stay with their source
    delete info;
}

QVariant TDBListModel::NodeData(const TTreeNode* node, int column, int role) const {
    const TDBData_Info* record = DBRecordOf(node);
    if (!record)
        return {};
    const bool sourceRow = record->NodeKind == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(DBListCell(*record, column, RowOf(node) + 1, false));
    case Qt::ForegroundRole:
        // On a source row columns 0 and 1 are red and column 2 onwards is navy; a field row is
        // navy throughout.
        return sourceRow && column <= 1 ? QColor(Qt::red) : QColor(0, 0, 128);
    case Qt::FontRole:
        if (!node->Parent) {
            QFont bold(QStringLiteral("Tahoma"));
            bold.setPixelSize(11);
            bold.setBold(true);
            return bold;
        }
        // With no font given, field rows fall back to the view's own Tahoma 11.
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, 20);
    default:
        return {};
    }
}

Qt::ItemFlags TDBListModel::NodeFlags(const TTreeNode* node) const {
    return TNodeTreeModel::NodeFlags(node) | Qt::ItemIsDragEnabled;
}

Qt::ItemFlags TDBListModel::CellFlags(const TTreeNode* node, int column) const {
    Qt::ItemFlags flags = NodeFlags(node);
    const TDBData_Info* record = DBRecordOf(node);
    if (column == DBAliasColumn && record && record->NodeKind != 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Writes straight into the source's field record, so no copying back is needed. The callback runs
// after the write and can already read the new alias.
bool TDBListModel::SetNodeText(TTreeNode* node, int column, const QString& text) {
    TDBData_Info* record = DBRecordOf(node);
    if (column != DBAliasColumn || !record || record->NodeKind == 0)
        return false; // a text typed on a source row is dropped
    record->Alias = text.toStdString();
    if (OnAliasEdited)
        OnAliasEdited();
    return true;
}

TfrmDBList::TfrmDBList(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("frmDBList"));
    setWindowTitle(QStringLiteral("DB 리스트"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    vst = new TLensTreeView(this);
    vst->setObjectName(QStringLiteral("vst"));
    Model = new TDBListModel(vst);
    // OnAliasChanged is looked up at each edit, so the owner may set it after construction.
    Model->OnAliasEdited = [this] {
        if (OnAliasChanged)
            OnAliasChanged(this);
    };
    vst->SetNodeModel(Model);
    vst->setIndentation(20);
    vst->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    vst->setFont(tahoma);
    QFont bold = tahoma;
    bold.setBold(true);
    vst->header()->setFont(bold);
    vst->header()->setStretchLastSection(false);
    // The header has sections only once a model is set, so the widths must follow SetNodeModel.
    for (int i = 0; i < DBListColumns; ++i)
        vst->header()->resizeSection(i, Widths[i]);
    // Drags go to the database windows; the list itself takes none.
    vst->OnDragOver = nullptr;
    // Qt delivers wheel events to the viewport, not the view, so the filter sits there.
    vst->viewport()->installEventFilter(this);
    layout->addWidget(vst);
}

TfrmDBList::~TfrmDBList() {
    Model->Clear();
}

void TfrmDBList::SetLocals(const TTList<std::string>& section) {
    if (const std::string* caption = TextAt(section, 0))
        setWindowTitle(QString::fromStdString(*caption));
    // A missing text leaves the header set by the model's constructor.
    for (int column = 0; column < DBListColumns; ++column)
        if (const std::string* text = TextAt(section, column + 1))
            Model->SetHeader(column, QString::fromStdString(*text));
}

void TfrmDBList::SetDataList(const TTList<TDAQData_List>& sources) {
    setUpdatesEnabled(false);
    for (const TDAQData_List& entry : sources) {
        if (entry.Type != stDatabase)
            continue;
        // The unchecked cast relies on the type test above.
        auto* source = static_cast<TDBData_List*>(entry.Object);
        if (source->Shown)
            continue;
        // The node takes over the released header, which FreeNodeData later deletes.
        TDBData_Info* header = DBSourceHeader(*source).release();
        TTreeNode* root = Model->AddChild(nullptr, new TDAQData_Info{stDatabase, header, source->Name});
        source->Shown = true;
        for (const auto& field : source->Fields)
            Model->AddChild(root, new TDAQData_Info{stDatabase, field.get(), field->SourceName});
        vst->setExpanded(Model->IndexOf(root), true);
    }
    setUpdatesEnabled(true);
}

void TfrmDBList::ClearList() {
    setUpdatesEnabled(false);
    Model->Clear();
    setUpdatesEnabled(true);
}

bool TfrmDBList::HasRows() const {
    return !Model->TopLevel().empty();
}

bool TfrmDBList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst->viewport() && event->type() == QEvent::Wheel && !vst->hasFocus())
        return true; // the wheel scrolls only the focused list
    return QWidget::eventFilter(watched, event);
}

} // namespace lens
