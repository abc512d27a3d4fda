/*
 * Shows the project list as a tree over a model loaded from the list file, with a button bar, a
 * message line and a Refresh menu. Showing the widget loads the list; buttons and keys then act on
 * the focused row and hand the edit to the model, after which focus, button states and message are
 * brought up to date. A double-click goes through a short timer to the handler given to
 * SetOpenProjectHandler. What the buttons allow depends on the current row, so code that changes
 * the focus must also let UpdateButtons run.
 */
#include "FormMotionPrjList.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>

#include "ClsProjectListModel.h"
#include "ClsProjectListParts.h"
#include "ClsVXProjectFile.h"
#include "FormMsg.h"
#include "QVQString.h"
#include "FormSetName.h"
#include "QVPaths.h"

namespace {
// Main text entries of the list.
enum : int {
    // The values index the text list copied by setLocals; Text falls back to the built-in wording
    // for them.
    mtAddTitle = 0,
    mtOk = 66,
    mtCancel = 67,
    mtCaption = 89,
    mtRename = 90,
    mtAddFolder = 91,
    mtAdd = 92,
    mtDelete = 93,
    // First of five consecutive column titles: setLocals reads 94 to 98, so 95 to 98 are taken
    // although they have no names here.
    mtFirstColumn = 94,
    mtRefresh = 99,
    mtFilter = 106,
    mtNameLabel = 120,
    mtDeleteAsk = 236,
    mtMissingCompany = 396,
};
} // namespace

TfrmMotionPrjList::TfrmMotionPrjList(QWidget* owner) : QWidget(owner), ImageList1(ProjectListPictures()) {
    setObjectName("frmMotionPrjList");
    setWindowTitle(QString::fromUtf8("프로젝트 목록"));
    resize(898, 493);
    // Can be replaced from outside. Cancelling the dialog gives an empty list, on which
    // btnAddClick stops.
    ChooseFiles = [](QWidget* parent, const QString& title, const QString& filter) {
        std::vector<std::string> paths;
        for (const QString& f : QFileDialog::getOpenFileNames(parent, title, QString(), filter))
            paths.push_back(f.toStdString());
        return paths;
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName("Panel2");
    bar->setFixedHeight(25);
    bar->setStyleSheet(
        "#Panel2 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 silver); }"
        " QPushButton { font-weight: bold; border: 0; padding: 2px 6px; }"
        " QPushButton:hover { color: red; }");
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(2, 0, 2, 0);
    buttons->setSpacing(2);
    const auto button = [&](QPushButton*& b, const char* name, const char* caption,
                            void (TfrmMotionPrjList::*click)()) {
        b = new QPushButton(QString::fromUtf8(caption), bar);
        b->setObjectName(name);
        b->setMinimumWidth(73);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The handler is captured by value because the parameter is gone once the helper returns;
        // a reference would dangle at the first click.
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        buttons->addWidget(b);
    };
    button(btnAddFolder, "btnAddFolder", "폴더 추가", &TfrmMotionPrjList::btnAddFolderClick);
    button(btnSetName, "btnSetName", "이름 변경", &TfrmMotionPrjList::btnSetNameClick);
    button(btnAdd, "btnAdd", "추가", &TfrmMotionPrjList::btnAddClick);
    button(btnDel, "btnDel", "삭제", &TfrmMotionPrjList::btnDelClick);
    button(btnAddPrj, "btnAddPrj", "현재 프로젝트", &TfrmMotionPrjList::btnAddPrjClick);
    button(btnDn, "btnDn", "▼", &TfrmMotionPrjList::btnDnClick);
    button(btnUp, "btnUp", "▲", &TfrmMotionPrjList::btnUpClick);
    btnAddPrj->setVisible(false);
    btnAddPrj->setEnabled(false);
    // UpdateButtons enables and disables the arrow buttons but does not show them; a row is moved
    // with Ctrl+Up and Ctrl+Down in keyPressEvent.
    btnDn->setVisible(false);
    btnUp->setVisible(false);
    buttons->addStretch(1);
    layout->addWidget(bar);

    lblMessage = NewProjectListMessage(this);
    layout->addWidget(lblMessage);

    FModel = new TProjectListModel(this);
    FModel->SetGeneralBelowRoot(true);
    FModel->SetMissingListRoot(TVXProjectFile::RootName);
    FModel->SetImages(&ImageList1);
    vst = NewProjectListTree(this, FModel);
    vst->setIndentation(14);
    vst->setStyleSheet("QTreeView { font-family: Verdana; color: navy; }"
                       " QHeaderView::section { font-weight: bold; color: navy; }");
    // Both objects are filtered because Qt delivers an item view's mouse presses to its viewport
    // and its key presses to the view itself.
    vst->viewport()->installEventFilter(this);
    vst->installEventFilter(this);
    vst->header()->setSectionsMovable(true);
    // The connection belongs to the present selection model. Giving the view another model would
    // create a new one, and the buttons would no longer follow the focus.
    connect(vst->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateButtons(FocusedRow()); });
    connect(vst, &QTreeView::doubleClicked, this, [this] { vstDblClick(); });
    layout->addWidget(vst, 1);

    FPopup = new QMenu(this);
    FRefresh = FPopup->addAction(QIcon(ImageList1[6]), "Refresh", this, [this] { LoadProjectList(); });
    connect(vst, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FPopup->popup(vst->viewport()->mapToGlobal(at)); });

    TimerLoad = new QTimer(this);
    TimerLoad->setSingleShot(true);
    TimerLoad->setInterval(10);
    connect(TimerLoad, &QTimer::timeout, this, [this] { TimerLoadTimer(); });
    UpdateButtons(nullptr);
}

// Nothing is deleted by hand: the model, the menu and the timer are created with this widget as
// parent, and Qt deletes them with it.
TfrmMotionPrjList::~TfrmMotionPrjList() = default;

// With 50 entries loaded, entry 66 gives the design text; with 100 it gives the loaded text unless
// that is empty. Before setLocals has run, the design text is the result throughout.
std::string TfrmMotionPrjList::Text(int entry, const char* design) const {
    return entry < FTexts.count && !FTexts[entry].empty() ? FTexts[entry] : std::string(design);
}

void TfrmMotionPrjList::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    if (!texts)
        return;
    // The texts are copied, so dialogs opened later do not depend on the caller's list.
    FTexts.Clear();
    for (const std::string& t : *texts)
        FTexts.Add(t);
    FFontName = fontName;
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    setWindowTitle(Q(Text(mtCaption, "프로젝트 목록")));
    btnSetName->setText(Q(Text(mtRename, "이름 변경")));
    btnAddFolder->setText(Q(Text(mtAddFolder, "폴더 추가")));
    btnAdd->setText(Q(Text(mtAdd, "추가")));
    btnDel->setText(Q(Text(mtDelete, "삭제")));
    const char* design[] = {"프로젝트 이름", "설명", "회사명", "담당자", "경로"};
    // The first title stays empty, so six strings result: i = 0 puts entry 94 at position 1, i = 4
    // puts entry 98 at position 5.
    QStringList titles{QString()};
    for (int i = 0; i < 5; ++i)
        titles << Q(Text(mtFirstColumn + i, design[i]));
    FModel->SetHeaderTexts(titles);
    FRefresh->setText(Q(Text(mtRefresh, "Refresh")));
    FModel->SetMissingText(Text(mtMissingCompany, "-"), "(unreadable)");
    vst->viewport()->update();
}

void TfrmMotionPrjList::activate(bool connected) {
    vst->setEnabled(!connected);
}

void TfrmMotionPrjList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LoadProjectList();
}

// The message reflects the model's error at the time of the call, so it has to be called again
// after a load or an edit; an empty error hides the label.
void TfrmMotionPrjList::ShowListState() {
    const std::string& error = FModel->Error();
    lblMessage->setVisible(!error.empty());
    lblMessage->setText(error.empty()
                            ? QString()
                            : "The project list cannot be read; it is not changed until it can be read "
                              "again: " +
                                  Q(error));
}

void TfrmMotionPrjList::LoadProjectList() {
    FModel->Load(DataFile(ListFile));
    vst->expandAll();
    ShowListState();
    // Clearing also drops the current index, so focusing the first row counts as a change. The
    // direct UpdateButtons call below covers an empty list, where there is no row to focus and the
    // buttons must go to their state for null.
    vst->selectionModel()->clear();
    const QModelIndex first = FModel->index(0, TProjectListModel::colName);
    if (first.isValid())
        vst->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    UpdateButtons(FocusedRow());
}

// Worked out from the tree's current index on each call, so no row pointer is kept here that a
// deletion could leave dangling. Callers must expect null.
TProjectListRow* TfrmMotionPrjList::FocusedRow() const {
    return TProjectListModel::RowOf(vst->selectionModel()->currentIndex());
}

void TfrmMotionPrjList::Select(TProjectListRow* row) {
    if (!row) {
        vst->selectionModel()->clear();
    } else {
        const QModelIndex index = FModel->IndexOf(row, TProjectListModel::colName);
        vst->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        vst->scrollTo(index);
    }
    // Called directly because currentChanged stays silent when the row was already current, as it
    // can be after a move, when its place among its siblings and so the arrow states have changed.
    UpdateButtons(row);
}

void TfrmMotionPrjList::ClickRow(TProjectListRow* row) {
    Select(row);
}

void TfrmMotionPrjList::UpdateButtons(TProjectListRow* row) {
    const bool change = FModel->CanChange();
    const bool folder = row && row->Kind == TProjectListRow::rkFolder;
    const bool project = row && row->Kind == TProjectListRow::rkProject;
    btnAddFolder->setEnabled(change);
    btnSetName->setEnabled(change && folder);
    btnAdd->setEnabled(change && row);
    btnDel->setEnabled(change && row);
    // With three siblings, the project at 0 can go down (1 < 3) but not up, and the one at 2 can
    // go up but not down (3 < 3 fails).
    const int at = row ? row->Row() : 0;
    btnUp->setEnabled(project && at > 0);
    btnDn->setEnabled(project && row->Parent && at + 1 < int(row->Parent->Children.size()));
    // Focusing a folder, a missing project or nothing leaves the earlier path in place.
    if (project && row->Exists)
        FSelectedPath = row->Path;
}

// Gives an empty string both for Cancel and for a confirmed empty field, so callers take empty as
// "do nothing".
std::string TfrmMotionPrjList::AskName(const std::string& start) {
    TfrmSetName dialog(this);
    dialog.setWindowTitle(Q(Text(mtAddFolder, "폴더 추가")));
    dialog.btnOk->setText(Q(Text(mtOk, "확인")));
    dialog.btnCancel->setText(Q(Text(mtCancel, "취소")));
    dialog.lblName->setText(Q(Text(mtNameLabel, "이름")));
    dialog.edtName->setText(Q(start));
    if (!FFontName.isEmpty())
        SetFormFontName(&dialog, FFontName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.edtName->text().toStdString();
}

void TfrmMotionPrjList::btnAddFolderClick() {
    if (!FModel->CanChange())
        return;
    const std::string name = AskName({});
    if (name.empty())
        return;
    // Without a new row the focus stays where it was; the message is brought up to date either
    // way.
    if (TProjectListRow* row = FModel->AddFolder(name))
        Select(row);
    ShowListState();
}

void TfrmMotionPrjList::btnSetNameClick() {
    TProjectListRow* row = FocusedRow();
    // The button is disabled in these cases, but the method is public and can be called without
    // it.
    if (!row || row->Kind != TProjectListRow::rkFolder || !FModel->CanChange())
        return;
    const std::string name = AskName(row->Name);
    if (!name.empty())
        FModel->RenameFolder(row, name);
    ShowListState();
}

void TfrmMotionPrjList::btnAddClick() {
    TProjectListRow* focused = FocusedRow();
    if (!focused || !FModel->CanChange())
        return;
    const std::vector<std::string> paths =
        ChooseFiles(this, Q(Text(mtAddTitle, "")), Q(Text(mtFilter, "opKinara Project (*.vxp)")));
    if (paths.empty())
        return;
    const std::vector<TProjectListRow*> added = FModel->AddFiles(focused, paths);
    // Parents are expanded so that the new rows are not hidden in a closed folder; the last one
    // added then gets the focus.
    for (TProjectListRow* row : added)
        if (row->Parent)
            vst->expand(FModel->IndexOf(row->Parent, TProjectListModel::colName));
    if (!added.empty())
        Select(added.back());
    ShowListState();
}

void TfrmMotionPrjList::btnAddPrjClick() {
    TProjectListRow* focused = FocusedRow();
    std::error_code ec;
    // This overload reports an error through ec instead of throwing, so a project without a file
    // on disk simply ends the command.
    if (!focused || !ProjectFile || !std::filesystem::is_regular_file(ProjectFile->FileName(), ec))
        return;
    const std::vector<TProjectListRow*> added = FModel->AddFiles(focused, {ProjectFile->FileName()});
    if (!added.empty()) {
        if (added.front()->Parent)
            vst->expand(FModel->IndexOf(added.front()->Parent, TProjectListModel::colName));
        Select(added.front());
    }
    ShowListState();
}

void TfrmMotionPrjList::btnDelClick() {
    TProjectListRow* row = FocusedRow();
    // The Delete key comes here without passing the button, so its conditions are checked again.
    if (!row || !FModel->CanChange())
        return;
    if (!MsgBoxOkCancel(Text(mtDeleteAsk, "선택한 항목을 삭제하시겠습니까?"), Text(mtOk, "확인"),
                        Text(mtCancel, "취소"), 1, 0))
        return;
    // The neighbour is found before Delete, while the row still has its position and parent.
    // Deleting the row at 2 focuses the one at 1; deleting the row at 0 leaves nothing focused,
    // even when siblings follow.
    const int at = row->Row();
    TProjectListRow* previous = row->Parent && at > 0 ? row->Parent->Children[size_t(at - 1)].get() : nullptr;
    FModel->Delete(row);
    ShowListState();
    if (previous) {
        Select(previous);
        btnDel->setEnabled(true);
        if (focusPolicy() != Qt::NoFocus)
            setFocus();
    } else {
        vst->selectionModel()->clear();
        btnDel->setEnabled(false);
    }
}

void TfrmMotionPrjList::Move(int step) {
    TProjectListRow* row = FocusedRow();
    // Selecting again after a successful move keeps the focus on the row and refreshes its
    // buttons.
    if (row && FModel->Move(row, step))
        Select(row);
}

void TfrmMotionPrjList::vstDblClick() {
    TProjectListRow* row = FocusedRow();
    if (!row || row->Kind != TProjectListRow::rkProject || !row->Exists)
        return;
    FSelectedPath = row->Path;
    // The project is opened from the event loop, after the double-click has been handled. A second
    // start within the 10 ms restarts the timer, so the handler runs once.
    TimerLoad->start();
}

void TfrmMotionPrjList::TimerLoadTimer() {
    TimerLoad->stop();
    if (FOpenProject)
        FOpenProject(FSelectedPath);
    // Hiding the parent rather than this widget means that showing the parent again brings a show
    // event here, which reloads the list.
    if (parentWidget())
        parentWidget()->hide();
}

// Also called by eventFilter with keys caught at the tree. Ctrl+Delete matches no branch and goes
// to the base class.
void TfrmMotionPrjList::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && event->key() == Qt::Key_Up)
        btnUpClick();
    else if (ctrl && event->key() == Qt::Key_Down)
        btnDnClick();
    else if (!ctrl && event->key() == Qt::Key_Delete)
        btnDelClick();
    else
        QWidget::keyPressEvent(event);
}

bool TfrmMotionPrjList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QModelIndex at = vst->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The row is focused for a press of any mouse button before the tree handles it, so a
        // following double-click finds it through FocusedRow. A press on empty space clears the
        // focus and goes no further.
        ClickRow(TProjectListModel::RowOf(at));
        if (!at.isValid())
            return true;
    } else if (watched == vst && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Taken before the tree sees them, since the view would use the arrow keys for its own
        // navigation.
        if ((ctrl && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) ||
            (!ctrl && key->key() == Qt::Key_Delete)) {
            keyPressEvent(key);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            TProjectListRow* row = FocusedRow();
            if (row && row->Kind == TProjectListRow::rkProject && row->Exists)
                FSelectedPath = row->Path; // docked, Enter closes nothing
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
