/*
 * Shows a tree of folders and project files from which the user opens, adds, groups, renames and
 * deletes entries. The model holds the rows and the list file; the handlers here take the focused
 * row, call the model, then move the focus and refresh the message line. The list is loaded again
 * on every show event, which also drops the selection and a search. The button commands that
 * change the list first ask CanChange, so a list that could not be read is left alone. A search
 * hides rows in the tree view only.
 */
#include "FormProjectList.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include "ClsGradient.h"
#include "ClsLocals.h"
#include "ClsProjectFile.h"
#include "ClsProjectListModel.h"
#include "ClsProjectListParts.h"
#include "ClsSearchBar.h"
#include "FormMsg.h"
#include "FormSetName.h"
#include "QVPaths.h"
#include "QVQString.h"

namespace {
// Built-in texts, used where the language list has no text. The position is the entry number
// passed to Text, so the order has to follow the tx constants.
const char* const ProjectListTexts[] = {
    "프로젝트 목록",
    "이름 변경",
    "폴더 추가",
    "추가",
    "삭제",
    "프로젝트 이름",
    "회사명",
    "담당자",
    "설명",
    "경로",
    "확인",
    "취소",
    "이름",
    "-",
    "선택한 항목을 삭제하시겠습니까?",
    "Refresh",
    "현재 프로젝트",
    "(unreadable)",
    "The project list cannot be read; it is not changed until it can be read again:",
};
} // namespace

TfrmProjectList::TfrmProjectList(QWidget* owner) : QWidget(owner), ImageList1(ProjectListPictures()) {
    // The default file chooser is the system's dialog. Cancelling it gives an empty list, on which
    // btnAddClick stops.
    ChooseFiles = [](QWidget* parent, const QString& title, const QString& filter) {
        std::vector<std::string> paths;
        for (const QString& f : QFileDialog::getOpenFileNames(parent, title, QString(), filter))
            paths.push_back(f.toStdString());
        return paths;
    };
    // The form comes first: ApplyTexts writes to the buttons, menu entries and model without
    // testing them for null.
    BuildForm();
    ApplyTexts();
}

TfrmProjectList::~TfrmProjectList() = default;

// The design text stands in when the entry lies beyond the list or is empty there: with three
// texts set, entry 5 gives the design text. A null design gives an empty string. Negative entries
// are not checked.
std::string TfrmProjectList::Text(int entry, const char* design) const {
    return entry < FTexts.count && !FTexts[entry].empty() ? FTexts[entry] : std::string(design ? design : "");
}

void TfrmProjectList::BuildForm() {
    setObjectName("frmProjectList");
    resize(900, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The search on a row of its own above the buttons: docked, the panel is narrower than both.
    auto* bar = new QWidget(this);
    auto* barRows = new QVBoxLayout(bar);
    barRows->setContentsMargins(2, 2, 2, 2);
    barRows->setSpacing(2);
    auto* barLayout = new QHBoxLayout;
    barLayout->setContentsMargins(0, 0, 0, 0);
    Panel2 = new TSearchBar(bar);
    Panel2->SetPlaceholder(QString::fromUtf8("라이브러리 검색"));
    edtSearch = Panel2->Edit();
    edtSearch->setObjectName("edtSearch");
    Panel2->OnSearch = [this](const QString& text) { ApplySearch(text); };
    Panel2->OnErased = [this] {
        EndSearch();
        vst->setFocus();
    };
    // Unlike erasing the text, Escape also clears the selection, which switches the row buttons
    // off through SelectionChanged.
    Panel2->OnEscape = [this] {
        vst->selectionModel()->clear();
        EndSearch();
    };
    // sendEvent delivers the key before it returns, so the event can live on the stack. It carries
    // no Ctrl modifier, so eventFilter lets it through to the tree and does not take it for a
    // reorder.
    Panel2->OnKey = [this](int key) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) { // the selection moves while the user types
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(vst, &press);
        }
    };
    barRows->addWidget(Panel2);
    barRows->addLayout(barLayout);
    // The click handler is captured by value, because the connection outlives this call; the
    // button pointer is taken by reference so that the member gets set.
    const auto button = [&](QPushButton*& b, const char* name, void (TfrmProjectList::*click)()) {
        b = new QPushButton(bar);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        barLayout->addWidget(b);
    };
    button(btnAddFolder, "btnAddFolder", &TfrmProjectList::btnAddFolderClick);
    button(btnSetName, "btnSetName", &TfrmProjectList::btnSetNameClick);
    button(btnAdd, "btnAdd", &TfrmProjectList::btnAddClick);
    button(btnDel, "btnDel", &TfrmProjectList::btnDelClick);
    button(btnAddPrj, "btnAddPrj", &TfrmProjectList::btnAddPrjClick);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    lblMessage = NewProjectListMessage(this);
    layout->addWidget(lblMessage);

    FModel = new TProjectListModel(this);
    FModel->SetImages(&ImageList1);
    vst = NewProjectListTree(this, FModel);
    vst->setRootIsDecorated(true);
    // A double click belongs to vstDblClick, so the tree must not open or close a folder on it
    // too.
    vst->setExpandsOnDoubleClick(false);
    // Two filters are needed: mouse presses arrive at the viewport, while the keys go to the tree
    // itself.
    vst->viewport()->installEventFilter(this);
    vst->installEventFilter(this);
    vst->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The selection model belongs to the model set on the tree. Setting another model later would
    // replace it, and this connection would be lost.
    connect(vst->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    connect(vst, &QTreeView::doubleClicked, this, [this] { vstDblClick(); });
    connect(vst, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowPopup(at); });
    layout->addWidget(vst, 1);

    Panel1 = new QWidget(this);
    auto* panelLayout = new QHBoxLayout(Panel1);
    btnOk = new QPushButton(Panel1);
    btnOk->setObjectName("btnOk");
    LMDButton2 = new QPushButton(Panel1);
    LMDButton2->setObjectName("LMDButton2");
    panelLayout->addStretch(1);
    panelLayout->addWidget(btnOk);
    panelLayout->addWidget(LMDButton2);
    Panel1->hide();
    layout->addWidget(Panel1);

    FPopup = new QMenu(this);
    FMenuAdd = FPopup->addAction("Add", this, [this] { btnAddClick(); });
    FMenuDel = FPopup->addAction("Del", this, [this] { btnDelClick(); });
    FMenuRefresh = FPopup->addAction(QIcon(ImageList1[6]), "Refresh", this, [this] { LoadList(); });
    FMenuRename = FPopup->addAction(QString::fromUtf8("이름 변경"), this, [this] { btnSetNameClick(); });
    // The entries copy the buttons' state each time the menu opens, so UpdateButtons remains the
    // one place that decides what is allowed.
    connect(FPopup, &QMenu::aboutToShow, this, [this] {
        FMenuAdd->setEnabled(btnAdd->isEnabled());
        FMenuDel->setEnabled(btnDel->isEnabled());
        FMenuRename->setEnabled(btnSetName->isEnabled());
        FMenuRefresh->setEnabled(true);
    });
    // Starts with no row selected, which switches off the commands that need one.
    UpdateButtons(nullptr);
}

void TfrmProjectList::SetLocals(const TTList<std::string>& texts) {
    FTexts.Clear();
    for (const std::string& t : texts)
        FTexts.Add(t);
    ApplyTexts();
}

void TfrmProjectList::ApplyTexts() {
    const auto t = [this](int entry) { return Q(Text(entry, ProjectListTexts[entry])); };
    setWindowTitle(t(txCaption));
    btnSetName->setText(t(txRename));
    btnAddFolder->setText(t(txAddFolder));
    btnAdd->setText(t(txAdd));
    btnDel->setText(t(txDelete));
    btnAddPrj->setText(t(txAddProject));
    btnOk->setText(t(txOk));
    LMDButton2->setText(t(txCancel));
    // Without a language text the placeholder set in BuildForm stays.
    if (FTexts.count > txColumnName && !FTexts[txColumnName].empty())
        Panel2->SetPlaceholder(t(txColumnName));
    // Add and Del keep their short design captions until the language list is long enough to hold
    // them; t alone would give the built-in button text instead.
    FMenuAdd->setText(FTexts.count > txAdd ? t(txAdd) : QStringLiteral("Add"));
    FMenuDel->setText(FTexts.count > txDelete ? t(txDelete) : QStringLiteral("Del"));
    FMenuRefresh->setText(t(txRefresh));
    FMenuRename->setText(t(txRename));
    // The first column has no header text. The order has to match the model's columns.
    FModel->SetHeaderTexts({"", t(txColumnName), t(txColumnDescription), t(txColumnCompany),
                            t(txColumnWorker), t(txColumnPath)});
    FModel->SetMissingText(Text(txMissingCompany, "-"), Text(txUnreadable, ProjectListTexts[txUnreadable]));
    ShowListState();
    vst->viewport()->update();
}

// Called after loading and after the list commands, so that an error of the last step shows up. A
// list that may be changed, or has no file yet, shows just the error or hides the line; otherwise
// the error is preceded by the notice that the list stays unchanged.
void TfrmProjectList::ShowListState() {
    if (FModel->CanChange() || FModel->FilePath().empty()) {
        lblMessage->setVisible(!FModel->Error().empty());
        lblMessage->setText(Q(FModel->Error()));
        return;
    }
    lblMessage->setText(Q(Text(txListError, ProjectListTexts[txListError]) + " " + FModel->Error()));
    lblMessage->show();
}

void TfrmProjectList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LoadList();
}

void TfrmProjectList::LoadList() {
    FModel->Load(DataFile(ListFile));
    vst->expandAll();
    ShowEverything();
    // Clearing also drops the current index, so FocusedRow finds no row until the user picks one.
    vst->selectionModel()->clear();
    btnOk->setEnabled(false);
    // The first row is selected, none is focused yet: the commands wait for a click.
    if (FModel->rowCount() > 0)
        vst->selectionModel()->select(FModel->index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The buttons are set for the first top-level row although it is only selected. Pressed now,
    // the commands that need a focused row return without doing anything.
    UpdateButtons(FModel->Root()->Children.empty() ? nullptr : FModel->Root()->Children.front().get());
    ShowListState();
}

// Goes by the current index and not by the selection; the two differ right after LoadList. Callers
// have to test for null.
TProjectListRow* TfrmProjectList::FocusedRow() const {
    return TProjectListModel::RowOf(vst->currentIndex());
}

// False without a project object, for a project that has no file name yet, and when its file is
// gone or the path is a folder.
bool TfrmProjectList::CurrentProjectExists() const {
    if (!ProjectFile || ProjectFile->FileName().empty())
        return false;
    return QFileInfo(Q(ProjectFile->FileName())).isFile();
}

void TfrmProjectList::UpdateButtons(TProjectListRow* selected) {
    const bool changes = FModel->CanChange();
    btnAddFolder->setEnabled(changes);
    // Without a row only adding a folder remains possible, and that only while the list may be
    // changed.
    if (!selected) {
        btnSetName->setEnabled(false);
        btnAdd->setEnabled(false);
        btnDel->setEnabled(false);
        btnAddPrj->setEnabled(false);
        return;
    }
    const bool folder = selected->Kind == TProjectListRow::rkFolder;
    btnSetName->setEnabled(changes && folder);
    btnAdd->setEnabled(changes);
    btnDel->setEnabled(changes);
    if (folder)
        btnAddPrj->setEnabled(changes && CurrentProjectExists());
    else if (!selected->Exists)
        btnAddPrj->setEnabled(false);
    // Only a project that exists and can be read sets the path. Selecting a folder or a missing
    // project keeps the previous one.
    if (!folder && selected->Exists && selected->Readable)
        FSelectedPath = selected->Path;
}

void TfrmProjectList::SelectionChanged() {
    const QModelIndexList rows = vst->selectionModel()->selectedRows();
    UpdateButtons(rows.isEmpty() ? nullptr : TProjectListModel::RowOf(rows.front()));
}

void TfrmProjectList::ClickRow(TProjectListRow* row) {
    if (!row) {
        vst->selectionModel()->clear();
        // The current index is reset along with the selection, or the commands would still act on
        // the old row through FocusedRow.
        vst->setCurrentIndex({});
        UpdateButtons(nullptr);
        return;
    }
    vst->setCurrentIndex(FModel->IndexOf(row));
    // Called directly because the row may be selected already, as the first one is after LoadList.
    // Focusing it then changes no selection, and SelectionChanged would not run.
    UpdateButtons(row);
}

void TfrmProjectList::ShowPopup(const QPoint& at) {
    FPopup->popup(vst->viewport()->mapToGlobal(at));
}

// Cancel and an empty name both come back as an empty string, and the callers treat both as no
// change. The caption is a text entry; start fills the edit field.
std::string TfrmProjectList::AskName(int caption, const std::string& start) {
    TfrmSetName dialog(this);
    dialog.setWindowTitle(Q(Text(caption, ProjectListTexts[caption])));
    dialog.btnOk->setText(Q(Text(txOk, ProjectListTexts[txOk])));
    dialog.btnCancel->setText(Q(Text(txCancel, ProjectListTexts[txCancel])));
    dialog.lblName->setText(Q(Text(txNameLabel, ProjectListTexts[txNameLabel])));
    dialog.edtName->setText(Q(start));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.edtName->text().toStdString();
}

void TfrmProjectList::btnAddFolderClick() {
    if (!FModel->CanChange())
        return;
    const std::string name = AskName(txAddFolder, {});
    if (name.empty())
        return;
    FModel->AddFolder(name);
    ShowListState();
}

void TfrmProjectList::btnSetNameClick() {
    TProjectListRow* row = FocusedRow();
    // Checked again here and not only on the button, since LoadList enables commands before any
    // row is focused.
    if (!row || row->Kind != TProjectListRow::rkFolder || !FModel->CanChange())
        return;
    const std::string name = AskName(txRename, row->Name);
    if (!name.empty())
        FModel->RenameFolder(row, name);
    ShowListState();
}

void TfrmProjectList::btnAddClick() {
    TProjectListRow* focused = FocusedRow();
    if (!focused || !FModel->CanChange())
        return;
    // The filter comes from the main texts if that list reaches the entry; a missing or empty text
    // falls back to the built-in filter.
    std::string filter =
        Locals && MainFileFilter < Locals->Texts(lsMain).count ? Locals->Text(lsMain, MainFileFilter) : "";
    if (filter.empty())
        filter = "Quorvista Project (*.qvp)";
    const std::vector<std::string> paths =
        ChooseFiles(this, Q(Text(txCaption, ProjectListTexts[txCaption])), Q(filter));
    if (paths.empty())
        return;
    // The focused row tells the model where the files go. The result may be empty, in which case
    // the focus stays where it is.
    const std::vector<TProjectListRow*> added = FModel->AddFiles(focused, paths);
    if (!added.empty()) {
        // The root has no row of its own to expand. Any other parent is opened so that the new
        // rows are visible, and the last one gets the focus.
        if (added.front()->Parent && added.front()->Parent != FModel->Root())
            vst->expand(FModel->IndexOf(added.front()->Parent));
        vst->setCurrentIndex(FModel->IndexOf(added.back()));
    }
    ShowListState();
}

void TfrmProjectList::btnAddPrjClick() {
    TProjectListRow* focused = FocusedRow();
    if (!focused || !CurrentProjectExists() || !FModel->CanChange())
        return;
    // The same path as adding by dialog, with the open project's file as the single entry, so
    // front is the only row expected back.
    const std::vector<TProjectListRow*> added = FModel->AddFiles(focused, {ProjectFile->FileName()});
    if (!added.empty()) {
        if (added.front()->Parent != FModel->Root())
            vst->expand(FModel->IndexOf(added.front()->Parent));
        vst->setCurrentIndex(FModel->IndexOf(added.front()));
    }
    ShowListState();
}

void TfrmProjectList::btnDelClick() {
    TProjectListRow* row = FocusedRow();
    if (!row || !FModel->CanChange())
        return;
    if (!MsgBoxOkCancel(Text(txDeleteAsk, ProjectListTexts[txDeleteAsk]), Text(txOk, ProjectListTexts[txOk]),
                        Text(txCancel, ProjectListTexts[txCancel]), 0, 0))
        return;
    // Parent and position are read before Delete, because the row must not be used afterwards.
    TProjectListRow* parent = row->Parent;
    const int at = row->Row();
    FModel->Delete(row);
    btnOk->setEnabled(false);
    // The focus goes to the sibling above: after deleting row 2 it is on row 1. After deleting row
    // 0 no row is focused, even if others follow, so a repeated Delete key does nothing.
    if (at > 0) {
        TProjectListRow* previous = parent->Children[static_cast<size_t>(at - 1)].get();
        vst->setCurrentIndex(FModel->IndexOf(previous));
        UpdateButtons(previous);
    } else {
        vst->setCurrentIndex({});
        btnDel->setEnabled(false);
    }
    ShowListState();
}

void TfrmProjectList::vstDblClick() {
    TProjectListRow* row = FocusedRow();
    // Folders, missing files and unreadable projects do not react to a double click.
    if (!row || row->Kind != TProjectListRow::rkProject || !row->Exists || !row->Readable)
        return;
    FSelectedPath = row->Path;
    if (OnOpenProject)
        OnOpenProject(row->Path, this);
    // Walks up the parents and hides the nearest dock panel only. A list that is not docked stays
    // open.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* panel = qobject_cast<QDockWidget*>(w)) {
            panel->hide();
            break;
        }
}

// Moves the selected row, focused or not, by step: -1 is up, 1 is down. The index is fetched anew
// after the move because the old one names the former position.
void TfrmProjectList::Reorder(int step) {
    const QModelIndexList rows = vst->selectionModel()->selectedRows();
    TProjectListRow* row = rows.isEmpty() ? nullptr : TProjectListModel::RowOf(rows.front());
    if (row && FModel->Move(row, step))
        vst->setCurrentIndex(FModel->IndexOf(row));
}

// ---- search

void TfrmProjectList::SetSearchText(const QString& text) {
    Panel2->BeginSearch();
    edtSearch->setText(text);
}

// The model marks the matching rows as Shown and the view hides the others. Updates are off
// meanwhile, so the tree is painted once and not for each row.
void TfrmProjectList::ApplySearch(const QString& text) {
    vst->setUpdatesEnabled(false);
    FModel->Search(text);
    for (TProjectListRow* row : FModel->AllRows()) {
        // The row number counts within its parent, so the parent's index has to go with it.
        // Folders are expanded to bring the matches inside them into view.
        vst->setRowHidden(row->Row(), FModel->IndexOf(row->Parent), !row->Shown);
        if (row->Kind == TProjectListRow::rkFolder)
            vst->expand(FModel->IndexOf(row));
    }
    vst->setUpdatesEnabled(true);
}

void TfrmProjectList::EndSearch() {
    ShowEverything();
}

// Hidden flags are kept by the tree view and not by the model, so an empty search alone would not
// bring the rows back; each one is shown again here.
void TfrmProjectList::ShowEverything() {
    FModel->Search({});
    vst->setUpdatesEnabled(false);
    for (TProjectListRow* row : FModel->AllRows())
        vst->setRowHidden(row->Row(), FModel->IndexOf(row->Parent), false);
    vst->expandAll();
    vst->setUpdatesEnabled(true);
}

bool TfrmProjectList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched == vst->viewport()) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QModelIndex at = vst->indexAt(press->position().toPoint());
        if (!at.isValid()) {
            // A press on the empty area drops selection and focus, and is consumed so that the
            // tree does not handle it as well.
            ClickRow(nullptr);
            return true;
        }
        if (press->button() == Qt::RightButton) {
            // The row under the pointer is focused before the context menu opens, so that the
            // menu's commands act on it. The press still goes on to the tree.
            ClickRow(TProjectListModel::RowOf(at));
            FMenuAdd->setEnabled(btnAdd->isEnabled());
            FMenuDel->setEnabled(btnDel->isEnabled());
            FMenuRename->setEnabled(btnSetName->isEnabled());
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl with Up or Down moves the row within the list; it has to be caught before the tree uses
    // the keys to move the focus.
    if ((key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        Reorder(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        btnDelClick();
        return true;
    }
    // Return only notes the path of an existing project and is consumed; opening is left to the
    // double click.
    if (watched == vst && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (TProjectListRow* row = FocusedRow();
            row && row->Kind == TProjectListRow::rkProject && row->Exists)
            FSelectedPath = row->Path;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
