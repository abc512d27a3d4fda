/*
 * Keeps a list of channels and computes minimum, maximum, peak to peak and average for each over
 * one range of records. Channels arrive by drop, by RunCalculate or from a saved layout, and all
 * pass through AddChannel, which makes a row owned by the tree model and puts a pointer to its
 * entry into FEntries. A run works on FEntries and writes the results into the entries, from which
 * the model draws its cells. Rows and FEntries must therefore change together, and the button
 * handlers that would remove rows do nothing while a run is going on. Pictures and text copies are
 * taken a moment after the menu click, by a timer.
 */
#include "FormStatistic.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "ClsDBTypes.h"
#include "ClsFormImage.h"
#include "ClsLayoutEntries.h"
#include "ClsLensLocals.h"
#include "ClsGridDelegate.h"
#include "ClsLensTreeView.h"
#include "ClsNodeTreeModel.h"
#include "ClsStatistic.h"
#include "ClsTableWindow.h"
#include "ClsTreeText.h"
#include "ClsViewText.h"
#include "FormMsg.h"
#include "ClsWindowWidgets.h"

namespace lens {

namespace {

// A row: the window's own entry and, for a host channel, its copy of the channel (header and
// path copied, records shared).
struct TStatisticRow {
    // For a host channel Info.Object points at Copy, so the two must live and die together. For
    // the other types it points at the source's own object, which has to outlive the row, and Copy
    // stays null.
    TDAQData_Info Info;
    std::unique_ptr<TChData_Info> Copy;
};

// A tree whose nodes carry channel entries (the channel list, the windows' channel lists).
bool HoldsChannels(const TLensTreeView* tree) {
    // AddSelectedChannels relies on this test before it reads a node's data as TDAQData_Info; a
    // null tree or a tree without a model is refused too.
    return tree && tree->NodeModel() && tree->NodeModel()->HoldsChannelEntries();
}

QString StatText(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// A flat list: each top-level node owns one TStatisticRow through its data pointer. The cells are
// read from the entry on demand, so new results need only a refresh, not new nodes.
class TStatisticModel : public TNodeTreeModel {
public:
    explicit TStatisticModel(QObject* parent) : TNodeTreeModel(StatisticColumns, parent) {}
    // The rows have to be freed here: once this destructor is done, a virtual call from the base
    // no longer reaches FreeNodeData below, which knows the real row type.
    ~TStatisticModel() override { Clear(); }
    std::function<void(TDAQData_Info*)> OnFree;

protected:
    // OnFree comes before the delete, so the window forgets the entry's pointer while the entry
    // still exists.
    void FreeNodeData(void* data) override {
        auto* row = static_cast<TStatisticRow*>(data);
        if (OnFree)
            OnFree(&row->Info);
        delete row;
    }
    QVariant NodeData(const TTreeNode* node, int column, int role) const override {
        const auto* row = static_cast<const TStatisticRow*>(node->Data);
        switch (role) {
        case Qt::DisplayRole:
            return StatText(StatisticCell(row->Info, column));
        case Qt::TextAlignmentRole:
            return column == 0 ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
                               : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        // Rows 0, 2, 4 and so on get the light blue stripe; the others keep the view's own
        // background.
        case Qt::BackgroundRole:
            if (RowOf(node) % 2 == 0)
                return QColor(225, 240, 255);
            return {};
        default:
            return {};
        }
    }
};

TfrmStatistic::TfrmStatistic(QScrollArea* owner) : TFormRUI(owner) {
    WindowType = wtStatistic;
    // The text is escaped so that a path containing & or < is shown as written and not read as
    // markup. A caller may put its own function in place of this one.
    ShowMessage = [](const std::string& text) {
        ShowMsgBox(StatText(text).toHtmlEscaped().toStdString(), "OK");
    };
    Build();
}

// The model is a child object and would be deleted only by the base class, after FEntries is gone.
// Its rows are therefore freed here, with the callback cut first because the list no longer needs
// upkeep.
TfrmStatistic::~TfrmStatistic() {
    Model->OnFree = nullptr;
    Model->Clear();
}

void TfrmStatistic::Build() {
    setObjectName(QStringLiteral("frmStatistic"));
    setWindowTitle(QStringLiteral("Calculate"));
    resize(633, 363 + CaptionHeight());
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    Client()->setFont(tahoma);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(Client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(23);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    Label1 = new QLabel(QStringLiteral("데이터 범위"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(81);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setAutoFillBackground(true);
    QPalette labelColours = Label1->palette();
    labelColours.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8)); // 15263976
    Label1->setPalette(labelColours);
    // the range edits hold a record number of nine digits whole
    const int rangeWidth = std::max(53, QFontMetrics(tahoma).horizontalAdvance(QStringLiteral("000000000")) + 12);
    edtStart = new QLineEdit(Panel1);
    edtStart->setObjectName(QStringLiteral("edtStart"));
    edtStart->setFixedWidth(rangeWidth);
    Label2 = new QLabel(QStringLiteral("~"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFixedWidth(22);
    Label2->setAlignment(Qt::AlignCenter);
    edtEnd = new QLineEdit(Panel1);
    edtEnd->setObjectName(QStringLiteral("edtEnd"));
    edtEnd->setFixedWidth(rangeWidth);
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // Creates the button straight into the member passed by reference and adds it to the bar, so
    // the order of the calls below is the order on screen.
    auto button = [&](QToolButton*& b, const char* name, const char* caption, int width) {
        b = FlatTextButton(Panel2, name, QString::fromUtf8(caption));
        b->setMinimumWidth(width);
        b->setStyleSheet(QStringLiteral("QToolButton:hover { color: red; }"));
        buttons->addWidget(b);
    };
    button(btnRun, "btnRun", "실행", 81);
    button(btnSave, "btnSave", "저장", 83);
    button(btnDelCh, "btnDelCh", "채널 삭제", 81);
    button(btnClear, "btnClear", "모두 삭제", 81);
    buttons->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, edtStart, Label2, edtEnd})
        bar->addWidget(w);
    bar->addWidget(Panel2, 1);
    layout->addWidget(Panel1);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    // A tag of 0 or more is wired to miSaveRunClick and becomes the capture mode. N1 passes -1 to
    // stay out of that path and gets its own handler.
    auto item = [&](QAction*& a, const char* name, const char* caption, int tag) {
        a = PopupMenu3->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setData(tag);
        if (tag >= 0)
            connect(a, &QAction::triggered, this, [this, tag] { miSaveRunClick(tag); });
    };
    item(miSaveRun, "miSaveRun", "파일로 저장", 0);
    item(miBitmap1, "miBitmap1", "클립보드에 저장(Bitmap)", 1);
    item(miMetaFile1, "miMetaFile1", "클립보드에 저장(MetaFile)", 2);
    miMetaFile1->setVisible(false);
    item(miSaveClipboardText, "miSaveClipboardText", "클립보드에 저장(Text)", 3);
    item(N1, "N1", "보고서 출력", -1);
    connect(N1, &QAction::triggered, this, &TfrmStatistic::N1Click);
    btnSave->setMenu(PopupMenu3);
    // The button has no click handler of its own; a press opens the menu at once.
    btnSave->setPopupMode(QToolButton::InstantPopup);

    Model = new TStatisticModel(this);
    // Keeps FEntries in step with the rows however a row is freed, so a run never meets a pointer
    // to a deleted entry.
    Model->OnFree = [this](TDAQData_Info* entry) { std::erase(FEntries, entry); };
    const char* const titles[StatisticColumns] = {"Tag", "min", "max", "P-P", "average"};
    for (int c = 0; c < StatisticColumns; ++c)
        Model->SetHeader(c, QString::fromLatin1(titles[c]));
    vst = new TLensTreeView(Client());
    vst->setObjectName(QStringLiteral("vst"));
    vst->SetNodeModel(Model);
    vst->setRootIsDecorated(false);
    vst->setUniformRowHeights(true);
    QFont listFont(QStringLiteral("Tahoma"));
    listFont.setPointSize(8);
    vst->setFont(listFont);
    QPalette navy = vst->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    vst->setPalette(navy);
    vst->setItemDelegate(new TGridDelegate(vst, 20));
    QHeaderView* header = vst->header();
    header->setFixedHeight(20);
    header->setDefaultAlignment(Qt::AlignCenter);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setStretchLastSection(false);
    header->resizeSection(0, 150);
    for (int c = 1; c < StatisticColumns; ++c)
        header->resizeSection(c, 80);
    vst->OnDragOver = [](TLensTreeView* source) { return HoldsChannels(source); };
    // The node and place under the cursor are ignored: dropped channels go to the end of the list.
    vst->OnDragDrop = [this](TLensTreeView* source, TTreeNode*, TDropPlace) { AddSelectedChannels(source); };
    vst->viewport()->installEventFilter(this);
    layout->addWidget(vst, 1);

    TimerCapture = new QTimer(this);
    TimerCapture->setObjectName(QStringLiteral("TimerCapture"));
    TimerCapture->setSingleShot(true);
    TimerCapture->setInterval(CaptureDelayMs);
    connect(TimerCapture, &QTimer::timeout, this, &TfrmStatistic::TimerCaptureTimer);

    connect(btnRun, &QToolButton::clicked, this, &TfrmStatistic::btnRunClick);
    connect(btnDelCh, &QToolButton::clicked, this, &TfrmStatistic::btnDelChClick);
    connect(btnClear, &QToolButton::clicked, this, &TfrmStatistic::btnClearClick);
    // textEdited reports typing only, so the setText calls in RunCalculate and LoadLayout do not
    // mark the layout as changed.
    connect(edtStart, &QLineEdit::textEdited, this, [this] { Modified(); });
    connect(edtEnd, &QLineEdit::textEdited, this, [this] { Modified(); });
}

bool TfrmStatistic::eventFilter(QObject* watched, QEvent* event) {
    // The event is still passed on below, so the same press also selects a row.
    if (vst && watched == vst->viewport() && event->type() == QEvent::MouseButtonPress)
        raise(); // a click in the list brings the window to the front
    return TFormRUI::eventFilter(watched, event);
}

void TfrmStatistic::Modified() {
    if (OnModified)
        OnModified(0);
}

// The list is kept by pointer and read again in btnRunClick for the messages 14 and 16, so it must
// outlive the window or be replaced by another call. A missing or empty text leaves the present
// caption.
void TfrmStatistic::setLocals(const TTList<std::string>& texts) {
    FTexts = &texts;
    auto apply = [&](int index, const std::function<void(const QString&)>& set) {
        if (const std::string* text = TextAt(texts, index); text && !text->empty())
            set(StatText(*text));
    };
    apply(0, [this](const QString& t) { setWindowTitle(t); });
    apply(1, [this](const QString& t) { btnRun->setText(t); });
    apply(2, [this](const QString& t) { btnSave->setText(t); });
    apply(3, [this](const QString& t) { btnClear->setText(t); });
    apply(4, [this](const QString& t) { btnDelCh->setText(t); });
    apply(5, [this](const QString& t) { miSaveRun->setText(t); });
    apply(6, [this](const QString& t) { miBitmap1->setText(t); });
    apply(7, [this](const QString& t) { miSaveClipboardText->setText(t); });
    // The column headings take texts from 8 on: column 0 uses text 8, column 3 text 11.
    for (int c = 0; c < StatisticColumns; ++c)
        apply(8 + c, [this, c](const QString& t) { Model->SetHeader(c, t); });
    apply(13, [this](const QString& t) { Label1->setText(t); });
    apply(15, [this](const QString& t) { N1->setText(t); });
}

void TfrmStatistic::TakeServices(const TWindowServices& services) {
    WindowList = services.Windows;
}

// Adds one row without looking for duplicates, so a channel added twice has two rows. A node that
// is no channel, an H4LS record that is not shown and an unknown type are dropped silently; the
// unfinished row then frees itself on return.
void TfrmStatistic::AddChannel(const TDAQData_Info& source) {
    if (!source.Object)
        return;
    auto row = std::make_unique<TStatisticRow>();
    TDAQData_Info& e = row->Info;
    e.Type = source.Type;
    switch (source.Type) {
    case stHostData: {
        const TChData_Info* c = source.HostChannel();
        if (c->NodeKind != nkChannel)
            return;
        // The row gets a channel object of its own with just these four fields set, and the entry
        // points at that object instead of the source's.
        row->Copy = std::make_unique<TChData_Info>();
        row->Copy->Header = c->Header;
        row->Copy->Records = c->Records;
        row->Copy->Path = c->Path;
        row->Copy->NodeKind = nkChannel;
        e.Object = row->Copy.get();
        e.Name = c->Path;
        break;
    }
    case stLPX160:
        if (source.LPX160()->NodeKind != nkChannel)
            return;
        e.Object = source.Object;
        e.Name = source.LPX160()->Path;
        break;
    case stLPX1600:
        if (source.LPX1600()->NodeKind != nkChannel)
            return;
        e.Object = source.Object;
        e.Name = source.LPX1600()->Path;
        break;
    case stH4LS:
        if (!source.H4LS()->Shown)
            return;
        e.Object = source.Object;
        e.Name = source.H4LS()->Path;
        break;
    default:
        return;
    }
    // The row lives on the heap, so the entry's address stays valid when ownership passes to the
    // node in the next line. Both lists are appended together and keep the same order.
    FEntries.push_back(&e);
    Model->AddChild(nullptr, row.release());
}

void TfrmStatistic::AddSelectedChannels(TLensTreeView* tree) {
    if (!HoldsChannels(tree))
        return;
    for (TTreeNode* node : tree->SelectedNodes())
        if (const TDAQData_Info* entry = Record<TDAQData_Info>(node))
            AddChannel(*entry);
    // Reported once for the whole selection, not once per channel.
    Modified();
}

// first and last count from 0 and the fields from 1, so 0 and 99 are entered as 1 and 100. The
// fields must be set before the run, which reads its range from them. The given entries join the
// rows already there, and a null list simply runs those again.
void TfrmStatistic::RunCalculate(const TTList<TDAQData_Info*>* list, int first, int last) {
    edtStart->setText(QString::number(int64_t(first) + 1));
    edtEnd->setText(QString::number(int64_t(last) + 1));
    if (list)
        for (const TDAQData_Info* entry : *list)
            if (entry)
                AddChannel(*entry);
    btnRunClick();
}

// Reads through the model's display role, so it returns exactly what the view shows; a row outside
// the list gives an empty text.
QString TfrmStatistic::CellText(int row, int column) const {
    if (row < 0 || row >= int(Model->TopLevel().size()))
        return {};
    return Model->data(Model->IndexOf(Model->TopLevel()[size_t(row)].get(), column), Qt::DisplayRole)
        .toString();
}

void TfrmStatistic::btnRunClick() {
    // While a run is going on, processEvents below can deliver another click on the button; this
    // keeps the run from being started inside itself.
    if (FRunning)
        return;
    double start = 0, end = 0;
    switch (CheckRange(edtStart->text().toStdString(), edtEnd->text().toStdString(), start, end)) {
    case TRangeCheck::Refused:
        ShowMessage(FTexts ? TextOr(TextAt(*FTexts, 14), "The range is not a valid number.")
                           : std::string("The range is not a valid number."));
        return;
    case TRangeCheck::Same:
        return;
    case TRangeCheck::Run:
        break;
    }
    int64_t total = 0;
    // The sum of the records to visit decides whether a progress window appears and sets its full
    // length.
    for (const TDAQData_Info* entry : FEntries)
        total += CalcRecordsVisited(*entry, start, end);
    std::unique_ptr<QProgressDialog> progress;
    // The progress window counts in int, so large totals are divided down. For 5,000,000,000
    // records the quotient is 2, the scale 3 and the maximum 1,666,666,666; totals below the int
    // limit keep scale 1.
    const int64_t scale = std::max<int64_t>(1, total / std::numeric_limits<int>::max() + 1);
    if (total > ProgressRecords)
        progress = ShowProgress(this, ProgressName, QStringLiteral("Calculating ..."), int(total / scale));
    FRunning = true;
    std::vector<size_t> refused;
    // The callback receives the records visited so far; returning false asks the run to stop.
    const TCalcStatus status = RunStatistics(
        FEntries, start, end,
        [&](int64_t visited) {
            if (!progress)
                return true;
            progress->setValue(int(std::min(visited, total) / scale));
            // Lets the window repaint and the click on Cancel arrive; without it wasCanceled would
            // not change during the run.
            QCoreApplication::processEvents();
            return !progress->wasCanceled();
        },
        &refused);
    FRunning = false;
    LastRunCancelled = status == TCalcStatus::Cancelled;
    // The progress window is closed before any message is shown.
    progress.reset();
    Model->Refresh();
    vst->viewport()->update();
    // Only the first refused channel is named, however many there are. The indices in refused
    // refer to FEntries, which is why no entry may be removed before this point.
    if (!refused.empty()) {
        // a range past a channel's records computes nothing for it: say so
        const TDAQData_Info& entry = *FEntries[refused.front()];
        const QString text = QString::fromStdString(
            TextOr(FTexts ? TextAt(*FTexts, 16) : nullptr,
                   "The range %1 ~ %2 lies outside the records of %3, which holds records 1 ~ %4."));
        ShowMessage(text.arg(edtStart->text(), edtEnd->text(), StatText(StatisticTitle(entry)))
                        .arg(CalcRecordCount(entry))
                        .toStdString());
    }
}

void TfrmStatistic::btnDelChClick() {
    if (FRunning)
        return;
    // The selection is taken as a copy, because deleting nodes changes it during the loop.
    const std::vector<TTreeNode*> selected = vst->SelectedNodes();
    if (selected.empty())
        return;
    for (TTreeNode* node : selected)
        Model->DeleteNode(node);
    Modified();
}

void TfrmStatistic::ClearChannels() {
    // A run holds pointers to the entries, so they must not be freed under it.
    if (FRunning)
        return;
    Model->Clear();
    FEntries.clear();
    Modified();
}

void TfrmStatistic::btnClearClick() {
    ClearChannels();
}

// Only notes the mode and hides the buttons. The capture waits for the timer, so control returns
// to the event loop and the menu can close and the window repaint without its buttons first.
void TfrmStatistic::miSaveRunClick(int tag) {
    CaptureMode = tag;
    Panel2->hide();
    TimerCapture->start();
}

void TfrmStatistic::TimerCaptureTimer() {
    TimerCapture->stop();
    // Clears the highlight so that it does not appear in the picture.
    vst->clearSelection();
    // Taken before the file dialog opens, so the dialog cannot be part of it.
    const QImage picture = GetFormImage(this, true);
    switch (CaptureMode) {
    case 0: {
        QFileDialog dialog(this);
        dialog.setObjectName(QString::fromLatin1(SaveDialogName));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(StatText(DialogFilter("Bitmap File(*.bmp)|*.bmp")));
        dialog.setDefaultSuffix(QStringLiteral("bmp"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            const QFileInfo chosen(dialog.selectedFiles().front());
            // The last extension is replaced by .bmp and earlier dots are kept: "report.txt" is
            // saved as report.bmp, "a.b.bmp" stays a.b.bmp.
            const QString name =
                chosen.fileName().contains(QLatin1Char('.')) ? chosen.completeBaseName() : chosen.fileName();
            const QString path = chosen.dir().filePath(name + QStringLiteral(".bmp"));
            if (!picture.save(path, "BMP"))
                ShowMessage("The picture cannot be saved to " + path.toStdString() + ".");
        }
        break;
    }
    case 1:
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setImage(picture);
        break;
    case 3:
        QApplication::clipboard()->clear();
        // The range line comes first, for example "Range : 1~100", then the table as text from the
        // model, so this mode does not use the picture.
        QApplication::clipboard()->setText(QStringLiteral("Range : ") + edtStart->text() +
                                           QStringLiteral("~") + edtEnd->text() + QStringLiteral("\r\n") +
                                           StatText(TreeText(*Model)));
        break;
    default:
        break;
    }
    // Reached from every mode, also after a cancelled dialog or a failed save, so the buttons
    // hidden by miSaveRunClick come back each time.
    Panel2->show();
}

// The range is stored as typed, without a check, and the channels in row order, which is the order
// LoadLayout adds them in.
void TfrmStatistic::SaveLayout(pugi::xml_node ui) {
    auto text = [&](const char* name, const std::string& value) {
        ui.append_child(name).text().set(value.c_str());
    };
    WriteWindowElements(ui, WindowId, *this, Tag);
    text("RangeStart", edtStart->text().toStdString());
    text("RangeEnd", edtEnd->text().toStdString());
    text("ReportTitle", ReportTitle);
    text("GridTitle", GridTitle);
    pugi::xml_node list = ui.append_child("DAQList");
    for (const auto& node : Model->TopLevel())
        WriteDAQInfo(list, static_cast<const TStatisticRow*>(node->Data)->Info);
}

void TfrmStatistic::LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) {
    setUpdatesEnabled(false);
    // Its destructor turns drawing back on however the function is left, so the window cannot stay
    // frozen.
    struct TDrawAgain {
        QWidget* Window;
        ~TDrawAgain() { Window->setUpdatesEnabled(true); }
    } drawAgain{this};
    auto text = [&](const char* name) { return std::string(ui.child(name).text().get()); };
    Tag = ReadWindowElements(ui, *this);
    edtStart->setText(StatText(text("RangeStart")));
    edtEnd->setText(StatText(text("RangeEnd")));
    ReportTitle = text("ReportTitle");
    GridTitle = text("GridTitle");
    // Cleared directly and not through ClearChannels, which would report a change and do nothing
    // during a run.
    Model->Clear();
    FEntries.clear();
    // Without a source tree the range and titles are still restored, but the list stays empty.
    if (sourceTree && sourceTree->NodeModel()) {
        TNodeTreeModel& channels = *sourceTree->NodeModel();
        for (pugi::xml_node info : ui.child("DAQList").children("DAQInfo")) {
            TTreeNode* found = FindDAQInfo(channels, info);
            // A saved channel that is not in the tree is skipped; a note about it is kept only
            // when the layout was to bring its sources along.
            if (!found) {
                if (includeSources)
                    LayoutNotes.push_back(MissingChannelNote(info));
                continue;
            }
            // Selects the found node alone and then takes the same path as a drop, one channel at
            // a time, which keeps the saved order. The source tree's earlier selection is lost,
            // and the last channel found stays selected.
            sourceTree->clearSelection();
            sourceTree->selectionModel()->select(channels.IndexOf(found),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
            AddSelectedChannels(sourceTree);
        }
    }
    // The figures are computed anew from the restored range. With either end empty the rows stay
    // without values, and no message about the range appears.
    if (!edtStart->text().isEmpty() && !edtEnd->text().isEmpty())
        btnRunClick();
}

} // namespace lens
