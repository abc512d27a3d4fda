/*
 * Shows loaded sources as a tree of files and channels and supplies the selected channels to a
 * drag. SetDataList turns each source not yet marked as shown into nodes, whose TDAQData_Info
 * pairs a source type with a pointer to the object behind the row. Who frees that object depends
 * on the type: the model frees host channel objects, the form's two vectors hold the recorder
 * objects, and an H4LS file stays with its owner. Nodes therefore have to go before the vectors
 * are emptied, an order that both ClearList and the destructor keep.
 */
#include "FormDAQList.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ClsChannelCells.h"
#include "ClsLensLocals.h"
#include "ClsLensRoutines.h"
#include "ClsGridDelegate.h"
#include "ClsLensTreeView.h"
#include "ClsTreeText.h"

namespace lens {

namespace {

// One column's set-up. The position in Columns is the column index used by the model, the header
// and the cell texts.
struct TColumn {
    const char* Caption;
    int Width; // 0: the default
    Qt::Alignment Align;
    int Text; // language text that replaces the caption
};
// Text numbers do not simply follow the columns: column 9 takes text 12 and the last column, 12,
// takes text 11. Reordering rows here must go along with ChannelCell and PaintOf, which are given
// the same index.
const TColumn Columns[ChannelListColumns] = {
    {"번호", 100, Qt::AlignLeft, 1},      {"파일", 150, Qt::AlignLeft, 2},
    {"디바이스", 100, Qt::AlignLeft, 3},  {"주소", 70, Qt::AlignLeft, 4},
    {"소스", 110, Qt::AlignLeft, 5},      {"태그이름", 130, Qt::AlignLeft, 6},
    {"종류", 0, Qt::AlignHCenter, 7},     {"변수타입", 70, Qt::AlignLeft, 8},
    {"단위", 0, Qt::AlignHCenter, 9},     {"시작시간", 130, Qt::AlignLeft, 12},
    {"종료시간", 130, Qt::AlignLeft, 13}, {"기록시간", 100, Qt::AlignLeft, 14},
    {"설명", 200, Qt::AlignLeft, 11}};

// Splits a 0xRRGGBB value into its bytes, so 0xF4F3EA gives 244, 243, 234; bits above the lowest
// 24 are ignored.
QColor FromRgb(uint32_t rgb) {
    return QColor(int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255);
}

} // namespace

TDAQListModel::TDAQListModel(QObject* parent) : TNodeTreeModel(ChannelListColumns, parent) {
    for (int i = 0; i < ChannelListColumns; ++i)
        SetHeader(i, QString::fromUtf8(Columns[i].Caption));
}

// Has to clear in this destructor: FreeNodeData is virtual, and the base destructor could no
// longer reach the override that deletes the records.
TDAQListModel::~TDAQListModel() {
    Clear();
}

// Deletes the TDAQData_Info of every node, but the object behind it only for host data. The object
// goes first because its pointer is read from info.
void TDAQListModel::FreeNodeData(void* data) {
    auto* info = static_cast<TDAQData_Info*>(data);
    if (info && info->Type == stHostData)
        delete info->HostChannel(); // the node's copy; the records stay with the source
    delete info;
}

QVariant TDAQListModel::NodeData(const TTreeNode* node, int column, int role) const {
    const TDAQData_Info* info = Record<TDAQData_Info>(node);
    if (!info)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(ChannelCell(*info, column, RowOf(node) + 1));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Columns[column].Align | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // PaintOf is told whether the node is top-level and which column is drawn, so that colour,
        // weight and fill follow one set of rules.
        return PaintOf(*info, !node->Parent, column).RedText ? QColor(Qt::red) : QColor(0, 0, 128);
    case Qt::FontRole: {
        if (!PaintOf(*info, !node->Parent, column).Bold)
            return {};
        QFont bold(QStringLiteral("Verdana"));
        bold.setPixelSize(11);
        bold.setBold(true);
        return bold;
    }
    case Qt::BackgroundRole:
        if (PaintOf(*info, !node->Parent, column).Filled)
            return FromRgb(FileNodeFill);
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, 20);
    default:
        return {};
    }
}

// File nodes can be dragged as well as channels; DraggedChannels leaves them out when the drag is
// read.
Qt::ItemFlags TDAQListModel::NodeFlags(const TTreeNode* node) const {
    return TNodeTreeModel::NodeFlags(node) | Qt::ItemIsDragEnabled;
}

TfrmDAQList::TfrmDAQList(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("frmDAQList"));
    setWindowTitle(QStringLiteral("DAQ 리스트"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    vst = new TLensTreeView(this);
    vst->setObjectName(QStringLiteral("vst"));
    Model = new TDAQListModel(vst);
    vst->SetNodeModel(Model);
    vst->setIndentation(28);
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPixelSize(11);
    vst->setFont(verdana);
    QFont bold = verdana;
    bold.setBold(true);
    vst->header()->setFont(bold);
    vst->header()->setSectionsMovable(true);
    vst->header()->setStretchLastSection(false);
    for (int i = 0; i < ChannelListColumns; ++i) {
        // Width 0 leaves the section at the header's default size.
        if (Columns[i].Width > 0)
            vst->header()->resizeSection(i, Columns[i].Width);
    }
    // Grid lines and the selection colours of the list.
    vst->setItemDelegate(new TGridDelegate(vst));
    QPalette colours = vst->palette();
    colours.setColor(QPalette::Highlight, QColor(128, 128, 64));
    colours.setColor(QPalette::HighlightedText, QColor(0, 0, 128));
    colours.setColor(QPalette::Text, QColor(0, 0, 128));
    vst->setPalette(colours);
    // Both objects are watched because key presses arrive at the view itself and wheel events at
    // its viewport.
    vst->installEventFilter(this);
    vst->viewport()->installEventFilter(this);
    layout->addWidget(vst);
}

// The recorder vectors are destroyed right after this body, while vst and Model live on until the
// base class deletes its children. Clearing now leaves no node pointing at a freed object.
TfrmDAQList::~TfrmDAQList() {
    Model->Clear();
}

// Texts that are absent leave the built-in caption or header as it is.
void TfrmDAQList::SetLocals(const TTList<std::string>& section) {
    if (const std::string* caption = TextAt(section, 0))
        setWindowTitle(QString::fromStdString(*caption));
    for (int i = 0; i < ChannelListColumns; ++i)
        if (const std::string* text = TextAt(section, Columns[i].Text))
            Model->SetHeader(i, QString::fromStdString(*text));
}

// Adds one file node and, under it, a node for each channel in use. The nodes hold raw pointers to
// objects kept in the given vector, and the objects point at the file's own header, so the file
// must outlive them.
template <typename TData>
void TfrmDAQList::AddRecorder(TLpxDataFile<TData>& file, TSourceType type,
                              std::vector<std::unique_ptr<TLpxDataList<TData>>>& objects) {
    auto fileNode = std::make_unique<TLpxDataList<TData>>();
    fileNode->NodeKind = nkFile;
    fileNode->Path = file.Path;
    fileNode->Header = &file.Header;
    TTreeNode* parent = Model->AddChild(nullptr, new TDAQData_Info{type, fileNode.get(), file.Path});
    // Moving the unique_ptr passes on ownership but does not move the object, so the pointer
    // already stored in the node stays good.
    objects.push_back(std::move(fileNode));
    file.Shown = true;
    TDecodedTime start;
    DecodeSeconds2000(file.StartTime(), start);
    int slot = 0;
    for (int channel = 0; channel < file.Model().Channels; ++channel) {
        if (!file.Channel(channel).InUse)
            continue;
        auto node = std::make_unique<TLpxDataList<TData>>();
        node->NodeKind = nkChannel;
        node->Channel = channel;
        // Slot counts only the channels in use: with channels 0, 2 and 5 in use the slots are 0, 1
        // and 2, while Channel keeps the original number.
        node->Slot = slot++;
        const int32_t parts[6] = {start.Year, start.Month, start.Day, start.Hour, start.Minute, start.Second};
        std::copy(parts, parts + 6, node->StartTime);
        node->Header = &file.Header;
        node->Records = file.Records;
        node->Path = file.Path;
        Model->AddChild(parent, new TDAQData_Info{type, node.get(), file.Path});
        objects.push_back(std::move(node));
    }
    vst->setExpanded(Model->IndexOf(parent), true);
}

// Can be called again with a growing list, since a source whose Shown flag is set is passed over.
// Type must match the real class behind Object, as the casts rely on it alone. Painting is off
// until all nodes are in, so no half-built tree is drawn.
void TfrmDAQList::SetDataList(const TTList<TDAQData_List>& sources) {
    setUpdatesEnabled(false);
    for (const TDAQData_List& entry : sources) {
        switch (entry.Type) {
        case stHostData: {
            auto* source = static_cast<TChData_List*>(entry.Object);
            if (source->Shown)
                break;
            auto* fileNode = new TChData_Info;
            fileNode->NodeKind = nkFile;
            fileNode->Path = source->Path;
            TTreeNode* parent =
                Model->AddChild(nullptr, new TDAQData_Info{stHostData, fileNode, source->Path});
            source->Shown = true;
            for (const auto& channel : source->Channels) {
                // The node gets an object of its own, which FreeNodeData can delete without
                // touching the source's channel.
                auto* copy = new TChData_Info;
                copy->NodeKind = nkChannel;
                copy->Header = channel->Header;
                copy->Records = channel->Records;
                copy->Path = channel->Path;
                Model->AddChild(parent, new TDAQData_Info{stHostData, copy, source->Path});
            }
            vst->setExpanded(Model->IndexOf(parent), true);
            break;
        }
        case stH4LS: {
            auto* file = static_cast<TH4LS_FileList*>(entry.Object);
            if (file->Shown)
                break;
            file->Shown = true;
            // The file is a single row without children, so the file object itself is marked as
            // the channel. FreeNodeData later deletes only the TDAQData_Info around it.
            file->NodeKind = nkChannel;
            Model->AddChild(nullptr, new TDAQData_Info{stH4LS, file, file->Path});
            break;
        }
        case stLPX160: {
            auto* file = static_cast<TLPX160DataFile*>(entry.Object);
            if (!file->Shown)
                AddRecorder(*file, stLPX160, FLpx160Nodes);
            break;
        }
        case stLPX1600: {
            auto* file = static_cast<TLPX1600DataFile*>(entry.Object);
            if (!file->Shown)
                AddRecorder(*file, stLPX1600, FLpx1600Nodes);
            break;
        }
        default:
            break;
        }
    }
    setUpdatesEnabled(true);
}

// The model goes first because its recorder nodes point into the two vectors. The sources' Shown
// flags are not touched, so SetDataList adds a source again only once its flag has been reset.
void TfrmDAQList::ClearList() {
    setUpdatesEnabled(false);
    Model->Clear();
    FLpx160Nodes.clear();
    FLpx1600Nodes.clear();
    setUpdatesEnabled(true);
}

std::string TfrmDAQList::ClipboardText() const {
    return TreeText(*Model);
}

void TfrmDAQList::CopyToClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(ClipboardText()));
}

bool TfrmDAQList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_C) {
            CopyToClipboard();
            // Stops the key here; otherwise the view's own copy would replace the clipboard with
            // the text of the current cell.
            return true;
        }
    }
    if (watched == vst->viewport() && event->type() == QEvent::Wheel && !vst->hasFocus())
        return true; // the wheel scrolls only the focused list
    return QWidget::eventFilter(watched, event);
}

// A null source or a selection of file nodes only gives an empty vector. The pointers belong to
// the tree's nodes and end with them, so they must not be deleted or kept past a clearing of the
// list.
std::vector<TDAQData_Info*> DraggedChannels(const TLensTreeView* source) {
    std::vector<TDAQData_Info*> channels;
    if (!source)
        return channels;
    for (TTreeNode* node : source->SelectedNodes())
        if (auto* info = Record<TDAQData_Info>(node); info && info->IsChannel())
            channels.push_back(info);
    return channels;
}

} // namespace lens
