/*
 * Takes trace records from any thread, writes them to a daily file and shows them in a filtered
 * list. ReceiveRecord parses a record, appends it to the file and queues it under FPendingLock; a
 * single-shot timer then lets ProcessPending move the whole queue into FModel on the window's
 * thread. The view sees FModel through FShown, which follows the visibility set by the level boxes
 * and the search field. The lock covers the file, the queue and the flush flag, while widgets and
 * models belong to the window's thread.
 */
#include "FormMessages.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ClsCheckListCombo.h"
#include "ClsRunShell.h"
#include "ClsLogFolders.h"
#include "ClsLogTime.h"
#include "ClsMessageFilterModel.h"
#include "ClsMessageListModel.h"
#include "ClsTrace.h"
#include "FormFilterSet.h"
#include "FormMsg.h"
#include "QVPaths.h"

namespace {

// Texts of the design, used until a language gives its own.
const char* MessagesDesignText(int entry) {
    switch (entry) {
    case TfrmMessages::txCaption:
        return "Message";
    case TfrmMessages::txColumnMessage:
        return "Message";
    case TfrmMessages::txColumnTime:
        return "Time";
    case TfrmMessages::txClearAll:
        return "Clear All";
    case TfrmMessages::txClearQuestion:
        return "Clear all messages?";
    case TfrmMessages::txClearOk:
        return "OK";
    case TfrmMessages::txClearCancel:
        return "Cancel";
    case TfrmMessages::txColumnLevel:
        return "Level";
    case TfrmMessages::txColumnTag:
        return "Tag";
    case TfrmMessages::txHintLineNumber:
        return "Show Line Number";
    case TfrmMessages::txHintExport:
        return "Export To Text File...";
    case TfrmMessages::txHintClear:
        return "Clear All Messages";
    case TfrmMessages::txHintHold:
        return "Pause Receving New Message";
    case TfrmMessages::txHintFolder:
        return "Log File Folder";
    case TfrmMessages::txHintLogManager:
        return "Logsteward";
    case TfrmMessages::txCopy:
        return "Save Clipboard";
    case TfrmMessages::txColumnNo:
        return "No";
    default:
        break;
    }
    // The level texts follow each other from txFirstLevel, and their position is the level number:
    // txFirstLevel + 4 gives "error". An entry outside all ranges gives an empty text.
    static const char* const levels[6] = {"all", "debug", "info", "warm", "error", "alarm"};
    if (entry >= TfrmMessages::txFirstLevel && entry < TfrmMessages::txFirstLevel + 6)
        return levels[entry - TfrmMessages::txFirstLevel];
    return "";
}

constexpr int RowHeight = 20;
// Tag of the lines this window adds to the list itself.
constexpr const char* OwnTag = "Message";

// Rows 20 pixels high with horizontal and vertical grid lines.
class TMessageRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width still comes from the base class; only the height is fixed, which the view's
        // uniform row heights rely on.
        return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The grid is drawn last so that a selection background cannot cover it. Each cell draws
        // only its bottom and right edge, so neighbours do not double a line.
        QStyledItemDelegate::paint(painter, option, index);
        // The view passes the same painter to the cells one after another, so the changed pen must
        // not leak into the next one.
        painter->save();
        painter->setPen(QColor(0xD0, 0xD0, 0xD0));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

QToolButton* MakeButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const char* hint,
                        bool toggle = false) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(QString::fromLatin1(hint));
    button->setCheckable(toggle);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TfrmMessages::TfrmMessages(QWidget* owner) : QWidget(owner) {
    setObjectName("frmMessages");
    setWindowTitle(QString::fromUtf8(MessagesDesignText(txCaption)));
    // This runs before vst exists, yet resizeEvent may use vst: Qt holds back the resize event of
    // a hidden widget until it is shown.
    resize(980, 300);
    // The models come before the bar and the panel, because the handlers connected there reach
    // into FModel.
    FModel = new TMessageListModel(this);
    FFlushTimer = new QTimer(this);
    FFlushTimer->setObjectName("tmrFlush");
    // One shot per batch: lines that arrive while the timer runs are shown together instead of
    // repainting the list for each one.
    FFlushTimer->setSingleShot(true);
    FFlushTimer->setInterval(FlushMs);
    connect(FFlushTimer, &QTimer::timeout, this, [this] { ProcessPending(); });
    FShown = new TMessageFilterModel(FModel, this);

    BuildTopBar();
    vst = new QTreeView(this);
    vst->setObjectName("vst");
    vst->setModel(FShown);
    vst->setRootIsDecorated(false);
    vst->setItemsExpandable(false);
    vst->setUniformRowHeights(true);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setItemDelegate(new TMessageRowDelegate(vst));
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    vst->header()->setStretchLastSection(false);
    vst->setColumnWidth(TMessageListModel::colNo, 50);
    vst->setColumnWidth(TMessageListModel::colLevel, 60);
    vst->setColumnWidth(TMessageListModel::colTime, 150);
    vst->setColumnWidth(TMessageListModel::colTag, 100);
    vst->setColumnWidth(TMessageListModel::colMessage, 500);
    // True while the user has scrolled up, for example value 80 of maximum 100. New rows raise the
    // maximum without changing the value, so the flag keeps its state from before the append and
    // ProcessPending can still follow a list that was at its end.
    connect(vst->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { FScrolledAway = value < vst->verticalScrollBar()->maximum(); });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    ClearAll1 = PopupMenu2->addAction(QString::fromUtf8(MessagesDesignText(txClearAll)));
    ClearAll1->setObjectName("ClearAll1");
    connect(ClearAll1, &QAction::triggered, this, [this] { ClearMessages(); });
    SaveClipboard1 = new QAction(QStringLiteral("Save Clipboard"), vst); // not in the menu
    SaveClipboard1->setObjectName("SaveClipboard1");
    SaveClipboard1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // Ctrl+C works here only while the list itself has the focus, so the search field keeps its
    // own copy shortcut.
    SaveClipboard1->setShortcutContext(Qt::WidgetShortcut);
    vst->addAction(SaveClipboard1);
    connect(SaveClipboard1, &QAction::triggered, this, [this] { SaveClipboard1Click(); });
    connect(vst, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(vst->viewport()->mapToGlobal(at)); });

    BuildFilterPanel();
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(pnlFilters);
    body->addWidget(vst, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addLayout(body, 1);
    // Must come last, since it sets the state of the bar, the list and the filter panel together.
    InitState();
}

TfrmMessages::~TfrmMessages() {
    // The child widgets and FModel still exist here; QWidget deletes them only after this body, so
    // the labels can still be updated.
    ClearMessages();
}

void TfrmMessages::BuildTopBar() {
    pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    Edit1 = new QLineEdit(pnlTop);
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(180);
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    cbxLevel = new TCheckListCombo(pnlTop);
    cbxLevel->setObjectName("cbxLevel");
    cbxLevel->setMinimumWidth(160);
    QStringList levels;
    // The position in the combo equals the level number, with 0 for "all". LevelShown indexes the
    // boxes by level and depends on this.
    for (int i = 0; i < 6; ++i)
        levels << QString::fromUtf8(MessagesDesignText(txFirstLevel + i));
    cbxLevel->SetItems(levels);
    connect(cbxLevel, &TCheckListCombo::checkChanged, this, [this](int index) { cbxLevelChange(index); });
    lbWarn = new QLabel(pnlTop);
    lbWarn->setObjectName("lbWarn");
    lbWarn->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    lbErr = new QLabel(pnlTop);
    lbErr->setObjectName("lbErr");
    lbErr->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));

    btnLineNumber =
        MakeButton(pnlTop, "btnLineNumber", QStyle::SP_FileDialogListView, "Show Line Number", true);
    // Connected to toggled and not clicked, so a change made by setChecked also reaches the
    // column.
    connect(btnLineNumber, &QToolButton::toggled, this, [this] { btnLineNumberClick(); });
    LMDSpeedButton2 =
        MakeButton(pnlTop, "LMDSpeedButton2", QStyle::SP_DialogSaveButton, "Export To Text File...");
    connect(LMDSpeedButton2, &QToolButton::clicked, this, [this] { LMDSpeedButton2Click(); });
    btnClear = MakeButton(pnlTop, "btnClear", QStyle::SP_DialogResetButton, "Clear All Messages");
    connect(btnClear, &QToolButton::clicked, this, [this] { btnClearClick(); });
    // No handler is connected: ProcessPending reads the checked state. While it is pressed the
    // list stops scrolling to the end, but lines are still stored, counted and added.
    btnHold = MakeButton(pnlTop, "btnHold", QStyle::SP_MediaPause, "Pause Receving New Message", true);
    LMDSpeedButton1 = MakeButton(pnlTop, "LMDSpeedButton1", QStyle::SP_DirOpenIcon, "Log File Folder");
    connect(LMDSpeedButton1, &QToolButton::clicked, this, [this] { LMDSpeedButton1Click(); });
    LMDSpeedButton3 = MakeButton(pnlTop, "LMDSpeedButton3", QStyle::SP_FileDialogDetailedView, "Logsteward");
    connect(LMDSpeedButton3, &QToolButton::clicked, this, [this] { LMDSpeedButton3Click(); });
    btnViewFilters =
        MakeButton(pnlTop, "btnViewFilters", QStyle::SP_FileDialogContentsView, "Display Saved Filtera View");
    btnViewFilters->hide();

    auto* bar = new QHBoxLayout(pnlTop);
    bar->setContentsMargins(4, 3, 4, 3);
    bar->setSpacing(4);
    bar->addWidget(Edit1);
    bar->addWidget(cbxLevel);
    bar->addSpacing(8);
    bar->addWidget(lbWarn);
    bar->addWidget(lbErr);
    bar->addStretch(1);
    for (QToolButton* b :
         {btnLineNumber, LMDSpeedButton2, btnClear, btnHold, LMDSpeedButton1, LMDSpeedButton3})
        bar->addWidget(b);
}

void TfrmMessages::BuildFilterPanel() {
    pnlFilters = new QWidget(this);
    pnlFilters->setObjectName("pnlFilters");
    auto* title = new QLabel(QStringLiteral(" Saved Filters"), pnlFilters);
    lbxFilters = new QListWidget(pnlFilters);
    lbxFilters->setObjectName("lbxFilters");
    // Row 0 is the fixed entry that means no filter; btnFilterDelClick refuses to remove it.
    lbxFilters->addItem(QStringLiteral("All(no filters)"));
    connect(lbxFilters, &QListWidget::currentRowChanged, this, [this] { lbxFiltersChange(); });
    btnAddFilter =
        MakeButton(pnlFilters, "btnAddFilter", QStyle::SP_FileDialogNewFolder, "Add a new Message Filter");
    connect(btnAddFilter, &QToolButton::clicked, this, [this] { btnAddFilterClick(); });
    btnFilterDel = MakeButton(pnlFilters, "btnFilterDel", QStyle::SP_TrashIcon, "Delete select filter");
    connect(btnFilterDel, &QToolButton::clicked, this, [this] { btnFilterDelClick(); });
    btnFilterEdit =
        MakeButton(pnlFilters, "btnFilterEdit", QStyle::SP_FileDialogDetailedView, "Edit slected filter");
    connect(btnFilterEdit, &QToolButton::clicked, this, [this] { btnFilterEditClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddFilter);
    buttons->addWidget(btnFilterDel);
    buttons->addWidget(btnFilterEdit);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(pnlFilters);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(title);
    layout->addLayout(buttons);
    layout->addWidget(lbxFilters, 1);
    pnlFilters->setFixedWidth(180);
    pnlFilters->hide(); // nothing shows the saved filters
}

// The state the window starts with: only "error" ticked, the filter list on its first item, the
// counts zero and the "No" column hidden.
void TfrmMessages::InitState() {
    for (int i = 0; i < cbxLevel->Count(); ++i)
        cbxLevel->SetChecked(i, i == 4);
    // Both buttons are disabled explicitly below, so the start state does not depend on whether
    // this call changes the current row and fires the handler.
    lbxFilters->setCurrentRow(0);
    btnFilterDel->setEnabled(false);
    btnFilterEdit->setEnabled(false);
    FWarnings = 0;
    FErrors = 0;
    ShowCounts();
    btnLineNumber->setChecked(false);
    // Set directly because setChecked(false) on a button that is already off emits no signal.
    vst->setColumnHidden(TMessageListModel::colNo, true);
}

std::string TfrmMessages::Text(int entry) const {
    // Falls back to the design text when there is no language list, when the list is too short for
    // the entry, or when its text is empty.
    if (FLocals && entry >= 0 && entry < FLocals->count && !(*FLocals)[entry].empty())
        return (*FLocals)[entry];
    return MessagesDesignText(entry);
}

void TfrmMessages::SetLocals(const TTList<std::string>* texts) {
    // Only the pointer is kept, and Text reads through it later, for instance for the clear
    // question. The list must therefore outlive its use here.
    FLocals = texts;
    const auto q = [this](int entry) { return QString::fromStdString(Text(entry)); };
    setWindowTitle(q(txCaption));
    FModel->SetTitle(TMessageListModel::colMessage, q(txColumnMessage));
    FModel->SetTitle(TMessageListModel::colTime, q(txColumnTime));
    FModel->SetTitle(TMessageListModel::colLevel, q(txColumnLevel));
    FModel->SetTitle(TMessageListModel::colTag, q(txColumnTag));
    FModel->SetTitle(TMessageListModel::colNo, q(txColumnNo));
    ClearAll1->setText(q(txClearAll));
    SaveClipboard1->setText(q(txCopy));
    const std::pair<QToolButton*, int> hints[] = {
        {btnLineNumber, txHintLineNumber}, {LMDSpeedButton2, txHintExport},
        {btnClear, txHintClear},           {btnHold, txHintHold},
        {LMDSpeedButton1, txHintFolder},   {LMDSpeedButton3, txHintLogManager}};
    for (const auto& [button, entry] : hints)
        button->setToolTip(q(entry));
    for (int i = 0; i < 6; ++i)
        cbxLevel->SetItemText(i, q(txFirstLevel + i));
}

void TfrmMessages::SetRunModePtr(const int32_t* runMode) {
    // The pointer is kept and the value is read when setTempDir runs, so a later change of the
    // mode has no effect on the folder until that runs again.
    FRunMode = runMode;
    setTempDir();
}

void TfrmMessages::setTempDir() {
    // Without a run mode pointer, mode 0 applies.
    const int32_t mode = FRunMode ? *FRunMode : 0;
    const std::string product = TLogFolders::ProductFolder(mode);
    std::string folder;
    // With no product folder for the mode, the folder stays empty and that empty value is passed
    // on to FDaily as well.
    if (!product.empty()) {
        TraceSetPlace(180, "TfrmMessages::setTempDir", "FormMessages");
        TraceWrite(0, "Message Temp Dir : %s", product.c_str());
        folder = TLogFolders::SubFolder(mode, "Message");
    }
    // ReceiveRecord may be appending on another thread, so the folder changes only between two
    // lines.
    std::lock_guard lock(FPendingLock);
    FDaily.SetFolder(folder);
}

void TfrmMessages::ReceiveRecord(std::string_view record) {
    // Read once, so the list entry, the file's day and the time stamp agree even around midnight.
    const QDateTime received = Clock ? Clock() : QDateTime::currentDateTime();
    const TqzTraceRecord parsed = ParseTraceRecord(record); // by its length, never past it
    TLinkMsg msg{parsed.Level, DateTimeFromQt(received), parsed.Source, parsed.Text};
    const QLocale locale = QLocale::system();
    // The stamp uses the system's locale, short date and long time, so its form differs between
    // machines.
    const std::string stamp = (locale.toString(received.date(), QLocale::ShortFormat) + ' ' +
                               locale.toString(received.time(), QLocale::LongFormat))
                                  .toStdString();
    bool startFlush = false;
    {
        // The line is on disk before the sender goes on, in the order the lines came.
        std::lock_guard lock(FPendingLock);
        const bool written = FDaily.Append(received.date(), msg.Level, stamp, msg.Tag, msg.Text);
        // The move empties msg, so the file has to be written first.
        FPending.push_back(std::move(msg));
        if (written) {
            // A line that gets through rearms the report: three failures in a row give one notice,
            // and a failure after a later success gives another.
            FDailyFailed = false;
        } else if (!FDailyFailed) {
            FDailyFailed = true; // reported once until a line is written again
            QV_TRACE(2, "TfrmMessages::ReceiveRecord", "daily message log: %s", FDaily.Error().c_str());
            // This notice goes only to the list, not to the file that just failed. Level 3 makes
            // it count as a warning.
            FPending.push_back({3, DateTimeFromQt(received), OwnTag,
                                "The daily message log cannot be written: " + FDaily.Error()});
        }
        // Only the first line after a flush starts the timer: of 50 lines that arrive before the
        // next flush, one does so and 49 just join the queue.
        startFlush = !FFlushPosted;
        FFlushPosted = true;
    }
    if (!startFlush)
        return;
    // A QTimer may be started only from the thread it lives in, so other senders post the start to
    // the window's event loop.
    if (QThread::currentThread() == thread())
        FFlushTimer->start();
    else
        QMetaObject::invokeMethod(
            this, [this] { FFlushTimer->start(); }, Qt::QueuedConnection);
}

bool TfrmMessages::LevelShown(int32_t level) const {
    // A ticked "all" shows everything. Otherwise the level's own box decides, and a level without
    // one, such as 0 or 6, stays hidden.
    return cbxLevel->Checked(0) || (level >= 1 && level < cbxLevel->Count() && cbxLevel->Checked(level));
}

void TfrmMessages::ProcessPending() {
    // Drops a pending shot when this is called directly, as the queue is emptied right here.
    FFlushTimer->stop();
    std::vector<TLinkMsg> lines;
    {
        std::lock_guard lock(FPendingLock);
        // Swapping keeps the lock short: senders can go on queueing while the lines are filtered
        // and added below.
        lines.swap(FPending);
        // Cleared under the same lock as the swap, so a line that arrives afterwards starts a new
        // flush and cannot be left behind.
        FFlushPosted = false;
    }
    if (lines.empty())
        return;
    std::vector<bool> visible;
    visible.reserve(lines.size());
    for (const TLinkMsg& line : lines) {
        visible.push_back(LevelShown(line.Level));
        // Hidden lines count too, so the two numbers do not depend on the filter. Level 5 goes
        // into neither.
        if (line.Level == 3)
            ++FWarnings;
        else if (line.Level == 4)
            ++FErrors;
    }
    // The flags match the lines by position and must be complete before this call, because the
    // lines are moved into the model.
    FModel->Append(std::move(lines), visible);
    ShowCounts();
    // Follows the newest line only if the user neither holds the list nor has scrolled up to read.
    if (!btnHold->isChecked() && !FScrolledAway)
        vst->scrollToBottom();
}

void TfrmMessages::ShowCounts() {
    lbWarn->setText(QStringLiteral("W : %1").arg(FWarnings));
    lbErr->setText(QStringLiteral("E : %1").arg(FErrors));
}

void TfrmMessages::ApplyLevelFilter() {
    FModel->SetVisibility([this](const TLinkMsg& msg) { return LevelShown(msg.Level); });
}

void TfrmMessages::cbxLevelChange(int index) {
    // Box 0 passes its state on to all others: ticking it ticks levels 1 to 5, and unticking it
    // clears them.
    if (index == 0)
        for (int i = 1; i < cbxLevel->Count(); ++i)
            cbxLevel->SetChecked(i, cbxLevel->Checked(0));
    ApplyLevelFilter();
}

void TfrmMessages::Edit1Change() {
    const std::string search = Edit1->text().toStdString();
    FModel->SetVisibility([&](const TLinkMsg& msg) {
        // The level decides first, and the search only narrows what is left. It looks for the
        // exact, case-sensitive text in the tag or the message; an empty search matches every
        // line.
        if (!LevelShown(msg.Level))
            return false;
        return search.empty() || msg.Tag.find(search) != std::string::npos ||
               msg.Text.find(search) != std::string::npos;
    });
}

void TfrmMessages::btnLineNumberClick() {
    vst->setColumnHidden(TMessageListModel::colNo, !btnLineNumber->isChecked());
}

void TfrmMessages::ClearMessages() {
    // Lines still waiting in FPending are not touched and appear with the next flush, counted from
    // zero again. The daily file keeps its content.
    FModel->Clear();
    FWarnings = 0;
    FErrors = 0;
    ShowCounts();
}

void TfrmMessages::btnClearClick() {
    if (MsgBoxOkCancel(Text(txClearQuestion), Text(txClearOk), Text(txClearCancel), 0, 0))
        ClearMessages();
}

QString TfrmMessages::ExportText() const {
    QString text;
    // One tab-separated heading line, then one line per message. The No column is included even
    // while the view hides it.
    for (int c = 0; c < TMessageListModel::ColumnCount; ++c)
        text += (c ? QStringLiteral("\t") : QString()) + FModel->headerData(c, Qt::Horizontal).toString();
    text += QStringLiteral("\r\n");
    // The rows come from FModel and not from the filtered FShown, so the export does not depend on
    // the filter.
    for (int row = 0; row < FModel->rowCount(); ++row) {
        for (int c = 0; c < TMessageListModel::ColumnCount; ++c)
            text += (c ? QStringLiteral("\t") : QString()) + FModel->CellText(row, c);
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool TfrmMessages::SaveToTextFile(const QString& path, QString* error) const {
    QSaveFile file(path);
    const QByteArray bytes = ExportText().toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open, a short write or a failed commit leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString TfrmMessages::SelectedText() const {
    std::vector<int> rows;
    for (const QModelIndex& index : vst->selectionModel()->selectedRows())
        rows.push_back(FShown->mapToSource(index).row());
    // A selection comes in no dependable order; sorting restores that of the list, so rows picked
    // as 7, 2, 5 are copied as 2, 5, 7.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (int row : rows) {
        for (int c = 0; c < TMessageListModel::ColumnCount; ++c)
            text += (c ? QStringLiteral("\t") : QString()) + FModel->CellText(row, c);
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TfrmMessages::SaveClipboard1Click() {
    const QString text = SelectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TfrmMessages::LMDSpeedButton1Click() {
    const QString folder = QString::fromStdString(FDaily.Folder());
    // Does nothing while no folder is set or before the folder exists on disk.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TfrmMessages::LMDSpeedButton2Click() {
    QFileDialog dialog(this, QStringLiteral("Save Text File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Text File(*.txt)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    if (!SaveToTextFile(dialog.selectedFiles().first(), &error))
        ShowMsgBox("The messages could not be saved: " + error.toStdString(), "OK");
}

void TfrmMessages::LMDSpeedButton3Click() {
    if (!RunShell(LogManager, {}, false))
        ShowMsgBox("The log manager Logsteward is not in the program folder " + ProgramFolder() + ".", "OK");
}

void TfrmMessages::lbxFiltersChange() {
    // False for the fixed first entry and also for -1, when no row is current.
    const bool other = lbxFilters->currentRow() > 0;
    btnFilterDel->setEnabled(other);
    btnFilterEdit->setEnabled(other);
}

void TfrmMessages::btnAddFilterClick() {
    TfrmFilterSet dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        lbxFilters->addItem(dialog.edtName->text());
}

void TfrmMessages::btnFilterEditClick() {
    TfrmFilterSet dialog(this);
    dialog.exec();
}

void TfrmMessages::btnFilterDelClick() {
    const int row = lbxFilters->currentRow();
    if (row > 0)
        delete lbxFilters->takeItem(row);
}

void TfrmMessages::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // In a wide window the message column takes all the width the other columns leave. At or below
    // WideWindow it keeps its last width.
    if (width() > WideWindow)
        vst->setColumnWidth(TMessageListModel::colMessage, width() - FixedColumnsWidth);
}
