/*
 * Opens data files by extension, keeps what was read in Sources and lists each file with its
 * information lines in a one-column tree. OpenDataFile first turns away calls made during a
 * conversion and files already listed, then passes the path to one opener per format. An opener
 * that reads a source moves it into Sources and adds its node, and nothing is listed when a read
 * fails or is cancelled. The tree's nodes carry only texts and an identity, and that identity is
 * what the check for a repeated file compares.
 */
#include "FormDataFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "ClsFileNames.h"
#include "ClsH4lsReader.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "ClsLpxReader.h"
#include "ClsQdfReader.h"
#include "ClsReadProgress.h"
#include "ClsTrace.h"
#include "ClsTreeText.h"
#include "FormMsg.h"

namespace lens {

namespace {

QString QOf(const std::string& text) {
    return QString::fromStdString(text);
}

const QColor Navy(0, 0, 128);

} // namespace

TFileListModel::TFileListModel(QObject* parent) : TNodeTreeModel(1, parent) {
    SetHeader(0, QStringLiteral("파일"));
}

// The nodes' records are deleted through this class's FreeNodeData, which can be reached only
// until this destructor ends.
TFileListModel::~TFileListModel() {
    Clear();
}

void TFileListModel::FreeNodeData(void* data) {
    delete static_cast<TNodeFile*>(data);
}

QVariant TFileListModel::NodeData(const TTreeNode* node, int column, int role) const {
    const TNodeFile* record = Record<TNodeFile>(node);
    if (!record || column != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QOf(record->Caption);
    case Qt::ForegroundRole:
        return Navy;
    case Qt::FontRole:
        // Only the top-level rows, the files themselves, are bold; the information lines below
        // them keep the view's font.
        if (!node->Parent) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, 20);
    default:
        return {};
    }
}

TfrmDataFiles::TfrmDataFiles(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("frmDataFiles"));
    setWindowTitle(QStringLiteral("파일 리스트"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    outer->addWidget(Panel1);
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(3, 3, 3, 3);
    inner->setSpacing(0);
    pnlTop = new QWidget(Panel1);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* strip = new QHBoxLayout(pnlTop);
    strip->setContentsMargins(0, 0, 0, 0);
    btnDelete = new QPushButton(QStringLiteral("삭제"), pnlTop);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setEnabled(false);
    strip->addWidget(btnDelete);
    strip->addStretch();
    pnlTop->hide();
    inner->addWidget(pnlTop);

    vst = new TLensTreeView(Panel1);
    vst->setObjectName(QStringLiteral("vst"));
    Model = new TFileListModel(vst);
    vst->SetNodeModel(Model);
    vst->setIndentation(28);
    vst->setRootIsDecorated(true);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    vst->setFont(tahoma);
    QFont header = tahoma;
    header.setBold(true);
    vst->header()->setFont(header);
    vst->header()->resizeSection(0, 250);
    vst->setStyleSheet(QStringLiteral("QTreeView { color: navy; }"));
    // A drag over the list is taken; a drop changes nothing.
    vst->OnDragOver = [](TLensTreeView*) { return true; };
    vst->OnDragDrop = [](TLensTreeView*, TTreeNode*, TDropPlace) {};
    vst->installEventFilter(this);
    vst->viewport()->installEventFilter(this);
    inner->addWidget(vst);

    // A replaceable hook, called only when set. The default escapes the text first, so a less-than
    // sign in a file name or an error is not taken for markup.
    ShowMessage = [](const std::string& text) { ShowMsgBox(QOf(text).toHtmlEscaped().toStdString(), "OK"); };
    BuildPopupMenu();
}

TfrmDataFiles::~TfrmDataFiles() {
    Model->Clear();
    Sources.Clear();
}

void TfrmDataFiles::BuildPopupMenu() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // A null node stands for the whole tree.
    PopupMenu->addAction(QStringLiteral("Expand All"), this, [this] { ExpandAll(nullptr, true); });
    PopupMenu->addAction(QStringLiteral("Collapse All"), this, [this] { ExpandAll(nullptr, false); });
    PopupMenu->addAction(QStringLiteral("Copy Clipboard"), this, &TfrmDataFiles::CopyToClipboard);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as this view the position is in viewport coordinates, so it is the
    // viewport that maps it to the screen.
    connect(vst, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(vst->viewport()->mapToGlobal(pos)); });
}

void TfrmDataFiles::SetLocals(const TTList<std::string>& section) {
    FLocals.Clear();
    for (const std::string& text : section)
        FLocals.Add(text);
    if (const std::string* caption = TextAt(section, 0))
        setWindowTitle(QOf(*caption));
    if (const std::string* column = TextAt(section, 2))
        Model->SetHeader(0, QOf(*column));
}

// Looks at top-level nodes only, as the information lines below them have an empty identity. The
// match is exact, so both sides must come from the same identity function.
bool TfrmDataFiles::IsLoaded(const std::string& identity) const {
    for (const auto& node : Model->TopLevel())
        if (const TNodeFile* file = Record<TNodeFile>(node.get()); file && file->Identity == identity)
            return true;
    return false;
}

// Gives different spellings of one path the same text. The canonical path also resolves symbolic
// links but is empty for a file that does not exist; then the cleaned absolute path is used, which
// turns /data/./a/../x.qdf into /data/x.qdf.
std::string TfrmDataFiles::FileIdentity(const std::string& path) {
    const QFileInfo file(QOf(path));
    const QString canonical = file.canonicalFilePath();
    return (canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical).toStdString();
}

// Joins provider, server, port, database and table with line breaks, so that neighbouring parts
// cannot run together: ab and c stay different from a and bc. For an SQLite provider the database
// is a file, so its path is normalised like any other; an unknown provider has a negative index
// and its database name is used as given.
std::string TfrmDataFiles::DBIdentity(const TDBConnection& c, const std::string& table) {
    const int index = ProviderIndex(c.Provider);
    const bool file = index >= 0 && ProviderRow(index).Route == TProviderRoute::Sqlite;
    return c.Provider + "\n" + c.Server + "\n" + std::to_string(c.Port) + "\n" +
           (file ? FileIdentity(c.Database) : c.Database) + "\n" + table;
}

void TfrmDataFiles::Report(const std::string& text) {
    QV_TRACE(2, "TfrmDataFiles::OpenDataFile", "%s", text.c_str());
    if (ShowMessage)
        ShowMessage(text);
}

// The order of the checks matters to the result: a listed file gives SameFile before its extension
// is looked at, and an unknown extension gives Ignored without a message. Openers return true only
// when they have added a node.
TOpenResult TfrmDataFiles::OpenDataFile(const std::string& path) {
    // The progress dialog runs an event loop, so another open request can arrive in the middle of
    // a conversion; it is dropped here.
    if (FBusy)
        return TOpenResult::Ignored;
    if (IsLoaded(FileIdentity(path))) {
        if (ShowMessage)
            ShowMessage("Same File");
        return TOpenResult::SameFile;
    }
    // Lower case makes .QDF and .qdf choose the same reader.
    const std::string extension = QOf(ExtensionOf(path)).toLower().toStdString();
    bool listed = false;
    // Cleared for each file, or a cancelled conversion would make a later failure look like a
    // cancellation.
    FLastCancelled = false;
    try {
        if (extension == ".csv")
            listed = OpenCsvFile(path);
        else if (extension == ".qdf")
            listed = OpenQDFFile(path);
        else if (extension == ".lrd")
            listed = OpenLpxFile(path);
        else if (extension == ".h4d")
            listed = OpenH4LSFile(path);
        else
            return TOpenResult::Ignored;
    } catch (const std::exception& error) {
        // An exception goes to the trace only; the messages the user sees come from the openers
        // through Report.
        QV_TRACE(2, "TfrmDataFiles::OpenDataFile", "%s", error.what());
        listed = false;
    } catch (...) {
        listed = false; // dropped, as every exception that escapes a reader
    }
    if (listed)
        return TOpenResult::Listed;
    return FLastCancelled ? TOpenResult::Cancelled : TOpenResult::Failed;
}

// Reads nothing from the file and adds nothing to Sources: the node gets information lines that do
// not depend on the path.
bool TfrmDataFiles::OpenCsvFile(const std::string& path) {
    AddSourceNode(FileNameOf(path), FileIdentity(path), CsvInfoLines());
    return true;
}

// Probes the file first, since the layout decides how it is read. The current layout is read
// directly on this thread; any other goes through a conversion on a worker, with a progress dialog
// and the chance to cancel.
bool TfrmDataFiles::OpenQDFFile(const std::string& path) {
    FLastCancelled = false;
    const TQdfProbe probe = ProbeQDFFile(path);
    if (!probe.Ok()) {
        Report(probe.Error);
        return false;
    }
    TSourceRead read;
    if (probe.Layout == qdf::TLayout::Current) {
        read = ReadQDFFile(path);
    } else {
        // Set only around the conversion, the one read here during which events are still handled.
        FBusy = true;
        read = TReadProgress::Run(
            this, QOf("Converting " + FileNameOf(path) + " ..."),
            [&path](TReadControl& control) { return ReadQDFFile(path, &control); }, OnReadStep);
        FBusy = false;
    }
    // Tested before Ok so that a cancelled read ends quietly and is not reported as an error.
    if (read.Cancelled) {
        FLastCancelled = true;
        return false;
    }
    if (!read.Ok()) {
        Report(read.Error);
        return false;
    }
    // Taken before the move below empties read.Source. The object itself stays where it is, now
    // held by Sources, so the pointer still serves for the information lines.
    TChData_List* source = read.Source.HostData.get();
    Sources.Add(std::move(read.Source));
    AddSourceNode(FileNameOf(path), FileIdentity(path), QdfInfoLines(*source));
    // Damage does not refuse the file: what could be read is already listed when the message
    // appears.
    if (!read.Damage.empty())
        Report(read.Damage);
    return true;
}

bool TfrmDataFiles::OpenLpxFile(const std::string& path) {
    TSourceRead read = ReadLpxFile(path);
    if (!read.Ok())
        return false; // the recorder files report nothing
    // The lines are built before the source is moved away, because afterwards read.Source no
    // longer holds the file. A successful read has one of the two recorder kinds set.
    std::vector<TInfoLine> lines =
        read.Source.LPX160 ? LpxInfoLines(*read.Source.LPX160) : LpxInfoLines(*read.Source.LPX1600);
    Sources.Add(std::move(read.Source));
    AddSourceNode(FileNameOf(path), FileIdentity(path), lines);
    return true;
}

bool TfrmDataFiles::OpenH4LSFile(const std::string& path) {
    TSourceRead read = ReadH4LSFile(path);
    if (!read.Ok()) {
        Report(read.Error);
        return false;
    }
    // As with the recorder files, the lines must be taken before the move.
    std::vector<TInfoLine> lines = H4lsInfoLines(*read.Source.H4LS);
    Sources.Add(std::move(read.Source));
    AddSourceNode(FileNameOf(path), FileIdentity(path), lines);
    return true;
}

TTreeNode* TfrmDataFiles::AddSourceNode(const std::string& caption, const std::string& identity,
                                        const std::vector<TInfoLine>& lines) {
    TTreeNode* node = Model->AddChild(nullptr, new TNodeFile{caption, identity});
    AddLines(node, lines);
    vst->viewport()->update();
    return node;
}

// Calls itself for the children of each line, so the tree takes the nesting of the lines; a line
// without children ends the descent. The empty identity keeps these nodes out of IsLoaded's
// matches.
void TfrmDataFiles::AddLines(TTreeNode* parent, const std::vector<TInfoLine>& lines) {
    for (const TInfoLine& line : lines)
        AddLines(Model->AddChild(parent, new TNodeFile{line.Text, {}}), line.Children);
}

// Nodes are built from texts, not from pointers to sources, so the tree can outlast Sources for a
// moment. With the nodes gone, the same files can be opened again.
void TfrmDataFiles::ClearAll() {
    Sources.Clear();
    Model->Clear();
#ifdef __GLIBC__
    // The headers and records of the closed sources were many small blocks: their pages go back to
    // the system now, not at the program's end.
    malloc_trim(0);
#endif
}

// Changes everything below the node but not the node itself; null starts at the top level.
// Collapsing also reaches the inner levels, so a file reopened by hand shows its branches closed.
void TfrmDataFiles::ExpandAll(TTreeNode* node, bool expand) {
    const auto& children = node ? node->Children : Model->TopLevel();
    for (const auto& child : children) {
        vst->setExpanded(Model->IndexOf(child.get()), expand);
        ExpandAll(child.get(), expand);
    }
}

std::string TfrmDataFiles::ClipboardText() const {
    return TreeText(*Model);
}

void TfrmDataFiles::CopyToClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QOf(ClipboardText()));
}

bool TfrmDataFiles::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Takes Ctrl+C and also Ctrl with 3 on the keypad; a 3 from the main row lacks the keypad
        // modifier and passes through. Returning true keeps the view from copying just its current
        // cell over the whole tree's text.
        if ((key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_C ||
             (key->key() == Qt::Key_3 && (key->modifiers() & Qt::KeypadModifier)))) {
            CopyToClipboard();
            return true;
        }
    }
    if (watched == vst->viewport() && event->type() == QEvent::Wheel && !vst->hasFocus())
        return true; // the wheel scrolls only the focused list
    return QWidget::eventFilter(watched, event);
}

} // namespace lens
