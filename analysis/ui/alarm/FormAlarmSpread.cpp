/*
 * Lists the alarm events of chosen channels in time-formatted rows that can be copied, exported,
 * printed and stored as a layout. Channels come from a drop or a saved layout, and both ways end
 * in AddChannels, which reads the events into FRows, sorts them and refills the model. The model's
 * nodes hold the addresses of the elements of FRows, so whatever changes that vector must also
 * clear or refill the model. Cell texts are not stored: list, export and print each make them from
 * the rows and the chosen time format.
 */
#include "FormAlarmSpread.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>
#include <limits>

#include "ClsColorText.h"
#include "ClsDBTypes.h"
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
#include "FormReportGrid.h"
#include "FormLensPrevReport.h"
#include "ClsWindowWidgets.h"

namespace lens {

namespace {

QString AlarmText(const std::string& text) {
    return QString::fromStdString(text);
}

// A listed channel: host and recorder channel nodes.
bool Listable(const TDAQData_Info* e) {
    // Null is tested first, so callers can pass the result of Record straight in.
    return e && e->Object && (e->Type == stHostData || e->Type == stLPX160 || e->Type == stLPX1600) &&
           e->NodeKind() == nkChannel;
}

// Feeds the result of TableRows to the export. Row 0 holds the titles, so reading starts at 1 and
// the total is one less than the size: four rows mean three events. TableRows puts the titles in
// even when there are no events, so the total does not fall below 0.
class TAlarmTable : public TTableSource {
public:
    explicit TAlarmTable(std::vector<QStringList> rows) : FRows(std::move(rows)) {}
    QStringList Header() override { return FRows.empty() ? QStringList() : FRows.front(); }
    qint64 Total() override { return qint64(FRows.size()) - 1; }
    bool Next(QStringList& row) override {
        if (FNext >= FRows.size())
            return false;
        row = FRows[FNext++];
        return true;
    }

private:
    std::vector<QStringList> FRows;
    size_t FNext = 1;
};

} // namespace

// The position is the link between the two lists: item i of cbxType stands for pattern i, whatever
// text setLocals gives the item.
const char* const TfrmAlarmSpread::TimeFormats[7] = {
    "mm-dd hh.nn", "mm-dd hh.nn.ss", "hh.nn", "hh.nn.ss", "nn.ss", "nn.ss.zzz", "hh.nn.ss.zzz"};

// Makes each cell when the view asks for it, from the row behind the node and the window's current
// time pattern. A new pattern therefore needs a refresh, not new nodes.
class TAlarmModel : public TNodeTreeModel {
public:
    TAlarmModel(TfrmAlarmSpread* window) : TNodeTreeModel(AlarmColumns, window), FWindow(window) {}
    // Clear runs while the empty FreeNodeData below is still in force; from the base destructor
    // the call would no longer reach it.
    ~TAlarmModel() override { Clear(); }

protected:
    void FreeNodeData(void*) override {} // the rows belong to the window's list
    QVariant NodeData(const TTreeNode* node, int column, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return AlarmCell(*static_cast<const TAlarmRow*>(node->Data), column, FWindow->TimePattern());
    }

private:
    TfrmAlarmSpread* FWindow;
};

TfrmAlarmSpread::TfrmAlarmSpread(QScrollArea* owner) : TFormRUI(owner) {
    WindowType = wtAlarmSpread;
    // Escaping keeps characters such as < and & in an error text from being read as markup.
    ShowMessage = [](const std::string& text) {
        ShowMsgBox(AlarmText(text).toHtmlEscaped().toStdString(), "OK");
    };
    Build();
}

// The model is a child object of the window and is deleted only after the members, FRows among
// them, are gone. Clearing it here drops the nodes while their rows still exist.
TfrmAlarmSpread::~TfrmAlarmSpread() {
    Model->Clear();
}

// Creates the controls, then the model, then the view that shows it, and connects the signals
// last. Until vst is set, eventFilter hands everything to the base form.
void TfrmAlarmSpread::Build() {
    setObjectName(QStringLiteral("frmAlarmSpread"));
    setWindowTitle(QStringLiteral("알람 데이터 그리드"));
    resize(560, 320);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(Client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(23);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    Label1 = new QLabel(QStringLiteral("시간타입"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(65);
    cbxType = new QComboBox(Panel1);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    cbxType->setFixedWidth(193);
    for (const char* format : TimeFormats)
        cbxType->addItem(QString::fromLatin1(format));
    cbxType->setCurrentIndex(DefaultTimeFormat);
    auto button = [&](QToolButton*& b, const char* name, const char* caption) {
        b = FlatTextButton(Panel1, name, QString::fromUtf8(caption));
    };
    button(LMDSpeedButton1, "LMDSpeedButton1", "다른이름으로 저장");
    LMDSpeedButton1->setMinimumWidth(135);
    // A click opens the export menu at once; the button has no action of its own.
    LMDSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    button(LMDSpeedButton2, "LMDSpeedButton2", "모두 삭제");
    button(btnDelCh, "btnDelCh", "채널 삭제");
    btnDelCh->hide();
    button(btnPrint, "btnPrint", "인쇄하기");
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, cbxType, LMDSpeedButton1, LMDSpeedButton2,
                                                      btnDelCh, btnPrint})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addWidget(Panel1);

    PopupMenu1 = MakeExportMenu(this, [this](int tag) { txt1Click(tag); });
    LMDSpeedButton1->setMenu(PopupMenu1);

    Model = new TAlarmModel(this);
    const char* const titles[AlarmColumns] = {"TagName", "Time", "Status", "Period"};
    for (int c = 0; c < AlarmColumns; ++c)
        Model->SetHeader(c, QString::fromLatin1(titles[c]));
    vst = new TLensTreeView(Client());
    vst->setObjectName(QStringLiteral("vst"));
    vst->SetNodeModel(Model);
    vst->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them instead of measuring each, which matters
    // with long event lists.
    vst->setUniformRowHeights(true);
    vst->setItemDelegate(new TGridDelegate(vst, 20));
    QHeaderView* header = vst->header();
    header->setFixedHeight(20);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    const int widths[AlarmColumns] = {200, 100, 100, 100};
    for (int c = 0; c < AlarmColumns; ++c)
        header->resizeSection(c, widths[c]);
    vst->OnDragOver = [this](TLensTreeView* source) { return AcceptsDrag(source); };
    // The node and the place under the pointer are ignored, because AddChannels sorts the rows
    // anyway.
    vst->OnDragDrop = [this](TLensTreeView* source, TTreeNode*, TDropPlace) { DropChannels(source); };
    // Both are watched because key presses reach the view itself, while wheel and mouse events
    // reach its viewport.
    vst->installEventFilter(this);
    vst->viewport()->installEventFilter(this);
    layout->addWidget(vst, 1);

    // The activated signal comes only from a choice by the user, so setting the index in Build or
    // setLocals does not report a modification.
    connect(cbxType, &QComboBox::activated, this, &TfrmAlarmSpread::cbxTypeChange);
    connect(LMDSpeedButton2, &QToolButton::clicked, this, &TfrmAlarmSpread::LMDSpeedButton2Click);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmAlarmSpread::btnPrintClick);
}

void TfrmAlarmSpread::Modified() {
    if (OnModified)
        OnModified(0);
}

// Keeps the address of texts, so the list must outlive its use through FTexts. A missing or empty
// text leaves the caption as it is.
void TfrmAlarmSpread::setLocals(const TTList<std::string>& texts) {
    FTexts = &texts;
    auto apply = [&](int index, const std::function<void(const QString&)>& set) {
        if (const std::string* text = TextAt(texts, index); text && !text->empty())
            set(AlarmText(*text));
    };
    apply(0, [this](const QString& t) { setWindowTitle(t); });
    apply(1, [this](const QString& t) {
        Label1->setText(t);
        Model->SetHeader(1, t);
    });
    apply(2, [this](const QString& t) { LMDSpeedButton1->setText(t); });
    apply(3, [this](const QString& t) { LMDSpeedButton2->setText(t); });
    apply(4, [this](const QString& t) { btnDelCh->setText(t); });
    // Entry i is the text number for item i of the time format box: item 1 takes text 11, and
    // items 2 to 6 take texts 6 to 10.
    const int itemTexts[7] = {5, 11, 6, 7, 8, 9, 10};
    for (int i = 0; i < 7; ++i)
        apply(itemTexts[i], [this, i](const QString& t) { cbxType->setItemText(i, t); });
    cbxType->setCurrentIndex(DefaultTimeFormat);
    apply(12, [this](const QString& t) { Model->SetHeader(0, t); });
    apply(13, [this](const QString& t) { Model->SetHeader(2, t); });
    apply(14, [this](const QString& t) { Model->SetHeader(3, t); });
    apply(15, [this](const QString& t) { btnPrint->setText(t); });
}

QString TfrmAlarmSpread::TimePattern() const {
    // A box without a selection reports -1, which becomes 0 and gives the first pattern.
    const int index = std::clamp(cbxType->currentIndex(), 0, 6);
    return QString::fromLatin1(TimeFormats[index]);
}

// The model is asked what it holds before any node is read, because Record only casts and another
// tree's nodes carry other records. The decision itself falls to AlarmDragAnswer, from the
// selected nodes and the channels already listed.
bool TfrmAlarmSpread::AcceptsDrag(TLensTreeView* source) const {
    if (!source || !source->NodeModel() || !source->NodeModel()->HoldsChannelEntries())
        return false;
    std::vector<const TDAQData_Info*> nodes;
    for (TTreeNode* node : source->SelectedNodes())
        nodes.push_back(Record<TDAQData_Info>(node));
    const std::vector<const TDAQData_Info*> listed(FChannels.begin(), FChannels.end());
    return AlarmDragAnswer(nodes, listed) == TAlarmDrag::Accept;
}

bool TfrmAlarmSpread::DropChannels(TLensTreeView* source) {
    if (!source || !source->NodeModel() || !source->NodeModel()->HoldsChannelEntries())
        return false;
    std::vector<TDAQData_Info*> channels;
    // A selection may mix channels with other nodes; those that are not listable are left out and
    // the rest are still added.
    for (TTreeNode* node : source->SelectedNodes())
        if (TDAQData_Info* e = Record<TDAQData_Info>(node); Listable(e))
            channels.push_back(e);
    const bool done = AddChannels(channels);
    Modified();
    return done;
}

// Adds all the channels or none: events are gathered in found, and FChannels and FRows change only
// after every channel has been read. Channels already listed are not looked for here, so a
// repeated one would be listed twice.
bool TfrmAlarmSpread::AddChannels(const std::vector<TDAQData_Info*>& channels) {
    int64_t total = 0;
    for (const TDAQData_Info* e : channels)
        total += CalcRecordCount(*e);
    std::unique_ptr<QProgressDialog> progress;
    // The progress dialog counts in int, so larger totals are scaled down: 5,000,000,000 records
    // give 2 + 1 = 3 and a range of 1,666,666,666. Totals below the int limit give 1 and stay as
    // they are.
    const int64_t scale = std::max<int64_t>(1, total / std::numeric_limits<int>::max() + 1);
    if (total > ProgressRecords) {
        progress = ShowProgress(this, ProgressName, QStringLiteral("Reading the alarm events ..."),
                                int(total / scale));
    }
    std::vector<TAlarmRow> found;
    int64_t before = 0;
    bool done = true;
    // Numbering goes on from the channels already listed: with three of them, the new ones get 3,
    // 4 and so on.
    int32_t order = int32_t(FChannels.size());
    for (const TDAQData_Info* e : channels) {
        done = AddAlarmRows(*e, order++, found, [&](int64_t visited) {
            if (!progress)
                return true;
            // before covers the channels already finished and visited the current one; the limit
            // keeps the bar within its range if more records are visited than were counted.
            progress->setValue(int(std::min(before + visited, total) / scale));
            // Without this the click on Cancel would not be handled while the loop is running.
            QCoreApplication::processEvents();
            return !progress->wasCanceled();
        });
        if (!done)
            break;
        before += CalcRecordCount(*e);
    }
    progress.reset();
    LastExtractionCancelled = !done;
    if (!done)
        return false; // the list and the rows as they were
    FChannels.insert(FChannels.end(), channels.begin(), channels.end());
    // Growing and sorting the vector moves its elements, so the addresses in the existing nodes
    // are stale from here until Refill has replaced them. Nothing may read the model in between.
    FRows.insert(FRows.end(), found.begin(), found.end());
    std::sort(FRows.begin(), FRows.end(), AlarmRowBefore);
    Refill();
    return true;
}

// Rebuilds the flat list from FRows, in its order. Painting is off meanwhile, so the view does not
// draw a half-filled list.
void TfrmAlarmSpread::Refill() {
    vst->setUpdatesEnabled(false);
    Model->Clear();
    // The reference matters: a copy would give every node the address of a loop variable that is
    // soon gone.
    for (TAlarmRow& row : FRows)
        Model->AddChild(nullptr, &row);
    vst->setUpdatesEnabled(true);
}

// The row number counts in FRows, which has the same order as the list on screen; a number outside
// it gives an empty text.
QString TfrmAlarmSpread::CellText(int row, int column) const {
    if (row < 0 || row >= int(FRows.size()))
        return {};
    return AlarmCell(FRows[size_t(row)], column, TimePattern());
}

// Gives the whole table as text, titles first, for export and print. The titles are read back from
// the model, so they follow the texts set by setLocals.
std::vector<QStringList> TfrmAlarmSpread::TableRows() const {
    std::vector<QStringList> rows;
    rows.reserve(FRows.size() + 1);
    QStringList titles;
    for (int c = 0; c < AlarmColumns; ++c)
        titles << Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    rows.push_back(titles);
    const QString pattern = TimePattern();
    for (const TAlarmRow& row : FRows) {
        QStringList cells;
        for (int c = 0; c < AlarmColumns; ++c)
            cells << AlarmCell(row, c, pattern);
        rows.push_back(cells);
    }
    return rows;
}

// Only the time texts depend on the format, so the events are neither read nor sorted again.
void TfrmAlarmSpread::cbxTypeChange() {
    Model->Refresh();
    vst->viewport()->update();
    Modified();
}

void TfrmAlarmSpread::LMDSpeedButton2Click() {
    FChannels.clear();
    // The nodes go before the rows they point to.
    Model->Clear();
    FRows.clear();
    Modified();
}

// The nodes have no levels below them, so each line is just the cells with tabs between; the
// column titles are not part of it.
void TfrmAlarmSpread::CopyToClipboard() {
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(AlarmText(TreeText(*Model)));
}

// Handles Ctrl+C, holds back the wheel and raises the window on a click. Returning true ends the
// event here; the click is passed on after raise, so it still selects a row.
bool TfrmAlarmSpread::eventFilter(QObject* watched, QEvent* event) {
    if (!vst) // the base form's filters run while the window is built
        return TFormRUI::eventFilter(watched, event);
    if (watched == vst && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && key->modifiers().testFlag(Qt::ControlModifier)) {
            CopyToClipboard();
            return true;
        }
    }
    if (watched == vst->viewport() && event->type() == QEvent::Wheel && !vst->hasFocus())
        return true; // the wheel scrolls the list only while it has the focus
    if (watched == vst->viewport() && event->type() == QEvent::MouseButtonPress)
        raise();
    return TFormRUI::eventFilter(watched, event);
}

TExportOutcome TfrmAlarmSpread::SaveRows(const QString& path, TTableFormat format) {
    TAlarmTable table(TableRows());
    const TExportOutcome outcome = ExportTable(path, format, table);
    // A cancelled export is not an error and shows no message; the caller can still tell it from
    // the returned outcome.
    if (!outcome.Written && !outcome.Cancelled)
        ShowMessage(outcome.Error.toStdString());
    return outcome;
}

void TfrmAlarmSpread::txt1Click(int tag) {
    const TTableFormatRow& row = TableFormatRow(tag);
    // An empty path means there is no file to write, and nothing happens.
    if (const QString path = AskExportPath(this, SaveDialogName, row); !path.isEmpty())
        SaveRows(path, row.Format);
}

void TfrmAlarmSpread::btnPrintClick() {
    // The report is given only the address of rows, so rows is declared first and outlives it.
    const std::vector<QStringList> rows = TableRows();
    TfrmReportGrid report;
    report.SetData(&rows);
    ShowReportPreview(report, this);
}

// Writes the window's place, font, columns and channels, but no events; LoadLayout reads those
// again from the channels.
void TfrmAlarmSpread::SaveLayout(pugi::xml_node ui) {
    auto text = [&](pugi::xml_node parent, const char* name, const std::string& value) {
        pugi::xml_node node = parent.append_child(name);
        node.text().set(value.c_str());
        return node;
    };
    WriteWindowElements(ui, WindowId, *this, Tag);
    // Asks whether the list would show if the window did, so a hidden window does not store its
    // list as hidden.
    text(ui, "ShowIOSource", vst->isVisibleTo(this) ? "1" : "0");
    WriteFontElement(ui, GridFontOf(*vst));
    for (int c = 0; c < AlarmColumns; ++c) {
        pugi::xml_node column =
            text(ui, ("Column_" + std::to_string(c)).c_str(), std::to_string(vst->header()->sectionSize(c)));
        column.append_attribute("Visible").set_value(vst->isColumnHidden(c) ? "0" : "1");
    }
    pugi::xml_node list = ui.append_child("DAQList");
    for (const TDAQData_Info* e : FChannels)
        WriteDAQInfo(list, *e);
}

// Restores window, font and columns first, then finds the stored channels in the source tree and
// reads their events through AddChannels. Without a source tree no channel is looked up.
void TfrmAlarmSpread::LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources) {
    setUpdatesEnabled(false);
    // The destructor turns drawing on again however the function is left, an exception included.
    struct TDrawAgain {
        QWidget* Window;
        ~TDrawAgain() { Window->setUpdatesEnabled(true); }
    } drawAgain{this};
    auto number = [&](pugi::xml_node node, int fallback) {
        return ParseInt(node.text().get()).value_or(fallback);
    };
    Tag = ReadWindowElements(ui, *this);
    TGridFont font = GridFontOf(*vst);
    if (ReadFontElement(ui, font))
        ApplyGridFont(*vst, font);
    // Used for a column whose stored width is missing or unreadable. They differ from the widths
    // set in Build: without Column_0 the first column becomes 40 wide, not 200.
    const int defaults[AlarmColumns] = {40, 150, 200, 100};
    for (int c = 0; c < AlarmColumns; ++c) {
        const pugi::xml_node column = ui.child(("Column_" + std::to_string(c)).c_str());
        vst->header()->resizeSection(c, number(column, defaults[c]));
        // Only a stored 0 hides the column. An unreadable value counts as 1, and without the
        // attribute the column keeps its present state.
        if (const pugi::xml_attribute visible = column.attribute("Visible"))
            vst->setColumnHidden(c, ParseInt(visible.value()).value_or(1) == 0);
    }
    std::vector<TDAQData_Info*> channels;
    if (sourceTree && sourceTree->NodeModel())
        for (pugi::xml_node info : ui.child("DAQList").children("DAQInfo")) {
            // Entries of this type are passed over before the search, so they leave no note
            // either. A missing type counts as -1 and goes on to the search.
            if (ParseInt(info.attribute("type").value()).value_or(-1) == stH4LS)
                continue;
            // An entry that is found but not listable is dropped without a note; one that is not
            // found is noted only when includeSources is set.
            if (TTreeNode* found = FindDAQInfo(*sourceTree->NodeModel(), info)) {
                if (TDAQData_Info* e = Record<TDAQData_Info>(found); Listable(e))
                    channels.push_back(e);
            } else if (includeSources) {
                LayoutNotes.push_back(MissingChannelNote(info));
            }
        }
    // Adds to the channels already listed instead of replacing them. Unlike DropChannels, this
    // does not call Modified afterwards.
    AddChannels(channels);
}

} // namespace lens
